/*
 * Builds small scores of beamed stems and checks how a beam lays out, edits, deletes and draws
 * itself. A beam's data belongs to a staff and holds its stems in score order; it has one segment
 * for each measure it crosses, and layout writes line counts into the segment's entries and
 * lengths into the stems. The fixture edits through a direct transaction, while tests of undo ask
 * it for a recording one. Beams and stems that undo brings back are looked up again, by id or by
 * place, not reached through the old pointers.
 */
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "edit/UndoHistory.h"
#include "score/containers/LayoutRecord.h"
#include "score/containers/LayoutRecordPool.h"
#include "score/containers/ChunkHitRect.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/spanners/BeamChunk.h"
#include "tests/score/SpannerTestSupport.h"

namespace {

using qvtest::TSpannerScore;

// One staff of measures; each measure holds one event per code, a stem of that value in voice 0
// with one note at the middle line.
struct TBeamScore {
    TSpannerScore s;

    // Events start at 0x1000 and lie 0x1800 apart, so a fourth one sits at 0x5800. An empty code
    // list leaves its measure without stems, which the drawing test uses for a beam that passes
    // over a measure.
    explicit TBeamScore(const std::vector<std::vector<int32_t>>& codes) : s(int(codes.size()), false) {
        for (size_t column = 0; column < codes.size(); ++column) {
            for (size_t i = 0; i < codes[column].size(); ++i) {
                auto* event = new CVerticalEventChunk(uint32_t(s.score.doc.GetIdCounter().Next()));
                event->SetPosition(int32_t(0x1000 + 0x1800 * i));
                // The measure takes ownership here, before the stem is inserted; the raw pointer
                // stays usable because the measure keeps the event.
                s.Measure(int(column))->AdoptChunk(std::unique_ptr<CMeasureChunk>(event));
                auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&s.direct, event, 0, codes[column][i]));
                CNoteChunk::InsertOnStem(&s.direct, stem, qvtest::kMiddleLine);
            }
        }
    }
    CStemChunk* Stem(int column, int index) const { return s.Stem(column, index, 0); }
    // A beam over the stems, made without undo.
    CBeamChunkData* Beam(const std::vector<CStemChunk*>& stems) {
        // The beam is put in its staff empty and gains its stems one by one, in the order given,
        // which need not be score order.
        CBeamChunkData* beam = CBeamChunkData::CreateInStaff(&s.direct, s.Staff());
        for (CStemChunk* stem : stems) beam->AssociateChunk(&s.direct, stem);
        return beam;
    }
    size_t BeamCount() const {
        size_t n = 0;
        // Compares tags because the staff's list of long chunks is not limited to beams.
        for (const auto& data : s.Staff()->GetLongChunks()) n += data->GetTag() == CBeamChunkData::kTag;
        return n;
    }
};

// Each pair gives the lines reaching a stem from the left and from the right. In 5, 6, 5, 5 the
// second stem has two lines but shares only one with each neighbour, so its extra line is a
// half-beam: (1, 2) when it points right and (2, 1) when it points left. In 7, 5, 7 the outer
// stems have three lines each, yet one alone crosses the middle stem, and the other two stay as
// half-beams at each end.
TEST(BeamLayout, LineCountsAndHalfBeamsFollowTheValuesAndTheHalfBeamSide) {
    struct TCase {
        std::vector<int32_t> codes;
        int32_t leftSideStem;  // index of a stem whose half-beam points left, -1 for none
        std::vector<std::pair<int32_t, int32_t>> lines;  // (left, right) per stem
    };
    const TCase cases[] = {
        {{5, 6, 5, 5}, -1, {{0, 1}, {1, 2}, {1, 1}, {1, 0}}},
        {{5, 6, 5, 5}, 1, {{0, 1}, {2, 1}, {1, 1}, {1, 0}}},
        // At the ends of the beam the extra lines point inwards, whatever the side says.
        {{5, 6}, -1, {{0, 1}, {2, 0}}},
        {{6, 5}, 0, {{0, 2}, {1, 0}}},
        {{7, 5, 7}, -1, {{0, 3}, {1, 1}, {3, 0}}},
    };
    for (const TCase& c : cases) {
        TBeamScore b({c.codes});
        std::vector<CStemChunk*> stems;
        for (size_t i = 0; i < c.codes.size(); ++i) stems.push_back(b.Stem(0, int(i)));
        // Must be set before the layout below, which reads the side; 0 turns the half-beam to the
        // left.
        if (c.leftSideStem >= 0) stems[c.leftSideStem]->SetParam(CStemChunk::kParamPartialBeamSide, 0);
        CBeamChunkData* beam = b.Beam(stems);
        beam->LayoutSegments();
        ASSERT_EQ(beam->GetSegments().size(), 1u);
        const std::vector<TBeamStemEntry>& entries = beam->Segment(0)->GetEntries();
        // A segment has one entry more at each end than it has stems, so stem k is found at k + 1.
        ASSERT_EQ(entries.size(), c.codes.size() + 2);
        for (size_t k = 0; k < c.codes.size(); ++k) {
            // A stem's own line count is its value code less 4: 5 gives one line, 6 two and 7
            // three.
            EXPECT_EQ(entries[k + 1].own, c.codes[k] - 4);
            EXPECT_EQ((std::pair{entries[k + 1].left, entries[k + 1].right}), c.lines[k])
                << "stem " << k << " of " << ::testing::PrintToString(c.codes);
        }
    }
}

