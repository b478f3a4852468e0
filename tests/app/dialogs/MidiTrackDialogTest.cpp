/*
 * Exercises the dialog of a single track: which commands it allows, renaming, transposing,
 * duplicating, adding and deleting, and opening the track's views. Open() gives the dialog two
 * callbacks, one that records the view asked for and one that counts refreshes. The tests work the
 * controls and then compare the model, the undo history, these records and the caught message ids.
 * Edits take effect in the document during the button click, so there is no separate apply call.
 */
#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <string>
#include <utility>
#include <vector>

#include "app/dialogs/MidiTrackDialog.h"
#include "score/ops/StepNames.h"
#include "edit/Operation.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/events/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/views/MidiEditCommands.h"
#include "platform/core/MessageBox.h"
#include "platform/qt/WinApp.h"
#include "tests/midi/MidiModelSupport.h"
#include "tests/midi/MidiUndoOracle.h"
#include "tests/midi/views/MidiViewTestSupport.h"

namespace {

// A part of two plain tracks; track 1 holds C-5 at 120 and E-5 at 600.
class MidiTrackDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApplication();
        // The clipboard is reached through a global accessor and outlives a test. It is emptied
        // here so that the duplicate test can demand an empty clipboard at its end.
        CMidiClipboard::Get().Clear();
        part = qvtest::MakePlainPart(doc.root, 2, 4);
        track = part->GetTrack(1);
        CMidiInstrument* instrument = doc.root.CreateChannelInstrument(0);
        c = qvtest::AddNote(part->GetSystem(0)->GetMeasureSlot(1), 120, 60, 60, instrument, doc.NextObjectId());
        // Time 120 within system 1, which is tick 600 of the part because a system lasts 480
        // ticks.
        e = qvtest::AddNote(part->GetSystem(1)->GetMeasureSlot(1), 120, 60, 64, instrument, doc.NextObjectId());
        for (int t = 0; t < part->GetTrackCount(); ++t) part->GetTrack(t)->PlaceEndOfTrackAtEnd();
        // Answers OK at once and keeps the id, so a refused entry can be checked without a box on
        // the screen. TearDown puts the old sink back because this one refers to the fixture.
        previousSink = QvSetMessageBoxSink([this](unsigned id, const std::string&, unsigned) {
            messages.push_back(id);
            return qvmb::kIdOk;
        });
    }
    void TearDown() override { QvSetMessageBoxSink(previousSink); }
    // Both callbacks refer to the fixture, so a dialog must not outlive it; the tests hold theirs
    // in local pointers. The kind passed to the first callback is 0 for the piano roll and 1 for
    // the event list, as the last test shows.
    std::unique_ptr<CMidiTrackDialog> Open(CMidiTrack* shown) {
        auto dialog = std::make_unique<CMidiTrackDialog>(
            shown, nullptr, [this](CMidiTrack& t, int kind) { opened.emplace_back(&t, kind); }, [this]() { ++refreshes; });
        EXPECT_TRUE(dialog->Create(false));
        return dialog;
    }
    std::string Model() const { return qvtest::WithoutEndsOfTrack(qvtest::DescribeMidi(doc.root)); }
    qvtest::TUndoDocument doc;
    CMidiPart* part = nullptr;
    CMidiTrack* track = nullptr;
    CMidiNote* c = nullptr;
    CMidiNote* e = nullptr;
    std::vector<std::pair<CMidiTrack*, int>> opened;
    int refreshes = 0;
    QvMessageBoxSink previousSink;
    std::vector<unsigned> messages;
};

