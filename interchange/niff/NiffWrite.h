#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "interchange/niff/NiffFormat.h"

// The tree of chunk and tag objects a NIFF file is built as before it is written. Every object
// knows its size at all times: adding a child, a tag or a string grows the object and every list
// above it at once, so the file is written in one depth-first pass with nothing patched.
namespace niff {

using TFileBytes = std::vector<uint8_t>;

class finlist;
class chunk;

// One tag: id, data size, data. Written as id, size, data and a pad byte after odd data.
class tag {
public:
    static constexpr int kMaxData = 10;

    tag(uint8_t id, uint8_t size) : m_id(id), m_size(size) {}
    virtual ~tag() = default;
    tag(const tag&) = delete;
    tag& operator=(const tag&) = delete;

    // The header: id and size.
    virtual void Write(TFileBytes& file) const;
    uint8_t GetId() const { return m_id; }
    uint8_t GetSize() const { return m_size; }
    // What the tag adds to its chunk: header, data and pad.
    uint32_t GetLength() const { return uint32_t(m_size) + 2 + (m_size & 1); }
    const uint8_t* GetData() const { return m_data; }

    // Big-endian fields at a data offset.
    void SetByte(int offset, int value);
    void SetShort(int offset, int value);
    void SetLong(int offset, int64_t value);
    void SetFourCC(int offset, uint32_t id);
    void SetRational(int offset, int num, int den);

protected:
    uint8_t m_id;
    uint8_t m_size;
    uint8_t m_data[kMaxData] = {};
};

// Positions and sizes are 16-bit fields: a value beyond is held at the nearest end of the range.
inline bool FitsShort(int value) { return value >= INT16_MIN && value <= INT16_MAX; }
inline int ClampShort(int value) { return value < INT16_MIN ? INT16_MIN : value > INT16_MAX ? INT16_MAX : value; }

// A tag of N data bytes.
template <int Id, int N>
class fintag : public tag {
    static_assert(N <= kMaxData, "tag data too long");

public:
    fintag() : tag(uint8_t(Id), uint8_t(N)) {}
    void Write(TFileBytes& file) const override {
        tag::Write(file);
        file.insert(file.end(), m_data, m_data + N);
        if (N % 2 != 0) file.push_back(0);
    }
};

struct tag_AbsPlace : fintag<kTagAbsPlace, 4> {
    void Set(int x, int y) { SetShort(0, ClampShort(x)), SetShort(2, ClampShort(y)); }
};
struct tag_AlterEnd : fintag<kTagAlterEnd, 1> {
    void Set(int ending) { SetByte(0, ending); }
};
struct tag_AnchorOvr : fintag<kTagAnchorOvr, 4> {
    void Set(uint32_t id) { SetFourCC(0, id); }
};
struct tag_BezierIn : fintag<kTagBezierIn, 4> {
    void Set(int x, int y) { SetShort(0, ClampShort(x)), SetShort(2, ClampShort(y)); }
};
struct tag_BezierOut : fintag<kTagBezierOut, 4> {
    void Set(int x, int y) { SetShort(0, ClampShort(x)), SetShort(2, ClampShort(y)); }
};
struct tag_FontID : fintag<kTagFontId, 2> {
    void Set(int font) { SetShort(0, font); }
};
struct tag_GraceNote : fintag<kTagGraceNote, 4> {
    void Set(int num, int den) { SetRational(0, num, den); }
};
struct tag_Height : fintag<kTagHeight, 2> {
    void Set(int height) { SetShort(0, ClampShort(height)); }
};
struct tag_ID : fintag<kTagId, 2> {
    void Set(int id) { SetShort(0, id); }
};
struct tag_Invisible : fintag<kTagInvisible, 0> {};
struct tag_LogPlace : fintag<kTagLogPlace, 3> {
    void Set(int horizontal, int vertical, int proximity) {
        SetByte(0, horizontal), SetByte(1, vertical), SetByte(2, proximity);
    }
};
struct tag_LyricVOff : fintag<kTagLyricVOff, 3> {
    void Set(int verse, int offset) { SetByte(0, verse), SetShort(1, offset); }
};
struct tag_MEndSys : fintag<kTagMEndSys, 0> {};
struct tag_MStartSys : fintag<kTagMStartSys, 0> {};
struct tag_NumFlags : fintag<kTagNumFlags, 1> {
    void Set(int flags) { SetByte(0, flags); }
};
struct tag_NumNodes : fintag<kTagNumNodes, 2> {
    void Set(int nodes) { SetShort(0, nodes); }
};
struct tag_PartID : fintag<kTagPartId, 2> {
    void Set(int part) { SetShort(0, part); }
};
struct tag_RestNumeral : fintag<kTagRestNumeral, 2> {
    void Set(int count) { SetShort(0, count); }
};
struct tag_RefPointOvr : fintag<kTagRefPointOvr, 4> {
    void Set(int a, int b, int c, int d) { SetByte(0, a), SetByte(1, b), SetByte(2, c), SetByte(3, d); }
};
struct tag_Slashed : fintag<kTagSlashed, 0> {};
struct tag_SmallSize : fintag<kTagSmallSize, 0> {};
struct tag_StaffName : fintag<kTagStaffName, 0> {};
struct tag_TieDir : fintag<kTagTieDir, 1> {
    void Set(int direction) { SetByte(0, direction); }
};
struct tag_TupletDes : fintag<kTagTupletDes, 10> {
    void Set(int n1, int d1, int n2, int d2, int a, int b) {
        SetRational(0, n1, d1), SetRational(4, n2, d2), SetByte(8, a), SetByte(9, b);
    }
};
struct tag_VoiceID : fintag<kTagVoiceId, 2> {
    void Set(int voice) { SetShort(0, voice); }
};
struct tag_Width : fintag<kTagWidth, 2> {
    void Set(int width) { SetShort(0, ClampShort(width)); }
};
struct tag_MultiSPart : fintag<kTagMultiSPart, 2> {
    void Set(int parts) { SetShort(0, parts); }
};
struct tag_SPartID : fintag<kTagSPartId, 4> {
    void Set(int part, int name) { SetShort(0, part), SetShort(2, name); }
};
struct tag_lSPartID : fintag<kTagSPartId, 6> {
    void Set(int part, int32_t name) { SetShort(0, part), SetLong(2, name); }
};

// Base of every chunk: id, size (the data length written in the header) and the list holding it.
class chunk {
public:
    chunk(uint32_t id, uint32_t size) : m_id(id), m_size(size) {}
    virtual ~chunk() = default;
    chunk(const chunk&) = delete;
    chunk& operator=(const chunk&) = delete;

