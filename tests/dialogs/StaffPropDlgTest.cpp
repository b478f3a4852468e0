// The Staff properties dialog: what it enables for each scope and staff type, the measures per line
// it refuses, the staff type and tuning it opens on, and the drum map it hands to the Drum Set.
#include "dialogs/StaffPropDlg.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QListWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/CustTabDlg.h"
#include "dialogs/DrumSetDlg.h"
#include "edit/UndoTransaction.h"
#include "fixtures/score/TestDocument.h"
#include "platform/core/MessageBox.h"
#include "platform/qt/WinApp.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/signatures/ClefChunk.h"

namespace {

using SPD = CStaffPropDlg;

// Plays a user's choice: in Qt setCurrentIndex does not emit activated, so that signal is raised
// by hand for code that listens for a pick. The ASSERT leaves only this helper, so the calling
// test goes on after a missing combo box.
void PickInCombo(CStaffPropDlg& dialog, int comboId, int index) {
    auto* combo = dynamic_cast<QComboBox*>(dialog.GetDlgItem(comboId));
    ASSERT_NE(combo, nullptr);
    combo->setCurrentIndex(index);
    combo->activated(index);
}

// Gives -1 for a control that is no combo box as well as for a combo with nothing chosen, so a
// missing control ends in a value to compare and no null pointer is followed.
int PickedInCombo(const CStaffPropDlg& dialog, int comboId) {
    auto* combo = dynamic_cast<QComboBox*>(dialog.GetDlgItem(comboId));
    return combo != nullptr ? combo->currentIndex() : -1;
}

// Opens a dialog on a regular staff picked on a line.
struct TStaffDialogOnGrid {
    // The score is declared before the dialog, so it is destroyed after it: the dialog never
    // outlives the staff it was opened on.
    qvtest::CTestDocument doc;
    CStaffPropDlg dialog;
    TStaffDialogOnGrid() {
        CSystemManager* manager = qvtest::MakeGridScore(doc, 1, 2);
        // The staff is handed over before Create makes the controls. GetStaff(0) is dereferenced
        // at once, so the grid score has to hold at least one staff.
        dialog.InitFromStaff(*manager->GetStaff(0), nullptr, true);
        dialog.Create(false);
    }
};

TEST(StaffPropDlg, EnablingFollowsScopeVisibilityAndStaffType) {
    EnsureQtApplication();
    // The first four fields are played into the dialog and the last four are the enabled states
    // expected afterwards. applyType serves twice: it is also the state expected of the staff type
    // combo.
    struct TCase {
        int applyTo;
        bool visibility;
        bool applyType;
        int type;
        bool hide, show, percussionMap, customTab;
    };
    const TCase cases[] = {
        // For every part the staff can only be shown.
        {SPD::kAllStaves, true, false, 0, false, true, false, false},
        {SPD::kEntirePart, true, false, 0, true, true, false, false},
        {SPD::kCurrentLine, false, false, 0, false, false, false, false},
        // The drum map for a percussion row, the tuning only for Custom TAB with the type applied.
        {SPD::kEntirePart, false, false, 6, false, false, true, false},
        {SPD::kEntirePart, false, true, 9, false, false, true, false},
        {SPD::kEntirePart, false, false, SPD::kCustomTabRow, false, false, false, false},
        {SPD::kEntirePart, false, true, SPD::kCustomTabRow, false, false, false, true},
        {SPD::kEntirePart, false, true, 1, false, false, false, false},
    };
    // The buttons are clicked rather than set, so each case opens a dialog of its own and starts
    // from the same check marks.
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.applyTo) + " type " + std::to_string(c.type));
        TStaffDialogOnGrid opened;
        CStaffPropDlg& dialog = opened.dialog;
        // The scope comes first: applying a staff type while the scope is untouched would move it
        // to kEntirePart and lose the scope of the case.
        PickInCombo(dialog, SPD::kIdcApplyTo, c.applyTo);
        if (c.applyType) dialog.ClickDlgButton(SPD::kIdcApplyType);
        // The row is picked even where the type is not applied and the combo is disabled. That is
        // how row 6 comes to enable the drum map on its own, while kCustomTabRow leaves the tuning
        // button disabled.
        PickInCombo(dialog, SPD::kIdcStaffType, c.type);
        if (c.visibility) dialog.ClickDlgButton(SPD::kIdcVisibility);
        EXPECT_EQ(dialog.IsDlgItemEnabled(SPD::kIdcHide), c.hide);
        EXPECT_EQ(dialog.IsDlgItemEnabled(SPD::kIdcShow), c.show);
        EXPECT_EQ(dialog.IsDlgItemEnabled(SPD::kIdcPercussionMap), c.percussionMap);
        EXPECT_EQ(dialog.IsDlgItemEnabled(SPD::kIdcCustomTab), c.customTab);
        EXPECT_EQ(dialog.IsDlgItemEnabled(SPD::kIdcStaffType), c.applyType);
        // A regular staff has no fingerings to convert.
        EXPECT_FALSE(dialog.IsDlgItemEnabled(SPD::kIdcConvertFingerings));
    }
}

