/*
 * Lets tests create chunks without a real symbol behind them: drawing and hit rectangles do
 * nothing, and the other overrides answer with fixed values or from public fields. Those fields
 * are read at the moment of the call, so a test can change an answer at any time by setting one.
 * The chunk pointers among them are not owned, so whatever they point to must outlive its use
 * here.
 */
#pragma once

// Smallest concrete chunks over the abstract bases, for tests.

#include <cstdint>
#include <vector>

#include "score/symbols/notes/DurationChunk.h"
#include "platform/core/EnfVersion.h"
#include "score/symbols/base/MeasureSimplePosChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"

class CTestMeasureChunk : public CMeasureChunk {
public:
    using CMeasureChunk::CMeasureChunk;
    explicit CTestMeasureChunk(uint32_t id) : CMeasureChunk(enf::Tag("temp"), id) {}

    void Draw(IChunkDrawer&, const TChunkHitRect*, uint32_t, int32_t) const override {}
    int32_t GetCheckedTool() override { return 0; }
    void BuildHitRects(CHitRectPool*, int32_t, int32_t, std::vector<int32_t>&, uint32_t) override {}
    // The listed positions are refused with the given suggestion.
    bool CanMoveTo(int32_t position, int32_t* suggestion) override {
        // With nothing listed each position is allowed, and the suggestion is left untouched.
        if (refused.empty()) return true;
        for (int32_t p : refused) {
            if (p == position) {
                // A caller that wants no suggestion may pass null. With refused {5} and
                // suggestionValue 8, CanMoveTo(5) stores 8 and answers false, while CanMoveTo(6)
                // stores nothing and answers true.
                if (suggestion) *suggestion = suggestionValue;
                return false;
            }
        }
        return true;
    }

    std::vector<int32_t> refused;
    int32_t suggestionValue = 0;
};

class CTestSimplePosChunk : public CMeasureSimplePosChunk {
public:
    explicit CTestSimplePosChunk(uint32_t id) : CMeasureSimplePosChunk(enf::Tag("dyns"), id) {}

    void Draw(IChunkDrawer&, const TChunkHitRect*, uint32_t, int32_t) const override {}
    int32_t GetCheckedTool() override { return 0; }
    void BuildHitRects(CHitRectPool*, int32_t, int32_t, std::vector<int32_t>&, uint32_t) override {}
};

class CTestDurationChunk : public CDurationChunk {
public:
    explicit CTestDurationChunk(uint32_t id = 1) : CDurationChunk(enf::Tag("rest"), id) {}

    void Draw(IChunkDrawer&, const TChunkHitRect*, uint32_t, int32_t) const override {}
    int32_t GetCheckedTool() override { return 0; }
    void ClearMark() override { ClearMarked(); }
    bool IsSounding() const override { return false; }
    int32_t GetAccidentalWidth() override { return 0; }
    int32_t GetExtraWidth() override { return 0; }
    void ComputeGeometry(THitRectContext&) override {}
    CLongTremoloChunkData* GetTremolo() const override { return nullptr; }
    bool IsTremoloLeader() const override { return false; }
    CNoteChunk* NewNote(uint32_t) override { return nullptr; }
    // The mask keeps the index inside the two entries: 0 reads tied[0], while 1 and -1 both read
    // tied[1].
    CDurationChunk* GetTiedStem(int32_t direction) const override { return tied[direction & 1]; }
    int32_t GetTopY(bool) const override { return 0; }
    int32_t GetBottomY(bool) const override { return 0; }
    int32_t GetTopLine() const override { return 0; }
    int32_t GetBottomLine() const override { return 0; }
    void ShiftVerticallyUndoable(CUndoTransaction*, int32_t, int32_t) override {}
    bool IsOnStaffAbove() const override { return false; }
    bool IsOnStaffBelow() const override { return false; }
    bool IsOnOwnStaff() const override { return true; }
    bool IsGrace() const override { return grace; }
    // Membership follows from partner alone, so it agrees with GetTremoloPartner; GetTremolo still
    // answers null when a partner is set.
    bool IsTremoloMember() const override { return partner != nullptr; }
    CDurationChunk* GetTremoloPartner() const override { return partner; }

    bool grace = false;
    CDurationChunk* partner = nullptr;
    CDurationChunk* tied[2] = {nullptr, nullptr};
};