// Track 0 is the fixed one: it cannot be shown as a piano roll, deleted, duplicated or transposed,
// but a new track can still be made from it. Format 0 turns off New for a plain track and leaves
// its other commands on. The event list is open to all three rows.
TEST_F(MidiTrackDialogTest, TheCommandsAnOpenedTrackAllows) {
    struct TCase {
        const char* name;
        int trackIndex;
        int format;
        bool pianoRoll, remove, duplicate, newTrack, transpose;
    } const cases[] = {
        {"plain track", 1, 1, true, true, true, true, true},
        {"fixed track", 0, 1, false, false, false, true, false},
        {"format 0", 1, 0, true, true, true, false, true},
    };
    for (const TCase& t : cases) {
        // Each row sets the format itself, before its dialog is opened, so no row depends on the
        // one before it.
        doc.root.SetSmfFormat(t.format);
        auto dialog = Open(part->GetTrack(t.trackIndex));
        EXPECT_EQ(dialog->IsDlgItemEnabled(CMidiTrackDialog::kPianoRoll), t.pianoRoll) << t.name;
        EXPECT_EQ(dialog->IsDlgItemEnabled(CMidiTrackDialog::kDeleteTrack), t.remove) << t.name;
        EXPECT_EQ(dialog->IsDlgItemEnabled(CMidiTrackDialog::kDuplicateTrack), t.duplicate) << t.name;
        EXPECT_EQ(dialog->IsDlgItemEnabled(CMidiTrackDialog::kNewTrack), t.newTrack) << t.name;
        EXPECT_EQ(dialog->IsDlgItemEnabled(CMidiTrackDialog::kTranspose), t.transpose) << t.name;
        EXPECT_TRUE(dialog->IsDlgItemEnabled(CMidiTrackDialog::kEventList)) << t.name;
        EXPECT_EQ(dialog->GetDlgItemText(CMidiTrackDialog::kTranspose), "0") << t.name;
    }
}

TEST_F(MidiTrackDialogTest, OKTransposesAsOneStepAndCancelChangesNothing) {
    const std::string before = Model();
    {
        auto dialog = Open(track);
        dialog->SetDlgItemText(CMidiTrackDialog::kTranspose, "5");
        dialog->ClickDlgButton(IDCANCEL);
    }
    EXPECT_EQ(Model(), before);
    EXPECT_EQ(doc.history.CountUndoable(), 0);
    auto dialog = Open(track);
    dialog->SetDlgItemText(CMidiTrackDialog::kTranspose, "-3");
    dialog->ClickDlgButton(IDOK);
    // Three semitones down: 60 becomes 57 and 64 becomes 61. The pitches are read through the
    // pointers from the setup, so transposing has to change the notes in place and not replace
    // them.
    EXPECT_EQ(c->GetPitch(), 57);
    EXPECT_EQ(e->GetPitch(), 61);
    ASSERT_EQ(doc.history.CountUndoable(), 1);
    EXPECT_EQ(doc.history.GetCurrent()->GetNameStringId(), kStepTranspose);
    // The cancelled dialog is included in this count, so the one refresh belongs to OK.
    EXPECT_EQ(refreshes, 1);
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(Model(), before);
}

// A track without a staff keeps its name in a track-name event; renaming it is one step that undo
// and redo take back and forth, and the same name again makes no step.
TEST_F(MidiTrackDialogTest, RenamingATrackWithoutAStaffIsUndoable) {
    // The test depends on this: without a staff, the name has to come from the track itself.
    ASSERT_EQ(track->GetStaff(), nullptr);
    // Set directly on the track and not through a dialog, so it leaves no step in the history and
    // the counts below start from zero.
    track->SetOwnName("Tune");
    const std::string before = Model();
    {
        auto dialog = Open(track);
        // Nothing was edited: the name is the same and the transposition is still 0, so OK must
        // not leave an empty step behind.
        dialog->ClickDlgButton(IDOK);
    }
    EXPECT_EQ(doc.history.CountUndoable(), 0);
    auto dialog = Open(track);
    dialog->SetDlgItemText(CMidiTrackDialog::kName, "Melody");
    dialog->ClickDlgButton(IDOK);
    EXPECT_EQ(track->GetName(), "Melody");
    ASSERT_EQ(doc.history.CountUndoable(), 1);
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(track->GetName(), "Tune");
    EXPECT_EQ(Model(), before);
    ASSERT_TRUE(doc.history.Redo());
    EXPECT_EQ(track->GetName(), "Melody");
    // Reads the name again from its event. If redo had restored the track's name but not the
    // event, "Tune" would come back here.
    track->LoadNameFromEvent();
    EXPECT_EQ(track->GetName(), "Melody") << "the name event carries the new name";
}

