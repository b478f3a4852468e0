/*
 * Checks the numbers behind spanners: default values, curve shapes, the split into segments over
 * measures, hit rectangles, painter calls, drag handles, palette tools and anchors that move with
 * stems. Most tests create a spanner on a TSpannerScore and run RebuildLongChunks on its staff
 * before they read the segments. The drawing and handle tests then go through RectsOf, because a
 * segment draws and makes its handles from its hit rectangle. Painter output is caught by
 * CRecordingSpannerPainter, so calls can be compared value by value.
 */
#include <gtest/gtest.h>

#include "edit/PropertiesOwner.h"
#include "score/containers/ChunkHitRect.h"
#include "score/settings/PreferenceIds.h"
#include "fixtures/edit/ProgramPropertiesScope.h"
#include "score/containers/HitRectPool.h"
#include "score/containers/LayoutRecord.h"
#include "score/containers/LayoutRecordPool.h"
#include "score/symbols/spanners/AccelerandoChunkData.h"
#include "score/symbols/spanners/All8ChunkData.h"
#include "score/symbols/spanners/CrescendoChunkData.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "score/symbols/spanners/LongChunk.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/spanners/SlurChunk.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "score/symbols/spanners/TieChunk.h"
#include "score/symbols/spanners/TieChunkData.h"
#include "tests/score/SpannerTestSupport.h"

