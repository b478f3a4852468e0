/*
 * Builds the controls of a property dialog from the definitions in a property set and moves values
 * between them and the items' working copies. CPropertySetWindows makes the widgets, hides and
 * shows them by category and reports user actions through handlers that the dialog installs in
 * OnInitDialog. UpdateData carries values both ways, and Apply then has the set apply and save
 * them. Related controls find each other by id arithmetic: a browse button, spin or slider label
 * has the id of its main control plus 1. The set must be given before the dialog opens, since
 * OnInitDialog creates the pages from it.
 */
#include "dialogs/PropertiesManager.h"

#include "dialogs/SelectPDFPrinterDlg.h"
#include "dialogs/FontChoice.h"
#include "dialogs/QVColorDlg.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPoint>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRect>
#include <QSlider>

#include <algorithm>
#include <cstdio>

#include "edit/PropertiesOwner.h"
#include "edit/PropertyItem.h"
#include "edit/PropertySet.h"
#include "platform/core/StringTable.h"
#include "platform/qt/CmdTarget.h"
#include "platform/qt/FileDialog.h"
#include "platform/qt/Frames.h"
#include "platform/qt/QtColour.h"
#include "platform/qt/QtText.h"
#include "platform/qt/WinApp.h"

namespace {

// Ids that get special handling on top of their definitions: HookUpdate rewrites the number in
// kLength when the choice in kUnits changes.
constexpr int kUnits = 48;
constexpr int kLength = 49;
// First of four consecutive radio ids, 112 to 115; CheckedRule turns them into 0 to 3.
constexpr int kFirstRule = 112;
// This id and kActions each stand for a pair, the id and the id plus 1, that HookUpdate enables or
// disables together.
constexpr int kMinutes = 116;
constexpr int kActions = 118;
// Choosing a name through this item also sets the item kPdfDriver to kPdfOther.
constexpr int kPdfPrinterName = 8337;
constexpr int kPdfDriver = 8336;
constexpr int kPdfOther = 4;
// Pixels cut from the right of an edit that has a spin; CreateControls uses it both to place the
// spin and to narrow the edit, so the two stay side by side.
constexpr int kSpinWidth = 14;

// Shared by all instances of the dialog. While it is empty, a colour item's button opens
// CQVColorDlg.
CDialogPropertiesManager::TColourChooser g_colourChooser;

// The right and bottom of the source are exclusive: left 10 and right 60 with an origin of 9 give
// x 19 and width 50. QRect::right() of the result is then 68, the last pixel inside, which is why
// later code adds 1 to it.
QRect ToRect(const TPropertyRect& r, QPoint origin) {
    return QRect(r.left + origin.x(), r.top + origin.y(), r.right - r.left, r.bottom - r.top);
}

std::string FormatDouble(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return buffer;
}

// The format comes from a control definition and gets exactly one int, so it may contain no more
// than one conversion, and that one for an int. Text beyond 255 characters is cut.
std::string FormatCount(const std::string& format, int value) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format.c_str(), value);
    return buffer;
}

// A drop-down list's place gives its height with the list dropped down: the box takes its own
// one-line height and the rest is the list's.
void PlaceDropList(QComboBox& combo, const QRect& place) {
    // With a place 100 high, a box of 24 and a font height of 15, the list shows (100 - 24) / 15 =
    // 5 entries. The lower bounds of 1 prevent a division by zero and keep one entry visible when
    // the place is no higher than the box itself.
    const int height = combo.sizeHint().height();
    combo.setGeometry(place.left(), place.top(), place.width(), height);
    const int itemHeight = std::max(1, combo.fontMetrics().height());
    combo.setMaxVisibleItems(std::max(1, (place.height() - height) / itemHeight));
}

}  // namespace

// ---- spin button

void CSpinButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    painter.setPen(palette().color(QPalette::Mid));
    // A one-pixel pen draws the right and bottom edges one pixel outside the given rectangle, so
    // it is shrunk by 1 to stay inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.drawLine(0, height() / 2, width(), height() / 2);
    painter.setPen(palette().color(QPalette::ButtonText));
    const int cx = width() / 2;
    // Each arrow is two stacked lines, a wide one and a narrow one. At height 20 the upper has its
    // narrow line at y 5 above the wide one at 6 and points up; the lower has its wide line at 14
    // above the narrow one at 15 and points down.
    painter.drawLine(cx - 2, height() / 4 + 1, cx + 2, height() / 4 + 1);
    painter.drawLine(cx - 1, height() / 4, cx + 1, height() / 4);
    painter.drawLine(cx - 2, 3 * height() / 4 - 1, cx + 2, 3 * height() / 4 - 1);
    painter.drawLine(cx - 1, 3 * height() / 4, cx + 1, 3 * height() / 4);
}

void CSpinButton::mousePressEvent(QMouseEvent* event) {
    // One press is one step: +1 in the upper half, -1 in the lower. The range is not checked here
    // but in OnSpinDeltaPos.
    if (m_onDelta) m_onDelta(event->position().y() < height() / 2.0 ? 1 : -1);
}

// ---- the set's windows

CPropertySetWindows::~CPropertySetWindows() {
    DestroyControls();
}

