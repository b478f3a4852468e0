/*
 * Checks how the locating context keeps its stave slots, symbol managers and counters, and how its
 * stem passes go on after an exception. The contexts are built from null pointers, since these
 * tests need no page image. Slots get their records on first access through GetStave, and the
 * other tests build on that when they count, clear or run passes over staves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognition/locate/LocContext.h"
#include "recognition/locate/LocExc.h"

namespace {

// Returns the number carried by the exception, or 12345, which no call here passes as an index,
// when nothing was thrown. An exception of another type passes through and fails the test.
int BadStave(const std::function<void()>& f) {
    try {
        f();
    } catch (const CLocExc_BadNumStave& e) {
        return e.GetNumber();
    }
    return 12345;
}

TEST(LocContextTest, StaveSlotsAreCheckedAndAllocatedOnFirstUse) {
    CLocContext context(nullptr, nullptr, nullptr);
    EXPECT_EQ(context.CountStaves(), 0);
    EXPECT_EQ(BadStave([&] { context.GetStave(64); }), 64);
    EXPECT_EQ(BadStave([&] { context.GetStave(-1); }), -1);
    EXPECT_EQ(BadStave([&] { context.GetStaveCounters(64); }), 64);
    for (int i = 0; i < 5; ++i) context.GetStave(i);
    // Slot 5 is in range but has no record: GetStem throws for it, where GetStave would have
    // allocated one.
    EXPECT_EQ(BadStave([&] { context.GetStem(5, 0); }), 5);
    EXPECT_EQ(&context.GetStem(4, 255), &context.GetStave(4).GetStem(255));
    EXPECT_THROW(context.GetStem(4, 256), CLocExc_BadNumStem);
    EXPECT_EQ(context.CountStaves(), 5);
    EXPECT_EQ(context.AllocatedStaves(), 5);
}

// The count runs up to the first slot without a record, however the slots were filled.
TEST(LocContextTest, StaveCountStopsAtTheFirstGap) {
    CLocContext context(nullptr, nullptr, nullptr);
    // After slot 2 alone the count is 0, as slot 0 is empty. Slot 0 makes it 1, slot 4 leaves it
    // there, slot 1 links up with 2 for 3, and slot 3 closes the last gap for 5. Asking for slot 3
    // again changes nothing.
    const struct {
        int allocate, count;
    } steps[] = {{2, 0}, {0, 1}, {4, 1}, {1, 3}, {3, 5}, {3, 5}};
    for (const auto& step : steps) {
        context.GetStave(step.allocate);
        EXPECT_EQ(context.CountStaves(), step.count) << "after stave " << step.allocate;
    }
    // With each slot filled there is no gap to stop at, so the count has to end at kStaves.
    for (int i = 0; i < CLocContext::kStaves; ++i) context.GetStave(i);
    EXPECT_EQ(context.CountStaves(), CLocContext::kStaves);
    context.ReleaseStaves();
    EXPECT_EQ(context.CountStaves(), 0);
    context.GetStave(0);
    EXPECT_EQ(context.CountStaves(), 1);
}

TEST(LocContextTest, ClearEmptiesEverything) {
    CLocContext context(nullptr, nullptr, nullptr);
    const int32_t r[4] = {1, 2, 3, 4};
    for (CLocMgr* manager : context.Managers()) manager->AddItem(0, r, 1);
    context.GetStave(0).InsertStem(0, CLocStem());
    context.GetStave(1);
    // Counters can be set for a slot that has no record; Clear puts them back to 1, not 0.
    context.GetStaveCounters(3) = {7, 9};
    EXPECT_EQ(context.Managers().size(), 16u + 13u);
    context.Clear();
    EXPECT_EQ(context.CountStaves(), 0);
    EXPECT_EQ(context.AllocatedStaves(), 0);
    for (CLocMgr* manager : context.Managers()) EXPECT_EQ(manager->GetCount(), 0);
    for (int i = 0; i < CLocContext::kStaves; ++i) {
        EXPECT_EQ(context.GetStaveCounters(i).first, 1);
        EXPECT_EQ(context.GetStaveCounters(i).second, 1);
    }
    EXPECT_TRUE(context.SavedBitmap().empty());
}

// A chord that fails ends only its own work: the records catch per chord and the context per
// stave, logging the exception's text.
TEST(LocContextTest, PassesLogAndSurviveTheirExceptions) {
    CLocContext context(nullptr, nullptr, nullptr);
    std::vector<std::string> log;
    context.SetPassLog(&log);
    context.GetStave(0);
    context.GetStave(1);
    int throws = 0;
    context.SetPassProbe([&](const std::string& name) {
        if (name == "SplitChords" || name == "ResolveCrossStaffChords") {
            ++throws;
            throw CLocExc_BadNumStem(300);
        }
    });
    context.ResolveStems();
    // The second throw is reached only if the first was caught, because ResolveCrossStaffChords
    // runs after SplitChords. In the log each failing pass has its name before its caught line.
    EXPECT_EQ(throws, 2);
    const std::vector<std::string> expected = {"ResolveStems",
                                               "RemoveHeadlessStems",
                                               "SplitChords",
                                               "caught CLocExc_BadNumStem(300)",
                                               "ResolveStemPairs",
                                               "ResolveCrossStaffChords",
                                               "caught CLocExc_BadNumStem(300)",
                                               "CountMinorityBeamLines",
                                               "RemoveFalseStems"};
    EXPECT_EQ(log, expected);
}

}  // namespace
