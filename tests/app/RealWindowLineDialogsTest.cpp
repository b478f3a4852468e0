// On a real X server (ctest runs these under Xvfb): on the Sonatina, Edit > System Manager
// renames a staff and Edit > Staff Spacing widens the line's spacing, each closed with a click on
// OK (one step, Ctrl+Z takes it back) and with a click on Cancel (nothing changes); Page Setup of
// one layout is drawn as its reference shows. Screens go to the build folder's "rendered" folder
// (line-dialogs-*.png).
//
// The score headers come before Qt's, whose "slots" keyword they use as a name.
#include "app/Quavertine4Doc.h"
#include "app/editor/ScoreEditor.h"
#include "app/view/ScoreView.h"
#include "tests/app/ScoreWindowTest.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPoint>
#include <QRect>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>

#include "app/frames/MainFrame.h"
#include "dialogs/EMFSystemDlg.h"
#include "dialogs/ENFSpacingDlg.h"
#include "dialogs/PageTemplateSettings.h"
#include "dialogs/ScrollListBox.h"
#include "edit/UndoHistory.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutStaffEntry.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/SystemManager.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/RealWindowSupport.h"
#include "tests/platform/qt/QtTestSupport.h"
#include "tests/platform/qt/ReferenceImage.h"
#include "tests/support/TestPaths.h"