// Registers a widget for showing by category, for deletion and, if it has a usable id, for lookup.
// Ids 0 and 0xFFFF mean no lookup. When an id occurs twice the first widget keeps it; the later
// one is still shown and deleted with its category but GetWindow does not return it.
void CPropertySetWindows::Keep(int category, int id, QWidget* window) {
    window->hide();
    m_byCategory[category].push_back(window);
    m_all.push_back(window);
    if (id != 0 && id != 0xFFFF && m_byId.count(id) == 0) m_byId[id] = window;
}

// Walks categories, groups, items and control definitions. The widgets are direct children of the
// dialog, so their positions are in its pixels, and they stay hidden until ShowCategory. The
// signal lambdas capture this object, so the widgets must not outlive it; DestroyControls sees to
// that. Handlers are looked up when a signal arrives, so they can be replaced after creation.
void CPropertySetWindows::CreateControls(QWidget* dialog, QPoint origin, const QFont& font) {
    for (const auto& [categoryIndex, category] : m_set.GetCategories()) {
        for (const auto& [groupIndex, group] : category->GetGroups()) {
            // The frame is a sibling of its controls, not their parent, and is created before them
            // so that they lie above it and receive the mouse.
            auto* frame = new QGroupBox(QvText(QvLoadString(group->GetCaptionId())), dialog);
            frame->setFont(font);
            const QRect frameRect = ToRect(group->GetRect(), origin);
            frame->setGeometry(frameRect);
            Keep(categoryIndex, 0xFFFF, frame);
            // Item rectangles are relative to a point inside the frame: a frame at (110, 35) puts
            // an item's (0, 0) at (119, 55).
            const QPoint itemOrigin(frameRect.left() + 9, frameRect.top() + 20);
            for (const auto& [itemId, item] : group->GetItems()) {
                for (const auto& def : item->GetControlDefs()) {
                    const int id = def->controlId;
                    const QString first = def->texts.empty() ? QString() : QvText(def->texts.front());
                    QWidget* window = nullptr;
                    // A kind without a case leaves the window null and gets no control.
                    switch (def->kind) {
                        case 1:
                            window = new QLabel(QvLabelText(first), dialog);
                            break;
                        case 2: {
                            auto* button = new QPushButton(first, dialog);
                            QObject::connect(button, &QPushButton::clicked, [this, id]() {
                                if (m_buttonHandler) m_buttonHandler(id);
                            });
                            window = button;
                            break;
                        }
                        case 3: {
                            auto* box = new QCheckBox(first, dialog);
                            QObject::connect(box, &QCheckBox::clicked, [this, id]() {
                                if (m_buttonHandler) m_buttonHandler(id);
                            });
                            window = box;
                            break;
                        }
                        case 4: {
                            auto* radio = new QRadioButton(first, dialog);
                            // Qt would otherwise treat all radios under the dialog as one
                            // exclusive group, and a choice in one item would clear the choice in
                            // another. The click handler below keeps the groups apart by item id
                            // instead.
                            radio->setAutoExclusive(false);
                            // Marks the first radio of an item. UpdateData handles a radio item
                            // only when the window under the item's id carries this mark.
                            radio->setProperty("qvGroupStart", def->radioOffset == 0);
                            radio->setProperty("qvItem", item->GetId());
                            QObject::connect(radio, &QRadioButton::clicked, [this, radio, id]() {
                                // Auto radio: the others of the item's group go off.
                                for (QWidget* other : m_all) {
                                    auto* r = dynamic_cast<QRadioButton*>(other);
                                    if (r != nullptr && r != radio && r->property("qvItem") == radio->property("qvItem"))
                                        r->setChecked(false);
                                }
                                // Without auto-exclusion a click on a radio that is already on
                                // turns it off, so it is switched on again. setChecked does not
                                // emit clicked, so this cannot re-enter the handler.
                                radio->setChecked(true);
                                if (m_buttonHandler) m_buttonHandler(id);
                            });
                            window = radio;
                            break;
                        }
                        case 6: {
                            auto* edit = new QLineEdit(dialog);
                            window = edit;
                            // The browse button reports the edit's id plus 1, and OnCommandRange
                            // gets back to the item by subtracting 1.
                            if (def->extra == 2) {
                                auto* browse = new QPushButton(first, dialog);
                                browse->setFont(font);
                                browse->setGeometry(ToRect(def->secondRect, itemOrigin));
                                const int extraId = id + 1;
                                QObject::connect(browse, &QPushButton::clicked, [this, extraId]() {
                                    if (m_buttonHandler) m_buttonHandler(extraId);
                                });
                                Keep(categoryIndex, extraId, browse);
                            } else if (def->extra == 7) {
                                const int spinId = id + 1;
                                auto* spin = new CSpinButton(dialog, [this, spinId](int delta) {
                                    if (m_spinHandler) m_spinHandler(spinId, delta);
                                });
                                // These limits bound the arrow steps in OnSpinDeltaPos, where the
                                // minimum must not exceed the maximum.
                                spin->minimum = def->minimum;
                                spin->maximum = def->maximum;
                                // Inside the edit's place, at its right edge; the edit makes room.
                                const QRect r = ToRect(def->rect, itemOrigin);
                                // QRect::right() is the last pixel inside, hence the + 1. For an
                                // edit place at x 100 and 60 wide, right() is 159, so the spin
                                // covers 146 to 159 and the edit, narrowed below to 46, covers 100
                                // to 145.
                                spin->setGeometry(r.right() - kSpinWidth + 1, r.top(), kSpinWidth, r.height());
                                Keep(categoryIndex, spinId, spin);
                            }
                            break;
                        }
                        case 8: {
                            auto* combo = new QComboBox(dialog);
                            std::vector<std::string> texts = def->texts;
                            // Sorting a copy leaves the definition as it was. An int item stores
                            // the index of the entry in this sorted order, so adding a text can
                            // change what a stored index selects; a string item stores the text
                            // and is not affected.
                            if (def->sorted) std::sort(texts.begin(), texts.end());
                            for (const std::string& text : texts) combo->addItem(QvText(text));
                            // Nothing is chosen until the item's value chooses an entry.
                            combo->setCurrentIndex(-1);
                            // activated fires only for a choice by the user, so UpdateData(false)
                            // can set the index without starting the unit conversion.
                            QObject::connect(combo, &QComboBox::activated, [this, id](int) {
                                if (m_comboHandler) m_comboHandler(id);
                            });
                            window = combo;
                            break;
                        }
                        case 9: {
                            auto* slider = new QSlider(Qt::Horizontal, dialog);
                            // The range is set before the signal is connected, so an adjustment of
                            // the value to the new range is not reported. Unlike the combo's
                            // signal, valueChanged also fires when code sets the value.
                            slider->setRange(def->minimum, def->maximum);
                            QObject::connect(slider, &QSlider::valueChanged, [this, id](int) {
                                if (m_sliderHandler) m_sliderHandler(id);
                            });
                            window = slider;
                            if (def->extra == 1) {
                                // Starts empty; UpdateSliderLabel finds it under the slider's id
                                // plus 1 and fills it from the definition's first text, used as a
                                // format.
                                auto* label = new QLabel(dialog);
                                label->setFont(font);
                                label->setGeometry(ToRect(def->secondRect, itemOrigin));
                                Keep(categoryIndex, id + 1, label);
                            }
                            break;
                        }
                        default:
                            break;
                    }
                    if (window == nullptr) continue;
                    window->setFont(font);
                    QRect place = ToRect(def->rect, itemOrigin);
                    if (def->kind == 6 && def->extra == 7) place.setWidth(std::max(1, place.width() - kSpinWidth));
                    if (auto* combo = dynamic_cast<QComboBox*>(window)) PlaceDropList(*combo, place);
                    else window->setGeometry(place);
                    // The main control is kept after its companion, and under the category as
                    // well, so that both appear and vanish together.
                    Keep(categoryIndex, id, window);
                }
            }
        }
    }
}

