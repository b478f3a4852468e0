// Edit > Default Tempo, Edit > Instrument Templates and Options > Instrument Settings open their
// dialogs: OK applies the dialog's values (one undo step in the score), Cancel changes nothing,
// and none of them shows a message.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/Quavertine4Doc.h"
#include "app/frames/MainFrame.h"
#include "app/midiviews/MidiViewCommands.h"
#include "app/shell/MidiSingletons.h"
#include "app/shell/Quavertine4App.h"
#include "dialogs/InstrumentSettingsDlg.h"
#include "dialogs/InstrumentTemplatesDlg.h"
#include "dialogs/TempoDlg.h"
#include "edit/Operation.h"
#include "edit/UndoHistory.h"
#include "midi/playback/MidiPortManager.h"
#include "score/containers/Score.h"
#include "score/ops/StepNames.h"
#include "score/tables/InstrumentNames.h"
#include "tests/app/AppTestSupport.h"

namespace {

constexpr int kCmdInstrumentSettings = 22468;

// Each test installs an answer with Answer, then sends a menu command. The dialog runs inside that
// command call, so by the time OnCmdMsg returns the hook has filled it in and closed it, and the
// score can be checked at once.
class ScoreWideDialogCommands : public qvtest::AppTest {
protected:
    void TearDown() override {
        // The hook is static and its lambda captures this fixture, so it has to go before the
        // fixture does; a later dialog would otherwise write to a dead m_answered.
        CDialog::SetModalHook({});
        AppTest::TearDown();
    }
    // The next dialog of the type is answered by the action on the running dialog, then the button.
    template <class TDialog>
    void Answer(int button, std::function<void(TDialog&)> change) {
        // Counting restarts with every installed answer, so a test can expect exactly 1 after each
        // command.
        m_answered = 0;
        // The button and the change are captured by value because the hook runs after Answer has
        // returned.
        CDialog::SetModalHook([this, button, change](CDialog& dialog, int& result) {
            auto* typed = dynamic_cast<TDialog*>(&dialog);
            if (typed == nullptr) {
                // A dialog of another type is cancelled without being counted. The command then
                // still returns instead of waiting for a user, and the check on m_answered shows
                // that the wrong dialog came up.
                result = IDCANCEL;
                return true;
            }
            ++m_answered;
            if (!typed->Create(false)) return false;
            // The change needs the controls that Create makes, and must come before the click that
            // accepts or discards them.
            change(*typed);
            typed->ClickDlgButton(button);
            typed->DestroyWindow();
            result = button;
            return true;
        });
    }
    // Gives null when the opened document is not a CQuavertine4Doc, so callers assert on it before
    // use.
    CQuavertine4Doc* OpenSonatina() {
        return dynamic_cast<CQuavertine4Doc*>(m_app->OpenDocumentFile(Sample("Sonatina.enf", "Sonatina.enf")));
    }
    int m_answered = 0;
};

}  // namespace

