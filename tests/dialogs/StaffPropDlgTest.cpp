// The Staff properties dialog: what it enables for each scope and staff type, the measures per line
// it refuses, the staff type and tuning it opens on, and the drum map it hands to the Drum Set.
#include "dialogs/StaffPropDlg.h"

#include <gtest/gtest.h>

#include <QComboBox>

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

void PickInCombo(CStaffPropDlg& dialog, int comboId, int index) {
    auto* combo = dynamic_cast<QComboBox*>(dialog.GetDlgItem(comboId));
    ASSERT_NE(combo, nullptr);
    combo->setCurrentIndex(index);
    combo->activated(index);
}

int PickedInCombo(const CStaffPropDlg& dialog, int comboId) {
    auto* combo = dynamic_cast<QComboBox*>(dialog.GetDlgItem(comboId));
    return combo != nullptr ? combo->currentIndex() : -1;
}

// Opens a dialog on a regular staff picked on a line.
struct TStaffDialogOnGrid {
    qvtest::CTestDocument doc;
    CStaffPropDlg dialog;
    TStaffDialogOnGrid() {
        CSystemManager* manager = qvtest::MakeGridScore(doc, 1, 2);
        dialog.InitFromStaff(*manager->GetStaff(0), nullptr, true);
        dialog.Create(false);
    }
};

TEST(StaffPropDlg, EnablingFollowsScopeVisibilityAndStaffType) {
    EnsureQtApplication();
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
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.applyTo) + " type " + std::to_string(c.type));
        TStaffDialogOnGrid opened;
        CStaffPropDlg& dialog = opened.dialog;
        PickInCombo(dialog, SPD::kIdcApplyTo, c.applyTo);
        if (c.applyType) dialog.ClickDlgButton(SPD::kIdcApplyType);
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
    dialog.ClickDlgButton(SPD::kIdcHide);
    EXPECT_TRUE(dialog.IsDlgButtonChecked(SPD::kIdcHide));
    PickInCombo(dialog, SPD::kIdcApplyTo, SPD::kAllStaves);
    EXPECT_TRUE(dialog.IsDlgButtonChecked(SPD::kIdcShow));
    EXPECT_FALSE(dialog.IsDlgButtonChecked(SPD::kIdcHide));
    // Once the user picked a scope, a staff type keeps it; before, it sets "Entire part".
    dialog.ClickDlgButton(SPD::kIdcApplyType);
    EXPECT_EQ(PickedInCombo(dialog, SPD::kIdcApplyTo), SPD::kAllStaves);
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
    const QvMessageBoxSink previous = QvSetMessageBoxSink([&said](unsigned, const std::string& text, unsigned) {
        said.push_back(text);
        return qvmb::kIdOk;
    });
    const struct {
        const char* typed;
        bool accepted;
    } cases[] = {{"0", false}, {"21", false}, {"x", false}, {"1", true}, {"20", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        said.clear();
        TStaffDialogOnGrid opened;
        CStaffPropDlg& dialog = opened.dialog;
        dialog.ClickDlgButton(SPD::kIdcSetMeasures);
        dialog.SetDlgItemText(SPD::kIdcMeasures, c.typed);
        dialog.ClickDlgButton(IDOK);
        EXPECT_EQ(said.size(), c.accepted ? 0u : 1u);
        if (c.accepted) EXPECT_EQ(dialog.GetValues().measuresPerLine, std::stoi(c.typed));
        else EXPECT_EQ(dialog.GetValues().measuresPerLine, 4);
    }
    QvSetMessageBoxSink(previous);
}

TEST(StaffPropDlg, OpensOnTheStaffTypeAndTheTuningOfTheMeasure) {
    qvtest::CTestDocument doc;
    CSystemManager* manager = qvtest::MakeGridScore(doc, 4, 2);
    CUndoTransaction* none = nullptr;
    // Staff 1: two-line percussion; staff 2: four-string bass TAB; staff 3: a tuning of its own.
    manager->GetStaff(1)->ConvertToPercussion(none, nullptr);
    manager->GetStaff(1)->SetLineLayout(none, 0, 1, 3, 0x8002, 2);
    ASSERT_TRUE(manager->GetStaff(2)->ConvertToTablature(none, 4, nullptr, false, nullptr));
    const int32_t drop[] = {64, 59, 55, 50, 45, 38};
    ASSERT_TRUE(manager->GetStaff(3)->ConvertToTablature(none, 6, drop, false, nullptr));
    const struct {
        int staff;
        int row;
    } cases[] = {{0, 0}, {1, 6}, {2, 3}, {3, SPD::kCustomTabRow}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.staff);
        TCustomTab custom;
        EXPECT_EQ(SPD::TypeOfStaff(*manager->GetStaff(c.staff), nullptr, &custom), c.row);
    }
    // The clef's strings (0 the lowest) fill the record from the highest down.
    TCustomTab custom;
    SPD::TypeOfStaff(*manager->GetStaff(3), nullptr, &custom);
    EXPECT_EQ(custom.strings, 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(custom.pitches[i], drop[i]) << i;
    EXPECT_EQ(custom.pitches[6], 64);
}

TEST(StaffPropDlg, PercussionMapEditsTheKitsOfTheRowsVisibleLines) {
    EnsureQtApplication();
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        TStaffDialogOnGrid opened;
        CStaffPropDlg& dialog = opened.dialog;
        const TDrumKitMaps before = dialog.GetValues().drumKits;
        int lines = 0;
        const CDialog::TModalHook previous = CDialog::SetModalHook([&](CDialog& shown, int& result) {
            auto* drums = dynamic_cast<CDrumSetDlg*>(&shown);
            if (drums == nullptr) return false;
            drums->Create(false);
            lines = drums->GetLines();
            drums->ClickDlgButton(ok ? IDOK : IDCANCEL);
            result = ok ? IDOK : IDCANCEL;
            return true;
        });
        PickInCombo(dialog, SPD::kIdcStaffType, 6);
        dialog.ClickDlgButton(SPD::kIdcPercussionMap);
        CDialog::SetModalHook(previous);
        // Two-line percussion is a three-line staff with its middle line hidden.
        EXPECT_EQ(lines, 2);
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
    EXPECT_TRUE(dialog.GetDlgItem(CCustTabDlg::kIdcFirstPitch + 5)->isVisibleTo(dialog.GetWindow()));
    EXPECT_FALSE(dialog.GetDlgItem(CCustTabDlg::kIdcFirstPitch + 6)->isVisibleTo(dialog.GetWindow()));
    dialog.SetDlgItemInt(CCustTabDlg::kIdcStrings, 7);
    EXPECT_TRUE(dialog.GetDlgItem(CCustTabDlg::kIdcFirstPitch + 6)->isVisibleTo(dialog.GetWindow()));
    // Item i is pitch 127 - i: the seventh string a low B (35).
    auto* seventh = dynamic_cast<QComboBox*>(dialog.GetDlgItem(CCustTabDlg::kIdcFirstPitch + 6));
    ASSERT_NE(seventh, nullptr);
    EXPECT_EQ(seventh->currentIndex(), 127 - 64);
    seventh->setCurrentIndex(127 - 35);
    dialog.ClickDlgButton(IDOK);
    EXPECT_EQ(dialog.GetTuning().strings, 7);
    EXPECT_EQ(dialog.GetTuning().pitches[0], 76);
    EXPECT_EQ(dialog.GetTuning().pitches[6], 35);
    EXPECT_EQ(dialog.GetTuning().pitches[7], 64);
}

}  // namespace