TEST(BeamLayout, StemEndsLieOnOneLineAcrossMeasuresAndRebuildsReuseSegments) {
    TBeamScore b({{5, 5}, {5}, {5}});
    // The beam starts at the second stem of the first measure, so the first segment covers just
    // the part of that measure to the right of it.
    CStemChunk* first = b.Stem(0, 1);
    CStemChunk* middle = b.Stem(1, 0);
    CStemChunk* last = b.Stem(2, 0);
    // Associated out of order: the members are kept in score order.
    CBeamChunkData* beam = b.Beam({last, first, middle});
    ASSERT_EQ(beam->GetStems(), (std::vector<CDurationChunk*>{first, middle, last}));
    ASSERT_EQ(beam->GetSegments().size(), 3u);
    EXPECT_TRUE(beam->SpansMeasures());
    beam->SetStartHeight(0x8801000);
    beam->SetEndHeight(0x8802000);
    // The heights are set first because the layout turns them into the stem lengths read below.
    beam->LayoutSegments();

    const int32_t width = CSystem::kDefaultWidth;
    const int32_t firstX = first->GetX(-1);
    const int32_t lastX = last->GetX(-1);
    // From the first stem to the end of its measure, then the whole middle measure, then up to the
    // last stem in the third.
    EXPECT_EQ(beam->GetTotalLength(), (width - firstX) + width + lastX);
    // A stem's beam length counts from its top note. Lines are 256 height units apart, so adding
    // the note's line times 256 gives the absolute height of the stem's end.
    auto end = [](const CStemChunk* stem) { return stem->GetBeamLength() + stem->GetTopLine() * 256; };
    EXPECT_EQ(end(first), 0x8801000);
    EXPECT_EQ(end(last), 0x8802000);
    // Distance from the beam's start to the middle stem: the rest of the first measure plus the
    // stem's place in its own. The beam rises 0x1000 over its total length, so the stem's end
    // rises by the same share of it, cut to a whole number.
    const double along = double(width - firstX + middle->GetX(-1));
    EXPECT_EQ(end(middle), 0x8801000 + int32_t(along * 0x1000 / beam->GetTotalLength()));
    // Each stem points to the segment of its measure; the middle measure's entries see both sides.
    EXPECT_EQ(middle->GetBeamSegment(), beam->Segment(1));
    const std::vector<TBeamStemEntry>& entries = beam->Segment(1)->GetEntries();
    EXPECT_EQ(entries.front().right, 1);
    EXPECT_EQ(entries.back().left, 1);

    // An unchanged rebuild makes no segment; dropping the last stem drops its measure's segment.
    const int64_t made = beam->GetSegmentsMade();
    // Both the counter and the pointers are compared: the counter alone shows that nothing was
    // made, and the pointers that the same segments stayed in the same order.
    const std::vector<CLongChunk*> segments = beam->GetSegments();
    b.s.Staff()->RebuildLongChunks();
    EXPECT_EQ(beam->GetSegmentsMade(), made);
    EXPECT_EQ(beam->GetSegments(), segments);
    beam->DeassociateChunk(&b.s.direct, last);
    EXPECT_EQ(beam->GetSegments().size(), 2u);
    EXPECT_EQ(last->GetBeam(), nullptr);
    EXPECT_EQ(last->GetBeamSegment(), nullptr);
}