TEST(StaffPropDlg, HideIsForcedToShowForEveryPartAndATypeAppliesToTheWholePart) {
    EnsureQtApplication();
    TStaffDialogOnGrid opened;
    CStaffPropDlg& dialog = opened.dialog;
    dialog.ClickDlgButton(SPD::kIdcVisibility);
    // Hide has to be checked first; otherwise finding Show checked after the change of scope would
    // prove nothing.
    dialog.ClickDlgButton(SPD::kIdcHide);
    EXPECT_TRUE(dialog.IsDlgButtonChecked(SPD::kIdcHide));
    PickInCombo(dialog, SPD::kIdcApplyTo, SPD::kAllStaves);
    EXPECT_TRUE(dialog.IsDlgButtonChecked(SPD::kIdcShow));
    EXPECT_FALSE(dialog.IsDlgButtonChecked(SPD::kIdcHide));
    // Once the user picked a scope, a staff type keeps it; before, it sets "Entire part".
    dialog.ClickDlgButton(SPD::kIdcApplyType);
    EXPECT_EQ(PickedInCombo(dialog, SPD::kIdcApplyTo), SPD::kAllStaves);
    // Whether the scope was touched is remembered by the dialog, so the picked and the untouched
    // case each need a new one.
    TStaffDialogOnGrid chosen;
    PickInCombo(chosen.dialog, SPD::kIdcApplyTo, SPD::kCurrentLine);
    chosen.dialog.ClickDlgButton(SPD::kIdcApplyType);
    EXPECT_EQ(PickedInCombo(chosen.dialog, SPD::kIdcApplyTo), SPD::kCurrentLine);
    TStaffDialogOnGrid untouched;
    untouched.dialog.ClickDlgButton(SPD::kIdcApplyType);
    EXPECT_EQ(PickedInCombo(untouched.dialog, SPD::kIdcApplyTo), SPD::kEntirePart);
}

