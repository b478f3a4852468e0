#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "score/containers/SmallVector.h"
#include "score/symbols/notes/ArticulationSet.h"
#include "score/symbols/notes/DurationChunk.h"

class CLongChunkData;
class CSlurChunkData;
class CTrillChunkData;

// A stem ('stem') with the chord of noteheads it carries. It owns its heads, keeps them sorted by
// pitch word (lowest first) and decides on which side of the stem each head sits.
class CStemChunk final : public CDurationChunk {
public:
    static constexpr uint32_t kTag = 0x7374656D;  // 'stem'
    // Stem parameters beyond those of the duration chunk.
    enum EStemParam {
        kParamPartialBeamSide = 5,
        kParamStaccatoPercent = 6,
        kParamTenutoPercent = 7,
        kParamAccentPercent = 8
    };
    // Length of a new stem of a half note or shorter: 7 steps in 1/256 steps.
    static constexpr int32_t kDefaultStemLength = 1792;
    static constexpr int32_t kNoBeamLength = 0x7FFFFFFF;
    static constexpr int32_t kNoLine = 0x7FFFFFFF;
    static constexpr int32_t kDefaultStaffSpace = 609;
    // Reference lists after load: the vertical event, the beam and tremolo, the heads.
    static constexpr int kSpannerRefList = 1;
    static constexpr int kHeadRefList = 2;
    // The partial-beam side is stored from this file version on.
    static constexpr uint16_t kVersionPartialBeamSide = 519;

    CStemChunk(uint32_t id, int32_t durationCode = 4, int32_t dots = 0);
    ~CStemChunk() override;

    // A stem in the voice of the event (voice -1: the first free one). An occupied voice keeps its
    // stem, a rest there is deleted first.
    static CDurationChunk* InsertInVoice(CUndoTransaction* transaction, CVerticalEventChunk* event,
                                         int32_t voice, int32_t durationCode);

    // Chord.
    bool AddNote(std::unique_ptr<CNoteChunk> note) override;
    [[nodiscard]] std::unique_ptr<CNoteChunk> RemoveNote(CNoteChunk* note) override;
    CNoteChunk* NewNote(uint32_t id) override;
    CNoteChunk* GetFirstNote() const override;
    CNoteChunk* GetLastNote() const override;
    CNoteChunk* GetNextNote(CNoteChunk* note) const override;
    virtual CNoteChunk* GetLowestNote() const { return GetFirstNote(); }
    virtual CNoteChunk* GetHighestNote() const { return GetLastNote(); }
    virtual int32_t GetMiddleLine() const { return (GetTopLine() + GetBottomLine()) / 2; }
    int32_t GetNoteCount() const { return static_cast<int32_t>(m_heads.size()); }
    CNoteChunk* GetNoteAt(int32_t index);
    const CNoteChunk* GetNoteAt(int32_t index) const;
    int32_t GetNoteIndex(const CNoteChunk* note) const;
    CNoteChunk* FindNoteByPitch(int32_t word) const;
    CNoteChunk* FindNoteByMidiKey(int32_t key) const;
    void CollectNotes(std::vector<CNoteChunk*>& notes) override;
    void CollectMidiKeys(std::vector<int32_t>& keys) override;
    // Appends each head with its cached key.
    void CollectHeadsWithKeys(std::vector<std::pair<CNoteChunk*, int32_t>>& heads) const;
    void RefreshMidiKeys() override;
    void RearrangeNotes() override;
    // Sorts the heads by pitch word (stable) and takes the top and bottom lines from them.
    void SortNotes();
    // Places every head left or right of the stem; seconds alternate sides.
    void ArrangeNoteheads();