void CPropertySetWindows::DestroyControls() {
    // A window already gone with its dialog is not deleted again.
    for (const QPointer<QWidget>& window : m_all) delete window.data();
    // The lookups still point to the widgets just deleted. With everything emptied, another call,
    // such as the one from the destructor, has nothing to do.
    m_all.clear();
    m_byCategory.clear();
    m_byId.clear();
}

// The index is the category's key in the set, not its row in the list. A key that no category has,
// such as the -1 GetCurrentCategory can return, hides the controls of all pages.
void CPropertySetWindows::ShowCategory(int index) {
    for (auto& [category, windows] : m_byCategory) {
        for (QWidget* window : windows) window->setVisible(category == index);
    }
    m_shown = index;
}

// Rows follow the set's iteration order, and GetCurrentCategory counts in that same order to get
// from a row back to a key; sorting the list would break this link.
void CPropertySetWindows::FillCategoryList(QListWidget* list) const {
    for (const auto& [index, category] : m_set.GetCategories()) list->addItem(QvText(QvLoadString(category->GetCaptionId())));
}

// Hidden widgets count too, so the result covers the pages of all categories and not just the one
// shown. It is a null rectangle when there are no widgets.
QRect CPropertySetWindows::GetBounds() const {
    QRect bounds;
    for (const QPointer<QWidget>& window : m_all) {
        if (window) bounds |= window->geometry();
    }
    return bounds;
}

QWidget* CPropertySetWindows::GetWindow(int id) const {
    const auto it = m_byId.find(id);
    return it == m_byId.end() ? nullptr : it->second;
}

// Shows an item's working value, so a choice is visible before it is applied. A definition with
// its own swatch colour takes precedence over the value. Controls other than labels are left
// alone.
void CPropertySetWindows::PaintItemLabel(CPropertyItem& item, const TPropertyControlDef& def) {
    auto* label = dynamic_cast<QLabel*>(GetWindow(def.controlId));
    if (label == nullptr || def.kind != 1) return;
    if (def.swatchFlag == 1) {
        label->setAutoFillBackground(true);
        label->setStyleSheet(QStringLiteral("background:%1;").arg(QvColour(def.swatchColour).name()));
        return;
    }
    // The type code decides the static_cast, so it must match the item's real class; file path
    // items are read through the string class.
    switch (item.GetTypeCode()) {
        case CPropertyItem::kTypeDword:
            label->setStyleSheet(QStringLiteral("background:%1;border:1px solid black;")
                                     .arg(QvColour(static_cast<CPropertyItem_dword&>(item).GetWorking()).name()));
            break;
        case CPropertyItem::kTypeFont:
            label->setText(QvText(static_cast<CPropertyItem_font&>(item).GetWorking().faceName));
            break;
        case CPropertyItem::kTypeString:
        case CPropertyItem::kTypeFilePath:
            label->setText(QvText(static_cast<CPropertyItem_string&>(item).GetWorking()));
            break;
        default:
            break;
    }
}

