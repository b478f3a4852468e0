// The Properties dialog over the program preferences: the category to open, the page units that
// convert the length, the autosave rule that enables its fields, the spin's range, Restore default
// and Cancel after Apply; every page run modally with a change kept by OK and dropped by Cancel;
// drop-down lists one line high over nothing else.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSlider>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "app/ProgramPreferences.h"
#include "dialogs/PropertiesManager.h"
#include "dialogs/SelectPDFPrinterDlg.h"
#include "edit/PropertiesOwner.h"
#include "edit/PropertyCategory.h"
#include "edit/PropertyControlDef.h"
#include "edit/PropertyGroup.h"
#include "edit/PropertyItem.h"
#include "edit/PropertySet.h"
#include "platform/core/StringTable.h"
#include "platform/qt/FileDialog.h"
#include "platform/qt/WinApp.h"
#include "score/settings/DocumentPreferences.h"
#include "tests/app/PreferenceTestSupport.h"
#include "tests/support/SettingsSandbox.h"

namespace {

using qvtest::ValueText;

// An item's value before and after the test changed its control.
struct TChange {
    // The item's id in the set. It is also the id under which the dialog finds the item's main
    // window.
    int32_t id;
    // ValueText of the item, taken before its control is touched.
    std::string before;
    // What ValueText should give after OK. It is worked out from the control, not read back from
    // the item, so a dialog that stores the wrong value is caught.
    std::string after;
};

// The form ValueText gives a string item: My PDF becomes "My PDF" with the quotes included.
std::string Quoted(const QString& text) {
    return "\"" + text.toStdString() + "\"";
}

// Changes every control of the category's items that edits a value, as a user would; what each
// item holds after OK.
std::vector<TChange> ChangeThePage(CDialogPropertiesManager& dialog, const CPropertySet& set,
                                   const CPropertyCategory& category) {
    std::vector<TChange> changes;
    for (const auto& [id, item] : set.GetItems()) {
        // An item without a group belongs to no page, and one in another category's group is not
        // on the page now shown.
        if (item->GetGroup() == nullptr || item->GetGroup()->GetCategory() != &category) continue;
        QWidget* window = dialog.GetItemWindow(id);
        // A hidden control is out of a user's reach, so its item is left out of the changes
        // altogether.
        if (window == nullptr || window->isHidden()) continue;
        const uint8_t type = item->GetTypeCode();
        const bool isInt = type == CPropertyItem::kTypeInt;
        TChange change{id, ValueText(*item), {}};
        if (auto* box = dynamic_cast<QCheckBox*>(window)) {
            box->click();
            change.after = isInt ? (box->isChecked() ? "1" : "0") : (box->isChecked() ? "true" : "false");
        } else if (auto* combo = dynamic_cast<QComboBox*>(window)) {
            if (combo->count() < 2) continue;
            // The next entry, wrapping round: at index 2 of 3 it is (2 + 1) % 3 = 0, and a box
            // with nothing chosen (-1) goes to 0. With fewer than two entries there may be no
            // other value to go to, hence the check before.
            const int next = (combo->currentIndex() + 1) % combo->count();
            combo->setCurrentIndex(next);
            // Qt emits activated only when a user picks an entry, not from setCurrentIndex, so the
            // signal is sent by hand for the dialog to react as it would to a real choice.
            combo->activated(next);
            // An int item holds the entry's index, another one the entry's text.
            change.after = isInt ? std::to_string(next) : Quoted(combo->currentText());
        } else if (auto* slider = dynamic_cast<QSlider*>(window)) {
            // Steps back at the maximum, where a step up would be clamped and leave the value as
            // it was.
            const int next = slider->value() < slider->maximum() ? slider->value() + 1 : slider->value() - 1;
            slider->setValue(next);
            change.after = std::to_string(next);
        } else if (auto* edit = dynamic_cast<QLineEdit*>(window)) {
            if (isInt) {
                // Counts from the item's working value, the one the dialog edits, so a working 10
                // is typed as 11.
                const int next = static_cast<CPropertyItem_int&>(*item).GetWorking() + 1;
                edit->setText(QString::number(next));
                change.after = std::to_string(next);
            } else if (type == CPropertyItem::kTypeDouble) {
                const double next = static_cast<CPropertyItem_double&>(*item).GetWorking() + 1;
                edit->setText(QString::number(next));
                char text[64];
                // %g and QString::number(double) both write six significant digits, so the typed
                // and the expected text agree: 4.3 + 1 gives 5.3 in both.
                std::snprintf(text, sizeof text, "%g", next);
                change.after = text;
            } else if (type == CPropertyItem::kTypeString) {
                edit->setText(edit->text() + "x");
                change.after = Quoted(edit->text());
            } else {
                continue;
            }
        } else if (dynamic_cast<QRadioButton*>(window) != nullptr) {
            // A set of radio buttons is one item, and the value is the distance of the chosen
            // button's id from the item's id: two ids above gives 2, or true for a bool item. The
            // first button that is enabled and not yet checked is taken, and without such a button
            // the item is skipped.
            int offset = 0;
            QRadioButton* radio = nullptr;
            for (const auto& def : item->GetControlDefs()) {
                auto* r = dynamic_cast<QRadioButton*>(dialog.GetItemWindow(def->controlId));
                if (r != nullptr && !r->isChecked() && r->isEnabled()) {
                    radio = r;
                    offset = def->controlId - id;
                    break;
                }
            }
            if (radio == nullptr) continue;
            radio->click();
            change.after = isInt ? std::to_string(offset) : (offset != 0 ? "true" : "false");
        } else {
            continue;
        }
        // Each branch that could not change its control has left by continue, so the list holds
        // only items whose control was really changed.
        changes.push_back(change);
    }
    return changes;
}

// Names a widget in a failure message by class, text if it is a label or button, and place, such
// as QLabel "Units" (10,20 60x13). The coordinates are relative to the parent window.
std::string Describe(const QWidget* w) {
    const QRect r = w->geometry();
    std::string text = w->metaObject()->className();
    if (auto* label = dynamic_cast<const QLabel*>(w)) text += " \"" + label->text().toStdString() + "\"";
    if (auto* button = dynamic_cast<const QAbstractButton*>(w)) text += " \"" + button->text().toStdString() + "\"";
    return text + " (" + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height()) + ")";
}