    // The 8-byte header: id and size.
    virtual void Write(TFileBytes& file) const;
    // Takes the tag; the base drops it.
    virtual void AddTag(std::unique_ptr<tag> added);

    uint32_t GetId() const { return m_id; }
    uint32_t GetSize() const { return m_size; }
    finlist* GetParent() const { return m_parent; }
    // The size of this chunk and of every list above it changes by n.
    void Grow(uint32_t n);
    void Shrink(uint32_t n);

protected:
    // Only the lists above change by n (a pad byte of this chunk).
    void GrowAbove(uint32_t n);
    void ShrinkAbove(uint32_t n);

private:
    friend class finlist;
    uint32_t m_id;
    uint32_t m_size;
    finlist* m_parent = nullptr;
};

// A LIST: list type and owned children.
class finlist : public chunk {
public:
    explicit finlist(uint32_t type, uint32_t id = kList) : chunk(id, 4), m_type(type) {}
    void Write(TFileBytes& file) const override;
    // Takes the child; the list and those above grow by its size, header and pad.
    chunk* AddChild(std::unique_ptr<chunk> child);
    uint32_t GetType() const { return m_type; }
    const std::vector<std::unique_ptr<chunk>>& GetChildren() const { return m_children; }

private:
    uint32_t m_type;
    std::vector<std::unique_ptr<chunk>> m_children;
};

// A chunk with a fixed part of n bytes, already in file order, followed by tags.
class fixedchunk : public chunk {
public:
    fixedchunk(uint32_t id, int n) : chunk(id, uint32_t(n)), m_fixed(size_t(n), 0) {}
    void Write(TFileBytes& file) const override;
    void AddTag(std::unique_ptr<tag> added) override;