TEST_F(ScoreWideDialogCommands, DefaultTempoIsOneUndoStepOnOkAndNothingOnCancel) {
    ASSERT_TRUE(Start());
    CQuavertine4Doc* document = OpenSonatina();
    ASSERT_NE(document, nullptr);
    CScore& score = *document->GetScore();
    score.SetDefaultTempo(4, 0, 100);
    // Counted after the direct tempo change, so the baseline holds whether or not that change
    // recorded a step.
    const int32_t steps = document->GetHistory().CountUndoable();
    int32_t unit = 0, dots = 0, tempo = 0;

    // 80 differs from the score's 100, so a value that slipped through Cancel would show.
    Answer<CTempoDlg>(IDCANCEL, [](CTempoDlg& dialog) { dialog.SetDlgItemInt(CTempoDlg::kTempo, 80); });
    ASSERT_TRUE(document->OnCmdMsg(qvmidiwindow::kCmdDefaultTempo, nullptr));
    EXPECT_EQ(m_answered, 1);
    score.GetTempoParams(unit, dots, tempo);
    EXPECT_EQ(tempo, 100);
    EXPECT_EQ(document->GetHistory().CountUndoable(), steps);

    Answer<CTempoDlg>(IDOK, [](CTempoDlg& dialog) {
        // The dialog opens on the score's tempo, and the mark's visibility box is not offered.
        EXPECT_EQ(dialog.GetDlgItemText(CTempoDlg::kTempo), "100");
        // isVisibleTo asks whether the box would show once the dialog does, so the answer does not
        // depend on the dialog being on screen.
        EXPECT_FALSE(dialog.GetDlgItem(CTempoDlg::kVisibility)->isVisibleTo(dialog.GetWindow()));
        // 72 is neither the starting 100 nor the cancelled 80, so it can only come from this run.
        dialog.SetDlgItemInt(CTempoDlg::kTempo, 72);
    });
    ASSERT_TRUE(document->OnCmdMsg(qvmidiwindow::kCmdDefaultTempo, nullptr));
    score.GetTempoParams(unit, dots, tempo);
    EXPECT_EQ(unit, 4);
    EXPECT_EQ(tempo, 72);
    ASSERT_EQ(document->GetHistory().CountUndoable(), steps + 1);
    ASSERT_NE(document->GetHistory().GetCurrent(), nullptr);
    EXPECT_EQ(document->GetHistory().GetCurrent()->GetNameStringId(), kStepSetDefaultTempo);
    document->GetHistory().Undo();
    score.GetTempoParams(unit, dots, tempo);
    EXPECT_EQ(tempo, 100);
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(ScoreWideDialogCommands, InstrumentTemplatesReplaceTheScoresTableInOneStepOnOkOnly) {
    ASSERT_TRUE(Start());
    CQuavertine4Doc* document = OpenSonatina();
    ASSERT_NE(document, nullptr);
    CScore& score = *document->GetScore();
    ASSERT_GT(score.GetInstrumentTemplates().GetCount(), 0);
    // A copy, not a reference: the comparisons below would otherwise set the score's table against
    // itself.
    const CInstrumentTemplateTable before = score.GetInstrumentTemplates();
    const int32_t steps = document->GetHistory().CountUndoable();
    // The net effect is one added row: the first Add does nothing, Cancel leaves the cell, and the
    // second Add counts. Were the first one accepted, the table would grow by two and the count
    // check after OK would fail. A failed ASSERT leaves only this lambda; the hook still clicks
    // its button.
    const auto transposeFirst = [](CInstrumentTemplatesDialog& dialog) {
        ASSERT_TRUE(dialog.StartCellEdit(0, CInstrumentTemplatesDialog::kColumnTranspose) ||
                    dialog.StartCellEdit(0, CInstrumentTemplatesDialog::kColumnName));
        dialog.ClickDlgButton(CInstrumentTemplatesDialog::kAdd);  // refused while a cell is edited
        dialog.ClickDlgButton(IDCANCEL);                          // ends the edit only
        dialog.ClickDlgButton(CInstrumentTemplatesDialog::kAdd);
    };

    Answer<CInstrumentTemplatesDialog>(IDCANCEL, transposeFirst);
    ASSERT_TRUE(document->OnCmdMsg(qvmidiwindow::kCmdInstrumentTemplates, nullptr));
    EXPECT_EQ(m_answered, 1);
    EXPECT_TRUE(score.GetInstrumentTemplates() == before);
    EXPECT_EQ(document->GetHistory().CountUndoable(), steps);

    Answer<CInstrumentTemplatesDialog>(IDOK, transposeFirst);
    ASSERT_TRUE(document->OnCmdMsg(qvmidiwindow::kCmdInstrumentTemplates, nullptr));
    ASSERT_EQ(score.GetInstrumentTemplates().GetCount(), before.GetCount() + 1);
    // Rows are counted from zero, so the old count is the index of the new last row.
    EXPECT_EQ(score.GetInstrumentTemplates().GetName(before.GetCount()), "Piano");
    ASSERT_EQ(document->GetHistory().CountUndoable(), steps + 1);
    ASSERT_NE(document->GetHistory().GetCurrent(), nullptr);
    EXPECT_EQ(document->GetHistory().GetCurrent()->GetNameStringId(), kStepChangeScoreVoices);
    document->GetHistory().Undo();
    EXPECT_TRUE(score.GetInstrumentTemplates() == before);
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(ScoreWideDialogCommands, InstrumentSettingsChangeThePortManagerOnOkOnly) {
    // Set before Start to prove that starting up overwrites names already in the table.
    SetCustomInstrumentName(0, "Left over");
    ASSERT_TRUE(Start());
    // Without a ".CIF" file the program starts with the General MIDI names as its custom names.
    EXPECT_EQ(GetCustomInstrumentName(0), "Grand Piano");
    EXPECT_EQ(GetCustomDrumName(35), "Acou Bass Drum");
    CMidiPortManager* ports = GetMidiPortManager();
    ASSERT_NE(ports, nullptr);
    // Copied before any dialog runs, as the value Cancel must preserve.
    const uint16_t mask = ports->GetOutputDevices().front().banks.front().drumChannels;
    const auto drumsOnOne = [](CInstrumentSettingsDialog& dialog) {
        // The loop covers channel 0 too, so its drum button is checked afterwards. That leaves
        // channel 0 as the only drum channel, bit 0 of the mask, hence 0x0001.
        for (int k = 0; k < 16; ++k) dialog.CheckDlgButton(CInstrumentSettingsDialog::InstrumentButton(k), true);
        dialog.CheckDlgButton(CInstrumentSettingsDialog::DrumButton(0), true);
    };
    // Cancel goes first because OK changes the mask for good, and the starting value could no
    // longer be expected after it.
    for (int button : {IDCANCEL, IDOK}) {
        Answer<CInstrumentSettingsDialog>(button, drumsOnOne);
        ASSERT_TRUE(m_app->GetMainFrame()->OnCmdMsg(kCmdInstrumentSettings, nullptr));
        EXPECT_EQ(m_answered, 1);
        EXPECT_EQ(ports->GetOutputDevices().front().banks.front().drumChannels, button == IDOK ? 0x0001 : mask);
    }
    EXPECT_TRUE(m_messages.empty());
}
