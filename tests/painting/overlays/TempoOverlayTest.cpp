/*
 * Checks how tempo marks and accelerandos become point records on a staff entry, and how those
 * records become a drawn curve. A test fills a small score, lays it out, then either builds the
 * records directly or lets the curve drawing do it, and compares them with x positions summed
 * independently from measure widths. The records live in a tempo pool, and the entry holds indices
 * into it, so the helpers go through both. Drawing is verified from the calls captured by the
 * recording device. The remaining tests cover marks carried over from another staff, undoable
 * deletion by dragging, and ossia staves.
 */
#include <gtest/gtest.h>

#include <vector>

#include "edit/UndoHistory.h"
#include "layout/overlays/OverlayScales.h"
#include "painting/LayoutDrawing.h"
#include "score/ops/StepNames.h"
#include "score/symbols/marks/TempoMarkChunk.h"
#include "score/symbols/marks/TempoSymbolChunk.h"
#include "score/symbols/spanners/AccelerandoChunkData.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "tests/painting/OverlayTestSupport.h"

namespace {

using qvtest::kQuarter;
using qvtest::TOverlayScore;

struct TPoint2 {
    int32_t x;
    int32_t tempo;
    const CChunk* chunk;
    bool operator==(const TPoint2&) const = default;
};

// Reads what the entry holds at the moment and builds nothing, so the records must already exist
// through BuildTempoRecords or DrawTempoCurve. This also lets a test see what a deletion left in
// the list.
std::vector<TPoint2> PointsOf(TOverlayScore& score, const CLayoutStaffEntry* entry) {
    std::vector<TPoint2> out;
    for (int32_t index : const_cast<CLayoutStaffEntry*>(entry)->GetTempoRecords()) {
        const TChunkHitRect* point = score.Pools().tempos->Get(index);
        // A point is stored as a rectangle five units wide and without height; its top carries the
        // tempo on the fine pitch scale, hence the conversion back below.
        EXPECT_EQ(point->right, point->left + 5);
        EXPECT_EQ(point->top, point->bottom);
        EXPECT_EQ(point->owner, entry);
        out.push_back({point->left, FineToTempo(point->top), point->chunk});
    }
    return out;
}

// The measure takes ownership of the mark. The returned pointer is for lookup and comparison, and
// must not be used once the mark has been deleted from the measure.
CTempoMarkChunk* AddTempoMark(TOverlayScore& score, int column, int staff, int32_t position, int32_t bpm) {
    auto* mark = new CTempoMarkChunk(uint32_t(score.model.doc.GetIdCounter().Next()));
    mark->SetPosition(position);
    mark->SetTempo(4, 0, bpm, true);
    score.model.Measure(column, staff)->AdoptChunk(std::unique_ptr<CMeasureChunk>(mark));
    return mark;
}

// x of a measure chunk on the line's first entry.
int32_t LineX(const TOverlayScore& score, const CMeasureChunk* chunk) {
    // Measures are matched by their system, not by identity, so a chunk on another staff also gets
    // its x along the first entry. A result of -1 means that its system is not on this line.
    int32_t x = 0;
    const CLayoutStaffEntry* entry = score.Entry(0);
    for (CMeasure* measure : entry->GetMeasures()) {
        if (measure->GetSystem() == chunk->GetMeasure()->GetSystem()) return x + chunk->GetX();
        x += measure->GetSystem()->GetLaidOutWidth();
    }
    return -1;
}

// Device x where the entry's curve starts, with the entry current in the painter.
int32_t CurveOrigin(TOverlayScore& score, const CLayoutStaffEntry* entry) {
    score.painter.SetCurrentStaff(entry);
    score.painter.ResetRunningX();
    return score.painter.GetRunningX();
}

// Each column counts without its trailer, so this is the distance from the curve's origin to the
// end of its last segment.
int32_t CurveWidth(const CLayoutLine& line) {
    int32_t width = 0;
    for (const TLayoutColumn& column : line.GetColumns()) width += column.column->GetLaidOutWidth() - column.trailerEnd;
    return width;
}

// Every line drawn, as (x0, y0, x1, y1).
std::vector<std::vector<int64_t>> Segments(const TOverlayScore& score) {
    std::vector<std::vector<int64_t>> segments;
    const auto moves = score.dc.CallsNamed("MoveTo");
    const auto lines = score.dc.CallsNamed("LineTo");
    // This check does not stop the test, so the loop is bounded by both lists to avoid reading
    // past the shorter one.
    EXPECT_EQ(moves.size(), lines.size());
    for (size_t i = 0; i < moves.size() && i < lines.size(); ++i)
        segments.push_back({moves[i].args[0], moves[i].args[1], lines[i].args[0], lines[i].args[1]});
    return segments;
}

TEST(TempoOverlay, AnAccelerandoRampsInElevenPointsAndReturnsAfterItsEndEvent) {
    struct TCase {
        int32_t endPercent;
        int32_t step;  // tempo gained per point
    };
    // From tempo 120: to 150 % reaches 180; to 200 % would be 240 and stops at 200.
    const TCase cases[] = {{150, 6}, {200, 8}};
    // Ten intervals separate the eleven points: (180 - 120) / 10 gives 6 per point, and the capped
    // (200 - 120) / 10 gives 8.
    for (const TCase& c : cases) {
        TOverlayScore score(1, 2);
        score.AddEvent(0, 0, 0x1000, 0, 85);
        CVerticalEventChunk* endEvent = score.AddEvent(1, 0, 0x4000, 0, 85);
        CAccelerandoChunkData* accelerando = CAccelerandoChunkData::CreateAccelerando(
            &score.direct, score.model.Measure(0, 0), 0x1000, score.model.Measure(1, 0), 0x4000,
            CAccelerandoChunkData::kAccelerando);
        ASSERT_NE(accelerando, nullptr);
        accelerando->SetEndValue(c.endPercent);
        score.Layout();
        CLayoutStaffEntry* entry = score.Entry(0);
        entry->BuildTempoRecords();
        EXPECT_TRUE(entry->IsTempoBuilt());

        const CLongChunkEnd* start = accelerando->GetStartAnchor();
        const CLongChunkEnd* end = accelerando->GetEndAnchor();
        const int32_t v = LineX(score, start);
        const int32_t l = LineX(score, end);
        const TChunkHitRect* endRecord = score.ChunkRecord(entry, endEvent);
        ASSERT_NE(endRecord, nullptr);
        std::vector<TPoint2> expected;
        for (int i = 0; i <= 10; ++i)
            expected.push_back({int32_t(v + (l - v) / 10.0 * i), 120 + c.step * i, start});
        // The return to 120 lies one record width of the end event to the right of the end anchor,
        // and it belongs to that anchor instead of the start.
        expected.push_back({l + endRecord->right - endRecord->left, 120, end});
        // Entered once, though it has a segment in each measure.
        EXPECT_EQ(PointsOf(score, entry), expected) << c.endPercent;
    }
}

// The later mark is added first, so the expected order can only come from sorting by x.
TEST(TempoOverlay, TheCurveStepsThroughTheMarksInXOrderFromTheFirstColumnsTempo) {
    TOverlayScore score(1, 2);
    CTempoMarkChunk* late = AddTempoMark(score, 1, 0, 0x2000, 150);
    CTempoMarkChunk* early = AddTempoMark(score, 0, 0, 0x4000, 60);
    score.model.Column(0)->SetStartTempo(90);
    score.Layout();
    CLayoutStaffEntry* entry = score.Entry(0);
    CLayoutLine* line = score.Line();
    score.dc.ClearCalls();
    // No separate build is needed here: drawing the curve fills the entry's records, which are
    // read back below.
    DrawTempoCurve(score.painter, *entry, line->GetColumns(), line->GetFirstColumnSystem());
    const int32_t a = LineX(score, early);
    const int32_t b = LineX(score, late);
    EXPECT_EQ(PointsOf(score, entry), (std::vector<TPoint2>{{a, 60, early}, {b, 150, late}}));
    const int32_t x0 = CurveOrigin(score, entry);
    const int32_t width = CurveWidth(*line);
    auto y = [&](int32_t tempo) { return int64_t{score.painter.PitchToY(TempoToFine(tempo))}; };
    // Two marks split the curve into three level stretches joined by two vertical steps. The first
    // stretch has the column's 90, since no mark precedes it.
    EXPECT_EQ(Segments(score), (std::vector<std::vector<int64_t>>{
                            {x0, y(90), x0 + a, y(90)},
                            {x0 + a, y(90), x0 + a, y(60)},
                            {x0 + a, y(60), x0 + b, y(60)},
                            {x0 + b, y(60), x0 + b, y(150)},
                            {x0 + b, y(150), x0 + width, y(150)},
                        }));
}

TEST(TempoOverlay, ACurveWithoutPointsIsOneSegmentAtTheStartingTempo) {
    TOverlayScore score(1, 2);
    score.Layout();
    CLayoutStaffEntry* entry = score.Entry(0);
    CLayoutLine* line = score.Line();
    // With no system given for the first column, the curve stands at tempo 120.
    DrawTempoCurve(score.painter, *entry, line->GetColumns(), nullptr);
    EXPECT_TRUE(entry->GetTempoRecords().empty());
    const int32_t x0 = CurveOrigin(score, entry);
    const int64_t y = score.painter.PitchToY(TempoToFine(120));
    EXPECT_EQ(Segments(score), (std::vector<std::vector<int64_t>>{{x0, y, x0 + CurveWidth(*line), y}}));
}

TEST(TempoOverlay, AMarkOnAnotherStaffIsCarriedOverByItsTime) {
    TOverlayScore score(2, 1, 8000);
    CVerticalEventChunk* first = score.AddEvent(0, 0, 0x1000, 0, 85);
    CVerticalEventChunk* third = score.AddEvent(0, 0, 0x5000, 2 * kQuarter, 85);
    CVerticalEventChunk* a = score.AddEvent(0, 1, 0x2000, 0, 85);
    CVerticalEventChunk* b = score.AddEvent(0, 1, 0x3000, kQuarter, 85);
    CTempoMarkChunk* mark = AddTempoMark(score, 0, 1, 0x2800, 100);
    score.Layout();
    // The times are set by hand before the records are built, because the carried-over x is
    // interpolated from them.
    first->SetStartTime(0);
    third->SetStartTime(2 * kQuarter);
    a->SetStartTime(0);
    b->SetStartTime(kQuarter);
    CLayoutStaffEntry* entry = score.Entry(0);
    const int32_t x1 = LineX(score, first);
    const int32_t x3 = LineX(score, third);

    // Halfway between the quarter's events of its own staff: an eighth, a quarter of the way to
    // the half note's event here.
    entry->BuildTempoRecords();
    // Building again replaces the earlier records, so the count stays at one after the second
    // build below too.
    std::vector<TPoint2> points = PointsOf(score, entry);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].chunk, mark);
    EXPECT_NEAR(points[0].x, x1 + (x3 - x1) / 4.0, 2.0);
    EXPECT_EQ(points[0].tempo, 100);

    // An event at the end of its measure leaves no width to interpolate over: the mark there takes
    // the event's own time, a quarter, halfway here.
    b->SetPosition(0x8000);
    mark->SetPosition(0x8000);
    entry->BuildTempoRecords();
    points = PointsOf(score, entry);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_NEAR(points[0].x, (x1 + x3) / 2.0, 1.0);

    // On its own staff a mark stays where it is.
    CLayoutStaffEntry* own = score.Entry(1);
    own->BuildTempoRecords();
    EXPECT_EQ(PointsOf(score, own)[0].x, LineX(score, mark));
}