// Runs the dialog modally as the application does, at the list's row; `act` works on the running
// dialog and then the button is pressed. The dialog's result.
int RunAtRow(IPropertiesOwner& owner, bool document, int row, int button,
             const std::function<void(CDialogPropertiesManager&)>& act) {
    // Queued before the dialog opens, because ShowPreferencesDialog does not return until the
    // dialog ends. The timer fires inside the modal loop, while this function is still waiting, so
    // the references it captures are alive.
    QTimer::singleShot(0, [&]() {
        auto* dialog = dynamic_cast<CDialogPropertiesManager*>(CDialog::GetRunningModal());
        EXPECT_NE(dialog, nullptr);
        if (dialog == nullptr) return;
        auto* list = static_cast<QListWidget*>(dialog->GetDlgItem(CDialogPropertiesManager::kCategoryList));
        // The row is chosen before act runs, so act finds that page's controls shown and the other
        // pages' hidden.
        list->setCurrentRow(row);
        act(*dialog);
        dialog->ClickDlgButton(button);
    });
    // With -1 the dialog opens at its first category; the timer above then moves to the wanted
    // row.
    return ShowPreferencesDialog(owner, nullptr, document, -1);
}

// Every page of the set, run modally: each value control changed, then OK keeps the changes and
// Cancel drops them. The run ends with the dialog's windows gone (the address sanitizer checks it).
void EveryPageKeepsOnOkAndDropsOnCancel(IPropertiesOwner& owner, bool document) {
    CPropertySet& set = *owner.GetPreferences();
    // Counts the categories in the order of the set's map. The list must show them in the same
    // order, which the check of GetShownCategory confirms for each row.
    int row = 0;
    for (const auto& [categoryIndex, categoryPointer] : set.GetCategories()) {
        // Plain variables for the lambda below, since a structured binding cannot be captured by a
        // lambda before C++20.
        const int index = categoryIndex;
        const CPropertyCategory* category = categoryPointer.get();
        const std::string page = QvLoadString(category->GetCaptionId());
        // OK runs first, so the Cancel run starts from the values OK has just stored and must
        // leave exactly those.
        for (const int button : {IDOK, IDCANCEL}) {
            std::vector<TChange> changes;
            const int result = RunAtRow(owner, document, row, button, [&](CDialogPropertiesManager& dialog) {
                EXPECT_EQ(dialog.GetWindows()->GetShownCategory(), index) << page;
                changes = ChangeThePage(dialog, set, *category);
            });
            EXPECT_EQ(result, button) << page;
            // A page on which nothing could be changed would pass the loop below without checking
            // anything.
            EXPECT_FALSE(changes.empty()) << page;
            for (const TChange& c : changes) {
                // If the expected value equalled the old one, the next check could not tell OK
                // from Cancel.
                EXPECT_NE(c.before, c.after) << page << " " << c.id;
                EXPECT_EQ(ValueText(*set.FindItem(c.id)), button == IDOK ? c.after : c.before)
                    << page << " " << c.id << (button == IDOK ? " OK" : " Cancel");
            }
        }
        ++row;
    }
}

