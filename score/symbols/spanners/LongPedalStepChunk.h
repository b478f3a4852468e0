#pragma once

#include <cstdint>
#include <vector>

#include "score/symbols/events/ControlChange.h"
#include "score/symbols/base/MeasureChunk.h"
#include "score/symbols/spanners/LongChunkEnd.h"

class CLongPedalChunkData;
class CLongPedalStepVisitingChunk;
class CStaff;

// One step of a pedal line ('ped^'): the pedal goes down at the first step, changes at the inner
// ones (kind 8) and comes up at the last. Each step sends sustain-pedal changes to the four voices
// of its staff and, through proxies, to the other staves of its bracket group.
class CLongPedalStepChunk : public CLongChunkEnd, public IControlChange {
public:
    static constexpr uint32_t kTag = 0x7065645E;  // 'ped^'
    static constexpr int32_t kSustainController = 64;

    explicit CLongPedalStepChunk(uint32_t id);
    ~CLongPedalStepChunk() override;

    CLongPedalChunkData* GetLine();
    const CLongPedalChunkData* GetLine() const;
    // (Re)binds the step to a line.
    void SetData(CLongPedalChunkData* data);
    bool IsFirstStep() const;
    bool IsLastStep() const;

    void MoveBy(TLayoutRecord* record, int32_t x, int32_t y, CUndoTransaction* transaction) override;
    void CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records, TChunkHitRect* rect) override;
    // The x of a position (0 to 32768) from the start of the measure's content, in 64 bits.
    static int64_t PlaceInMeasure(const CMeasure& measure, int32_t position);
    // Deletes the step only: it leaves its line first.
    TDeletion Delete(CUndoTransaction* transaction, int32_t flag) override;
    void SetPosition(int32_t position) override;

    int32_t GetChangeKind() override;
    int32_t GetChannel(int32_t event) override;
    int32_t GetController(int32_t event) override;
    int32_t GetValue(int32_t event) override;
    bool SetValueUndoable(CUndoTransaction* transaction, int32_t value) override;
    int32_t GetTime(int32_t event) override;
    bool SetMidiTrackUndoable(CUndoTransaction* transaction, CMidiSystem* system, int32_t value,
                              int32_t time) override;
    using CMeasureChunk::GetTime;

    // Drops proxies outside the group or column, moves the others to the step's position and makes
    // the missing ones.
    void RefreshVisitors();
    const std::vector<CLongPedalStepVisitingChunk*>& GetVisitors() const { return m_visitors; }
    // Called by a proxy that goes.
    void ForgetVisitor(CLongPedalStepVisitingChunk* visitor);

protected:
    void JoinedMeasure() override;

private:
    CLongPedalStepVisitingChunk* FindVisitor(const CStaff* staff) const;
    void EnsureVisitorIn(CStaff* staff);
    void DeleteVisitor(CLongPedalStepVisitingChunk* visitor);

    // The visitors; each is owned by its measure.
    std::vector<CLongPedalStepVisitingChunk*> m_visitors;
};

// The proxy of a pedal step on another staff of its group ('lpv~'), so that the pedal sounds on that
// staff's voices too. It is neither drawn, stored nor recorded.
class CLongPedalStepVisitingChunk : public CMeasureChunk, public IControlChange {
public:
    static constexpr uint32_t kTag = 0x6C70767E;  // 'lpv~'

    explicit CLongPedalStepVisitingChunk(uint32_t id);
    ~CLongPedalStepVisitingChunk() override;

    CLongPedalStepChunk* GetVisitedStep() const { return m_visited; }
    void SetVisitedStep(CLongPedalStepChunk* step) { m_visited = step; }

    void Read(CEnfReader& reader) override {}
    void WriteRecord(CEnfWriter& writer, bool selectedOnly = false) override {}
    void Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags, int32_t extra) const override {
    }
    void BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace, std::vector<int32_t>& rects,
                       uint32_t flags) override {}
    int32_t GetCheckedTool() override { return 0; }
    // Leaves its measure directly: the step's changes rebuild it, undo never does.
    TDeletion Delete(CUndoTransaction* transaction, int32_t flag) override;

    int32_t GetChangeKind() override;
    int32_t GetChannel(int32_t event) override;
    int32_t GetController(int32_t event) override;
    int32_t GetValue(int32_t event) override;
    bool SetValueUndoable(CUndoTransaction* transaction, int32_t value) override;
    int32_t GetTime(int32_t event) override;
    bool SetMidiTrackUndoable(CUndoTransaction* transaction, CMidiSystem* system, int32_t value,
                              int32_t time) override;
    using CMeasureChunk::GetTime;

private:
    CLongPedalStepChunk* m_visited = nullptr;
};