void CPropertySetWindows::RefreshLabels() {
    for (const auto& [id, item] : m_set.GetItems()) {
        for (const auto& def : item->GetControlDefs()) {
            // Only labels whose id has this bit display a value. Without the test the plain
            // caption of a string or font item would be overwritten by its value.
            if (def->controlId & kPropSecondaryIdOffset) PaintItemLabel(*item, *def);
        }
    }
}

// ---- the dialog

CDialogPropertiesManager::CDialogPropertiesManager(bool documentFlag, int initialCategoryId)
    : CDialog("Properties", 435, 301, "Liberation Sans", 8), m_documentFlag(documentFlag), m_initialCategory(initialCategoryId) {
    // The pages are laid out in pixels, so their font has a pixel size too; a point size would
    // change with the screen's resolution and no longer fit the rectangles.
    m_controlFont = QFont(QStringLiteral("Liberation Sans"));
    m_controlFont.setPixelSize(12);
    m_controlFont.setWeight(QFont::Normal);
}

// Covers a dialog that is destroyed without OnDestroy having run; resetting an empty pointer does
// nothing.
CDialogPropertiesManager::~CDialogPropertiesManager() {
    m_windows.reset();
}

void CDialogPropertiesManager::OnDestroy() {
    // The controls are the window's children and go with it.
    m_windows.reset();
}

// An empty function brings back the built-in colour dialog.
void CDialogPropertiesManager::SetColourChooser(TColourChooser chooser) {
    g_colourChooser = std::move(chooser);
}

// Keeps plain pointers: the set and the owner must stay alive as long as the dialog uses them. A
// null owner is allowed, since commands then go to the main window. A set with an empty caption
// gets the title "Properties".
void CDialogPropertiesManager::SetSet(CPropertySet* set, CCmdTarget* ownerWindow) {
    m_set = set;
    m_owner = ownerWindow;
    if (set != nullptr) SetCaption(set->GetCaption().empty() ? "Properties" : set->GetCaption());
}

// Creates the fixed controls around the pages. Their rectangles are in dialog units, unlike the
// pixel rectangles of the pages, which is why FitThePages has to reconcile the two later.
void CDialogPropertiesManager::OnCreateControls() {
    auto* list = new QListWidget;
    AddControl(kCategoryList, list, {7, 7, 79, 287});
    // Also fires while rows are added or selected by code, which is what m_loading guards against
    // in OnCategorySelChange.
    QObject::connect(list, &QListWidget::currentRowChanged, [this](int) { OnCategorySelChange(); });
    auto* band = new QLabel;
    band->setAutoFillBackground(true);
    QPalette navy = band->palette();
    navy.setColor(QPalette::Window, QColor(0, 0, 0x80));
    navy.setColor(QPalette::WindowText, Qt::white);
    band->setPalette(navy);
    band->setStyleSheet(QStringLiteral("background:#000080; color:white; border:1px solid black; padding-left:8px;"));
    AddControl(kTitleBand, band, {95, 7, 332, 20});
    AddButton(kRestoreDefault, "Restore default", {95, 280, 76, 14});
    AddButton(IDOK, "OK", {270, 280, 50, 14}, true);
    AddButton(kApply, "Apply", {324, 280, 50, 14});
    AddButton(IDCANCEL, "Cancel", {377, 280, 50, 14});
}

bool CDialogPropertiesManager::OnInitDialog() {
    // Without a set the dialog opens with its fixed controls only; the methods that need the set
    // or its windows return early.
    if (m_set == nullptr) return true;
    m_windows = std::make_unique<CPropertySetWindows>(*m_set);
    m_windows->SetSpinHandler([this](int id, int delta) { OnSpinDeltaPos(id, delta); });
    m_windows->SetButtonHandler([this](int id) {
        // The rule radios stop here and do not reach OnCommandRange. HookUpdate compares with the
        // saved state, so the snapshot has to come after it; the other way round no change would
        // ever be seen.
        if (id >= kFirstRule && id <= kFirstRule + 3) {
            HookUpdate(false);
            HookSnapshot();
            return;
        }
        OnCommandRange(id);
    });
    // The unit list is the only combo that acts at once. The others are simply read at the next
    // UpdateData(true).
    m_windows->SetComboHandler([this](int id) {
        if (id == kUnits) {
            HookUpdate(false);
            HookSnapshot();
        }
    });
    m_windows->SetSliderHandler([this](int id) { UpdateSliderLabel(id); });
    const QRect list = GetDlgItem(kCategoryList)->geometry();
    const QRect band = GetDlgItem(kTitleBand)->geometry();
    // The origin places the pages to the right of the category list and below the title band,
    // measured from their actual pixel sizes.
    m_windows->CreateControls(GetWindow(), QPoint(list.width() + 23, band.height() + 15), m_controlFont);
    FitThePages();
    auto* categories = static_cast<QListWidget*>(GetDlgItem(kCategoryList));
    // Filling and selecting would otherwise switch pages several times; the single call after the
    // flag is cleared shows the final one.
    m_loading = true;
    m_windows->FillCategoryList(categories);
    // Stays selected when no initial category is asked for or its caption is not found.
    categories->setCurrentRow(0);
    // The initial category is a string table id, not a key of the set: its text is compared with
    // the captions in the list.
    if (m_initialCategory > 0) {
        const QString wanted = QvText(QvLoadString(static_cast<unsigned>(m_initialCategory)));
        for (int i = 0; i < categories->count(); ++i) {
            if (categories->item(i)->text() == wanted) {
                categories->setCurrentRow(i);
                break;
            }
        }
    }
    m_loading = false;
    OnCategorySelChange();
    m_windows->RefreshLabels();
    // The controls must hold their values before the two calls below, which read the rule radios
    // and the unit list. Forcing the update sets the enabled states without converting the length,
    // and the snapshot then becomes the baseline for later changes.
    UpdateData(false);
    HookUpdate(true);
    HookSnapshot();
    return true;
}