    // Score object.
    void SetPreselected() override;
    void ClearPreselected() override;
    void SetSelected(bool value) override;
    void AfterLoad() override;
    void CollectInto(TObjectList& list) override;
    void Read(CEnfReader& reader) override;
    void ResolveLink(CScoreObject* object) override;
    void PrepareRefLists() override;
    void WriteBody(CEnfWriter& writer) override;
    void WriteChildren(CEnfWriter& writer, bool selectedOnly) override;
    bool IsPresent() const override;
    CChunk* FindLinkedChunk(uint32_t id) override;
    // The head with that object id, or null.
    CNoteChunk* FindNoteById(uint32_t id) const;
    void Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags, int32_t extra) const override;
    void DrawLedgerLines(IChunkDrawer& drawer, int32_t staffIndex) const override;
    void MoveBy(TLayoutRecord* record, int32_t x, int32_t y, CUndoTransaction* transaction) override;
    void CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records, TChunkHitRect* rect) override;
    // Drag of the stem end to y: changes the length when y lies outside the chord.
    void DragStemEnd(CUndoTransaction* transaction, int32_t y);
    // The flag names the hit area (HitArea): a marks area removes only the marks on that side.
    TDeletion Delete(CUndoTransaction* transaction, int32_t flag) override;
    void ClearMark() override;

    // Duration chunk.
    bool IsSounding() const override { return true; }
    int32_t GetSourceLeft() const override;
    int32_t GetSourceRight() const override;
    int32_t GetSourceTop() const override;
    int32_t GetSourceBottom() const override;
    int32_t GetAccidentalWidth() override;
    int32_t GetExtraWidth() override;
    void ComputeGeometry(THitRectContext& context) override;
    CLongTremoloChunkData* GetTremolo() const override { return m_tremolo; }
    bool IsTremoloLeader() const override;
    CDurationChunk* GetTremoloPartner() const override;
    bool IsTremoloMember() const override { return m_tremolo != nullptr; }
    void SetTremolo(CLongTremoloChunkData* tremolo) { m_tremolo = tremolo; }
    // The next chunk of this stem's voice in the measure when the two may form a two-note tremolo
    // (StemTremolo.cpp): a stem of the same code and dots, neither of them grace or already paired,
    // and both unbeamed unless the code is below 5; else null.
    CStemChunk* CanPairForTremolo() const;
    int32_t GetX(int32_t staffSpace) const override;
    CDurationChunk* GetTiedStem(int32_t direction) const override;
    int32_t GetParam(int32_t index) const override;
    void SetParam(int32_t index, int32_t value) override;
    int32_t GetTopY(bool own) const override;
    int32_t GetBottomY(bool own) const override;
    int32_t GetTopLine() const override { return m_topLine; }
    int32_t GetBottomLine() const override { return m_bottomLine; }
    bool IsGrace() const override;
    void ShiftVerticallyUndoable(CUndoTransaction* transaction, int32_t steps, int32_t staffs) override;
    bool IsOnStaffAbove() const override;
    bool IsOnStaffBelow() const override;
    bool IsOnOwnStaff() const override;
    int32_t GetStemEndY() const override;
    bool GetStemDirection() const override;
    int32_t GetSignedStemLength() const override;
    void FlipStemUndoable(CUndoTransaction* transaction, bool force) override;
    int32_t GetTopNoteLine() const override { return m_topLine; }
    int32_t GetBottomNoteLine() const override { return m_bottomLine; }
    void SetStemEndY(int32_t y) override;
    bool SetBeam(CBeamChunkData* beam) override;
    int32_t GetCheckedTool() override;
    int32_t GetCheckedBeamTool() override;
    int32_t GetCheckedGraceTool() override;
    int32_t GetCheckedDotTool() override;
    int32_t GetCheckedHeadTool() override;
    // The tool shown for a hit area (HitArea) of the stem.
    int32_t GetCheckedToolForArea(int32_t area) const;
    bool IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) override;

    // Stem length.
    int32_t GetStemLength() const;
    // The beam's length when beamed and set, else the stem's own.
    int32_t GetEffectiveLength() const;
    int32_t GetOwnStemLength() const { return m_stemLength; }
    int32_t GetBeamLength() const { return m_beamLength; }
    void SetBeamLength(int32_t length) { m_beamLength = length; }
    // Stores the length and re-arranges (what the length atom applies).
    void SetStemLength(int32_t length);
    bool SetHeight(CUndoTransaction* transaction, int32_t length);
    int32_t GetFlagTop() const;
    int32_t GetFlagBottom() const;

    // Articulations.
    const CArticulationSet& GetArticulations() const { return m_articulations; }
    void SetArticulations(const CArticulationSet& articulations);
    bool ChangeArticulationUndoable(CUndoTransaction* transaction, const CArticulationSet& articulations);
    bool SetMarkUndoable(CUndoTransaction* transaction, int32_t kind, bool above);
    bool TogglePartialBeamSide(CUndoTransaction* transaction);

    // Per-staff extremes of the heads on each side (index: above, own, below); 0 and kNoLine when
    // the side holds no head. A line outside 0..0xFFFE counts as the nearer end of that range.
    int32_t GetLeftHighest(int32_t staff) const { return m_leftHighest[staff]; }
    int32_t GetLeftLowest(int32_t staff) const { return LowestLine(m_leftLowest[staff]); }
    int32_t GetRightHighest(int32_t staff) const { return m_rightHighest[staff]; }
    int32_t GetRightLowest(int32_t staff) const { return LowestLine(m_rightLowest[staff]); }
    bool HasDisplacedHeads() const { return m_hasDisplaced != 0; }
    bool HasHeadsLeft() const;
    bool HasHeadsRight() const;
    // Code above 4 and not beamed.
    bool HasFlag() const;

    // Accidental pass: the alterations of this chord's heads on the staff go into the table.
    void CollectAccidentalState(std::array<std::array<int8_t, 7>, 11>& table, int32_t staffSelector) const;
    // The heads on the staff recompute their cached diatonic steps.
    void RefreshDiatonicSteps(int32_t staffSelector);
    // The heads on the staff recompute their cached alterations in force.
    void RefreshAlterations(int32_t staffSelector);
    // +1 for each ottava up covering the stem, -1 for each other one.
    int32_t GetOctaveShift() const;

    // Spanners covering the stem, by kind (StemChunkSpanners.cpp). Adding one also makes the stem
    // its member; removing one takes the stem out of its members.
    enum ESpannerList : int32_t {
        kSlurList = 0,
        kDynamicsList = 1,
        kOttavaList = 2,
        kTrillList = 3,
        kSpannerListCount = 4
    };
    void AddCoveringSpanner(int32_t list, CLongChunkData* data);
    void RemoveCoveringSpanner(int32_t list, CLongChunkData* data);
    const std::vector<CLongChunkData*>& GetCoveringSpanners(int32_t list) const;
    // The n-th slur covering the stem, or null.
    CSlurChunkData* GetSlur(int32_t n) const;
    // The n-th trill covering the stem, or null.
    CTrillChunkData* GetTrill(int32_t n) const;
    void MoveSpannerEnds(CUndoTransaction* transaction, int32_t position, bool force, bool keep) override;
    void MoveSpannerStarts(CUndoTransaction* transaction, int32_t position, bool force, bool keep) override;
    // Whether two voices may draw shared noteheads.
    bool CanShareHeadsWith(const CStemChunk& other) const;

    // Chord commands (StemChunkChord.cpp).
    // A chord of an even number of heads in a column with a free voice: the stem points up and
    // keeps the upper half; a new down stem in the first free voice takes the lower half.
    bool SplitChord(CUndoTransaction* transaction);
    // The head kind of every head, or, with a model, of every head sounding and written like it on
    // a stem of the model stem's value, dots and beamed state.
    void SetHeadKindLike(CUndoTransaction* transaction, const CNoteChunk* model, int32_t kind);
    // The recognised head nearest to a point of the scanned page on the given sides; the squared
    // distance goes out (0x7FFFFFFF when none).
    CNoteChunk* FindNoteAtSourcePoint(int32_t x, int32_t y, int32_t side, int32_t verticalSide,
                                      int64_t& distance) const;
    // Adds the widths of the recognised heads to the running sum and counts them.
    void SumSourceWidths(double& sum, int32_t& count) const;
    bool HasAnyTieOut() const;
    bool CanTieAny() const;
    // Ties every head that can be tied to its target, one step; with flip each new tie bends the
    // other way.
    bool TieAll(CUndoTransaction* transaction, bool flip);
    bool DeleteAllTies(CUndoTransaction* transaction);
    // Ties that lost one of their heads find a new one (the same pitch before or after) or go.
    void RetieNotes(CUndoTransaction* transaction);
    // A copy of the chord in the voice of another column: a chord with its value, stem, marks and
    // heads; on a tablature staff (voices 0 and 1 only) a tablature stem whose fret notes sound the
    // heads.
    void CopyToVoice(CVerticalEventChunk* event, int32_t voice, CUndoTransaction* transaction,
                     CPasteAssociationsMap* pasteMap, uint32_t options) override;

    // Ids for the converter of old files.
    void AddHeadRef(uint32_t id);
    void AddSpannerRef(uint32_t id);