class PropertiesDialog : public SettingsSandbox {
protected:
    void SetUp() override {
        SettingsSandbox::SetUp();
        // Qt needs its application object before the first widget is made, so this comes before
        // any test opens a dialog.
        EnsureQtApplication();
        DefineProgramPreferences(m_owner, {});
        m_owner.GetPreferences()->ApplyWorkingValues(false);
    }
    // A dialog made (not run) on the program preferences, opened at the category.
    std::unique_ptr<CDialogPropertiesManager> Open(int category = -1, bool document = false) {
        auto dialog = std::make_unique<CDialogPropertiesManager>(document, category);
        // The set is attached before Create, after which the item windows exist. As no modal loop
        // runs, a test presses buttons through ClickDlgButton and can go on reading controls in
        // between.
        dialog->SetSet(m_owner.GetPreferences(), nullptr);
        m_owner.GetPreferences()->ApplyWorkingValues(false);
        EXPECT_TRUE(dialog->Create(false));
        return dialog;
    }
    std::string Text(CDialogPropertiesManager& dialog, int id) {
        auto* edit = dynamic_cast<QLineEdit*>(dialog.GetItemWindow(id));
        // An id that is no line edit gives "?", so a wrong id fails the comparison instead of
        // reading through a null pointer.
        return edit != nullptr ? edit->text().toStdString() : "?";
    }
    // Owns the set the dialogs work on. GoogleTest makes a new fixture for each test, and a dialog
    // local to a test is gone before this member is destroyed.
    IPropertiesOwner m_owner;
};

TEST_F(PropertiesDialog, OpensAtTheCategoryOfTheStringOrTheFirst) {
    auto first = Open(-1);
    auto* list = static_cast<QListWidget*>(first->GetDlgItem(CDialogPropertiesManager::kCategoryList));
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_GT(list->count(), 3);
    // 50020 serves both as the category to open and as the string id of its caption, which is why
    // the same number is looked up in the string table below.
    auto autosave = Open(50020);
    list = static_cast<QListWidget*>(autosave->GetDlgItem(CDialogPropertiesManager::kCategoryList));
    EXPECT_EQ(list->currentItem()->text().toStdString(), QvLoadString(50020));
    // Controls of all pages exist at once and only the chosen page's are shown: 116 is on this
    // page, 49 on the one of category 50000.
    EXPECT_FALSE(autosave->GetItemWindow(116)->isHidden());
    EXPECT_TRUE(autosave->GetItemWindow(49)->isHidden());
}

