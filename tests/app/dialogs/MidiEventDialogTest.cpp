/*
 * Opens the event dialog on events of a small model with an undo history and checks what it shows
 * and what it writes. Parameter 0 gives the window title; the numbers from 1 on get a label and an
 * editor. Enter changes the editors, OK puts the changes into the model as one undo step, and the
 * text from Model, compared before and after, shows whether anything else moved. Deletion takes
 * another path: the dialog ends with an answer, and OpenEventDialog carries it out.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/MidiEventDialog.h"
#include "app/midiviews/MidiParamEditors.h"
#include "edit/Operation.h"
#include "midi/events/MidiChannelEvents.h"
#include "midi/events/MidiNote.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "platform/qt/WinApp.h"
#include "score/ops/StepNames.h"
#include "tests/midi/MidiModelSupport.h"
#include "tests/midi/MidiUndoOracle.h"
#include "tests/midi/views/MidiViewTestSupport.h"

namespace {

// A plain track holding C-5 at tick 120, 60 long.
class MidiEventDialogTest : public ::testing::Test {
protected:
    // The editor factory is a global setting and has to be in place before a dialog is created.
    // TearDown puts the former one back, so that no later test is left with a pointer to this
    // fixture's member. The ends of track are placed last, once the note is in.
    void SetUp() override {
        EnsureQtApplication();
        previousFactory = SetMidiParamEditorFactory(&factory);
        part = qvtest::MakePlainPart(doc.root, 2, 2);
        CMidiInstrument* instrument = doc.root.CreateChannelInstrument(0);
        note = qvtest::AddNote(part->GetSystem(0)->GetMeasureSlot(1), 120, 60, 60, instrument, doc.NextObjectId());
        for (int t = 0; t < part->GetTrackCount(); ++t) part->GetTrack(t)->PlaceEndOfTrackAtEnd();
    }
    void TearDown() override { SetMidiParamEditorFactory(previousFactory); }
    std::unique_ptr<CMidiEventDialog> Open(CMidiTrackEvent& event, bool offerDelete = false) {
        auto dialog = std::make_unique<CMidiEventDialog>(event, 1, offerDelete);
        EXPECT_TRUE(dialog->Create(false));
        return dialog;
    }
    // Leaves the ends of track out, so a shift of those events alone does not count as a change.
    std::string Model() const { return qvtest::WithoutEndsOfTrack(qvtest::DescribeMidi(doc.root)); }
    // Writes a value into a parameter's editor as the user would.
    static void Enter(CMidiEventDialog& dialog, int n, const std::string& text, int index) {
        QWidget* editor = dialog.GetParamEditor(n);
        if (auto* edit = dynamic_cast<QLineEdit*>(editor)) edit->setText(QString::fromStdString(text));
        else if (auto* combo = dynamic_cast<QComboBox*>(editor)) combo->setCurrentIndex(index);
        else ADD_FAILURE() << "no editor for parameter " << n;
    }

    CMidiParamEditorFactory factory;
    IMidiParamEditorFactory* previousFactory = nullptr;
    qvtest::TUndoDocument doc;
    CMidiPart* part = nullptr;
    CMidiNote* note = nullptr;
};

TEST_F(MidiEventDialogTest, ShowsEveryParameterOfTheEventWithItsTitle) {
    auto dialog = Open(*note);
    EXPECT_EQ(dialog->GetWindow()->windowTitle().toStdString(), note->GetParamText(0, 1));
    // Starts at 1 because parameter 0 is the text already checked in the window title.
    for (int n = 1; n < note->GetParamCount(); ++n) {
        ASSERT_NE(dialog->GetParamEditor(n), nullptr) << n;
        const auto* label = dynamic_cast<QLabel*>(dialog->GetDlgItem(CMidiEventDialog::LabelId(n)));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text().toStdString(), note->GetParamTitle(n)) << n;
        EXPECT_LE(dialog->GetParamEditor(n)->height(), dialog->GetDlgItem(CMidiEventDialog::PlaceId(n))->height() + 1)
            << "a closed list keeps the row's height";
    }
    EXPECT_EQ(dialog->GetParamEditor(note->GetParamCount()), nullptr);
    // isVisibleTo asks whether the button would show if its window did, so the answer does not
    // depend on the window being on screen.
    EXPECT_FALSE(dialog->GetDlgItem(CMidiEventDialog::kDelete)->isVisibleTo(dialog->GetWindow()));
}

TEST_F(MidiEventDialogTest, OkAppliesEveryChangeAsOneStepAndCancelNothing) {
    const std::string before = Model();
    {
        auto dialog = Open(*note);
        Enter(*dialog, 5, "90", 90);
        dialog->ClickDlgButton(IDCANCEL);
    }
    EXPECT_EQ(Model(), before);
    EXPECT_EQ(doc.history.CountUndoable(), 0);
    {
        auto dialog = Open(*note);
        dialog->ClickDlgButton(IDOK);
    }
    EXPECT_EQ(doc.history.CountUndoable(), 0) << "nothing changed: no step";
    auto dialog = Open(*note);
    // Positions count measures and beats from 1, so beat 3 is two quarters in: 2 * 120 = 240
    // ticks. The note stood at tick 120, so this is a real change.
    Enter(*dialog, 2, "1:3:0", 0);
    Enter(*dialog, 5, "90", 90);
    dialog->ClickDlgButton(IDOK);
    EXPECT_EQ(note->GetOriginalAbsoluteTime(), 240);
    EXPECT_EQ(note->GetOriginalVelocity(), 90);
    // Time and velocity went in together, so a single undo has to bring both back.
    ASSERT_EQ(doc.history.CountUndoable(), 1);
    EXPECT_EQ(doc.history.GetCurrent()->GetNameStringId(), kStepChangeMidiEvent);
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(Model(), before);
}

TEST_F(MidiEventDialogTest, AValueTheEventCannotTakeKeepsTheDialogOpen) {
    const std::string before = Model();
    auto dialog = Open(*note);
    ASSERT_NE(dynamic_cast<QLineEdit*>(dialog->GetParamEditor(2)), nullptr);
    // Measures count from 1, so measure 0 has no place in the part. The velocity entered next is
    // valid by itself and still must not reach the model: the values are taken together or not at
    // all.
    Enter(*dialog, 2, "0:1:0", 0);
    Enter(*dialog, 5, "90", 90);
    dialog->ClickDlgButton(IDOK);
    EXPECT_NE(dialog->GetWindow(), nullptr);
    EXPECT_EQ(Model(), before);
    EXPECT_EQ(doc.history.CountUndoable(), 0);
}

TEST_F(MidiEventDialogTest, AProgramChangesParametersTakeTheRowsOneUnderAnotherWithNoneLeftEmpty) {
    CMidiProgramChange* program = qvtest::AddProgram(part->GetSystem(1)->GetMeasureSlot(1), 480, doc.NextObjectId());
    auto dialog = Open(*program, true);
    std::vector<int> tops;
    // Walks the rows up to the dialog's limit, not just those the event uses: where there is no
    // editor the label has to be hidden as well, or a bare title would remain.
    for (int n = 1; n <= CMidiEventDialog::kMaxParams; ++n) {
        QWidget* editor = dialog->GetParamEditor(n);
        const QWidget* label = dialog->GetDlgItem(CMidiEventDialog::LabelId(n));
        EXPECT_EQ(label->isVisibleTo(dialog->GetWindow()), editor != nullptr) << n;
        if (editor == nullptr) continue;
        EXPECT_NEAR(label->y(), editor->y(), editor->height()) << "the title beside its editor " << n;
        tops.push_back(editor->y());
    }
    // Channel, time and instrument, one row apart.
    ASSERT_EQ(tops.size(), 3u);
    // The distance between the first two editors is the row pitch; the same pitch down to the
    // third shows that no empty row was left between them.
    const int row = tops[1] - tops[0];
    ASSERT_GT(row, 0);
    EXPECT_EQ(tops[2] - tops[1], row);
    // The dialog ends one placeholder below the fourth row, the least it keeps.
    const int rowHeight = dialog->GetDlgItem(CMidiEventDialog::PlaceId(1))->height();
    // The fourth row starts at tops[0] + 3 * row. With a first top of 10, a pitch of 20 and a
    // placeholder height of 14, for example, the window height has to lie between 84 and 124.
    EXPECT_LE(dialog->GetWindow()->height(), tops[0] + 4 * row + rowHeight + row);
    EXPECT_GE(dialog->GetWindow()->height(), tops[0] + 3 * row + rowHeight);
}

TEST_F(MidiEventDialogTest, DeleteIsOfferedForAProgramChangeAndEndsWithItsResult) {
    CMidiProgramChange* program = qvtest::AddProgram(part->GetSystem(1)->GetMeasureSlot(1), 480, doc.NextObjectId());
    // This dialog just shows that the button is there; the deletion below goes through
    // OpenEventDialog, which is given the event and not this dialog.
    auto dialog = Open(*program, true);
    ASSERT_TRUE(dialog->GetDlgItem(CMidiEventDialog::kDelete)->isVisibleTo(dialog->GetWindow()));
    // The opener deletes the event on that answer, in its own step.
    CDialog::TModalHook previous = CDialog::SetModalHook([](CDialog&, int& answer) {
        // The hook answers in place of a user, so the modal call does not wait for input.
        answer = CMidiEventDialog::kDelete;
        return true;
    });
    // Taken after the program change was added, so undo has to bring back a model that contains
    // it.
    const std::string before = Model();
    // The id is read while the event is still in its measure. After the deletion the search goes
    // by this id, and program is not touched again.
    const int32_t id = program->GetId();
    EXPECT_TRUE(OpenEventDialog(*program, 1, true));
    // The hook is global, so it is put back before the checks: a failing ASSERT leaves the test
    // early and would otherwise keep it installed.
    CDialog::SetModalHook(previous);
    EXPECT_EQ(part->GetTrack(1)->GetMeasure(1)->FindEventById(id), nullptr);
    ASSERT_EQ(doc.history.CountUndoable(), 1);
    EXPECT_EQ(doc.history.GetCurrent()->GetNameStringId(), kStepDeleteMidiEvent);
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(Model(), before);
}

}  // namespace