private:
    // The per-staff extremes are kept in 16 bits, lines up to kHighestLine; a lowest line of
    // kNoLowest, which no head is given, stands for none.
    static constexpr int32_t kHighestLine = 0xFFFE;
    static constexpr uint16_t kNoLowest = 0xFFFF;
    static int32_t LowestLine(uint16_t line) { return line == kNoLowest ? kNoLine : line; }

    // Every covering spanner forgets the stem.
    void LeaveCoveringSpanners();
    bool DeleteMarks(CUndoTransaction* transaction, bool above);

    // Ordered so that no padding lies between the fields: the first fills the end of the rhythmic
    // symbol's. The fields the destructor reads (tremolo, covering spanners, then the heads and
    // their pointers inside the stem) come last, next to each other and to the heap's header of
    // the next block, which freeing the stem reads anyway: the teardown of a big score reads no
    // line of a stem between its rhythmic symbol's fields and its end.
    int32_t m_topLine = 0;
    int32_t m_bottomLine = 0;
    std::array<uint16_t, 3> m_leftHighest{};
    std::array<uint16_t, 3> m_leftLowest{kNoLowest, kNoLowest, kNoLowest};
    std::array<uint16_t, 3> m_rightHighest{};
    std::array<uint16_t, 3> m_rightLowest{kNoLowest, kNoLowest, kNoLowest};
    int32_t m_stemLength = 0;
    int32_t m_beamLength = kNoBeamLength;
    CArticulationSet m_articulations;
    uint8_t m_hasDisplaced = 0;
    CLongTremoloChunkData* m_tremolo = nullptr;
    // Made when a first spanner covers the stem: most stems have none.
    std::unique_ptr<std::array<std::vector<CLongChunkData*>, kSpannerListCount>> m_covering;
    // Most chords hold one to four heads: those stay inside the stem.
    TSmallVector<std::unique_ptr<CNoteChunk>, 4> m_heads;
};

// With the heap's header a stem fills a 256-byte block.
static_assert(sizeof(CStemChunk) <= 240);
