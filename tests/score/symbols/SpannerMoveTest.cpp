/*
 * Checks that a spanner and the events under it stay linked, and where its anchors go when an
 * event, an anchor or a selection changes. A test builds a small score, puts a spanner between two
 * places given as measure and position, acts on it, then reads back member lists, anchor places or
 * selection marks. RebuildSegments fills the member lists, while a deletion must reach the other
 * side of the link at once. Steps that a test undoes run between Begin and Commit on a recording
 * transaction. The expected positions follow from a measure width of 0x8000.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

#include "score/containers/LayoutStaff.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/symbols/spanners/AccelerandoChunkData.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "tests/score/SpannerTestSupport.h"

namespace {

using qvtest::kFirstEvent;
using qvtest::kSecondEvent;
using qvtest::TSpannerScore;

bool Lists(const CVerticalEventChunk* event, const CScoreObject* spanner) {
    const std::vector<CScoreObject*>& spanners = event->GetSpanners();
    return std::find(spanners.begin(), spanners.end(), spanner) != spanners.end();
}

// Takes a column and a position inside that column's measure for each end. The returned pointer is
// borrowed: the staff's list of long chunks holds the object.
CAccelerandoChunkData* MakeRitenuto(TSpannerScore& s, int startColumn, int32_t start, int endColumn,
                                    int32_t end) {
    return CAccelerandoChunkData::CreateAccelerando(&s.direct, s.Measure(startColumn), start,
                                                    s.Measure(endColumn), end,
                                                    CAccelerandoChunkData::kRitenuto);
}

// An event is a member when it lies between the anchors, across barlines too. The second line runs
// from 0x2000 in column 0 to 0x2000 in column 1, so it misses the first event of column 0 and the
// second of column 1 and keeps the two in between. The third starts one unit after the second
// event of column 1 and has no members.
TEST(TempoLineMembers, TheEventsBetweenTheAnchorsJoinAndListTheLine) {
    struct TCase {
        int startColumn;
        int32_t start;
        int endColumn;
        int32_t end;
        std::vector<std::pair<int, int>> members;  // (column, index) of the member events
    };
    const TCase cases[] = {
        {0, 0x0800, 2, 0x7000, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}},
        {0, 0x2000, 1, 0x2000, {{0, 1}, {1, 0}}},
        {1, kSecondEvent + 1, 1, 0x7000, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.members.size());
        TSpannerScore s(3);
        CAccelerandoChunkData* line = MakeRitenuto(s, c.startColumn, c.start, c.endColumn, c.end);
        line->RebuildSegments();
        // Filled in score order, because the comparison with GetMemberEvents checks the order as
        // well as the contents.
        std::vector<CVerticalEventChunk*> expected;
        for (const auto& [column, index] : c.members) expected.push_back(s.Event(column, index));
        EXPECT_EQ(line->GetMemberEvents(), expected);
        EXPECT_EQ(line->GetMemberCount(), int32_t(expected.size()));
        EXPECT_EQ(line->GetFirstMemberEvent(), expected.empty() ? nullptr : expected.front());
        EXPECT_EQ(line->GetLastMemberEvent(), expected.empty() ? nullptr : expected.back());
        // Visits the events outside the line as well, so one that wrongly lists the line fails
        // too.
        for (int column = 0; column < 3; ++column) {
            for (int index = 0; index < 2; ++index) {
                CVerticalEventChunk* event = s.Event(column, index);
                const bool member = std::find(expected.begin(), expected.end(), event) != expected.end();
                EXPECT_EQ(Lists(event, line), member) << column << " " << index;
            }
        }
        // A second rebuild lists each event once.
        line->RebuildSegments();
        EXPECT_EQ(line->GetMemberEvents(), expected);
        for (CVerticalEventChunk* event : expected) EXPECT_EQ(event->GetSpanners().size(), 1u);
    }
}

// The line has four members. Whichever side is deleted, the other must drop it, or it would keep a
// pointer to an object that has left the score.
TEST(TempoLineMembers, ADeletedEventLeavesTheLineAndADeletedLineLeavesTheEvents) {
    TSpannerScore s(2);
    CAccelerandoChunkData* line = MakeRitenuto(s, 0, 0x0800, 1, 0x7000);
    line->RebuildSegments();
    ASSERT_EQ(line->GetMemberCount(), 4);
    CVerticalEventChunk* second = s.Event(0, 1);
    CVerticalEventChunk* third = s.Event(1, 0);

    // Deleted through undo: the line forgets the event at once, before any rebuild.
    CUndoTransaction& t = s.Recording();
    t.Begin(44000);
    // Delete gives true here, under the recording transaction, while the slur deleted with the
    // direct one in the registration test gives false. So false does not mean that the deletion
    // failed.
    ASSERT_TRUE(second->Delete(&t, 0));
    t.Commit();
    EXPECT_EQ(line->GetMemberCount(), 3);
    EXPECT_EQ(std::count(line->GetMemberEvents().begin(), line->GetMemberEvents().end(), second), 0);
    ASSERT_TRUE(s.score.doc.GetHistory().Undo());
    line->RebuildSegments();
    EXPECT_EQ(line->GetMemberCount(), 4);

    // The line goes: no event keeps it.
    t.Begin(44000);
    ASSERT_TRUE(line->Delete(&t, 0));
    t.Commit();
    EXPECT_TRUE(s.Staff()->GetLongChunks().empty());
    for (int column = 0; column < 2; ++column) {
        for (int index = 0; index < 2; ++index) EXPECT_TRUE(s.Event(column, index)->GetSpanners().empty());
    }
    EXPECT_TRUE(third->GetSpanners().empty());
    ASSERT_TRUE(s.score.doc.GetHistory().Undo());
    // Fetched from the staff again, so the checks hold whether undo restores the same object or
    // makes a new one.
    CLongChunkData* back = s.Staff()->GetLongChunks().front().get();
    back->RebuildSegments();
    EXPECT_EQ(back->GetMemberCount(), 4);
    EXPECT_TRUE(Lists(s.Event(0, 1), back));
}

// The link is made by hand with RegisterSpanner, so the test does not depend on how a rebuild
// picks members. One pass deletes the spanner, the other destroys the event.
TEST(SpannerRegistration, AnEventAndASpannerThatListEachOtherForgetTheOneThatGoes) {
    for (bool spannerGoes : {true, false}) {
        SCOPED_TRACE(spannerGoes);
        TSpannerScore s(1);
        CSlurChunkData* slur = CSlurChunkData::CreateSlur(&s.direct, s.Measure(0), 0x0800, s.Measure(0), 0x7000);
        CVerticalEventChunk* event = s.Event(0, 0);
        event->RegisterSpanner(slur);
        event->RegisterSpanner(slur);
        ASSERT_EQ(event->GetSpanners().size(), 1u);
        if (spannerGoes) {
            ASSERT_FALSE(slur->Delete(&s.direct, 0));
            EXPECT_TRUE(event->GetSpanners().empty());
        } else {
            // TakeChunk hands over the event and reset destroys it. The slur lives on until the
            // score goes at the end of the pass, so its link to the event must be gone before
            // then.
            s.Measure(0)->TakeChunk(event, nullptr).reset();
            // The slur outlives the event and is deleted with the staff.
            ASSERT_EQ(s.Staff()->GetLongChunks().size(), 1u);
        }
    }
}

// MoveStartAnchors acts on spanners that start at the event it is called on. The first event of
// column 0 is the line's first member, so the start anchor goes from 0x0800 to one unit before
// that event. The first event of column 1 is a member too, but not the first one, so its call
// leaves the anchor in column 0.
TEST(TempoLineMembers, TheStartAnchorFollowsTheEventItStartsAt) {
    TSpannerScore s(2);
    CAccelerandoChunkData* line = MakeRitenuto(s, 0, 0x0800, 1, 0x7000);
    line->RebuildSegments();
    // The first event moves its spanner starts to just before it; the line's anchor comes along.
    s.Event(0, 0)->MoveStartAnchors(&s.direct, kFirstEvent - 1, false, false);
    EXPECT_EQ(line->GetStartAnchor()->GetPosition(), kFirstEvent - 1);
    EXPECT_EQ(line->GetEndAnchor()->GetPosition(), 0x7000);
    // An event in the middle starts nothing.
    s.Event(1, 0)->MoveStartAnchors(&s.direct, 0x10, false, false);
    EXPECT_EQ(line->GetStartAnchor()->GetMeasure(), s.Measure(0));
}

// Moving the slur's first and last events keeps its anchors just outside them: the walk between the
// anchors still takes both, so the slur keeps its notes.
TEST(SlurMembers, MovedEndEventsStayUnderTheSlur) {
    // With -0x200 the first event would pass a start anchor left at kFirstEvent - 1, and with
    // 0x200 the last event would pass an end anchor left at kSecondEvent + 1. The slur would then
    // lose a member, so MoveTo has to take the anchor along.
    for (int32_t shift : {0, 0x200, -0x200}) {
        SCOPED_TRACE(shift);
        TSpannerScore s(2);
        CSlurChunkData* slur = CSlurChunkData::CreateSlur(&s.direct, s.Measure(0), kFirstEvent - 1, s.Measure(0),
                                                          kSecondEvent + 1);
        ASSERT_NE(slur, nullptr);
        slur->RebuildSegments();
        ASSERT_EQ(slur->CountMemberEvents(), 2);
        CVerticalEventChunk* first = s.Event(0, 0);
        CVerticalEventChunk* last = s.Event(0, 1);
        first->MoveTo(&s.direct, kFirstEvent + shift);
        last->MoveTo(&s.direct, kSecondEvent + shift);
        slur->RebuildSegments();
        EXPECT_EQ(slur->GetStartAnchor()->GetPosition(), kFirstEvent + shift - 1);
        EXPECT_EQ(slur->GetEndAnchor()->GetPosition(), kSecondEvent + shift + 1);
        EXPECT_EQ(slur->CountMemberEvents(), 2);
        EXPECT_TRUE(slur->StartsAtEvent(first));
        EXPECT_TRUE(slur->EndsAtEvent(last));
    }
}

// Where the anchors of a spanner are: (staff, column, position) each.
std::vector<std::tuple<int32_t, int32_t, int32_t>> AnchorPlaces(const CLongChunkData* data) {
    std::vector<std::tuple<int32_t, int32_t, int32_t>> places;
    for (const CLongChunkEnd* anchor : {data->GetStartAnchor(), data->GetEndAnchor()}) {
        // A missing anchor and one outside a measure both give (-1, -1, -1), so the result has two
        // entries in either case, start first.
        const CMeasure* measure = anchor != nullptr ? anchor->GetMeasure() : nullptr;
        if (measure == nullptr) {
            places.emplace_back(-1, -1, -1);
        } else {
            places.emplace_back(measure->GetStaff()->GetIndex(), measure->GetColumnIndex(),
                                anchor->GetPosition());
        }
    }
    return places;
}

// With both anchors in staff 1, MoveToAnchorStaff replaces the hairpin by a new one there. With
// one anchor moved the ends lie in different staves and the hairpin is deleted; with none moved it
// stays. inFirst and inSecond are the spanner counts expected in staves 0 and 1.
TEST(SpannerRehoming, BothAnchorsInAnotherStaffRemakeTheSpannerThereOneAloneDeletesIt) {
    struct TCase {
        bool moveStart;
        bool moveEnd;
        size_t inFirst;
        size_t inSecond;
    };
    const TCase cases[] = {
        {true, true, 0, 1}, {true, false, 0, 0}, {false, true, 0, 0}, {false, false, 1, 0}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.moveStart << c.moveEnd);
        qvtest::TColumnScore score(2, 3);
        CUndoTransaction& t = score.Transaction();
        // Creation has its own transaction, so the single Undo further down takes back the move
        // and not the hairpin itself.
        t.Begin(44000);
        CHairpinChunkData* hairpin =
            CHairpinChunkData::CreateHairpin(&t, score.Measure(0, 0), 0x0800, score.Measure(2, 0), 0x6000, 2);
        hairpin->ChangeMainProperty(&t, 640);
        t.Commit();
        // Read before the move, which may remove this hairpin; after the second commit the test
        // goes through the staves and no longer uses the pointer.
        const uint32_t id = hairpin->GetId();
        const auto before = AnchorPlaces(hairpin);

        t.Begin(44000);
        if (c.moveStart) hairpin->GetStartAnchor()->ChangeMeasure(&t, score.Measure(0, 1), 0x0800);
        if (c.moveEnd) hairpin->GetEndAnchor()->ChangeMeasure(&t, score.Measure(2, 1), 0x6000);
        // Has to follow both anchor changes: between them it would find the ends in two staves,
        // which is the deleting case.
        hairpin->MoveToAnchorStaff(&t);
        t.Commit();

        EXPECT_EQ(score.Staff(0)->GetLongChunks().size(), c.inFirst);
        EXPECT_EQ(score.Staff(1)->GetLongChunks().size(), c.inSecond);
        if (c.inSecond == 1) {
            auto* moved = dynamic_cast<CHairpinChunkData*>(score.Staff(1)->GetLongChunks().front().get());
            ASSERT_NE(moved, nullptr);
            // A new id, but the kind, the parameter 640 and the columns and positions of the
            // anchors carry over.
            EXPECT_NE(moved->GetId(), id);
            EXPECT_EQ(moved->GetKind(), 2);
            EXPECT_EQ(moved->GetParam(), 640);
            EXPECT_EQ(AnchorPlaces(moved),
                      (std::vector<std::tuple<int32_t, int32_t, int32_t>>{{1, 0, 0x0800}, {1, 2, 0x6000}}));
        }
        if (!c.moveStart && !c.moveEnd) continue;
        // Undo brings the spanner back in its own staff under its id.
        ASSERT_TRUE(score.doc.GetHistory().Undo());
        EXPECT_TRUE(score.Staff(1)->GetLongChunks().empty());
        CLongChunkData* back = score.Staff(0)->FindChunkById(id);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(AnchorPlaces(back), before);
    }
}

// A line of music over some measures; only its ends matter to an anchor's move.
class CLineOf : public CLayoutStaff {
public:
    // Both measures belong to the line. They are borrowed from the test's score, which is declared
    // earlier and so outlives the line.
    CLineOf(CMeasure* first, CMeasure* last) : m_first(first), m_last(last) {}
    int32_t GetXOrigin() const override { return 0; }
    int32_t GetStaffSpace() const override { return 609; }
    int32_t GetRightEnd() const override { return 0; }
    // The lookups find nothing and the other answers are constants, so two lines differ in their
    // first and last measure alone.
    bool FindMeasureX(const CMeasure*, int32_t&) const override { return false; }
    CMeasure* FindColumnAt(int32_t, int32_t&) const override { return nullptr; }
    CMeasure* GetFirstMeasure() const override { return m_first; }
    CMeasure* GetLastMeasure() const override { return m_last; }
    void ForgetRecord(int32_t) override {}
    void MoveSelectedRecords(int32_t, int32_t, int32_t, CUndoTransaction*) override {}

private:
    CMeasure* m_first;
    CMeasure* m_last;
};

// A position outside the measure is carried over by 0x8000: -0x1000 in column 1 becomes 0x7000 in
// column 0, and 0x9000 in column 2 becomes 0x1000 in column 3. 0x10000 becomes 0x8000, the very
// end of column 3. At the edge of the line of music the anchor keeps its measure and takes the
// position as given, even where the staff has a further measure.
TEST(SpannerAnchorMove, APositionOutsideTheMeasureRollsIntoItsNeighbourWithinTheLine) {
    struct TCase {
        const char* name;
        bool start;       // which anchor moves
        int firstOfLine;  // columns of the line
        int lastOfLine;
        int32_t position;
        int column;  // where it ends
        int32_t at;
    };
    // A slur from (1, 0x2000) to (2, 0x6000) on a staff of four measures.
    const TCase cases[] = {
        {"start left into the previous measure", true, 0, 3, -0x1000, 0, 0x7000},
        {"start left out of the line's first measure stays", true, 1, 3, -0x1000, 1, -0x1000},
        {"end right into the next measure", false, 0, 3, 0x9000, 3, 0x1000},
        {"end right onto the next measure's end", false, 0, 3, 0x10000, 3, 0x8000},
        {"end right out of the line's last measure stays", false, 0, 2, 0x9000, 2, 0x9000},
        {"start inside its measure", true, 0, 3, 0x3000, 1, 0x3000},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TSpannerScore s(4, false);
        CSlurChunkData* slur =
            CSlurChunkData::CreateSlur(&s.direct, s.Measure(1), 0x2000, s.Measure(2), 0x6000);
        // Hidden in each case, so the visibility check can tell the one move that lands in column
        // 0 from the others.
        s.Measure(0)->SetVisible(false);
        CLineOf line(s.Measure(c.firstOfLine), s.Measure(c.lastOfLine));
        CUndoTransaction& t = s.Recording();
        t.Begin(44000);
        CLongChunkEnd* anchor = c.start ? slur->GetStartAnchor() : slur->GetEndAnchor();
        anchor->MoveToPosition(&line, c.position, &t);
        t.Commit();
        EXPECT_EQ(anchor->GetMeasure(), s.Measure(c.column));
        EXPECT_EQ(anchor->GetPosition(), c.at);
        // A hidden measure the anchor moves into is shown.
        EXPECT_EQ(s.Measure(0)->IsVisible(), c.column == 0);
        ASSERT_TRUE(s.score.doc.GetHistory().Undo());
        EXPECT_EQ(AnchorPlaces(slur),
                  (std::vector<std::tuple<int32_t, int32_t, int32_t>>{{0, 1, 0x2000}, {0, 2, 0x6000}}));
    }
}

// The start goes no further than 0x6000 - 1 = 0x5FFF and the end no lower than 0x2000 + 1 =
// 0x2001, which keeps the slur from becoming empty or reversed. The limits themselves are accepted
// unchanged.
TEST(SpannerAnchorMove, AnAnchorStopsOneUnitShortOfTheOtherInItsMeasure) {
    struct TCase {
        bool start;
        int32_t position;
        int32_t at;
    };
    // A slur from 0x2000 to 0x6000 in one measure.
    const TCase cases[] = {
        {true, 0x7000, 0x5FFF}, {true, 0x5FFF, 0x5FFF}, {false, 0x1000, 0x2001}, {false, 0x2001, 0x2001}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.position);
        TSpannerScore s(1, false);
        CSlurChunkData* slur =
            CSlurChunkData::CreateSlur(&s.direct, s.Measure(0), 0x2000, s.Measure(0), 0x6000);
        CLineOf line(s.Measure(0), s.Measure(0));
        CLongChunkEnd* anchor = c.start ? slur->GetStartAnchor() : slur->GetEndAnchor();
        anchor->MoveToPosition(&line, c.position, &s.direct);
        EXPECT_EQ(anchor->GetPosition(), c.at);
    }
}

// One marked part is enough to select the data and both anchors: the data itself, the start
// anchor, or the whole measure of the end anchor. A spanner without anchors is not selected even
// when it was preselected.
TEST(SpannerSelection, CommitPreselectionSelectsTheSpannerWithBothAnchors) {
    struct TCase {
        const char* name;
        bool preselected;
        bool startSelected;
        bool endMeasureFlagged;
        bool withAnchors;
        bool selected;
    };
    const TCase cases[] = {
        {"nothing", false, false, false, true, false},
        {"the data preselected", true, false, false, true, true},
        {"the start anchor selected", false, true, false, true, true},
        {"the end anchor's measure preselected whole", false, false, true, true, true},
        {"preselected without anchors", true, false, false, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TSpannerScore s(2, false);
        CHairpinChunkData* hairpin =
            CHairpinChunkData::CreateHairpin(&s.direct, s.Measure(0), 0x1000, s.Measure(1), 0x6000, 1);
        CLongChunkEnd* start = hairpin->GetStartAnchor();
        CLongChunkEnd* end = hairpin->GetEndAnchor();
        if (!c.withAnchors) {
            for (CLongChunkEnd* anchor : {start, end}) {
                // Detached first, so the hairpin no longer refers to the anchor when the next step
                // destroys it.
                hairpin->DetachAnchor(anchor);
                anchor->TakeFromMeasure(nullptr).reset();
            }
            start = end = nullptr;
        }
        if (c.preselected) hairpin->SetPreselected();
        // The qualified name calls the base class version directly, so no override takes part in
        // marking the anchor.
        if (c.startSelected) start->CScoreObject::SetSelected(true);
        // Marks the measure and not the anchor, so the spanner has to look at the measure its end
        // sits in.
        if (c.endMeasureFlagged) s.Measure(1)->SetFlagA();
        EXPECT_EQ(hairpin->CommitPreselection(), c.selected);
        EXPECT_EQ(hairpin->IsSelected(), c.selected);
        if (c.withAnchors) {
            EXPECT_EQ(start->IsSelected(), c.selected);
            EXPECT_EQ(end->IsSelected(), c.selected);
        }
    }
}

}  // namespace