TEST(BeamLayout, AOneSegmentBeamHasBothHandles) {
    // The pool outlives the chunks that hold indices into it.
    CLayoutRecordPool pool;
    TBeamScore b({{5, 5}});
    CBeamChunkData* beam = b.Beam({b.Stem(0, 0), b.Stem(0, 1)});
    // No LayoutSegments call comes first, because associating the stems has already given the beam
    // its segment.
    CBeamChunk* segment = beam->Segment(0);
    TChunkHitRect rect;
    rect.left = 100;
    rect.right = 900;
    std::vector<int32_t> records;
    segment->CreateLayoutRecords(&pool, records, &rect);
    // The start handle comes first and the end handle second. A beam within one measure has both
    // on its only segment, the end one at the right edge of the rectangle, 900.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(pool.Get(records[0])->kind, CBeamChunk::kHandleStartHeight);
    EXPECT_EQ(pool.Get(records[1])->kind, CBeamChunk::kHandleEndHeight);
    EXPECT_EQ(pool.Get(records[1])->x, 900);
    // Dragging the end handle changes only the end height.
    segment->MoveBy(pool.Get(records[1]), 0, 0x8803000, nullptr);
    // The start keeps its initial height here because the dragged height carries the same staff
    // selector; a different one would change the start too, as the next test shows.
    EXPECT_EQ(beam->GetEndHeight(), 0x8803000);
    EXPECT_EQ(beam->GetStartHeight(), CBeamChunkData::kInitialHeight);
}

// A height holds a staff selector in its upper digits and a place below them. Setting either end
// passes its selector to the other: an end of 0x08802300 turns the start 0x01801000 into
// 0x08801000, with the place 0x801000 left as it was.
TEST(BeamHeights, BothEndsKeepOneStaffSelector) {
    CBeamChunkData beam(1);
    beam.SetStartHeight(0x01801000);
    EXPECT_EQ(beam.GetEndHeight(), 0x01801000);
    beam.SetEndHeight(0x08802300);
    EXPECT_EQ(beam.GetEndHeight(), 0x08802300);
    EXPECT_EQ(beam.GetStartHeight(), 0x08801000);
}

TEST(BeamEdit, FitToStemsClearsEveryNoteByFiveStepsAtBothEnds) {
    TBeamScore b({{5, 5, 5}});
    // The middle chord reaches six steps above the others.
    CNoteChunk::InsertOnStem(&b.s.direct, b.Stem(0, 1), qvtest::kMiddleLine + 6);
    CBeamChunkData* beam = b.Beam({b.Stem(0, 0), b.Stem(0, 1), b.Stem(0, 2)});
    beam->FitToStems(&b.s.direct);
    // The highest note decides: six steps above the middle line plus five of clearance, at 256
    // units a step. Both ends get this height, although the high chord is in the middle, so the
    // beam comes out level.
    const int32_t top = (qvtest::kMiddleLine + 6 + 5) * 256;
    EXPECT_EQ(beam->GetStartHeight(), top);
    EXPECT_EQ(beam->GetEndHeight(), top);

    // Without the high chord the free ends of the stems give the heights.
    TBeamScore plain({{5, 5}});
    CBeamChunkData* level = plain.Beam({plain.Stem(0, 0), plain.Stem(0, 1)});
    level->FitToStems(&plain.s.direct);
    EXPECT_EQ(level->GetStartHeight(), qvtest::kMiddleLine * 256 + CStemChunk::kDefaultStemLength);
}

