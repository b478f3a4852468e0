// The Spacing dialog over a recording target: lengths shown in the document's unit, every edit
// previewed from the rolled-back step, OK committing and Cancel rolling back.
#include "dialogs/ENFSpacingDlg.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <cstdlib>
#include <string>
#include <vector>

#include "dialogs/ScrollListBox.h"
#include "platform/qt/WinApp.h"

namespace {

using SD = CENFSpacingDlg;

// Stands in for the score behind the dialog. It hands out a fixed line, logs the order of the
// calls and keeps what the latest Apply was given.
class CRecordingTarget final : public SD::ITarget {
public:
    // Each row ends with its top, bottom and line distances; system spacing and top offset follow
    // the rows. There are 360 units to a millimetre, so 3600 is 10 mm.
    SD::TLine line{{{1, "Piano", "Pno.", 3600, 2286, 609}, {2, "Bass", "B.", 2286, 2286, 609}}, 1000, 0};
    std::vector<std::string> calls;
    // Kept apart from line, which previews do not alter, so tests can compare an edit with the
    // starting values.
    SD::TLine applied;
    bool toEnd = false;
    bool all = false;

    SD::TLine Read() override { return line; }
    void Restart() override { calls.push_back("restart"); }
    void Apply(const SD::TLine& values, const SD::TLine&, bool end, bool every) override {
        calls.push_back("apply");
        applied = values;
        toEnd = end;
        all = every;
    }
    void Commit() override { calls.push_back("commit"); }
    void Rollback() override { calls.push_back("rollback"); }
};

// Enters text as a user would. The ASSERT leaves this helper, not the test that called it.
void Type(SD& dialog, int id, const std::string& text) {
    auto* edit = dynamic_cast<QLineEdit*>(dialog.GetDlgItem(id));
    ASSERT_NE(edit, nullptr);
    edit->setText(QString::fromStdString(text));
    // In Qt setText does not emit textEdited, so the signal is sent by hand; without it the dialog
    // would not notice the edit.
    edit->textEdited(edit->text());
}

TEST(ENFSpacingDlg, ShowsLengthsInMillimetresOrTenthsOfAnInch) {
    EnsureQtApplication();
    const struct {
        bool metric;
        const char* top;
    } cases[] = {{true, "10.0"}, {false, "3.9"}};
    // 3600 units are 10.0 mm. An inch is 25.4 * 360 = 9144 units, so the same length is 3.94
    // tenths of an inch, shown as 3.9.
    for (const auto& c : cases) {
        CRecordingTarget target;
        SD dialog(target, c.metric);
        ASSERT_TRUE(dialog.Create(false));
        dialog.SelectRow(0);
        EXPECT_EQ(dialog.GetDlgItemText(SD::kIdcTop), c.top) << c.metric;
        EXPECT_EQ(dialog.FromDisplay(dialog.ToDisplay(9144)), 9144);
    }
}

TEST(ENFSpacingDlg, AnEditIsPreviewedAndOkCommitsWhileCancelRollsBack) {
    EnsureQtApplication();
    for (const bool ok : {true, false}) {
        CRecordingTarget target;
        SD dialog(target, true);
        ASSERT_TRUE(dialog.Create(false));
        // A staff's distances are typed only with its row chosen.
        Type(dialog, SD::kIdcTop, "20");
        // With no row chosen the typed 20 has no staff to go to, so not even a preview is made.
        EXPECT_TRUE(target.calls.empty());
        dialog.SelectRow(1);
        Type(dialog, SD::kIdcLine, "2.5");
        // The restart comes before the apply, so each preview starts from the original score and
        // edits do not pile up.
        ASSERT_EQ(target.calls, (std::vector<std::string>{"restart", "apply"}));
        // 2.5 mm * 360 = 900 units.
        EXPECT_EQ(target.applied.rows[1].line, 900);
        EXPECT_EQ(target.applied.rows[0], target.line.rows[0]);
        // The system spacing is previewed at once; a line distance that is not positive is kept.
        Type(dialog, SD::kIdcSystemSpacing, "5");
        Type(dialog, SD::kIdcLine, "0");
        EXPECT_EQ(target.applied.systemSpacing, 1800);
        // The refused 0 leaves 900, the last accepted value, and not the 609 the row started with.
        EXPECT_EQ(target.applied.rows[1].line, 900);
        // A preview sets neither flag; the copy test below covers the two cases that do.
        EXPECT_FALSE(target.toEnd || target.all);
        target.calls.clear();
        dialog.ClickDlgButton(ok ? IDOK : IDCANCEL);
        EXPECT_EQ(target.calls.back(), ok ? "commit" : "rollback");
    }
}

TEST(ENFSpacingDlg, ANumberBeyondAnyPageKeepsTheDistanceItHad) {
    EnsureQtApplication();
    for (const bool metric : {true, false}) {
        CRecordingTarget target;
        SD dialog(target, metric);
        ASSERT_TRUE(dialog.Create(false));
        dialog.SelectRow(0);
        // Each past what a length holds; the last within a metre and taken.
        for (const char* typed : {"1e12", "-1e12", "99999999", "1e308"}) {
            Type(dialog, SD::kIdcTop, typed);
            Type(dialog, SD::kIdcSystemSpacing, typed);
            // applied is filled by Apply alone, so finding 3600 here shows that a refused number
            // is still previewed with the old distance in its place.
            EXPECT_EQ(target.applied.rows[0].top, 3600) << typed << metric;
            EXPECT_EQ(target.applied.systemSpacing, 1000) << typed << metric;
        }
        Type(dialog, SD::kIdcTop, "30");
        // Compared through FromDisplay because 30 means 30 mm in one pass and three inches in the
        // other.
        EXPECT_EQ(target.applied.rows[0].top, dialog.FromDisplay(30.0)) << metric;
    }
}

TEST(ENFSpacingDlg, AnEditLeavesTheFieldsItDidNotTouchAsTheyWere) {
    EnsureQtApplication();
    // Shown rounded, read back these would be other lengths.
    for (const bool metric : {true, false}) {
        CRecordingTarget target;
        target.line.systemSpacing = 1000;
        // In millimetres 611 is shown as 1.70, which read back would be 612. A field must
        // therefore be read only when it was edited.
        target.line.rows[1].line = 611;
        SD dialog(target, metric);
        ASSERT_TRUE(dialog.Create(false));
        dialog.SelectRow(1);
        Type(dialog, SD::kIdcTop, "3");
        EXPECT_EQ(target.applied.rows[1].top, dialog.FromDisplay(3.0)) << metric;
        EXPECT_EQ(target.applied.rows[1].line, 611) << metric;
        EXPECT_EQ(target.applied.rows[1].bottom, 2286) << metric;
        // 1000 units are shown as 2.8 mm, which read back would be 1008.
        EXPECT_EQ(target.applied.systemSpacing, 1000) << metric;
    }
}

TEST(ENFSpacingDlg, CopyGoesToTheNextSystemsOrToAllAndCommits) {
    EnsureQtApplication();
    // The two constants serve both as combo indexes and as the choice checked below.
    for (const int copyTarget : {SD::kNextSystems, SD::kAllSystems}) {
        CRecordingTarget target;
        SD dialog(target, true);
        ASSERT_TRUE(dialog.Create(false));
        auto* combo = dynamic_cast<QComboBox*>(dialog.GetDlgItem(SD::kIdcCopyTarget));
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->currentIndex(), SD::kAllSystems);
        combo->setCurrentIndex(copyTarget);
        dialog.ClickDlgButton(SD::kIdcCopy);
        // Next systems sets the first flag of Apply and all systems the second, so just one is
        // true in each pass.
        EXPECT_EQ(target.toEnd, copyTarget == SD::kNextSystems);
        EXPECT_EQ(target.all, copyTarget == SD::kAllSystems);
        // Committed, then a new step begun for what follows.
        EXPECT_EQ(target.calls, (std::vector<std::string>{"restart", "apply", "commit", "restart"}));
    }
}

