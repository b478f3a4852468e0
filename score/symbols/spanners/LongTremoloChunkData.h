#pragma once

#include <memory>

#include <cstdint>

#include "score/symbols/spanners/LongChunkData.h"

class CPasteAssociationsMap;
class CStemChunk;

// A two-note tremolo ('tre-'): strokes between two stems, whose chords are played alternately over
// the time of both. It has no anchors: the two stems place it and point back to it. One segment
// ('tre~') per measure from the first stem's measure to the second's is rebuilt and never stored.
class CLongTremoloChunkData : public CLongChunkData {
public:
    static constexpr uint32_t kTag = 0x7472652D;  // 'tre-'
    // Optional parameter holding the number of strokes.
    static constexpr int32_t kPropertyStrokes = 2;

    explicit CLongTremoloChunkData(uint32_t id);
    ~CLongTremoloChunkData() override;

    // A tremolo of two stems in the first stem's staff; null when the stems are not two.
    static CLongTremoloChunkData* CreateTwoNoteTremolo(CUndoTransaction* transaction, CStemChunk* first,
                                                       CStemChunk* second);

    bool IsSelected() const override;
    bool CommitPreselection() override;
    void Read(CEnfReader& reader) override;
    // Takes a stem only into the slot the record names it in, when the stem names the tremolo back.
    void ResolveLink(CScoreObject* object) override;
    bool IsHidden() const override;
    void RebuildSegments() override;
    void LayoutSegments() override;
    bool IsComplete() const override { return m_first != nullptr && m_second != nullptr; }
    CLongChunkEnd* AttachAnchor(CLongChunkEnd* anchor) override { return nullptr; }
    CLongChunkEnd* DetachAnchor(CLongChunkEnd* anchor) override { return nullptr; }
    TDeletion Delete(CUndoTransaction* transaction, int32_t flag) override;
    void PrepareRead() override;
    void WriteBody(CEnfWriter& writer) override;
    int32_t GetOptionalParam(int32_t flag) const override;
    int32_t SetOptionalParam(int32_t flag, int32_t value) override;
    int32_t GetVoice() const override;
    TDeletion MoveToAnchorStaff(CUndoTransaction* transaction) override;
    void PasteCopy(CStaff* target, CUndoTransaction* transaction, CPasteAssociationsMap* map,
                   int32_t startColumn, int32_t positionShift) override;
    int32_t GetMemberCount() const override { return (m_first != nullptr) + (m_second != nullptr); }
    bool AssociateMember(CChunk* member, bool add) override;

    // The stem fills the first empty slot and learns the tremolo; false when refused (a stem
    // already in the tremolo, or no slot left).
    bool AddMember(CStemChunk* stem);
    void RemoveMember(CStemChunk* stem);
    // A stem that goes away is forgotten without touching it.
    void ForgetStem(const CStemChunk* stem);
    CStemChunk* GetFirstStem() const { return m_first; }
    CStemChunk* GetSecondStem() const { return m_second; }
    // The other stem of the pair.
    CStemChunk* GetPartner(const CStemChunk* stem) const;
    bool IsStemDown() const;
    int32_t GetStrokes() const { return m_strokes; }
    int32_t GetFirstStemEnd() const { return m_firstEnd; }
    int32_t GetSecondStemEnd() const { return m_secondEnd; }

    CLongTremoloChunkData* PasteCopy(CStaff* staff, CUndoTransaction* transaction, const CPasteAssociationsMap& map);

protected:
    std::unique_ptr<CLongChunk> MakeSegment(uint32_t id) override;
    CMeasure* GetStartMeasure() const override;
    CMeasure* GetEndMeasure() const override;

private:
    CStemChunk* m_first = nullptr;
    CStemChunk* m_second = nullptr;
    int32_t m_strokes = 1;
    int32_t m_firstEnd = 0;
    int32_t m_secondEnd = 0;
};