void CDialogPropertiesManager::FitThePages() {
    // The pages are placed in pixels and the dialog in units of its font: where the lowest control
    // reaches the buttons, the buttons move down and the dialog and its list grow with them.
    constexpr int kGap = 8;
    QWidget* restore = GetDlgItem(kRestoreDefault);
    // bottom() is the last pixel inside, hence the + 1. With the lowest control ending at 499 and
    // the buttons starting at 480, this is 499 + 1 + 8 - 480 = 28 pixels.
    const int grow = m_windows->GetBounds().bottom() + 1 + kGap - restore->geometry().top();
    // The dialog only grows; pages that already fit leave the layout unchanged.
    if (grow <= 0) return;
    for (const int id : {kRestoreDefault, IDOK, kApply, IDCANCEL}) {
        QWidget* button = GetDlgItem(id);
        button->move(button->x(), button->y() + grow);
    }
    QWidget* list = GetDlgItem(kCategoryList);
    list->resize(list->width(), list->height() + grow);
    GetWindow()->setFixedSize(GetWindow()->width(), GetWindow()->height() + grow);
}

// Translates the selected row into the category's key by counting through the set. Returns -1 when
// no row is selected, since the count never equals a row of -1.
int CDialogPropertiesManager::GetCurrentCategory() const {
    auto* list = dynamic_cast<QListWidget*>(GetDlgItem(kCategoryList));
    if (list == nullptr || m_set == nullptr) return -1;
    const int row = list->currentRow();
    int i = 0;
    for (const auto& [index, category] : m_set->GetCategories()) {
        if (i++ == row) return index;
    }
    return -1;
}

// Shows the page of the selected row and puts its caption in the title band.
void CDialogPropertiesManager::OnCategorySelChange() {
    if (m_loading || !m_windows) return;
    m_windows->ShowCategory(GetCurrentCategory());
    auto* list = static_cast<QListWidget*>(GetDlgItem(kCategoryList));
    const QString title = list->currentItem() != nullptr ? list->currentItem()->text() : QString();
    static_cast<QLabel*>(GetDlgItem(kTitleBand))->setText(title);
}

QWidget* CDialogPropertiesManager::GetItemWindow(int id) const {
    return m_windows ? m_windows->GetWindow(id) : nullptr;
}