TEST(ENFSpacingDlg, ASpinStepMovesTheValueWithinItsRangeAndIsPreviewed) {
    EnsureQtApplication();
    CRecordingTarget target;
    target.line.systemSpacing = 36000;  // 100 mm, beyond the spin's 10 mm
    // The offset may be negative: -1800 units are -5 mm.
    target.line.topOffset = -5 * 360;
    SD dialog(target, true);
    ASSERT_TRUE(dialog.Create(false));
    dialog.SelectRow(0);
    // The steps run in order on one dialog, so each starts from what the earlier ones left.
    const struct {
        int id;
        int delta;
        const char* shown;
    } steps[] = {{SD::kIdcTop, 1, "10.1"},           {SD::kIdcLine, -1, "1.68"},
                 // Beyond the range a step away is refused, one toward it taken.
                 {SD::kIdcSystemSpacing, 1, "100.0"}, {SD::kIdcSystemSpacing, -1, "99.9"},
                 {SD::kIdcTopOffset, -1, "-6"},      {SD::kIdcTopOffset, 1, "-5"}};
    for (const auto& s : steps) {
        dialog.StepSpin(s.id, s.delta);
        EXPECT_EQ(dialog.GetDlgItemText(s.id), s.shown) << s.id << " " << s.delta;
    }
    EXPECT_EQ(target.applied.rows[0].top, 3636);
    // 609 units are shown as 1.69; one step down gives 1.68, and 1.68 * 360 = 604.8 is cut to 604.
    EXPECT_EQ(target.applied.rows[0].line, 604);
    // 99.9 mm * 360 = 35964: the refused step up left the value at 100.0, and the step down was
    // taken from there.
    EXPECT_EQ(target.applied.systemSpacing, 35964);
    // One step down and one up bring the offset back to where it began.
    EXPECT_EQ(target.applied.topOffset, -5 * 360);
    // At the range's end a step stays there.
    dialog.SetDlgItemText(SD::kIdcSystemSpacing, "0.1");
    dialog.StepSpin(SD::kIdcSystemSpacing, -1);
    EXPECT_EQ(dialog.GetDlgItemText(SD::kIdcSystemSpacing), "0.1");
}