TEST(TempoOverlay, MarksInADraggedRangeAreDeletedUndoably) {
    TOverlayScore score(1, 1, 8000);
    CTempoMarkChunk* left = AddTempoMark(score, 0, 0, 0x2000, 80);
    auto* word = new CTempoSymbolChunk(uint32_t(score.model.doc.GetIdCounter().Next()), 4);
    word->SetPosition(0x3000);
    score.model.Measure(0, 0)->AdoptChunk(std::unique_ptr<CMeasureChunk>(word));
    CTempoMarkChunk* right = AddTempoMark(score, 0, 0, 0x4000, 140);
    score.Layout();
    CLayoutStaffEntry* entry = score.Entry(0);
    entry->BuildTempoRecords();
    ASSERT_EQ(entry->GetTempoRecords().size(), 3u);
    const int32_t xLeft = LineX(score, left);
    const int32_t xRight = LineX(score, right);
    // The id is kept because the mark itself is about to be deleted; after the undo, the restored
    // chunk is recognised by id, not by address.
    const uint32_t rightId = right->GetId();

    // The x where a drag starts is excluded and the x where it ends is included, in both
    // directions. A drag starting exactly on the right mark and moving away therefore takes
    // nothing.
    CUndoTransaction& transaction = score.model.Transaction();
    // Nothing in the range.
    EXPECT_FALSE(entry->DeleteTempoMarksInRange(&transaction, xRight, 0, xRight + 100));
    // Dragged leftward: [xLeft, xRight) takes the left mark only; the tempo word is never erased.
    transaction.Begin(kStepRemoveTempoMark);
    EXPECT_TRUE(entry->DeleteTempoMarksInRange(&transaction, xRight, 0, xLeft));
    transaction.Commit();
    // The entry's list is read without a rebuild: deleting a mark also removes its record.
    std::vector<TPoint2> points = PointsOf(score, entry);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].chunk, word);
    EXPECT_EQ(points[1].chunk, right);
    // Rightward: (xLeft - 1, xRight] takes the other.
    transaction.Begin(kStepRemoveTempoMark);
    // Starting one unit before xLeft would include a mark there, but that one is already gone. The
    // tempo word lies inside this range as well and survives again.
    EXPECT_TRUE(entry->DeleteTempoMarksInRange(&transaction, xLeft - 1, 0, xRight));
    transaction.Commit();
    EXPECT_EQ(PointsOf(score, entry).size(), 1u);

    // Each deletion was its own transaction, so one undo restores only the right mark, and it is
    // the first tempo mark found in the measure.
    ASSERT_TRUE(score.model.doc.GetHistory().Undo());
    const CMeasureChunk* back = score.model.Measure(0, 0)->GetFirstChunk(CTempoMarkChunk::kTag);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetId(), rightId);
}

// The event and the mark give both overlays something to show, so an empty call list is due to the
// ossia position. The built flags show that the records are not even prepared.
TEST(TempoOverlay, NeitherOverlayIsDrawnOverAnOssiaStaff) {
    TOverlayScore score(1, 1);
    score.AddEvent(0, 0, 0x2000, 0, 64);
    AddTempoMark(score, 0, 0, 0x4000, 100);
    score.Layout();
    CLayoutStaffEntry* entry = score.Entry(0);
    score.model.Staff(0)->SetOssiaPosition(2);
    score.dc.ClearCalls();
    DrawVelocities(score.painter, *entry);
    DrawTempoCurve(score.painter, *entry, score.Line()->GetColumns(), nullptr);
    EXPECT_TRUE(score.dc.GetCalls().empty());
    EXPECT_FALSE(entry->IsVelocityBuilt());
    EXPECT_FALSE(entry->IsTempoBuilt());
}

}  // namespace
