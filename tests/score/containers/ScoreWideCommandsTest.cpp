// The score-wide commands that reach every staff, column or measure of every part.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/gdi/MonoBitmap.h"
#include "score/containers/LayoutServices.h"
#include "score/containers/Measure.h"
#include "score/containers/MidiSyncObject.h"
#include "score/symbols/marks/ArpeggioChunk.h"
#include "score/symbols/text/GuitarChordChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/TempoMarkChunk.h"
#include "score/symbols/text/TextChunk.h"
#include "score/symbols/text/TextData.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/TrillChunkData.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "tests/score/RecordingLayout.h"
#include "tests/score/SpannerTestSupport.h"
#include "tests/score/ops/UndoOracle.h"

namespace {

using qvtest::kMiddleLine;

// A vertical event with one stem whose notes have the velocities.
CVerticalEventChunk* EventWith(CUndoTransaction* t, CMeasure* measure, int32_t position,
                               const std::vector<int32_t>& velocities) {
    auto* event = CVerticalEventChunk::InsertInMeasure(t, measure, position);
    auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(t, event, 0, 5));
    // Each note takes the next pitch up from the middle line, so the notes of one stem never share
    // a pitch: {80, 90} gives two neighbouring notes. An empty list would leave a stem without
    // notes.
    int32_t pitch = kMiddleLine;
    for (int32_t velocity : velocities) CNoteChunk::InsertOnStem(t, stem, pitch++)->SetVelocityUndoable(t, velocity);
    return event;
}

// Places a metronome mark without a transaction, so the setup leaves no undo step behind. The
// measure takes ownership of the mark and the returned pointer is borrowed, valid as long as the
// mark stays in the measure.
CTempoMarkChunk* MarkAt(qvtest::TColumnScore& score, CMeasure* measure, int32_t position, int32_t quarters) {
    auto* mark = new CTempoMarkChunk(score.doc.GetIdCounter().Next());
    mark->SetPosition(position);
    measure->AdoptChunk(std::unique_ptr<CMeasureChunk>(mark));
    // Value 4 without dots is the plain quarter, so the tempo read back by GetQuarterTempo equals
    // the number passed in. The last argument makes the mark a shown one.
    mark->SetTempo(4, 0, quarters, true);
    return mark;
}

// Lists the names on the undo side of the history. Comparing the result with a one-element list
// checks two things at once: the name of the step and that exactly one step was recorded.
std::vector<std::string> UndoNames(CUndoHistory& history) {
    std::vector<std::string> names;
    history.FillUndoRedoList(names, kCommandEditUndo);
    return names;
}

// Two staves, two columns; each staff's first measure holds soft and loud events and slow and
// fast metronome marks, so that a change shows on every staff.
struct TDynamicsScore {
    // Must stay declared before the transaction, which takes the id counter of this score's
    // document while the members are being initialized.
    qvtest::TColumnScore score{2, 2};
    // Used for the setup only. It records nothing in the document's history, which the cases rely
    // on when they expect a single step or none at all.
    CUndoTransaction direct{nullptr, nullptr, &score.doc.GetIdCounter()};
    // These vectors are indexed by staff, since the constructor pushes one entry for each staff in
    // turn.
    std::vector<CVerticalEventChunk*> soft, loud, even;
    std::vector<CTempoMarkChunk*> slow, fast;

    TDynamicsScore() {
        for (int staff = 0; staff < 2; ++staff) {
            CMeasure* measure = score.Measure(0, staff);
            soft.push_back(EventWith(&direct, measure, 1000, {40}));
            loud.push_back(EventWith(&direct, measure, 5000, {100}));
            // This event sits in the second column and already averages 85, the velocity that a
            // reset gives to the others.
            even.push_back(EventWith(&direct, score.Measure(1, staff), 1000, {80, 90}));
            slow.push_back(MarkAt(score, measure, 2000, 60));
            fast.push_back(MarkAt(score, measure, 6000, 180));
        }
    }
    CScore& Score() { return *score.doc.GetScore(); }
};