namespace {

using qvtest::CRecordingSpannerPainter;
using qvtest::TSpannerScore;
using TPainterPoint = ISpannerPainter::TPoint;

// Staff space of a rectangle without a line.
constexpr int32_t kSpace = 609;
constexpr int32_t kWidth = CSystem::kDefaultWidth;

// A position is a fraction of the measure width in steps of 1/0x8000, so 0x2000 lies at a quarter
// and 0x6000 at three quarters. The product is formed in double, and the cast cuts off the
// fraction.
int32_t AnchorX(int32_t position) { return int32_t(double(kWidth) * position / 0x8000); }

TEST(SpannerValues, NewSpannersTakeTheirDefaults) {
    // The second argument is the kind. Kind 1 runs from the soft velocity to the loud one, 50 to
    // 105, and kind 2 swaps them. No settings scope is open in this test, so the built-in values
    // show.
    CHairpinChunkData crescendo(1, 1);
    EXPECT_EQ(crescendo.GetBasePosition(), 0x08801300);
    EXPECT_EQ(crescendo.GetOpening(), 512);
    EXPECT_EQ(crescendo.GetStartVelocity(), 50);
    EXPECT_EQ(crescendo.GetEndVelocity(), 105);
    CHairpinChunkData decrescendo(2, 2);
    EXPECT_EQ(decrescendo.GetStartVelocity(), 105);
    EXPECT_EQ(decrescendo.GetEndVelocity(), 50);
    // Kind 7 is not kept: the hairpin reads back as kind 1.
    CHairpinChunkData other(3, 7);
    EXPECT_EQ(other.GetKind(), 1);
    CCrescendoChunkData word(4, 1);
    EXPECT_EQ(word.GetBasePosition(), 0x08801000);

    CSlurChunkData slur(5);
    EXPECT_EQ(slur.GetEndHeight(true), 0x08800A00);
    EXPECT_EQ(slur.GetEndHeight(false), 0x08800A00);
    // The inner points are offsets, 600 inward from the end they belong to and 375 up, whereas the
    // end heights are absolute. The drawing test below turns them into start + 600 and end - 600.
    EXPECT_EQ(slur.GetPoint(1), (CArcChunkData::TArcPoint{600, 375}));
    EXPECT_EQ(slur.GetPoint(2), (CArcChunkData::TArcPoint{600, 375}));
    EXPECT_FALSE(slur.IsBelow());
    EXPECT_EQ(slur.GetExtendPercent(), 25);
    EXPECT_FALSE(slur.IsExtendOff());

    // Kind 6 starts 0x1600 lower than kinds 5 and 7. Larger height values lie higher on the staff.
    EXPECT_EQ(CAll8ChunkData(6, 6).GetBasePosition(), 0x087FFA00);
    EXPECT_EQ(CAll8ChunkData(7, 5).GetBasePosition(), 0x08801000);
    EXPECT_EQ(CAll8ChunkData(8, 7).GetBasePosition(), 0x08801000);
    CAccelerandoChunkData decelerando(9, 4);
    EXPECT_EQ(decelerando.GetStartValue(), 100);
    EXPECT_EQ(decelerando.GetEndValue(), 35);
    // The fallback differs by class: an accelerando of kind 7 becomes kind 3, where a hairpin
    // becomes kind 1.
    CAccelerandoChunkData unknown(10, 7);
    EXPECT_EQ(unknown.GetKind(), 3);
    EXPECT_EQ(unknown.GetEndValue(), 150);
    EXPECT_EQ(CTieChunkData(11).GetOptionalParam(CTieChunkData::kPropertyBelow), 1);
}

TEST(SpannerValues, NewSpannersTakeTheProgramsSettings) {
    IPropertiesOwner program;
    program.CreateInternalSettings(false);
    program.AddInt(kSettingSoftVelocity, false, 40);
    program.AddInt(kSettingLoudVelocity, false, 110);
    // One setting carries two values: the bit 0x80 turns extending off, and the bits below it hold
    // the percentage. So 0x80 | 30 reads back as 30 percent with IsExtendOff true.
    program.AddInt(kSettingSlurExtend, false, 0x80 | 30);
    program.AddInt(kSettingDecelerandoStart, false, 90);
    program.AddInt(kSettingDecelerandoEnd, false, 20);
    // The scope is given the address of the owner and is declared after it, so it is destroyed
    // first and does not outlast the settings.
    CProgramPropertiesScope scope(&program);
    // Settings are in force when the object is constructed. Kind 2 starts loud, hence 110 first
    // and 40 last.
    CCrescendoChunkData word(1, 2);
    EXPECT_EQ(word.GetStartVelocity(), 110);
    EXPECT_EQ(word.GetEndVelocity(), 40);
    CSlurChunkData slur(2);
    EXPECT_EQ(slur.GetExtendPercent(), 30);
    EXPECT_TRUE(slur.IsExtendOff());
    CAccelerandoChunkData decelerando(3, 4);
    EXPECT_EQ(decelerando.GetStartValue(), 90);
    EXPECT_EQ(decelerando.GetEndValue(), 20);
    // A kind outside the table does not consult them.
    CHairpinChunkData other(4, 7);
    // Still the built-in 50, although the soft velocity is set to 40 and the kind falls back to 1.
    EXPECT_EQ(other.GetStartVelocity(), 50);
}

// ReshapeArc keeps the direction of the existing bend and picks its size from the height
// difference of the ends. Below 768, three steps of 256, both inner points go to 768 in that
// direction. From 768 on, one point goes to 576, three quarters of 768, and the other keeps its
// value.
TEST(SpannerValues, ReshapeArcBendsFullyUpToThreeStepsAndByThreeQuartersBeyond) {
    struct TCase {
        int32_t start, end, inner;
        int32_t p1, p2;
    };
    // In the fourth case the end lies 768 above the start and the arc bends up, so point 1, beside
    // the lower end, goes from 375 to 576. In the last case the arc bends down, so point 2, beside
    // the higher end, goes from -375 to -576.
    const TCase cases[] = {
        {0x08800A00, 0x08800A00 - 767, 375, 768, 768},    {0x08800A00, 0x08800A00 + 767, -100, -768, -768},
        {0x08800A00, 0x08800A00 - 768, 375, 375, 576},    {0x08800A00, 0x08800A00 + 768, 375, 576, 375},
        {0x08800A00, 0x08800A00 - 768, -375, -576, -375}, {0x08800A00, 0x08800A00 + 768, -375, -375, -576},
    };
    for (const TCase& c : cases) {
        CSlurChunkData slur(1);
        slur.SetPoint(0, 0, c.start);
        slur.SetPoint(3, 0, c.end);
        slur.SetPoint(1, 600, c.inner);
        slur.SetPoint(2, 600, c.inner);
        // Only the heights change; the x offset of 600 set above must survive the call.
        slur.ReshapeArc(nullptr);
        EXPECT_EQ(slur.GetPoint(1).y, c.p1) << c.end - c.start << " " << c.inner;
        EXPECT_EQ(slur.GetPoint(2).y, c.p2) << c.end - c.start << " " << c.inner;
        EXPECT_EQ(slur.GetPoint(1).x, 600);
    }
}

// The bend is a step function of the length. With u = 609, lengths below u give 48 and those below
// 4u give 128, so exactly 4u already gives 256. The next two limits belong to the lower step
// instead: 8u still gives 256 and 16u still gives 512.
TEST(SpannerValues, TieBendGrowsWithTheLengthInUnits) {
    constexpr int64_t u = 609;
    const std::pair<int64_t, int32_t> cases[] = {{u - 1, 48},       {u, 128},          {4 * u - 1, 128},
                                                 {4 * u, 256},      {8 * u, 256},      {8 * u + 1, 512},
                                                 {16 * u, 512},     {16 * u + 1, 768}};
    for (const auto& [length, bend] : cases) EXPECT_EQ(CTieChunkData::TieBend(length, u), bend) << length;
}

TEST(SpannerValues, ATieTakesItsHeightsAndBendFromItsNotes) {
    TSpannerScore s;
    // The tie leaves the second event of the first measure and ends at the first event of the
    // next, so it crosses a barline and needs two segments.
    CTieChunkData* tie = s.Note(0, 1, 0)->TieTo(&s.direct, s.Note(1, 0, 0), false, 1);
    ASSERT_NE(tie, nullptr);
    ASSERT_EQ(tie->GetSegments().size(), 2u);
    const int32_t line = qvtest::kMiddleLine << 8;
    // 288 is one step of 256 plus an eighth of a step. A tie that lies below starts that far under
    // the line of its note, and its bend is negative.
    EXPECT_EQ(tie->GetEndHeight(true), line - 288);
    EXPECT_EQ(tie->GetEndHeight(false), line - 288);
    EXPECT_LT(tie->GetPoint(1).y, 0);
    // The inner points of a tie are placed by its length, a third of the total, unlike the fixed
    // 600 of a new slur.
    EXPECT_EQ(tie->GetPoint(1).x, tie->GetTotalLength() / 3);
    tie->SetOptionalParam(CTieChunkData::kPropertyBelow, 0);
    // The heights and the bend are worked out again by the layout, so it has to run after the
    // property changes. Both then switch to the other side of the note line.
    tie->LayoutSegments();
    EXPECT_EQ(tie->GetEndHeight(true), line + 288);
    EXPECT_GT(tie->GetPoint(2).y, 0);
    EXPECT_FALSE(tie->IsBelow());
}

// Each segment covers the part of the slur within one measure and knows how much of it lies before
// and after. In measure widths the parts are 0.75, 1 and 0.75, so the last arc point lies about
// 2.5 widths from the start.
TEST(SpannerLayout, ASlurOverThreeMeasuresRunsFromAnchorToAnchor) {
    TSpannerScore s;
    auto* slur = CSlurChunkData::CreateSlur(&s.direct, s.Measure(0), 0x2000, s.Measure(2), 0x6000);
    s.Staff()->RebuildLongChunks();
    ASSERT_EQ(slur->GetSegments().size(), 3u);
    const CLongChunk* first = slur->GetSegments()[0];
    const CLongChunk* middle = slur->GetSegments()[1];
    const CLongChunk* last = slur->GetSegments()[2];
    EXPECT_EQ(first->GetStartX(), AnchorX(0x2000));
    EXPECT_EQ(first->GetEndX(), kWidth);
    EXPECT_EQ(middle->GetStartX(), 0);
    EXPECT_EQ(middle->GetEndX(), kWidth);
    EXPECT_EQ(last->GetEndX(), AnchorX(0x6000));
    const int32_t firstPart = kWidth - AnchorX(0x2000);
    // The length before the middle segment is the part in the first measure, and the length after
    // it is the part in the last.
    EXPECT_EQ(middle->GetLengthBefore(), firstPart);
    EXPECT_EQ(middle->GetLengthAfter(), AnchorX(0x6000));
    EXPECT_EQ(first->GetLengthBefore(), 0);
    EXPECT_EQ(last->GetLengthAfter(), 0);
    EXPECT_EQ(slur->GetPoint(3).x, firstPart + kWidth + AnchorX(0x6000));
    // Every segment stands in its measure, at the measure's end.
    for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(slur->GetSegments()[column]->GetMeasure(), s.Measure(column));
        EXPECT_EQ(slur->GetSegments()[column]->GetPosition(), 0x7FFF);
        // A segment refers to its spanner by id, so the link id has to match the data.
        EXPECT_EQ(slur->GetSegments()[column]->GetLinkId(), slur->GetId());
    }