TEST(StaffPropDlg, MeasuresPerLineOutsideOneToTwentyAreRefused) {
    EnsureQtApplication();
    std::vector<std::string> said;
    // The sink stands in for the message box: it notes the text and answers OK, so a refusal does
    // not wait for a user. It holds a reference to the local list, which is why the former sink is
    // put back before the test ends.
    const QvMessageBoxSink previous = QvSetMessageBoxSink([&said](unsigned, const std::string& text, unsigned) {
        said.push_back(text);
        return qvmb::kIdOk;
    });
    // Both ends of the range, the first number beyond each end, and a text that is no number.
    const struct {
        const char* typed;
        bool accepted;
    } cases[] = {{"0", false}, {"21", false}, {"x", false}, {"1", true}, {"20", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Emptied for each case, so that the size checked below counts the messages of this case
        // alone.
        said.clear();
        TStaffDialogOnGrid opened;
        CStaffPropDlg& dialog = opened.dialog;
        dialog.ClickDlgButton(SPD::kIdcSetMeasures);
        dialog.SetDlgItemText(SPD::kIdcMeasures, c.typed);
        dialog.ClickDlgButton(IDOK);
        EXPECT_EQ(said.size(), c.accepted ? 0u : 1u);
        // std::stoi runs only for accepted texts, so the "x" of the table never reaches it and
        // cannot throw. A refused text leaves the 4 that was there before.
        if (c.accepted) EXPECT_EQ(dialog.GetValues().measuresPerLine, std::stoi(c.typed));
        else EXPECT_EQ(dialog.GetValues().measuresPerLine, 4);
    }
    QvSetMessageBoxSink(previous);
}

TEST(StaffPropDlg, OpensOnTheStaffTypeAndTheTuningOfTheMeasure) {
    qvtest::CTestDocument doc;
    CSystemManager* manager = qvtest::MakeGridScore(doc, 4, 2);
    // A null transaction: the staves are converted without an undo step being recorded.
    CUndoTransaction* none = nullptr;
    // Staff 1: two-line percussion; staff 2: four-string bass TAB; staff 3: a tuning of its own.
    manager->GetStaff(1)->ConvertToPercussion(none, nullptr);
    manager->GetStaff(1)->SetLineLayout(none, 0, 1, 3, 0x8002, 2);
    ASSERT_TRUE(manager->GetStaff(2)->ConvertToTablature(none, 4, nullptr, false, nullptr));
    // Pitches from the highest string down. The last is 38 where a guitar usually has 40, and the
    // table below expects the custom row for it.
    const int32_t drop[] = {64, 59, 55, 50, 45, 38};
    ASSERT_TRUE(manager->GetStaff(3)->ConvertToTablature(none, 6, drop, false, nullptr));
    const struct {
        int staff;
        int row;
    } cases[] = {{0, 0}, {1, 6}, {2, 3}, {3, SPD::kCustomTabRow}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.staff);
        // A new record for each staff, so a tuning filled in for one cannot be mistaken for that
        // of the next.
        TCustomTab custom;
        EXPECT_EQ(SPD::TypeOfStaff(*manager->GetStaff(c.staff), nullptr, &custom), c.row);
    }
    // The clef's strings (0 the lowest) fill the record from the highest down.
    TCustomTab custom;
    SPD::TypeOfStaff(*manager->GetStaff(3), nullptr, &custom);
    EXPECT_EQ(custom.strings, 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(custom.pitches[i], drop[i]) << i;
    // The entry after the sixth string is not part of the tuning and still holds 64.
    EXPECT_EQ(custom.pitches[6], 64);
}

TEST(StaffPropDlg, PercussionMapEditsTheKitsOfTheRowsVisibleLines) {
    EnsureQtApplication();
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        TStaffDialogOnGrid opened;
        CStaffPropDlg& dialog = opened.dialog;
        // Taken before the Drum Set opens, to be compared with the kits after Cancel.
        const TDrumKitMaps before = dialog.GetValues().drumKits;
        int lines = 0;
        // The hook plays the Drum Set in place of its modal loop. True means the dialog was dealt
        // with and result holds its answer; any other dialog gets false and is left to run by
        // itself.
        const CDialog::TModalHook previous = CDialog::SetModalHook([&](CDialog& shown, int& result) {
            auto* drums = dynamic_cast<CDrumSetDlg*>(&shown);
            if (drums == nullptr) return false;
            drums->Create(false);
            lines = drums->GetLines();
            drums->ClickDlgButton(ok ? IDOK : IDCANCEL);
            result = ok ? IDOK : IDCANCEL;
            return true;
        });
        // Row 6 is a percussion row, which enables the drum map button clicked next.
        PickInCombo(dialog, SPD::kIdcStaffType, 6);
        dialog.ClickDlgButton(SPD::kIdcPercussionMap);
        // The hook refers to locals of this pass, so it is taken out before they go.
        CDialog::SetModalHook(previous);
        // Two-line percussion is a three-line staff with its middle line hidden.
        EXPECT_EQ(lines, 2);
        // Nothing is edited in the Drum Set, so the flag follows the OK and not a difference
        // between the kits.
        EXPECT_EQ(dialog.GetValues().drumMapChanged, ok);
        if (!ok) EXPECT_TRUE(dialog.GetValues().drumKits == before);
    }
}

