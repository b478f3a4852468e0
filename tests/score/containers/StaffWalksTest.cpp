/*
 * Checks how a staff is walked chunk by chunk, how it gets its measures, and how its name and its
 * voices' instruments are worked out. The walk tests share a fixture whose middle measure has no
 * events, so each step from the first measure to the last must cross it. The measure tests compare
 * two views of the same object, the staff's measure at a column and the column's measure at a
 * staff index. Where a transaction is used, edits lie between Begin and Commit, and the undo
 * afterwards must restore the earlier state.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/TempoMarkChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/tables/InstrumentNames.h"
#include "tests/score/SpannerTestSupport.h"

namespace {

using qvtest::kFirstEvent;
using qvtest::kSecondEvent;
using qvtest::TSpannerScore;

// One staff of three columns: events at two places in the first and the last measure, the middle
// measure holding a tempo mark only.
class StaffWalksTest : public ::testing::Test {
protected:
    // The edits go through s.direct without Begin or Commit. Each filled measure gets voice 0 at
    // both events and voice 1 at the second event only, so the two voices have different
    // neighbours.
    StaffWalksTest() : s(3, false) {
        for (int column : {0, 2}) {
            for (int32_t position : {kFirstEvent, kSecondEvent}) {
                auto* event = CVerticalEventChunk::InsertInMeasure(&s.direct, s.Measure(column), position);
                CStemChunk::InsertInVoice(&s.direct, event, 0, 4);
                if (position == kSecondEvent) CStemChunk::InsertInVoice(&s.direct, event, 1, 4);
            }
        }
        mark = new CTempoMarkChunk(s.score.doc.GetIdCounter().Next());
        mark->SetPosition(0x2000);
        // The measure takes ownership here; the raw pointer is kept just to compare walk results
        // with it, and stays usable while the measure holds the chunk.
        s.Measure(1)->AdoptChunk(std::unique_ptr<CMeasureChunk>(mark));
    }

    CStaff* Staff() const { return s.Staff(); }
    CDurationChunk* Voice(int column, int index, int voice) const { return s.Event(column, index)->GetVoiceSlot(voice); }

    TSpannerScore s;
    CTempoMarkChunk* mark = nullptr;
};

TEST_F(StaffWalksTest, DurationChunksOfAVoiceAcrossTheMeasures) {
    // A separate score supplies a chunk that lies in none of this staff's measures, for the last
    // case.
    TSpannerScore other(1);
    struct TCase {
        const char* name;
        CDurationChunk* from;
        int32_t voice;
        CDurationChunk* next;
        CDurationChunk* previous;
    };
    // A null start means the first chunk when going forward and the last when going back. For
    // "second voice", the walk from event 1 of measure 0 passes event 0 of measure 2, which has
    // voice 0 only, and lands on event 1 there; backwards nothing is left, as event 0 of measure 0
    // has no voice 1 either. A voice number out of range or a foreign chunk gives null in both
    // directions.
    const TCase cases[] = {
        {"from the start", nullptr, 0, Voice(0, 0, 0), Voice(2, 1, 0)},
        {"within a measure", Voice(0, 0, 0), 0, Voice(0, 1, 0), nullptr},
        {"over the empty measure", Voice(0, 1, 0), 0, Voice(2, 0, 0), Voice(0, 0, 0)},
        {"back over the empty measure", Voice(2, 0, 0), 0, Voice(2, 1, 0), Voice(0, 1, 0)},
        {"second voice", Voice(0, 1, 1), 1, Voice(2, 1, 1), nullptr},
        {"at the end", Voice(2, 1, 0), 0, nullptr, Voice(2, 0, 0)},
        {"voice outside", nullptr, 4, nullptr, nullptr},
        {"chunk of another staff", other.Stem(0, 0, 0), 0, nullptr, nullptr},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(Staff()->GetNextDurationChunk(c.from, c.voice), c.next) << c.name;
        EXPECT_EQ(Staff()->GetPreviousDurationChunk(c.from, c.voice), c.previous) << c.name;
    }
}

TEST_F(StaffWalksTest, RhythmicChunksOfEveryVoiceInTimeOrder) {
    std::vector<CDurationChunk*> seen;
    // The limit of 10 lies above the six expected chunks, so a walk that runs in a circle fails
    // the comparison below instead of hanging the test.
    for (CDurationChunk* chunk = Staff()->GetNextRhythmicChunk(nullptr); chunk != nullptr && seen.size() < 10;
         chunk = Staff()->GetNextRhythmicChunk(chunk)) {
        seen.push_back(chunk);
    }
    // Time comes before voice: both voices of an event are returned, lower voice first, before the
    // next event. That makes 1 + 2 chunks in each filled measure, six in all.
    EXPECT_EQ(seen, (std::vector<CDurationChunk*>{Voice(0, 0, 0), Voice(0, 1, 0), Voice(0, 1, 1), Voice(2, 0, 0),
                                                  Voice(2, 1, 0), Voice(2, 1, 1)}));
}

TEST_F(StaffWalksTest, ChunksAndEventsAcrossTheMeasures) {
    CVerticalEventChunk* last = s.Event(0, 1);
    EXPECT_EQ(Staff()->GetNextVerticalEvent(nullptr), s.Event(0, 0));
    EXPECT_EQ(Staff()->GetNextVerticalEvent(last), s.Event(2, 0));
    EXPECT_EQ(Staff()->GetPreviousVerticalEvent(s.Event(2, 0)), last);
    // As with the voice walk, null going backwards starts from the end of the staff.
    EXPECT_EQ(Staff()->GetPreviousVerticalEvent(nullptr), s.Event(2, 1));
    EXPECT_EQ(Staff()->GetNextVerticalEvent(s.Event(2, 1)), nullptr);
    EXPECT_EQ(Staff()->GetPreviousVerticalEvent(s.Event(0, 0)), nullptr);
    // Chunks of any tag pass through the middle measure; a tag search from the start finds the mark.
    EXPECT_EQ(Staff()->GetNextChunkInStaff(last), mark);
    EXPECT_EQ(Staff()->GetPreviousChunkInStaff(mark), last);
    EXPECT_EQ(Staff()->GetFirstChunkAfter(nullptr, CTempoMarkChunk::kTag), mark);
    // The search begins behind the given chunk, so the mark doesn't find itself, and no second
    // tempo mark follows.
    EXPECT_EQ(Staff()->GetFirstChunkAfter(mark, CTempoMarkChunk::kTag), nullptr);
}

TEST_F(StaffWalksTest, TheFirstVisibleMeasure) {
    // The flag passed to Hide states visibility: false takes the measure out of view and true,
    // used below, brings it back.
    for (int column = 0; column < 3; ++column) s.Measure(column)->Hide(&s.direct, false);
    EXPECT_EQ(Staff()->GetFirstVisibleMeasure(), nullptr);
    s.Measure(1)->Hide(&s.direct, true);
    EXPECT_EQ(Staff()->GetFirstVisibleMeasure(), s.Measure(1));
}

TEST(StaffMeasures, AStaffWithoutMeasuresGetsOneInEveryColumn) {
    qvtest::TColumnScore model(1, 3);
    CStaff* bare = model.manager->InsertStaffAt(model.doc.GetIdCounter().Next(), 0, 1);
    ASSERT_NE(bare, nullptr);
    // Inserting a staff this way makes no measures, which is the state CreateMissingMeasures has
    // to start from.
    ASSERT_EQ(bare->GetMeasure(0), nullptr);
    bare->CreateMissingMeasures();
    for (int column = 0; column < 3; ++column) {
        const CMeasure* measure = bare->GetMeasure(column);
        ASSERT_NE(measure, nullptr) << column;
        // The new staff comes second, so its measure is entry 1 of the column, next to entry 0 of
        // the staff that was there before.
        EXPECT_EQ(measure, model.Column(column)->GetMeasure(1));
        EXPECT_EQ(measure->GetStaff(), bare);
        EXPECT_NE(measure->GetId(), model.Measure(column, 0)->GetId());
    }
    // A second call must leave existing measures alone; the same pointer shows that the measure
    // was not replaced.
    const CMeasure* kept = bare->GetMeasure(1);
    bare->CreateMissingMeasures();
    EXPECT_EQ(bare->GetMeasure(1), kept);
}

TEST(StaffMeasures, MeasuresMadeThroughTheTransactionGoWithTheUndo) {
    qvtest::TColumnScore model(1, 3);
    CStaff* bare = model.manager->InsertStaffAt(model.doc.GetIdCounter().Next(), 0, 1);
    CUndoTransaction& t = model.Transaction();
    std::vector<CMeasure*> created;
    t.Begin(44000);
    // Column 1 is filled first on purpose. CreateMeasures then has only columns 0 and 2 left, so
    // the list ends with three entries, not four, and its first entry is the measure of column 1.
    ASSERT_NE(bare->CreateMeasureAt(1, &t, &created), nullptr);
    bare->CreateMeasures(&t, &created);
    t.Commit();
    ASSERT_EQ(created.size(), 3u);
    EXPECT_EQ(created[0], bare->GetMeasure(1));
    for (int column = 0; column < 3; ++column) EXPECT_EQ(model.Column(column)->GetMeasure(1), bare->GetMeasure(column));
    // A column keeps its measure; a column outside makes none.
    EXPECT_EQ(bare->CreateMeasureAt(2, &t, &created), bare->GetMeasure(2));
    EXPECT_EQ(bare->CreateMeasureAt(3, &t, &created), nullptr);
    EXPECT_EQ(created.size(), 3u);
    // The staff was inserted without the transaction, so what this undo has to take back is the
    // three measures, from the columns' lists too.
    ASSERT_TRUE(model.doc.GetHistory().Undo());
    for (int column = 0; column < 3; ++column) EXPECT_EQ(model.Column(column)->GetMeasure(1), nullptr) << column;
}

TEST(StaffMeasures, StavesInsertedAfterAStaffOrAtTheEndOfThePart) {
    qvtest::TColumnScore model(2, 3);
    CUndoTransaction& t = model.Transaction();
    CStaff* model0 = model.Staff(0);
    model0->SetName("Cello");
    model0->SetBracketing(0x107);
    struct TCase {
        const char* name;
        // The insertion is wrapped in a function so that it runs inside the loop, between Begin
        // and Commit, and not while the table is being built.
        std::function<CStaff*()> insert;
        int32_t index;
    };
    const TCase cases[] = {
        {"after the first", [&] { return model.manager->InsertStaffAfter(&t, model0); }, 1},
        {"at the top", [&] { return model.manager->InsertStaffAfter(&t, nullptr); }, 0},
        {"at the end for a column", [&] { return model.Column(1)->InsertStaffMeasures(&t, model0, 2); }, 2},
    };
    for (const TCase& c : cases) {
        t.Begin(44000);
        CStaff* staff = c.insert();
        t.Commit();
        ASSERT_NE(staff, nullptr) << c.name;
        EXPECT_EQ(staff->GetIndex(), c.index) << c.name;
        EXPECT_FALSE(staff->IsOssia()) << c.name;
        ASSERT_EQ(model.manager->GetStaffCount(), 3) << c.name;
        for (int column = 0; column < 3; ++column) {
            ASSERT_NE(staff->GetMeasure(column), nullptr) << c.name;
            EXPECT_EQ(model.Column(column)->GetMeasure(c.index), staff->GetMeasure(column)) << c.name;
        }
        // Only the insertion through a column is given model0 as a pattern: name and bracketing
        // must match those set above, though the call was made on one column and still filled all
        // three.
        if (c.index == 2) {
            EXPECT_EQ(staff->GetInstrumentIndex(), 2);
            EXPECT_EQ(staff->GetName(), "Cello");
            EXPECT_EQ(staff->GetBracketing(), 0x107u);
        }
        // Each case undoes its own insertion, so the next one starts again from two staves with
        // model0 on top, as the expected indices require.
        ASSERT_TRUE(model.doc.GetHistory().Undo()) << c.name;
        EXPECT_EQ(model.manager->GetStaffCount(), 2) << c.name;
        EXPECT_EQ(model.Staff(0), model0) << c.name;
    }
}

// A staff score whose templates 0 and 1 are an oboe (program 68) and a flute.
struct TNamedStaff {
    qvtest::TColumnScore model{1, 1};
    CInstrumentTemplateTable table;

    TNamedStaff() {
        // The table is edited as a copy and has no effect on the score until
        // SetInstrumentTemplates hands it back, so names and programs must be set before that
        // call.
        table = model.doc.GetScore()->GetInstrumentTemplates();
        const char* names[][2] = {{"Oboe", "Ob."}, {"Flute", "Fl."}};
        for (int i = 0; i < 2; ++i) {
            table.GetTemplate(i)->SetName(names[i][0]);
            table.GetTemplate(i)->SetAbbreviation(names[i][1]);
        }
        table.GetTemplate(0)->program = 68;
        table.GetTemplate(1)->program = 73;
        model.doc.GetScore()->SetInstrumentTemplates(table);
        Staff()->SetInstrumentIndex(0);
    }
    CStaff* Staff() const { return model.Staff(0); }
};

TEST(StaffNames, TheTemplatesNameIsFollowedNotStored) {
    TNamedStaff named;
    ASSERT_GE(named.table.GetCount(), 2);
    CStaff* staff = named.Staff();
    staff->ChangeNameAndAbbreviation(nullptr, "Oboe", "Ob.");
    // A name equal to the template's is kept as an empty raw name, which lets the staff take over
    // "Flute" and "Fl." when template 1 is applied.
    EXPECT_EQ(staff->GetRawName(), "");
    EXPECT_EQ(staff->GetRawAbbreviation(), "");
    staff->ApplyTemplate(nullptr, 1);
    EXPECT_EQ(staff->GetName(), "Flute");
    EXPECT_EQ(staff->GetAbbreviation(), "Fl.");
    // Another case is a name of the staff's own.
    staff->ChangeNameAndAbbreviation(nullptr, "flute", "Fl.");
    // Name and abbreviation are judged separately. "flute" differs from "Flute" and is stored,
    // while "Fl." matches and stays empty, so after the change back to template 0 the name remains
    // and the abbreviation becomes "Ob.".
    EXPECT_EQ(staff->GetRawName(), "flute");
    EXPECT_EQ(staff->GetRawAbbreviation(), "");
    staff->ApplyTemplate(nullptr, 0);
    EXPECT_EQ(staff->GetName(), "flute");
    EXPECT_EQ(staff->GetAbbreviation(), "Ob.");
}

TEST(StaffNames, AVoiceIsNamedByItsOwnProgramOrTheTemplate) {
    TNamedStaff named;
    CStaff* staff = named.Staff();
    // The template's own program makes the voice follow the staff.
    staff->ChangeVoiceInstrument(nullptr, 1, 68);
    EXPECT_TRUE(staff->VoiceFollowsStaffProgram(1));
    staff->ChangeVoiceInstrument(nullptr, 2, 40);
    EXPECT_EQ(staff->GetVoiceProgram(2), 40);
    // Voice 1 takes the template's name; voice 2, with program 40, takes its name from the
    // instrument list for the table's name set.
    EXPECT_EQ(staff->GetVoiceInstrumentName(1), "Oboe");
    EXPECT_EQ(staff->GetVoiceInstrumentName(2), GetInstrumentName(40, named.table.GetInstrumentNameSet()));
    // Rules out that the list's name happens to equal the template's, which would make the check
    // above prove nothing.
    EXPECT_NE(staff->GetVoiceInstrumentName(2), "Oboe");
}

}  // namespace