TEST(ENFSpacingDlg, AClickOnADistanceOpensItsEditorOverTheCell) {
    EnsureQtApplication();
    CRecordingTarget target;
    SD dialog(target, true);
    // Created with true here, because isVisible below holds for a child widget only while its
    // window is shown.
    ASSERT_TRUE(dialog.Create(true));
    CScrollListBox* list = dialog.GetList();
    ASSERT_NE(list, nullptr);
    const std::vector<int>& stops = list->GetTabStopPixels();
    ASSERT_EQ(stops.size(), 6u);
    const QRect row = list->GetItemRect(1);
    // x counts from the list's left edge, two pixels past a stop. Editor 0 means that none opens,
    // as on the name column.
    const struct {
        int x;
        int editor;
    } cases[] = {{stops[0] + 2, 0}, {stops[2] + 2, SD::kIdcTop}, {stops[3] + 2, SD::kIdcBottom},
                 {stops[4] + 2, SD::kIdcLine}};
    for (const auto& c : cases) {
        dialog.ClickList(list->viewport()->mapTo(dialog.GetWindow(), QPoint(c.x, row.center().y())));
        EXPECT_EQ(dialog.GetOpenEditor(), c.editor) << c.x;
        // The click chooses the row even where the column has no editor.
        EXPECT_EQ(dialog.GetSelectedRow(), 1);
        if (c.editor == 0) continue;
        QWidget* edit = dialog.GetDlgItem(c.editor);
        EXPECT_TRUE(edit->isVisible());
        // While an editor is open the list is disabled; closing the editor below enables it again.
        EXPECT_FALSE(list->isEnabled());
        // c.x - 2 is the tab stop itself; the editor may start up to four pixels to either side of
        // it.
        EXPECT_LE(std::abs(edit->geometry().left() - list->viewport()->mapTo(dialog.GetWindow(), QPoint(c.x - 2, 0)).x()), 4);
    }
    // Typed in the open editor, shown in the row once the editor closes; OK first only closes it.
    Type(dialog, SD::kIdcLine, "3");
    target.calls.clear();
    dialog.ClickDlgButton(IDOK);
    EXPECT_EQ(dialog.GetOpenEditor(), 0);
    EXPECT_TRUE(list->isEnabled());
    EXPECT_TRUE(target.calls.empty());
    // The tab before the number ties the match to the start of a column; line distances are shown
    // with two decimals.
    EXPECT_NE(list->GetText(1).find("\t3.00"), std::string::npos) << list->GetText(1);
    dialog.ClickDlgButton(IDOK);
    EXPECT_EQ(target.calls.back(), "commit");
}

}  // namespace
