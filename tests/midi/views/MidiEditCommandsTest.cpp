/*
 * Runs the track and part clipboard commands, the velocity and duration scaling and the snapping
 * against an undoable document. The fixtures build a small part with 480-tick measures; a test
 * selects notes, runs a command and compares the notes with expected ones. A text description of
 * the document taken before the command is compared again after one undo, so a command has to land
 * in the history as a single step that restores what was there. The clipboard is shared by the
 * whole process, so both fixtures clear it first. Refused commands must leave the model, the
 * history and the transaction as they were.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "edit/Operation.h"
#include "midi/model/MidiSystem.h"
#include "midi/views/MidiEditCommands.h"
#include "tests/midi/MidiModelSupport.h"
#include "tests/midi/MidiUndoOracle.h"
#include "tests/midi/views/MidiViewTestSupport.h"

namespace {

class MidiEditCommandsTest : public ::testing::Test {
protected:
    // The clipboard is reached through Get() and outlives a test, so it is emptied first;
    // otherwise the empty-clipboard tests would depend on what ran before. The notes are added
    // without a step in doc.history, so a command's own step is the first one counted.
    void SetUp() override {
        CMidiClipboard::Get().Clear();
        part = qvtest::MakePlainPart(doc.root, 1, 4);
        track = part->GetTrack(1);
        instrument = doc.root.CreateChannelInstrument(2);
        a = qvtest::AddNote(part->GetSystem(0)->GetMeasureSlot(1), 120, 120, 60, instrument, doc.NextObjectId());
        b = qvtest::AddNote(part->GetSystem(0)->GetMeasureSlot(1), 240, 120, 64, instrument, doc.NextObjectId());
        // A note tied over the first barline: 360 + 240 ticks.
        CUndoTransaction plain(nullptr, nullptr, &doc.idCounter);
        // c starts out 120 ticks long and ends at 480, exactly on the barline, so it is one piece
        // until TieC makes it cross the line.
        c = qvtest::AddNote(part->GetSystem(0)->GetMeasureSlot(1), 360, 120, 67, instrument, doc.NextObjectId());
        for (int t = 0; t < part->GetTrackCount(); ++t) part->GetTrack(t)->PlaceEndOfTrackAtEnd();
    }
    // Equal strings before a command and after its undo mean that the described content is back.
    // Ends of track are left out, so one that has moved does not count as a difference.
    std::string Model() const { return qvtest::WithoutEndsOfTrack(qvtest::DescribeMidi(doc.root)); }
    // Lengthens c from 120 to 240 ticks, so it ends at 600, crosses the barline at 480 and becomes
    // two tied pieces of 120. The history is cleared afterwards so that this preparation is not
    // counted as a step of the command under test.
    void TieC() {
        doc.transaction.Begin(0);
        c->ChangeDuration(doc.transaction, 240);
        doc.transaction.Commit();
        doc.history.Clear();
        ASSERT_NE(c->GetTieNext(), nullptr);
    }
    qvtest::TUndoDocument doc;
    qvtest::TFakeMidiViewHost host;
    CMidiPart* part = nullptr;
    CMidiTrack* track = nullptr;
    CMidiInstrument* instrument = nullptr;
    CMidiNote* a = nullptr;
    CMidiNote* b = nullptr;
    CMidiNote* c = nullptr;
};

TEST_F(MidiEditCommandsTest, CopyAndPasteAddTheNotesAtTheTickAsOneStep) {
    a->Select();
    b->Select();
    ASSERT_TRUE(CopyTrackSelection(track));
    EXPECT_EQ(a->GetSavedSelection(), 1);
    const std::string before = Model();
    // Clipboard ticks count from the earliest copied note, so a lands at 1000 and b, 120 ticks
    // behind it, at 1120. The third measure starts at 960, which makes them 40 and 160 within it.
    ASSERT_TRUE(PasteIntoTrack(track, 1000, host));
    ASSERT_EQ(doc.history.CountUndoable(), 1);
    EXPECT_EQ(doc.history.GetCurrent()->GetNameStringId(), qvmidiedit::kPaste);
    const CMidiMeasure* measure = part->GetSystem(2)->GetMeasureSlot(1);
    auto* first = dynamic_cast<CMidiNote*>(measure->FindNote(40, 60));
    auto* second = dynamic_cast<CMidiNote*>(measure->FindNote(160, 64));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetTiedDuration(1), 120);
    EXPECT_EQ(first->GetInstrument(), instrument);
    EXPECT_EQ(host.updates, (std::vector<int32_t>{qvmidiview::kUpdateAll}));
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(Model(), before);
}

TEST_F(MidiEditCommandsTest, PasteWithAnEmptyClipboardChangesNothing) {
    const std::string before = Model();
    EXPECT_FALSE(PasteIntoTrack(track, 0, host));
    EXPECT_EQ(doc.history.CountUndoable(), 0);
    EXPECT_FALSE(doc.transaction.IsOpen());
    EXPECT_EQ(Model(), before);
    EXPECT_TRUE(host.updates.empty());
}

TEST_F(MidiEditCommandsTest, DeleteIsUndoneAsCutAndBringsATiedNoteBackWhole) {
    TieC();
    c->Select();
    b->Select();
    const std::string before = Model();
    // Select was called on the first piece of c alone, yet both pieces have to go: the one at 360
    // in the first measure and the one at tick 0 of the second.
    ASSERT_TRUE(DeleteTrackSelection(track, host));
    ASSERT_EQ(doc.history.CountUndoable(), 1);
    EXPECT_EQ(doc.history.GetCurrent()->GetNameStringId(), qvmidiedit::kCut);
    EXPECT_EQ(part->GetSystem(0)->GetMeasureSlot(1)->FindNote(360, 67), nullptr);
    EXPECT_EQ(part->GetSystem(1)->GetMeasureSlot(1)->FindNote(0, 67), nullptr);
    EXPECT_NE(part->GetSystem(0)->GetMeasureSlot(1)->FindNote(120, 60), nullptr);
    // Delete leaves the clipboard alone.
    EXPECT_TRUE(CMidiClipboard::Get().IsEmpty());
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(Model(), before);
    // Nothing selected: nothing to delete, no step.
    doc.root.DeselectAll(true);
    EXPECT_FALSE(DeleteTrackSelection(track, host));
    // The undone delete no longer counts as undoable, so zero here shows that the refused delete
    // added no step.
    EXPECT_EQ(doc.history.CountUndoable(), 0);
}

TEST_F(MidiEditCommandsTest, CutCopiesThenDeletes) {
    TieC();
    c->Select();
    ASSERT_TRUE(CutTrackSelection(track, host));
    // The two tied pieces are copied as one entry with the whole 240 ticks; as two entries of 120
    // they would lose their tie.
    ASSERT_EQ(CMidiClipboard::Get().GetEntries().size(), 1u);
    EXPECT_EQ(CMidiClipboard::Get().GetEntries()[0].duration, 240);
    EXPECT_EQ(doc.history.GetCurrent()->GetNameStringId(), qvmidiedit::kCut);
    ASSERT_TRUE(PasteIntoTrack(track, 360, host));
    auto* back = dynamic_cast<CMidiNote*>(part->GetSystem(0)->GetMeasureSlot(1)->FindNote(360, 67));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetTiedDuration(1), 240);
}

TEST_F(MidiEditCommandsTest, VelocityAndDurationScaleTheSelectedNotes) {
    a->SetVelocities(100, 100, true);
    b->SetVelocities(100, 100, true);
    a->Select();
    b->Select();
    const std::string before = Model();
    // Factors of 1: nothing, no step.
    EXPECT_TRUE(ScaleTrackVelocityDuration(track, 1.0, 1.0, host));
    EXPECT_EQ(doc.history.CountUndoable(), 0);
    EXPECT_EQ(Model(), before);
    // The results are those of a, which starts at tick 120 with velocity 100 and a length of 120.
    // 100 * 1.5 is 150 and is held at 127; 120 * 0.001 is 0.12 and is raised to 1. The last factor
    // is INT32_MAX / 100, and the length is held at INT32_MAX - 120 so that start plus length
    // still fits a 32-bit tick.
    struct TCase {
        double velocity, duration;
        int expectedVelocity, expectedDuration;
    } const cases[] = {
        {1.5, 1.0, 127, 120},   // clamped to 127
        {0.5, 0.5, 50, 60},
        {1.0, 0.001, 100, 1},   // never below a tick
        // The largest percentage the dialog takes: 127, and the note (at 120) ends at the last tick.
        {21474836.47, 21474836.47, 127, INT32_MAX - 120},
    };
    // Inside the loop c is the case and hides the fixture's note. A round ends with an undo and an
    // empty history, so the next one starts again from velocity 100 and 120 ticks.
    for (const TCase& c : cases) {
        ASSERT_TRUE(ScaleTrackVelocityDuration(track, c.velocity, c.duration, host));
        ASSERT_EQ(doc.history.CountUndoable(), 1);
        EXPECT_EQ(doc.history.GetCurrent()->GetNameStringId(), qvmidiedit::kScaleVelocityDuration);
        EXPECT_EQ(a->GetVelocity(), c.expectedVelocity) << c.velocity;
        EXPECT_EQ(a->GetTiedDuration(0), c.expectedDuration) << c.duration;
        ASSERT_TRUE(doc.history.Undo());
        doc.history.Clear();
        EXPECT_EQ(Model(), before);
    }
}

TEST_F(MidiEditCommandsTest, AScaledTieChainIsScaledOnceByItsWholeLength) {
    TieC();
    CMidiNote* continuation = c->GetTieNext();
    // With both pieces selected, a scaling that went note by note would meet the same chain twice
    // and could end at 60 ticks. The right result is 240 * 0.5 = 120.
    c->Select();
    continuation->Select();
    ASSERT_TRUE(ScaleTrackVelocityDuration(track, 1.0, 0.5, host));
    // At 120 ticks c ends on the barline at 480 and has no use for a second piece, so the
    // continuation pointer is not touched after the scaling.
    EXPECT_EQ(c->GetTiedDuration(0), 120);
    ASSERT_EQ(doc.history.CountUndoable(), 1);
    // A whole part: the selected notes of each of its tracks, one step.
    doc.history.Clear();
    c->Select();
    a->Select();
    a->SetVelocities(100, 100, true);
    ASSERT_TRUE(ScalePartVelocityDuration(part, 0.5, 1.0, host));
    EXPECT_EQ(a->GetVelocity(), 50);
    EXPECT_EQ(doc.history.CountUndoable(), 1);
    EXPECT_EQ(doc.history.GetCurrent()->GetNameStringId(), qvmidiedit::kScaleVelocityDuration);
}

TEST_F(MidiEditCommandsTest, SnapNotesMovesStartsAndRoundsDurationsUpToTheGrid) {
    // Eighth triplets at 120 ticks a quarter: 40 ticks.
    doc.root.SetSnapCommand(22405);
    // The grid comes from the document's snap setting. The ASSERT below stops the test if it is
    // not 40, because the expected ticks hold for that grid alone.
    const int grid = doc.root.GetSnapGrid();
    ASSERT_EQ(grid, 40);
    doc.transaction.Begin(0);
    a->ChangeTimeAndDuration(doc.transaction, 125, 50);   // 125 -> 120, 50 -> 80
    b->ChangeTimeAndDuration(doc.transaction, 261, 119);  // 21 past 240 is past half: 280; 119 -> 120
    doc.transaction.Commit();
    doc.history.Clear();
    a->Select();
    b->Select();
    const std::string before = Model();
    // Starts go to the nearest grid line but durations go up to the next multiple, so a short note
    // cannot be rounded away: 50 ticks become 80, although 40 is nearer.
    ASSERT_TRUE(SnapTrackSelection(track, grid, host));
    ASSERT_EQ(doc.history.CountUndoable(), 1);
    EXPECT_EQ(doc.history.GetCurrent()->GetNameStringId(), qvmidiedit::kSnapNotes);
    EXPECT_EQ(a->GetOriginalAbsoluteTime(), 120);
    EXPECT_EQ(a->GetTiedDuration(1), 80);
    EXPECT_EQ(b->GetOriginalAbsoluteTime(), 280);
    EXPECT_EQ(b->GetTiedDuration(1), 120);
    // The unselected note stays.
    EXPECT_EQ(c->GetOriginalAbsoluteTime(), 360);
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(Model(), before);
    // Nothing selected: nothing to snap.
    doc.root.DeselectAll(true);
    EXPECT_FALSE(SnapTrackSelection(track, grid, host));
}

// The track's notes as "start:pitch:tied duration", by start and pitch.
std::string TrackNotes(const CMidiTrack& track) {
    std::vector<std::tuple<int32_t, int32_t, int32_t>> notes;
    for (int m = 0; m < track.GetMeasureCount(); ++m) {
        const CMidiMeasure* measure = track.GetMeasure(m);
        for (int i = 0; i < measure->GetEventCount(); ++i) {
            auto* note = dynamic_cast<CMidiNote*>(measure->GetEvent(i));
            // Events that are not notes are passed over, and so are the later pieces of a tie: the
            // first piece already reports the length of the chain, so the others would list the
            // same note again.
            if (note == nullptr || note->GetTiePrevious() != nullptr) continue;
            notes.emplace_back(note->GetOriginalAbsoluteTime(), note->GetPitch(), note->GetTiedDuration(1));
        }
    }
    // Sorting makes the text independent of the order of events within a measure: of two notes at
    // 240, pitch 60 is written before 64.
    std::sort(notes.begin(), notes.end());
    std::string text;
    for (const auto& [start, pitch, duration] : notes) {
        if (!text.empty()) text += ' ';
        text += std::to_string(start) + ':' + std::to_string(pitch) + ':' + std::to_string(duration);
    }
    return text;
}

// The clipboard holds a (60 at 0) and b (64 at 120), 120 ticks each: one copy is 240 ticks long.
// The track holds a at 120, b at 240, c (67) at 360.
TEST_F(MidiEditCommandsTest, PasteSpecialAddsReplacesOrMakesRoomOnceOrRepeated) {
    a->Select();
    b->Select();
    ASSERT_TRUE(CopyTrackSelection(track));
    EXPECT_EQ(CMidiClipboard::Get().GetRangeLength(), 240);
    const std::string before = Model();
    // The second copy of a paste at 480 starts one range later, at 720. Replacing clears 300 to
    // 540, so b keeps 240 to 300 and c at 360 disappears. Making room for two copies shifts by
    // 480: the remaining 60 ticks of b go from 300 to 780 and c goes from 360 to 840.
    struct TCase {
        const char* name;
        int32_t tick, repetitions;
        EMidiPasteMode mode;
        const char* notes;
    } const cases[] = {
        {"add", 240, 1, EMidiPasteMode::kAdd, "120:60:120 240:60:120 240:64:120 360:64:120 360:67:120"},
        {"repeated", 480, 2, EMidiPasteMode::kAdd,
         "120:60:120 240:64:120 360:67:120 480:60:120 600:64:120 720:60:120 840:64:120"},
        // b is cut at 300, c inside the range goes.
        {"replace", 300, 1, EMidiPasteMode::kReplace, "120:60:120 240:64:60 300:60:120 420:64:120"},
        // b sounds across 300: its rest moves with c by two copies' length.
        {"make room", 300, 2, EMidiPasteMode::kMakeRoom,
         "120:60:120 240:64:60 300:60:120 420:64:120 540:60:120 660:64:120 780:64:60 840:67:120"},
    };
    for (const TCase& c : cases) {
        ASSERT_TRUE(PasteSpecialIntoTrack(track, c.tick, c.repetitions, c.mode, false, host)) << c.name;
        ASSERT_EQ(doc.history.CountUndoable(), 1) << c.name;
        EXPECT_EQ(doc.history.GetCurrent()->GetNameStringId(), qvmidiedit::kPaste);
        EXPECT_EQ(TrackNotes(*track), c.notes) << c.name;
        ASSERT_TRUE(doc.history.Undo());
        doc.history.Clear();
        EXPECT_EQ(Model(), before) << c.name;
    }
}

TEST_F(MidiEditCommandsTest, ReplacingInsideANoteLeavesItsPartsBeforeAndAfter) {
    TieC();
    a->Select();
    ASSERT_TRUE(CopyTrackSelection(track));
    const std::string before = Model();
    // The cleared range is 400 to 520, and c sounds from 360 to 600 in two pieces tied at 480. It
    // keeps 40 ticks in front and 80 behind, so the cut has to work on the whole chain, not on one
    // piece. b ends at 360 and is not touched.
    ASSERT_TRUE(PasteSpecialIntoTrack(track, 400, 1, EMidiPasteMode::kReplace, false, host));
    EXPECT_EQ(TrackNotes(*track), "120:60:120 240:64:120 360:67:40 400:60:120 520:67:80");
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(Model(), before);
}

TEST_F(MidiEditCommandsTest, PasteSpecialIntoANewTrackLeavesTheOthersAlone) {
    a->Select();
    ASSERT_TRUE(CopyTrackSelection(track));
    const std::string before = Model();
    // The count includes track 0, so it is also the index that a track added at the end will get.
    const int tracks = part->GetTrackCount();
    const std::string notes = TrackNotes(*track);
    ASSERT_TRUE(PasteSpecialIntoTrack(track, 480, 3, EMidiPasteMode::kAdd, true, host));
    ASSERT_EQ(part->GetTrackCount(), tracks + 1);
    EXPECT_EQ(TrackNotes(*part->GetTrack(tracks)), "480:60:120 600:60:120 720:60:120");
    EXPECT_EQ(TrackNotes(*track), notes);
    ASSERT_EQ(doc.history.CountUndoable(), 1);
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(part->GetTrackCount(), tracks);
    EXPECT_EQ(Model(), before);
}

// Copies that would end past the last tick are refused whole: nothing is cleared or moved.
TEST_F(MidiEditCommandsTest, PasteSpecialRefusesCopiesPastTheTickRange) {
    a->Select();
    b->Select();
    ASSERT_TRUE(CopyTrackSelection(track));
    const std::string before = Model();
    for (const EMidiPasteMode mode : {EMidiPasteMode::kAdd, EMidiPasteMode::kReplace, EMidiPasteMode::kMakeRoom}) {
        // 0x7FFFFF00 + 240 is 0x7FFFFFF0, which still fits in 32 bits: the paste is refused by a
        // limit that lies below the largest tick.
        EXPECT_FALSE(PasteSpecialIntoTrack(track, 0x7FFFFF00, 1, mode, false, host));
        // Fifty copies would end exactly at 0x7FFFFFFF, and the largest repetition count goes
        // beyond that.
        EXPECT_FALSE(PasteSpecialIntoTrack(track, 0x7FFFFFFF - 240 * 50, CMidiClipboard::kMaxRepetitions, mode, false, host));
        EXPECT_EQ(Model(), before);
    }
    EXPECT_EQ(doc.history.CountUndoable(), 0);
    EXPECT_FALSE(doc.transaction.IsOpen());
}

TEST_F(MidiEditCommandsTest, PasteSpecialRefusesRepetitionsOutOfRangeAndAnEmptyClipboard) {
    const std::string before = Model();
    // This asks for a new track with nothing to paste. The comparison at the end would show a
    // track left behind by the refusal.
    EXPECT_FALSE(PasteSpecialIntoTrack(track, 0, 1, EMidiPasteMode::kAdd, true, host));
    a->Select();
    ASSERT_TRUE(CopyTrackSelection(track));
    for (const int32_t repetitions : {0, -1, CMidiClipboard::kMaxRepetitions + 1}) {
        EXPECT_FALSE(PasteSpecialIntoTrack(track, 0, repetitions, EMidiPasteMode::kReplace, false, host)) << repetitions;
    }
    EXPECT_EQ(doc.history.CountUndoable(), 0);
    EXPECT_FALSE(doc.transaction.IsOpen());
    EXPECT_EQ(Model(), before);
    EXPECT_TRUE(host.updates.empty());
}

// A part of four tracks: d (72 at 480) in track 2, e (76 at 600) in track 4; track 3 stays empty.
class MidiPartClipboardTest : public ::testing::Test {
protected:
    // d is at tick 0 of the second measure, which is 480, and e at 120 in the same measure, which
    // is 600. Both stay selected, so a copy spans the empty track 3 between them.
    void SetUp() override {
        CMidiClipboard::Get().Clear();
        part = qvtest::MakePlainPart(doc.root, 4, 4);
        instrument = doc.root.CreateChannelInstrument(1);
        d = qvtest::AddNote(part->GetSystem(1)->GetMeasureSlot(2), 0, 120, 72, instrument, doc.NextObjectId());
        e = qvtest::AddNote(part->GetSystem(1)->GetMeasureSlot(4), 120, 60, 76, instrument, doc.NextObjectId());
        for (int t = 0; t < part->GetTrackCount(); ++t) part->GetTrack(t)->PlaceEndOfTrackAtEnd();
        d->Select();
        e->Select();
    }
    std::string Model() const { return qvtest::WithoutEndsOfTrack(qvtest::DescribeMidi(doc.root)); }
    std::string Notes(int index) const { return TrackNotes(*part->GetTrack(index)); }
    qvtest::TUndoDocument doc;
    qvtest::TFakeMidiViewHost host;
    CMidiPart* part = nullptr;
    CMidiInstrument* instrument = nullptr;
    CMidiNote* d = nullptr;
    CMidiNote* e = nullptr;
};

TEST_F(MidiPartClipboardTest, CopyTakesTheTracksFromTheFirstToTheLastSelected) {
    ASSERT_TRUE(CopyPartSelection(part));
    const CMidiClipboard& clipboard = CMidiClipboard::Get();
    EXPECT_EQ(clipboard.GetFirstTrackIndex(), 2);
    EXPECT_EQ(clipboard.GetTrackCount(), 3);
    ASSERT_EQ(clipboard.GetEntries().size(), 2u);
    // Entries count tracks from the first selected one and ticks from the earliest note, so e is
    // in track 4 - 2 = 2 at 600 - 480 = 120. With its 60 ticks the range comes to 180.
    EXPECT_EQ(clipboard.GetEntries()[0].track, 0);
    EXPECT_EQ(clipboard.GetEntries()[1].track, 2);
    EXPECT_EQ(clipboard.GetEntries()[1].tick, 120);
    EXPECT_EQ(clipboard.GetRangeLength(), 180);
    // Nothing selected: the clipboard keeps what it holds.
    doc.root.DeselectAll(true);
    EXPECT_FALSE(CopyPartSelection(part));
    EXPECT_EQ(clipboard.GetEntries().size(), 2u);
}

TEST_F(MidiPartClipboardTest, PasteMapsTheCopiedTracksAsOneStep) {
    ASSERT_TRUE(CopyPartSelection(part));
    const std::string before = Model();
    // The paste tick 1440 is the start of the fourth measure, so d lands there and e 120 later, at
    // 1560. With first at 3 the copied tracks map to 3, 4 and 5, and the paste succeeds without
    // the last. New tracks go behind index 4 and take 5 to 7, which raises the count from 5 to 8.
    struct TCase {
        const char* name;
        int first;
        bool allToOne, newTracks;
        int tracksAfter;
        // Notes of tracks 1 to 7 after the paste at 1440 ("-" for a track that is not there).
        std::vector<std::string> notes;
    } const cases[] = {
        {"their own tracks", 2, false, false, 5, {"", "480:72:120 1440:72:120", "", "600:76:60 1560:76:60", "-", "-", "-"}},
        {"all to one", 1, true, false, 5, {"1440:72:120 1560:76:60", "480:72:120", "", "600:76:60", "-", "-", "-"}},
        // The third copied track would need track 5: it is dropped.
        {"surplus dropped", 3, false, false, 5, {"", "480:72:120", "1440:72:120", "600:76:60", "-", "-", "-"}},
        // A new track for each copied one, the empty one too.
        {"new tracks", 0, false, true, 8, {"", "480:72:120", "", "600:76:60", "1440:72:120", "", "1560:76:60"}},
    };
    for (const TCase& c : cases) {
        host.updates.clear();
        ASSERT_TRUE(PasteIntoPart(part, 1440, 1, c.first, EMidiPasteMode::kAdd, c.allToOne, c.newTracks, host)) << c.name;
        ASSERT_EQ(doc.history.CountUndoable(), 1) << c.name;
        EXPECT_EQ(doc.history.GetCurrent()->GetNameStringId(), qvmidiedit::kPaste);
        EXPECT_EQ(part->GetTrackCount(), c.tracksAfter) << c.name;
        for (size_t i = 0; i < c.notes.size(); ++i) {
            const int index = static_cast<int>(i) + 1;
            // The index is compared with the track count first because Notes dereferences the
            // track straight away.
            EXPECT_EQ(index < part->GetTrackCount() ? Notes(index) : "-", c.notes[i]) << c.name << " track " << index;
        }
        EXPECT_EQ(host.updates, (std::vector<int32_t>{qvmidiview::kUpdateAll})) << c.name;
        ASSERT_TRUE(doc.history.Undo());
        doc.history.Clear();
        EXPECT_EQ(Model(), before) << c.name;
    }
}

TEST_F(MidiPartClipboardTest, CutCopiesEveryTrackThenDeletesAsOneStep) {
    const std::string before = Model();
    ASSERT_TRUE(CutPartSelection(part, host));
    EXPECT_EQ(CMidiClipboard::Get().GetTrackCount(), 3);
    EXPECT_EQ(Notes(2), "");
    EXPECT_EQ(Notes(4), "");
    ASSERT_EQ(doc.history.CountUndoable(), 1);
    EXPECT_EQ(doc.history.GetCurrent()->GetNameStringId(), qvmidiedit::kCut);
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(Model(), before);
}

// Ticks of a paste far out are reckoned in 64 bits: a paste whose end lies past the limit is
// refused instead of wrapping around to an early tick.
TEST_F(MidiPartClipboardTest, APasteFarOutIsRefusedWithoutWrapping) {
    ASSERT_TRUE(CopyPartSelection(part));
    const CMidiClipboard& clipboard = CMidiClipboard::Get();
    const int64_t limit = CMidiClipboard::kMaxPasteEnd;
    // A copy is 180 ticks long, and a paste fits when tick + 180 * repetitions is at most the
    // limit. From limit - 100 * 180 a hundred copies end exactly on it and fit; one tick later
    // they do not. INT32_MAX - 100 + 180 would overflow 32 bits. A negative tick is refused too.
    struct TCase {
        int64_t tick;
        int32_t repetitions;
        bool fits;
    } const cases[] = {
        {0, 1, true},
        {limit - 180, 1, true},
        {limit - 180, 2, false},
        {limit - 100 * 180, 100, true},
        {limit - 100 * 180 + 1, 100, false},
        {INT32_MAX - 100, 1, false},
        {INT32_MAX, 100, false},
        {-1, 1, false},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(clipboard.FitsAt(static_cast<int32_t>(c.tick), c.repetitions), c.fits) << c.tick << " x" << c.repetitions;
    }
    const std::string before = Model();
    EXPECT_FALSE(PasteIntoPart(part, INT32_MAX - 100, 1, 2, EMidiPasteMode::kAdd, false, false, host));
    EXPECT_FALSE(PasteSpecialIntoTrack(part->GetTrack(1), INT32_MAX - 100, 100, EMidiPasteMode::kMakeRoom, false, host));
    EXPECT_EQ(doc.history.CountUndoable(), 0);
    EXPECT_FALSE(doc.transaction.IsOpen());
    EXPECT_EQ(Model(), before);
}

// Making room that would move a late event past the limit is refused with no step left open: an
// open step would swallow every later edit of the document, none of them undoable.
TEST_F(MidiPartClipboardTest, MakingRoomPastTheLimitIsRefusedWithTheStepClosed) {
    // The first system reaches almost to the limit: d and e sit just below it.
    doc.root.SetFileDivision(4096);
    // Lengthening the first system pushes the second one, which holds d and e, far out, while both
    // notes keep their ticks within their measures.
    part->GetSystem(0)->SetMeasureCount(CMidiSystem::kMaxMeasureCount);
    ASSERT_LT(e->GetOriginalAbsoluteTime() + 60, CMidiClipboard::kMaxPasteEnd);
    ASSERT_TRUE(CopyPartSelection(part));
    const std::string before = Model();
    const int tracks = part->GetTrackCount();
    // The copies themselves would end at 100 * 180 = 18000, inside the limit, so the refusals
    // below come from shifting d and e by that length.
    ASSERT_TRUE(CMidiClipboard::Get().FitsAt(0, 100));
    // The new-track round also shows that tracks added for the paste do not remain after the
    // refusal.
    for (const bool newTracks : {false, true}) {
        EXPECT_FALSE(PasteIntoPart(part, 0, 100, 2, EMidiPasteMode::kMakeRoom, false, newTracks, host)) << newTracks;
        EXPECT_FALSE(doc.transaction.IsOpen()) << newTracks;
        EXPECT_EQ(part->GetTrackCount(), tracks) << newTracks;
    }
    EXPECT_EQ(doc.history.CountUndoable(), 0);
    EXPECT_EQ(Model(), before);
}

}  // namespace
