// Staff Properties on the sample score (two lines of a treble and a bass staff): each choice of the
// dialog is one undo step whose undo gives back the part's record bytes; OK with nothing chosen and
// Cancel record nothing; hiding asks first; the staff's header opens the dialog on that staff.
#include <gtest/gtest.h>

#include <QComboBox>

#include <functional>
#include <string>
#include <vector>

#include "app/dialogs/TaskDlg.h"
#include "app/editor/ScoreEditor.h"
#include "app/palettes/PaletteManager.h"
#include "app/view/ScoreView.h"
#include "dialogs/CheckedMessageBox.h"
#include "dialogs/StaffPropDlg.h"
#include "edit/Operation.h"
#include "edit/UndoHistory.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutStaffEntry.h"
#include "painting/ScorePainter.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/ops/StepNames.h"
#include "tests/app/view/ScoreViewFixture.h"
#include "tests/score/ops/UndoOracle.h"

namespace {

using SPD = CStaffPropDlg;

class StaffProperties : public qvtest::ScoreViewTest {
public:
    // The cases' tables reach the fixture through a reference.
    using qvtest::ScoreViewTest::Editor;

    // The Staff properties dialog is filled and answered by the function; a hide confirmation gets
    // the answer given (its check box ticked when asked); any other dialog is cancelled and counted.
    void Answer(std::function<int(CStaffPropDlg&)> fill, int confirm = CCheckedMessageBox::kIdYes,
                bool tick = false) {
        CDialog::SetModalHook([this, fill, confirm, tick](CDialog& dialog, int& result) {
            result = IDCANCEL;
            if (dynamic_cast<CTaskDlg*>(&dialog) != nullptr) return true;
            if (auto* box = dynamic_cast<CCheckedMessageBox*>(&dialog)) {
                box->Create(false);
                ++m_confirmations;
                if (tick) box->CheckDlgButton(CCheckedMessageBox::kCheckBox, true);
                // Yes and No are its first two buttons.
                box->ClickDlgButton(confirm == CCheckedMessageBox::kIdYes ? CCheckedMessageBox::kButton1
                                                                         : CCheckedMessageBox::kButton2);
                result = confirm;
                return true;
            }
            auto* staff = dynamic_cast<CStaffPropDlg*>(&dialog);
            if (staff == nullptr) {
                ++m_otherDialogs;
                return true;
            }
            staff->Create(false);
            m_partName = staff->GetPartName();
            result = fill(*staff);
            return true;
        });
    }
    static void Choose(CStaffPropDlg& dialog, int comboId, int index) {
        auto* combo = dynamic_cast<QComboBox*>(dialog.GetDlgItem(comboId));
        ASSERT_NE(combo, nullptr);
        combo->setCurrentIndex(index);
        combo->activated(index);
    }
    // The dialog's OK: IDOK when it closed the dialog, IDCANCEL when the dialog stayed open.
    static int Ok(CStaffPropDlg& dialog) {
        dialog.ShowWindow(true);
        dialog.ClickDlgButton(IDOK);
        return dialog.GetWindow()->isVisible() ? IDCANCEL : IDOK;
    }
    // A point in the name zone of the entry, left of its start, between its top and bottom lines.
    TViewPoint HeaderOf(const CLayoutStaffEntry& entry) {
        CScoreEditor& editor = Editor();
        CScorePainter& painter = editor.GetPainter();
        // Where a staff starts is known once its line was drawn.
        (void)m_view->grab();
        const int px = painter.Scale(entry.GetXOrigin()) - 6;
        for (int py = 0; py < 3000; py += 2) {
            const TViewPoint point = TViewPoint::FromPixels(px, py, painter.GetZoom());
            if (!editor.IsOnStaffHeader(point)) continue;
            editor.TouchChunkAt(point, true, 0);
            if (editor.GetCurrentStaffEntry() == &entry) return point;
        }
        ADD_FAILURE() << "no header point";
        return {};
    }

