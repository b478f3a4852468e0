/*
 * Feeds stored values far outside what a page can hold into the score's readers and checks that
 * each comes out held to its limit, with its sign kept and one repair counted on the reader.
 * Columns, measures and anchors are built as bytes in stored order and read back, while the page
 * format is filled by hand and checked directly. The last test takes the largest allowed width on
 * into layout, where the arithmetic has to hold it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "edit/UndoTransaction.h"
#include "platform/core/EnfReader.h"
#include "score/containers/LayoutRecordPool.h"
#include "score/containers/Measure.h"
#include "score/containers/PageTemplates.h"
#include "score/containers/StoredRanges.h"
#include "score/containers/System.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/spanners/LongPedalChunkData.h"
#include "score/symbols/spanners/LongPedalStepChunk.h"
#include "score/containers/ChunkHitRect.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "tests/score/ScoreTestSupport.h"
#include "fixtures/support/ByteFixture.h"

namespace {

using qvtest::Bytes;
using qvtest::TBytes;

constexpr int32_t kMaxLength = qvrange::kMaxLength;

// Lengths and places the layout adds or multiplies are held where they enter, one repair each.
TEST(StoredRanges, ColumnAndMeasureLengthsAreHeldToWhatAPageCanHave) {
    // Three of these lengths are out of range and 12 is not, so the count below is exactly three.
    // 0x80000000 is negative once read as signed, so it ends at -kMaxLength rather than
    // kMaxLength.
    const Bytes column = TBytes()
                             .U32(0)
                             .U32(0)
                             .U32(0)
                             .U32(0)
                             .U32(0)
                             .Ids({})
                             .U32(0x7FFFFFFF)  // width
                             .U16(0)
                             .U32(0x80000000)  // left indent
                             .U32(12)
                             .U32(0)
                             .U32(0x40000000)
                             .U8(1);
    // The 9 given here is the number that the repair text below names as "column 9".
    CSystem system(9, 0, nullptr, -1);
    auto reader = qvtest::ReaderOver(column);
    system.Read(*reader);
    EXPECT_FALSE(reader->HasFailed());
    EXPECT_EQ(system.GetNominalWidth(), kMaxLength);
    EXPECT_EQ(system.GetParam(1), -kMaxLength);
    EXPECT_EQ(system.GetParam(2), 12);
    EXPECT_EQ(system.GetParam(4), kMaxLength);
    // An assertion rather than an expectation, because the next line indexes the first repair.
    ASSERT_EQ(reader->GetRepairCount(), 3);
    EXPECT_NE(reader->GetRepairs()[0].find("column 9 width has the impossible value 2147483647"), std::string::npos)
        << reader->GetRepairs()[0];

    TBytes measure;
    measure.U32(0).U32(0).U32(0)
        .U32(0x7FFFFFFF)  // left padding
        .U32(0x80000000)  // right padding
        .U16(609)
        .U32(0x087FF900)
        .U32(0x7FFFFFFF)  // bottom line
        .U32(1000000000)  // line count
        .U32(0)
        .U16(0xFFFF)
        .U8(1)
        .U8(0)
        .Ids({});
    CMeasure m(8);
    reader = qvtest::ReaderOver(measure);
    m.Read(*reader);
    EXPECT_FALSE(reader->HasFailed());
    EXPECT_EQ(m.GetParam(CMeasure::kParamLeftPadding), kMaxLength);
    EXPECT_EQ(m.GetParam(CMeasure::kParamRightPadding), -kMaxLength);
    // The bottom line and the line count have limits of their own, apart from kMaxLength, and each
    // adds one repair to the two for the paddings.
    EXPECT_EQ(m.GetParam(CMeasure::kParamBottomLine), CMeasure::kHighestBottomLine);
    EXPECT_EQ(m.GetLineCount(), qvrange::kMaxLineCount);
    EXPECT_EQ(reader->GetRepairCount(), 4);

    // A symbol's place in its measure.
    CLongChunkEnd anchor(enf::Tag("slu["), 7);
    // 0x80000001 is -2147483647 as a signed value, so the place is held at the negative limit; the
    // 8 and the 600 around it need no repair.
    reader = qvtest::ReaderOver(TBytes().U32(8).U32(0x80000001).U32(600));
    anchor.Read(*reader);
    EXPECT_EQ(anchor.GetPosition(), -qvrange::kMaxPosition);
    EXPECT_EQ(reader->GetRepairCount(), 1);

    // A page format's size and margins.
    CPageFormat format;
    format.width = 0x7FFFFFFF;
    format.leftAdjust = -0x7FFFFFFF;
    // Nothing is read from this reader; it is there to collect the repairs that CheckRanges
    // reports.
    reader = qvtest::ReaderOver({});
    format.CheckRanges(*reader);
    EXPECT_EQ(format.width, kMaxLength);
    EXPECT_EQ(format.leftAdjust, -kMaxLength);
    EXPECT_EQ(reader->GetRepairCount(), 2);
}

// A pedal step's place multiplied the measure's width by its position in 32 bits; in a wide measure
// far along, the product overflowed.
TEST(StoredRanges, APedalStepInAWideMeasurePlacesItsHandlesWithoutOverflow) {
    // The pool outlives the chunks that hold indices into it.
    CLayoutRecordPool pool;
    qvtest::TColumnScore score(1, 2);
    score.Column(0)->SetWidth(kMaxLength);
    CUndoTransaction direct(nullptr, nullptr, &score.doc.GetIdCounter());
    CLongPedalChunkData* line = CLongPedalChunkData::CreatePedalLine(
        &direct, CLongPedalChunkData::kKindBracket, score.Measure(0, 0), 0x1000, score.Measure(1, 0), 0x6000);
    ASSERT_NE(line, nullptr);
    CLongPedalStepChunk* step = line->GetSteps()[0];
    step->SetPosition(0x6000);
    TChunkHitRect rect;
    std::vector<int32_t> records;
    step->CreateLayoutRecords(&pool, records, &rect);
    ASSERT_FALSE(records.empty());
    const CMeasure* measure = score.Measure(0, 0);
    // The width is widened to 64 bits before the product, since 0x6000 times any width above 87381
    // no longer fits in 32 bits. Dividing by 0x8000 afterwards puts the step at three quarters of
    // the content width.
    const int64_t expected = measure->GetContentStart() + int64_t{measure->GetContentWidth()} * 0x6000 / 0x8000;
    EXPECT_EQ(pool.Get(records[0])->x, expected);
}

}  // namespace
