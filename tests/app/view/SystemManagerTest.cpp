// System Manager on the sample score: staves named and given programs as one step, staves taken
// off the current line and back, inserted and removed, the modes' capabilities, and what the
// dialog refuses.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>

#include <functional>
#include <string>

#include "app/dialogs/TaskDlg.h"
#include "app/editor/ScoreEditor.h"
#include "app/shell/Quavertine4App.h"
#include "platform/qt/DocTemplate.h"
#include "app/view/ScoreView.h"
#include "dialogs/CheckedMessageBox.h"
#include "dialogs/EMFSystemDlg.h"
#include "dialogs/InstrumentTemplatesDlg.h"
#include "dialogs/ScrollListBox.h"
#include "edit/UndoHistory.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutStaffEntry.h"
#include "platform/core/MessageBox.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/SystemManager.h"
#include "score/ops/StepNames.h"
#include "tests/app/view/ScoreViewFixture.h"
#include "tests/score/ops/UndoOracle.h"

namespace {

using SMD = CEMFSystemDlg;

// Each test scripts a modal dialog from inside: a hook installed beforehand catches the dialog
// that the editor opens, creates it, runs the test's lambda on its controls and hands back the
// lambda's result as the dialog's. The test then calls EditSystemManager and compares the part,
// the undo history and the counters kept here with what it noted before. Hooks must therefore be
// set before that call, and whatever a lambda captures by reference must outlive it. Staves are
// addressed by their position among the regular ones, as in the dialog's own entries, not by their
// index in the part.
class SystemManager : public qvtest::ScoreViewTest {
protected:
    // Runs the dialog with fill; other dialogs (message boxes) are answered by box.
    void Answer(std::function<int(SMD&)> fill, std::function<int(CCheckedMessageBox&)> box = {}) {
        // The two functions are captured by copy because the hook runs after Answer has returned.
        CDialog::SetModalHook([this, fill, box](CDialog& dialog, int& result) {
            // Cancel is the default result, so a dialog without a script cannot change the score
            // by being accepted.
            result = IDCANCEL;
            if (dynamic_cast<CTaskDlg*>(&dialog) != nullptr) return true;
            if (auto* question = dynamic_cast<CCheckedMessageBox*>(&dialog)) {
                ++m_questions;
                // The box is only counted and answered here, not created. A test that passes no
                // box function answers each question with Cancel.
                result = box ? box(*question) : IDCANCEL;
                return true;
            }
            auto* manager = dynamic_cast<SMD*>(&dialog);
            if (manager == nullptr) {
                // An unexpected dialog is cancelled and counted instead of failing here, so a test
                // must check for zero itself if it cares.
                ++m_otherDialogs;
                return true;
            }
            manager->Create(false);
            result = fill(*manager);
            return true;
        });
    }
    // Finds a staff by its zero-based position among the staves that are not ossias. With a
    // regular staff, an ossia and a regular staff, Staff(1) skips index 1 and returns the staff at
    // index 2. The result is null when there are too few regular staves, and callers use it
    // unchecked.
    CStaff* Staff(int regular) {
        CSystemManager* manager = Editor().GetCurrentPart()->GetSystemManager();
        int n = 0;
        for (int32_t i = 0; i < manager->GetStaffCount(); ++i) {
            CStaff* staff = manager->GetStaff(i);
            if (staff->IsOssia()) continue;
            if (n++ == regular) return staff;
        }
        return nullptr;
    }
    int RegularCount() {
        int n = 0;
        CSystemManager* manager = Editor().GetCurrentPart()->GetSystemManager();
        for (int32_t i = 0; i < manager->GetStaffCount(); ++i) n += manager->GetStaff(i)->IsOssia() ? 0 : 1;
        return n;
    }
    // Counts over the staff's measures in all lines of the part, so hiding the staff on one line
    // lowers the result by that line's measures only.
    int VisibleMeasures(const CStaff* staff) {
        int n = 0;
        for (const CMeasure* measure : staff->GetMeasures()) n += measure->IsVisible() ? 1 : 0;
        return n;
    }
    // Fills the open name editor without committing. The caller still has to close the editor, by
    // OK or CommitCellEditor, before the entry takes the text. The editor must already be open
    // through EditCell.
    static void TypeName(SMD& d, const std::string& text) {
        auto* combo = dynamic_cast<QComboBox*>(d.GetDlgItem(SMD::kIdcNameEditor));
        ASSERT_NE(combo, nullptr);
        combo->setEditText(QString::fromStdString(text));
    }
    int m_otherDialogs = 0;
    // Adds up over the passes of a test, so a test that checks it after each pass resets it first.
    int m_questions = 0;
};

TEST_F(SystemManager, TheModesDecideWhatCanBeEdited) {
    ASSERT_TRUE(Open());
    ASSERT_GE(RegularCount(), 2);
    Answer([this](SMD& d) {
        EXPECT_EQ(d.GetControllingCode(), SMD::kActive);
        EXPECT_EQ(d.GetApplyToCode(), SMD::kApplyAll);
        // The dialog has one entry for each regular staff, and ossias are left out. This is why
        // entry k and Staff(k) can be compared throughout these tests.
        EXPECT_EQ(int(d.GetEntries().size()), RegularCount());
        EXPECT_EQ(d.GetList()->GetCount(), d.GetTotalRows());
        EXPECT_EQ(d.GetEntries()[0].name, Staff(0)->GetName());
        // Active, applied to one system: names are greyed; the staff boxes work.
        d.SetApplyTo(SMD::kApplySystem);
        EXPECT_FALSE(d.NamesEditable());
        EXPECT_FALSE(d.EditCell(0, 1));
        EXPECT_TRUE(d.IsDlgItemEnabled(SMD::kIdcStaffBox));
        EXPECT_FALSE(d.IsDlgItemEnabled(SMD::kIdcInsertAbove));
        // Applied to the part, names can be edited in Active mode too.
        d.SetApplyTo(SMD::kApplyPart);
        EXPECT_TRUE(d.NamesEditable());
        // Super: no staff boxes, insert and remove offered for a chosen row.
        d.SetControlling(SMD::kSuper);
        // The row is chosen before the scope is set, so the checks below see the buttons with both
        // in place. Insertion needs a chosen row.
        d.GetList()->SetCurSel(d.GetFirstRow());
        d.SetApplyTo(SMD::kApplyAll);
        EXPECT_FALSE(d.IsDlgItemEnabled(SMD::kIdcStaffBox));
        EXPECT_TRUE(d.IsDlgItemEnabled(SMD::kIdcInsertAbove));
        EXPECT_TRUE(d.IsDlgItemEnabled(SMD::kIdcInsertBelow));
        EXPECT_TRUE(d.NamesEditable());
        // Super System changes names only.
        d.SetApplyTo(SMD::kApplySuperSystem);
        EXPECT_FALSE(d.VisibilityEditable());
        return IDCANCEL;
    });
    EXPECT_FALSE(Editor().EditSystemManager());
    EXPECT_EQ(m_otherDialogs, 0);
}

// An abbreviation holds at most 15 characters in these cases. A name of 15 is taken whole; one of
// 16 is cut to its first 14 and a full stop, which makes 15 again. Blanks around the typed text
// are dropped before either value is stored.
TEST_F(SystemManager, ATypedNameIsResolvedAgainstTheStavesAndItsAbbreviationDerived) {
    ASSERT_TRUE(Open());
    const std::string second = Staff(1)->GetName();
    Answer([&](SMD& d) {
        const struct {
            const char* typed;
            const char* name;
            const char* abbreviation;
        } cases[] = {{"Fifteen letters", "Fifteen letters", "Fifteen letters"},
                     {"Sixteen letters!", "Sixteen letters!", "Sixteen letter."},
                     {"  Hurdy gurdy ", "Hurdy gurdy", "Hurdy gurdy"}};
        for (const auto& c : cases) {
            d.ResolveName(0, c.typed);
            EXPECT_EQ(d.GetEntries()[0].name, c.name);
            EXPECT_EQ(d.GetEntries()[0].abbreviation, c.abbreviation) << c.typed;
        }
        // Another staff's name in other letter case: that staff's name, abbreviation and programs.
        if (!second.empty()) {
            // The upper-case text must not survive: entry 0 ends with the name as entry 1 spells
            // it, which shows that the match ignores case and copies the other staff's data.
            d.ResolveName(0, QString::fromStdString(second).toUpper().toStdString());
            EXPECT_EQ(d.GetEntries()[0].name, d.GetEntries()[1].name);
            EXPECT_EQ(d.GetEntries()[0].abbreviation, d.GetEntries()[1].abbreviation);
            EXPECT_EQ(d.GetEntries()[0].programs, d.GetEntries()[1].programs);
        }
        return IDCANCEL;
    });
    Editor().EditSystemManager();
}

TEST_F(SystemManager, ANameEditedInItsCellIsOneStepAndCancelLeavesNothing) {
    ASSERT_TRUE(Open());
    CPart& part = *Editor().GetCurrentPart();
    CUndoHistory& history = Document().GetHistory();
    const qvtest::TRecordBytes before = qvtest::PartRecords(part);
    const int32_t steps = history.CountUndoable();
    // Cancel runs first, so the OK pass starts from the untouched part and both the step count and
    // the record bytes taken above still serve as its baseline.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        Answer([ok](SMD& d) {
            d.SetControlling(SMD::kSuper);
            d.SetApplyTo(SMD::kApplySuperSystem);
            // Row 0, column 1 is the first staff's name cell. The call returns true when the cell
            // could be opened for editing.
            EXPECT_TRUE(d.EditCell(0, 1));
            EXPECT_EQ(d.GetOpenEditor(), SMD::kIdcNameEditor);
            TypeName(d, "Soprano");
            // OK with an editor open only closes the editor.
            d.ClickDlgButton(IDOK);
            EXPECT_EQ(d.GetOpenEditor(), 0);
            EXPECT_EQ(d.GetEntries()[0].name, "Soprano");
            // Nothing in the script ticks this box; committing a name does it. Without the tick,
            // the name would not be among the things to apply.
            EXPECT_TRUE(d.IsDlgButtonChecked(SMD::kIdcApplyNames));
            // The editor is closed by now, so this second click reaches the dialog itself.
            d.ClickDlgButton(ok ? IDOK : IDCANCEL);
            return ok ? IDOK : IDCANCEL;
        });
        EXPECT_EQ(Editor().EditSystemManager(), ok);
        EXPECT_EQ(history.CountUndoable(), steps + (ok ? 1 : 0));
    }
    EXPECT_EQ(Staff(0)->GetName(), "Soprano");
    EXPECT_EQ(history.GetCurrent()->GetNameStringId(), kStepSystemManagerChanges);
    ASSERT_TRUE(history.Undo());
    EXPECT_TRUE(qvtest::SameRecords(qvtest::PartRecords(part), before));
    EXPECT_EQ(m_otherDialogs, 0);
}

