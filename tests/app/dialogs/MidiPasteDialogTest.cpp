/*
 * Checks the dialog that asks where, how often and in which mode to paste MIDI data. The opener's
 * proposals are set before Create and shown in the controls, and after OK the getters return what
 * the user left there. Input is checked at two points: typed characters that make a field
 * unreadable are undone as they come, and OK checks the text again before it accepts. Nothing is
 * pasted here; the tests look at texts, getters and recorded message ids.
 */
#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <string>
#include <vector>

#include "app/dialogs/MidiPasteDialog.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "platform/core/MessageBox.h"
#include "platform/qt/WinApp.h"
#include "tests/midi/MidiModelSupport.h"

namespace {

class MidiPasteDialogTest : public ::testing::Test {
protected:
    // Track 1 can be fetched once the part is built. The sink records message ids and answers OK,
    // so a refusal does not halt the run on a box.
    void SetUp() override {
        EnsureQtApplication();
        part = qvtest::MakePlainPart(root, 2, 4);
        track = part->GetTrack(1);
        previousSink = QvSetMessageBoxSink([this](unsigned id, const std::string&, unsigned) {
            messages.push_back(id);
            return qvmb::kIdOk;
        });
    }
    void TearDown() override { QvSetMessageBoxSink(previousSink); }
    QLineEdit* Edit(CMidiPasteDialog& dialog, int id) { return dynamic_cast<QLineEdit*>(dialog.GetDlgItem(id)); }
    // Steps a spin bar as clicks on its arrows would. The directions look reversed:
    // SliderSingleStepSub raises the value in the field and SliderSingleStepAdd lowers it. The
    // function returns void because ASSERT_NE can be used in no other kind.
    static void Spin(CMidiPasteDialog& dialog, int id, QAbstractSlider::SliderAction action, int times) {
        auto* bar = dynamic_cast<QScrollBar*>(dialog.GetDlgItem(id));
        ASSERT_NE(bar, nullptr);
        for (int i = 0; i < times; ++i) bar->triggerAction(action);
    }
    CMidi root;
    CMidiPart* part = nullptr;
    CMidiTrack* track = nullptr;
    QvMessageBoxSink previousSink;
    std::vector<unsigned> messages;
};

// The opener of a one-track view: its track shown and fixed, "All to track:", the start proposed.
TEST_F(MidiPasteDialogTest, ShowsTheProposedStartAndTrackAndReadsTheChoicesBackOnOK) {
    CMidiPasteDialog dialog(*part, nullptr);
    dialog.SetProposedStart(480);
    dialog.SetChosenTrack(track);
    dialog.SetTrackMode(1);
    dialog.EnableTrackChoice(false);
    ASSERT_TRUE(dialog.Create(false));
    // The expected text comes from the part's own formatter, so the test holds for whatever way
    // positions are written.
    EXPECT_EQ(dialog.GetDlgItemText(CMidiPasteDialog::kStart), part->FormatPosition(480));
    EXPECT_EQ(dialog.GetDlgItemText(CMidiPasteDialog::kRepetitions), "1");
    auto* tracks = dynamic_cast<QComboBox*>(dialog.GetDlgItem(CMidiPasteDialog::kTrackCombo));
    ASSERT_NE(tracks, nullptr);
    EXPECT_EQ(tracks->count(), part->GetTrackCount());
    EXPECT_EQ(tracks->currentText().toStdString(), track->GetDisplayName(false));
    // Fixing the track disables the combo box and the kTrackStartFrom option, while the mode set
    // by the opener stays checked.
    EXPECT_FALSE(dialog.IsDlgItemEnabled(CMidiPasteDialog::kTrackCombo));
    EXPECT_FALSE(dialog.IsDlgItemEnabled(CMidiPasteDialog::kTrackStartFrom));
    EXPECT_TRUE(dialog.IsDlgButtonChecked(CMidiPasteDialog::kModeAdd));
    EXPECT_TRUE(dialog.IsDlgButtonChecked(CMidiPasteDialog::kTrackAllTo));

    // Without a view the start steps by a quarter.
    Spin(dialog, CMidiPasteDialog::kStartSpin, QAbstractSlider::SliderSingleStepSub, 2);
    EXPECT_EQ(dialog.GetDlgItemText(CMidiPasteDialog::kStart), part->FormatPosition(480 + 2 * root.GetTicksPerQuarter()));
    // Stepping down stops at tick 0. With 120 ticks per quarter the field stands at 720, so six
    // steps reach 0 and the other 94 change nothing.
    Spin(dialog, CMidiPasteDialog::kStartSpin, QAbstractSlider::SliderSingleStepAdd, 100);
    EXPECT_EQ(dialog.GetDlgItemText(CMidiPasteDialog::kStart), part->FormatPosition(0));
    dialog.SetDlgItemText(CMidiPasteDialog::kStart, part->FormatPosition(960));
    dialog.SetDlgItemText(CMidiPasteDialog::kRepetitions, "3");
    // The dialog opened with kModeAdd checked; this choice has to replace it, as GetPasteMode
    // shows below.
    dialog.CheckDlgButton(CMidiPasteDialog::kModeMakeRoom, true);
    dialog.ClickDlgButton(IDOK);
    ASSERT_TRUE(dialog.WasAccepted());
    EXPECT_EQ(dialog.GetStartTick(), 960);
    EXPECT_EQ(dialog.GetRepetitions(), 3);
    EXPECT_EQ(dialog.GetPasteMode(), CMidiPasteDialog::kPasteMakeRoom);
    // The dialog numbers its modes by itself; ClipboardMode maps such a number to the enum used
    // for pasting.
    EXPECT_EQ(CMidiPasteDialog::ClipboardMode(dialog.GetPasteMode()), EMidiPasteMode::kMakeRoom);
    EXPECT_EQ(dialog.GetTrackMode(), 1);
    // The disabled combo box still answers with the track the opener set.
    EXPECT_EQ(dialog.GetChosenTrack(), track);
    EXPECT_TRUE(messages.empty());
}

TEST_F(MidiPasteDialogTest, RepetitionsStayWithinOneToAHundred) {
    CMidiPasteDialog dialog(*part, nullptr);
    ASSERT_TRUE(dialog.Create(false));
    // From 1, 99 steps reach 100 and the other 21 must not go past it. The way back down stops at
    // 1 in the same manner.
    Spin(dialog, CMidiPasteDialog::kRepetitionsSpin, QAbstractSlider::SliderSingleStepSub, 120);
    EXPECT_EQ(dialog.GetDlgItemText(CMidiPasteDialog::kRepetitions), "100");
    Spin(dialog, CMidiPasteDialog::kRepetitionsSpin, QAbstractSlider::SliderSingleStepAdd, 120);
    EXPECT_EQ(dialog.GetDlgItemText(CMidiPasteDialog::kRepetitions), "1");
    // Typing zeros or letters is undone at once.
    QLineEdit* repetitions = Edit(dialog, CMidiPasteDialog::kRepetitions);
    ASSERT_NE(repetitions, nullptr);
    for (const char* typed : {"0", "x", "00"}) {
        // Selecting the text first makes the key replace it, so "0" would leave a lone zero. The
        // former "1" comes back instead, and after both keys of "00" as well.
        repetitions->selectAll();
        QTest::keyClicks(repetitions, QString::fromLatin1(typed));
        EXPECT_EQ(repetitions->text().toStdString(), "1") << typed;
    }
    // Typed past the spin bar's end: OK says so and stays open.
    dialog.SetDlgItemText(CMidiPasteDialog::kRepetitions, "500");
    // 500 is a whole number but lies above the limit of 100, so OK refuses it with a single range
    // message.
    dialog.ClickDlgButton(IDOK);
    EXPECT_FALSE(dialog.WasAccepted());
    EXPECT_EQ(messages, (std::vector<unsigned>{CMidiPasteDialog::kIdsIntegerRange}));
}

TEST_F(MidiPasteDialogTest, AStartItCannotReadIsGivenBackAndOKStaysOpen) {
    CMidiPasteDialog dialog(*part, nullptr);
    dialog.SetProposedStart(240);
    ASSERT_TRUE(dialog.Create(false));
    QLineEdit* start = Edit(dialog, CMidiPasteDialog::kStart);
    ASSERT_NE(start, nullptr);
    start->selectAll();
    QTest::keyClicks(start, QStringLiteral("x"));
    EXPECT_EQ(start->text().toStdString(), part->FormatPosition(240));
    // Set by the program and not typed, this text gets as far as OK, whose own check refuses it
    // and puts the last readable start back.
    dialog.SetDlgItemText(CMidiPasteDialog::kStart, ":::");
    dialog.ClickDlgButton(IDOK);
    EXPECT_FALSE(dialog.WasAccepted());
    EXPECT_EQ(start->text().toStdString(), part->FormatPosition(240));
    // No track proposed: none chosen, which the opener must not paste into.
    dialog.ClickDlgButton(IDOK);
    // The refused OK had restored the text for tick 240, so pressing it again without another edit
    // is accepted.
    ASSERT_TRUE(dialog.WasAccepted());
    EXPECT_EQ(dialog.GetChosenTrack(), nullptr);
    EXPECT_EQ(dialog.GetStartTick(), 240);
}

}  // namespace
