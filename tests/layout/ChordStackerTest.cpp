#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "layout/ChordStacker.h"
#include "layout/SpacingServices.h"
#include "score/containers/Score.h"
#include "tests/layout/SpacingTestSupport.h"

namespace {

using qvtest::Step;
using qvtest::TVoicePlan;

class ChordStacking : public ::testing::Test {
protected:
    void SetUp() override { Stacked(m_score); }
    // The score's columns are stacked through the layout services attached to it.
    void Stacked(qvtest::TColumnScore& score) { score.doc.GetScore()->AttachLayout(&m_services); }

    CSpacingServices m_services;
    qvtest::TColumnScore m_score{1, 2};
    qvtest::CEventBuilder m_build{m_score};

    CMeasure* M(int column = 0) const { return m_score.Measure(column, 0); }
    static CStemChunk* StemOf(CVerticalEventChunk* event, int32_t slot) {
        return dynamic_cast<CStemChunk*>(event->GetVoiceSlot(slot));
    }
    static std::vector<int32_t> AccidentalColumns(CVerticalEventChunk* event, int32_t slot) {
        std::vector<int32_t> columns;
        CStemChunk* stem = StemOf(event, slot);
        for (int32_t i = stem->GetNoteCount() - 1; i >= 0; --i)
            columns.push_back(stem->GetNoteAt(i)->GetAccidentalColumn());
        return columns;
    }
};

// Accidental columns of the heads of one up stem, highest head first; each column counts quarters
// of a notehead width left of the event's place.
struct TAccidentalCase {
    const char* name;
    std::vector<int32_t> pitches;
    uint8_t accidental;
    std::vector<int32_t> columns;
    size_t distinct;
};

TEST_F(ChordStacking, AccidentalsTakeColumnsByHowTheyOverlap) {
    const std::vector<TAccidentalCase> cases = {
        // A sharp reaches three steps either way: on a chord of thirds each overlaps the next.
        {"three sharps on thirds", {Step(0), Step(2), Step(4)}, CNoteChunk::kSharp, {-1, -5, -9}, 3},
        {"two sharps an octave apart", {Step(0), Step(7)}, CNoteChunk::kSharp, {-1, -1}, 1},
        {"one flat", {Step(3)}, CNoteChunk::kFlat, {-1}, 1},
    };
    for (const TAccidentalCase& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TColumnScore score(1, 1);
        Stacked(score);
        qvtest::CEventBuilder build(score);
        CVerticalEventChunk* event =
            build.Event(score.Measure(0, 0), 1000, {{0, 4, c.pitches, c.accidental}});
        EXPECT_EQ(AccidentalColumns(event, 0), c.columns);
        EXPECT_EQ(StemOf(event, 0)->GetXOffset(), 0);
        const std::vector<int32_t> columns = AccidentalColumns(event, 0);
        EXPECT_EQ(std::set<int32_t>(columns.begin(), columns.end()).size(), c.distinct);
    }
}

TEST_F(ChordStacking, EventsThatCannotBeArrangedKeepOffsetZero) {
    // A chord alone, a stem without heads, two voices on one step.
    CVerticalEventChunk* chord = m_build.Event(M(), 1000, {{0, 4, {Step(0), Step(4)}}});
    EXPECT_EQ(StemOf(chord, 0)->GetXOffset(), 0);

    CVerticalEventChunk* empty = m_build.Event(M(), 8000, {{0, 4, {}}, {1, 4, {Step(2)}}});
    auto* bare = new CStemChunk(m_build.NextId(), 4);
    bare->SetVoice(2);
    empty->AddVoice(std::unique_ptr<CDurationChunk>(bare));
    empty->GetVoiceSlot(0)->SetXOffset(7);
    empty->Restack();
    for (int32_t slot = 0; slot < 3; ++slot) {
        if (empty->GetVoiceSlot(slot) != nullptr)
            EXPECT_EQ(empty->GetVoiceSlot(slot)->GetXOffset(), 0) << slot;
    }
}

TEST_F(ChordStacking, RestAfterAChordStandsClearOfItsHead) {
    // A down stem's head lies right of the stem and fills its step and the steps beside it.
    CVerticalEventChunk* event = m_build.Event(M(), 1000, {{0, 4, {Step(4)}, 0, true}, {1, 2, {}}});
    auto* rest = dynamic_cast<CRestChunk*>(event->GetVoiceSlot(1));
    ASSERT_NE(rest, nullptr);
    rest->SetPosition(Step(4));
    event->Restack();
    EXPECT_EQ(event->GetVoiceSlot(0)->GetXOffset(), 0);
    EXPECT_EQ(rest->GetXOffset(), 4);
}

// A down stem in voice 0 with its head at step 4, right of the stem; an up stem in voice 1, whose
// head lies left of it.
TEST_F(ChordStacking, AnUpperVoiceSharesAUnisonHeadAndStandsClearOfASecond) {
    struct TCase {
        const char* name;
        int32_t upperPitch;
        int32_t offset;
    };
    for (const TCase& c : {TCase{"unison", Step(4), 0}, TCase{"second above", Step(5), 4}}) {
        SCOPED_TRACE(c.name);
        qvtest::TColumnScore score(1, 1);
        Stacked(score);
        qvtest::CEventBuilder build(score);
        CVerticalEventChunk* event =
            build.Event(score.Measure(0, 0), 1000, {{0, 4, {Step(4)}, 0, true}, {1, 4, {c.upperPitch}}});
        EXPECT_EQ(event->GetVoiceSlot(0)->GetXOffset(), 0);
        EXPECT_EQ(event->GetVoiceSlot(1)->GetXOffset(), c.offset);
    }
}

TEST_F(ChordStacking, AnUnbeamedFlagBlocksTheNextVoiceAndABeamDoesNot) {
    // Voice 0: an eighth pointing up from the bottom line, its flag over steps 2..6. Voice 1: a
    // quarter pointing down from step 4.
    const std::vector<TVoicePlan> voices = {{0, 5, {Step(0)}}, {1, 4, {Step(4)}, 0, true}};
    CVerticalEventChunk* flagged = m_build.Event(M(0), 1000, voices);
    EXPECT_EQ(flagged->GetVoiceSlot(0)->GetXOffset(), 0);
    // Clear of the flag: the stem's quarter-column 4 plus the flag's 6.
    EXPECT_EQ(flagged->GetVoiceSlot(1)->GetXOffset(), 10);

    CVerticalEventChunk* first = m_build.Event(M(1), 1000, voices);
    CVerticalEventChunk* second = m_build.Event(M(1), 20000, {{0, 5, {Step(0)}}});
    CUndoTransaction direct(&m_score.doc, nullptr, &m_score.doc.GetIdCounter());
    direct.Begin(0);
    M(1)->CreateBeam(&direct, {first->GetVoiceSlot(0), second->GetVoiceSlot(0)});
    direct.Commit();
    ASSERT_TRUE(first->GetVoiceSlot(0)->IsBeamed());
    first->Restack();
    // Clear of the stem line only.
    EXPECT_EQ(first->GetVoiceSlot(1)->GetXOffset(), 5);
}

// A head on the first or last step the rows reach: the steps beside it lie outside the rows.
TEST_F(ChordStacking, HeadsAtTheEdgeOfTheRowsStayInside) {
    struct TEdge {
        const char* name;
        int32_t pitch;
        bool last;
    };
    for (const TEdge& edge : {TEdge{"top", CChordStacker::kHighestRow - 1, true},
                              TEdge{"bottom", CChordStacker::kLowestRow, false}}) {
        SCOPED_TRACE(edge.name);
        qvtest::TColumnScore score(1, 1);
        Stacked(score);
        qvtest::CEventBuilder build(score);
        CVerticalEventChunk* event = build.Event(score.Measure(0, 0), 1000, {{0, 4, {edge.pitch}, 0, true}});
        CChordStacker stacker(*event);
        stacker.Arrange();
        const std::vector<TStackRow>& rows = stacker.GetRows();
        ASSERT_EQ(static_cast<int32_t>(rows.size()), stacker.GetTopRow() - stacker.GetBottomRow());
        const TStackRow& own = edge.last ? rows.back() : rows.front();
        EXPECT_EQ(own.head, StemOf(event, 0)->GetNoteAt(0));
        EXPECT_EQ(own.extent, 4);
    }
}

// Four voices of clustered cautionary double flats stack their accidentals more than 128 quarters of a
// head left of the event: the furthest keeps the leftmost column a head holds, still left of its head.
TEST_F(ChordStacking, AccidentalsCrowdedPastTheColumnRangeStayLeftOfTheirHeads) {
    const uint8_t flat = CNoteChunk::kDoubleFlat + CNoteChunk::kParenthesized;
    qvtest::TColumnScore score(1, 1);
    Stacked(score);
    qvtest::CEventBuilder build(score);
    CVerticalEventChunk* event = build.Event(
        score.Measure(0, 0), 1000,
        {{0, 4, {Step(-77), Step(-75), Step(-74), Step(-73), Step(-71), Step(-70), Step(-91), Step(-72), Step(-90), Step(-95)}, flat},
         {1, 4, {Step(-85), Step(-83), Step(-82), Step(-81), Step(-98)}, flat, true},
         {2, 4, {Step(-88), Step(-89), Step(-87), Step(29), Step(-92)}, flat},
         {3, 4, {Step(-93), Step(-42), Step(-96), Step(-97), Step(-43)}, flat, true}});
    int32_t leftmost = 0;
    for (int32_t slot = 0; slot < CVerticalEventChunk::kVoices; ++slot) {
        const CStemChunk* stem = StemOf(event, slot);
        for (int32_t i = 0; i < stem->GetNoteCount(); ++i) {
            const CNoteChunk* head = stem->GetNoteAt(i);
            EXPECT_LT(head->GetAccidentalColumn(), head->GetHeadColumn()) << slot << " " << i;
            leftmost = std::min(leftmost, head->GetAccidentalColumn());
        }
    }
    EXPECT_EQ(leftmost, -128);
}

}  // namespace
