// The Properties dialog over the program preferences: the category to open, the page units that
// convert the length, the autosave rule that enables its fields, the spin's range, Restore default
// and Cancel after Apply.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QString>

#include "app/ProgramPreferences.h"
#include "dialogs/PropertiesManager.h"
#include "edit/PropertiesOwner.h"
#include "edit/PropertySet.h"
#include "platform/core/StringTable.h"
#include "platform/qt/WinApp.h"
#include "tests/support/SettingsSandbox.h"

namespace {

class PropertiesDialog : public SettingsSandbox {
protected:
    void SetUp() override {
        SettingsSandbox::SetUp();
        EnsureQtApplication();
        DefineProgramPreferences(m_owner, {});
        m_owner.GetPreferences()->ApplyWorkingValues(false);
    }
    // A dialog made (not run) on the program preferences, opened at the category.
    std::unique_ptr<CDialogPropertiesManager> Open(int category = -1, bool document = false) {
        auto dialog = std::make_unique<CDialogPropertiesManager>(document, category);
        dialog->SetSet(m_owner.GetPreferences(), nullptr);
        m_owner.GetPreferences()->ApplyWorkingValues(false);
        EXPECT_TRUE(dialog->Create(false));
        return dialog;
    }
    std::string Text(CDialogPropertiesManager& dialog, int id) {
        auto* edit = dynamic_cast<QLineEdit*>(dialog.GetItemWindow(id));
        return edit != nullptr ? edit->text().toStdString() : "?";
    }
    IPropertiesOwner m_owner;
};

TEST_F(PropertiesDialog, OpensAtTheCategoryOfTheStringOrTheFirst) {
    auto first = Open(-1);
    auto* list = static_cast<QListWidget*>(first->GetDlgItem(CDialogPropertiesManager::kCategoryList));
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_GT(list->count(), 3);
    auto autosave = Open(50020);
    list = static_cast<QListWidget*>(autosave->GetDlgItem(CDialogPropertiesManager::kCategoryList));
    EXPECT_EQ(list->currentItem()->text().toStdString(), QvLoadString(50020));
    EXPECT_FALSE(autosave->GetItemWindow(116)->isHidden());
    EXPECT_TRUE(autosave->GetItemWindow(49)->isHidden());
}

TEST_F(PropertiesDialog, ChangingTheUnitsConvertsTheLength) {
    auto dialog = Open(50000);
    EXPECT_EQ(Text(*dialog, 49), "4.3");
    auto* units = dynamic_cast<QComboBox*>(dialog->GetItemWindow(48));
    ASSERT_NE(units, nullptr);
    units->setCurrentIndex(1);
    units->activated(1);
    EXPECT_EQ(Text(*dialog, 49), "10.92");
    units->setCurrentIndex(0);
    units->activated(0);
    EXPECT_EQ(Text(*dialog, 49), "4.30");
}

TEST_F(PropertiesDialog, TheAutosaveRuleEnablesItsFields) {
    auto dialog = Open(50020);
    const struct {
        int radio;
        bool minutes, actions;
    } cases[] = {{115, false, false}, {114, true, true}, {112, true, false}, {113, false, true}};
    for (const auto& c : cases) {
        auto* radio = dynamic_cast<QRadioButton*>(dialog->GetItemWindow(c.radio));
        ASSERT_NE(radio, nullptr);
        radio->click();
        EXPECT_EQ(dialog->GetItemWindow(116)->isEnabled(), c.minutes) << c.radio;
        EXPECT_EQ(dialog->GetItemWindow(117)->isEnabled(), c.minutes) << c.radio;
        EXPECT_EQ(dialog->GetItemWindow(118)->isEnabled(), c.actions) << c.radio;
        EXPECT_EQ(dialog->GetItemWindow(119)->isEnabled(), c.actions) << c.radio;
    }
}

TEST_F(PropertiesDialog, ASpinStopsAtItsMaximum) {
    auto dialog = Open(50020);
    static_cast<QLineEdit*>(dialog->GetItemWindow(116))->setText(QStringLiteral("100"));
    dialog->OnSpinDeltaPos(117, 1);
    EXPECT_EQ(Text(*dialog, 116), "100");
    dialog->OnSpinDeltaPos(117, -1);
    EXPECT_EQ(Text(*dialog, 116), "99");
    static_cast<QLineEdit*>(dialog->GetItemWindow(116))->setText(QStringLiteral("1"));
    dialog->OnSpinDeltaPos(117, -1);
    EXPECT_EQ(Text(*dialog, 116), "1");
}

TEST_F(PropertiesDialog, ApplyKeepsTheValuesThatCancelDoesNotUndo) {
    CPropertySet& set = *m_owner.GetPreferences();
    auto dialog = Open(50020);
    static_cast<QLineEdit*>(dialog->GetItemWindow(116))->setText(QStringLiteral("25"));
    dialog->ClickDlgButton(CDialogPropertiesManager::kApply);
    EXPECT_EQ(set.GetInt(116), 25);
    static_cast<QLineEdit*>(dialog->GetItemWindow(116))->setText(QStringLiteral("40"));
    dialog->ClickDlgButton(IDCANCEL);
    EXPECT_EQ(set.GetInt(116), 25);
}

TEST_F(PropertiesDialog, RestoreDefaultTakesDefaultsOrForADocumentTheStoredValues) {
    CPropertySet& set = *m_owner.GetPreferences();
    set.SetInt(116, 42);  // a persisting set stores it
    for (const bool document : {false, true}) {
        auto dialog = Open(50020, document);
        EXPECT_EQ(Text(*dialog, 116), "42");
        dialog->ClickDlgButton(CDialogPropertiesManager::kRestoreDefault);
        EXPECT_EQ(Text(*dialog, 116), document ? "42" : "10") << document;
    }
}

}  // namespace