TEST_F(SystemManager, AStaffTakenOffTheLineIsHiddenThereOnlyAfterTheWarning) {
    ASSERT_TRUE(Open());
    CPart& part = *Editor().GetCurrentPart();
    CUndoHistory& history = Document().GetHistory();
    const qvtest::TRecordBytes before = qvtest::PartRecords(part);
    CStaff* staff = Staff(1);
    const int shown = VisibleMeasures(staff);
    // This is the expected drop in visible measures. It is read from the line's first staff entry
    // before anything is hidden.
    const int onLine = int(Editor().GetCurrentLine()->GetStaffEntry(0)->GetMeasures().size());
    // The second button ("OK") applies here.
    for (const int answer : {int(IDCANCEL), int(CCheckedMessageBox::kIdNo)}) {
        SCOPED_TRACE(answer);
        m_questions = 0;
        Answer(
            [](SMD& d) {
                d.SetApplyTo(SMD::kApplySystem);
                // The boxes have consecutive ids, so + 1 is the second staff, the same one as
                // Staff(1). The click clears its tick, and the tick for applying visibility is set
                // separately.
                d.ClickDlgButton(SMD::kIdcStaffBox + 1);
                d.CheckDlgButton(SMD::kIdcApplyVisibility, true);
                d.ClickDlgButton(IDOK);
                // Refused at the question, the dialog stays open until cancelled.
                d.ClickDlgButton(IDCANCEL);
                return IDOK;
            },
            [answer](CCheckedMessageBox&) { return answer; });
        Editor().EditSystemManager();
        EXPECT_EQ(m_questions, 1);
    }
    EXPECT_EQ(history.GetCurrent()->GetNameStringId(), kStepSystemManagerChanges);
    // The drop equals one line's measures, so the staff is still shown on the other lines.
    EXPECT_EQ(VisibleMeasures(staff), shown - onLine);
    ASSERT_TRUE(history.Undo());
    // One undo gives back the bytes taken before both passes, which also proves that the refused
    // pass changed nothing.
    EXPECT_TRUE(qvtest::SameRecords(qvtest::PartRecords(part), before));
}