TEST_F(PropertiesDialog, ChangingTheUnitsConvertsTheLength) {
    auto dialog = Open(50000);
    // The stored length as first shown. A conversion writes two decimals: 4.3 x 2.54 = 10.922
    // becomes 10.92, and even from that rounded text the way back gives 10.92 / 2.54 = 4.299,
    // shown as 4.30.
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
    // Each case starts from the state the one before left, so both pairs of fields, 116 with 117
    // and 118 with 119, are seen switching on and off. The last step switches both pairs at once,
    // in opposite directions.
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
    // 117 is the spin beside edit 116, and the sign of the delta is the direction. At 100 a step
    // up changes nothing and a step down gives 99; at 1 a step down changes nothing, so the lower
    // end holds as well.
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
    // Cancel drops only what was typed since the last Apply: 40 is lost, while the 25 already
    // applied stays.
    dialog->ClickDlgButton(IDCANCEL);
    EXPECT_EQ(set.GetInt(116), 25);
}

TEST_F(PropertiesDialog, RestoreDefaultTakesDefaultsOrForADocumentTheStoredValues) {
    CPropertySet& set = *m_owner.GetPreferences();
    set.SetInt(116, 42);  // a persisting set stores it
    for (const bool document : {false, true}) {
        auto dialog = Open(50020, document);
        // The first round ends without OK, so its restored 10 is never stored and the second round
        // still starts from 42.
        EXPECT_EQ(Text(*dialog, 116), "42");
        dialog->ClickDlgButton(CDialogPropertiesManager::kRestoreDefault);
        // 10 is the default of item 116. A document's dialog goes back to the stored 42 instead.
        EXPECT_EQ(Text(*dialog, 116), document ? "42" : "10") << document;
    }
}

TEST_F(PropertiesDialog, EveryProgramPageKeepsAChangeOnOkAndDropsItOnCancel) {
    IPropertiesOwner owner;
    // The fixture's owner was defined with an empty environment. Here there are several fonts and
    // templates, so lists filled from them have the two entries ChangeThePage needs in order to
    // change them.
    TPreferenceEnvironment environment;
    environment.fontFamilies = {"Arial", "Courier New", "Times New Roman"};
    environment.instrumentTemplates = {"Piano", "Violin", "Flute"};
    DefineProgramPreferences(owner, environment);
    EveryPageKeepsOnOkAndDropsOnCancel(owner, false);
}

TEST_F(PropertiesDialog, EveryDocumentPageKeepsAChangeOnOkAndDropsItOnCancel) {
    IPropertiesOwner owner;
    DefineDocumentPreferences(owner, {"Arial", "Courier New", "Times New Roman"});
    EveryPageKeepsOnOkAndDropsOnCancel(owner, true);
}

// A font that is not installed chooses no entry and shows its name in the empty box; OK keeps it,
// also after another font was chosen and Restore default pressed.
TEST_F(PropertiesDialog, AFontThatIsNotListedIsKeptOnOk) {
    IPropertiesOwner owner;
    DefineDocumentPreferences(owner, {"Arial", "Courier New"});
    const int result = RunAtRow(owner, true, 0, IDOK, [](CDialogPropertiesManager& dialog) {
        auto* tuplets = dynamic_cast<QComboBox*>(dialog.GetItemWindow(8262));
        // A failed ASSERT leaves only this lambda. RunAtRow still presses the button afterwards,
        // so the modal loop ends and the run does not hang.
        ASSERT_NE(tuplets, nullptr);
        EXPECT_EQ(tuplets->currentIndex(), -1);
        EXPECT_EQ(tuplets->placeholderText().toStdString(), "Times New Roman");
        // Still the two fonts passed in: the missing font is shown but not added to the list.
        EXPECT_EQ(tuplets->count(), 2);
        auto* expression = dynamic_cast<QComboBox*>(dialog.GetItemWindow(8286));
        ASSERT_NE(expression, nullptr);
        expression->setCurrentIndex(1);
        dialog.ClickDlgButton(CDialogPropertiesManager::kRestoreDefault);
        // In a document's dialog Restore default brings back the stored font, Times New Roman,
        // which has no entry, so the box must return to -1 and not keep the second entry.
        EXPECT_EQ(expression->currentIndex(), -1);
    });
    EXPECT_EQ(result, IDOK);
    // With no entry chosen the box has no current text. These values show that OK did not write
    // that emptiness over the stored names, while 8293, whose font is listed, is unaffected.
    EXPECT_EQ(owner.GetPreferences()->GetString(8262), "Times New Roman");
    EXPECT_EQ(owner.GetPreferences()->GetString(8286), "Times New Roman");
    EXPECT_EQ(owner.GetPreferences()->GetString(8293), "Arial");
}

