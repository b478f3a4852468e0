// Column widths of a part scaled all at once.
#include <gtest/gtest.h>

#include <cstdint>

#include "edit/UndoHistory.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "score/containers/StoredRanges.h"

namespace {

TEST(ScaleColumnWidths, EveryNominalWidthByThePercentageWithoutUndo) {
    qvtest::TColumnScore model(1, 4);
    const int32_t widths[] = {1000, 3333, 2000000000, 1};
    for (int c = 0; c < 4; ++c) model.Column(c)->SetWidth(widths[c]);
    model.manager->ScaleColumnWidths(150);
    EXPECT_EQ(model.Column(0)->GetNominalWidth(), 1500);
    EXPECT_EQ(model.Column(1)->GetNominalWidth(), 4999);  // integer arithmetic
    EXPECT_EQ(model.Column(2)->GetNominalWidth(), qvrange::kMaxLength);  // held at the widest a file stores
    EXPECT_EQ(model.Column(3)->GetNominalWidth(), 1);
    EXPECT_FALSE(model.doc.GetHistory().CanUndo());
    model.manager->ScaleColumnWidths(0);
    EXPECT_EQ(model.Column(0)->GetNominalWidth(), 1);  // never narrower than one unit
}

}  // namespace