TEST_F(SystemManager, VisibilityWithNoStaffCheckedIsRefused) {
    ASSERT_TRUE(Open());
    CUndoHistory& history = Document().GetHistory();
    const int32_t steps = history.CountUndoable();
    std::vector<unsigned> told;
    // The refusal comes through the message box sink, not through a dialog the hook would see. The
    // sink is shared and holds a reference to a local, so the previous one is put back before the
    // test ends.
    const auto previous = QvSetMessageBoxSink([&](unsigned id, const std::string&, unsigned) {
        told.push_back(id);
        return qvmb::kIdOk;
    });
    Answer([this](SMD& d) {
        d.SetApplyTo(SMD::kApplySystem);
        // The boxes start ticked, so one click on each clears them. At most eight are clicked,
        // whatever the number of staves.
        for (int k = 0; k < RegularCount() && k < 8; ++k) {
            d.ClickDlgButton(SMD::kIdcStaffBox + k);
        }
        d.CheckDlgButton(SMD::kIdcApplyVisibility, true);
        EXPECT_FALSE(d.Apply(false));
        d.ClickDlgButton(IDCANCEL);
        return IDCANCEL;
    });
    Editor().EditSystemManager();
    QvSetMessageBoxSink(previous);
    // Comparing the whole list also proves that the message came exactly once.
    EXPECT_EQ(told, std::vector<unsigned>{SMD::kMsgNoStaffChecked});
    EXPECT_EQ(history.CountUndoable(), steps);
}

