#include "dialogs/NewEmfDlg.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QTimer>

#include <string>
#include <vector>

#include "edit/ProgramProperties.h"
#include "edit/PropertiesOwner.h"
#include "platform/qt/WinApp.h"
#include "score/containers/Score.h"
#include "tests/support/SettingsSandbox.h"

namespace {

// The program's internal settings the dialog keeps its last choices in.
class TProgram : public IPropertiesOwner {
public:
    // The settings are created and filled before they are made the program's own, so a dialog
    // finds each value in place. The destructor withdraws the pointer, so that it does not outlive
    // this object.
    TProgram() {
        CreateInternalSettings(false);
        AddInt(CNewEmfDlg::kLastPosition, false, 0);
        AddInt(CNewEmfDlg::kLastStaves, false, 2);
        AddInt(CNewEmfDlg::kLastSystems, false, 3);
        AddInt(CNewEmfDlg::kLastMeasures, false, 4);
        AddInt(CNewEmfDlg::kLastStaffSpacing, false, 317);
        AddInt(CNewEmfDlg::kLastSystemSpacing, false, 400);
        AddInt(CNewEmfDlg::kLastLineSpacing, false, 50);
        SetProgramProperties(this);
    }
    ~TProgram() override { SetProgramProperties(nullptr); }
};

class NewEmfDlgTest : public SettingsSandbox {
protected:
    // GoogleTest constructs the fixture before it calls SetUp, so m_program is already registered
    // when this runs.
    void SetUp() override {
        SettingsSandbox::SetUp();
        EnsureQtApplication();
    }
    // Runs the dialog, lets the action work on it, then presses the button.
    int Run(CNewEmfDlg& dialog, std::function<void(CNewEmfDlg&)> action, int button) {
        // The timer can fire only once DoModal runs its event loop, so it is set before that call.
        // An ASSERT that fails inside the action leaves the action alone; the button is still
        // pressed and the dialog still ends.
        QTimer::singleShot(10, [&dialog, action, button]() {
            action(dialog);
            dialog.ClickDlgButton(button);
        });
        return dialog.DoModal();
    }
    TProgram m_program;
};

TEST_F(NewEmfDlgTest, OffersTheEighteenSystemTypesAndFillsTheLayoutFromTheTemplate) {
    CNewEmfDlg dialog;
    ASSERT_GE(dialog.GetTemplates().GetCount(), 17) << "SysTempl.dat beside the test";
    const int result = Run(dialog, [](CNewEmfDlg& d) {
        auto* combo = dynamic_cast<QComboBox*>(d.GetDlgItem(CNewEmfDlg::kIdcSystemType));
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->count(), 18);
        EXPECT_EQ(combo->itemText(1).toStdString(), "Piano");
        EXPECT_EQ(combo->itemText(17).toStdString(), "Custom");
        EXPECT_EQ(d.GetDlgItemText(CNewEmfDlg::kIdcTitle), "Untitled");
        d.SelectPosition(1);
        // A fixed system type brings its own number of staves, so the field is open only for the
        // custom type.
        EXPECT_FALSE(d.IsDlgItemEnabled(CNewEmfDlg::kIdcStaves));
        d.SetDlgItemText(CNewEmfDlg::kIdcTitle, "Sonata");
    }, IDOK);
    ASSERT_EQ(result, IDOK);
    const TNewScoreDescription& description = dialog.GetDescription();
    EXPECT_EQ(description.info.title, "Sonata");
    EXPECT_EQ(description.info.systemType, 1);
    const TSystemTemplate* piano = dialog.GetTemplates().GetTemplate(1);
    ASSERT_NE(piano, nullptr);
    EXPECT_EQ(description.layout.staffCount, piano->staffCount);
    EXPECT_EQ(description.info.stavesPerSystem, piano->staffCount);
    // OK also records the chosen position as the last choice in the program's settings.
    EXPECT_EQ(m_program.GetInternalInt(CNewEmfDlg::kLastPosition), 1);
}

TEST_F(NewEmfDlgTest, ACustomSystemKeepsItsLayoutForNextTime) {
    CNewEmfDlg dialog;
    const int result = Run(dialog, [](CNewEmfDlg& d) {
        d.SelectPosition(CNewEmfDlg::kCustomType);
        EXPECT_TRUE(d.IsDlgItemEnabled(CNewEmfDlg::kIdcStaves));
        // The custom type opens with the last choices from the settings, here the two staves set
        // up in TProgram.
        EXPECT_EQ(d.GetDlgItemText(CNewEmfDlg::kIdcStaves), "2");
        d.SetDlgItemInt(CNewEmfDlg::kIdcStaves, 3);
        d.SetDlgItemInt(CNewEmfDlg::kIdcStaffSpacing, 500);
        d.SetDlgItemInt(CNewEmfDlg::kIdcSystemSpacing, 300);  // below the staff spacing: raised
    }, IDOK);
    ASSERT_EQ(result, IDOK);
    const TNewScoreDescription& description = dialog.GetDescription();
    EXPECT_EQ(description.layout.staffCount, 3);
    // The 300 entered is below the staff spacing of 500 and is raised to it. The raised value, not
    // the entered one, is also what the settings keep.
    EXPECT_EQ(description.info.systemSpacing, 500);
    EXPECT_EQ(description.layout.entries[0].spacing, 500);
    EXPECT_EQ(description.layout.entries[2].spacing, 500);
    // Each staff plays the custom system's instrument, not the instrument numbered by its place.
    const TSystemTemplate* custom = dialog.GetTemplates().GetTemplate(CNewEmfDlg::kCustomType);
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(description.layout.entries[2].staffNumber, custom->staves[0].staffNumber);
    EXPECT_EQ(description.layout.entries[1].staffNumber, custom->staves[0].staffNumber);
    EXPECT_EQ(m_program.GetInternalInt(CNewEmfDlg::kLastStaves), 3);
    EXPECT_EQ(m_program.GetInternalInt(CNewEmfDlg::kLastSystemSpacing), 500);

    // The next dialog starts on the custom type with those values.
    CNewEmfDlg again;
    Run(again, [](CNewEmfDlg& d) { EXPECT_EQ(d.GetDlgItemText(CNewEmfDlg::kIdcStaves), "3"); }, IDCANCEL);
}