// A drop-down list's place holds the height of its dropped-down list: the box is one line high
// and lets the list show its entries; every control of a page lies inside the dialog, inside the
// frame it is drawn in, and over no other one (a spin button inside its edit's place, the buttons
// below the lowest control).
TEST_F(PropertiesDialog, DropDownListsAreOneLineHighAndNoControlsOverlap) {
    IPropertiesOwner owner;
    TPreferenceEnvironment environment;
    environment.fontFamilies = {"Arial", "Courier New", "Times New Roman"};
    DefineProgramPreferences(owner, environment);
    auto dialog = std::make_unique<CDialogPropertiesManager>(false, -1);
    dialog->SetSet(owner.GetPreferences(), nullptr);
    owner.GetPreferences()->ApplyWorkingValues(false);
    ASSERT_TRUE(dialog->Create(false));
    auto* list = static_cast<QListWidget*>(dialog->GetDlgItem(CDialogPropertiesManager::kCategoryList));
    int combos = 0;
    for (int row = 0; row < list->count(); ++row) {
        list->setCurrentRow(row);
        const std::string page = list->item(row)->text().toStdString();
        std::vector<QWidget*> shown;
        std::vector<QGroupBox*> groups;
        // Only direct children: a widget's geometry is relative to its parent, so rectangles can
        // be compared only between siblings.
        for (QWidget* w : dialog->GetWindow()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (w->isHidden()) continue;
            // Group boxes are kept apart because controls lie over them by design and would
            // otherwise count as overlaps.
            if (auto* group = dynamic_cast<QGroupBox*>(w)) groups.push_back(group);
            else shown.push_back(w);
        }
        // A control in a group's frame lies wholly inside it.
        for (QWidget* w : shown) {
            for (QGroupBox* group : groups) {
                // A control wholly outside the frame is fine; one that touches the frame's area
                // must not stick out of it.
                if (w->geometry().intersects(group->geometry()))
                    EXPECT_TRUE(group->geometry().contains(w->geometry()))
                        << page << ": " << Describe(w) << " across " << group->title().toStdString();
            }
        }
        for (QWidget* w : shown) {
            auto* combo = dynamic_cast<QComboBox*>(w);
            if (combo == nullptr) continue;
            ++combos;
            EXPECT_EQ(combo->height(), combo->sizeHint().height()) << page;
            // Three entries must be visible, or all of them in a shorter list: two entries need
            // only two.
            EXPECT_GE(combo->maxVisibleItems(), std::min(combo->count(), 3)) << page;
        }
        const QRect inside = dialog->GetWindow()->rect();
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_TRUE(inside.contains(shown[i]->geometry())) << page << ": " << Describe(shown[i]);
            // Starts at i + 1, so each pair is compared once and no control with itself.
            // Neighbours that merely touch do not intersect: one covering x 10 to 29 is clear of
            // one starting at 30.
            for (size_t j = i + 1; j < shown.size(); ++j) {
                EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                    << page << ": " << Describe(shown[i]) << " over " << Describe(shown[j]);
            }
        }
    }
    // Guards against a run that found hardly any drop-down lists and so checked nothing about
    // them.
    EXPECT_GT(combos, 10);
}