TEST_F(SystemManager, InsertAndRemoveChangeThePartAtOnceEachAsItsOwnStep) {
    ASSERT_TRUE(Open());
    CUndoHistory& history = Document().GetHistory();
    const int32_t steps = history.CountUndoable();
    const int count = RegularCount();
    int listed = 0;
    Answer([&](SMD& d) {
        d.SetControlling(SMD::kSuper);
        d.GetList()->SetCurSel(d.GetFirstRow());
        d.SetApplyTo(SMD::kApplyAll);
        d.ClickDlgButton(SMD::kIdcInsertBelow);
        listed = int(d.GetEntries().size());
        // The inserted staff sits just below the first row, so selecting the next row makes Remove
        // take away that same staff and the count ends where it began.
        d.GetList()->SetCurSel(d.GetFirstRow() + 1);
        d.SetApplyTo(SMD::kApplyAll);
        d.ClickDlgButton(SMD::kIdcRemove);
        d.ClickDlgButton(IDCANCEL);
        return IDCANCEL;
    });
    Editor().EditSystemManager();
    EXPECT_EQ(listed, count + 1);
    EXPECT_EQ(RegularCount(), count);
    // The dialog was cancelled, yet both steps remain: insertion and removal go to the part
    // directly and do not wait for OK.
    EXPECT_EQ(history.CountUndoable(), steps + 2);
    EXPECT_EQ(history.GetCurrent()->GetNameStringId(), kStepDeleteStaff);
}