TEST(BeamEdit, FitToStemsTurnsALastStemThatPointsTheOtherWayUndoably) {
    TBeamScore b({{5, 5}});
    CUndoTransaction& t = b.s.Recording();
    CStemChunk* last = b.Stem(0, 1);
    // Turned before Begin, so this reversed length is the state that the undo below has to return
    // to.
    last->SetStemLength(-CStemChunk::kDefaultStemLength);
    CBeamChunkData* beam = b.Beam({b.Stem(0, 0), last});
    t.Begin(44000);
    beam->FitToStems(&t);
    t.Commit();
    EXPECT_EQ(last->GetSignedStemLength(), CStemChunk::kDefaultStemLength);
    ASSERT_TRUE(b.s.score.doc.GetHistory().Undo());
    EXPECT_EQ(last->GetSignedStemLength(), -CStemChunk::kDefaultStemLength);
    // The fit changed the heights in the same transaction as the stem, so a single undo takes back
    // both.
    EXPECT_EQ(beam->GetStartHeight(), CBeamChunkData::kInitialHeight);
}

TEST(BeamEdit, SplitAndMerge) {
    TBeamScore b({{5, 5, 5, 5}});
    std::vector<CStemChunk*> stems = {b.Stem(0, 0), b.Stem(0, 1), b.Stem(0, 2), b.Stem(0, 3)};
    CBeamChunkData* beam = b.Beam(stems);
    // Splitting before the first stem or after the last would leave one side empty, so both calls
    // change nothing.
    beam->SplitBefore(&b.s.direct, stems[0]);
    beam->SplitAfter(&b.s.direct, stems[3]);
    EXPECT_EQ(b.BeamCount(), 1u);

    // The beam that is split keeps the stem it is given. Here the old beam goes on with stems 2
    // and 3, and a new one takes 0 and 1.
    beam->SplitBefore(&b.s.direct, stems[2]);
    ASSERT_EQ(b.BeamCount(), 2u);
    CBeamChunkData* front = stems[0]->GetBeam();
    EXPECT_NE(front, beam);
    EXPECT_EQ(front->GetStems(), (std::vector<CDurationChunk*>{stems[0], stems[1]}));
    EXPECT_EQ(beam->GetStems(), (std::vector<CDurationChunk*>{stems[2], stems[3]}));

    // Now the given stem is on the front side, so front keeps stem 0 and stem 1 moves to a new
    // beam. A split may leave a beam with a single stem, unlike the deletion of a stem, which
    // dissolves such a beam.
    front->SplitAfter(&b.s.direct, stems[0]);
    EXPECT_EQ(b.BeamCount(), 3u);
    EXPECT_EQ(front->GetStems(), (std::vector<CDurationChunk*>{stems[0]}));

    // Merged in reverse, stem 1 before stem 0, to show that members return to score order whatever
    // the order of the calls. A beam that has been merged away leaves the staff, so front is not
    // used after this.
    beam->MergeFrom(&b.s.direct, stems[1]->GetBeam());
    beam->MergeFrom(&b.s.direct, front);
    EXPECT_EQ(b.BeamCount(), 1u);
    EXPECT_EQ(beam->GetStems(), (std::vector<CDurationChunk*>{stems[0], stems[1], stems[2], stems[3]}));
    for (CStemChunk* stem : stems) EXPECT_EQ(stem->GetBeam(), beam);
}

TEST(BeamEdit, TurningTheFirstStemMirrorsTheBeamAndTurnsItsStemsDown) {
    TBeamScore b({{5, 5}});
    CStemChunk* first = b.Stem(0, 0);
    CStemChunk* second = b.Stem(0, 1);
    CBeamChunkData* beam = b.Beam({first, second});
    beam->SetStartHeight(0x8801000);
    beam->SetEndHeight(0x8801200);
    // A middle member does nothing.
    second->FlipStemUndoable(&b.s.direct, false);
    EXPECT_EQ(beam->GetStartHeight(), 0x8801000);
    EXPECT_EQ(second->GetSignedStemLength(), CStemChunk::kDefaultStemLength);

    // The call on the first stem turns the whole beam, while the same call on the second, the last
    // member here, left beam and stem alone.
    first->FlipStemUndoable(&b.s.direct, false);
    // Mirroring a height h about the middle line gives twice that line's height less h. The start
    // was 0x200 below the end and so comes to lie 0x200 above it.
    const int32_t chord = qvtest::kMiddleLine * 2 * 256;
    EXPECT_EQ(beam->GetStartHeight(), chord - 0x8801000);
    EXPECT_EQ(beam->GetEndHeight(), chord - 0x8801200);
    EXPECT_EQ(first->GetSignedStemLength(), -CStemChunk::kDefaultStemLength);
    EXPECT_EQ(second->GetSignedStemLength(), -CStemChunk::kDefaultStemLength);
}