// The Choose button of the PDF printer name lists the installed printers in order; a printer chosen
// with OK becomes the name and chooses the "Other" driver, Cancel or an empty list changes nothing.
TEST_F(PropertiesDialog, ChoosingAPdfPrinterSetsItsNameAndTheOtherDriver) {
    constexpr int kPdfDriver = 8336;
    constexpr int kPdfPrinter = 8337;
    const struct {
        const char* name;
        std::vector<std::string> installed;
        int button;
        std::string stored;  // the name afterwards; the driver is "Other" (4) when one was stored
    } cases[] = {{"chosen", {"Office Laser", "My PDF"}, IDOK, "Office Laser"},
                 {"cancelled", {"Office Laser", "My PDF"}, IDCANCEL, ""},
                 {"no printer", {}, IDOK, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The owner is shared by all the cases, so name and driver are put back before each one.
        static_cast<CPropertyItem_string&>(*m_owner.GetPreferences()->FindItem(kPdfPrinter)).SetValue("");
        m_owner.SetPrefInt(kPdfDriver, 0);
        // Replaces the machine's own printers, so the result does not depend on what is installed.
        CSelectPDFPrinterDlg::SetPrinterSource([&c] { return c.installed; });
        std::vector<std::string> listed;
        CDialog::SetModalHook([&](CDialog& dialog, int&) {
            if (dynamic_cast<CSelectPDFPrinterDlg*>(&dialog) == nullptr) return false;
            // Opening the chooser blocks inside click() below, so its button has to be pressed
            // from a timer that fires in the chooser's own loop. Returning false from the hook
            // lets that loop run.
            QTimer::singleShot(0, [&dialog, &listed, &c] {
                auto* list = dynamic_cast<QComboBox*>(dialog.GetDlgItem(CSelectPDFPrinterDlg::kPrinters));
                for (int i = 0; list != nullptr && i < list->count(); ++i) listed.push_back(list->itemText(i).toStdString());
                // The list is sorted, so index 1 of My PDF, Office Laser is Office Laser. In the
                // installed order it would be My PDF, and the check of the stored name would fail.
                if (list != nullptr && list->count() > 1) list->setCurrentIndex(1);
                dialog.ClickDlgButton(c.button);
            });
            return false;
        });
        auto dialog = Open(50049);
        auto* choose = dynamic_cast<QAbstractButton*>(dialog->GetItemWindow(kPdfPrinter));
        ASSERT_NE(choose, nullptr);
        choose->click();
        dialog->ClickDlgButton(IDOK);
        // The hook refers to this round's locals, so it is removed before they go out of scope.
        CDialog::SetModalHook({});
        std::vector<std::string> sorted = c.installed;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(listed, sorted);
        EXPECT_EQ(m_owner.GetPrefString(kPdfPrinter), c.stored);
        EXPECT_EQ(m_owner.GetPrefInt(kPdfDriver), c.stored.empty() ? 0 : 4);
    }
    CSelectPDFPrinterDlg::SetPrinterSource({});
}

// A printer chosen keeps what the user changed elsewhere in the dialog before pressing Choose: a box
// unticked on another page is still unticked when OK stores the preferences.
TEST_F(PropertiesDialog, ChoosingAPdfPrinterKeepsTheOtherChangesNotYetStored) {
    constexpr int kPdfPrinter = 8337;
    constexpr int kOtherBox = 80;
    // The box has to start ticked; otherwise unticking it would change nothing and prove nothing.
    ASSERT_TRUE(m_owner.GetPrefBool(kOtherBox));
    CSelectPDFPrinterDlg::SetPrinterSource([] { return std::vector<std::string>{"Office Laser"}; });
    CDialog::SetModalHook([](CDialog& dialog, int&) {
        if (dynamic_cast<CSelectPDFPrinterDlg*>(&dialog) == nullptr) return false;
        QTimer::singleShot(0, [&dialog] { dialog.ClickDlgButton(IDOK); });
        return false;
    });
    auto dialog = Open(50049);
    auto* box = dynamic_cast<QCheckBox*>(dialog->GetItemWindow(kOtherBox));
    ASSERT_NE(box, nullptr);
    box->setChecked(false);
    auto* choose = dynamic_cast<QAbstractButton*>(dialog->GetItemWindow(kPdfPrinter));
    ASSERT_NE(choose, nullptr);
    choose->click();
    // Checked right after the chooser closes, to see that showing the new printer name did not
    // reset the other controls, and once more in the stored value after OK.
    EXPECT_FALSE(box->isChecked());
    dialog->ClickDlgButton(IDOK);
    CDialog::SetModalHook({});
    CSelectPDFPrinterDlg::SetPrinterSource({});
    EXPECT_EQ(m_owner.GetPrefString(kPdfPrinter), "Office Laser");
    EXPECT_FALSE(m_owner.GetPrefBool(kOtherBox));
}

// Every button that opens a chooser keeps what the user changed elsewhere before pressing it: the
// box unticked is still unticked when OK stores the preferences, beside the value chosen.
TEST_F(PropertiesDialog, ChoosersKeepTheOtherChangesNotYetStored) {
    constexpr int kOtherBox = 80;
    constexpr int kBackground = 1445;
    constexpr int kPluginPath = 9990;
    constexpr int kInstaller = 8339;
    // A plug-in path with its Browse button, on the page of the box.
    CPropertySet& set = *m_owner.GetPreferences();
    CPropertyGroup* group = set.FindItem(kOtherBox)->GetGroup();
    CPropertyItem* path = set.AddItem(std::make_unique<CPropertyItem_filepath>(kPluginPath, "/old/Synth.dll"));
    path->SetGroup(group);
    // The link goes both ways: the item knows its group and the group lists the item. The set owns
    // the item; the group is given only the pointer AddItem returned.
    group->AddItem(path);
    path->SetBoundControlKind(kPropCtlEdit);
    auto edit = std::make_unique<TPropertyControlDef>();
    edit->kind = kPropCtlEdit;
    // One definition makes two windows: the edit with the item's own id in rect, and the button in
    // secondRect with the next id, 9991, which the cases below press as kPluginPath + 1.
    edit->extra = kPropExtraButton;
    edit->controlId = kPluginPath;
    edit->rect = {0, 200, 300, 220};
    edit->secondRect = {310, 200, 380, 220};
    edit->texts = {"Browse"};
    path->AddControlDef(std::move(edit));
    set.ApplyWorkingValues(false);

    // Stands in for the colour dialog and answers at once, so no modal loop is needed; true means
    // a colour was chosen. The file dialog hook below works the same way.
    CDialogPropertiesManager::SetColourChooser([](uint32_t& colour) {
        colour = 0x123456;
        return true;
    });
    const TFileDialogHook previous = SetFileDialogHook([](TFileDialogRequest& request) {
        request.chosen = {"/plugins/Piano.dll"};
        return true;
    });
    const struct {
        const char* name;
        int button;
        int item;
        std::string stored;
    } cases[] = {
        {"colour Change", kBackground, kBackground, "0x123456"},
        {"plug-in Browse", kPluginPath + 1, kPluginPath, "\"/plugins/Piano.dll\""},
        {"driver installer", kInstaller, kOtherBox, "false"},
    };
    for (const auto& c : cases) {
        // The round before stored false. The box must be ticked again before the dialog opens, or
        // unticking it would be no change.
        m_owner.SetPrefBool(kOtherBox, true);
        auto dialog = Open(50004);
        auto* box = dynamic_cast<QCheckBox*>(dialog->GetItemWindow(kOtherBox));
        auto* button = dynamic_cast<QAbstractButton*>(dialog->GetItemWindow(c.button));
        ASSERT_NE(box, nullptr) << c.name;
        ASSERT_NE(button, nullptr) << c.name;
        box->setChecked(false);
        button->click();
        EXPECT_FALSE(box->isChecked()) << c.name;
        dialog->ClickDlgButton(IDOK);
        EXPECT_FALSE(m_owner.GetPrefBool(kOtherBox)) << c.name;
        EXPECT_EQ(ValueText(*set.FindItem(c.item)), c.stored) << c.name;
    }
    // The file dialog hook goes back to the one found at the start, so other tests are not
    // answered by this one.
    SetFileDialogHook(previous);
    CDialogPropertiesManager::SetColourChooser({});
}

}  // namespace
