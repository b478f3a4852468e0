// Staff Spacing on the sample score: an edit shows in the laid-out line while the dialog is open;
// OK keeps it as one "Change spacing" step whose undo gives back the part's bytes, Cancel leaves
// nothing, and Copy to all systems spaces every line of the part alike.
#include <gtest/gtest.h>

#include <QLineEdit>

#include <functional>
#include <string>

#include "app/dialogs/TaskDlg.h"
#include "app/editor/ScoreEditor.h"
#include "app/view/ScoreView.h"
#include "dialogs/ENFSpacingDlg.h"
#include "edit/Operation.h"
#include "edit/UndoHistory.h"
#include "layout/LayoutLine.h"
#include "score/containers/Part.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/ops/StepNames.h"
#include "tests/app/view/ScoreViewFixture.h"
#include "tests/score/ops/UndoOracle.h"

namespace {

using SSD = CENFSpacingDlg;

class StaffSpacing : public qvtest::ScoreViewTest {
protected:
    void Answer(std::function<int(SSD&)> fill) {
        CDialog::SetModalHook([this, fill](CDialog& dialog, int& result) {
            result = IDCANCEL;
            if (dynamic_cast<CTaskDlg*>(&dialog) != nullptr) return true;
            auto* spacing = dynamic_cast<SSD*>(&dialog);
            if (spacing == nullptr) {
                ++m_otherDialogs;
                return true;
            }
            spacing->Create(false);
            result = fill(*spacing);
            return true;
        });
    }
    static void Type(SSD& dialog, int id, const std::string& text) {
        auto* edit = dynamic_cast<QLineEdit*>(dialog.GetDlgItem(id));
        ASSERT_NE(edit, nullptr);
        edit->setText(QString::fromStdString(text));
        edit->textEdited(edit->text());
    }
    int32_t LineSpacing() {
        Editor().EnsureSynced();
        return Editor().GetCurrentLine()->GetStaffMargin();
    }
    int m_otherDialogs = 0;
};

TEST_F(StaffSpacing, AnEditShowsAtOnceAndOkKeepsItAsOneStepWhileCancelLeavesNothing) {
    ASSERT_TRUE(Open());
    m_app->SetPrefInt(48, 1);
    CPart& part = *Editor().GetCurrentPart();
    CUndoHistory& history = Document().GetHistory();
    const qvtest::TRecordBytes before = qvtest::PartRecords(part);
    const int32_t steps = history.CountUndoable();
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        int32_t shown = 0;
        Answer([this, ok, &shown](SSD& d) {
            // 12.5 mm to the next system, seen in the line before the dialog closes.
            Type(d, SSD::kIdcSystemSpacing, "12.5");
            shown = LineSpacing();
            d.SelectRow(1);
            Type(d, SSD::kIdcTop, "8");
            d.ClickDlgButton(ok ? IDOK : IDCANCEL);
            return ok ? IDOK : IDCANCEL;
        });
        EXPECT_EQ(Editor().EditStaffSpacing(), ok);
        EXPECT_EQ(shown, 4500);
        EXPECT_EQ(history.CountUndoable(), steps + (ok ? 1 : 0));
        if (!ok) EXPECT_TRUE(qvtest::SameRecords(qvtest::PartRecords(part), before));
    }
    EXPECT_EQ(history.GetCurrent()->GetNameStringId(), kStepChangeSpacing);
    EXPECT_EQ(Editor().GetCurrentLine()->GetStaffEntry(1)->GetSpaceAbove(), 2880);
    ASSERT_TRUE(history.Undo());
    EXPECT_TRUE(qvtest::SameRecords(qvtest::PartRecords(part), before));
    EXPECT_EQ(m_otherDialogs, 0);
}

TEST_F(StaffSpacing, CopyToAllSystemsSpacesEveryLineOfThePart) {
    ASSERT_TRUE(Open());
    m_app->SetPrefInt(48, 1);
    CPart& part = *Editor().GetCurrentPart();
    CUndoHistory& history = Document().GetHistory();
    const int32_t steps = history.CountUndoable();
    Answer([](SSD& d) {
        Type(d, SSD::kIdcSystemSpacing, "10");
        d.ClickDlgButton(SSD::kIdcCopy);
        d.ClickDlgButton(IDOK);
        return IDOK;
    });
    EXPECT_TRUE(Editor().EditStaffSpacing());
    // The copy is the one step; OK after it had nothing left to keep.
    EXPECT_EQ(history.CountUndoable(), steps + 1);
    const CSystemManager& manager = *part.GetSystemManager();
    for (int32_t c = 0; c < manager.GetSystemCount(); ++c)
        EXPECT_EQ(manager.GetSystem(c)->GetParam(CSystem::kParamStaffMargin), 3600) << c;
}

TEST_F(StaffSpacing, EachLineVisitedKeepsItsOwnStepAndUndoTakesThemBackOneByOne) {
    ASSERT_TRUE(Open());
    m_app->SetPrefInt(48, 1);
    CPart& part = *Editor().GetCurrentPart();
    CUndoHistory& history = Document().GetHistory();
    const qvtest::TRecordBytes before = qvtest::PartRecords(part);
    const int32_t steps = history.CountUndoable();
    const int firstLine = Editor().GetCurrentLineIndex();
    int32_t second = 0;
    bool backEnabled = false;
    Answer([&](SSD& d) {
        // The first line has nothing before it.
        EXPECT_FALSE(d.IsDlgItemEnabled(SSD::kIdcPrevLine));
        Type(d, SSD::kIdcSystemSpacing, "12.5");
        d.ClickDlgButton(SSD::kIdcNextLine);
        backEnabled = d.IsDlgItemEnabled(SSD::kIdcPrevLine);
        // The next line's own values are shown, its edit previewed in it.
        EXPECT_EQ(d.GetValues().systemSpacing, LineSpacing());
        Type(d, SSD::kIdcSystemSpacing, "11");
        second = LineSpacing();
        d.ClickDlgButton(SSD::kIdcPrevLine);
        // Back on the first line: the value committed there.
        EXPECT_EQ(d.GetDlgItemText(SSD::kIdcSystemSpacing), "12.5");
        d.ClickDlgButton(IDOK);
        return IDOK;
    });
    EXPECT_TRUE(Editor().EditStaffSpacing());
    EXPECT_TRUE(backEnabled);
    EXPECT_EQ(second, 3960);
    EXPECT_EQ(Editor().GetCurrentLineIndex(), firstLine);
    // One step for each line changed; OK on the first line again had nothing new.
    ASSERT_EQ(history.CountUndoable(), steps + 2);
    EXPECT_EQ(LineSpacing(), 4500);
    ASSERT_TRUE(history.Undo());
    Editor().EnsureSynced();
    EXPECT_EQ(LineSpacing(), 4500);
    ASSERT_TRUE(history.Undo());
    EXPECT_TRUE(qvtest::SameRecords(qvtest::PartRecords(part), before));
    EXPECT_EQ(m_otherDialogs, 0);
}

}  // namespace
