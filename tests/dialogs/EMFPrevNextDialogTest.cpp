// The line dialogs' base: the navigation buttons follow the editor, a move waits for the dialog's
// consent, and pending changes are applied, discarded or kept as asked or as remembered.
#include "dialogs/EMFPrevNextDialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/CheckedMessageBox.h"
#include "dialogs/ScrollListBox.h"
#include "edit/PropertiesOwner.h"
#include "fixtures/edit/ProgramPropertiesScope.h"
#include "platform/qt/WinApp.h"

namespace {

using Base = CEMFPrevNextDialog;

// Plays the editor for the dialog under test: CanMove answers from a list the test sets, and the
// calls that change something are logged as text so that their order can be compared.
class CRecordingNavigator final : public Base::INavigator {
public:
    // Ids of the buttons that may move. Tests replace the list between clicks, as if the editor
    // had reached another line.
    std::vector<int> possible;
    // The first test points the dialog's log here too, so navigator and dialog entries fall into
    // one sequence; the other tests keep two logs.
    std::vector<std::string> calls;
    bool CanMove(int button) override {
        return std::find(possible.begin(), possible.end(), button) != possible.end();
    }
    bool Move(int button) override {
        calls.push_back("move " + std::to_string(button));
        // Succeeds even for a button absent from possible, so a test can change the list before
        // the click that makes it count.
        return true;
    }
    void RedrawView() override { calls.push_back("redraw"); }
};

// The smallest concrete line dialog. It logs the hooks the base calls and adds one switch to
// refuse leaving.
class CLineDialog final : public Base {
public:
    explicit CLineDialog(INavigator* navigator) : Base("Line", 200, 120, navigator) {}
    // Not owned, and null at first. Refill and ApplyChanges use it unchecked, so a test must set
    // it before the first click.
    std::vector<std::string>* calls = nullptr;
    bool leave = true;
    // The switch is tested first: with leave false, QueryApplyChanges is not reached and no
    // question can appear.
    bool CanLeave() override { return leave && QueryApplyChanges(); }
    void Refill() override { calls->push_back("refill"); }
    void ApplyChanges() override {
        calls->push_back("apply");
        // Applying must also clear the pending mark; the tests read it back as 0 after a move.
        SetModified(0);
    }

protected:
    void OnCreateControls() override {
        AddNavigationButtons(4, 90, 30);
        // The last test fetches the list by this id, 1120, so both places must change together.
        AddControl(1120, new CScrollListBox, {4, 4, 190, 60});
    }
};

// A preference store with a single entry, the remembered answer to the pending-changes question.
class TPrefs : public IPropertiesOwner {
public:
    TPrefs() {
        CreatePreferences(false);
        // Starts at 0, no answer remembered. As the tests below show, 1 stands for Yes and 2 for
        // No.
        AddInt(Base::kPrefPendingAnswer, false, 0);
    }
};

// Answers the pending-changes question with one button, the box ticked or not.
class TQuestionAnswer {
public:
    // The hook captures this, so the object must stay in place and alive as long as a modal dialog
    // may open.
    TQuestionAnswer(int answer, bool tick) {
        m_previous = CDialog::SetModalHook([this, answer, tick](CDialog& dialog, int& result) {
            auto* box = dynamic_cast<CCheckedMessageBox*>(&dialog);
            // Other dialogs go to the hook that was installed before, or are left unhandled if
            // there was none.
            if (box == nullptr) return m_previous ? m_previous(dialog, result) : false;
            ++asked;
            // The box is set before the answer is returned, as a user ticks it before pressing a
            // button.
            box->SetCheckState(tick ? 1 : 0);
            result = answer;
            return true;
        });
    }
    // Puts the earlier hook back, so nested objects must be destroyed in the reverse order of
    // their making.
    ~TQuestionAnswer() { CDialog::SetModalHook(m_previous); }
    int asked = 0;

private:
    CDialog::TModalHook m_previous;
};

TEST(EMFPrevNextDialog, TheButtonsFollowTheEditorAndAMoveWaitsForConsent) {
    EnsureQtApplication();
    CRecordingNavigator navigator;
    navigator.possible = {Base::kIdcNextLine, Base::kIdcNextPage, Base::kIdcPrevPart};
    CLineDialog dialog(&navigator);
    dialog.calls = &navigator.calls;
    ASSERT_TRUE(dialog.Create(false));
    // Walks the ids as one unbroken range from kIdcPrevPart to kIdcNextPart; the three excluded
    // are those not in possible.
    for (int id = Base::kIdcPrevPart; id <= Base::kIdcNextPart; ++id)
        EXPECT_EQ(dialog.IsDlgItemEnabled(id), id != Base::kIdcPrevPage && id != Base::kIdcPrevLine &&
                                                   id != Base::kIdcNextPart)
            << id;
    dialog.ClickDlgButton(Base::kIdcNextLine);
    // The literal 1032 is the value of kIdcNextLine. The view is redrawn before the dialog
    // refills, and without pending changes there is no "apply".
    EXPECT_EQ(navigator.calls, (std::vector<std::string>{"move 1032", "redraw", "refill"}));
    // After the move the editor stands on its last line: the buttons follow.
    navigator.possible = {Base::kIdcPrevLine};
    navigator.calls.clear();
    // This button was allowed by the earlier list. The move makes the dialog ask again, and the
    // new list then shows in the buttons.
    dialog.ClickDlgButton(Base::kIdcPrevPart);
    EXPECT_FALSE(dialog.IsDlgItemEnabled(Base::kIdcNextLine));
    EXPECT_TRUE(dialog.IsDlgItemEnabled(Base::kIdcPrevLine));
    // A dialog that may not leave keeps the editor where it is.
    dialog.leave = false;
    navigator.calls.clear();
    dialog.ClickDlgButton(Base::kIdcPrevLine);
    EXPECT_TRUE(navigator.calls.empty());
}

// Each case marks the dialog as modified, presses next line and answers the question once, then
// checks the log, the move, the pending mark and the preference.
TEST(EMFPrevNextDialog, PendingChangesAreAppliedDiscardedOrKeptAsAnswered) {
    EnsureQtApplication();
    const struct {
        int answer;
        bool tick;
        bool moves;
        std::vector<std::string> dialogCalls;
        // A ticked box stores 1 for Yes and 2 for No. Cancel stores nothing even when ticked, so
        // the preference stays 0.
        int remembered;
    } cases[] = {
        {CCheckedMessageBox::kIdYes, false, true, {"apply", "refill"}, 0},
        {CCheckedMessageBox::kIdNo, true, true, {"refill"}, 2},
        {CCheckedMessageBox::kIdYes, true, true, {"apply", "refill"}, 1},
        {IDCANCEL, true, false, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        TPrefs prefs;
        // Takes the address of prefs, so it is declared after it and destroyed before it.
        CProgramPropertiesScope scope(&prefs);
        CRecordingNavigator navigator;
        navigator.possible = {Base::kIdcNextLine};
        CLineDialog dialog(&navigator);
        std::vector<std::string> calls;
        dialog.calls = &calls;
        ASSERT_TRUE(dialog.Create(false));
        TQuestionAnswer answer(c.answer, c.tick);
        dialog.SetModified(1);
        dialog.ClickDlgButton(Base::kIdcNextLine);
        EXPECT_EQ(answer.asked, 1);
        EXPECT_EQ(calls, c.dialogCalls);
        EXPECT_EQ(navigator.calls.empty(), !c.moves);
        // No clears the mark as well, though ApplyChanges is not called; after Cancel the changes
        // are still pending.
        EXPECT_EQ(dialog.GetModified(), c.moves ? 0 : 1);
        EXPECT_EQ(prefs.GetPrefInt(Base::kPrefPendingAnswer), c.remembered);
    }
}

TEST(EMFPrevNextDialog, ARememberedAnswerIsNotAskedAgain) {
    EnsureQtApplication();
    for (const int remembered : {1, 2}) {
        TPrefs prefs;
        prefs.SetPrefInt(Base::kPrefPendingAnswer, remembered);
        CProgramPropertiesScope scope(&prefs);
        CRecordingNavigator navigator;
        navigator.possible = {Base::kIdcNextLine};
        CLineDialog dialog(&navigator);
        std::vector<std::string> calls;
        dialog.calls = &calls;
        ASSERT_TRUE(dialog.Create(false));
        // Would answer Cancel if the question came up, so a wrongly asked question would also stop
        // the move.
        TQuestionAnswer answer(IDCANCEL, false);
        dialog.SetModified(1);
        dialog.ClickDlgButton(Base::kIdcNextLine);
        EXPECT_EQ(answer.asked, 0) << remembered;
        const std::vector<std::string> expected =
            remembered == 1 ? std::vector<std::string>{"apply", "refill"} : std::vector<std::string>{"refill"};
        EXPECT_EQ(calls, expected);
        // The two entries are the move and the redraw; the refill goes to the dialog's own log.
        EXPECT_EQ(navigator.calls.size(), 2u);
    }
}

TEST(EMFPrevNextDialog, ACellEditorCoversTheCellUnderThePointAndWritesTheRowBack) {
    EnsureQtApplication();
    CRecordingNavigator navigator;
    CLineDialog dialog(&navigator);
    std::vector<std::string> calls;
    dialog.calls = &calls;
    ASSERT_TRUE(dialog.Create(true));
    auto* list = dynamic_cast<CScrollListBox*>(dialog.GetDlgItem(1120));
    ASSERT_NE(list, nullptr);
    // The stops are given in other units than pixels, so the test reads the converted positions
    // back instead of computing them.
    list->SetTabStops({10, 40}, &dialog);
    list->AddString("1.\tViolin\tVl.");
    list->AddString("2.\tViola\tVa.");
    const std::vector<int>& stops = list->GetTabStopPixels();
    const QRect row = list->GetItemRect(1);
    // Nothing is hit on a row that is not selected.
    const QPoint inSecond = list->viewport()->mapTo(dialog.GetWindow(), QPoint(stops[0] + 3, row.center().y()));
    // Column -1 means no hit: the point lies on a row, but no row is selected yet.
    EXPECT_EQ(dialog.HitTestListColumn(*list, inSecond).column, -1);
    list->SetCurSel(1);
    // Two stops make three columns. An x of 2 lies before the first stop, hence column 0; one
    // pixel past stops[0] is column 1.
    const struct {
        int x;
        int column;
    } cases[] = {{2, 0}, {stops[0] + 1, 1}, {stops[1] + 1, 2}};
    for (const auto& c : cases) {
        const QPoint point = list->viewport()->mapTo(dialog.GetWindow(), QPoint(c.x, row.center().y()));
        const Base::TCellHit hit = dialog.HitTestListColumn(*list, point);
        EXPECT_EQ(hit.column, c.column) << c.x;
        EXPECT_EQ(hit.row, 1);
        // Two pixels higher and lower than the row, two to the left.
        EXPECT_EQ(hit.rect.height(), row.height() + 4);
        // Column 0 begins at the list's edge and column n at stop n - 1, so column 2 begins at
        // stops[1].
        const int left = c.column == 0 ? 0 : stops[size_t(c.column - 1)];
        EXPECT_EQ(hit.rect.left(), list->viewport()->mapTo(dialog.GetWindow(), QPoint(left, 0)).x() - 2);
    }
}

}  // namespace