    void SetByte(int offset, int value);
    void SetShort(int offset, int value);
    void SetLong(int offset, int64_t value);
    void SetRational(int offset, int num, int den);
    // A string offset: a SHORT in the short layout, a LONG in the long one.
    void SetStrOffset(int offset, int32_t value, bool longOffsets);
    void SetText(int offset, int width, const std::string& text);
    const std::vector<uint8_t>& GetFixed() const { return m_fixed; }
    const std::vector<std::unique_ptr<tag>>& GetTags() const { return m_tags; }

private:
    std::vector<uint8_t> m_fixed;
    std::vector<std::unique_ptr<tag>> m_tags;
};

template <uint32_t Id, int N>
class finchunk : public fixedchunk {
public:
    static constexpr uint32_t kId = Id;
    static constexpr int kLength = N;
    finchunk() : fixedchunk(Id, N) {}
};

struct chk_FFINInfo : finchunk<FourCC("nnfo"), 14> {
    void SetVersion(const std::string& text) { SetText(0, 8, text); }
    void SetProgramType(int type) { SetByte(8, type); }
    void SetStandardUnits(int units) { SetByte(9, units); }
    void SetAbsoluteUnits(int units) { SetShort(10, units); }
    void SetMidiClocks(int clocks) { SetShort(12, clocks); }
};
template <int N>
struct chk_FontDescrOf : finchunk<FourCC("fntd"), N> {
    static constexpr bool kLong = N == 11;
    static constexpr int kAfter = kLong ? 4 : 2;
    void SetName(int32_t offset) { this->SetStrOffset(0, offset, kLong); }
    void SetFontSize(int size) { this->SetShort(kAfter, size); }
    void SetSpaceHeight(int height) { this->SetShort(kAfter + 2, height); }
    void SetWhere(int where) { this->SetShort(kAfter + 4, where); }
    void SetStyle(int style) { this->SetByte(kAfter + 6, style); }
};
using chk_FontDescr = chk_FontDescrOf<9>;
using chk_lFontDescr = chk_FontDescrOf<11>;
template <int N>
struct chk_PartDescrOf : finchunk<FourCC("part"), N> {
    static constexpr bool kLong = N == kPartLengthLong;
    static constexpr int kAfter = kLong ? 10 : 6;
    void SetPartId(int id) { this->SetShort(0, id); }
    void SetName(int32_t offset) { this->SetStrOffset(2, offset, kLong); }
    void SetAbbreviation(int32_t offset) { this->SetStrOffset(kLong ? 6 : 4, offset, kLong); }
    void SetStaves(int staves) { this->SetByte(kAfter, staves); }
    void SetMidiChannel(int channel) { this->SetByte(kAfter + 1, channel); }
    void SetMidiCable(int cable) { this->SetByte(kAfter + 2, cable); }
    void SetTranspose(int transpose) { this->SetByte(kAfter + 3, transpose); }
};
using chk_PartDescr = chk_PartDescrOf<kPartLengthShort>;
using chk_lPartDescr = chk_PartDescrOf<kPartLengthLong>;
struct chk_StaffGrp : finchunk<FourCC("stfg"), 5> {
    void Set(int type, int first, int last) { SetByte(0, type), SetShort(1, first), SetShort(3, last); }
};
using chk_PageHdr = finchunk<kPageHeader, 0>;
using chk_SystemHdr = finchunk<kSystemHeader, 0>;
using chk_StaffHdr = finchunk<kStaffHeader, 0>;
struct chk_TimeSlice : finchunk<kTimeSlice, 5> {
    void Set(int type, int num, int den) { SetByte(0, type), SetRational(1, num, den); }
};
struct chk_Accidental : finchunk<FourCC("acdl"), 1> {
    void SetShape(int shape) { SetByte(0, shape); }
};
struct chk_Articln : finchunk<FourCC("artc"), 2> {
    void SetShape(int shape) { SetShort(0, shape); }
};
using chk_AugmnDot = finchunk<FourCC("augd"), 0>;
struct chk_Barline : finchunk<FourCC("barl"), 4> {
    void Set(int type, int extendsTo, int staves) { SetByte(0, type), SetByte(1, extendsTo), SetShort(2, staves); }
};
struct chk_Beam : finchunk<FourCC("beam"), 2> {
    void Set(int left, int right) { SetByte(0, left), SetByte(1, right); }
};
template <int N>
struct chk_TextOf : finchunk<FourCC("text"), N> {
    void SetText(int32_t offset) { this->SetStrOffset(0, offset, N == 4); }
};
using chk_Text = chk_TextOf<2>;
using chk_lText = chk_TextOf<4>;
template <int N>
struct chk_ChordSymbolOf : finchunk<FourCC("chrd"), N> {
    void SetText(int32_t offset) { this->SetStrOffset(0, offset, N == 4); }
};
using chk_ChordSymbol = chk_ChordSymbolOf<2>;
using chk_lChordSymbol = chk_ChordSymbolOf<4>;
struct chk_Clef : finchunk<FourCC("clef"), 3> {
    void Set(int shape, int step, int octave) { SetByte(0, shape), SetByte(1, step), SetByte(2, octave); }
};
// An ending bracket: its shape, then its text.
template <int N>
struct chk_AltEndingOf : finchunk<FourCC("altg"), N> {
    void Set(int shape, int32_t text) { this->SetByte(0, shape), this->SetStrOffset(1, text, N == 5); }
};
using chk_AltEnding = chk_AltEndingOf<3>;
using chk_lAltEnding = chk_AltEndingOf<5>;
struct chk_Dynamic : finchunk<FourCC("dynm"), 1> {
    void SetCode(int code) { SetByte(0, code); }
};
struct chk_Fingering : finchunk<FourCC("fing"), 1> {
    void SetShape(int shape) { SetByte(0, shape); }
};
template <int N>
struct chk_GuitarGridOf : finchunk<FourCC("gtgr"), N> {
    void Set(int frets, int strings, int32_t text) {
        this->SetByte(0, frets), this->SetByte(1, strings), this->SetStrOffset(2, text, N == 6);
    }
};
using chk_GuitarGrid = chk_GuitarGridOf<4>;
using chk_lGuitarGrid = chk_GuitarGridOf<6>;
struct chk_Hairpin : finchunk<FourCC("hrpn"), 1> {
    void SetDirection(int direction) { SetByte(0, direction); }
};
struct chk_KeySgn : finchunk<FourCC("keys"), 1> {
    void SetCode(int code) { SetByte(0, code); }
};
template <int N>
struct chk_LyricOf : finchunk<FourCC("lyrc"), N> {
    void Set(int32_t text, int verse) {
        this->SetStrOffset(0, text, N == 5);
        this->SetByte(N - 1, verse);
    }
};
using chk_Lyric = chk_LyricOf<3>;
using chk_lLyric = chk_LyricOf<5>;
struct chk_Notehead : finchunk<FourCC("note"), 6> {
    void Set(int shape, int step, int num, int den) { SetByte(0, shape), SetByte(1, step), SetRational(2, num, den); }
};
template <int N>
struct chk_OctaveSignOf : finchunk<FourCC("octv"), N> {
    void Set(int octaves, int aboveBelow, int type, int32_t text) {
        this->SetByte(0, octaves), this->SetByte(1, aboveBelow), this->SetByte(2, type);
        this->SetStrOffset(3, text, N == 7);
    }
};
using chk_OctaveSign = chk_OctaveSignOf<5>;
using chk_lOctaveSign = chk_OctaveSignOf<7>;
struct chk_Ornament : finchunk<FourCC("ornm"), 2> {
    void SetShape(int shape) { SetShort(0, shape); }
};
struct chk_Parenthesis : finchunk<FourCC("pren"), 1> {
    void SetCode(int code) { SetByte(0, code); }
};
struct chk_PedalPiano : finchunk<FourCC("pdlp"), 1> {
    void SetCode(int code) { SetByte(0, code); }
};
struct chk_RepeatSign : finchunk<FourCC("rept"), 3> {
    void Set(int graphical, int logical) { SetShort(0, graphical), SetByte(2, logical); }
};
struct chk_Rest : finchunk<FourCC("rest"), 6> {
    void Set(int shape, int step, int num, int den) { SetByte(0, shape), SetByte(1, step), SetRational(2, num, den); }
};
using chk_Slur = finchunk<FourCC("slur"), 0>;
using chk_Stem = finchunk<kStem, 0>;
template <int N>
struct chk_TempoOf : finchunk<FourCC("tmpo"), N> {
    static constexpr bool kLong = N == 10;
    void Set(int32_t text, int num, int den, int beatsPerMinute) {
        this->SetStrOffset(0, text, kLong);
        this->SetRational(kLong ? 4 : 2, num, den);
        this->SetShort(kLong ? 8 : 6, beatsPerMinute);
    }
};
using chk_Tempo = chk_TempoOf<8>;
using chk_lTempo = chk_TempoOf<10>;
using chk_Tie = finchunk<FourCC("tie "), 0>;
struct chk_TimeSgn : finchunk<FourCC("time"), 2> {
    void Set(int top, int bottom) { SetByte(0, top), SetByte(1, bottom); }
};
struct chk_Tremolo : finchunk<FourCC("tmlo"), 2> {
    void Set(int marking, int second) { SetByte(0, marking), SetByte(1, second); }
};
using chk_Tuplet = finchunk<FourCC("tupl"), 0>;
struct chk_Arpeggio : finchunk<FourCC("arpg"), 1> {
    void SetShape(int shape) { SetByte(0, shape); }
};
using chk_Glissando = finchunk<FourCC("glis"), 0>;

// A RIFF information text: the text and a NUL.
class chk_RiffInfoBase : public chunk {
public:
    explicit chk_RiffInfoBase(uint32_t id) : chunk(id, 0) {}
    void Write(TFileBytes& file) const override;
    // Sets the text of a chunk that has none yet; false when it had one.
    bool SetText(const std::string& text);
    const std::string& GetText() const { return m_text; }

private:
    std::string m_text;
    bool m_set = false;
};
template <uint32_t Id>
class chk_RiffInfo : public chk_RiffInfoBase {
public:
    chk_RiffInfo() : chk_RiffInfoBase(Id) {}
};
using chk_IART = chk_RiffInfo<FourCC("IART")>;
using chk_ICOP = chk_RiffInfo<FourCC("ICOP")>;
using chk_IENG = chk_RiffInfo<FourCC("IENG")>;
using chk_INAM = chk_RiffInfo<FourCC("INAM")>;
using chk_ISFT = chk_RiffInfo<kSoftware>;

// The chunk length table: 41 entries of id and fixed length for one layout.
class chk_LengthTblBase : public chunk {
public:
    static constexpr int kEntries = 41;
    explicit chk_LengthTblBase(bool longOffsets) : chunk(kLengthTable, kEntries * 8), m_long(longOffsets) {}
    void Write(TFileBytes& file) const override;

private:
    bool m_long;
};
struct chk_LengthTbl : chk_LengthTblBase {
    chk_LengthTbl() : chk_LengthTblBase(false) {}
};
struct chk_lLengthTbl : chk_LengthTblBase {
    chk_lLengthTbl() : chk_LengthTblBase(true) {}
};

// The string table: each distinct string once, NUL-terminated, in the order first added.
class chk_StringTbl : public chunk {
public:
    // In the short layout a string beyond this offset cannot be addressed.
    static constexpr int32_t kShortLimit = 32768;

