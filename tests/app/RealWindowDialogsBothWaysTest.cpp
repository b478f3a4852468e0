// On a real X server (ctest runs these under Xvfb): on the Sonatina, each dialog of the Edit,
// Options and Help menus opens from its command and closes once with a click on Cancel and once with
// a click on OK, where it has both (Score Structure's OK makes a new score, shown by a test of its
// own). Cancel leaves the score's bytes and the history as they were; OK adds at most one step,
// which Ctrl+Z takes back to the same bytes. The dialogs are written to the build folder's
// "rendered" folder (both-ways-*.png).
//
// The score headers come before Qt's, whose "slots" keyword they use as a name.
#include "app/Quavertine4Doc.h"
#include "app/editor/ScoreEditor.h"
#include "app/view/ScoreView.h"
#include "tests/app/ScoreWindowTest.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <string>
#include <vector>

#include "app/frames/MainFrame.h"
#include "edit/UndoHistory.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Score.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/RealWindowSupport.h"
#include "tests/platform/qt/QtTestSupport.h"

namespace {

// Commands of the frame and the application, as the menus send them.
constexpr int kCmdScoreStructure = 32820;
constexpr int kCmdInstrumentSettings = 22468;
constexpr int kCmdInstrumentTemplates = 32816;
constexpr int kCmdDefaultTempo = 32889;
constexpr int kCmdAbout = 57664;

class RealWindowDialogsBothWays : public qvtest::ScoreWindowTest {
protected:
    // Sends the command through the main window, as its menu item does; the dialog it opens is shot
    // and closed with a click on the button. True once a dialog ran and closed.
    bool RunAndClose(const std::string& name, int command, int button) {
        m_dialogs = 0;
        CDialog::SetModalHook([this, name, button](CDialog& dialog, int&) {
            // A dialog the first one opens (none is expected) is cancelled at once.
            if (m_dialogs > 0) {
                ADD_FAILURE() << name << ": a second dialog opened";
                QTimer::singleShot(200, [&dialog]() {
                    if (CDialog::GetRunningModal() == &dialog) dialog.ClickDlgButton(IDCANCEL);
                });
                return false;
            }
            ++m_dialogs;
            QTimer::singleShot(400, [this, &dialog, name, button]() {
                // The dialog may have ended by itself.
                if (CDialog::GetRunningModal() != &dialog) return;
                GrabScreen("both-ways-" + name + ".png");
                if (!ClickButton(dialog, button)) {
                    ADD_FAILURE() << name << ": no button " << button << " to click";
                    dialog.EndDialog(IDCANCEL);
                }
            });
            return false;
        });
        QTimer::singleShot(0, [this, command]() { Frame().OnCmdMsg(command, nullptr); });
        const bool closed = qvtest::ProcessUntil([&] { return m_dialogs > 0 && CDialog::GetRunningModal() == nullptr; }, 20000);
        qvtest::ProcessFor(300);
        CDialog::SetModalHook({});
        return closed;
    }
};

TEST_F(RealWindowDialogsBothWays, EachDialogClosesWithCancelAndWithOk) {
    QV_REQUIRE_X_SERVER();
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(StartWithScore("Sonatina.enf"));
    const struct {
        const char* name;
        int command;
        // The buttons the dialog has to close with: About has only OK; Score Structure's OK makes a
        // new score.
        std::vector<int> buttons = {IDCANCEL, IDOK};
    } cases[] = {
        {"score-header", CQuavertine4View::kCmdScoreHeader},
        {"text-styles", CQuavertine4View::kCmdTextStyles},
        {"add-empty-pages", CQuavertine4View::kCmdAddEmptyPages},
        {"unify-signatures", CQuavertine4View::kCmdUnifySignatures},
        {"format-score", CQuavertine4View::kCmdFormatScore},
        {"guitar-chord-library", CQuavertine4View::kCmdGuitarChordLibrary},
        {"bracketing", CQuavertine4View::kCmdBracketing},
        {"automatic-drum-track", CQuavertine4View::kCmdAutomaticDrumTrack},
        {"system-manager", CQuavertine4View::kCmdSystemManager},
        {"staff-spacing", CQuavertine4View::kCmdStaffSpacing},
        {"page-setup", CQuavertine4View::kCmdPageSetup},
        {"transpose", CQuavertine4View::kCmdTranspose},
        {"score-structure", kCmdScoreStructure, {IDCANCEL}},
        {"instrument-templates", kCmdInstrumentTemplates},
        {"default-tempo", kCmdDefaultTempo},
        {"instrument-settings", kCmdInstrumentSettings},
        {"about", kCmdAbout, {IDOK}},
    };
    CUndoHistory& history = m_view->GetScoreDocument()->GetHistory();
    for (const auto& c : cases) {
        for (const int button : c.buttons) {
            SCOPED_TRACE(std::string(c.name) + (button == IDOK ? " OK" : " Cancel"));
            const std::vector<uint8_t> before = ScoreBytes();
            const int32_t steps = history.CountUndoable();
            ASSERT_TRUE(RunAndClose(std::string(c.name) + (button == IDOK ? "" : "-cancel"), c.command, button));
            ASSERT_EQ(Frame().GetActiveView(), m_view);
            const int32_t added = history.CountUndoable() - steps;
            if (button == IDCANCEL) {
                EXPECT_EQ(added, 0);
                EXPECT_EQ(ScoreBytes(), before);
                continue;
            }
            EXPECT_LE(added, 1);
            if (added == 1) {
                m_view->setFocus();
                ASSERT_TRUE(Key("ctrl+z"));
                qvtest::ProcessFor(200);
                EXPECT_EQ(history.CountUndoable(), steps);
            }
            EXPECT_EQ(ScoreBytes(), before);
        }
    }
}

}  // namespace