TEST(BeamEdit, OneSelectedMemberDoesNotSelectTheBeam) {
    TBeamScore b({{5, 5, 5}});
    CBeamChunkData* beam = b.Beam({b.Stem(0, 0), b.Stem(0, 1), b.Stem(0, 2)});
    b.Stem(0, 1)->SetSelected(true);
    EXPECT_FALSE(beam->IsSelected());
    // With two of the three stems selected the beam counts as selected.
    b.Stem(0, 2)->SetSelected(true);
    EXPECT_TRUE(beam->IsSelected());
    EXPECT_EQ(beam->GetVoice(), 0);
    EXPECT_FALSE(beam->IsHidden());
    // A beam without stems has nothing to show and no voice to take from a member, so it is hidden
    // and reports voice -1.
    EXPECT_TRUE(CBeamChunkData(9).IsHidden());
    EXPECT_EQ(CBeamChunkData(9).GetVoice(), -1);
}

TEST(BeamDelete, DirectDeletionFreesTheMembersAndUndoRestoresTheBeam) {
    TBeamScore direct({{5, 5}});
    CBeamChunkData* gone = direct.Beam({direct.Stem(0, 0), direct.Stem(0, 1)});
    // A direct deletion keeps nothing to restore, so the pointer must not be used afterwards; the
    // checks go through the stems and the count.
    gone->Delete(&direct.s.direct, 0);
    EXPECT_EQ(direct.BeamCount(), 0u);
    EXPECT_EQ(direct.Stem(0, 0)->GetBeam(), nullptr);
    EXPECT_EQ(direct.Stem(0, 1)->GetBeamSegment(), nullptr);

    TBeamScore b({{5, 5}, {5}});
    CStemChunk* stems[] = {b.Stem(0, 0), b.Stem(0, 1), b.Stem(1, 0)};
    CBeamChunkData* beam = b.Beam({stems[0], stems[1], stems[2]});
    beam->SetStartHeight(0x8801500);
    beam->SetEndHeight(0x8801900);
    // Taken before the deletion, because the beam that the undo brings back is found by this id
    // and not through the old pointer.
    const uint32_t id = beam->GetId();
    CUndoTransaction& t = b.s.Recording();
    t.Begin(44000);
    beam->Delete(&t, 0);
    t.Commit();
    EXPECT_EQ(b.BeamCount(), 0u);
    for (CStemChunk* stem : stems) EXPECT_EQ(stem->GetBeam(), nullptr);

    ASSERT_TRUE(b.s.score.doc.GetHistory().Undo());
    auto* restored = dynamic_cast<CBeamChunkData*>(b.s.Staff()->FindChunkById(id));
    ASSERT_NE(restored, nullptr);
    // The stems themselves were not deleted, so the restored beam must hold the same objects, and
    // each must point back to it.
    EXPECT_EQ(restored->GetStems(), (std::vector<CDurationChunk*>{stems[0], stems[1], stems[2]}));
    for (CStemChunk* stem : stems) EXPECT_EQ(stem->GetBeam(), restored);
    EXPECT_EQ(restored->GetStartHeight(), 0x8801500);
    EXPECT_EQ(restored->GetEndHeight(), 0x8801900);
    // One segment for each of the two measures, so the layout has been rebuilt along with the
    // members.
    EXPECT_EQ(restored->GetSegments().size(), 2u);
}