    // A second rebuild with nothing changed keeps every segment.
    const std::vector<CLongChunk*> segments = slur->GetSegments();
    const int32_t counter = s.score.doc.GetIdCounter().Get();
    s.Staff()->RebuildLongChunks();
    // The pointers are compared, so the same objects must remain. The unchanged id counter below
    // shows that the rebuild drew no id for a new segment either.
    EXPECT_EQ(slur->GetSegments(), segments);
    EXPECT_EQ(s.score.doc.GetIdCounter().Get(), counter);

    // Moving the end anchor back into the first measure drops the two other segments.
    slur->GetEndAnchor()->ChangeMeasure(nullptr, s.Measure(0), 0x7000);
    s.Staff()->RebuildLongChunks();
    ASSERT_EQ(slur->GetSegments().size(), 1u);
    // The segment of the first measure is reused, not replaced.
    EXPECT_EQ(slur->GetSegments()[0], segments[0]);
    // The third measure has now lost both the end anchor and its segment.
    EXPECT_EQ(s.Measure(2)->GetChunks().size(), 2u);
}

// Builds the hit rectangles of every segment at x origins one column apart.
std::vector<TChunkHitRect> RectsOf(const CLongChunkData& data, CHitRectPool& pool) {
    // The rectangles are copied out, so callers do not hold pointers into the pool.
    std::vector<TChunkHitRect> rects;
    int32_t origin = 0;
    for (CLongChunk* segment : data.GetSegments()) {
        std::vector<int32_t> indices;
        segment->BuildHitRects(&pool, origin, kSpace, indices, 0);
        EXPECT_EQ(indices.size(), 1u);
        rects.push_back(*pool.Get(indices[0]));
        // Measures are laid side by side from x = 0, so the segment in column 2 has its origin at
        // 2 * kWidth and all the rectangles share one coordinate system.
        origin += kWidth;
    }
    return rects;
}