// Each case runs one command on a newly built score, checks both staves, then undoes it and
// compares the part with its state before. The commands get a transaction that the caller has not
// begun, so the single named step comes from the command itself.
TEST(ScoreWideCommandsTest, VelocityAndTempoCommandsReachEveryStaffInOneNamedStep) {
    struct Case {
        const char* name;
        std::function<bool(CScore&, CUndoTransaction&)> command;
        // Text that the undo list must show after the command has run.
        const char* step;
        // Called once for each staff, so a command that stopped after the first staff would fail
        // at index 1.
        std::function<void(TDynamicsScore&, int staff)> expect;
    };
    const Case cases[] = {
        {"compress velocities", [](CScore& s, CUndoTransaction& t) { return s.ChangeVelocity(&t, 0.5); },
         "Change velocity",
         [](TDynamicsScore& d, int i) {
             // A factor of 0.5 pulls the extremes together: the soft note rises from 40 to 55 and
             // the loud one falls from 100 to 86.
             EXPECT_EQ(d.soft[i]->GetAverageVelocity(), 55);
             EXPECT_EQ(d.loud[i]->GetAverageVelocity(), 86);
         }},
        {"reset velocities", [](CScore& s, CUndoTransaction& t) { return s.ResetVelocity(&t); }, "Change velocity",
         [](TDynamicsScore& d, int i) {
             // A reset brings both events to 85, whatever their distance from it: 40 goes up and
             // 100 comes down.
             EXPECT_EQ(d.soft[i]->GetAverageVelocity(), 85);
             EXPECT_EQ(d.loud[i]->GetAverageVelocity(), 85);
         }},
        {"scale tempo marks", [](CScore& s, CUndoTransaction& t) { return s.ScaleTempoMarks(&t, 0.5); }, "Edit tempo",
         [](TDynamicsScore& d, int i) {
             // The slow mark rises from 60 to 90 and the fast one drops from 180 to 151, so the
             // marks move toward each other instead of being multiplied by the factor.
             EXPECT_EQ(d.slow[i]->GetQuarterTempo(), 90);
             EXPECT_EQ(d.fast[i]->GetQuarterTempo(), 151);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDynamicsScore d;
        CUndoHistory& history = d.score.doc.GetHistory();
        // Taken after the setup and before the command, as the reference for the comparison after
        // the undo.
        const std::vector<uint8_t> before = qvtest::PartRecords(*d.score.part);
        EXPECT_TRUE(c.command(d.Score(), d.score.Transaction()));
        for (int staff = 0; staff < 2; ++staff) c.expect(d, staff);
        EXPECT_EQ(UndoNames(history), std::vector<std::string>{c.step});
        // A single undo has to bring back both staves, because the command recorded them as one
        // step. It is asserted since the checks after it mean nothing if the undo did not run.
        ASSERT_TRUE(history.Undo());
        EXPECT_TRUE(qvtest::SameRecords(qvtest::PartRecords(*d.score.part), before));
        // The record comparison covers the whole part. These two reads confirm with plain numbers
        // that the second staff is back at its setup values of 40 and 60.
        EXPECT_EQ(d.soft[1]->GetAverageVelocity(), 40);
        EXPECT_EQ(d.slow[1]->GetQuarterTempo(), 60);
    }
}

TEST(ScoreWideCommandsTest, CommandsThatChangeNothingAnswerFalse) {
    // One score serves the whole test, so the order counts: the calls with factor 1.0 come first,
    // while the history is still empty.
    TDynamicsScore d;
    CUndoTransaction& t = d.score.Transaction();
    EXPECT_FALSE(d.Score().ChangeVelocity(&t, 1.0));
    EXPECT_FALSE(d.Score().ScaleTempoMarks(&t, 1.0));
    // Answering false also has to mean that no empty step was left in the history.
    EXPECT_FALSE(d.score.doc.GetHistory().CanUndo());
    // Notes of 80 and 90 average 85: their event is left as it is.
    EXPECT_TRUE(d.Score().ResetVelocity(&t));
    std::vector<int32_t> velocities;
    // EventWith put its stem in voice 0, so the notes are found in that slot. They are read one by
    // one because the average alone would still be 85 if both had been set to 85.
    const auto* stem = static_cast<CStemChunk*>(d.even[0]->GetVoiceSlot(0));
    for (CNoteChunk* note = stem->GetFirstNote(); note != nullptr; note = stem->GetNextNote(note))
        velocities.push_back(note->GetStoredVelocity());
    EXPECT_EQ(velocities, (std::vector<int32_t>{80, 90}));
    // After the first reset the soft and loud events stand at 85 as well, so a second one finds
    // nothing to change.
    EXPECT_FALSE(d.Score().ResetVelocity(&t));
}

// Two parts, each with an event holding a stem, a rest and an arpeggio, and two texts of which the
// first is preselected.
struct TTwoPartScore {
    // Starts with one part of one staff and one column; the constructor adds the second part. As
    // in the dynamics fixture, it has to precede the transaction that uses its id counter.
    qvtest::TColumnScore score{1, 1};
    CUndoTransaction direct{nullptr, nullptr, &score.doc.GetIdCounter()};
    struct TSymbols {
        CStemChunk* stem;
        CDurationChunk* rest;
        CArpeggioChunk* arpeggio;
        CTextChunk* selected;
        CTextChunk* other;
        // The arpeggio's spread at creation, kept so that the undo can be checked without assuming
        // a default.
        int32_t spread;
    };
    std::vector<TSymbols> parts;

    TTwoPartScore() {
        // The second part is given one staff and one column by hand, matching the first, so that
        // the loop below can address measure 0 of system 0 in both.
        auto second = std::make_unique<CPart>(score.doc.GetIdCounter().Next());
        second->InitEmpty(score.doc.GetScore());
        second->GetSystemManager()->InsertStaffAt(0, 0, 0);
        second->GetSystemManager()->InsertSystemRaw(0, CSystem::kDefaultWidth, 1);
        // Ownership moves to the score here, so the local pointer is empty afterwards and the part
        // is reached through GetPart.
        score.doc.GetScore()->AppendPart(std::move(second));
        for (int p = 0; p < 2; ++p) {
            CMeasure* measure = score.doc.GetScore()->GetPart(p)->GetSystemManager()->GetSystem(0)->GetMeasure(0);
            auto* event = CVerticalEventChunk::InsertInMeasure(&direct, measure, 1000);
            auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, event, 0, 5));
            CNoteChunk::InsertOnStem(&direct, stem, kMiddleLine);
            // The rest shares the event with the stem but stands in voice 1, so a command that
            // filters by kind must tell two durations at the same position apart.
            CDurationChunk* rest = CRestChunk::InsertInVoice(&direct, event, 1, 5);
            CArpeggioChunk* arpeggio = CArpeggioChunk::InsertArpeggio(&direct, event, 0);
            CTextChunk* selected = CTextChunk::InsertText(&direct, measure, 3000);
            CTextChunk* other = CTextChunk::InsertText(&direct, measure, 6000);
            // Only this text is marked. The other one shows whether a command for selected texts
            // leaves its neighbours alone.
            selected->SetPreselected();
            parts.push_back({stem, rest, arpeggio, selected, other, arpeggio->GetSpread()});
        }
    }
};