TEST(BeamDelete, DeletingABeamedStemDissolvesABeamLeftWithOneStemAndUndoRestoresIt) {
    TBeamScore b({{5, 5}});
    CStemChunk* kept = b.Stem(0, 0);
    CBeamChunkData* beam = b.Beam({kept, b.Stem(0, 1)});
    const uint32_t beamId = beam->GetId();
    // Both ids are read while the stem and its beam still exist; after the undo they identify the
    // restored objects.
    const uint32_t stemId = b.Stem(0, 1)->GetId();
    CUndoTransaction& t = b.s.Recording();
    // No Begin or Commit is needed around this call. Removing one of two stems leaves the beam
    // with a single one, so the beam goes too, and one Undo brings back both.
    b.Stem(0, 1)->Delete(&t, 0);
    EXPECT_EQ(b.BeamCount(), 0u);
    EXPECT_EQ(kept->GetBeam(), nullptr);

    ASSERT_TRUE(b.s.score.doc.GetHistory().Undo());
    auto* restored = dynamic_cast<CBeamChunkData*>(b.s.Staff()->FindChunkById(beamId));
    ASSERT_NE(restored, nullptr);
    ASSERT_EQ(restored->GetStems().size(), 2u);
    EXPECT_EQ(restored->GetStems()[0], kept);
    EXPECT_EQ(restored->GetStems()[1]->GetId(), stemId);
    // The stem is fetched from the score again, which shows that the beam holds the very stem now
    // standing in the measure and not another with the same id.
    EXPECT_EQ(restored->GetStems()[1], b.Stem(0, 1));
}

}  // namespace

namespace {

// Keeps the beam lines a segment hands the painter.
class CBeamLinePainter : public qvtest::CRecordingSpannerPainter {
public:
    std::vector<TBeamLine> lines;
    // Keeps the lines in the order they are drawn; the tests below compare that order as well as
    // the values.
    void DrawBeamLines(const TBeamLine& line) override { lines.push_back(line); }
};

TEST(BeamDraw, AMeasureWithoutStemsDrawsTheCommonLinesAcrossAndHalfBeamsStayAtTheirStem) {
    TBeamScore b({{5, 6}, {}, {6}});
    CStemChunk* first = b.Stem(0, 0);
    CStemChunk* second = b.Stem(0, 1);
    CStemChunk* last = b.Stem(2, 0);
    CBeamChunkData* beam = b.Beam({first, second, last});
    beam->LayoutSegments();
    ASSERT_EQ(beam->GetSegments().size(), 3u);
    // Each segment's record as its measure builds it at x 0 of the staff.
    TChunkHitRect rect;
    // The left edge has to be the segment's own start, since the clip and origin checked below are
    // measured from it.
    rect.left = beam->Segment(1)->GetStartX();
    rect.right = 5000;

    CBeamLinePainter middle;
    beam->Segment(1)->DrawWith(middle, rect, 0);
    ASSERT_EQ(middle.lines.size(), 1u);
    // The stems on either side of the empty measure are both sixteenths, so two lines run right
    // across it.
    EXPECT_EQ(middle.lines[0].count, 2);
    EXPECT_EQ(middle.lines[0].clipLeft, rect.left);
    EXPECT_EQ(middle.lines[0].clipRight, 5000);
    // The origin is where the whole beam starts, seen from this segment: its left edge less the
    // length already covered. With the full length and start height beside it, each segment draws
    // its part of one continuous slope and the clip cuts out its own stretch.
    EXPECT_EQ(middle.lines[0].origin, rect.left - beam->Segment(1)->GetLengthBefore());
    EXPECT_EQ(middle.lines[0].length, beam->GetTotalLength());
    EXPECT_EQ(middle.lines[0].base, beam->GetStartHeight());

    // The first measure: one line between the stems; the sixteenth shares both its lines with the
    // sixteenth after the barline, so it needs no half-beam.
    CBeamLinePainter start;
    // The right edge is still 5000 from the middle segment, and the last piece below runs up to
    // it.
    rect.left = beam->Segment(0)->GetStartX();
    beam->Segment(0)->DrawWith(start, rect, 0);
    const int32_t x1 = first->GetX(-1);
    const int32_t x2 = second->GetX(-1);
    std::vector<std::tuple<int32_t, int32_t, int32_t>> pieces;
    for (const auto& line : start.lines) pieces.emplace_back(line.count, line.clipLeft, line.clipRight);
    EXPECT_EQ(pieces, (std::vector<std::tuple<int32_t, int32_t, int32_t>>{{1, x1, x2}, {2, x2, 5000}}));

    // Alone in the measure, a sixteenth after an eighth has its second line as a half-beam.
    beam->DeassociateChunk(&b.s.direct, last);
    beam->LayoutSegments();
    CBeamLinePainter alone;
    rect.left = beam->Segment(0)->GetStartX();
    beam->Segment(0)->DrawWith(alone, rect, 0);
    pieces.clear();
    for (const auto& line : alone.lines) pieces.emplace_back(line.count, line.clipLeft, line.clipRight);
    // 609 * 9 / 8 is 685 in whole numbers. The half-beam is a piece of count 2 over the last 685
    // units before the second stem, drawn after the single line that spans both stems.
    const int32_t hook = 609 * 9 / 8;
    EXPECT_EQ(pieces, (std::vector<std::tuple<int32_t, int32_t, int32_t>>{{1, x1, x2}, {2, x2 - hook, x2}}));
}

}  // namespace