// Copies between controls and working values: true reads the controls, false fills them. An item's
// id is also the id of its bound control, and items without such a window are skipped, as are
// combinations of control kind and type that have no branch. Nothing is applied or saved here;
// Apply does that afterwards.
void CDialogPropertiesManager::UpdateData(bool save) {
    if (m_set == nullptr || !m_windows) return;
    for (const auto& [id, item] : m_set->GetItems()) {
        QWidget* window = m_windows->GetWindow(id);
        if (window == nullptr) continue;
        const uint8_t type = item->GetTypeCode();
        switch (item->GetBoundControlKind()) {
            case 3: {
                auto* box = dynamic_cast<QCheckBox*>(window);
                if (box == nullptr) break;
                if (type == CPropertyItem::kTypeBool) {
                    auto& b = static_cast<CPropertyItem_bool&>(*item);
                    if (save) b.SetWorking(box->isChecked() ? 1 : 0);
                    else box->setChecked(b.GetWorking() != 0);
                } else if (type == CPropertyItem::kTypeInt) {
                    // Any nonzero number shows as checked but is read back as 1, so a value of 2
                    // becomes 1 after a save.
                    auto& n = static_cast<CPropertyItem_int&>(*item);
                    if (save) n.SetWorking(box->isChecked() ? 1 : 0);
                    else box->setChecked(n.GetWorking() != 0);
                }
                break;
            }
            case 4: {
                if (!window->property("qvGroupStart").toBool()) break;
                // The value is the position among the item's radio definitions: with the third one
                // on it is 2. A radio that is not found still takes its place as null, so the
                // positions after it do not shift.
                std::vector<QRadioButton*> radios;
                for (const auto& def : item->GetControlDefs()) {
                    if (def->kind == 4) radios.push_back(dynamic_cast<QRadioButton*>(m_windows->GetWindow(def->controlId)));
                }
                // Remains -1 when no radio is on. In the other direction, a value that matches no
                // position leaves them all off.
                int checked = -1;
                for (size_t i = 0; i < radios.size(); ++i) {
                    if (radios[i] != nullptr && radios[i]->isChecked()) checked = static_cast<int>(i);
                }
                int* value = nullptr;
                int32_t current = 0;
                if (type == CPropertyItem::kTypeBool) current = static_cast<CPropertyItem_bool&>(*item).GetWorking();
                else if (type == CPropertyItem::kTypeInt) current = static_cast<CPropertyItem_int&>(*item).GetWorking();
                else break;
                (void)value;
                if (save) {
                    if (type == CPropertyItem::kTypeBool) static_cast<CPropertyItem_bool&>(*item).SetWorking(checked);
                    else static_cast<CPropertyItem_int&>(*item).SetWorking(checked);
                } else {
                    // Each radio is set explicitly, because auto-exclusion is off and switching
                    // one on would not clear the rest.
                    for (size_t i = 0; i < radios.size(); ++i) {
                        if (radios[i] != nullptr) radios[i]->setChecked(static_cast<int>(i) == current);
                    }
                }
                break;
            }
            case 6: {
                auto* edit = dynamic_cast<QLineEdit*>(window);
                if (edit == nullptr) break;
                if (type == CPropertyItem::kTypeDouble) {
                    auto& d = static_cast<CPropertyItem_double&>(*item);
                    if (save) {
                        bool ok = false;
                        const double v = edit->text().trimmed().toDouble(&ok);
                        // Text that is not a number leaves the working value as it was, and the
                        // same holds for the int case below, where 12.5 is refused as well.
                        if (ok) d.SetWorking(v);
                    } else {
                        edit->setText(QString::fromStdString(FormatDouble(d.GetWorking())));
                    }
                } else if (type == CPropertyItem::kTypeInt) {
                    auto& n = static_cast<CPropertyItem_int&>(*item);
                    if (save) {
                        bool ok = false;
                        const int v = edit->text().trimmed().toInt(&ok);
                        if (ok) n.SetWorking(v);
                    } else {
                        edit->setText(QString::number(n.GetWorking()));
                        // Keeps the spin's own position in step with the number shown. The cast
                        // also skips edits whose neighbouring id belongs to some other kind of
                        // control.
                        if (auto* spin = dynamic_cast<CSpinButton*>(m_windows->GetWindow(id + 1)))
                            spin->position = n.GetWorking();
                    }
                } else if (type == CPropertyItem::kTypeString || type == CPropertyItem::kTypeFilePath) {
                    auto& s = static_cast<CPropertyItem_string&>(*item);
                    if (save) s.SetWorking(QvFromQt(edit->text()));
                    else edit->setText(QvText(s.GetWorking()));
                }
                break;
            }
            case 8: {
                auto* combo = dynamic_cast<QComboBox*>(window);
                if (combo == nullptr) break;
                if (type == CPropertyItem::kTypeInt) {
                    auto& n = static_cast<CPropertyItem_int&>(*item);
                    // Stores the position in the list, which is -1 when nothing is chosen.
                    if (save) n.SetWorking(combo->currentIndex());
                    else combo->setCurrentIndex(n.GetWorking());
                } else if (type == CPropertyItem::kTypeString) {
                    auto& s = static_cast<CPropertyItem_string&>(*item);
                    if (save) {
                        if (combo->currentIndex() >= 0) s.SetWorking(QvFromQt(combo->currentText()));
                    } else {
                        // A value that is no entry (a font not installed) chooses none and shows
                        // itself in the empty box, so that OK keeps it.
                        const QString value = QvText(s.GetWorking());
                        combo->setPlaceholderText(value);
                        combo->setCurrentIndex(combo->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive));
                    }
                }
                break;
            }
            case 9: {
                auto* slider = dynamic_cast<QSlider*>(window);
                if (slider == nullptr || type != CPropertyItem::kTypeInt) break;
                auto& n = static_cast<CPropertyItem_int&>(*item);
                if (save) {
                    n.SetWorking(slider->value());
                } else {
                    // The slider limits the value to its range, so with a range of 0 to 100 a
                    // stored 150 shows, and is later saved, as 100.
                    slider->setValue(n.GetWorking());
                    // setValue reports nothing when the value is already the current one, as when
                    // a new slider is loaded with its minimum, so the label is filled explicitly.
                    UpdateSliderLabel(id);
                }
                break;
            }
            default:
                break;
        }
    }
}

// Writes a slider's value into its companion label; a format of "%d px" and a value of 40 give "40
// px". True means that the definition asks for a label, even if there was no text or widget to
// fill it with.
bool CDialogPropertiesManager::UpdateSliderLabel(int id) {
    if (m_set == nullptr || !m_windows) return false;
    CPropertyItem* item = m_set->FindItem(id);
    if (item == nullptr) return false;
    for (const auto& def : item->GetControlDefs()) {
        if (def->controlId != id) continue;
        if (def->extra != 1) return false;
        auto* label = dynamic_cast<QLabel*>(m_windows->GetWindow(id + 1));
        auto* slider = dynamic_cast<QSlider*>(m_windows->GetWindow(id));
        if (!def->texts.empty() && label != nullptr && slider != nullptr)
            label->setText(QvText(FormatCount(def->texts.front(), slider->value())));
        return true;
    }
    return false;
}

// The order matters: the controls are read into the working values before the set applies and
// saves them, and the callbacks and the repaint come last so that they follow the change. The
// dialog stays open.
void CDialogPropertiesManager::Apply() {
    if (m_set == nullptr) return;
    if (m_windows) m_windows->RefreshLabels();
    UpdateData(true);
    m_set->ApplyWorkingValues(true);
    m_set->SaveAllToRegistry();
    // Both callbacks are optional.
    if (m_refresh.document) m_refresh.document();
    if (m_refresh.application) m_refresh.application();
    if (CWinApp::Get() != nullptr && CWinApp::Get()->GetMainWnd() != nullptr) CWinApp::Get()->GetMainWnd()->update();
}

