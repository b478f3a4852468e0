#pragma once

#include <memory>

#include <cstdint>
#include <vector>

#include "score/symbols/spanners/LongChunkData.h"

class CLongPedalStepChunk;

// A pedal line ('ped-'): the sustain pedal drawn under a staff as a bracket from its first to its
// last step ('ped^', in measures). Kind 7 is a plain bracket; kind 8 changes the pedal at every
// inner step. Its steps are its members: each names the line, and the line lists them in score
// order.
class CLongPedalChunkData : public CLongChunkData {
public:
    static constexpr uint32_t kTag = 0x7065642D;  // 'ped-'
    static constexpr int32_t kKindBracket = 7;
    static constexpr int32_t kKindChanges = 8;
    // Sixteen steps below the bottom line of the own staff.
    static constexpr int32_t kDefaultHeight = 0x087FF000;
    static constexpr int32_t kDefaultHook = 2304;
    // Reference list 2: the steps.
    static constexpr int kStepRefList = kMemberRefList;

    CLongPedalChunkData(uint32_t id, int32_t kind);
    ~CLongPedalChunkData() override;

    // A new line of the kind in the start measure's staff with a step at each end.
    static CLongPedalChunkData* CreatePedalLine(CUndoTransaction* transaction, int32_t kind, CMeasure* startMeasure,
                                                int32_t startPosition, CMeasure* endMeasure, int32_t endPosition);
    // A new step of the line in the measure at the position.
    static CLongPedalStepChunk* InsertPedalStep(CUndoTransaction* transaction, CMeasure* measure, int32_t position,
                                                CLongPedalChunkData* data);

    bool CommitPreselection() override;
    void Read(CEnfReader& reader) override;
    void ResolveLink(CScoreObject* object) override;
    void RebuildSegments() override;
    void LayoutSegments() override;
    bool IsComplete() const override { return m_steps.size() >= 2; }
    CLongChunkEnd* AttachAnchor(CLongChunkEnd* anchor) override { return nullptr; }
    // A step that goes leaves the line.
    CLongChunkEnd* DetachAnchor(CLongChunkEnd* anchor) override;
    int32_t GetKind() const override { return m_kind; }
    TDeletion Delete(CUndoTransaction* transaction, int32_t flag) override;
    void PrepareRead() override;
    void WriteBody(CEnfWriter& writer) override;
    bool HasBasePosition() const override { return true; }
    int32_t GetBasePosition() const override { return m_height; }
    void SetBasePosition(int32_t value) override { m_height = value; }
    bool HasParam() const override { return true; }
    int32_t GetParam() const override { return m_hook; }
    void SetParam(int32_t value) override { m_hook = value; }
    void CopyPropertiesFrom(CUndoTransaction* transaction, CLongChunkData* other) override;
    void PasteCopy(CStaff* target, CUndoTransaction* transaction, CPasteAssociationsMap* map,
                   int32_t startColumn, int32_t positionShift) override;

    // Appends the step, keeps the list in score order and binds the step to the line.
    void AddStep(CLongPedalStepChunk* step);
    // Unbinds the step and takes it out of the list.
    void RemoveStep(CLongPedalStepChunk* step);
    // Sorts the steps and hands each segment the steps of its measure.
    void AssignStepsToSegments();
    const std::vector<CLongPedalStepChunk*>& GetSteps() const { return m_steps; }
    int32_t GetHook() const { return m_hook; }

protected:
    std::unique_ptr<CLongChunk> MakeSegment(uint32_t id) override;
    CMeasure* GetStartMeasure() const override;
    CMeasure* GetEndMeasure() const override;

private:
    void SortSteps();

    std::vector<CLongPedalStepChunk*> m_steps;
    int32_t m_kind = kKindBracket;
    int32_t m_height = kDefaultHeight;
    int32_t m_hook = kDefaultHook;
};

// Adds the step to the line (or takes it away) through the transaction's atoms, directly without a
// recording one.
bool AssociateStepUndoable(CUndoTransaction* transaction, CLongPedalChunkData* data, CLongPedalStepChunk* step,
                           bool add);
