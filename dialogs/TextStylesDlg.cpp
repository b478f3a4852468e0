/*
 * Edits a score's text styles on a working copy and writes them into the target table only on OK,
 * with helper dialogs for naming a new style and for picking styles from a library. Working
 * indices up to m_lastInherited came from the target, and m_targetIndex gives their places there;
 * later ones were added in this run. List rows are sorted by name, so each item carries its
 * working index in Qt::UserRole, and selection changes flow through OnSelectionChanged to
 * m_current, the example and the buttons. Deleted styles stay in the target and are reported
 * through m_deleted for the caller to remove.
 */
#include "dialogs/TextStylesDlg.h"

#include <QAbstractItemView>
#include <QColor>
#include <QFont>
#include <QLineEdit>
#include <QListWidget>
#include <QListWidgetItem>
#include <QObject>
#include <QPaintEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QVariant>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "dialogs/FontChoice.h"
#include "dialogs/QVColorDlg.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/qt/QtColour.h"
#include "platform/qt/QtText.h"
#include "score/tables/ETextStyleLib.h"

namespace {

constexpr unsigned kIdsLibraryNotWritten = 63067;

// The font dialog for the face, size and effects, then the colour dialog for the colour (Qt's font
// dialog has no colour); a cancel in the colour dialog keeps the colour.
bool ChooseFontAndColour(tagETextStyle& style, QWidget* parent) {
    if (!ChooseLogFont(style.font, parent)) return false;
    CQVColorDlg colour(style.colour, parent);
    if (colour.DoModal()) style.colour = colour.GetColor();
    return true;
}

// One chooser shared by all dialogs in the program, created on first use. While it is empty,
// ChooseFontAndColour is used.
CTextStylesDlg::TFontChooser& FontChooser() {
    static CTextStylesDlg::TFontChooser chooser;
    return chooser;
}

CTextStylesDlg::TLibraryFactory& LibraryFactory() {
    static CTextStylesDlg::TLibraryFactory factory;
    return factory;
}

// The string with %s replaced by the name.
std::string WithName(unsigned id, const std::string& name) {
    // Plain find and replace, not printf formatting, so a percent sign in a style name does no
    // harm. Only the first %s is filled, and a string without one comes back unchanged.
    std::string text = QvLoadString(id);
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, name);
    return text;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    // The sizes are compared first because this form of std::equal would read past the end of a
    // shorter b. The casts are needed since tolower is undefined for negative char values. Letters
    // are folded byte by byte, so multi-byte UTF-8 letters are not matched across case.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

// ---- the example

void CTextCtrl::SetStyle(const CETextStyleMgr* table, int style, std::string text) {
    // Keeps a pointer to the table, not a copy, so the table must outlive the control or be
    // replaced by another call. Edits to the table show at the next repaint.
    m_table = table;
    m_style = style;
    m_text = std::move(text);
    update();
}

void CTextCtrl::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // Checked at each paint, because the table may have shrunk since SetStyle was called.
    if (m_table == nullptr || m_style < 0 || m_style >= m_table->GetSize()) return;
    const tagETextStyle& style = m_table->GetAt(m_style);
    painter.setFont(FontOfLogFont(style.font));
    painter.setPen(QvColour(style.colour));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop, QvText(m_text.empty() ? style.GetName() : m_text));
}

// ---- the name of a new style

CTextStylesNewDlg::CTextStylesNewDlg() : CDialog("Style name", 186, 62) {}