TEST(CustTabDlg, HandsBackTheStringCountAndPitchesItShows) {
    EnsureQtApplication();
    TCustomTab tuning;
    CCustTabDlg dialog;
    dialog.SetTuning(tuning);
    ASSERT_TRUE(dialog.Create(false));
    // isVisibleTo asks whether the control would show if its window did. The window was created
    // unseen, so isVisible would be false for every string. The default tuning has six strings,
    // hence item 5 shows and item 6 does not.
    EXPECT_TRUE(dialog.GetDlgItem(CCustTabDlg::kIdcFirstPitch + 5)->isVisibleTo(dialog.GetWindow()));
    EXPECT_FALSE(dialog.GetDlgItem(CCustTabDlg::kIdcFirstPitch + 6)->isVisibleTo(dialog.GetWindow()));
    dialog.SetDlgItemInt(CCustTabDlg::kIdcStrings, 7);
    EXPECT_TRUE(dialog.GetDlgItem(CCustTabDlg::kIdcFirstPitch + 6)->isVisibleTo(dialog.GetWindow()));
    // Item i is pitch 127 - i: the seventh string a low B (35).
    auto* seventh = dynamic_cast<QComboBox*>(dialog.GetDlgItem(CCustTabDlg::kIdcFirstPitch + 6));
    ASSERT_NE(seventh, nullptr);
    // The seventh slot starts at pitch 64, which is item 63.
    EXPECT_EQ(seventh->currentIndex(), 127 - 64);
    seventh->setCurrentIndex(127 - 35);
    dialog.ClickDlgButton(IDOK);
    EXPECT_EQ(dialog.GetTuning().strings, 7);
    EXPECT_EQ(dialog.GetTuning().pitches[0], 76);
    EXPECT_EQ(dialog.GetTuning().pitches[6], 35);
    // The eighth slot lies beyond the seven strings and keeps its 64.
    EXPECT_EQ(dialog.GetTuning().pitches[7], 64);
}