TEST(SpannerDraw, EverySlurSegmentComputesTheWholeCurveAndDrawsItsOwnPart) {
    // The pools outlive the chunks that hold indices into them.
    CHitRectPool pool;
    TSpannerScore s;
    auto* slur = CSlurChunkData::CreateSlur(&s.direct, s.Measure(0), 0x2000, s.Measure(2), 0x6000);
    s.Staff()->RebuildLongChunks();
    const std::vector<TChunkHitRect> rects = RectsOf(*slur, pool);
    // The curve starts and ends a little to the right of its anchors. Whole division makes the
    // shifts 609 * 9 / 16 = 342 and 609 * 9 / 32 = 171.
    const int32_t start = AnchorX(0x2000) + kSpace * 9 / 16;
    const int32_t end = 2 * kWidth + AnchorX(0x6000) + kSpace * 9 / 32;
    EXPECT_EQ(rects[0].left, start);
    EXPECT_EQ(rects[2].right, end);
    const std::array<TPainterPoint, 4> whole = {
        TPainterPoint{start, 0x08800A00}, TPainterPoint{start + 600, 0x08800A00 + 375},
        TPainterPoint{end - 600, 0x08800A00 + 375}, TPainterPoint{end, 0x08800A00}};
    for (size_t i = 0; i < 3; ++i) {
        auto* segment = static_cast<CSlurChunk*>(slur->GetSegments()[i]);
        // Every segment has to find the same four points from its own rectangle, or the parts
        // would not meet at the barlines.
        EXPECT_EQ(segment->ComputeCurve(rects[i]), whole) << i;
        CRecordingSpannerPainter painter;
        segment->DrawWith(painter, rects[i], 0x40);
        ASSERT_EQ(painter.calls.size(), 3u);
        // The curve call stands between one that carries the value passed to DrawWith and a final
        // restore, so the order of the three calls matters.
        EXPECT_EQ(painter.calls[0].values[0], 0x40);
        EXPECT_EQ(painter.calls[0].values[1], -1);
        EXPECT_EQ(painter.calls[1].points, whole);
        // The whole curve is handed over with the left and right edges of this segment, which mark
        // the part that belongs to it.
        EXPECT_EQ(painter.calls[1].values[0], rects[i].left);
        EXPECT_EQ(painter.calls[1].values[1], rects[i].right);
        EXPECT_EQ(painter.calls[2].what, "restore");
    }
}

