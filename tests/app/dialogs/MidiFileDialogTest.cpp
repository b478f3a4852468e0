/*
 * Checks the dialog for a file's time base, tempo, time signature and key, from filling its
 * controls to writing the values back. Changing the file takes two stages: OK checks the input and
 * closes the window, then ApplyFileSettings takes the values from the dialog object and writes
 * them as one undo step. Refused input shows as a recorded message id with the window still
 * visible. The fixture replaces the message box sink, so no box waits for a user.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QRadioButton>

#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/MidiFileDialog.h"
#include "edit/Operation.h"
#include "midi/events/MidiMetaEvents.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "platform/core/MessageBox.h"
#include "platform/qt/WinApp.h"
#include "score/ops/StepNames.h"
#include "tests/midi/MidiModelSupport.h"
#include "tests/midi/MidiUndoOracle.h"
#include "tests/midi/views/MidiViewTestSupport.h"

namespace {

// A plain part of two 3/4 columns in one sharp, at 100 beats per minute, 120 ticks per quarter.
class MidiFileDialogTest : public ::testing::Test {
protected:
    // The part has to exist before its first column is set up. An ASSERT that fails in
    // SetUpFirstColumn leaves just that function, so the sink is installed even then and TearDown
    // has a former one to put back.
    void SetUp() override {
        EnsureQtApplication();
        part = qvtest::MakePlainPart(doc.root, 2, 2);
        SetUpFirstColumn();
        previousSink = QvSetMessageBoxSink([this](unsigned id, const std::string&, unsigned) {
            messages.push_back(id);
            return qvmb::kIdOk;
        });
    }
    void SetUpFirstColumn() {
        CMidiSystem& first = *part->GetSystem(0);
        // The time signature is changed through a transaction, which leaves an undo step behind.
        doc.transaction.Begin(kStepChangeKey);
        first.SetTimeSignature(doc.transaction, 3, 4);
        doc.transaction.Commit();
        auto* key = qvtest::AddMeta<CMidiMetaKeySignature>(first.GetMeasureSlot(0), 0, doc.NextObjectId());
        key->SetKey(1);
        ASSERT_NE(doc.root.GetDefaultTempo(), nullptr);
        // Tempo is held in microseconds per quarter: 60,000,000 / 600,000 = 100 beats per minute.
        doc.root.GetDefaultTempo()->SetTempo(600'000);
        for (int t = 0; t < part->GetTrackCount(); ++t) part->GetTrack(t)->PlaceEndOfTrackAtEnd();
        // Drops what the setup recorded, so the tests count undoable steps from zero.
        doc.history.Clear();
    }
    void TearDown() override { QvSetMessageBoxSink(previousSink); }
    std::unique_ptr<CMidiFileDialog> Open() {
        auto dialog = std::make_unique<CMidiFileDialog>(*part);
        // Created visible, since the tests tell an accepted dialog from a refused one by whether
        // its window is still shown.
        EXPECT_TRUE(dialog->Create(true));
        return dialog;
    }
    // Gives null for an id that is not a combo box; Shown uses the result directly and so needs
    // the id of one.
    static QComboBox* Combo(CDialog& dialog, int id) { return dynamic_cast<QComboBox*>(dialog.GetDlgItem(id)); }
    static std::string Shown(CDialog& dialog, int id) { return Combo(dialog, id)->currentText().toStdString(); }
    std::string Model() const { return qvtest::WithoutEndsOfTrack(qvtest::DescribeMidi(doc.root)); }

    qvtest::TUndoDocument doc;
    CMidiPart* part = nullptr;
    QvMessageBoxSink previousSink;
    std::vector<unsigned> messages;
};

TEST_F(MidiFileDialogTest, ShowsTheFilesSettings) {
    auto dialog = Open();
    EXPECT_EQ(dialog->GetWindow()->windowTitle().toStdString(), "File Settings");
    EXPECT_EQ(Shown(*dialog, CMidiFileDialog::kTimeBase), "120");
    EXPECT_EQ(Combo(*dialog, CMidiFileDialog::kTimeBase)->count(), 12);
    EXPECT_EQ(dialog->GetDlgItemText(CMidiSystemDialog::kTempo), "100");
    EXPECT_EQ(Shown(*dialog, CMidiSystemDialog::kNumerator), "3");
    EXPECT_EQ(Shown(*dialog, CMidiSystemDialog::kDenominator), "4");
    EXPECT_EQ(Shown(*dialog, CMidiSystemDialog::kKey), "1 sharp");
    // Row 7 is the key without sharps or flats. Row 4, chosen in a later test, lies three below it
    // and gives key -3, three flats.
    EXPECT_EQ(Combo(*dialog, CMidiSystemDialog::kKey)->itemText(7).toStdString(), "key of C");
    EXPECT_TRUE(dialog->IsDlgButtonChecked(CMidiSystemDialog::kMajor));
    EXPECT_EQ(Shown(*dialog, CMidiFileDialog::kInstrumentSystem), "General Midi");
    EXPECT_EQ(Combo(*dialog, CMidiFileDialog::kInstrumentSystem)->count(), 4);
}

TEST_F(MidiFileDialogTest, APartWithoutColumnsShowsNoSignature) {
    // Without columns there is no first system to read a signature from. The lists then show no
    // choice, which Qt reports as index -1, and neither mode button is set, so the dialog does not
    // pretend to a signature the part lacks.
    CMidiPart* empty = qvtest::MakePlainPart(doc.root, 1, 0);
    CMidiFileDialog dialog(*empty);
    ASSERT_TRUE(dialog.Create(false));
    EXPECT_EQ(Combo(dialog, CMidiSystemDialog::kNumerator)->currentIndex(), -1);
    EXPECT_EQ(Combo(dialog, CMidiSystemDialog::kKey)->currentIndex(), -1);
    EXPECT_FALSE(dialog.IsDlgButtonChecked(CMidiSystemDialog::kMajor));
    EXPECT_FALSE(dialog.IsDlgButtonChecked(CMidiSystemDialog::kMinor));
}

TEST_F(MidiFileDialogTest, OkAppliesOneStepCancelNothing) {
    const std::string before = Model();
    // One set of edits serves both paths, so Cancel is shown to drop the very changes that OK lets
    // through.
    const auto change = [](CMidiFileDialog& dialog) {
        // Goes in as typed text, so the value need not be one of the listed rows.
        Combo(dialog, CMidiFileDialog::kTimeBase)->setEditText("240");
        // Rows count from 0: row 5 is a numerator of 6, and row 3 of the next list a denominator
        // of 8.
        Combo(dialog, CMidiSystemDialog::kNumerator)->setCurrentIndex(5);
        Combo(dialog, CMidiSystemDialog::kDenominator)->setCurrentIndex(3);
        Combo(dialog, CMidiSystemDialog::kKey)->setCurrentIndex(4);
        dynamic_cast<QRadioButton*>(dialog.GetDlgItem(CMidiSystemDialog::kMinor))->setChecked(true);
        dialog.SetDlgItemText(CMidiSystemDialog::kTempo, "60");
    };
    {
        auto dialog = Open();
        change(*dialog);
        dialog->ClickDlgButton(IDCANCEL);
    }
    EXPECT_EQ(Model(), before);
    EXPECT_EQ(doc.history.CountUndoable(), 0);

    auto dialog = Open();
    change(*dialog);
    dialog->ClickDlgButton(IDOK);
    // The window is hidden but the dialog object lives on and still holds the values that
    // ApplyFileSettings reads next.
    ASSERT_FALSE(dialog->GetWindow()->isVisible());
    ASSERT_TRUE(ApplyFileSettings(*part, *dialog));
    const CMidiSystem& first = *part->GetSystem(0);
    EXPECT_EQ(doc.root.GetTicksPerQuarter(), 240);
    EXPECT_EQ(first.GetNumerator(), 6);
    EXPECT_EQ(first.GetDenominator(), 8);
    ASSERT_NE(first.GetAnyKeySignature(), nullptr);
    EXPECT_EQ(first.GetAnyKeySignature()->GetKey(), -3);
    EXPECT_EQ(first.GetAnyKeySignature()->GetMode(), 1);
    ASSERT_NE(doc.root.GetTempoEventAt(1), nullptr);
    // 60 beats per minute is 60,000,000 / 60 = 1,000,000 microseconds per quarter.
    EXPECT_EQ(doc.root.GetTempoEventAt(1)->GetTempo(), 1'000'000);
    ASSERT_EQ(doc.history.CountUndoable(), 1);
    EXPECT_EQ(doc.history.GetCurrent()->GetNameStringId(), kStepChangeFileSettings);

    ASSERT_TRUE(doc.history.Undo());
    // Time base, numerator, key and mode come back with the single undo; mode 0 is major again,
    // where 1 was minor.
    EXPECT_EQ(doc.root.GetTicksPerQuarter(), 120);
    EXPECT_EQ(first.GetNumerator(), 3);
    EXPECT_EQ(first.GetAnyKeySignature()->GetKey(), 1);
    EXPECT_EQ(first.GetAnyKeySignature()->GetMode(), 0);
}

TEST_F(MidiFileDialogTest, ATimeBaseOutOfRangeIsRefused) {
    // 0 and -48 lie below the range and 32768 one above its end. The other three are not whole
    // numbers: a trailing letter, nothing typed, and a word.
    for (const char* typed : {"0", "-48", "32768", "96x", "", "ninety"}) {
        // Emptied for each text, so the comparison below proves exactly one message for this
        // input.
        messages.clear();
        auto dialog = Open();
        Combo(*dialog, CMidiFileDialog::kTimeBase)->setEditText(typed);
        dialog->ClickDlgButton(IDOK);
        EXPECT_TRUE(dialog->GetWindow()->isVisible()) << typed;
        EXPECT_EQ(messages, std::vector<unsigned>{CMidiSystemDialog::kIdsIntegerRange}) << typed;
    }
    auto dialog = Open();
    // The largest value that passes, one below the refused 32768.
    Combo(*dialog, CMidiFileDialog::kTimeBase)->setEditText("32767");
    dialog->ClickDlgButton(IDOK);
    EXPECT_FALSE(dialog->GetWindow()->isVisible());
    EXPECT_EQ(dialog->GetTimeBase(), 32767);
}

}  // namespace