    CPart& Part() { return *Editor().GetCurrentPart(); }
    CSystemManager& Manager() { return *Part().GetSystemManager(); }

    int m_confirmations = 0;
    int m_otherDialogs = 0;
    std::string m_partName;
};

TEST_F(StaffProperties, EachChoiceIsOneStepUndoneToThePartsBytes) {
    struct TCase {
        const char* name;
        std::function<int(CStaffPropDlg&)> fill;
        std::function<void(StaffProperties&)> check;
    };
    const TCase cases[] = {
        {"one-line percussion for the part",
         [](CStaffPropDlg& d) {
             d.ClickDlgButton(SPD::kIdcApplyType);
             Choose(d, SPD::kIdcStaffType, 5);
             return Ok(d);
         },
         [](StaffProperties& t) {
             const CStaff* bass = t.Manager().GetStaff(1);
             EXPECT_TRUE(bass->IsPercussionStaff());
             for (const CMeasure* m : bass->GetMeasures()) EXPECT_EQ(m->GetParam(CMeasure::kParamLineCount), 1);
             EXPECT_FALSE(t.Manager().GetStaff(0)->IsPercussionStaff());
         }},
        {"six-string tablature for the part",
         [](CStaffPropDlg& d) {
             d.ClickDlgButton(SPD::kIdcApplyType);
             Choose(d, SPD::kIdcStaffType, 1);
             return Ok(d);
         },
         [](StaffProperties& t) {
             const CStaff* bass = t.Manager().GetStaff(1);
             EXPECT_TRUE(bass->IsTablatureStaff());
             for (const CMeasure* m : bass->GetMeasures()) {
                 EXPECT_EQ(m->GetParam(CMeasure::kParamLineCount), 6);
                 EXPECT_EQ(m->GetParam(CMeasure::kParamStartMargin), 914);
             }
         }},
        {"hidden on the current line only",
         [](CStaffPropDlg& d) {
             Choose(d, SPD::kIdcApplyTo, SPD::kCurrentLine);
             d.ClickDlgButton(SPD::kIdcVisibility);
             d.ClickDlgButton(SPD::kIdcHide);
             return Ok(d);
         },
         [](StaffProperties& t) {
             const CStaff* bass = t.Manager().GetStaff(1);
             const int32_t columns = bass->GetMeasureCount();
             EXPECT_FALSE(bass->GetMeasure(0)->IsVisible());
             EXPECT_TRUE(bass->GetMeasure(columns - 1)->IsVisible());
             EXPECT_EQ(t.m_confirmations, 1);
         }},
        {"two measures a line",
         [](CStaffPropDlg& d) {
             d.ClickDlgButton(SPD::kIdcSetMeasures);
             d.SetDlgItemText(SPD::kIdcMeasures, "2");
             return Ok(d);
         },
         [](StaffProperties& t) {
             t.Editor().EnsureSynced();
             EXPECT_EQ(t.Editor().GetCurrentLine()->GetColumnCount(), 2);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Open());
        CUndoHistory& history = Document().GetHistory();
        const qvtest::TRecordBytes before = qvtest::PartRecords(Part());
        const int32_t steps = history.CountUndoable();
        m_confirmations = 0;
        Answer(c.fill);
        Editor().EnsureSynced();
        const CLayoutStaffEntry* bass = Editor().GetCurrentLine()->GetStaffEntry(1);
        const std::string name = bass->GetStaff()->GetName();
        ASSERT_TRUE(Editor().StaffPropertiesAtClick(HeaderOf(*bass), true));
        EXPECT_EQ(m_partName, name);
        ASSERT_EQ(history.CountUndoable(), steps + 1);
        EXPECT_EQ(history.GetCurrent()->GetNameStringId(), kStepStaffProperties);
        c.check(*this);
        EXPECT_TRUE(qvtest::LinksHold(Part()));
        ASSERT_TRUE(history.Undo());
        EXPECT_TRUE(qvtest::SameRecords(qvtest::PartRecords(Part()), before));
        EXPECT_EQ(m_otherDialogs, 0);
    }
}

TEST_F(StaffProperties, OkWithNothingChosenAndCancelRecordNothing) {
    ASSERT_TRUE(Open());
    CUndoHistory& history = Document().GetHistory();
    const qvtest::TRecordBytes before = qvtest::PartRecords(Part());
    const int32_t steps = history.CountUndoable();
    for (const bool ok : {true, false}) {
        Answer([ok](CStaffPropDlg& d) {
            // A staff type chosen but not applied, then OK or Cancel.
            Choose(d, SPD::kIdcStaffType, 5);
            if (!ok) {
                d.ClickDlgButton(SPD::kIdcApplyType);
                d.ClickDlgButton(IDCANCEL);
                return IDCANCEL;
            }
            return Ok(d);
        });
        EXPECT_FALSE(Editor().StaffPropertiesDialog());
        EXPECT_EQ(history.CountUndoable(), steps);
        EXPECT_TRUE(qvtest::SameRecords(qvtest::PartRecords(Part()), before));
    }
}

// Answering No to the hide question leaves the dialog open; a ticked box stops the question.
TEST_F(StaffProperties, HidingAsksFirstAndNoKeepsTheDialogOpen) {
    ASSERT_TRUE(Open());
    CUndoHistory& history = Document().GetHistory();
    const int32_t steps = history.CountUndoable();
    m_app->SetPrefBool(SPD::kPrefConfirmHide, true);
    bool stayedOpen = false;
    Answer(
        [&stayedOpen](CStaffPropDlg& d) {
            d.ClickDlgButton(SPD::kIdcVisibility);
            d.ClickDlgButton(SPD::kIdcHide);
            stayedOpen = Ok(d) != IDOK && d.IsDlgButtonChecked(SPD::kIdcHide);
            d.ClickDlgButton(IDCANCEL);
            return IDCANCEL;
        },
        CCheckedMessageBox::kIdNo, true);
    EXPECT_FALSE(Editor().StaffPropertiesDialog());
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(m_confirmations, 1);
    EXPECT_EQ(history.CountUndoable(), steps);
    EXPECT_FALSE(m_app->GetPrefBool(SPD::kPrefConfirmHide));
}

// A double click on a staff's header, and the layout menu's command at a point there, open the
// dialog on that staff.
TEST_F(StaffProperties, TheHeaderAtThePointOpensItOnThatStaff) {
    ASSERT_TRUE(Open());
    Editor().EnsureSynced();
    const CLayoutStaffEntry* treble = Editor().GetCurrentLine()->GetStaffEntry(0);
    const CLayoutStaffEntry* bass = Editor().GetCurrentLine()->GetStaffEntry(1);
    int opened = 0;
    Answer([&opened](CStaffPropDlg& d) {
        ++opened;
        d.ClickDlgButton(IDCANCEL);
        return IDCANCEL;
    });
    const TViewPoint onBass = HeaderOf(*bass);
    const TViewPoint onTreble = HeaderOf(*treble);
    EXPECT_TRUE(Editor().OnLButtonDblClk(onBass.px, onBass.py));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(m_partName, bass->GetStaff()->GetName());
    EXPECT_EQ(Editor().GetCurrentStaffEntry(), bass);
    EXPECT_FALSE(Editor().StaffPropertiesAtClick(onTreble, true));
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(Editor().GetCurrentStaffEntry(), treble);
    // In Properties mode one press there is enough.
    const uint32_t mode = g_PaletteManager.GetEditMode();
    g_PaletteManager.SetEditModeBits(CPaletteManager::EditModeMask, CPaletteManager::EditProperties);
    Editor().OnLButtonDown(onBass.px, onBass.py, 0);
    g_PaletteManager.SetEditModeBits(CPaletteManager::EditModeMask, mode);
    EXPECT_EQ(opened, 3);
    EXPECT_EQ(Editor().GetCurrentStaffEntry(), bass);
}

}  // namespace