TEST_F(NewEmfDlgTest, CancelLeavesTheDescriptionAsItWas) {
    CNewEmfDlg dialog;
    EXPECT_EQ(Run(dialog, [](CNewEmfDlg& d) { d.SetDlgItemText(CNewEmfDlg::kIdcTitle, "Gone"); }, IDCANCEL), IDCANCEL);
    // The fields reach the description at OK, so a title typed before Cancel is not found there.
    EXPECT_EQ(dialog.GetDescription().info.title, "Untitled");
}

// A new part: the five types available for parts, the score's title and subtitle shown read-only,
// and the chosen position read as its template index.
TEST_F(NewEmfDlgTest, ANewPartOffersOnlyTheTypesAvailableForParts) {
    m_program.SetInternalInt(CNewEmfDlg::kLastPosition, 5);  // a part starts on the first type anyway
    CScore score;
    score.SetTitle("Serenade");
    score.SetSubtitle("for strings");
    CNewEmfDlg dialog;
    // The timer is set directly because Run calls DoModal, while a part goes through
    // RunForNewPart.
    QTimer::singleShot(10, [&dialog]() {
        auto* combo = dynamic_cast<QComboBox*>(dialog.GetDlgItem(CNewEmfDlg::kIdcSystemType));
        ASSERT_NE(combo, nullptr);
        std::vector<std::string> shown;
        for (int i = 0; i < combo->count(); ++i) shown.push_back(combo->itemText(i).toStdString());
        EXPECT_EQ(shown, (std::vector<std::string>{"Solo / Part", "Piano", "Duet", "Organ", "Drum"}));
        EXPECT_EQ(combo->currentIndex(), 0);
        EXPECT_EQ(dialog.GetTemplateIndex(), 0);
        EXPECT_EQ(dialog.GetWindow()->windowTitle().toStdString(), "New Part Settings");
        EXPECT_EQ(dialog.GetDlgItemText(CNewEmfDlg::kIdcSystemTypeLabel), "System Type in Part");
        EXPECT_EQ(dialog.GetDlgItemText(CNewEmfDlg::kIdcTitle), "Serenade");
        // For a part the composer field carries the score's subtitle.
        EXPECT_EQ(dialog.GetDlgItemText(CNewEmfDlg::kIdcComposer), "for strings");
        EXPECT_FALSE(dialog.IsDlgItemEnabled(CNewEmfDlg::kIdcTitle));
        EXPECT_FALSE(dialog.IsDlgItemEnabled(CNewEmfDlg::kIdcComposer));
        EXPECT_FALSE(dialog.IsDlgItemEnabled(CNewEmfDlg::kIdcTempo));
        EXPECT_TRUE(dialog.IsDlgItemEnabled(CNewEmfDlg::kIdcPartName));
        // The types for parts are templates 0, 1, 10, 11 and 16, so position 3 is template 11, the
        // organ. The description gets 11, whereas the settings keep the position 3.
        dialog.SelectPosition(3);
        dialog.ClickDlgButton(IDOK);
    });
    ASSERT_EQ(dialog.RunForNewPart(&score), IDOK);
    EXPECT_TRUE(dialog.IsNewPartMode());
    const TNewScoreDescription& description = dialog.GetDescription();
    EXPECT_EQ(description.info.systemType, 11);  // Organ
    EXPECT_EQ(description.templateIndex, 11);
    const TSystemTemplate* organ = dialog.GetTemplates().GetTemplate(11);
    ASSERT_NE(organ, nullptr);
    EXPECT_EQ(description.layout.staffCount, organ->staffCount);
    EXPECT_EQ(m_program.GetInternalInt(CNewEmfDlg::kLastPosition), 3);  // the position in the shortened list

    // Positions read as template indexes: the available types in order, past them the position itself.
    const struct {
        int position;
        int index;
    } positions[] = {{0, 0}, {1, 1}, {2, 10}, {3, 11}, {4, 16}, {5, 5}, {7, 7}};
    // Position 2 becomes template 10 and position 4 template 16. The list has five entries, so 5
    // and 7 lie past its end and come back unchanged.
    for (const auto& p : positions) EXPECT_EQ(dialog.TemplateIndexOf(p.position), p.index) << p.position;

    // The new-score mode reads the position as the index.
    CNewEmfDlg plain;
    EXPECT_EQ(plain.TemplateIndexOf(3), 3);
}

}  // namespace