// Lets Qt timers fire for at least the given time. One pass handles events for at most 20 ms, and
// the loop goes round again even when nothing is waiting.
void ProcessEventsFor(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The tablature dialog with the user's template file in a folder of the test's own.
class CustTabTemplates : public testing::Test {
protected:
    void SetUp() override {
        EnsureQtApplication();
        const char* tmp = std::getenv("TEST_TMPDIR");
        // The folder carries the name of the running test, so tests running side by side do not
        // write to the same file.
        m_dir = std::filesystem::path(tmp != nullptr ? tmp : "/tmp") /
                ("custtab-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an interrupted run may have left behind.
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        ::setenv("QUAVERTINE_USER_DIR", m_dir.c_str(), 1);
        // One template per line: the name with underscores for blanks, the string count, then the
        // pitches from the highest down. The lines are not in order of name, so a sorted list can
        // be told from the file's order.
        Write("Standard_Guitar 6 76 71 67 62 57 52\nDrop_D 6 76 71 67 62 57 50\nBass 4 43 38 33 28\n");
        m_messages.clear();
        QvSetMessageBoxSink([this](unsigned id, const std::string&, unsigned) {
            m_messages.push_back(id);
            return qvmb::kIdOk;
        });
    }
    // The message sink holds this fixture's address, so it has to be taken out before the fixture
    // goes; the hook and the variable would otherwise reach the next test.
    void TearDown() override {
        CDialog::SetModalHook({});
        QvSetMessageBoxSink({});
        ::unsetenv("QUAVERTINE_USER_DIR");
        std::filesystem::remove_all(m_dir);
    }
    // Replaces the whole file. The stream is a temporary, so the text is flushed and the file
    // closed when the statement ends.
    void Write(const std::string& text) { std::ofstream(m_dir / "tab_templates.dat", std::ios::binary) << text; }
    std::string Read() const {
        std::ifstream in(m_dir / "tab_templates.dat", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The next dialog of the type is created unseen and played by the action, which answers its end.
    template <class TDlg>
    void Answer(std::function<int(TDlg&)> action) {
        // The hook claims every dialog by returning true, so none waits for a user. A dialog of
        // another type, or one that cannot be created, ends as IDCANCEL. The hook stays until the
        // next Answer or TearDown.
        CDialog::SetModalHook([action](CDialog& dialog, int& result) {
            result = IDCANCEL;
            auto* typed = dynamic_cast<TDlg*>(&dialog);
            if (typed == nullptr || !typed->Create(false)) return true;
            result = action(*typed);
            return true;
        });
    }
    // Strings count from 0 at the highest and the items run down from pitch 127: pitch 50 is item
    // 77.
    static void PickPitch(CCustTabDlg& dialog, int string, int pitch) {
        auto* combo = dynamic_cast<QComboBox*>(dialog.GetDlgItem(CCustTabDlg::kIdcFirstPitch + string));
        ASSERT_NE(combo, nullptr);
        combo->setCurrentIndex(127 - pitch);
    }

    std::filesystem::path m_dir;
    std::vector<unsigned> m_messages;
};

TEST_F(CustTabTemplates, TheNameOfTheMatchingTemplateFollowsTheStringsAndTheirCount) {
    CCustTabDlg dialog;
    dialog.SetTuning(TCustomTab{});
    ASSERT_TRUE(dialog.Create(false));
    EXPECT_EQ(dialog.GetDlgItemText(CCustTabDlg::kIdcTemplateName), "Standard Guitar");
    // A string changed is matched once the changes pause.
    PickPitch(dialog, 5, 50);
    // The match runs on a timer after the last change, so events are processed long enough for it
    // to fire.
    ProcessEventsFor(350);
    EXPECT_EQ(dialog.GetDlgItemText(CCustTabDlg::kIdcTemplateName), "Drop D");
    // The first five pitches still agree with both guitar templates, but the count does not, so no
    // name fits. Here the name is checked without waiting.
    dialog.SetDlgItemInt(CCustTabDlg::kIdcStrings, 5);
    EXPECT_EQ(dialog.GetDlgItemText(CCustTabDlg::kIdcTemplateName), "");
    dialog.ClickDlgButton(IDCANCEL);
}

TEST_F(CustTabTemplates, ATemplateLoadedGivesItsStringsAndOneSavedIsWrittenUnderItsTrimmedName) {
    CCustTabDlg dialog;
    dialog.SetTuning(TCustomTab{});
    ASSERT_TRUE(dialog.Create(false));
    std::vector<std::string> listed;
    Answer<CCustTabLoadTemplateDlg>([&listed](CCustTabLoadTemplateDlg& load) {
        auto* names = dynamic_cast<QListWidget*>(load.GetDlgItem(CCustTabLoadTemplateDlg::kIdcNames));
        for (int i = 0; names != nullptr && i < names->count(); ++i) listed.push_back(names->item(i)->text().toStdString());
        // Row 0 is "Bass", since the names are listed in order and not as they stand in the file.
        if (names != nullptr) names->setCurrentRow(0);
        load.ClickDlgButton(IDOK);
        return IDOK;
    });
    dialog.ClickDlgButton(CCustTabDlg::kIdcLoadTemplate);
    EXPECT_EQ(listed, (std::vector<std::string>{"Bass", "Drop D", "Standard Guitar"}));
    EXPECT_EQ(dialog.GetDlgItemText(CCustTabDlg::kIdcTemplateName), "Bass");
    int strings = 0;
    ASSERT_TRUE(dialog.GetDlgItemInt(CCustTabDlg::kIdcStrings, strings));
    EXPECT_EQ(strings, 4);
    EXPECT_FALSE(dialog.GetDlgItem(CCustTabDlg::kIdcFirstPitch + 4)->isVisibleTo(dialog.GetWindow()));

    // A name of blanks is refused in the save dialog; the file stays as it was.
    const std::string before = Read();
    // Starts as true, so the check below also fails when the save dialog never ran.
    bool ended = true;
    Answer<CCustTabSaveTemplateDlg>([&ended](CCustTabSaveTemplateDlg& save) {
        auto* name = dynamic_cast<QComboBox*>(save.GetDlgItem(CCustTabSaveTemplateDlg::kIdcName));
        name->setEditText(QStringLiteral("   "));
        save.ClickDlgButton(IDOK);
        ended = save.GetWindow() == nullptr || !save.GetName().empty();
        return IDCANCEL;
    });
    dialog.ClickDlgButton(CCustTabDlg::kIdcSaveTemplate);
    EXPECT_FALSE(ended);
    EXPECT_EQ(Read(), before);

    // The lowest bass string goes from 28 to 23, so the tuning saved next differs from the "Bass"
    // it was loaded from.
    PickPitch(dialog, 3, 23);
    Answer<CCustTabSaveTemplateDlg>([](CCustTabSaveTemplateDlg& save) {
        auto* name = dynamic_cast<QComboBox*>(save.GetDlgItem(CCustTabSaveTemplateDlg::kIdcName));
        name->setEditText(QStringLiteral("  Low B bass "));
        save.ClickDlgButton(IDOK);
        return IDOK;
    });
    dialog.ClickDlgButton(CCustTabDlg::kIdcSaveTemplate);
    // The blanks around the name are gone, those inside have become underscores, and the file is
    // written in order of name, with the new line between "Drop_D" and "Standard_Guitar".
    EXPECT_EQ(Read(), "Bass 4 43 38 33 28\nDrop_D 6 76 71 67 62 57 50\nLow_B_bass 4 43 38 33 23\n"
                      "Standard_Guitar 6 76 71 67 62 57 52\n");
    EXPECT_EQ(dialog.GetDlgItemText(CCustTabDlg::kIdcTemplateName), "Low B bass");
    EXPECT_TRUE(m_messages.empty());
    dialog.ClickDlgButton(IDOK);
    EXPECT_EQ(dialog.GetTuning().strings, 4);
    EXPECT_EQ(dialog.GetTuning().pitches[3], 23);
}

TEST_F(CustTabTemplates, ASaveThatCannotBeWrittenIsReported) {
    // The user's folder lies below a plain file: nothing can be written there.
    std::ofstream(m_dir / "plain") << "x";
    ::setenv("QUAVERTINE_USER_DIR", (m_dir / "plain" / "user").c_str(), 1);
    CCustTabDlg dialog;
    dialog.SetTuning(TCustomTab{});
    ASSERT_TRUE(dialog.Create(false));
    Answer<CCustTabSaveTemplateDlg>([](CCustTabSaveTemplateDlg& save) {
        dynamic_cast<QComboBox*>(save.GetDlgItem(CCustTabSaveTemplateDlg::kIdcName))->setEditText(QStringLiteral("Mine"));
        save.ClickDlgButton(IDOK);
        return IDOK;
    });
    dialog.ClickDlgButton(CCustTabDlg::kIdcSaveTemplate);
    // Exactly one message, the one for a failed write.
    EXPECT_EQ(m_messages, (std::vector<unsigned>{CCustTabDlg::kIdsWriteFailed}));
    dialog.ClickDlgButton(IDCANCEL);
}

}  // namespace