// Each case runs one command on a fresh two-part score and checks the symbols of both parts. Here
// the caller begins and commits the transaction around the command, and one undo must take back
// the change in both parts.
TEST(ScoreWideCommandsTest, SymbolCommandsReachEveryPart) {
    struct Case {
        const char* name;
        std::function<void(CScore&, CUndoTransaction&)> command;
        std::function<void(const TTwoPartScore::TSymbols&)> expect;
    };
    const Case cases[] = {
        {"arpeggio style", [](CScore& s, CUndoTransaction& t) { s.SetArpeggioStyle(&t, 7); },
         [](const TTwoPartScore::TSymbols& p) { EXPECT_EQ(p.arpeggio->GetSpread(), 7); }},
        {"stems only", [](CScore& s, CUndoTransaction& t) { s.SetDurationParams(&t, CDurationChunk::kParamFermata, 1, true, false); },
         [](const TTwoPartScore::TSymbols& p) {
             // The last two arguments choose stems and rests separately. With true and false the
             // fermata reaches the stem in voice 0, while the rest in voice 1 stays at 0.
             EXPECT_EQ(p.stem->GetParam(CDurationChunk::kParamFermata), 1);
             EXPECT_EQ(p.rest->GetParam(CDurationChunk::kParamFermata), 0);
         }},
        {"rests only", [](CScore& s, CUndoTransaction& t) { s.SetDurationParams(&t, CDurationChunk::kParamFermata, 1, false, true); },
         [](const TTwoPartScore::TSymbols& p) {
             // The reverse choice, false and true: now the rest gets the fermata and the stem
             // keeps 0.
             EXPECT_EQ(p.stem->GetParam(CDurationChunk::kParamFermata), 0);
             EXPECT_EQ(p.rest->GetParam(CDurationChunk::kParamFermata), 1);
         }},
        {"style of the selected texts", [](CScore& s, CUndoTransaction& t) { s.SetTextStyleOfSelectedTexts(&t, 3); },
         [](const TTwoPartScore::TSymbols& p) {
             EXPECT_EQ(p.selected->GetText().GetStyle(), 3);
             EXPECT_NE(p.other->GetText().GetStyle(), 3);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTwoPartScore model;
        CUndoTransaction& t = model.score.Transaction();
        t.Begin(44000);
        c.command(*model.score.doc.GetScore(), t);
        t.Commit();
        for (const auto& part : model.parts) c.expect(part);
        ASSERT_TRUE(model.score.doc.GetHistory().Undo());
        for (const auto& part : model.parts) {
            // These checks run after every case, so they also show that a command left no trace in
            // the symbols it was not meant for.
            EXPECT_EQ(part.arpeggio->GetSpread(), part.spread);
            EXPECT_EQ(part.stem->GetParam(CDurationChunk::kParamFermata), 0);
            // Both texts were created in the same way and the second is never selected, so its
            // style serves as the original value of the first.
            EXPECT_EQ(part.selected->GetText().GetStyle(), part.other->GetText().GetStyle());
        }
    }
}

TEST(ScoreWideCommandsTest, AutoBeamsLeaveOssiaStavesAlone) {
    qvtest::TColumnScore score(1, 1);
    CUndoTransaction direct(nullptr, nullptr, &score.doc.GetIdCounter());
    CStaff* ossia = score.manager->CreateStaff(&direct, 2, 1);
    ASSERT_NE(ossia, nullptr);
    // Two eighths on each staff: one beam group of a quarter.
    auto eighths = [&](CMeasure* measure) {
        std::vector<CStemChunk*> stems;
        for (int32_t position : {100, 3100}) {
            auto* event = CVerticalEventChunk::InsertInMeasure(&direct, measure, position);
            stems.push_back(static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, event, 0, 5)));
            CNoteChunk::InsertOnStem(&direct, stems.back(), kMiddleLine);
        }
        // Run once both events are in the measure, so that the times cover the complete voice.
        measure->ComputeVoiceTimes(false);
        return stems;
    };
    const std::vector<CStemChunk*> regular = eighths(score.Staff(0)->GetMeasure(0));
    const std::vector<CStemChunk*> above = eighths(ossia->GetMeasure(0));
    CScore& s = *score.doc.GetScore();

    EXPECT_TRUE(s.ApplyAutoBeams(&direct));
    ASSERT_NE(regular[0]->GetBeam(), nullptr);
    // Comparing the pointers shows that the two stems share one beam; two separate beams would
    // also pass the check for null.
    EXPECT_EQ(regular[0]->GetBeam(), regular[1]->GetBeam());
    EXPECT_EQ(above[0]->GetBeam(), nullptr);
    EXPECT_EQ(above[1]->GetBeam(), nullptr);

    // A default-built score offers nothing to beam, so the answer is false and a null transaction
    // will do.
    CScore empty;
    EXPECT_FALSE(empty.ApplyAutoBeams(nullptr));
}