TEST(SpannerDraw, TheWordOfALineIsDrawnWhereTheLineStarts) {
    // The pools outlive the chunks that hold indices into them.
    CHitRectPool pool;
    TSpannerScore s;
    auto* line = CAccelerandoChunkData::CreateAccelerando(&s.direct, s.Measure(0), 0x2000, s.Measure(2), 0x6000, 9);
    auto* ottava = CAll8ChunkData::CreateOttava(&s.direct, s.Measure(0), 0x2000, s.Measure(2), 0x6000, 5);
    auto* word = CCrescendoChunkData::CreateCrescendo(&s.direct, s.Measure(0), 0x2000, s.Measure(1), 0x6000, 1);
    word->SetUncommonName("cresc. poco a poco");
    s.Staff()->RebuildLongChunks();
    const std::vector<TChunkHitRect> lineRects = RectsOf(*line, pool);
    // The last rectangle reaches 9/8 staff space past the end anchor.
    EXPECT_EQ(lineRects[2].right, 2 * kWidth + AnchorX(0x6000) + kSpace * 9 / 8);
    int wordsAtStart = 0;
    for (size_t i = 0; i < 3; ++i) {
        CRecordingSpannerPainter painter;
        line->GetSegments()[i]->DrawWith(painter, lineRects[i], 0x1000);
        const auto words = painter.Of("tempo word");
        ASSERT_EQ(words.size(), 1u);
        EXPECT_EQ(words[0].values[0], 9);
        EXPECT_TRUE(words[0].extent.withLine);
        EXPECT_EQ(words[0].extent.xEnd, 2 * kWidth + AnchorX(0x6000) + kSpace * 9 / 8);
        // All three segments issue the call for the word, each with the extent of the whole line.
        // Only where that extent starts at the segment's own left edge does the word belong to the
        // segment.
        if (words[0].extent.xStart == words[0].extent.left) ++wordsAtStart;
    }
    EXPECT_EQ(wordsAtStart, 1);

    const std::vector<TChunkHitRect> ottavaRects = RectsOf(*ottava, pool);
    int labels = 0;
    for (size_t i = 0; i < 3; ++i) {
        CRecordingSpannerPainter painter;
        ottava->GetSegments()[i]->DrawWith(painter, ottavaRects[i], 0);
        const auto calls = painter.Of("ottava");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].text, "8va");
        // The first value is 1 for a segment that shows the label and 0 otherwise, so the sum
        // counts the labels.
        labels += calls[0].values[0];
    }
    EXPECT_EQ(labels, 1);

    const std::vector<TChunkHitRect> wordRects = RectsOf(*word, pool);
    CRecordingSpannerPainter painter;
    word->GetSegments()[0]->DrawWith(painter, wordRects[0], 0);
    ASSERT_EQ(painter.Of("dynamics text").size(), 1u);
    // The name set on the data takes the place of the standard word.
    EXPECT_EQ(painter.Of("dynamics text")[0].text, "cresc. poco a poco");
}

