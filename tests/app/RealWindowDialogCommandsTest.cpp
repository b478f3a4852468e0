// On a real X server (ctest runs these under Xvfb): on the Sonatina, Edit > Score Header
// changes the title and Add empty pages from the layout menu of a right click appends a line of
// empty measures, each from its dialog closed with a click on OK, each one step that Ctrl+Z takes
// back. The dialogs and the score are written to the build folder's "rendered" folder
// (dialog-commands-*.png).
//
// The score headers come before Qt's, whose "slots" keyword they use as a name.
#include "app/Quavertine4Doc.h"
#include "app/editor/ScoreEditor.h"
#include "app/view/ScoreView.h"
#include "tests/app/ScoreWindowTest.h"

#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>

#include "app/frames/MainFrame.h"
#include "app/palettes/PaletteManager.h"
#include "dialogs/AddEmptyPagesDlg.h"
#include "dialogs/GuchEditSheet.h"
#include "dialogs/GuchMainDlg.h"
#include "dialogs/ScoreHeaderDlg.h"
#include "dialogs/TransposeDlg.h"
#include "edit/UndoHistory.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/RealWindowSupport.h"
#include "tests/platform/qt/QtTestSupport.h"
#include "tests/platform/qt/ReferenceImage.h"
#include "tests/support/TestPaths.h"