TEST_F(SystemManager, PendingChangesAreDroppedOnAMoveWhenThatIsTheRememberedAnswer) {
    ASSERT_TRUE(Open());
    // With an answer remembered, the move must not ask, which the zero question count below
    // confirms.
    m_app->SetPrefInt(CEMFPrevNextDialog::kPrefPendingAnswer, 2);
    CUndoHistory& history = Document().GetHistory();
    const int32_t steps = history.CountUndoable();
    const std::string name = Staff(0)->GetName();
    bool moved = false;
    Answer([&](SMD& d) {
        d.SetControlling(SMD::kSuper);
        d.SetApplyTo(SMD::kApplySuperSystem);
        EXPECT_TRUE(d.EditCell(0, 1));
        TypeName(d, "Soprano");
        d.CommitCellEditor();
        EXPECT_EQ(d.GetModified(), 1);
        // Without a following line the script gives up and moved stays false, so the test fails.
        // The sample score must have a line after the current one.
        if (!d.IsDlgItemEnabled(SMD::kIdcNextLine)) return IDCANCEL;
        const int line = Editor().GetCurrentLineIndex();
        d.ClickDlgButton(SMD::kIdcNextLine);
        moved = Editor().GetCurrentLineIndex() != line;
        EXPECT_EQ(d.GetModified(), 0);
        // The entries were read afresh for the new line, so the typed name is gone and the OK that
        // follows has nothing to apply.
        EXPECT_EQ(d.GetEntries()[0].name, name);
        d.ClickDlgButton(IDOK);
        return IDOK;
    });
    Editor().EditSystemManager();
    EXPECT_TRUE(moved);
    EXPECT_EQ(m_questions, 0);
    EXPECT_EQ(Staff(0)->GetName(), name);
    EXPECT_EQ(history.CountUndoable(), steps);
}

TEST_F(SystemManager, AddNewPartAddsATemplateAndNamesTheStaffAfterIt) {
    ASSERT_TRUE(Open());
    CScore& score = *Editor().GetCurrentPart()->GetScore();
    CUndoHistory& history = Document().GetHistory();
    const int templates = score.GetInstrumentTemplates().GetCount();
    const int32_t steps = history.CountUndoable();
    for (const int answer : {int(IDCANCEL), int(IDOK)}) {
        SCOPED_TRACE(answer);
        std::string added;
        const std::string before = Staff(0)->GetName();
        // Answer is not used because the template table has to be scripted as well. This hook is
        // entered a second time, for the table, while the manager's branch is still running. It
        // refers to locals of the loop and is therefore removed at the end of each pass.
        CDialog::SetModalHook([&](CDialog& dialog, int& result) {
            if (auto* table = dynamic_cast<CInstrumentTemplatesDialog*>(&dialog)) {
                table->Create(false);
                // The first OK ends the new template's name edit, the second closes.
                if (answer == IDOK) {
                    table->ClickDlgButton(IDOK);
                    table->ClickDlgButton(IDOK);
                }
                table->GetSelectedTemplateName(added);
                result = answer;
                return true;
            }
            auto* manager = dynamic_cast<SMD*>(&dialog);
            if (manager == nullptr) return true;
            manager->Create(false);
            manager->SetControlling(SMD::kSuper);
            manager->SetApplyTo(SMD::kApplySuperSystem);
            EXPECT_TRUE(manager->EditCell(0, 1));
            auto* combo = dynamic_cast<QComboBox*>(manager->GetDlgItem(SMD::kIdcNameEditor));
            // Emitting the signal by hand stands for picking the first item of the name list,
            // which opens the template table.
            combo->activated(0);
            // Cancelled, the staff keeps its name and the editor stays open.
            EXPECT_EQ(manager->GetOpenEditor(), answer == IDOK ? 0 : SMD::kIdcNameEditor);
            // After a cancelled table the first OK closes the open editor and the second closes
            // the dialog. After an accepted one the editor is already closed, so the first OK
            // applies the names; the step count below shows that the second adds nothing.
            manager->ClickDlgButton(IDOK);
            manager->ClickDlgButton(IDOK);
            result = IDOK;
            return true;
        });
        Editor().EditSystemManager();
        CDialog::SetModalHook({});
        if (answer == IDOK) {
            ASSERT_FALSE(added.empty());
            EXPECT_EQ(score.GetInstrumentTemplates().GetCount(), templates + 1);
            EXPECT_EQ(Staff(0)->GetName(), added);
            // The table, then the names.
            EXPECT_EQ(history.CountUndoable(), steps + 2);
        } else {
            EXPECT_EQ(score.GetInstrumentTemplates().GetCount(), templates);
            EXPECT_EQ(Staff(0)->GetName(), before);
            EXPECT_EQ(history.CountUndoable(), steps);
        }
    }
}

