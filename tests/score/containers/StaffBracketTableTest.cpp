#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "edit/UndoHistory.h"
#include "score/containers/Part.h"
#include "score/containers/StaffBracketTable.h"
#include "fixtures/score/MeasureTestSupport.h"

namespace {

using qvtest::TColumnScore;

std::vector<uint32_t> Flags(const TColumnScore& score) {
    std::vector<uint32_t> flags;
    for (int32_t i = 0; i < score.manager->GetStaffCount(); ++i) flags.push_back(score.Staff(i)->GetBracketing());
    return flags;
}

TEST(StaffBracketTable, AStaffInsertedBesideAGroupJoinsIt) {
    struct Case {
        const char* name;
        std::vector<uint32_t> staves;  // flags before
        int32_t index;                 // where the new staff goes
        int32_t source;                // neighbour, index before the insertion
        int32_t ossia;
        std::vector<uint32_t> after;
    };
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
        const CStaff* source = score.Staff(k.source);
        CStaff* made = score.part->InsertStaff(&score.Transaction(), k.index, k.ossia, source);
        ASSERT_NE(made, nullptr);
        ASSERT_EQ(made->GetIndex(), k.index);
        EXPECT_EQ(Flags(score), k.after);
        ASSERT_TRUE(score.doc.GetHistory().Undo());
        EXPECT_EQ(Flags(score), k.staves);
    }
}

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

TEST(StaffBracketTable, ApplyWritesOnlyWhatChangedInOneStep) {
    TColumnScore score(3, 1);
    for (int i = 0; i < 3; ++i) score.Staff(i)->SetBracketing(256 + (i == 0 ? 512 : i == 2 ? 1024 : 0));
    TStaffBracketTable table;
    table.Capture(score.part);
    ASSERT_EQ(table.entries.size(), 3u);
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
    EXPECT_FALSE(score.doc.GetHistory().CanUndo());
    table.Destroy();
    EXPECT_TRUE(table.entries.empty());
}

}  // namespace
