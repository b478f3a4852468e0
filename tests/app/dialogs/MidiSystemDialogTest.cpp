/*
 * Exercises a dialog that edits the tempo, time signature and key signature of one column of the
 * score. The dialog gathers values, and ApplySystemSettings, called after OK, writes them into the
 * model as an undoable step. The fixture supplies a document with an undo history and catches
 * message boxes, so a test can compare the fields, the model, the step count and the reported
 * message ids.
 */
#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include <memory>
#include <string>

#include "app/dialogs/MidiSystemDialog.h"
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

// Two 4/4 columns; the first starts at 120 beats per minute in two flats, minor.
class MidiSystemDialogTest : public ::testing::Test {
protected:
    // Tempo is kept in microseconds per quarter note: 60,000,000 / 500,000 gives the 120 that the
    // dialog shows. Key -2 means two flats and mode 1 means minor, as in a MIDI file. Both events
    // go into slot 0, the measure of track 0.
    void SetUp() override {
        EnsureQtApplication();
        part = qvtest::MakePlainPart(doc.root, 2, 2);
        CMidiMeasure* first = part->GetSystem(0)->GetMeasureSlot(0);
        qvtest::AddMeta<CMidiTempo>(first, 0, doc.NextObjectId())->SetTempo(500'000);
        auto* key = qvtest::AddMeta<CMidiMetaKeySignature>(first, 0, doc.NextObjectId());
        key->SetKey(-2);
        key->SetMode(1);
        for (int t = 0; t < part->GetTrackCount(); ++t) part->GetTrack(t)->PlaceEndOfTrackAtEnd();
        // The sink stands in for the message box: it notes the id and answers OK, so nothing waits
        // for a user. It captures this, which is why TearDown must put the previous sink back
        // before the fixture dies.
        previousSink = QvSetMessageBoxSink([this](unsigned id, const std::string&, unsigned) {
            messages.push_back(id);
            return qvmb::kIdOk;
        });
    }
    void TearDown() override { QvSetMessageBoxSink(previousSink); }
    std::unique_ptr<CMidiSystemDialog> Open() {
        auto dialog = std::make_unique<CMidiSystemDialog>(*part->GetSystem(0));
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and do
        // not compile in a function that returns one.
        EXPECT_TRUE(dialog->Create(false));
        return dialog;
    }
    static QComboBox* Combo(CMidiSystemDialog& dialog, int id) { return dynamic_cast<QComboBox*>(dialog.GetDlgItem(id)); }
    // The document as text, without its end-of-track events, so that two states can be compared as
    // strings.
    std::string Model() const { return qvtest::WithoutEndsOfTrack(qvtest::DescribeMidi(doc.root)); }

    qvtest::TUndoDocument doc;
    CMidiPart* part = nullptr;
    QvMessageBoxSink previousSink;
    std::vector<unsigned> messages;
};

// In the key list, index 7 is the entry for no signature and the sharps follow it, so index 8 is
// one sharp. The tests below rely on this when they pick a key by index.
TEST_F(MidiSystemDialogTest, ShowsTheColumnsTempoAndSignatures) {
    auto dialog = Open();
    EXPECT_EQ(dialog->GetDlgItemText(CMidiSystemDialog::kTempo), "120");
    EXPECT_EQ(Combo(*dialog, CMidiSystemDialog::kNumerator)->currentText().toStdString(), "4");
    EXPECT_EQ(Combo(*dialog, CMidiSystemDialog::kDenominator)->currentText().toStdString(), "4");
    EXPECT_EQ(Combo(*dialog, CMidiSystemDialog::kKey)->currentText().toStdString(), "2 flats");
    EXPECT_EQ(Combo(*dialog, CMidiSystemDialog::kKey)->itemText(7).toStdString(), "No Key Signature");
    EXPECT_EQ(Combo(*dialog, CMidiSystemDialog::kKey)->itemText(8).toStdString(), "1 sharp");
    EXPECT_TRUE(dialog->IsDlgButtonChecked(CMidiSystemDialog::kMinor));
}

// The rows build on each other in one dialog: 350 is accepted first, and the refused "0" and "9x"
// then fall back to it. An empty field is accepted because the user may be about to type a new
// number.
TEST_F(MidiSystemDialogTest, TheTempoFieldRefusesWhatIsNoTempo) {
    auto dialog = Open();
    const struct {
        const char* typed;
        bool stands;
        const char* shown;
    } cases[] = {{"350", true, "350"}, {"0", false, "350"}, {"9x", false, "350"}, {"", true, ""}};
    for (const auto& c : cases) {
        dialog->SetDlgItemText(CMidiSystemDialog::kTempo, c.typed);
        EXPECT_EQ(dialog->TypeTempo(c.typed), c.stands) << c.typed;
        EXPECT_EQ(dialog->GetDlgItemText(CMidiSystemDialog::kTempo), c.shown) << c.typed;
    }
    // 350 widened the bar's range; an emptied field is refilled when it loses the focus.
    EXPECT_EQ(dialog->GetTempoRangeMinimum(), 20);
    // The limit of 350 matters for the steps below: a page step up from 350 has nowhere to go,
    // while the jump to the minimum lands on 20.
    EXPECT_EQ(dialog->GetTempoRangeMaximum(), 350);
    dialog->LeaveTempo();
    EXPECT_EQ(dialog->GetDlgItemText(CMidiSystemDialog::kTempo), "350");
    dialog->ScrollTempo(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(dialog->GetDlgItemText(CMidiSystemDialog::kTempo), "350") << "kept inside the range";
    dialog->ScrollTempo(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(dialog->GetDlgItemText(CMidiSystemDialog::kTempo), "20");
    // Set past the field's checks: OK says so and stays open.
    dialog->SetDlgItemText(CMidiSystemDialog::kTempo, "fast");
    dialog->ClickDlgButton(IDOK);
    // Comparing the whole list also shows that the refused entries above raised no message; the
    // single one comes from OK.
    EXPECT_EQ(messages, std::vector<unsigned>{CMidiSystemDialog::kIdsIntegerRange});
    EXPECT_EQ(doc.history.CountUndoable(), 0);
}

// 60,000,000 / 461,539 is just under 130 and is cut to 129. Writing the shown 129 back would store
// 465,116, so an untouched tempo has to keep the event's own value.
TEST_F(MidiSystemDialogTest, OkWithTheTempoUntouchedKeepsItsExactValue) {
    // 129.99 beats per minute shows as 129.
    doc.root.GetTempoEventAt(1)->SetTempo(461'539);
    auto dialog = Open();
    EXPECT_EQ(dialog->GetTempo(), 129);
    // Another field is changed so that there is something to apply while the tempo stays
    // untouched.
    Combo(*dialog, CMidiSystemDialog::kKey)->setCurrentIndex(8);
    dialog->ClickDlgButton(IDOK);
    ASSERT_TRUE(ApplySystemSettings(*part->GetSystem(0), *dialog));
    EXPECT_EQ(doc.root.GetTempoEventAt(1)->GetTempo(), 461'539);
    EXPECT_EQ(part->GetSystem(0)->GetAnyKeySignature()->GetKey(), 1);
}

TEST_F(MidiSystemDialogTest, OkAppliesTheValuesAsOneStepAndCancelNothing) {
    const std::string before = Model();
    // Numerator index 2 is 3 and denominator index 3 is 8, so this asks for 3/8, one sharp, major,
    // at 90 beats per minute. Both the cancelled and the accepted dialog get the same changes.
    const auto change = [](CMidiSystemDialog& dialog) {
        Combo(dialog, CMidiSystemDialog::kNumerator)->setCurrentIndex(2);
        Combo(dialog, CMidiSystemDialog::kDenominator)->setCurrentIndex(3);
        Combo(dialog, CMidiSystemDialog::kKey)->setCurrentIndex(8);
        dynamic_cast<QRadioButton*>(dialog.GetDlgItem(CMidiSystemDialog::kMajor))->setChecked(true);
        dialog.SetDlgItemText(CMidiSystemDialog::kTempo, "90");
    };
    {
        auto dialog = Open();
        change(*dialog);
        // All fields have been changed by now, so an equal model afterwards shows that editing
        // them does not write through to the score.
        dialog->ClickDlgButton(IDCANCEL);
    }
    EXPECT_EQ(Model(), before);
    auto dialog = Open();
    change(*dialog);
    dialog->ClickDlgButton(IDOK);
    ASSERT_TRUE(ApplySystemSettings(*part->GetSystem(0), *dialog));
    const CMidiSystem& system = *part->GetSystem(0);
    EXPECT_EQ(system.GetNumerator(), 3);
    EXPECT_EQ(system.GetDenominator(), 8);
    ASSERT_NE(system.GetAnyKeySignature(), nullptr);
    EXPECT_EQ(system.GetAnyKeySignature()->GetKey(), 1);
    EXPECT_EQ(system.GetAnyKeySignature()->GetMode(), 0);
    ASSERT_NE(doc.root.GetTempoEventAt(1), nullptr);
    // 60,000,000 / 90 is 666,666.67, and the fraction is cut off.
    EXPECT_EQ(doc.root.GetTempoEventAt(1)->GetTempo(), 666'666);
    // Time signature, key and tempo share one step, named after the key change, so the single Undo
    // below must bring back all three.
    ASSERT_EQ(doc.history.CountUndoable(), 1);
    EXPECT_EQ(doc.history.GetCurrent()->GetNameStringId(), kStepChangeKey);
    ASSERT_TRUE(doc.history.Undo());
    // The column keeps a time-signature event of its old 4/4 (the signature's own step leaves the
    // event it made); everything else is as before.
    EXPECT_EQ(system.GetNumerator(), 4);
    EXPECT_EQ(system.GetDenominator(), 4);
    EXPECT_EQ(system.GetAnyKeySignature()->GetKey(), -2);
    EXPECT_EQ(system.GetAnyKeySignature()->GetMode(), 1);
    EXPECT_EQ(doc.root.GetTempoEventAt(1)->GetTempo(), 500'000);
    // Starts at 1 because track 0 holds the column's tempo and signature events. The other tracks
    // must not have gained any events in this column.
    for (int t = 1; t < part->GetTrackCount(); ++t) EXPECT_EQ(part->GetTrack(t)->GetMeasure(0)->GetEventCount(), 0) << t;
}

}  // namespace
