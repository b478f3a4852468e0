#pragma once

#include <memory>

#include <cstdint>

#include "score/symbols/spanners/ArcChunkData.h"

class CNoteChunk;

// A tie ('tie-'): an arc from one notehead to the next head of the same pitch. It has no anchors:
// its two notes place it, and each note keeps a link back to the tie that starts or ends at it. The
// shape is recomputed from the notes at every layout.
class CTieChunkData : public CArcChunkData {
public:
    static constexpr uint32_t kTag = 0x7469652D;  // 'tie-'
    // Reference list 2: the start and the end note.
    static constexpr int kNoteRefList = kMemberRefList;
    // Optional parameter holding the below flag.
    static constexpr int32_t kPropertyBelow = 1;

    explicit CTieChunkData(uint32_t id);
    ~CTieChunkData() override;

    bool IsSelected() const override;
    bool CommitPreselection() override;
    void Read(CEnfReader& reader) override;
    void ResolveLink(CScoreObject* object) override;
    // A tie without both notes, or one that closes a loop of ties, removes itself.
    std::unique_ptr<CScoreObject> DropAfterLoad(TObjectList* removed) override;
    bool IsHidden() const override;
    void RebuildSegments() override;
    void LayoutSegments() override;
    void PrefetchLayoutInputs(int stage) const override;
    bool IsComplete() const override;
    CLongChunkEnd* AttachAnchor(CLongChunkEnd* anchor) override { return nullptr; }
    TDeletion Delete(CUndoTransaction* transaction, int32_t flag) override;
    void PrepareRead() override;
    void WriteBody(CEnfWriter& writer) override;
    int32_t GetOptionalParam(int32_t flag) const override;
    int32_t SetOptionalParam(int32_t flag, int32_t value) override;
    int32_t GetVoice() const override;
    TDeletion MoveToAnchorStaff(CUndoTransaction* transaction) override;
    void PasteCopy(CStaff* target, CUndoTransaction* transaction, CPasteAssociationsMap* map,
                   int32_t startColumn, int32_t positionShift) override;

    CNoteChunk* GetStartNote() { return m_startNote; }
    const CNoteChunk* GetStartNote() const { return m_startNote; }
    CNoteChunk* GetEndNote() { return m_endNote; }
    const CNoteChunk* GetEndNote() const { return m_endNote; }
    bool IsBelowFlag() const { return m_below != 0; }
    double GetStartFraction() const { return m_startFraction; }
    double GetEndFraction() const { return m_endFraction; }
    // The start note when none is set, else the end note; the note learns it.
    void AddNote(CNoteChunk* note);
    // Index 0 the start note, 1 the end note.
    void SetNoteAt(int32_t index, CNoteChunk* note);
    void RemoveNote(CNoteChunk* note);
    void SetNoteRefId(bool start, uint32_t id);
    bool IsSamePitch() const;
    // Whether the note is in this tie's chain: -1 backwards, 1 forwards, 0 both ways.
    bool IsInChain(const CNoteChunk* note, int32_t direction) const;

    // The bend of a tie of a length for a unit (positive; negate for below).
    static int32_t TieBend(int64_t length, int64_t unit);

protected:
    std::unique_ptr<CLongChunk> MakeSegment(uint32_t id) override;
    CMeasure* GetStartMeasure() const override;
    CMeasure* GetEndMeasure() const override;

private:
    // Whether the note, read from the file, names this tie in its slot (0 tie in, 1 tie out).
    bool NoteNamesTie(const CNoteChunk* note, int32_t slot) const;

    CNoteChunk* m_startNote = nullptr;
    CNoteChunk* m_endNote = nullptr;
    uint8_t m_below = 1;
    double m_startFraction = 1.2;
    double m_endFraction = 0.2;
};