// The check judges text while it is being typed, so the empty field and a lone minus stand
// although neither is a number yet. Both limits, -64 and 64, are included.
TEST_F(MidiTrackDialogTest, TranspositionsStayWithinSixtyFourSemitones) {
    const std::vector<std::pair<const char*, bool>> typed = {{"", true}, {"-", true}, {"-64", true}, {"64", true},
                                                             {"65", false}, {"-100", false}, {"1x", false}, {"--1", false}};
    for (const auto& [text, stands] : typed) EXPECT_EQ(CMidiTrackDialog::IsTypedTransposition(text), stands) << text;
    auto dialog = Open(track);
    auto* edit = dynamic_cast<QLineEdit*>(dialog->GetDlgItem(CMidiTrackDialog::kTranspose));
    auto* spin = dynamic_cast<QScrollBar*>(dialog->GetDlgItem(CMidiTrackDialog::kTransposeSpin));
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(spin, nullptr);
    // Selects the "0" so that the typing replaces it. The 6 is accepted; the 5 would make 65 and
    // is refused, which leaves "6".
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("65"));
    EXPECT_EQ(edit->text().toStdString(), "6");
    // Stepping the bar by Sub, its upper arrow, raises the number. From 6 it takes 58 steps to
    // reach 64, and the remaining 12 must change nothing.
    for (int i = 0; i < 70; ++i) spin->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(edit->text().toStdString(), "64");
    // Set from outside the edit's checks: OK says so and stays open.
    dialog->SetDlgItemText(CMidiTrackDialog::kTranspose, "99");
    dialog->ClickDlgButton(IDOK);
    // One message in all, so neither the refused key nor the steps against the limit raised one.
    EXPECT_EQ(messages, (std::vector<unsigned>{CMidiTrackDialog::kIdsIntegerRange}));
    EXPECT_EQ(doc.history.CountUndoable(), 0);
}

TEST_F(MidiTrackDialogTest, DuplicateCopiesTheTrackUnderItsOldNameAndLeavesTheClipboardAlone) {
    track->SetOwnName("Tune");
    const int tracks = part->GetTrackCount();
    auto dialog = Open(track);
    EXPECT_EQ(dialog->GetDlgItemText(CMidiTrackDialog::kName), "Tune");
    dialog->ClickDlgButton(CMidiTrackDialog::kDuplicateTrack);
    ASSERT_EQ(part->GetTrackCount(), tracks + 1);
    // The copy is appended, so its index equals the earlier track count.
    const CMidiTrack* copy = part->GetTrack(tracks);
    EXPECT_EQ(copy->GetName(), "Tune");
    // Times are looked up within a measure, so both notes are found at 120, in measures 0 and 1.
    // The check on the source track below shows that the notes were copied and not moved.
    EXPECT_NE(copy->GetMeasure(0)->FindNote(120, 60), nullptr);
    EXPECT_NE(copy->GetMeasure(1)->FindNote(120, 64), nullptr);
    EXPECT_NE(track->GetMeasure(0)->FindNote(120, 60), nullptr);
    EXPECT_TRUE(CMidiClipboard::Get().IsEmpty());
    EXPECT_EQ(refreshes, 1);
    // Making the track and filling it form one step, so a single Undo removes the copy altogether.
    EXPECT_EQ(doc.history.CountUndoable(), 1);
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(part->GetTrackCount(), tracks);
}

// The typed name goes to the new track, which is appended, and the dialog moves on to it. Deleting
// the shown track leaves the dialog without a track, so GetTrack() is null from then on.
TEST_F(MidiTrackDialogTest, NewDeleteAndTheViewButtons) {
    const int tracks = part->GetTrackCount();
    {
        auto dialog = Open(track);
        dialog->SetDlgItemText(CMidiTrackDialog::kName, "Bass");
        dialog->ClickDlgButton(CMidiTrackDialog::kNewTrack);
        ASSERT_EQ(part->GetTrackCount(), tracks + 1);
        EXPECT_EQ(dialog->GetTrack(), part->GetTrack(tracks));
        EXPECT_EQ(part->GetTrack(tracks)->GetName(), "Bass");
        EXPECT_EQ(refreshes, 1);
    }
    {
        auto dialog = Open(part->GetTrack(tracks));
        dialog->ClickDlgButton(CMidiTrackDialog::kDeleteTrack);
        EXPECT_EQ(part->GetTrackCount(), tracks);
        EXPECT_EQ(dialog->GetTrack(), nullptr);
        // The counter runs on across both dialogs: one refresh for New and one for Delete.
        EXPECT_EQ(refreshes, 2);
    }
    // Each dialog is a temporary that is gone when its statement ends; the request survives in the
    // fixture's list. That list covers the whole test, so it also shows that New and Delete opened
    // no view.
    for (const int button : {CMidiTrackDialog::kPianoRoll, CMidiTrackDialog::kEventList}) Open(track)->ClickDlgButton(button);
    EXPECT_EQ(opened, (std::vector<std::pair<CMidiTrack*, int>>{{track, 0}, {track, 1}}));
}

}  // namespace
