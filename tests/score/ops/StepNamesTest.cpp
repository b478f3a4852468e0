#include <gtest/gtest.h>

#include "platform/core/StringTable.h"
#include "score/ops/StepNames.h"

namespace {

TEST(StepNames, EveryUndoStepOfTheModelHasItsText) {
    const int32_t ids[] = {kStepHideMeasure,     kStepChangeArticulation, kStepDeleteArticulation,
                           kStepDeleteNotehead,  kStepInsertAccidental,   kStepDeleteRest,
                           kStepDeleteNote,      kStepChangeTime,         kStepChangeKey,
                           kStepDeleteClef,      kStepChangeDots,         kStepInsertMultiRest,
                           kStepChangeVisibility};
    for (int32_t id : ids) EXPECT_FALSE(QvLoadString(static_cast<unsigned>(id)).empty()) << id;
    EXPECT_EQ(QvLoadString(kStepInsertMultiRest), "Insert multi-measure rest symbol");
}

}  // namespace