// Refreshing leaves an undoable change only when some text carries the style asked for, even
// though the style number itself stays the same.
TEST(ScoreWideCommandsTest, TextsOfAStyleAreSetAgainAsOneChange) {
    TTwoPartScore model;
    const int32_t style = model.parts[1].other->GetText().GetStyle();
    CUndoTransaction& t = model.score.Transaction();
    CUndoHistory& history = model.score.doc.GetHistory();
    // The order matters, because both rounds share one history. The unused style comes first and
    // must leave it empty; after the round that records a change, CanUndo would answer true in
    // either case.
    for (const auto& [asked, changes] : {std::pair{style + 1, false}, std::pair{style, true}}) {
        SCOPED_TRACE(asked);
        t.Begin(44000);
        model.score.doc.GetScore()->RefreshTextsOfStyle(&t, asked);
        t.Commit();
        EXPECT_EQ(history.CanUndo(), changes);
    }
}

TEST(ScoreWideCommandsTest, MultiRestsReachTheMidiPartnersOfTheColumnsThatHaveOne) {
    // Stands in for the MIDI side of a column and counts how often the score asks it to refresh.
    class CCountingPartner : public CMidiSyncObject {
    public:
        void RefreshFromScorePartner() override { ++refreshed; }
        int refreshed = 0;
    };
    qvtest::TColumnScore score(1, 3);
    CCountingPartner first, last;
    // Columns 0 and 2 get a partner and column 1 gets none, so the walk has to pass over a gap and
    // still reach the last column.
    score.Column(0)->Link(&first);
    score.Column(2)->Link(&last);
    score.doc.GetScore()->SyncMultiRestsToMidi();
    // Exactly one call for each partner: a column must not be refreshed twice in one pass.
    EXPECT_EQ(first.refreshed, 1);
    EXPECT_EQ(last.refreshed, 1);
    // The partners are declared after the score and are destroyed before it. Unlinking them first
    // keeps the columns from holding pointers to objects that are gone.
    score.Column(0)->Unlink();
    score.Column(2)->Unlink();
}

