#pragma once

#include <memory>

#include <cstdint>

#include "score/symbols/spanners/LongChunkData.h"

class CNoteChunk;

// A glissando ('gli-'): a straight line from one notehead to another, played as a slide. It has no
// anchors: its start and end notes place it, and each note keeps a link back to it (the start
// note's outgoing, the end note's incoming glissando).
class CGlissChunkData : public CLongChunkData {
public:
    static constexpr uint32_t kTag = 0x676C692D;  // 'gli-'
    // Reference list 2: the start and the end note.
    static constexpr int kNoteRefList = kMemberRefList;

    explicit CGlissChunkData(uint32_t id);
    ~CGlissChunkData() override;

    bool IsSelected() const override;
    bool CommitPreselection() override;
    void Read(CEnfReader& reader) override;
    void ResolveLink(CScoreObject* object) override;
    void RebuildSegments() override;
    void LayoutSegments() override;
    bool IsComplete() const override;
    CLongChunkEnd* AttachAnchor(CLongChunkEnd* anchor) override { return nullptr; }
    CLongChunkEnd* DetachAnchor(CLongChunkEnd* anchor) override { return nullptr; }
    TDeletion Delete(CUndoTransaction* transaction, int32_t flag) override;
    void PrepareRead() override;
    void WriteBody(CEnfWriter& writer) override;
    TDeletion MoveToAnchorStaff(CUndoTransaction* transaction) override;
    void PasteCopy(CStaff* target, CUndoTransaction* transaction, CPasteAssociationsMap* map,
                   int32_t startColumn, int32_t positionShift) override;

    // The start note when none is set, else the end note; the note learns it. A note is never both.
    bool AddMember(CNoteChunk* note);
    void RemoveMember(CNoteChunk* note);
    CNoteChunk* GetStartNote() { return m_startNote; }
    const CNoteChunk* GetStartNote() const { return m_startNote; }
    CNoteChunk* GetEndNote() { return m_endNote; }
    const CNoteChunk* GetEndNote() const { return m_endNote; }
    // Distances of the line's ends from the notes' x, in staff spaces.
    double GetStartInset() const { return m_startInset; }
    double GetEndInset() const { return m_endInset; }

protected:
    std::unique_ptr<CLongChunk> MakeSegment(uint32_t id) override;
    CMeasure* GetStartMeasure() const override;
    CMeasure* GetEndMeasure() const override;

private:
    // Whether the note, read from the file, names this glissando in the slot.
    bool NoteNamesGlissando(const CNoteChunk* note, int32_t slot) const;
    void SetNote(bool start, CNoteChunk* note);

    CNoteChunk* m_startNote = nullptr;
    CNoteChunk* m_endNote = nullptr;
    double m_startInset = 1.3;
    double m_endInset = 0.3;
};