namespace {

TEST(BeamStaff, ABeamFollowsItsMembersToTheirStaffAndGoesWhenTheyLieInTwo) {
    qvtest::TColumnScore score(2, 1);
    CUndoTransaction direct(nullptr, nullptr, &score.doc.GetIdCounter());
    CStemChunk* stems[2][2] = {};
    for (int staff = 0; staff < 2; ++staff) {
        for (int i = 0; i < 2; ++i) {
            auto* event = new CVerticalEventChunk(uint32_t(score.doc.GetIdCounter().Next()));
            event->SetPosition(0x1000 + 0x2000 * i);
            score.Measure(0, staff)->AdoptChunk(std::unique_ptr<CMeasureChunk>(event));
            stems[staff][i] = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, event, 0, 5));
            CNoteChunk::InsertOnStem(&direct, stems[staff][i], qvtest::kMiddleLine);
        }
    }
    // Kept in the first staff, the beam of the second staff's stems moves there.
    CBeamChunkData* moving = CBeamChunkData::CreateInStaff(&direct, score.Staff(0));
    // The members are all in the second staff while the beam is still kept in the first.
    for (CStemChunk* stem : stems[1]) moving->AssociateChunk(&direct, stem);
    moving->MoveToAnchorStaff(&direct);
    EXPECT_EQ(moving->GetStaff(), score.Staff(1));
    // The same object is found in the new staff: the beam is handed over, not made anew.
    EXPECT_EQ(score.Staff(1)->FindChunkById(moving->GetId()), moving);

    CBeamChunkData* split = CBeamChunkData::CreateInStaff(&direct, score.Staff(0));
    split->AssociateChunk(&direct, stems[0][0]);
    // This stem was a member of the moved beam until now. Joining the new beam ends that, which is
    // why it has no beam at all once the new one is gone.
    split->AssociateChunk(&direct, stems[1][0]);
    // Read before the call, which removes the beam because its stems lie in two staves; after that
    // the pointer is no longer used.
    const uint32_t id = split->GetId();
    split->MoveToAnchorStaff(&direct);
    EXPECT_EQ(score.Staff(0)->FindChunkById(id), nullptr);
    EXPECT_EQ(stems[0][0]->GetBeam(), nullptr);
    EXPECT_EQ(stems[1][0]->GetBeam(), nullptr);
}

}  // namespace

namespace {

TEST(BeamLayout, AStemAgainstTheBeamReachesThroughItsLines) {
    TBeamScore b({{5, 6}});
    CStemChunk* up = b.Stem(0, 0);
    CStemChunk* down = b.Stem(0, 1);
    down->SetStemLength(-CStemChunk::kDefaultStemLength);
    CBeamChunkData* beam = b.Beam({up, down});
    // A kneed beam: from above the first note down to below the second, whose stem points down
    // against the beam's up and so passes through both its lines.
    const int32_t middle = qvtest::kMiddleLine * 256;
    beam->SetStartHeight(middle + 0x700);
    beam->SetEndHeight(middle - 0x700);
    beam->LayoutSegments();
    // The stems point opposite ways, and the beam still counts as pointing up.
    EXPECT_FALSE(beam->IsStemDown());
    EXPECT_EQ(up->GetBeamLength(), 0x700);
    // Negative because the stem points down. It covers the 0x700, or 1792, down to the beam's end
    // and then 2 * 375 - 188 = 562 more through the two lines, -2354 in all. The first stem points
    // the beam's own way and stops at exactly 0x700.
    EXPECT_EQ(down->GetBeamLength(), -0x700 - (2 * 375 - 188));
}

}  // namespace