TEST(ScoreWideCommandsTest, TrillPropertiesReachEveryTrillInOneStep) {
    qvtest::TSpannerScore s(2);
    // The first trill runs from measure 0 into measure 1 and the second lies within measure 1, so
    // both a crossing and a local spanner are covered.
    auto* a = CTrillChunkData::CreateTrill(&s.direct, s.Measure(0), 0x0800, s.Measure(1), 0x7000);
    auto* b = CTrillChunkData::CreateTrill(&s.direct, s.Measure(1), 0x0800, s.Measure(1), 0x7000);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    CUndoHistory& history = s.score.doc.GetHistory();
    // Called without beginning a transaction. The trills were created through the unrecorded one,
    // so the list below contains just the step that this command makes.
    s.score.doc.GetScore()->SetTrillProperties(&s.Recording(), 17);
    EXPECT_EQ(a->GetPermutationLevel(), 17);
    EXPECT_EQ(b->GetPermutationLevel(), 17);
    EXPECT_EQ(UndoNames(history), std::vector<std::string>{"Trill properties"});
    ASSERT_TRUE(history.Undo());
    EXPECT_NE(a->GetPermutationLevel(), 17);
    EXPECT_NE(b->GetPermutationLevel(), 17);
}

// The lowest position is the smallest number among the chords taking part. It is searched across
// staves and columns: the three chords lie in two columns and on two staves.
TEST(ScoreWideCommandsTest, ChunksOfATagAlignAtTheLowestPositionOfTheirPart) {
    qvtest::TColumnScore score(2, 2);
    auto chord = [&](CMeasure* measure, int32_t height, bool preselected) {
        auto* chunk = new CGuitarChordChunk(score.doc.GetIdCounter().Next());
        chunk->SetPosition(100);
        measure->AdoptChunk(std::unique_ptr<CMeasureChunk>(chunk));
        chunk->SetVerticalPosition(nullptr, height);
        if (preselected) chunk->SetPreselected();
        return chunk;
    };
    CGuitarChordChunk* high = chord(score.Measure(0, 0), 0x08801000, true);
    // The lowest chord is left unselected on purpose, so the two rounds have different minimums.
    CGuitarChordChunk* low = chord(score.Measure(1, 1), 0x08800400, false);
    CGuitarChordChunk* middle = chord(score.Measure(1, 0), 0x08800800, true);
    CScore& s = *score.doc.GetScore();

    struct Case {
        bool preselectedOnly;
        int32_t high, low, middle;
    };
    // Only the preselected chords take part, or all of them.
    for (const Case& c : {Case{true, 0x08800800, 0x08800400, 0x08800800}, Case{false, 0x08800400, 0x08800400, 0x08800400}}) {
        EXPECT_TRUE(s.ApplyToChunksOfTag(nullptr, CGuitarChordChunk::kTag, c.preselectedOnly));
        EXPECT_EQ(high->GetVerticalPosition(), c.high);
        EXPECT_EQ(low->GetVerticalPosition(), c.low);
        EXPECT_EQ(middle->GetVerticalPosition(), c.middle);
    }
    // No chunk with this tag was placed, so there is nothing to align and the answer is false.
    EXPECT_FALSE(s.ApplyToChunksOfTag(nullptr, enf::Tag("text"), false));
}