// Apply to New is offered for the whole part in Active mode once something is to be applied. Its
// changes (and the "OK-New" answer to the warning of a hidden staff) leave the document as it was
// and go, as one step, to a new document made from the part.
TEST_F(SystemManager, ApplyToNewChangesACopyOfThePartInANewDocumentAndLeavesThisOne) {
    ASSERT_TRUE(Open());
    ASSERT_GE(RegularCount(), 2);
    CPart& part = *Editor().GetCurrentPart();
    const qvtest::TRecordBytes before = qvtest::PartRecords(part);
    const int32_t steps = Document().GetHistory().CountUndoable();
    const int32_t staves = part.GetSystemManager()->GetStaffCount();
    const std::string firstName = Staff(0)->GetName();
    // The first pass uses the Apply to New button, which asks nothing. The second uses OK and
    // reaches the same result through the Yes answer to the warning.
    for (const bool fromOk : {false, true}) {
        SCOPED_TRACE(fromOk);
        m_questions = 0;
        Answer(
            [fromOk](SMD& d) {
                EXPECT_FALSE(d.IsDlgItemEnabled(SMD::kIdcApplyToNew));  // nothing to apply yet
                d.ClickDlgButton(SMD::kIdcApplyVisibility);
                EXPECT_TRUE(d.IsDlgItemEnabled(SMD::kIdcApplyToNew));
                d.SetApplyTo(SMD::kApplySystem);
                EXPECT_FALSE(d.IsDlgItemEnabled(SMD::kIdcApplyToNew));
                d.SetApplyTo(SMD::kApplyAll);
                d.SetControlling(SMD::kSuper);
                EXPECT_FALSE(d.IsDlgItemEnabled(SMD::kIdcApplyToNew));
                d.SetControlling(SMD::kActive);
                d.SetApplyTo(SMD::kApplyAll);
                // A click toggles the box, so it is clicked only if the changes of mode have left
                // it clear.
                if (!d.IsDlgButtonChecked(SMD::kIdcApplyVisibility)) d.ClickDlgButton(SMD::kIdcApplyVisibility);
                d.ClickDlgButton(SMD::kIdcStaffBox + 1);
                EXPECT_TRUE(d.IsDlgItemEnabled(SMD::kIdcApplyToNew));
                d.ResolveName(0, "Renamed");
                d.ClickDlgButton(fromOk ? IDOK : SMD::kIdcApplyToNew);
                return SMD::kResultApplyToNew;
            },
            [](CCheckedMessageBox&) { return CCheckedMessageBox::kIdYes; });
        Editor().EditSystemManager();
        EXPECT_EQ(m_questions, fromOk ? 1 : 0);
        EXPECT_EQ(Document().GetHistory().CountUndoable(), steps);
        EXPECT_TRUE(qvtest::SameRecords(qvtest::PartRecords(part), before));
        EXPECT_EQ(Staff(0)->GetName(), firstName);

        const auto& documents = m_app->GetDocTemplateByMask(qvapp::kMaskScore)->GetDocuments();
        // The document of the first pass stays open, so the count is the original plus one copy
        // for each pass: 2, then 3. The newest is last in the list.
        ASSERT_EQ(documents.size(), fromOk ? 3u : 2u);
        auto* copy = dynamic_cast<CQuavertine4Doc*>(documents.back().get());
        ASSERT_NE(copy, nullptr);
        ASSERT_EQ(copy->GetScore()->GetPartCount(), 1);
        CSystemManager& copied = *copy->GetScore()->GetPart(0)->GetSystemManager();
        // In the copy the unticked staff is removed outright, not just hidden, and the undo below
        // brings the count back.
        EXPECT_EQ(copied.GetStaffCount(), staves - 1);
        EXPECT_EQ(copied.GetStaff(0)->GetName(), "Renamed");
        ASSERT_EQ(copy->GetHistory().CountUndoable(), 1);
        EXPECT_EQ(copy->GetHistory().GetCurrent()->GetNameStringId(), kStepSystemManagerChanges);
        ASSERT_TRUE(copy->GetHistory().Undo());
        EXPECT_EQ(copied.GetStaffCount(), staves);
    }
}

}  // namespace