// Resets the working values and shows them. It does not call Apply, so saving the result takes OK
// or the Apply button.
void CDialogPropertiesManager::RestoreDefaults() {
    if (m_set == nullptr) return;
    m_set->ResetWorkingToDefaults();
    // This load has to follow the reset; in the opposite order the reset would have the last word.
    if (m_documentFlag) m_set->LoadAllFromRegistry(true);
    if (m_windows) {
        m_windows->RefreshLabels();
        m_windows->RefreshLabels();
    }
    // Without this the controls would keep the old values, and the next UpdateData(true) would
    // write them back over the defaults.
    UpdateData(false);
}

// The dialog's own buttons arrive here, those of the pages through the button handler; both end up
// in the same dispatcher.
void CDialogPropertiesManager::OnControlCommand(int id) {
    OnCommandRange(id);
}

void CDialogPropertiesManager::OnOK() {
    // Comes before EndDialog because it reads the controls, which have to exist still.
    Apply();
    EndDialog(IDOK);
}

// Handles a click by id. The dialog's own buttons come first, then the item with that id, then the
// item whose companion has it. Choices made here change working values only, except for what an
// item's command does itself.
void CDialogPropertiesManager::OnCommandRange(int id) {
    // Tested before the set is searched, so an item using one of these ids could not be reached by
    // its button.
    switch (id) {
        case IDOK:
            OnOK();
            return;
        case IDCANCEL:
            OnCancel();
            return;
        case kApply:
            Apply();
            return;
        case kRestoreDefault:
            RestoreDefaults();
            return;
        default:
            break;
    }
    if (m_set == nullptr) return;
    CPropertyItem* item = m_set->FindItem(id);
    if (item != nullptr) {
        // Only items bound to a push button open something. A check box click or a spin step
        // passes through to the label refresh at the end.
        if (item->GetBoundControlKind() == 2) {
            switch (item->GetTypeCode()) {
                case CPropertyItem::kTypeFont: {
                    auto& font = static_cast<CPropertyItem_font&>(*item);
                    // The chooser works on a copy, so cancelling leaves the item's font unchanged.
                    TLogFont working = font.GetWorking();
                    if (ChooseLogFontFace(working, GetWindow())) font.SetWorking(working);
                    break;
                }
                case CPropertyItem::kTypeDword: {
                    auto& colour = static_cast<CPropertyItem_dword&>(*item);
                    uint32_t value = colour.GetWorking();
                    bool ok = false;
                    // An installed chooser replaces the built-in dialog altogether. The item
                    // changes only when the choice was confirmed.
                    if (g_colourChooser) {
                        ok = g_colourChooser(value);
                    } else {
                        CQVColorDlg dialog(value, GetWindow());
                        ok = dialog.DoModal();
                        if (ok) value = dialog.GetColor();
                    }
                    if (ok) colour.SetWorking(value);
                    break;
                }
                case CPropertyItem::kTypeString: {
                    // The printer for the "Other" PDF driver: a name chosen also chooses that driver.
                    if (id != kPdfPrinterName) break;
                    // What the controls hold is kept first: the chosen name is shown by refreshing them all.
                    UpdateData(true);
                    CSelectPDFPrinterDlg dialog;
                    if (dialog.DoModal() != IDOK || dialog.GetPrinterName().empty()) break;
                    // Both items change between saving the controls and reloading them. A later
                    // save of the old contents would undo the name and the driver.
                    static_cast<CPropertyItem_string&>(*item).SetWorking(dialog.GetPrinterName());
                    if (auto* driver = dynamic_cast<CPropertyItem_int*>(m_set->FindItem(kPdfDriver)))
                        driver->SetWorking(kPdfOther);
                    UpdateData(false);
                    break;
                }
                case CPropertyItem::kTypeCommand: {
                    // The command may act on the item values, and the controls may be reloaded
                    // afterwards, so what the user has typed is stored first.
                    UpdateData(true);
                    const int command = static_cast<int>(static_cast<CPropertyItem_command&>(*item).GetCommandId());
                    // The owner passed to SetSet gets the command; without one, the main window
                    // does if it exists. With neither, nothing is sent.
                    CCmdTarget* target = m_owner;
                    if (target == nullptr && CWinApp::Get() != nullptr) target = CWinApp::Get()->GetMainWnd();
                    if (target != nullptr) target->OnCmdMsg(command, nullptr);
                    // For these commands the driver item is synced before the controls are
                    // reloaded; a reload done first would miss what the sync changed.
                    if (id == 8339 || id == 8340 || id == 8341) {
                        if (CPropertyItem* driver = m_set->FindItem(kPdfDriver)) driver->SyncWorkingCopy(false);
                        UpdateData(false);
                        OnCategorySelChange();
                    }
                    break;
                }
                default:
                    break;
            }
        }
    } else {
        // No item has this id, so it may be a companion: a file path edit with id 500 has its
        // browse button at 501. This works only if no item is defined with the id 501, as that
        // item would have been found first.
        item = m_set->FindItem(id - 1);
        if (item == nullptr) return;
        if (item->GetBoundControlKind() == 6 && item->GetTypeCode() == CPropertyItem::kTypeFilePath) {
            TFileDialogRequest request;
            request.defaultExtension = "dll";
            request.filters = {{"VST Plugins (*.dll)", "*.dll"}, {"All Files (*.*)", "*"}};
            if (RunFileDialog(request) && !request.chosen.empty() && !request.chosen.front().empty()) {
                // What the controls hold is kept first: the chosen path is shown by refreshing them all.
                UpdateData(true);
                static_cast<CPropertyItem_string&>(*item).SetWorking(request.chosen.front());
                UpdateData(false);
            }
        }
    }
    // Font and colour choices are not followed by a reload of the controls, so this is what makes
    // them visible in their labels.
    if (m_windows) m_windows->RefreshLabels();
}