TEST(SpannerDraw, AHairpinOverTwoMeasuresDrawsItsPartOfOneWedge) {
    // The pools outlive the chunks that hold indices into them.
    CHitRectPool pool;
    TSpannerScore s;
    auto* hairpin = CHairpinChunkData::CreateHairpin(&s.direct, s.Measure(0), 0x2000, s.Measure(1), 0x6000, 1);
    s.Staff()->RebuildLongChunks();
    const std::vector<TChunkHitRect> rects = RectsOf(*hairpin, pool);
    // The wedge ends 609 * 9 / 8 = 685 past its end anchor, but unlike a slur it starts exactly at
    // its start anchor.
    const int32_t xEnd = kWidth + AnchorX(0x6000) + kSpace * 9 / 8;
    // The rectangle reaches one opening of 512 to either side of the base position. Its top holds
    // the smaller height value.
    EXPECT_EQ(rects[0].top, 0x08801300 - 512);
    EXPECT_EQ(rects[0].bottom, 0x08801300 + 512);
    for (size_t i = 0; i < 2; ++i) {
        CRecordingSpannerPainter painter;
        hairpin->GetSegments()[i]->DrawWith(painter, rects[i], 0);
        const auto wedges = painter.Of("hairpin");
        ASSERT_EQ(wedges.size(), 1u);
        // In order: start of the wedge, left and right edge of this segment, end of the wedge,
        // kind, and the heights of the two open corners. The start and end are the same for both
        // segments, so the slopes continue across the barline.
        const int32_t* v = wedges[0].values;
        EXPECT_EQ(v[0], AnchorX(0x2000)) << i;
        EXPECT_EQ(v[1], rects[i].left);
        EXPECT_EQ(v[2], rects[i].right);
        EXPECT_EQ(v[3], xEnd) << i;
        EXPECT_EQ(v[4], 1);
        EXPECT_EQ(v[5], 0x08801300 + 512);
        EXPECT_EQ(v[6], 0x08801300 - 512);
    }
}

// Handles ------------------------------------------------------------------------------------------

std::vector<TLayoutRecord*> HandlesOf(CLongChunk& segment, CLayoutRecordPool& pool, TChunkHitRect& rect) {
    std::vector<int32_t> indices;
    // The segment adds records to the pool and gives back their indices. The pointers returned
    // here therefore belong to the pool and are valid only while it lives.
    segment.CreateLayoutRecords(&pool, indices, &rect);
    std::vector<TLayoutRecord*> records;
    for (int32_t index : indices) records.push_back(pool.Get(index));
    return records;
}