    chk_StringTbl() : chunk(kStringTable, 0) {}
    void Write(TFileBytes& file) const override;
    // The string's offset; -1 when it could not be stored, or, in the short layout, when its
    // offset would not fit a SHORT (the file then names no string there).
    int32_t AddString(const std::string& text, bool longOffsets);

private:
    std::vector<std::string> m_strings;
    // The offset of each string's first copy: a lookup stays constant as the table grows.
    std::unordered_map<std::string, int64_t> m_offsets;
    int64_t m_total = 0;
    bool m_odd = false;
};

// The root: a "RIFX" form with its setup and data lists and the pages, systems and staves made so
// far, addressed by index.
class finscore : public finlist {
public:
    explicit finscore(uint32_t formType);

    bool HasFailed() const { return m_failed; }
    // How many positions and sizes were beyond 16 bits and held at the range's end.
    int GetClampedCount() const { return m_clamped; }
    void Write(TFileBytes& file) const { finlist::Write(file); }

    finlist* GetSetupList() const { return m_setup; }
    finlist* GetDataList() const { return m_data; }

    finlist* AddPage();
    // -1: the current page (system).
    finlist* AddSystem(int page = -1);
    finlist* AddStaff(int system = -1, int page = -1);
    finlist* GetCurrentStaff() const;
    int GetCurrentPage() const { return m_page; }
    int GetCurrentSystem() const { return m_system; }