// Steps the number in the edit to the left of a spin. Only the text and the spin's position
// change; the working value follows at the next UpdateData(true).
void CDialogPropertiesManager::OnSpinDeltaPos(int spinId, int delta) {
    auto* spin = m_windows ? dynamic_cast<CSpinButton*>(m_windows->GetWindow(spinId)) : nullptr;
    if (spin == nullptr) return;
    auto* edit = dynamic_cast<QLineEdit*>(m_windows->GetWindow(spinId - 1));
    if (edit != nullptr) {
        bool ok = false;
        const int typed = edit->text().trimmed().toInt(&ok);
        // A typed number takes precedence over the last position: after typing 25, the upper arrow
        // gives 26. Text that is no whole number is ignored and the step starts from the last
        // position.
        if (ok) spin->position = typed;
    }
    // In a range of 0 to 100, typing 250 and pressing the upper arrow gives 251, limited to 100.
    const int p = std::clamp(spin->position + delta, spin->minimum, spin->maximum);
    spin->position = p;
    if (edit != nullptr) edit->setText(QString::number(p));
    OnCommandRange(spinId - 1);
}

// Returns 0 to 3 for the radio that is on, or -1 when none is on or the set has no such radios.
int CDialogPropertiesManager::CheckedRule() const {
    int rule = -1;
    for (int i = 0; i < 4; ++i) {
        auto* radio = m_windows ? dynamic_cast<QRadioButton*>(m_windows->GetWindow(kFirstRule + i)) : nullptr;
        if (radio != nullptr && radio->isChecked()) rule = i;
    }
    return rule;
}

// Records the state that the next HookUpdate compares with. When no rule is on, the last one
// recorded is kept.
void CDialogPropertiesManager::HookSnapshot() {
    if (!m_windows) return;
    if (auto* units = dynamic_cast<QComboBox*>(m_windows->GetWindow(kUnits))) m_savedUnits = units->currentIndex();
    if (const int rule = CheckedRule(); rule >= 0) m_savedRule = rule;
}

// Reacts to a change of unit or rule since the last snapshot. With force it skips the conversion
// and sets the enabled states even if the rule is the same, as needed when the dialog opens.
void CDialogPropertiesManager::HookUpdate(bool force) {
    if (!m_windows) return;
    auto* units = dynamic_cast<QComboBox*>(m_windows->GetWindow(kUnits));
    if (!force && units != nullptr && units->currentIndex() != m_savedUnits) {
        if (auto* length = dynamic_cast<QLineEdit*>(m_windows->GetWindow(kLength))) {
            double value = length->text().trimmed().toDouble();
            // Going from entry 0 to entry 1 turns 10 into 25.40, and going back gives 10.00.
            // Comparing with the snapshot ensures that choosing the same unit again does not scale
            // twice. Any other change of entry only rewrites the number with two decimals, and
            // unreadable text counts as 0.
            if (m_savedUnits == 0 && units->currentIndex() == 1) value *= 2.54;
            else if (m_savedUnits == 1 && units->currentIndex() == 0) value /= 2.54;
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%.2lf", value);
            length->setText(QString::fromLatin1(buffer));
        }
    }
    const int rule = CheckedRule();
    // With no rule on, the enabled states stay as they are.
    if (rule < 0) return;
    if (!force && rule == m_savedRule) return;
    for (const int id : {kMinutes, kMinutes + 1}) {
        // Rule 0 enables this pair, rule 1 the next one, rule 2 both and rule 3 neither.
        if (QWidget* w = m_windows->GetWindow(id)) w->setEnabled(rule == 0 || rule == 2);
    }
    for (const int id : {kActions, kActions + 1}) {
        if (QWidget* w = m_windows->GetWindow(id)) w->setEnabled(rule == 1 || rule == 2);
    }
}

// Runs the dialog on the owner's preferences and returns its result, or IDCANCEL without opening
// anything when there is no set.
int ShowPreferencesDialog(IPropertiesOwner& owner, CCmdTarget* ownerWindow, bool documentFlag, int initialCategoryId,
                          TPropertiesRefresh refresh) {
    CPropertySet* set = owner.GetPreferences();
    if (set == nullptr) return IDCANCEL;
    CDialogPropertiesManager dialog(documentFlag, initialCategoryId);
    dialog.SetSet(set, ownerWindow);
    dialog.SetRefresh(std::move(refresh));
    // Has to precede DoModal, because OnInitDialog fills the controls from the working values.
    set->ApplyWorkingValues(false);
    // IDCANCEL does not prove that nothing changed: the Apply button may already have saved values
    // before the dialog was cancelled.
    return dialog.DoModal();
}
