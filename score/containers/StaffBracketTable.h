#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CPart;
class CStaff;
class CUndoTransaction;

// A working copy of the bracketing flags of every staff of a part: operations change the copies,
// and Apply writes back the ones that differ in one undo step. Each of the three group kinds has a
// grouped, a begins and an ends bit.
struct TStaffBracketTable {
    static constexpr int32_t kKindCount = 3;
    static constexpr uint32_t kGrouped[kKindCount] = {1, 16, 256};
    static constexpr uint32_t kBegins[kKindCount] = {2, 32, 512};
    static constexpr uint32_t kEnds[kKindCount] = {4, 64, 1024};

    struct TEntry {
        CStaff* staff = nullptr;
        uint32_t flags = 0;
    };

    CPart* part = nullptr;
    std::vector<TEntry> entries;

    // One entry per staff of the part, in staff order, with its present flags.
    void Capture(CPart* owner);
    // The displayed name of the entry's staff; empty outside the table.
    std::string GetStaffName(int32_t index) const;
    // The staff with its present flags at the index (clamped to the table), later entries moving up.
    void InsertAt(int32_t index, CStaff* staff);
    // InsertAt, then the new entry joins the groups of the neighbour for every kind.
    void InsertNear(int32_t index, CStaff* staff, const CStaff* neighbour);
    // Adds the begin and end marks the groups lack, kind by kind.
    void Normalize();

    // The kinds the bracketing dialog edits.
    static constexpr int32_t kBarlines = 0;
    static constexpr int32_t kBrackets = 1;
    static constexpr int32_t kBraces = 2;
    // The selected entries (ascending indices, not necessarily neighbours) become one group of the
    // kind: the first begins it, the last ends it, one entry alone does both.
    void SetGroup(int32_t kind, const std::vector<int32_t>& selection);
    // The selected entries leave every group of the kind.
    void ClearGroup(int32_t kind, const std::vector<int32_t>& selection);
    // Every entry leaves its barline group.
    void ClearAllBarlines();
    // Checks the bracket and brace groups in entry order (and that a bracket begins or ends with
    // the brace it lies in). With correct, each fault is mended as the scan goes; without, the
    // scan stops at the first. Answers the index of the last fault found, -1 for none.
    int32_t CheckGroups(bool correct);
    // Every entry that is no barline-group edge of its own joins a barline group, each group
    // ending where the next begins.
    void CompleteBarlineGroups();
    // Barline groups broken wherever the bracket or brace grouping changes.
    void BreakBarlinesByBrackets();
    // Every entry a barline group of its own.
    void BreakBarlinesByStaff();
    // One step that changes the staves whose flags differ; answers the commit's result.
    bool Apply(CUndoTransaction* transaction);
    void Destroy();

private:
    // The new entry i above entry i + 1, or below entry i - 1, for one kind (0..2).
    void JoinNext(int32_t i, int32_t kind);
    void JoinPrevious(int32_t i, int32_t kind);
    void FixMarks(int32_t kind);
};