// Each staff is handled by itself. On staff 0 columns 0 and 1 are hidden, column 2 is the first
// visible one and column 3 is hidden again, so only the first two may take its 100, 200 and 300.
TEST(ScoreWideCommandsTest, HiddenMeasuresBeforeTheFirstVisibleOneTakeItsMargins) {
    qvtest::TColumnScore score(2, 4);
    for (int c = 0; c < 2; ++c) score.Measure(c, 0)->SetVisible(false);
    score.Measure(2, 0)->SetMargins(nullptr, 100, 200, 300);
    score.Measure(3, 0)->SetVisible(false);
    // Staff 1: the first visible measure has no start margin.
    score.Measure(0, 1)->SetVisible(false);
    // A start margin of -1 stands for none. In that case the paddings 100 and 200 are not copied
    // either, and the hidden measure before it keeps its own values.
    score.Measure(1, 1)->SetMargins(nullptr, 100, 200, -1);
    // Read before the command runs, so the later comparison does not depend on a default padding.
    const int32_t untouched = score.Measure(0, 1)->GetParam(CMeasure::kParamLeftPadding);

    CUndoTransaction& t = score.Transaction();
    t.Begin(44000);
    score.doc.GetScore()->CopyFirstVisibleMargins(&t);
    t.Commit();
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(score.Measure(c, 0)->GetParam(CMeasure::kParamLeftPadding), 100) << c;
        EXPECT_EQ(score.Measure(c, 0)->GetParam(CMeasure::kParamRightPadding), 200) << c;
        EXPECT_EQ(score.Measure(c, 0)->GetParam(CMeasure::kParamStartMargin), 300) << c;
    }
    EXPECT_NE(score.Measure(3, 0)->GetParam(CMeasure::kParamLeftPadding), 100);  // after the visible one
    EXPECT_EQ(score.Measure(0, 1)->GetParam(CMeasure::kParamLeftPadding), untouched);
    ASSERT_TRUE(score.doc.GetHistory().Undo());
    EXPECT_NE(score.Measure(0, 0)->GetParam(CMeasure::kParamLeftPadding), 100);
}

