// The NIFF chunk tree: sizes kept while it is built, bytes written in one pass.
#include "interchange/niff/NiffWrite.h"

#include <climits>
#include <new>
#include <utility>

namespace niff {

namespace {

// Builds a big-endian RIFF-style tree of lists, chunks and tags and appends it to a byte vector.
// finscore is the entry point: its factories make an object, hand it to the list or chunk that
// will own it, and report failure with a null return and a flag that stays set. Ownership runs
// downward through unique_ptr while m_parent points upward, so growth in an attached chunk reaches
// the root. A chunk's own size leaves out its header and pad byte, but the lists above count both.
// Pages must be made before systems and systems before staves, since chunks added without a list
// go to the current staff.
void PutLong(TFileBytes& file, uint32_t value) {
    file.push_back(uint8_t(value >> 24));
    file.push_back(uint8_t(value >> 16));
    file.push_back(uint8_t(value >> 8));
    file.push_back(uint8_t(value));
}

// Keeps the low 16 bits, high byte first. The cast to unsigned comes before the shift so that
// negative values have a defined result: -2 is stored as FF FE.
void StoreShort(uint8_t* at, int value) {
    at[0] = uint8_t(uint32_t(value) >> 8);
    at[1] = uint8_t(value);
}

// Takes 64 bits so that both unsigned ids and negative offsets arrive unchanged; only the low 32
// bits are stored.
void StoreLong(uint8_t* at, int64_t value) {
    const auto v = uint32_t(value);
    at[0] = uint8_t(v >> 24);
    at[1] = uint8_t(v >> 16);
    at[2] = uint8_t(v >> 8);
    at[3] = uint8_t(v);
}

// Lengths are signed because some kinds hold -1, which is written as FF FF FF FF. Each string
// offset takes two more bytes in the long layout, so "part", with a name and an abbreviation, goes
// from 10 to 14. The numbers must agree with the N of the matching finchunk types.
struct TLengthEntry {
    uint32_t id;
    int32_t shortLength;
    int32_t longLength;
};

// Every chunk kind the file may hold, with its fixed length in the short and the long layout.
constexpr TLengthEntry kLengths[chk_LengthTblBase::kEntries] = {
    {FourCC("acdl"), 1, 1},   {FourCC("altg"), 3, 5},   {FourCC("arpg"), 1, 1},  {FourCC("artc"), 2, 2},
    {FourCC("augd"), 0, 0},   {FourCC("barl"), 4, 4},   {FourCC("beam"), 2, 2},  {FourCC("chrd"), 2, 4},
    {FourCC("clef"), 3, 3},   {FourCC("clt "), -1, -1}, {FourCC("dynm"), 1, 1},  {FourCC("fing"), 1, 1},
    {FourCC("fntd"), 9, 11},  {FourCC("glis"), 0, 0},   {FourCC("gtgr"), 4, 6},  {FourCC("hrpn"), 1, 1},
    {FourCC("keys"), 1, 1},   {FourCC("lyrc"), 3, 5},   {FourCC("nnfo"), 14, 14}, {FourCC("note"), 6, 6},
    {FourCC("octv"), 5, 7},   {FourCC("ornm"), 2, 2},   {FourCC("part"), 10, 14}, {FourCC("pghd"), 0, 0},
    {FourCC("pren"), 1, 1},   {FourCC("pdlp"), 1, 1},   {FourCC("rept"), 3, 3},  {FourCC("rest"), 6, 6},
    {FourCC("slur"), 0, 0},   {FourCC("stbl"), -1, -1}, {FourCC("stem"), 0, 0},  {FourCC("sthd"), 0, 0},
    {FourCC("stfg"), 5, 5},   {FourCC("syhd"), 0, 0},   {FourCC("text"), 2, 4},  {FourCC("tie "), 0, 0},
    {FourCC("time"), 2, 2},   {FourCC("tmlo"), 2, 2},   {FourCC("tmpo"), 8, 10}, {FourCC("tmsl"), 5, 5},
    {FourCC("tupl"), 0, 0},
};

}  // namespace

// ----- tags -----

void tag::Write(TFileBytes& file) const {
    file.push_back(m_id);
    file.push_back(m_size);
}

// The limit is the tag's own data size, not kMaxData; a write outside it is silently ignored.
void tag::SetByte(int offset, int value) {
    if (offset >= 0 && offset < m_size) m_data[offset] = uint8_t(value);
}

// Both bytes must fit or neither is written: with 3 data bytes, offset 1 is accepted and offset 2
// is ignored.
void tag::SetShort(int offset, int value) {
    if (offset >= 0 && offset + 2 <= m_size) StoreShort(m_data + offset, value);
}

void tag::SetLong(int offset, int64_t value) {
    if (offset >= 0 && offset + 4 <= m_size) StoreLong(m_data + offset, value);
}

void tag::SetFourCC(int offset, uint32_t id) { SetLong(offset, id); }

// Numerator and denominator are bounds-checked separately, so a pair running over the end keeps
// just its numerator.
void tag::SetRational(int offset, int num, int den) {
    SetShort(offset, num);
    SetShort(offset + 2, den);
}

// ----- chunks and lists -----

void chunk::Write(TFileBytes& file) const {
    PutLong(file, m_id);
    // This size excludes the 8 header bytes and any pad byte, as RIFF requires.
    PutLong(file, m_size);
}

void chunk::AddTag(std::unique_ptr<tag>) {}

void chunk::Grow(uint32_t n) {
    m_size += n;
    GrowAbove(n);
}

void chunk::Shrink(uint32_t n) {
    m_size -= n;
    ShrinkAbove(n);
}

// Starts at the parent, so a chunk not yet in a list changes nothing here; AddChild counts its
// size and pad when it is attached.
void chunk::GrowAbove(uint32_t n) {
    for (chunk* list = m_parent; list != nullptr; list = list->m_parent) list->m_size += n;
}

void chunk::ShrinkAbove(uint32_t n) {
    for (chunk* list = m_parent; list != nullptr; list = list->m_parent) list->m_size -= n;
}

void finlist::Write(TFileBytes& file) const {
    chunk::Write(file);
    PutLong(file, m_type);
    for (const auto& child : m_children) child->Write(file);
    if (GetSize() % 2 != 0) file.push_back(0);
}

// The child must not be null. It may already have content, since its size is read now and later
// growth arrives through m_parent. A child of 5 bytes adds 5 + 8 + 1 = 14 to this list and to each
// list above.
chunk* finlist::AddChild(std::unique_ptr<chunk> child) {
    chunk* added = child.get();
    // Comes before any size change: if the vector cannot grow, the exception leaves all sizes as
    // they were.
    m_children.push_back(std::move(child));
    added->m_parent = this;
    const uint32_t size = added->GetSize();
    Grow(size + 8 + (size % 2));
    return added;
}

void fixedchunk::Write(TFileBytes& file) const {
    chunk::Write(file);
    file.insert(file.end(), m_fixed.begin(), m_fixed.end());
    for (const auto& t : m_tags) t->Write(file);
    // The pad follows the last tag, not the fixed part, so tags may start at an odd position.
    if (GetSize() % 2 != 0) file.push_back(0);
}

void fixedchunk::AddTag(std::unique_ptr<tag> added) {
    // Read before the move, which empties the pointer. The length is always even (3 data bytes
    // give 2 + 3 + 1 = 6), so a tag never changes whether this chunk needs a pad byte and the
    // lists above need no correction.
    const uint32_t length = added->GetLength();
    m_tags.push_back(std::move(added));
    Grow(length);
}

void fixedchunk::SetByte(int offset, int value) {
    if (offset >= 0 && size_t(offset) < m_fixed.size()) m_fixed[size_t(offset)] = uint8_t(value);
}

void fixedchunk::SetShort(int offset, int value) {
    if (offset >= 0 && size_t(offset) + 2 <= m_fixed.size()) StoreShort(m_fixed.data() + offset, value);
}

void fixedchunk::SetLong(int offset, int64_t value) {
    if (offset >= 0 && size_t(offset) + 4 <= m_fixed.size()) StoreLong(m_fixed.data() + offset, value);
}

void fixedchunk::SetRational(int offset, int num, int den) {
    SetShort(offset, num);
    SetShort(offset + 2, den);
}

// The layout must match the chunk's length, because the fields after the offset move by two bytes.
// An offset of -1 from AddString is stored as all one bits in either width.
void fixedchunk::SetStrOffset(int offset, int32_t value, bool longOffsets) {
    if (longOffsets) {
        SetLong(offset, value);
    } else {
        SetShort(offset, value);
    }
}

// Fills the whole width: longer text is cut, shorter text is followed by zeros, and text of
// exactly the width gets no terminator.
void fixedchunk::SetText(int offset, int width, const std::string& text) {
    for (int i = 0; i < width; ++i) SetByte(offset + i, size_t(i) < text.size() ? text[size_t(i)] : 0);
}

// ----- text chunks -----

void chk_RiffInfoBase::Write(TFileBytes& file) const {
    chunk::Write(file);
    file.insert(file.end(), m_text.begin(), m_text.end());
    file.push_back(0);
    if (GetSize() % 2 != 0) file.push_back(0);
}

// Works once because the size is only added to, never replaced. With "ab" the chunk grows by 3 and
// the lists above by 4; with "abc" both grow by 4.
bool chk_RiffInfoBase::SetText(const std::string& text) {
    if (m_set) return false;
    m_text = text;
    m_set = true;
    const auto grown = uint32_t(text.size() + 1);
    Grow(grown);
    // The lists above count this chunk's pad byte.
    if (GetSize() % 2 != 0) GrowAbove(1);
    return true;
}

void chk_LengthTblBase::Write(TFileBytes& file) const {
    chunk::Write(file);
    // Eight bytes per entry make the total even, so no pad byte is needed.
    for (const TLengthEntry& entry : kLengths) {
        PutLong(file, entry.id);
        PutLong(file, uint32_t(m_long ? entry.longLength : entry.shortLength));
    }
}

void chk_StringTbl::Write(TFileBytes& file) const {
    chunk::Write(file);
    for (const std::string& text : m_strings) {
        file.insert(file.end(), text.begin(), text.end());
        file.push_back(0);
    }
    if (GetSize() % 2 != 0) file.push_back(0);
}

int32_t chk_StringTbl::AddString(const std::string& text, bool longOffsets) {
    const auto found = m_offsets.find(text);
    // In the short layout a known string past the limit falls through; m_total is larger still, so
    // the next check returns -1.
    if (found != m_offsets.end() && (longOffsets || found->second < kShortLimit)) return int32_t(found->second);
    const int64_t at = m_total;
    // Only the start must be below the limit: a string starting at 32767 is accepted whatever its
    // length.
    if (!longOffsets && at >= kShortLimit) return -1;
    // Keeps offsets and the table's size well inside 32 bits, so the casts below lose nothing.
    if (at + int64_t(text.size()) + 1 > INT32_MAX / 2) return -1;
    try {
        m_strings.push_back(text);
    } catch (...) {
        return -1;
    }
    try {
        if (found == m_offsets.end()) m_offsets.emplace(text, at);
    } catch (...) {
        // Undoes the append so that the written strings, the offset map and m_total stay in step.
        m_strings.pop_back();
        return -1;
    }
    m_total += int64_t(text.size()) + 1;
    Grow(uint32_t(text.size() + 1));
    // m_total equals the chunk size, so its parity decides the pad byte that the lists above
    // count. Adding "ab" gives 3 and a pad is counted; adding "cd" gives 6 and it is taken back.
    const bool odd = m_total % 2 != 0;
    if (odd && !m_odd) GrowAbove(1);
    if (!odd && m_odd) ShrinkAbove(1);
    m_odd = odd;
    return int32_t(at);
}

// ----- the root -----

finscore::finscore(uint32_t formType) : finlist(formType, kRifx) {
    // Children are written in the order added, so the setup list precedes the data list in the
    // file.
    m_setup = AddList(this, kSetup);
    m_data = AddList(this, kData);
}

// Turns a failed allocation or a failed append into null plus the failure flag. A chunk that could
// not be appended is freed, and the list's size is unchanged.
chunk* finscore::Adopt(finlist* list, std::unique_ptr<chunk> made) {
    if (made == nullptr) return Fail<chunk>();
    try {
        return list->AddChild(std::move(made));
    } catch (...) {
        return Fail<chunk>();
    }
}

finlist* finscore::AddPage() {
    finlist* page = AddList(m_data, kPageList);
    if (page == nullptr) return nullptr;
    try {
        m_pages.push_back({page, {}});
    } catch (...) {
        return Fail<finlist>();
    }
    m_page = int(m_pages.size()) - 1;
    // The new page has no systems, so AddStaff without an index fails until AddSystem is called.
    m_system = m_staff = -1;
    return page;
}

finlist* finscore::AddSystem(int page) {
    if (page < 0) page = m_page;
    if (page < 0 || size_t(page) >= m_pages.size()) return Fail<finlist>();
    finlist* system = AddList(m_pages[size_t(page)].list, kSystemList);
    if (system == nullptr) return nullptr;
    try {
        m_pages[size_t(page)].systems.push_back({system, {}});
    } catch (...) {
        return Fail<finlist>();
    }
    // The current position moves only after both the list and its index entry exist, so a failed
    // call leaves it as it was.
    m_page = page;
    m_system = int(m_pages[size_t(page)].systems.size()) - 1;
    m_staff = -1;
    return system;
}

finlist* finscore::AddStaff(int system, int page) {
    if (page < 0) page = m_page;
    if (page < 0 || size_t(page) >= m_pages.size()) return Fail<finlist>();
    // The default is the current system's index, which is then checked against the systems of the
    // chosen page, even if that page is not the current one.
    if (system < 0) system = m_system;
    std::vector<TSystem>& systems = m_pages[size_t(page)].systems;
    if (system < 0 || size_t(system) >= systems.size()) return Fail<finlist>();
    finlist* staff = AddList(systems[size_t(system)].list, kStaffList);
    if (staff == nullptr) return nullptr;
    try {
        systems[size_t(system)].staves.push_back(staff);
    } catch (...) {
        return Fail<finlist>();
    }
    m_page = page;
    m_system = system;
    m_staff = int(systems[size_t(system)].staves.size()) - 1;
    return staff;
}

// Needs no upper bound checks: the three indexes are set from vector sizes, and those vectors
// never shrink.
finlist* finscore::GetCurrentStaff() const {
    if (m_page < 0 || m_system < 0 || m_staff < 0) return nullptr;
    return m_pages[size_t(m_page)].systems[size_t(m_system)].staves[size_t(m_staff)];
}

tag_AbsPlace* finscore::AddTagAbsPlace(chunk* owner, int x, int y) {
    auto* t = AddTag<tag_AbsPlace>(owner);
    // Counts each coordinate separately, even when the tag could not be made. For (40000, -40000)
    // the count rises by 2, and Set stores 32767 and -32768.
    m_clamped += !FitsShort(x) + !FitsShort(y);
    if (t != nullptr) t->Set(x, y);
    return t;
}

tag_AnchorOvr* finscore::AddTagAnchorOvr(chunk* owner, uint32_t id) {
    auto* t = AddTag<tag_AnchorOvr>(owner);
    if (t != nullptr) t->Set(id);
    return t;
}

tag_BezierIn* finscore::AddTagBezierIn(chunk* owner, int x, int y) {
    auto* t = AddTag<tag_BezierIn>(owner);
    m_clamped += !FitsShort(x) + !FitsShort(y);
    if (t != nullptr) t->Set(x, y);
    return t;
}

tag_BezierOut* finscore::AddTagBezierOut(chunk* owner, int x, int y) {
    auto* t = AddTag<tag_BezierOut>(owner);
    m_clamped += !FitsShort(x) + !FitsShort(y);
    if (t != nullptr) t->Set(x, y);
    return t;
}

tag_FontID* finscore::AddTagFontID(chunk* owner, int font) {
    auto* t = AddTag<tag_FontID>(owner);
    if (t != nullptr) t->Set(font);
    return t;
}

tag_GraceNote* finscore::AddTagGraceNote(chunk* owner, int num, int den) {
    auto* t = AddTag<tag_GraceNote>(owner);
    if (t != nullptr) t->Set(num, den);
    return t;
}

tag_Height* finscore::AddTagHeight(chunk* owner, int height) {
    auto* t = AddTag<tag_Height>(owner);
    m_clamped += !FitsShort(height);
    if (t != nullptr) t->Set(height);
    return t;
}

tag_ID* finscore::AddTagID(chunk* owner, int id) {
    auto* t = AddTag<tag_ID>(owner);
    if (t != nullptr) t->Set(id);
    return t;
}

tag_LogPlace* finscore::AddTagLogPlace(chunk* owner, int horizontal, int vertical, int proximity) {
    auto* t = AddTag<tag_LogPlace>(owner);
    if (t != nullptr) t->Set(horizontal, vertical, proximity);
    return t;
}

// The verse takes data byte 0 and the offset bytes 1 and 2; with header and pad the tag occupies 6
// bytes.
tag_LyricVOff* finscore::AddTagLyricVOff(chunk* owner, int verse, int offset) {
    auto* t = AddTag<tag_LyricVOff>(owner);
    if (t != nullptr) t->Set(verse, offset);
    return t;
}

tag_NumFlags* finscore::AddTagNumFlags(chunk* owner, int flags) {
    auto* t = AddTag<tag_NumFlags>(owner);
    if (t != nullptr) t->Set(flags);
    return t;
}

tag_NumNodes* finscore::AddTagNumNodes(chunk* owner, int nodes) {
    auto* t = AddTag<tag_NumNodes>(owner);
    if (t != nullptr) t->Set(nodes);
    return t;
}

tag_PartID* finscore::AddTagPartID(chunk* owner, int part) {
    auto* t = AddTag<tag_PartID>(owner);
    if (t != nullptr) t->Set(part);
    return t;
}

tag_AlterEnd* finscore::AddTagAlterEnd(chunk* owner, int ending) {
    auto* t = AddTag<tag_AlterEnd>(owner);
    if (t != nullptr) t->Set(ending);
    return t;
}

tag_TieDir* finscore::AddTagTieDir(chunk* owner, int direction) {
    auto* t = AddTag<tag_TieDir>(owner);
    if (t != nullptr) t->Set(direction);
    return t;
}

tag_TupletDes* finscore::AddTagTupletDes(chunk* owner, int n1, int d1, int n2, int d2) {
    auto* t = AddTag<tag_TupletDes>(owner);
    // The two ratios fill data bytes 0 to 7, and the last two bytes are written as 0.
    if (t != nullptr) t->Set(n1, d1, n2, d2, 0, 0);
    return t;
}

tag_VoiceID* finscore::AddTagVoiceID(chunk* owner, int voice) {
    auto* t = AddTag<tag_VoiceID>(owner);
    if (t != nullptr) t->Set(voice);
    return t;
}

tag_RestNumeral* finscore::AddTagRestNumeral(chunk* owner, int count) {
    auto* t = AddTag<tag_RestNumeral>(owner);
    if (t != nullptr) t->Set(count);
    return t;
}

tag_Width* finscore::AddTagWidth(chunk* owner, int width) {
    auto* t = AddTag<tag_Width>(owner);
    m_clamped += !FitsShort(width);
    if (t != nullptr) t->Set(width);
    return t;
}

tag_MultiSPart* finscore::AddTagMultiSPart(chunk* owner, int parts) {
    auto* t = AddTag<tag_MultiSPart>(owner);
    if (t != nullptr) t->Set(parts);
    return t;
}

tag_SPartID* finscore::AddTagSPartID(chunk* owner, int part, int name) {
    auto* t = AddTag<tag_SPartID>(owner);
    if (t != nullptr) t->Set(part, name);
    return t;
}

// Uses the same tag id as AddTagSPartID, but the name field is a LONG, so the data size of 6
// instead of 4 tells the two forms apart.
tag_lSPartID* finscore::AddTaglSPartID(chunk* owner, int part, int32_t name) {
    auto* t = AddTag<tag_lSPartID>(owner);
    if (t != nullptr) t->Set(part, name);
    return t;
}

}  // namespace niff