namespace {

class RealWindowLineDialogs : public qvtest::ScoreWindowTest {
protected:
    static void Shoot(const std::string& name) { GrabScreen("line-dialogs-" + name + ".png"); }
    // The next dialog is changed by the action, shot, and closed with a click on the button.
    void Answer(const std::string& name, std::function<void(CDialog&)> change, int button) {
        AnswerNext("line-dialogs-" + name + ".png", std::move(change), button, 200);
    }
    bool RunCommand(int command) {
        const int before = m_dialogs;
        QTimer::singleShot(0, [this, command]() { m_view->OnCmdMsg(command, nullptr); });
        const bool ended = qvtest::ProcessUntil(
            [&] { return m_dialogs == before + 1 && CDialog::GetRunningModal() == nullptr; }, 15000);
        qvtest::ProcessFor(300);
        return ended;
    }
    CStaff* FirstStaff() { return m_view->GetEditor()->GetCurrentPart()->GetSystemManager()->GetStaff(0); }
};

TEST_F(RealWindowLineDialogs, SystemManagerAndSpacingApplyOnOkAndChangeNothingOnCancel) {
    QV_REQUIRE_X_SERVER();
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(StartWithScore("Sonatina.enf"));
    const int32_t steps = History().CountUndoable();
    const std::string name = FirstStaff()->GetName();

    // System Manager, Super mode on the names alone: the first staff renamed in its cell.
    for (const int button : {IDCANCEL, IDOK}) {
        Answer(button == IDOK ? "system-manager" : "system-manager-cancel",
               [](CDialog& dialog) {
                   auto& manager = dynamic_cast<CEMFSystemDlg&>(dialog);
                   manager.SetControlling(CEMFSystemDlg::kSuper);
                   manager.SetApplyTo(CEMFSystemDlg::kApplySuperSystem);
                   manager.EditCell(0, 1);
                   dynamic_cast<QComboBox*>(manager.GetDlgItem(CEMFSystemDlg::kIdcNameEditor))
                       ->setEditText(QStringLiteral("Right hand"));
                   manager.CommitCellEditor();
               },
               button);
        ASSERT_TRUE(RunCommand(CQuavertine4View::kCmdSystemManager));
        EXPECT_EQ(FirstStaff()->GetName(), button == IDOK ? "Right hand" : name);
        EXPECT_EQ(History().CountUndoable(), steps + (button == IDOK ? 1 : 0));
    }
    Shoot("system-manager-applied");
    m_view->setFocus();
    qvtest::Keys("ctrl+z");
    qvtest::ProcessFor(300);
    EXPECT_EQ(FirstStaff()->GetName(), name);

    // Staff Spacing: 20 mm to the next system.
    m_app->SetPrefInt(48, 1);
    CScoreEditor& editor = *m_view->GetEditor();
    editor.EnsureSynced();
    const int32_t spacing = editor.GetCurrentLine()->GetStaffMargin();
    for (const int button : {IDCANCEL, IDOK}) {
        Answer(button == IDOK ? "spacing" : "spacing-cancel",
               [this, button](CDialog& dialog) {
                   auto& spacing = dynamic_cast<CENFSpacingDlg&>(dialog);
                   auto* edit = dynamic_cast<QLineEdit*>(dialog.GetDlgItem(CENFSpacingDlg::kIdcSystemSpacing));
                   edit->setText(QStringLiteral("20"));
                   edit->textEdited(edit->text());
                   // The first staff's top distance, typed over its cell.
                   CScrollListBox* list = spacing.GetList();
                   const QRect row = list->GetItemRect(0);
                   spacing.ClickList(list->viewport()->mapTo(dialog.GetWindow(),
                                                             QPoint(list->GetTabStopPixels()[2] + 4, row.center().y())));
                   auto* top = dynamic_cast<QLineEdit*>(dialog.GetDlgItem(CENFSpacingDlg::kIdcTop));
                   top->setText(QStringLiteral("12"));
                   top->textEdited(top->text());
                   qvtest::ProcessFor(200);
                   if (button == IDOK) Shoot("spacing-cell");
                   dialog.ClickDlgButton(IDOK);
               },
               button);
        ASSERT_TRUE(RunCommand(CQuavertine4View::kCmdStaffSpacing));
        editor.EnsureSynced();
        EXPECT_EQ(editor.GetCurrentLine()->GetStaffMargin(), button == IDOK ? 7200 : spacing);
        EXPECT_EQ(editor.GetCurrentLine()->GetStaffEntry(0)->GetSpaceAbove() == 4320, button == IDOK);
    }
    EXPECT_EQ(History().CountUndoable(), steps + 1);
    Shoot("spacing-applied");
}

TEST_F(RealWindowLineDialogs, ThePageLayoutEditorMatchesItsReference) {
    QV_REQUIRE_X_SERVER();
    qvtest::UseReferenceLook();
    ASSERT_TRUE(Start());
    CPageFormat layout;
    layout.paperKind = CPageFormat::kPaperA4;
    layout.orientation = CPageFormat::kPortrait;
    CPageFormat::GetPaperSize(CPageFormat::kPaperA4, layout.width, layout.height);
    layout.topMargin = 10800;
    layout.bottomMargin = 7200;
    layout.leftMargin = layout.rightMargin = 5400;
    layout.name = "Choir A4";
    CPageTemplateSettings dialog(layout, true);
    ASSERT_TRUE(dialog.Create(true));
    qvtest::ProcessFor(400);
    QWidget* window = dialog.GetWindow();
    const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
    EXPECT_TRUE(qvtest::MatchesReference(shot, std::string(qvtest::kSourceDir) + "/tests/app/references/page-layout-editor.png",
                                         Rendered()));
}

// Apply to New from the System Manager: the first staff renamed in its cell goes to a copy of the
// part in a new window; the document the dialog was opened on keeps its name and history.
TEST_F(RealWindowLineDialogs, ApplyToNewShowsTheChangedCopyInAWindowOfItsOwn) {
    QV_REQUIRE_X_SERVER();
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(StartWithScore("Sonatina.enf"));
    CQuavertine4Doc* source = m_view->GetScoreDocument();
    const int32_t steps = History().CountUndoable();
    const std::string name = FirstStaff()->GetName();
    Answer("system-manager-new",
           [](CDialog& dialog) {
               auto& manager = dynamic_cast<CEMFSystemDlg&>(dialog);
               manager.SetApplyTo(CEMFSystemDlg::kApplyAll);
               manager.EditCell(0, 1);
               dynamic_cast<QComboBox*>(manager.GetDlgItem(CEMFSystemDlg::kIdcNameEditor))
                   ->setEditText(QStringLiteral("Right hand"));
               manager.CommitCellEditor();
               if (!manager.IsDlgButtonChecked(CEMFSystemDlg::kIdcApplyNames))
                   manager.ClickDlgButton(CEMFSystemDlg::kIdcApplyNames);
           },
           CEMFSystemDlg::kIdcApplyToNew);
    ASSERT_TRUE(RunCommand(CQuavertine4View::kCmdSystemManager));
    qvtest::ProcessFor(500);
    EXPECT_EQ(FirstStaff()->GetName(), name);
    EXPECT_EQ(History().CountUndoable(), steps);
    EXPECT_FALSE(source->IsModified());
    auto* view = dynamic_cast<CQuavertine4View*>(Frame().GetActiveView());
    ASSERT_NE(view, nullptr);
    CQuavertine4Doc* copy = view->GetScoreDocument();
    ASSERT_NE(copy, source);
    EXPECT_EQ(copy->GetScore()->GetPart(0)->GetSystemManager()->GetStaff(0)->GetName(), "Right hand");
    EXPECT_EQ(copy->GetHistory().CountUndoable(), 1);
    Shoot("system-manager-new-window");
}

}  // namespace