TEST(SpannerHandles, SlurHandlesSitAtTheControlPointsAndDragThem) {
    // The pools outlive the chunks that hold indices into them.
    CHitRectPool rects;
    CLayoutRecordPool pool;
    TSpannerScore s;
    auto* slur = CSlurChunkData::CreateSlur(&s.direct, s.Measure(0), 0x2000, s.Measure(0), 0x6000);
    s.Staff()->RebuildLongChunks();
    TChunkHitRect rect = RectsOf(*slur, rects)[0];
    const std::vector<TLayoutRecord*> handles = HandlesOf(*slur->GetSegments()[0], pool, rect);
    ASSERT_EQ(handles.size(), 4u);
    // The kind of a handle equals the index of its arc point: 0 and 3 are the ends, 1 and 2 the
    // inner points.
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(handles[i]->kind, i);
        EXPECT_EQ(handles[i]->classValue, 3);
        EXPECT_EQ(handles[i]->flags & 2, 2u);
    }
    // Each end handle is linked to the inner handle on its side.
    EXPECT_EQ(handles[0]->GetLinked(), handles[1]);
    EXPECT_EQ(handles[3]->GetLinked(), handles[2]);
    EXPECT_EQ(handles[1]->x, rect.left + 600);
    EXPECT_EQ(handles[1]->y, 0x08800A00 + 375);

    CLongChunk* segment = slur->GetSegments()[0];
    struct TDrag {
        int32_t dx, y;
        int32_t x1, y1;
    };
    // The height is stored relative to the end height 0x08800A00 and kept at least 256 away from
    // it. An offset of 0 becomes -256 and an offset of 1 becomes 256. In x the offset stops at 0:
    // 600 - 700 = -100 gives 0.
    const TDrag drags[] = {{0, 0x08800A00, 600, -256},
                           {0, 0x08800A00 + 1, 600, 256},
                           {-700, 0x08800A00 + 1000, 0, 1000}};
    for (const TDrag& d : drags) {
        segment->MoveBy(handles[1], handles[1]->x + d.dx, d.y, nullptr);
        EXPECT_EQ(slur->GetPoint(1), (CArcChunkData::TArcPoint{d.x1, d.y1})) << d.dx << " " << d.y;
        // Puts the default point back, so that each drag starts from the same shape as the handle
        // records.
        slur->SetPoint(1, 600, 375);
    }
}

TEST(SpannerHandles, DraggingAnOpenEndCornerSetsTheOpening) {
    // The pools outlive the chunks that hold indices into them.
    CHitRectPool rects;
    CLayoutRecordPool pool;
    TSpannerScore s;
    auto* hairpin = CHairpinChunkData::CreateHairpin(&s.direct, s.Measure(0), 0x2000, s.Measure(0), 0x6000, 1);
    s.Staff()->RebuildLongChunks();
    TChunkHitRect rect = RectsOf(*hairpin, rects)[0];
    const std::vector<TLayoutRecord*> handles = HandlesOf(*hairpin->GetSegments()[0], pool, rect);
    ASSERT_EQ(handles.size(), 3u);
    EXPECT_EQ(handles[0]->kind, 5);
    EXPECT_EQ(handles[1]->kind, 26);
    EXPECT_EQ(handles[2]->kind, 42);
    // The corner handle keeps the 685 by which the wedge runs past its anchor.
    EXPECT_EQ(handles[1]->value, kSpace * 9 / 8);
    CLongChunk* segment = hairpin->GetSegments()[0];
    const int32_t base = hairpin->GetBasePosition();
    // Without a line the end anchor stays; the opening follows the corner.
    segment->MoveBy(handles[1], handles[1]->x, base, nullptr);
    // Dragging the corner onto the base line does not close the wedge, as the opening has a
    // minimum of 128.
    EXPECT_EQ(hairpin->GetOpening(), 128);
    segment->MoveBy(handles[2], handles[2]->x, base - 300, nullptr);
    // The opening is the distance from the base position, so a corner dragged 300 below it gives
    // 300, not -300.
    EXPECT_EQ(hairpin->GetOpening(), 300);
}