    finlist* AddPartsList() { return AddList(m_setup, kParts); }
    finlist* AddFontsList() { return AddList(m_setup, kFonts); }
    finlist* AddInfoList() { return AddList(m_setup, kInfo); }
    finlist* AddGroupList(finlist* system) { return AddList(system, kGroupList); }
    chk_LengthTbl* AddLengthTable() { return Add<chk_LengthTbl>(m_setup); }
    chk_lLengthTbl* AddLongLengthTable() { return Add<chk_lLengthTbl>(m_setup); }
    chk_StringTbl* AddStringTable() { return Add<chk_StringTbl>(m_setup); }
    chk_FFINInfo* AddFFINInfo() { return Add<chk_FFINInfo>(m_setup); }
    chk_ICOP* AddICOP(finlist* list) { return Add<chk_ICOP>(list); }
    chk_IENG* AddIENG(finlist* list) { return Add<chk_IENG>(list); }
    chk_ISFT* AddISFT(finlist* list) { return Add<chk_ISFT>(list); }
    chk_IART* AddIART(finlist* list) { return Add<chk_IART>(list); }
    chk_INAM* AddINAM(finlist* list) { return Add<chk_INAM>(list); }

    // Creates the chunk and appends it to the list (null: the current staff); null, with the
    // failure flag set, when it could not be made.
    template <class T>
    T* Add(finlist* list = nullptr) {
        if (list == nullptr) list = GetCurrentStaff();
        if (list == nullptr) return Fail<T>();
        return static_cast<T*>(Adopt(list, std::unique_ptr<chunk>(new (std::nothrow) T())));
    }
    // Creates the tag and appends it to the chunk.
    template <class T>
    T* AddTag(chunk* owner) {
        if (owner == nullptr) return Fail<T>();
        auto* made = new (std::nothrow) T();
        if (made == nullptr) return Fail<T>();
        std::unique_ptr<tag> held(made);
        try {
            owner->AddTag(std::move(held));
        } catch (...) {
            return Fail<T>();
        }
        return made;
    }

#define QV_NIFF_CHUNK_FACTORY(Name) \
    chk_##Name* Add##Name(finlist* list = nullptr) { return Add<chk_##Name>(list); }
    QV_NIFF_CHUNK_FACTORY(FontDescr)
    QV_NIFF_CHUNK_FACTORY(lFontDescr)
    QV_NIFF_CHUNK_FACTORY(PartDescr)
    QV_NIFF_CHUNK_FACTORY(lPartDescr)
    QV_NIFF_CHUNK_FACTORY(StaffGrp)
    QV_NIFF_CHUNK_FACTORY(PageHdr)
    QV_NIFF_CHUNK_FACTORY(SystemHdr)
    QV_NIFF_CHUNK_FACTORY(StaffHdr)
    QV_NIFF_CHUNK_FACTORY(TimeSlice)
    QV_NIFF_CHUNK_FACTORY(Accidental)
    QV_NIFF_CHUNK_FACTORY(AltEnding)
    QV_NIFF_CHUNK_FACTORY(lAltEnding)
    QV_NIFF_CHUNK_FACTORY(Articln)
    QV_NIFF_CHUNK_FACTORY(AugmnDot)
    QV_NIFF_CHUNK_FACTORY(Barline)
    QV_NIFF_CHUNK_FACTORY(Beam)
    QV_NIFF_CHUNK_FACTORY(ChordSymbol)
    QV_NIFF_CHUNK_FACTORY(lChordSymbol)
    QV_NIFF_CHUNK_FACTORY(Clef)
    QV_NIFF_CHUNK_FACTORY(Dynamic)
    QV_NIFF_CHUNK_FACTORY(Fingering)
    QV_NIFF_CHUNK_FACTORY(GuitarGrid)
    QV_NIFF_CHUNK_FACTORY(lGuitarGrid)
    QV_NIFF_CHUNK_FACTORY(Hairpin)
    QV_NIFF_CHUNK_FACTORY(KeySgn)
    QV_NIFF_CHUNK_FACTORY(Lyric)
    QV_NIFF_CHUNK_FACTORY(lLyric)
    QV_NIFF_CHUNK_FACTORY(Notehead)
    QV_NIFF_CHUNK_FACTORY(OctaveSign)
    QV_NIFF_CHUNK_FACTORY(lOctaveSign)
    QV_NIFF_CHUNK_FACTORY(Ornament)
    QV_NIFF_CHUNK_FACTORY(Parenthesis)
    QV_NIFF_CHUNK_FACTORY(PedalPiano)
    QV_NIFF_CHUNK_FACTORY(RepeatSign)
    QV_NIFF_CHUNK_FACTORY(Rest)
    QV_NIFF_CHUNK_FACTORY(Slur)
    QV_NIFF_CHUNK_FACTORY(Stem)
    QV_NIFF_CHUNK_FACTORY(Tempo)
    QV_NIFF_CHUNK_FACTORY(lTempo)
    QV_NIFF_CHUNK_FACTORY(Text)
    QV_NIFF_CHUNK_FACTORY(lText)
    QV_NIFF_CHUNK_FACTORY(Tie)
    QV_NIFF_CHUNK_FACTORY(TimeSgn)
    QV_NIFF_CHUNK_FACTORY(Tremolo)
    QV_NIFF_CHUNK_FACTORY(Tuplet)
    QV_NIFF_CHUNK_FACTORY(Arpeggio)
    QV_NIFF_CHUNK_FACTORY(Glissando)
#undef QV_NIFF_CHUNK_FACTORY

