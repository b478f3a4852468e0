/*
 * Checks that QV_ASSERT is active in test builds, evaluates its condition once, and aborts with
 * the file, line and condition text when it fails.
 */
#include <gtest/gtest.h>

#include "platform/core/Assert.h"

namespace {

TEST(Assert, IsActiveInTestBuilds) { EXPECT_EQ(QV_ASSERTS_ACTIVE, 1); }

TEST(Assert, AHeldInvariantPassesAndEvaluatesOnce) {
    int evaluations = 0;
    QV_ASSERT(++evaluations == 1);
    EXPECT_EQ(evaluations, 1);
}

TEST(AssertDeathTest, ABrokenInvariantAbortsNamingTheCondition) {
    const int staves = 2;
    EXPECT_DEATH(QV_ASSERT(staves == 3), "AssertTest.cpp:[0-9]+: invariant broken: staves == 3");
}

}  // namespace