TEST(SpannerTools, EachKindShowsItsPaletteTool) {
    TSpannerScore s;
    CUndoTransaction* t = &s.direct;
    CMeasure* m = s.Measure(0);
    // Each pair holds a spanner and the number of its palette tool. The tool depends on the kind
    // as well as the class: the accelerando kinds 9, 4 and 3 have three different ones.
    std::vector<std::pair<CLongChunkData*, int32_t>> cases = {
        {CSlurChunkData::CreateSlur(t, m, 0x1000, m, 0x2000), 16436},
        {CHairpinChunkData::CreateHairpin(t, m, 0x1000, m, 0x2000, 2), 16505},
        {CCrescendoChunkData::CreateCrescendo(t, m, 0x1000, m, 0x2000, 2), 16507},
        {CAccelerandoChunkData::CreateAccelerando(t, m, 0x1000, m, 0x2000, 9), 16526},
        {CAccelerandoChunkData::CreateAccelerando(t, m, 0x1000, m, 0x2000, 4), 16552},
        {CAccelerandoChunkData::CreateAccelerando(t, m, 0x1000, m, 0x2000, 3), 16527},
        {CAll8ChunkData::CreateOttava(t, m, 0x1000, m, 0x2000, 6), 16547},
    };
    s.Staff()->RebuildLongChunks();
    for (const auto& [data, tool] : cases) {
        ASSERT_EQ(data->GetSegments().size(), 1u);
        CLongChunk* segment = data->GetSegments()[0];
        EXPECT_EQ(segment->GetCheckedTool(), tool);
        EXPECT_TRUE(segment->IsToolEnabled(0x40, tool, 0));
        // With the flag 0x40 a segment accepts its own tool and refuses 16400, which is the tool
        // of none of these spanners.
        EXPECT_FALSE(segment->IsToolEnabled(0x40, 16400, 0));
    }
    // The edit flag enables every segment but the tempo line's.
    EXPECT_TRUE(cases[0].first->GetSegments()[0]->IsToolEnabled(0x400, 16400, 0));
    EXPECT_FALSE(cases[3].first->GetSegments()[0]->IsToolEnabled(0x400, 16400, 0));
}

}  // namespace

namespace {

// A stem moves an anchor only if it is the first or last member of the spanner. The last argument
// asks to keep an end anchor that already lies at or behind the new position.
TEST(SpannerAnchors, AnchorsFollowTheStemWhereTheirSpannerEnds) {
    TSpannerScore s;
    auto* slur = CSlurChunkData::CreateSlur(&s.direct, s.Measure(0), 0x0800, s.Measure(1), 0x7000);
    slur->SetVoice(0);
    s.Staff()->RebuildLongChunks();
    // The arguments are measure, event and voice. With voice 0 the slur covers two stems in each
    // of two measures, so this one is its fourth and last.
    CStemChunk* last = s.Stem(1, 1, 0);
    ASSERT_EQ(slur->GetLastMemberStem(), last);
    ASSERT_EQ(slur->GetMemberCount(), 4);
    // Kept and already behind the position: the anchor stays.
    last->MoveSpannerEnds(nullptr, 0x6000, false, true);
    EXPECT_EQ(slur->GetEndAnchor()->GetPosition(), 0x7000);
    // Past the anchor, or not kept while the slur covers several stems: it follows.
    last->MoveSpannerEnds(nullptr, 0x7800, false, true);
    EXPECT_EQ(slur->GetEndAnchor()->GetPosition(), 0x7800);
    // Without the keep flag the anchor may also move back, here from 0x7800 to 0x6000.
    last->MoveSpannerEnds(nullptr, 0x6000, false, false);
    EXPECT_EQ(slur->GetEndAnchor()->GetPosition(), 0x6000);
    // The first stem moves the start anchor; a stem where nothing starts moves none.
    s.Stem(0, 0, 0)->MoveSpannerStarts(nullptr, 0x0400, false, true);
    EXPECT_EQ(slur->GetStartAnchor()->GetPosition(), 0x0400);
    // The second stem lies inside the slur, so the call leaves the start anchor at 0x0400 even
    // without the keep flag.
    s.Stem(0, 1, 0)->MoveSpannerStarts(nullptr, 0x0100, false, false);
    EXPECT_EQ(slur->GetStartAnchor()->GetPosition(), 0x0400);
}

}  // namespace
