#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/EnfVersion.h"
#include "score/symbols/base/MeasureChunk.h"

class CMeasure;
class CVeBaseChunk;
class CUndoTransaction;
class CPasteAssociationsMap;

// A clef inside a measure. At position 0 it is the clef in force at the start of its measure; later it
// changes the clef inside the measure. Kind 11 (tablature) may carry the open-string pitches.
class CClefChunk : public CMeasureChunk {
public:
    static constexpr uint32_t kTag = enf::Tag("clef");

    enum Kind : int32_t {
        kTreble = 1,
        kBass = 2,
        kMezzoSoprano = 3,
        kAlto = 4,
        kTenor = 5,
        kTrebleOctaveUp = 6,
        kTrebleOctaveDown = 7,
        kBassOctaveUp = 8,
        kBassOctaveDown = 9,
        kPercussion = 10,
        kTablature = 11,
    };

    explicit CClefChunk(uint32_t id);
    ~CClefChunk() override;

    int32_t GetKind() const { return m_kind; }
    // Raw setter: no undo, no relinking.
    void SetKind(int32_t kind) { m_kind = kind; }

    // Staff position of middle C for the kind (0 for percussion and tablature).
    static int32_t MiddleCPosition(int32_t kind);
    // Glyph kind and staff position the painter draws for the kind.
    static int32_t GlyphKind(int32_t kind);
    static int32_t GlyphPosition(int32_t kind);
    static bool HasPitchMapping(int32_t kind) { return MiddleCPosition(kind) != 0; }

    // Diatonic pitch numbers count C..B as 0..6 plus 7 per octave; middle C is 35.
    int32_t PositionToPitch(int32_t position) const;
    int32_t PitchToPosition(int32_t pitch, int32_t octave) const;

    int32_t GetWidth(int32_t unit, bool small) const { return small ? unit * 7 / 4 : unit * 7 / 2; }

    // Open-string pitches of a tablature clef (index 0 = bottom line).
    const std::vector<int32_t>& GetStringPitches() const { return m_stringPitches; }
    void SetStringPitch(int index, int32_t pitch);
    bool SetStringPitchUndoable(CUndoTransaction* transaction, int index, int32_t pitch);
    int32_t GetStringPitch(int index) const;
    static int32_t DefaultStringPitch(int index, int lineCount);

    static CClefChunk* InsertClef(CUndoTransaction* transaction, CMeasure* measure, int32_t position,
                                  uint32_t id);
    bool ChangeKind(CUndoTransaction* transaction, int32_t kind);

    // Reverse lists kept for the measures' start and end clef links. They stay when the clef changes
    // measure, so that the clef can always clear the links of the measures that still point to it.
    void AddUser(CMeasure* measure, bool end);
    void RemoveUser(CMeasure* measure, bool end);
    // True when the start (end) users hold the measure.
    bool ListsUser(const CMeasure* measure, bool end) const;
    const std::vector<CMeasure*>& GetStartUsers() const { return m_startUsers; }
    const std::vector<CMeasure*>& GetEndUsers() const { return m_endUsers; }

    // The vertical events that record this clef as the one in force at their place.
    void AddVerticalEvent(CVeBaseChunk* event);
    void RemoveVerticalEvent(CVeBaseChunk* event);
    const std::vector<CVeBaseChunk*>& GetVerticalEvents() const { return m_events; }

    bool CommitPreselection() override;
    void Read(CEnfReader& reader) override;
    void WriteBody(CEnfWriter& writer) override;
    TDeletion Delete(CUndoTransaction* transaction, int32_t flag) override;
    bool IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) override;
    int32_t GetCheckedTool() override;
    // Drawing and hit rectangles belong to the layout pass.
    void Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags, int32_t extra) const override;
    // Flag bit 0: the copy in the line-start area at x origin; bit 1: the measure opens a line, where
    // a clef at position 0 shows in that area instead; bit 2: a clef at position 0 within a line,
    // placed at x origin in its measure's opening area, before the key signature.
    static constexpr uint32_t kHitLineStartArea = 0x01;
    static constexpr uint32_t kHitLineStart = 0x02;
    static constexpr uint32_t kHitOpeningArea = 0x04;
    // One handle above the staff, except for the line-start copy.
    void CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records, TChunkHitRect* rect) override;
    void BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace, std::vector<int32_t>& rects,
                       uint32_t flags) override;
    void MoveTo(CUndoTransaction* transaction, int32_t position) override;
    bool CanMoveTo(int32_t position, int32_t* limit) override;
    // The filter's bytes 1 to 4 are its bytes from the lowest up; 0 means no filter.
    void PasteCopy(CMeasure* target, CUndoTransaction* transaction, CPasteAssociationsMap* pasteMap,
                   uint32_t filter, int32_t offset) override;

    static int32_t CheckedToolOfKind(int32_t kind);

private:
    std::vector<CMeasure*> m_startUsers;
    std::vector<CMeasure*> m_endUsers;
    std::vector<CVeBaseChunk*> m_events;
    int32_t m_kind = kTreble;
    std::vector<int32_t> m_stringPitches;
};