    // Tag factories that also set the tag's fields; null on failure.
    tag_AbsPlace* AddTagAbsPlace(chunk* owner, int x, int y);
    tag_AlterEnd* AddTagAlterEnd(chunk* owner, int ending);
    tag_AnchorOvr* AddTagAnchorOvr(chunk* owner, uint32_t id);
    tag_BezierIn* AddTagBezierIn(chunk* owner, int x, int y);
    tag_BezierOut* AddTagBezierOut(chunk* owner, int x, int y);
    tag_FontID* AddTagFontID(chunk* owner, int font);
    tag_GraceNote* AddTagGraceNote(chunk* owner, int num, int den);
    tag_Height* AddTagHeight(chunk* owner, int height);
    tag_ID* AddTagID(chunk* owner, int id);
    tag_Invisible* AddTagInvisible(chunk* owner) { return AddTag<tag_Invisible>(owner); }
    tag_LogPlace* AddTagLogPlace(chunk* owner, int horizontal, int vertical, int proximity);
    tag_LyricVOff* AddTagLyricVOff(chunk* owner, int verse, int offset);
    tag_MEndSys* AddTagMEndSys(chunk* owner) { return AddTag<tag_MEndSys>(owner); }
    tag_MStartSys* AddTagMStartSys(chunk* owner) { return AddTag<tag_MStartSys>(owner); }
    tag_NumFlags* AddTagNumFlags(chunk* owner, int flags);
    tag_NumNodes* AddTagNumNodes(chunk* owner, int nodes);
    tag_PartID* AddTagPartID(chunk* owner, int part);
    tag_RestNumeral* AddTagRestNumeral(chunk* owner, int count);
    tag_Slashed* AddTagSlashed(chunk* owner) { return AddTag<tag_Slashed>(owner); }
    tag_SmallSize* AddTagSmallSize(chunk* owner) { return AddTag<tag_SmallSize>(owner); }
    tag_StaffName* AddTagStaffName(chunk* owner) { return AddTag<tag_StaffName>(owner); }
    tag_TieDir* AddTagTieDir(chunk* owner, int direction);
    tag_TupletDes* AddTagTupletDes(chunk* owner, int n1, int d1, int n2, int d2);
    tag_VoiceID* AddTagVoiceID(chunk* owner, int voice);
    tag_Width* AddTagWidth(chunk* owner, int width);
    tag_MultiSPart* AddTagMultiSPart(chunk* owner, int parts);
    tag_SPartID* AddTagSPartID(chunk* owner, int part, int name);
    tag_lSPartID* AddTaglSPartID(chunk* owner, int part, int32_t name);

private:
    template <class T>
    T* Fail() {
        m_failed = true;
        return nullptr;
    }
    chunk* Adopt(finlist* list, std::unique_ptr<chunk> made);
    finlist* AddList(finlist* parent, uint32_t type) { return Add<finlist>(parent, type); }
    template <class T>
    T* Add(finlist* list, uint32_t type) {
        if (list == nullptr) return Fail<T>();
        return static_cast<T*>(Adopt(list, std::unique_ptr<chunk>(new (std::nothrow) T(type))));
    }

    finlist* m_setup = nullptr;
    finlist* m_data = nullptr;
    // Pages, each with its systems, each with its staves, in creation order.
    struct TSystem {
        finlist* list = nullptr;
        std::vector<finlist*> staves;
    };
    struct TPage {
        finlist* list = nullptr;
        std::vector<TSystem> systems;
    };
    std::vector<TPage> m_pages;
    int m_page = -1;
    int m_system = -1;
    int m_staff = -1;
    bool m_failed = false;
    int m_clamped = 0;
};

}  // namespace niff