TEST(ScoreWideCommandsTest, SelectedColumnsGoAndTheLastColumnIsKept) {
    qvtest::TColumnScore score(1, 3);
    CScore& s = *score.doc.GetScore();
    // Columns are renumbered after a deletion, so the survivor is recognized by its id: it moves
    // from index 2 to index 1.
    const uint32_t keptId = score.Column(2)->GetId();
    score.Measure(1, 0)->SetFlagA();  // the whole measure is selected
    CUndoTransaction& t = score.Transaction();
    t.Begin(44000);
    s.DeleteSelectedColumns(&t);
    t.Commit();
    ASSERT_EQ(score.manager->GetSystemCount(), 2);
    EXPECT_EQ(score.Column(1)->GetId(), keptId);
    ASSERT_TRUE(score.doc.GetHistory().Undo());
    EXPECT_EQ(score.manager->GetSystemCount(), 3);

    // Everything selected: one empty column stays.
    qvtest::TColumnScore whole(2, 2);
    for (int c = 0; c < 2; ++c) {
        for (int staff = 0; staff < 2; ++staff) whole.Measure(c, staff)->SetFlagA();
    }
    CUndoTransaction& w = whole.Transaction();
    w.Begin(44000);
    whole.doc.GetScore()->DeleteSelectedColumns(&w);
    w.Commit();
    EXPECT_EQ(whole.manager->GetSystemCount(), 1);
    // The staves shrink too: a fully selected score of two columns and two staves ends as one
    // column with one staff.
    EXPECT_EQ(whole.manager->GetStaffCount(), 1);
}

TEST(ScoreWideCommandsTest, OssiaStavesWithoutOssiaSegmentsAreDeleted) {
    qvtest::TColumnScore score(1, 2);
    CSystemManager& manager = *score.manager;
    CUndoTransaction direct(nullptr, nullptr, &score.doc.GetIdCounter());
    manager.CreateStaff(&direct, 2, 1);  // ossia below, empty
    manager.CreateStaff(&direct, 1, 0);  // ossia above with a segment in column 1
    // Fetched after both staves exist, because creating the upper ossia moves the regular staff
    // from index 0 to 1. The order is now upper ossia, regular staff, lower ossia.
    CStaff* above = manager.GetStaff(0);
    ASSERT_TRUE(above->IsOssia());
    // Ordinary content does not count as an ossia segment: this text must disappear with the
    // clearing of column 0.
    ASSERT_NE(CTextChunk::InsertText(&direct, above->GetMeasure(0), 10), nullptr);
    above->GetMeasure(1)->AdoptChunk(std::unique_ptr<CMeasureChunk>(new qvtest::CPlainChunk(enf::Tag("oss~"), score.doc.GetIdCounter().Next(), 10)));
    // Both visibilities are set opposite to the expected result, so the checks pass only if the
    // command sets them itself from the presence of a segment.
    above->GetMeasure(0)->SetVisible(true);
    above->GetMeasure(1)->SetVisible(false);

    CUndoTransaction& t = score.Transaction();
    t.Begin(44000);
    score.doc.GetScore()->DeleteEmptyOssiaStaves(&t);
    t.Commit();
    // Of three staves the empty lower ossia goes. The upper one survives because a single column
    // with a segment is enough to keep it.
    ASSERT_EQ(manager.GetStaffCount(), 2);
    EXPECT_EQ(manager.GetStaff(0), above);
    EXPECT_FALSE(manager.GetStaff(1)->IsOssia());
    EXPECT_FALSE(above->GetMeasure(0)->IsVisible());
    EXPECT_TRUE(above->GetMeasure(0)->GetChunks().empty());
    EXPECT_TRUE(above->GetMeasure(1)->IsVisible());
    ASSERT_TRUE(score.doc.GetHistory().Undo());
    EXPECT_EQ(manager.GetStaffCount(), 3);
}

