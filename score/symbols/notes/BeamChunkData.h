#pragma once

#include <memory>

#include <cstdint>
#include <vector>

#include "score/symbols/spanners/LongChunkData.h"

class CBeamChunk;
class CDurationChunk;
class CPasteAssociationsMap;

// A beam ('bea-'): joins the stems of consecutive rhythmic chunks of one staff, across barlines.
// It has no anchors: its members (stems and tablature stems, in score order) place it, and each
// member's beam link points back to it. One segment ('bea~') per measure from the first member's
// measure to the last member's is rebuilt from the members and never stored.
class CBeamChunkData : public CLongChunkData {
public:
    static constexpr uint32_t kTag = 0x6265612D;  // 'bea-'
    // Height of both ends at construction: the own staff, step 0x8010.
    static constexpr int32_t kInitialHeight = 0x08801000;
    // Selector bits of a height word and the position bits beside them.
    static constexpr uint32_t kSelectorMask = 0x2F000000;
    static constexpr uint32_t kPositionMask = 0xD0FFFFFF;
    static constexpr int32_t kOwnStaff = 0x08000000;
    static constexpr int32_t kStaffBelow = 0x01000000;
    static constexpr int32_t kStaffAbove = 0x20000000;

    explicit CBeamChunkData(uint32_t id);
    ~CBeamChunkData() override;

    // A new empty beam in the staff: through the transaction's atoms, else directly.
    static CBeamChunkData* CreateInStaff(CUndoTransaction* transaction, CStaff* staff);

    // Score object and spanner.
    bool IsSelected() const override;
    bool CommitPreselection() override;
    void Read(CEnfReader& reader) override;
    // Takes a stem only when the stem names the beam back and has no other beam.
    void ResolveLink(CScoreObject* object) override;
    void AfterLoad() override;
    bool IsHidden() const override;
    void RebuildSegments() override;
    void LayoutSegments() override;
    bool IsComplete() const override;
    CLongChunkEnd* AttachAnchor(CLongChunkEnd* anchor) override { return nullptr; }
    CLongChunkEnd* DetachAnchor(CLongChunkEnd* anchor) override { return nullptr; }
    TDeletion Delete(CUndoTransaction* transaction, int32_t flag) override;
    void PrepareRead() override;
    void WriteBody(CEnfWriter& writer) override;
    int32_t GetVoice() const override;
    TDeletion MoveToAnchorStaff(CUndoTransaction* transaction) override;
    void PasteCopy(CStaff* target, CUndoTransaction* transaction, CPasteAssociationsMap* map,
                   int32_t startColumn, int32_t positionShift) override;
    bool IsUsable() const override;
    int32_t GetMemberCount() const override { return int32_t(m_stems.size()); }
    bool AssociateMember(CChunk* member, bool add) override;

    // Membership: the stem's beam becomes this one; the segments are rebuilt.
    void AddStem(CDurationChunk* chunk);
    // The stem's beam is cleared and it leaves the members; the segments are rebuilt.
    void DetachStem(CDurationChunk* chunk);
    // A member that goes away leaves the list without a rebuild (its measure may be going too).
    void ForgetStem(CDurationChunk* chunk);
    // Member before / after the given one; null at the ends or for a non-member.
    CDurationChunk* GetPreviousStem(const CDurationChunk* chunk) const;
    CDurationChunk* GetNextStem(const CDurationChunk* chunk) const;
    bool IsFirstStem(const CDurationChunk* chunk) const;
    const std::vector<CDurationChunk*>& GetStems() const { return m_stems; }
    CDurationChunk* GetFirstStem() const { return m_stems.empty() ? nullptr : m_stems.front(); }
    CDurationChunk* GetLastStem() const { return m_stems.empty() ? nullptr : m_stems.back(); }
    // Whether the first and the last member lie in different measures.
    bool SpansMeasures() const;
    // While held, the beam counts as usable however few members it has, so that a member can be
    // replaced without the beam being dissolved in between.
    void Hold() { ++m_holds; }
    void Release() {
        if (m_holds > 0) --m_holds;
    }
    bool IsOnTablature() const;
    // Derived from the first member: stem down, grace.
    bool IsStemDown() const;
    bool IsSmall() const;

    // A beam built for the load pipeline rather than read (the old-file converter) waits like a read
    // one: no segments and no stem ends until its after-load step, when its members are linked.
    void BeginLoad() { m_loading = true; }

    // Heights: both ends always carry the same staff selector.
    int32_t GetStartHeight() const { return m_startHeight; }
    int32_t GetEndHeight() const { return m_endHeight; }
    void SetStartHeight(int32_t height);
    void SetEndHeight(int32_t height);
    bool ChangeStartHeight(CUndoTransaction* transaction, int32_t height);
    bool ChangeEndHeight(CUndoTransaction* transaction, int32_t height);

    // Editing.
    void FitToStems(CUndoTransaction* transaction);
    void SplitBefore(CUndoTransaction* transaction, CDurationChunk* stem);
    void SplitAfter(CUndoTransaction* transaction, CDurationChunk* stem);
    void MergeFrom(CUndoTransaction* transaction, CBeamChunkData* other);
    void MirrorHeights(CUndoTransaction* transaction);
    // Every stem member turns to the other side of its heads, keeping its length, and the beam is
    // fitted to the stems' new ends.
    void FlipDirection(CUndoTransaction* transaction);
    void ChangeMembersVoice(CUndoTransaction* transaction, int32_t voice);
    void ChangeMembersPermanentVoice(CUndoTransaction* transaction, int32_t voice);
    // A copy in another staff whose members are the pasted copies of this beam's members.
    CBeamChunkData* PasteCopy(CStaff* staff, CUndoTransaction* transaction, const CPasteAssociationsMap& map);

    // Layout (the three steps of LayoutSegments after the extent).
    void SortMembers();
    void DistributeStems();
    void ApplyStemEnds();
    void ComputeLineCounts();
    CDurationChunk* GetStemBeforeSegment(const CLongChunk* segment) const;
    CDurationChunk* GetStemAfterSegment(const CLongChunk* segment) const;
    CBeamChunk* Segment(size_t index) const;

    // Segments made by the rebuilds since construction (for the layout's cost).
    int64_t GetSegmentsMade() const { return m_segmentsMade; }
    // While the beam sets its members' stem ends, a member's layout change leaves the members' order
    // and segments alone: the beam sorts and shares them out once afterwards.
    bool IsPlacingStemEnds() const { return m_placingStemEnds; }

protected:
    std::unique_ptr<CLongChunk> MakeSegment(uint32_t id) override;
    CMeasure* GetStartMeasure() const override;
    CMeasure* GetEndMeasure() const override;

private:
    // Whether the stem, as read from the file, names this beam.
    bool StemNamesBeam(const CDurationChunk* stem) const;
    // Moves members from this beam to another one from the front (or back) until the stem.
    void MoveMembersUntil(CUndoTransaction* transaction, CBeamChunkData* target, CDurationChunk* stem, bool front);

    std::vector<CDurationChunk*> m_stems;
    int32_t m_startHeight = kInitialHeight;
    int32_t m_endHeight = kInitialHeight;
    int64_t m_segmentsMade = 0;
    // Read and not yet through the after-load step.
    bool m_loading = false;
    bool m_placingStemEnds = false;
    int32_t m_holds = 0;
};