namespace {

using PM = CPaletteManager;

class RealWindowDialogCommands : public qvtest::ScoreWindowTest {
protected:
    static void Shoot(const std::string& name) { GrabScreen("dialog-commands-" + name + ".png"); }
    // The dialog opened next is changed by the action, shot, and closed with a click on its OK
    // (or its Cancel).
    void AnswerWithOk(const std::string& name, std::function<void(CDialog&)> change, int button = IDOK) {
        AnswerNext("dialog-commands-" + name + ".png", std::move(change), button);
    }
    CScore& Score() { return *m_view->GetScore(); }
};

TEST_F(RealWindowDialogCommands, HeaderAndEmptyPagesApplyFromTheirDialogsAsOneStepAndUndo) {
    QV_REQUIRE_X_SERVER();
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(StartWithScore("Sonatina.enf"));
    const int32_t steps = History().CountUndoable();

    // Edit > Score Header: a new title, shown on the page.
    const std::string title = Score().GetTitle();
    AnswerWithOk("header", [](CDialog& dialog) {
        dialog.SetDlgItemText(CFirstPageDlg::kIdcTitle, "Sonatina in G (revised)");
        dialog.CheckDlgButton(CFirstPageDlg::kIdcShowTitle, true);
    });
    QTimer::singleShot(0, [this]() { m_view->OnCmdMsg(CQuavertine4View::kCmdScoreHeader, nullptr); });
    ASSERT_TRUE(qvtest::ProcessUntil([&] { return m_dialogs == 1 && CDialog::GetRunningModal() == nullptr; }, 10000));
    qvtest::ProcessFor(300);
    EXPECT_EQ(Score().GetTitle(), "Sonatina in G (revised)");
    EXPECT_EQ(History().CountUndoable(), steps + 1);
    Shoot("header-applied");
    m_view->setFocus();
    ASSERT_TRUE(Key("ctrl+z"));
    EXPECT_EQ(Score().GetTitle(), title);
    EXPECT_EQ(History().CountUndoable(), steps);

    // Add empty pages from the layout menu of a right click in Properties mode: one line of four.
    CSystemManager& manager = *m_view->GetEditor()->GetCurrentPart()->GetSystemManager();
    const int32_t columns = manager.GetSystemCount();
    g_PaletteManager.SetEditModeBits(PM::EditModeMask, PM::EditProperties);
    AnswerWithOk("add-empty-pages", [](CDialog& dialog) {
        dialog.SetDlgItemInt(CAddEmptyPagesDlg::kIdcSystems, 1);
        dialog.SetDlgItemInt(CAddEmptyPagesDlg::kIdcMeasures, 4);
    });
    ASSERT_TRUE(Click(m_view->mapToGlobal(QPoint(m_view->width() / 2, m_view->height() / 2)), "3"));
    QMenu* menu = nullptr;
    ASSERT_TRUE(qvtest::ProcessUntil([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, 5000));
    QAction* add = nullptr;
    for (QAction* action : menu->actions()) add = action->text() == QStringLiteral("Add empty pages...") ? action : add;
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(add->isEnabled());
    ASSERT_TRUE(Click(menu->mapToGlobal(menu->actionGeometry(add).center())));
    ASSERT_TRUE(qvtest::ProcessUntil([&] { return m_dialogs == 2 && CDialog::GetRunningModal() == nullptr; }, 10000));
    qvtest::ProcessFor(300);
    EXPECT_EQ(manager.GetSystemCount(), columns + 4);
    EXPECT_EQ(History().CountUndoable(), steps + 1);
    // The new line at the end of the score.
    m_view->GetEditor()->GoTo(1, m_view->GetEditor()->GetPartPageCount());
    m_view->InvalidateAll(true);
    qvtest::ProcessFor(300);
    Shoot("empty-pages-added");
    m_view->setFocus();
    ASSERT_TRUE(Key("ctrl+z"));
    EXPECT_EQ(manager.GetSystemCount(), columns);
    EXPECT_EQ(History().CountUndoable(), steps);

    // Format Score and Unify Score shown and cancelled: nothing changes.
    const struct {
        const char* name;
        int command;
    } cancelled[] = {{"format-score", CQuavertine4View::kCmdFormatScore},
                     {"unify", CQuavertine4View::kCmdUnifySignatures}};
    for (const auto& c : cancelled) {
        SCOPED_TRACE(c.name);
        const int dialogs = m_dialogs;
        AnswerWithOk(c.name, [](CDialog&) {}, IDCANCEL);
        QTimer::singleShot(0, [this, command = c.command]() { m_view->OnCmdMsg(command, nullptr); });
        ASSERT_TRUE(qvtest::ProcessUntil([&] { return m_dialogs == dialogs + 1 && CDialog::GetRunningModal() == nullptr; }, 10000));
        EXPECT_EQ(History().CountUndoable(), steps);
    }
}

// Edit > Transpose from its key, Ctrl+T: the Sonatina from G major to F major, the closest way
// (a whole tone down). Cancel first changes nothing; OK is one step, every staff in one flat, the
// page as a musician reads it compared with its reference; Ctrl+Z gives G major back.
TEST_F(RealWindowDialogCommands, TransposeFromCtrlTMovesTheSonatinaToFMajorAsOneStep) {
    QV_REQUIRE_X_SERVER();
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(StartWithScore("Sonatina.enf"));
    const int32_t steps = History().CountUndoable();
    CSystemManager& manager = *m_view->GetEditor()->GetCurrentPart()->GetSystemManager();
    const auto key = [&manager](int32_t staff, int32_t column) {
        const CKeySignatureChunk* signature = manager.GetStaff(staff)->GetMeasure(column)->GetKeySignature();
        if (signature == nullptr) return 0;
        const int32_t count = signature->GetCount();
        return signature->GetKind() == CKeySignatureChunk::kFlats ? -count : count;
    };
    ASSERT_EQ(key(0, 0), 1);

    using TP = CTransposeTypePage;
    AnswerWithOk("transpose-cancel", [](CDialog& dialog) { dialog.ClickDlgButton(TP::kIdcPitch); }, IDCANCEL);
    m_view->setFocus();
    ASSERT_TRUE(Key("ctrl+t"));
    ASSERT_TRUE(qvtest::ProcessUntil([&] { return m_dialogs == 1 && CDialog::GetRunningModal() == nullptr; }, 10000));
    EXPECT_EQ(History().CountUndoable(), steps);
    EXPECT_EQ(key(0, 0), 1);

    QImage sheet;
    AnswerWithOk("transpose", [&sheet](CDialog& dialog) {
        auto& transpose = dynamic_cast<CTransposeSheet&>(dialog);
        transpose.ClickDlgButton(TP::kIdcKey);
        // Two steps towards the flats: G, C, F.
        transpose.ScrollChooser(QAbstractSlider::SliderSingleStepAdd);
        transpose.ScrollChooser(QAbstractSlider::SliderSingleStepAdd);
        if (!transpose.IsDlgButtonChecked(TP::kIdcMoveNotes)) transpose.ClickDlgButton(TP::kIdcMoveNotes);
        transpose.ClickDlgButton(TP::kIdcClosest);
        qvtest::ProcessFor(100);
        sheet = dialog.GetWindow()->grab().toImage();
    });
    m_view->setFocus();
    ASSERT_TRUE(Key("ctrl+t"));
    ASSERT_TRUE(qvtest::ProcessUntil([&] { return m_dialogs == 2 && CDialog::GetRunningModal() == nullptr; }, 10000));
    qvtest::ProcessFor(300);
    EXPECT_EQ(History().CountUndoable(), steps + 1);
    for (int32_t s = 0; s < manager.GetStaffCount(); ++s) {
        for (int32_t c = 0; c < manager.GetSystemCount(); ++c) EXPECT_EQ(key(s, c), -1) << s << " " << c;
    }
    ASSERT_FALSE(sheet.isNull());
    EXPECT_TRUE(qvtest::MatchesReference(
        sheet, std::string(qvtest::kSourceDir) + "/tests/app/references/transpose-sheet.png", Rendered()));
    {
        m_view->InvalidateAll(true);
        qvtest::ProcessFor(300);
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QRect page = qvtest::FindPage(screen);
        ASSERT_FALSE(page.isNull());
        EXPECT_TRUE(qvtest::MatchesReference(
            screen.copy(page), std::string(qvtest::kSourceDir) + "/tests/app/references/transpose-sonatina-f-major.png",
            Rendered()));
    }
    m_view->setFocus();
    ASSERT_TRUE(Key("ctrl+z"));
    EXPECT_EQ(History().CountUndoable(), steps);
    EXPECT_EQ(key(0, 0), 1);
    EXPECT_EQ(key(1, manager.GetSystemCount() - 1), 1);
}

// Edit > Guitar Chord Library on the Sonatina: root A and the minor tonality show the library's
// first A minor fingering (the dialog and the fretboard editor on it as a musician sees them,
// against their references); Cancel leaves the score and its history alone.
TEST_F(RealWindowDialogCommands, GuitarChordLibraryShowsTheFingeringOfTheChosenLabel) {
    QV_REQUIRE_X_SERVER();
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(StartWithScore("Sonatina.enf"));
    const int32_t steps = History().CountUndoable();
    QImage shown;
    QImage fretboard;
    std::string label;
    AnswerWithOk("guitar-chord", [&shown, &fretboard, &label](CDialog& dialog) {
        auto* chords = dynamic_cast<QComboBox*>(dialog.GetDlgItem(CGuchMainDlg::kIdcRoot));
        chords->setCurrentIndex(5);
        chords->activated(5);
        auto* tonalities = dynamic_cast<QComboBox*>(dialog.GetDlgItem(CGuchMainDlg::kIdcTonality));
        tonalities->setCurrentIndex(2);
        tonalities->activated(2);
        qvtest::ProcessFor(100);
        label = dialog.GetDlgItemText(CGuchMainDlg::kIdcLabel);
        shown = dialog.GetWindow()->grab().toImage();
        // The fretboard editor on the same fingering, as Change... shows it.
        CGuchEditSheet editor;
        editor.GetChord().SetChord(dynamic_cast<CGuchMainDlg&>(dialog).GetWorkingChord().GetChord());
        editor.GetChord().SetOwner(dynamic_cast<CGuchMainDlg&>(dialog).GetWorkingChord().GetPropertiesOwner());
        if (editor.Create(true)) {
            qvtest::ProcessFor(200);
            fretboard = editor.GetWindow()->grab().toImage();
            editor.DestroyWindow();
        }
    }, IDCANCEL);
    QTimer::singleShot(0, [this]() { m_view->OnCmdMsg(CQuavertine4View::kCmdGuitarChordLibrary, nullptr); });
    ASSERT_TRUE(qvtest::ProcessUntil([&] { return m_dialogs == 1 && CDialog::GetRunningModal() == nullptr; }, 10000));
    EXPECT_EQ(label.rfind("A", 0), 0u) << label;
    EXPECT_EQ(History().CountUndoable(), steps);
    ASSERT_FALSE(shown.isNull());
    EXPECT_TRUE(qvtest::MatchesReference(
        shown, std::string(qvtest::kSourceDir) + "/tests/app/references/guitar-chord-dialog.png", Rendered()));
    ASSERT_FALSE(fretboard.isNull());
    EXPECT_TRUE(qvtest::MatchesReference(
        fretboard, std::string(qvtest::kSourceDir) + "/tests/app/references/guitar-chord-editor.png", Rendered()));
}

}  // namespace