TEST(ScoreWideCommandsTest, RedundantKeySignaturesGo) {
    qvtest::TColumnScore score(1, 4);
    CUndoTransaction direct(nullptr, nullptr, &score.doc.GetIdCounter());
    score.Measure(0, 0)->SetKeySignature(&direct, 2, 128, false);
    // A signature of its own in column 2 that repeats the key of column 0.
    score.Measure(2, 0)->SetKeySignature(&direct, 3, 128, false)->ChangeUndoable(nullptr, 2, 128, 1);
    // Count 3 differs from the 2 now in force, so this is a real key change and must survive the
    // cleanup.
    score.Measure(3, 0)->SetKeySignature(&direct, 3, 128, false);
    // Links the staff again after the direct edit in column 2. The assertion below confirms that
    // column 2 still holds a signature of its own and not the one from column 0.
    score.Staff(0)->LinkKeySignatures();
    CKeySignatureChunk* first = score.Measure(0, 0)->GetKeySignature();
    ASSERT_NE(score.Measure(2, 0)->GetKeySignature(), first);

    score.Staff(0)->RemoveRedundantKeySignatures(&direct);
    // Once its own signature is removed, column 2 points to the one of column 0 without owning it,
    // which is why pointer and ownership are both checked.
    EXPECT_EQ(score.Measure(2, 0)->GetKeySignature(), first);
    EXPECT_FALSE(score.Measure(2, 0)->OwnsKeySignature());
    ASSERT_NE(score.Measure(3, 0)->GetKeySignature(), nullptr);
    EXPECT_EQ(score.Measure(3, 0)->GetKeySignature()->GetCount(), 3);
    EXPECT_TRUE(score.Measure(3, 0)->OwnsKeySignature());
}

// A layout that records what it is asked, the drawing steps included.
class CDrawingLayout : public qvtest::CRecordingLayout {
public:
    void SpaceColumn(CSystem& column, CUndoTransaction*) override { calls.push_back("space " + std::to_string(column.GetIndex())); }
    void RelayoutPart(CPart&, int32_t from) override { calls.push_back("relayout " + std::to_string(from)); }
    void FinishPageLines(CPart&, CUndoTransaction*) override { calls.push_back("lines"); }
    void DrawPages(CPart&, ILayoutPainter*, const TRect&) override { calls.push_back("pages"); }
    void DrawPageImages(CPart&, ILayoutPainter*, const TRect&, std::vector<std::unique_ptr<CMonoBitmap>>& images) override {
        // Logs the number of images handed over, which reveals which cache entry was passed for
        // the part.
        calls.push_back("images " + std::to_string(images.size()));
    }
    // One text for each request, in order of arrival, so a test can compare the sequence as well
    // as the content.
    std::vector<std::string> calls;
};

TEST(ScoreWideCommandsTest, LayoutStepsGoThroughTheAttachedLayout) {
    qvtest::TColumnScore score(1, 2);
    CScore& s = *score.doc.GetScore();
    ILayoutPainter* painter = nullptr;  // passed on, never used here
    std::vector<std::vector<std::unique_ptr<CMonoBitmap>>> cache(3);
    // Two slots in the first entry and none in the others, so the count in the log tells entry 0
    // from the rest.
    cache[0].resize(2);

    // Without a layout nothing is asked and the model steps still run.
    EXPECT_TRUE(s.ApplyAutoSpace(false));
    s.FinishPageLines(nullptr);

    CDrawingLayout layout;
    s.AttachLayout(&layout);
    // The argument limits spacing to columns with a preselected measure. As there are none, the
    // answer is false and the layout must not be asked anything.
    EXPECT_FALSE(s.ApplyAutoSpace(true));  // no column has a preselected measure
    EXPECT_TRUE(layout.calls.empty());
    EXPECT_TRUE(s.ApplyAutoSpace(false));
    s.FinishPageLines(nullptr);
    s.DrawPages(painter, TRect{});
    s.DrawPageImages(painter, TRect{}, cache);  // one part: one cache entry used
    // Spacing and relayout alternate: column 0 is spaced and the part laid out from there before
    // column 1 is spaced. The final entry reads 2 because cache entry 0 has two slots.
    EXPECT_EQ(layout.calls, (std::vector<std::string>{"space 0", "relayout 0", "space 1", "relayout 1", "lines",
                                                      "pages", "images 2"}));
    // The layout is destroyed before the score, being declared later, so it is detached to leave
    // no dangling pointer behind.
    s.AttachLayout(nullptr);
}

}  // namespace
