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
    // One step that changes the staves whose flags differ; answers the commit's result.
    bool Apply(CUndoTransaction* transaction);
    void Destroy();

private:
    // The new entry i above entry i + 1, or below entry i - 1, for one kind (0..2).
    void JoinNext(int32_t i, int32_t kind);
    void JoinPrevious(int32_t i, int32_t kind);
    void FixMarks(int32_t kind);
};