void CTextStylesNewDlg::OnCreateControls() {
    AddStatic(-1, "Please enter the name of the new style:", {7, 7, 172, 10});
    AddEdit(kName, {7, 19, 172, 13});
    AddButton(IDOK, "OK", {74, 41, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {129, 41, 50, 14});
}

bool CTextStylesNewDlg::OnInitDialog() {
    // Keeps the typed name one character below kNameSize.
    if (auto* edit = dynamic_cast<QLineEdit*>(GetDlgItem(kName))) edit->setMaxLength(tagETextStyle::kNameSize - 1);
    SetDlgItemText(kName, m_name);
    return true;
}

void CTextStylesNewDlg::OnOK() {
    m_name = GetDlgItemText(kName);
    EndDialog(IDOK);
}

// ---- the library

CTextStylesLibDialog::CTextStylesLibDialog(CETextStyleLib* library)
    : CDialog("Text Style Library", 200, 170), m_library(library) {}

void CTextStylesLibDialog::OnCreateControls() {
    AddStatic(2035, "Select text styles, that you want to add to active ENF document and click 'OK'.", {7, 7, 186, 18});
    m_list = new QListWidget;
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSortingEnabled(true);
    AddControl(kList, m_list, {7, 28, 186, 112});
    AddButton(kRemove, "Remove", {7, 149, 50, 14});
    AddButton(IDOK, "OK", {88, 149, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {143, 149, 50, 14});
}

bool CTextStylesLibDialog::OnInitDialog() {
    // Starts each run with empty results, so nothing chosen or removed in an earlier run is
    // carried over.
    m_chosen.RemoveAll();
    m_removed.RemoveAll();
    m_removedAny = false;
    Refill();
    return true;
}

void CTextStylesLibDialog::Refill() {
    if (m_list == nullptr || m_library == nullptr) return;
    // Clearing the list also drops the selection, so callers must finish with IsSelected first.
    m_list->clear();
    for (int i = 0; i < m_library->GetSize(); ++i) m_list->addItem(QvText(m_library->GetAt(i).GetName()));
}

// Items are found by their exact name: a prefix search would take "Title 2" for "Title".
bool CTextStylesLibDialog::IsSelected(const std::string& name) const {
    if (m_list == nullptr) return false;
    const QString text = QvText(name);
    for (int row = 0; row < m_list->count(); ++row) {
        const QListWidgetItem* item = m_list->item(row);
        if (item->text() == text) return item->isSelected();
    }
    return false;
}

void CTextStylesLibDialog::SelectNames(const std::vector<std::string>& names) {
    if (m_list == nullptr) return;
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem* item = m_list->item(row);
        item->setSelected(std::any_of(names.begin(), names.end(),
                                      [&](const std::string& name) { return item->text() == QvText(name); }));
    }
}

void CTextStylesLibDialog::OnControlCommand(int id) {
    if (id != kRemove) {
        CDialog::OnControlCommand(id);
        return;
    }
    if (m_library == nullptr) return;
    // i stays put after a removal because the next style slides into its place. The style is
    // copied before RemoveAt, and the list is refilled only after the loop, since IsSelected still
    // reads the old rows.
    for (int i = 0; i < m_library->GetSize();) {
        const tagETextStyle style = m_library->GetAt(i);
        if (IsSelected(style.GetName())) {
            m_removed.Add(style);
            m_library->RemoveAt(i);
            m_removedAny = true;
        } else {
            ++i;
        }
    }
    Refill();
}

void CTextStylesLibDialog::OnOK() {
    // The chosen styles are collected in library order, not in the sorted order of the list.
    m_chosen.RemoveAll();
    if (m_library != nullptr) {
        for (int i = 0; i < m_library->GetSize(); ++i) {
            if (IsSelected(m_library->GetAt(i).GetName())) m_chosen.Add(m_library->GetAt(i));
        }
    }
    EndDialog(IDOK);
}

void CTextStylesLibDialog::OnCancel() {
    // Puts the removed styles back with Add, so the library object holds them again, though not
    // necessarily in their old order. The library file is not written here; OnLoadStyles saves
    // removals only after OK.
    if (m_library != nullptr) {
        for (int i = 0; i < m_removed.GetSize(); ++i) m_library->Add(m_removed.GetAt(i));
    }
    m_removed.RemoveAll();
    m_removedAny = false;
    EndDialog(IDCANCEL);
}

// ---- the text styles

CTextStylesDlg::TFontChooser CTextStylesDlg::SetFontChooser(TFontChooser chooser) {
    // Hands back the previous chooser so the caller can restore it later; passing an empty one
    // brings back the built-in dialogs.
    return std::exchange(FontChooser(), std::move(chooser));
}

CTextStylesDlg::TLibraryFactory CTextStylesDlg::SetLibraryFactory(TLibraryFactory factory) {
    return std::exchange(LibraryFactory(), std::move(factory));
}

CTextStylesDlg::CTextStylesDlg(CETextStyleMgr* target, std::string sampleText)
    : CDialog("Text style", 260, 150), m_target(target), m_sample(std::move(sampleText)) {
    // Emptied first so that working index i and m_targetIndex[i] start out as the same target
    // place. With a null target both stay empty, and the index checks in the handlers turn their
    // work into nothing.
    m_working.RemoveAll();
    if (m_target == nullptr) return;
    for (int i = 0; i < m_target->GetSize(); ++i) {
        m_working.Add(m_target->GetAt(i));
        m_targetIndex.push_back(i);
    }
}

void CTextStylesDlg::OnCreateControls() {
    AddStatic(-1, "Current style:", {7, 7, 120, 10});
    m_list = new QListWidget;
    m_list->setSortingEnabled(true);
    AddControl(kList, m_list, {7, 18, 120, 80});
    QObject::connect(m_list, &QListWidget::itemSelectionChanged, [this]() { OnSelectionChanged(); });
    AddButton(kAdd, "Add style...", {135, 18, 70, 14});
    AddButton(kModify, "Modify style...", {135, 36, 70, 14});
    AddButton(kDelete, "Delete style", {135, 54, 70, 14});
    AddButton(kSave, "Save Style...", {135, 72, 70, 14});
    AddButton(kLoad, "Load Styles...", {135, 90, 70, 14});
    AddStatic(-1, "Example:", {7, 102, 60, 10});
    m_example = new CTextCtrl;
    AddControl(kExample, m_example, {7, 113, 198, 30});
    AddButton(IDOK, "OK", {212, 7, 41, 14}, true);
    AddButton(IDCANCEL, "Cancel", {212, 25, 41, 14});
}

void CTextStylesDlg::OnDestroy() {
    m_list = nullptr;
    m_example = nullptr;
}

bool CTextStylesDlg::OnInitDialog() {
    // Relies on the working table still holding exactly what the constructor copied; a style added
    // before this point would be taken for an inherited one that has no m_targetIndex entry.
    m_lastInherited = m_working.GetSize() - 1;
    if (m_current < 0 || m_current >= m_working.GetSize()) m_current = 0;
    const int current = m_current;
    if (m_list != nullptr) {
        // Refilling must not reach OnSelectionChanged, which would take m_current from whatever
        // item is current halfway through.
        const QSignalBlocker quiet(m_list);
        m_list->clear();
        for (int w = 0; w < m_working.GetSize(); ++w) AddItem(w);
    }
    m_current = current;
    SelectWorkingStyle(m_current);
    if (m_locked) {
        EnableDlgItem(kList, false);
        EnableDlgItem(kAdd, false);
        EnableDlgItem(kDelete, false);
    }
    OnSelectionChanged();
    return true;
}

int CTextStylesDlg::AddItem(int working) {
    if (m_list == nullptr) return -1;
    auto* item = new QListWidgetItem(QvText(m_working.GetAt(working).GetName()));
    // Set before the item joins the list, so a handler never meets an item without its index. The
    // row is asked for afterwards because sorting decides where the item lands.
    item->setData(Qt::UserRole, working);
    m_list->addItem(item);
    return m_list->row(item);
}

int CTextStylesDlg::RowOfWorking(int working) const {
    if (m_list == nullptr) return -1;
    for (int row = 0; row < m_list->count(); ++row) {
        if (m_list->item(row)->data(Qt::UserRole).toInt() == working) return row;
    }
    return -1;
}

void CTextStylesDlg::SelectWorkingStyle(int working) {
    const int row = RowOfWorking(working);
    if (row >= 0) m_list->setCurrentRow(row);
    // Called even if the row was already current, when Qt sends no signal, so the example and
    // buttons are refreshed anyway.
    OnSelectionChanged();
}

void CTextStylesDlg::OnSelectionChanged() {
    // With no current item, m_current keeps its value.
    if (m_list != nullptr && m_list->currentItem() != nullptr) m_current = m_list->currentItem()->data(Qt::UserRole).toInt();
    UpdateExample();
    ApplyEnabling();
}

void CTextStylesDlg::UpdateExample() {
    if (m_example != nullptr) m_example->SetStyle(&m_working, m_current, m_sample);
}

void CTextStylesDlg::ApplyEnabling() {
    // The standard styles take the first kStandardCount places, so an index from there on is a
    // style of the user's own. The lock is tested here too, or the next selection change would
    // enable Delete again.
    const bool own = m_current >= CETextStyleMgr::kStandardCount;
    EnableDlgItem(kDelete, own && !m_locked);
    EnableDlgItem(kSave, own);
}

void CTextStylesDlg::OnControlCommand(int id) {
    switch (id) {
        case kAdd: OnAdd(); return;
        case kModify: OnModify(); return;
        case kDelete: DeleteCurrentStyle(); return;
        case kSave: OnSaveStyle(); return;
        case kLoad: OnLoadStyles(); return;
        default: CDialog::OnControlCommand(id);
    }
}

void CTextStylesDlg::OnModify() {
    if (m_current < 0 || m_current >= m_working.GetSize()) return;
    // The chooser works on a copy, so a cancel leaves the table as it was.
    tagETextStyle style = m_working.GetAt(m_current);
    const TFontChooser& chooser = FontChooser();
    if (!(chooser ? chooser(style, GetWindow()) : ChooseFontAndColour(style, GetWindow()))) return;
    tagETextStyle& target = m_working.ElementAt(m_current);
    // Only font and colour are taken over; the name can't change through this path.
    target.font = style.font;
    target.colour = style.colour;
    m_changed = true;
    UpdateExample();
}

// Asks again until the name is neither empty nor already used, ignoring case: with "Title" in the
// table, "title" is refused. The last entry is offered again each time, and Cancel gives false.
bool CTextStylesDlg::AskName(std::string& name) {
    CTextStylesNewDlg dialog;
    for (;;) {
        dialog.SetName(name);
        if (dialog.DoModal() != IDOK) return false;
        name = dialog.GetName();
        bool taken = name.empty();
        for (int w = 0; !taken && w < m_working.GetSize(); ++w) taken = SameIgnoringCase(m_working.GetAt(w).GetName(), name);
        if (!taken) return true;
    }
}

void CTextStylesDlg::OnAdd() {
    if (m_current < 0 || m_current >= m_working.GetSize()) return;
    // A new style starts as a copy of the current one. Font and colour are asked before the name,
    // and cancelling the font or the name adds nothing.
    tagETextStyle style = m_working.GetAt(m_current);
    const TFontChooser& chooser = FontChooser();
    if (!(chooser ? chooser(style, GetWindow()) : ChooseFontAndColour(style, GetWindow()))) return;
    std::string name;
    if (!AskName(name)) return;
    style.SetName(name);
    // m_changed is left alone here: an added style makes the target larger after OK, which
    // CTextStyleEditor::Run detects by comparing sizes.
    const int working = m_working.Add(style);
    AddItem(working);
    if (!m_locked) SelectWorkingStyle(working);
    OnSelectionChanged();
}

void CTextStylesDlg::DeleteCurrentStyle() {
    const int removed = m_current;
    if (removed < 0 || removed >= m_working.GetSize()) return;
    const std::string name = m_working.GetAt(removed).GetName();
    if (removed < CETextStyleMgr::kStandardCount) {
        QvMessageBox(kIdsStandard, WithName(kIdsStandard, name), qvmb::kIconWarning);
        return;
    }
    QvMessageBox(kIdsDeleteAsk, WithName(kIdsDeleteAsk, name), qvmb::kOk | qvmb::kIconWarning);
    m_changed = true;
    // An inherited style is noted by its target place before its entry is erased. With ten
    // inherited styles, deleting working index 7 puts 7 in m_deleted, leaves 0 to 6, 8 and 9 in
    // m_targetIndex and lowers m_lastInherited to 8; deleting index 7 again then notes 8. A style
    // added in this run just disappears, as the target never had it.
    if (removed <= m_lastInherited) {
        m_deleted.push_back(m_targetIndex[size_t(removed)]);
        m_targetIndex.erase(m_targetIndex.begin() + removed);
        --m_lastInherited;
    }
    m_working.RemoveAt(removed);
    if (m_list == nullptr) {
        m_current = std::min(removed, m_working.GetSize() - 1);
        return;
    }
    // Taking the item out moves the selection while the remaining items still carry old indices;
    // unblocked, OnSelectionChanged would read a wrong one.
    const QSignalBlocker quiet(m_list);
    // Found by the old index, so this has to precede the renumbering below.
    const int row = RowOfWorking(removed);
    delete m_list->takeItem(row);
    for (int r = 0; r < m_list->count(); ++r) {
        QListWidgetItem* item = m_list->item(r);
        const int working = item->data(Qt::UserRole).toInt();
        // Follows the shift in m_working: after index 7 is removed, the item marked 8 becomes 7.
        if (working > removed) item->setData(Qt::UserRole, working - 1);
    }
    // Selects the item that moved into the freed row, or the last one. Signals are still blocked,
    // hence the direct call after it.
    m_list->setCurrentRow(std::min(row, m_list->count() - 1));
    OnSelectionChanged();
}

// Opens the library anew for each save or load and gives null after telling the user about a
// damaged one; callers stop on null.
std::unique_ptr<CETextStyleLib> CTextStylesDlg::OpenLibrary() {
    std::unique_ptr<CETextStyleLib> library = LibraryFactory() ? LibraryFactory()() : std::make_unique<CETextStyleLib>();
    // A library file read only in part is never written over with less.
    if (library != nullptr && library->IsDamaged()) {
        QvMessageBox(kIdsDamagedLibrary, {}, qvmb::kIconWarning);
        return nullptr;
    }
    return library;
}

void CTextStylesDlg::OnSaveStyle() {
    if (m_current < 0 || m_current >= m_working.GetSize()) return;
    std::unique_ptr<CETextStyleLib> library = OpenLibrary();
    if (library == nullptr) return;
    const tagETextStyle& style = m_working.GetAt(m_current);
    const std::string name = style.GetName();
    const int found = library->FindByName(name.c_str());
    if (found < 0) {
        library->Add(style);
    } else {
        // Any answer but Yes leaves the library as it was, because nothing has been saved yet.
        if (QvMessageBox(kIdsOverwrite, WithName(kIdsOverwrite, name), qvmb::kYesNo | qvmb::kIconQuestion) != qvmb::kIdYes)
            return;
        library->SetAt(found, style);
    }
    // Saved at once, independently of this dialog's own OK, so a later Cancel doesn't take the
    // style out of the library again.
    if (!library->Save()) {
        QvMessageBox(kIdsLibraryNotWritten, {}, qvmb::kIconError);
        return;
    }
    QvMessageBox(kIdsAdded, WithName(kIdsAdded, name), qvmb::kIconInformation);
}

void CTextStylesDlg::OnLoadStyles() {
    std::unique_ptr<CETextStyleLib> library = OpenLibrary();
    if (library == nullptr) return;
    CTextStylesLibDialog dialog(library.get());
    const bool ok = dialog.DoModal() == IDOK;
    // Removals made in the library dialog are kept only when it ends with OK.
    if (ok && dialog.RemovedAny() && !library->Save()) QvMessageBox(kIdsLibraryNotWritten, {}, qvmb::kIconError);
    // A failed save above is reported but doesn't stop the load: the chosen styles are still
    // added.
    if (!ok) return;
    const int previous = m_current;
    const CETextStyleMgr& chosen = dialog.GetChosen();
    for (int i = 0; i < chosen.GetSize(); ++i) {
        // Skips a style that FindStyle already finds in the working table, including one added
        // earlier in this loop.
        if (m_working.FindStyle(chosen.GetAt(i)) >= 0) continue;
        AddItem(m_working.Add(chosen.GetAt(i)));
    }
    if (!m_locked) SelectWorkingStyle(previous);
    OnSelectionChanged();
}

void CTextStylesDlg::OnOK() {
    if (m_target != nullptr) {
        // Taken before anything is appended, since it is the place where the first added style
        // will land.
        const int appendedFrom = m_target->GetSize();
        for (int w = 0; w <= m_lastInherited && w < m_working.GetSize(); ++w)
            m_target->SetAt(m_targetIndex[size_t(w)], m_working.GetAt(w));
        // Styles added in this run go behind everything in the target, deleted places included, so
        // the places in m_deleted stay valid for the caller.
        for (int w = m_lastInherited + 1; w < m_working.GetSize(); ++w) m_target->Add(m_working.GetAt(w));
        // Turns the working index into a target index. With ten target styles, one of them deleted
        // and two added, m_lastInherited is 8 and working index 10 becomes 10 + (10 - 8 - 1) = 11,
        // the last place of the twelve.
        m_current = m_current <= m_lastInherited ? m_targetIndex[size_t(m_current)]
                                                  : appendedFrom + (m_current - m_lastInherited - 1);
    }
    EndDialog(IDOK);
}
