/*
 * Checks the bit flags that tie staves into bracket, brace and barline groups. One set of tests
 * runs on a real score: staves get their flags directly, an edit goes through the score's
 * transaction, and undo has to bring the old flags back. The other set needs no score and runs the
 * group operations on a table filled with bare flags. Each of the three kinds uses three bits, for
 * member, beginning and end, so a group of one staff carries all three.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "edit/UndoHistory.h"
#include "score/containers/Part.h"
#include "score/containers/StaffBracketTable.h"
#include "fixtures/score/MeasureTestSupport.h"

namespace {

using qvtest::TColumnScore;

// Reads the flags of the staves in index order, so that one comparison covers the neighbours of an
// edited staff as well as the staff itself.
std::vector<uint32_t> Flags(const TColumnScore& score) {
    std::vector<uint32_t> flags;
    for (int32_t i = 0; i < score.manager->GetStaffCount(); ++i) flags.push_back(score.Staff(i)->GetBracketing());
    return flags;
}

// A regular staff takes over the edge mark of the neighbour it is placed outside of. An ossia
// outside a group's edge gets a barline group of its own (1 + 2 + 4 = 7) and leaves the
// neighbour's marks alone. An ossia placed between two members becomes a plain member.
TEST(StaffBracketTable, AStaffInsertedBesideAGroupJoinsIt) {
    struct Case {
        const char* name;
        std::vector<uint32_t> staves;  // flags before
        int32_t index;                 // where the new staff goes
        int32_t source;                // neighbour, index before the insertion
        int32_t ossia;
        std::vector<uint32_t> after;
    };
    // In the first case the new staff at index 0 takes 256 + 512 from the old first staff, which
    // is left with 256. The group still has one beginning and one end.
    const Case cases[] = {
        {"regular above the first of a kind-3 group", {256 + 512, 256 + 1024}, 0, 0, 0,
         {256 + 512, 256, 256 + 1024}},
        {"regular below the last of a kind-1 group", {1 + 2, 1 + 4}, 2, 1, 0, {1 + 2, 1, 1 + 4}},
        {"regular beside an ungrouped staff", {0}, 1, 0, 0, {0, 0}},
        {"regular inside a kind-2 group", {16 + 32, 16 + 64}, 1, 1, 0, {16 + 32, 16, 16 + 64}},
        {"ossia above the first of a kind-1 group", {1 + 2, 1 + 4}, 0, 0, 1, {1 + 2 + 4, 1 + 2, 1 + 4}},
        {"ossia above the first of a kind-3 group", {256 + 512 + 1 + 2 + 4}, 0, 0, 1, {1 + 2 + 4, 256 + 512 + 7}},
        {"ossia below the last of a kind-1 group", {1 + 2, 1 + 4}, 2, 1, 2, {1 + 2, 1 + 4, 1 + 2 + 4}},
        {"ossia below a middle staff", {1 + 2, 1, 1 + 4}, 2, 1, 2, {1 + 2, 1, 1, 1 + 4}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TColumnScore score(static_cast<int>(k.staves.size()), 1);
        for (size_t i = 0; i < k.staves.size(); ++i) score.Staff(static_cast<int>(i))->SetBracketing(k.staves[i]);
        // Looked up before the insertion, since k.source counts the staves as they were. With a
        // new staff at index 0, the same index would afterwards give the new staff instead of its
        // neighbour.
        const CStaff* source = score.Staff(k.source);
        CStaff* made = score.part->InsertStaff(&score.Transaction(), k.index, k.ossia, source);
        ASSERT_NE(made, nullptr);
        ASSERT_EQ(made->GetIndex(), k.index);
        EXPECT_EQ(Flags(score), k.after);
        // SetBracketing takes no transaction, so the insertion is the step undone here, and it has
        // to restore the neighbour's marks too.
        ASSERT_TRUE(score.doc.GetHistory().Undo());
        EXPECT_EQ(Flags(score), k.staves);
    }
}

// Marks already present are kept and decide where groups divide. In {1, 1 + 4, 1, 1} the end on
// the second staff closes a group, so the third staff gets a beginning and the fourth an end.
// Begin and end bits on a staff without the member bit are not touched.
TEST(StaffBracketTable, NormalizeAddsTheMissingMarksOnly) {
    struct Case {
        const char* name;
        std::vector<uint32_t> before;
        std::vector<uint32_t> after;
    };
    const Case cases[] = {
        {"two grouped without marks", {256, 256}, {256 + 512, 256 + 1024}},
        {"a group after an ungrouped staff", {0, 16, 16, 16}, {0, 16 + 32, 16, 16 + 64}},
        {"an end mark splits two groups", {1, 1 + 4, 1, 1}, {1 + 2, 1 + 4, 1 + 2, 1 + 4}},
        {"a begin mark splits two groups", {1, 1 + 2}, {1 + 2 + 4, 1 + 2 + 4}},
        {"a lone grouped staff", {16}, {16 + 32 + 64}},
        {"marks without the grouped bit stay", {2 + 4, 0}, {2 + 4, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TColumnScore score(static_cast<int>(k.before.size()), 1);
        for (size_t i = 0; i < k.before.size(); ++i) score.Staff(static_cast<int>(i))->SetBracketing(k.before[i]);
        score.part->ReapplyBracketing(&score.Transaction());
        EXPECT_EQ(Flags(score), k.after);
    }
}

// Apply compares the table with the staves. An unchanged table must not leave an empty undo step,
// and several changed entries must share a single step.
TEST(StaffBracketTable, ApplyWritesOnlyWhatChangedInOneStep) {
    TColumnScore score(3, 1);
    for (int i = 0; i < 3; ++i) score.Staff(i)->SetBracketing(256 + (i == 0 ? 512 : i == 2 ? 1024 : 0));
    TStaffBracketTable table;
    table.Capture(score.part);
    ASSERT_EQ(table.entries.size(), 3u);
    // Index 5 lies past the three captured entries, so the name lookup has to cope with an index
    // out of range.
    EXPECT_EQ(table.GetStaffName(5), "");
    // Nothing changed: no step.
    table.Apply(&score.Transaction());
    EXPECT_FALSE(score.doc.GetHistory().CanUndo());

    table.entries[1].flags = 0;
    table.entries[2].flags = 7;
    EXPECT_TRUE(table.Apply(&score.Transaction()));
    EXPECT_EQ(Flags(score), (std::vector<uint32_t>{256 + 512, 0, 7}));
    ASSERT_TRUE(score.doc.GetHistory().Undo());
    EXPECT_EQ(Flags(score), (std::vector<uint32_t>{256 + 512, 256, 256 + 1024}));
    // The two changed staves were restored by one undo, and nothing else may be left in the
    // history.
    EXPECT_FALSE(score.doc.GetHistory().CanUndo());
    table.Destroy();
    EXPECT_TRUE(table.entries.empty());
}

}  // namespace

namespace {

// A table of bare entries with the given flags.
TStaffBracketTable Table(const std::vector<uint32_t>& flags) {
    // The group operations tested below work on the flags alone, so the first member of an entry
    // can stay null.
    TStaffBracketTable table;
    for (uint32_t f : flags) table.entries.push_back({nullptr, f});
    return table;
}

std::vector<uint32_t> Flags(const TStaffBracketTable& table) {
    std::vector<uint32_t> flags;
    for (const auto& entry : table.entries) flags.push_back(entry.flags);
    return flags;
}

// These are the bits written as 16, 32, 64 and 256, 512, 1024 in the tests above. Barline groups
// use 1, 2 and 4, which appear below as plain sums such as 3, 5 and 7.
constexpr uint32_t kBr = 0x10, kBrB = 0x20, kBrE = 0x40;    // bracket group
constexpr uint32_t kBc = 0x100, kBcB = 0x200, kBcE = 0x400;  // brace group

// CheckGroups(false) returns the index of the first faulty staff, or -1, and changes nothing.
// CheckGroups(true) mends the flags, after which a second check must find no fault. A group still
// open at the last staff does not count as a fault and gets no end mark.
TEST(StaffBracketTableGroups, CheckingFindsTheFirstFaultAndCorrectingMendsEach) {
    struct Case {
        const char* name;
        std::vector<uint32_t> flags;
        int32_t firstFault;             // without correcting
        std::vector<uint32_t> corrected;
    };
    // In the gap case the fault is reported at index 2, the first staff outside the brace while it
    // is still open. Mending closes the group on staff 1 and begins another on staff 4, so each
    // becomes a group of one.
    const Case cases[] = {
        {"consistent", {kBc | kBcB, kBc, kBc | kBcE, kBr | kBrB | kBrE}, -1,
         {kBc | kBcB, kBc, kBc | kBcE, kBr | kBrB | kBrE}},
        // A brace set on staves 2 and 5 alone: staves 3 and 4 lie outside it.
        {"brace over a gap", {0, kBc | kBcB, 0, 0, kBc | kBcE, 0}, 2,
         {0, kBc | kBcB | kBcE, 0, 0, kBc | kBcB | kBcE, 0}},
        {"member without beginning", {kBr, kBr | kBrE}, 0, {kBr | kBrB, kBr | kBrE}},
        {"second beginning", {kBr | kBrB, kBr | kBrB, kBr | kBrE}, 1, {kBr | kBrB | kBrE, kBr | kBrB, kBr | kBrE}},
        // A bracket beginning inside a brace begins a brace group of its own.
        {"bracket inside a brace", {kBc | kBcB, kBc | kBr | kBrB, kBc | kBr | kBrE | kBcE}, 1,
         {kBc | kBcB | kBcE, kBc | kBcB | kBr | kBrB, kBc | kBr | kBrE | kBcE}},
        {"group left open", {kBr | kBrB, kBr}, -1, {kBr | kBrB, kBr}},
    };
    for (const Case& c : cases) {
        TStaffBracketTable checked = Table(c.flags);
        EXPECT_EQ(checked.CheckGroups(false), c.firstFault) << c.name;
        EXPECT_EQ(Flags(checked), c.flags) << c.name;
        TStaffBracketTable corrected = Table(c.flags);
        corrected.CheckGroups(true);
        EXPECT_EQ(Flags(corrected), c.corrected) << c.name;
        EXPECT_EQ(corrected.CheckGroups(false), -1) << c.name;
    }
}

// The selection may be unsorted and have gaps: {3, 0, 2} begins at staff 0 and ends at staff 3,
// while staff 1 between them stays out. Bits outside the group kind, such as 0x1000, survive both
// setting and clearing.
TEST(StaffBracketTableGroups, SettingAndClearingGroupsOnASelection) {
    TStaffBracketTable table = Table({0x1000, 0, 0, 0});
    table.SetGroup(TStaffBracketTable::kBraces, {3, 0, 2});
    EXPECT_EQ(Flags(table), (std::vector<uint32_t>{0x1000 | kBc | kBcB, 0, kBc, kBc | kBcE}));
    table.SetGroup(TStaffBracketTable::kBrackets, {1});
    EXPECT_EQ(table.entries[1].flags, kBr | kBrB | kBrE);
    table.ClearGroup(TStaffBracketTable::kBraces, {0, 1});
    // Clearing does not repair what remains: staff 2 is now the first brace member but gets no
    // beginning mark.
    EXPECT_EQ(Flags(table), (std::vector<uint32_t>{0x1000, kBr | kBrB | kBrE, kBc, kBc | kBcE}));
}

TEST(StaffBracketTableGroups, BarlineGroupsCompletedOrBroken) {
    // One staff set alone: every staff is a barline group of its own.
    TStaffBracketTable one = Table({0, 0, 0});
    one.SetGroup(TStaffBracketTable::kBarlines, {1});
    one.CompleteBarlineGroups();
    EXPECT_EQ(Flags(one), (std::vector<uint32_t>{7, 7, 7}));
    // The first two set: the others join one group after them.
    TStaffBracketTable two = Table({0, 0, 0, 0});
    two.SetGroup(TStaffBracketTable::kBarlines, {0, 1});
    two.CompleteBarlineGroups();
    EXPECT_EQ(Flags(two), (std::vector<uint32_t>{3, 5, 3, 5}));

    const uint32_t grand = kBr | kBc;
    TStaffBracketTable byBrackets = Table({grand | kBrB | kBcB | 1, grand, grand | kBrE | kBcE, 4, 0});
    // Barline groups follow the bracket groups, and earlier barline bits are replaced: the lone 4
    // on staff 3 becomes 3. The two staves without a bracket form a group together.
    byBrackets.BreakBarlinesByBrackets();
    std::vector<uint32_t> barlines;
    for (uint32_t f : Flags(byBrackets)) barlines.push_back(f & 7);
    EXPECT_EQ(barlines, (std::vector<uint32_t>{3, 1, 5, 3, 5}));
    TStaffBracketTable byStaff = Table({0, kBc | 1, 2});
    byStaff.BreakBarlinesByStaff();
    // Every staff becomes a barline group of its own (7), while the brace bit on the middle staff
    // is kept.
    EXPECT_EQ(Flags(byStaff), (std::vector<uint32_t>{7, kBc | 7, 7}));
}

}  // namespace
