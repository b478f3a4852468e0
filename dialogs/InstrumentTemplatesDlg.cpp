/*
 * Shows a working copy of an instrument template table in a list with a colour strip beside it,
 * and lets one cell at a time be edited in place. Rows are drawn from the table, so the list items
 * carry no text, only the row's colour. A cell edit runs from StartCellEdit to StoreEdit or
 * EndEdit, and whatever changes the table or refills the lists stores it first. Picked colours
 * stay on the list items until OnOK copies them into the table. OnCancel ends the dialog without
 * that copy.
 */
#include "dialogs/InstrumentTemplatesDlg.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QColor>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QListWidgetItem>
#include <QModelIndex>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSize>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/InstrumentSettingsDlg.h"
#include "dialogs/QVColorDlg.h"
#include "platform/core/MessageBox.h"
#include "platform/qt/QtColour.h"
#include "platform/qt/QtText.h"
#include "score/tables/InstrumentNames.h"

namespace instrumenttemplatesdlg {

// Item data under this role is the row's colour as 0x00BBGGRR. It is the current value while the
// dialog is open; the table's own colour may lag behind it.
constexpr int kColourRole = Qt::UserRole;
constexpr unsigned kIdsTemplatesNotSaved = 63690;
// The table numbers drum name sets from 6, while the drop list counts from 0: set 7 is entry 1,
// "GM", and entry 5, "Custom", is set 11.
constexpr int kFirstDrumSet = 6;
// The position in this array is the name set number given to the table, so the order must not
// change: 0 is "GM", 5 is "Custom".
constexpr const char* kNameSetEntries[] = {"GM", "MT32", "RolandGS", "YamahaXG", "Numeric", "Custom"};
constexpr const char* kDrumSetEntries[] = {"None", "GM", "RolandGS", "YamahaXG", "Numeric", "Custom"};
constexpr uint32_t kDrumTextColour = 0x0000FF;  // red, 0x00BBGGRR

// Presses anywhere in the dialog store a running cell edit first.
class CEditStoringFilter : public QObject {
public:
    CEditStoringFilter(CInstrumentTemplatesDialog& dialog, QObject* parent) : QObject(parent), m_dialog(dialog) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CInstrumentTemplatesDialog& m_dialog;
};

}  // namespace instrumenttemplatesdlg

using namespace instrumenttemplatesdlg;

// The template list: its items carry the row colours; the rows are drawn from the working table.
class CVoiceColorsListBox : public QListWidget {
public:
    explicit CVoiceColorsListBox(CInstrumentTemplatesDialog& dialog) : m_dialog(dialog) {
        // RowAt takes the height of row 0 for every row, so the rows must stay equally tall.
        setUniformItemSizes(true);
        setSelectionMode(QAbstractItemView::SingleSelection);
        // Qt's own item editing stays off because the dialog lays its own editors over the cells.
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // Called after the list has scrolled. The dialog sets it to repaint the strip, whose bars
    // would otherwise stay beside the wrong rows.
    std::function<void()> scrolled;

protected:
    // The base class goes first so that the pressed row is current and Qt is done with the press
    // before the dialog opens an editor, which disables this list.
    void mousePressEvent(QMouseEvent* event) override {
        QListWidget::mousePressEvent(event);
        if (event->button() == Qt::LeftButton) m_dialog.OnListPress(event->position().toPoint());
    }
    void scrollContentsBy(int dx, int dy) override {
        QListWidget::scrollContentsBy(dx, dy);
        if (scrolled) scrolled();
    }

private:
    CInstrumentTemplatesDialog& m_dialog;
};

// The strip of colour bars beside the list, one per visible row.
class CVoiceColorsStatic : public QFrame {
public:
    CVoiceColorsStatic(CInstrumentTemplatesDialog& dialog, CVoiceColorsListBox& list) : m_dialog(dialog), m_list(list) {
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
    }
    // The row under a point of the strip; -1 when none.
    int RowAt(const QPoint& at) const {
        // The row is the first visible row plus the whole row heights above the point: with row 10
        // on top and rows 20 pixels high, y = 45 gives 10 + 2 = 12. An empty list has no positive
        // height and gives -1.
        const int height = m_list.sizeHintForRow(0);
        if (!rect().contains(at) || height <= 0) return -1;
        const QModelIndex top = m_list.indexAt(QPoint(1, 1));
        const int row = (top.isValid() ? top.row() : 0) + at.y() / height;
        return row < m_list.count() ? row : -1;
    }

protected:
    // Walks down from the first visible row and stops at the first one that would pass the strip's
    // lower edge, so a partly visible last row gets no bar.
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        const QModelIndex top = m_list.indexAt(QPoint(1, 1));
        for (int row = top.isValid() ? top.row() : 0; row < m_list.count(); ++row) {
            const QRect item = m_list.visualItemRect(m_list.item(row));
            // The strip and the list's viewport are different widgets with their own frames, so
            // the row's position goes through global coordinates to line the bar up with the row.
            const QPoint origin = mapFromGlobal(m_list.viewport()->mapToGlobal(item.topLeft()));
            const int bottom = origin.y() + item.height();
            if (bottom > height()) break;
            const QRect bar(QPoint(4, origin.y() + 3), QPoint(width() - 5, bottom));
            painter.fillRect(bar, QvColour(m_dialog.GetRowColour(row)));
        }
        // The base class opens its own painter on this widget to draw the frame, and Qt allows
        // only one at a time, so this one has to end first.
        painter.end();
        QFrame::paintEvent(event);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) m_dialog.OnStripPress(event->position().toPoint(), false);
    }
    // Qt delivers an ordinary press before the double-click, so the row is already selected when
    // this opens the colour dialog.
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) m_dialog.OnStripPress(event->position().toPoint(), true);
    }

private:
    CInstrumentTemplatesDialog& m_dialog;
    CVoiceColorsListBox& m_list;
};

namespace instrumenttemplatesdlg {

// Draws a row's cells, each clipped to its column; drum templates in red.
class CRowDelegate : public QStyledItemDelegate {
public:
    CRowDelegate(const CInstrumentTemplatesDialog& dialog, QObject* parent) : QStyledItemDelegate(parent), m_dialog(dialog) {}

    // Four pixels more than the font height: a 16 pixel font gives 20 pixel rows. The text starts
    // 2 pixels down, which leaves 2 below it.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return QSize(option.rect.width(), option.fontMetrics.height() + 4);
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        const QPalette& palette = option.palette;
        painter->fillRect(option.rect, selected ? palette.color(QPalette::Highlight) : palette.color(QPalette::Button));
        const int row = index.row();
        const bool drum = m_dialog.IsDrumRow(row);
        for (int column = 0; column < 4; ++column) {
            const std::string text = m_dialog.GetCellText(row, column);
            if (text.empty()) continue;
            int left = 0, right = 0;
            m_dialog.ColumnSpan(column, left, right);
            // Two pixels of padding on either side: a column from 100 to 150 has its text between
            // 102 and 148. The clip below keeps long names out of the next column.
            const QRect cell(option.rect.left() + left + 2, option.rect.top() + 2, right - left - 4, option.rect.height() - 2);
            QColor colour = selected ? palette.color(QPalette::HighlightedText) : QColor(Qt::black);
            // On a selected row the highlight's text colour wins over the red, which keeps the
            // text readable on the highlight.
            if (drum && column < 3 && !selected) colour = QvColour(kDrumTextColour);
            painter->save();
            painter->setClipRect(cell);
            painter->setPen(colour);
            painter->drawText(cell, Qt::AlignLeft | Qt::AlignTop, QvText(text));
            painter->restore();
        }
        if ((option.state & QStyle::State_HasFocus) != 0) {
            painter->save();
            painter->setPen(QPen(palette.color(QPalette::WindowText), 1, Qt::DotLine));
            // A one pixel pen draws the right and bottom lines just outside the rectangle's size,
            // so it is shrunk by one to stay within the row.
            painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
            painter->restore();
        }
    }

private:
    const CInstrumentTemplatesDialog& m_dialog;
};

// Returns false so that the press still takes its normal course after the edit is stored. Without
// a running edit StoreEdit does nothing.
bool CEditStoringFilter::eventFilter(QObject*, QEvent* event) {
    // Presses on the dialog itself, and those a disabled list passes on to it.
    if (event->type() == QEvent::MouseButtonPress) m_dialog.StoreEdit();
    return false;
}

}  // namespace instrumenttemplatesdlg

using namespace instrumenttemplatesdlg;

// The table is copied, so the caller's table stays as it was whatever is edited here. With null
// ports the dialog still works, but its Instrument Settings button is disabled.
CInstrumentTemplatesDialog::CInstrumentTemplatesDialog(const CInstrumentTemplateTable& table, CMidiPortManager* ports)
    : CDialog("Instrument Templates", 352, 196), m_table(table), m_ports(ports) {}

// Positions are in dialog units. The headings use the same kColumnEdges as ColumnSpan, so
// headings, cells and editors move together when an edge changes.
void CInstrumentTemplatesDialog::OnCreateControls() {
    constexpr int listX = 27, listY = 18, listW = 250, listH = 136;
    AddStatic(kHeadingName, "Name", {listX, 7, 60, 9});
    AddStatic(kHeadingAbbreviation, "Abbr", {listX + kColumnEdges[0], 7, 38, 9});
    AddStatic(kHeadingInstrument, "Instrument", {listX + kColumnEdges[1], 7, 70, 9});
    AddStatic(kHeadingTranspose, "Transpose", {listX + kColumnEdges[2], 7, 46, 9});
    m_list = new CVoiceColorsListBox(*this);
    // A view does not take ownership of its delegate, so the list is made its parent and deletes
    // it.
    m_list->setItemDelegate(new CRowDelegate(*this, m_list));
    AddControl(kList, m_list, {listX, listY, listW, listH});
    m_strip = new CVoiceColorsStatic(*this, *m_list);
    AddControl(kStrip, m_strip, {7, listY, 18, listH});
    m_list->scrolled = [this]() {
        if (m_strip != nullptr) m_strip->update();
    };
    QObject::connect(m_list, &QListWidget::currentRowChanged, [this](int) {
        if (m_strip != nullptr) m_strip->update();
    });

    // The in-place editors, hidden until a cell is edited.
    QLineEdit* edit = AddEdit(kCellEdit, {0, 0, 80, 12});
    // Only a starting value: StartCellEdit sets the limit again for the column being edited.
    edit->setMaxLength(TInstrumentTemplate::kAbbreviationSize - 1);
    edit->hide();
    AddDropList(kProgramList, {0, 0, 80, 12})->hide();
    AddDropList(kKeyList, {0, 0, 80, 12})->hide();
    QComboBox* transpose = AddDropList(kTransposeList, {0, 0, 46, 12});
    // The inclusive bound gives one entry for zero besides those on either side of it: a limit of
    // 12 would make 25 entries. EntryOfTransposition must remain the inverse of
    // TranspositionOfEntry, as cells are opened with one and stored with the other.
    for (int entry = 0; entry <= 2 * kMaxTransposition; ++entry)
        transpose->addItem(QString::number(TranspositionOfEntry(entry)));
    transpose->hide();

    AddStatic(-1, "Instrument names:", {listX, 160, 66, 9});
    QComboBox* names = AddDropList(kNameSetList, {listX + 68, 158, 70, 12});
    for (const char* entry : kNameSetEntries) names->addItem(QString::fromLatin1(entry));
    AddStatic(kDrumSetLabel, "&Drum Set", {listX + 144, 160, 34, 9})->hide();
    QComboBox* drums = AddDropList(kDrumSetList, {listX + 180, 158, 70, 12});
    for (const char* entry : kDrumSetEntries) drums->addItem(QString::fromLatin1(entry));
    drums->hide();
    AddCheckBox(kSaveAsDefaults, "Apply these settings in for all future files", {listX, 176, 200, 10});

    AddButton(IDOK, "OK", {286, 18, 59, 14}, true);
    AddButton(IDCANCEL, "Cancel", {286, 35, 59, 14});
    AddButton(kAdd, "&Add", {286, 60, 59, 14});
    AddButton(kDefault, "&Default", {286, 77, 59, 14});
    AddButton(kResetDefault, "&Reset Default", {286, 94, 59, 14});
    AddButton(kInstrumentSettings, "&Instrument Settings", {286, 119, 59, 14});
}

bool CInstrumentTemplatesDialog::OnInitDialog() {
    m_editColumn = m_editRow = -1;
    m_selected = false;
    m_selectedName.clear();
    // A set number outside the list is shown as the nearest entry; the table keeps its own value.
    if (auto* names = dynamic_cast<QComboBox*>(GetDlgItem(kNameSetList)))
        names->setCurrentIndex(std::clamp(m_table.GetInstrumentNameSet(), 0, 5));
    if (auto* drums = dynamic_cast<QComboBox*>(GetDlgItem(kDrumSetList)))
        drums->setCurrentIndex(std::clamp(m_table.GetDrumNameSet() - kFirstDrumSet, 0, 5));
    UpdateAddButton();
    EnableDlgItem(kInstrumentSettings, m_ports != nullptr);
    // With an empty table this yields row 0, which FillList ignores because it is not below the
    // item count.
    FillList(std::clamp(m_initialRow, 0, std::max(0, m_table.GetCount() - 1)));
    FillNameLists();
    // The filter is a child of the window and goes with it.
    GetWindow()->installEventFilter(new CEditStoringFilter(*this, GetWindow()));
    // Comes last because it opens an editor at once and needs the filled list for its position.
    if (m_addOnOpening) AddTemplate();
    return true;
}

// The controls go with the window, so the pointers are cleared and the methods that test them
// become harmless. The m_selected fields stay, for GetSelectedTemplateName after the dialog has
// closed.
void CInstrumentTemplatesDialog::OnDestroy() {
    m_list = nullptr;
    m_strip = nullptr;
    m_editColumn = m_editRow = -1;
}

// Rebuilds one item per template, taking the colours from the table. Colours picked in the list
// but not yet copied to the table are replaced, so this belongs after the table itself has been
// set or loaded.
void CInstrumentTemplatesDialog::FillList(int selection) {
    if (m_list == nullptr) return;
    // The top row is remembered to keep the scroll position. It is -1 for an empty list, which the
    // test below skips.
    const int top = m_list->indexAt(QPoint(1, 1)).row();
    // Keeps currentRowChanged from firing while the rows are incomplete; the strip is repainted
    // once at the end instead.
    const QSignalBlocker block(m_list);
    m_list->setUpdatesEnabled(false);
    std::vector<uint32_t> colours;
    for (int row = 0; row < m_table.GetCount(); ++row) colours.push_back(m_table.GetTemplate(row)->colour);
    m_list->clear();
    for (uint32_t colour : colours) {
        auto* item = new QListWidgetItem;
        item->setData(kColourRole, colour);
        m_list->addItem(item);
    }
    if (selection >= 0 && selection < m_list->count()) m_list->setCurrentRow(selection);
    if (top > 0 && top < m_list->count()) m_list->scrollToItem(m_list->item(top), QAbstractItemView::PositionAtTop);
    m_list->setUpdatesEnabled(true);
    if (m_strip != nullptr) m_strip->update();
}

// Entry n is program or key n, so the entry index can be stored in a template as it is. Clearing a
// list loses its selected entry, so a running edit has to be stored before this is called.
void CInstrumentTemplatesDialog::FillNameLists() {
    if (auto* programs = dynamic_cast<QComboBox*>(GetDlgItem(kProgramList))) {
        programs->clear();
        for (unsigned n = 0; n < 128; ++n)
            programs->addItem(QvText(GetInstrumentName(n, m_table.GetInstrumentNameSet())));
    }
    if (auto* keys = dynamic_cast<QComboBox*>(GetDlgItem(kKeyList))) {
        keys->clear();
        for (unsigned n = 0; n < 128; ++n)
            keys->addItem(QvText(GetInstrumentOrDrumName(n, m_table.GetDrumNameSet())));
    }
}

void CInstrumentTemplatesDialog::UpdateAddButton() { EnableDlgItem(kAdd, m_table.GetCount() < CInstrumentTemplateTable::kCapacity); }

bool CInstrumentTemplatesDialog::IsDrumRow(int row) const {
    const TInstrumentTemplate* t = m_table.GetTemplate(row);
    return t != nullptr && t->drum != 0;
}

std::string CInstrumentTemplatesDialog::GetCellText(int row, int column) const {
    const TInstrumentTemplate* t = m_table.GetTemplate(row);
    if (t == nullptr) return {};
    switch (column) {
        case kColumnName: return t->GetName();
        case kColumnAbbreviation: return t->GetAbbreviation();
        case kColumnInstrument:
            // For a drum template the program field holds the key number. The mask keeps the name
            // lookup within 0-127: 130 is looked up as 2.
            return t->drum != 0 ? GetInstrumentOrDrumName(static_cast<unsigned>(t->program & 0x7F), m_table.GetDrumNameSet())
                                : GetInstrumentName(static_cast<unsigned>(t->program & 0x7F), m_table.GetInstrumentNameSet());
        case kColumnTranspose: return t->drum != 0 ? std::string() : std::to_string(t->transposition);
        default: return {};
    }
}

// The three edges are the inner borders, in dialog units, converted to pixels: column 1 runs from
// edge 0 to edge 1, column 0 starts at 0 and column 3 takes the rest of the viewport. Drawing, hit
// testing and editor placement all rely on this one result.
void CInstrumentTemplatesDialog::ColumnSpan(int column, int& left, int& right) const {
    const int width = m_list != nullptr ? m_list->viewport()->width() : 0;
    auto edge = [this](int i) { return MapDialogRect({kColumnEdges[i], 0, 0, 0}).x(); };
    left = column <= 0 ? 0 : edge(std::min(column, 3) - 1);
    right = column >= 3 ? width : edge(column);
}

// The right edge is exclusive, so a point on a border belongs to the column to its right. Whatever
// the first three columns don't hold counts as Transpose.
int CInstrumentTemplatesDialog::ColumnAt(int x) const {
    for (int column = 0; column < 3; ++column) {
        int left = 0, right = 0;
        ColumnSpan(column, left, right);
        if (x >= left && x < right) return column;
    }
    return kColumnTranspose;
}

// Reads the list item rather than the table, so a newly picked colour shows at once. A row without
// an item gives 0, black.
uint32_t CInstrumentTemplatesDialog::GetRowColour(int row) const {
    const QListWidgetItem* item = m_list != nullptr ? m_list->item(row) : nullptr;
    return item != nullptr ? item->data(kColourRole).toUInt() : 0;
}

void CInstrumentTemplatesDialog::SetRowColour(int row, uint32_t colour) {
    QListWidgetItem* item = m_list != nullptr ? m_list->item(row) : nullptr;
    if (item == nullptr) return;
    item->setData(kColourRole, colour);
    if (m_strip != nullptr) m_strip->update();
}

// Start, store and end of an edit each ask here for the editor, so the row's drum flag must not
// change in between, or a different control would be read and hidden. Null means the cell can't be
// edited, as with a drum's transposition.
QWidget* CInstrumentTemplatesDialog::EditorOf(int column, int row) const {
    switch (column) {
        case kColumnName:
        case kColumnAbbreviation: return GetDlgItem(kCellEdit);
        case kColumnInstrument: return GetDlgItem(IsDrumRow(row) ? kKeyList : kProgramList);
        case kColumnTranspose: return IsDrumRow(row) ? nullptr : GetDlgItem(kTransposeList);
        default: return nullptr;
    }
}

// Opens the editor for a cell, filled with its current value. Returns false and changes nothing
// when an edit is running, the row has no template or the cell has no editor.
bool CInstrumentTemplatesDialog::StartCellEdit(int row, int column) {
    if (m_list == nullptr || IsEditing()) return false;
    const TInstrumentTemplate* t = m_table.GetTemplate(row);
    QWidget* editor = t != nullptr ? EditorOf(column, row) : nullptr;
    if (editor == nullptr) return false;
    if (m_list->currentRow() != row) m_list->setCurrentRow(row);
    if (auto* edit = dynamic_cast<QLineEdit*>(editor)) {
        const bool name = column == kColumnName;
        edit->setMaxLength(static_cast<int>((name ? TInstrumentTemplate::kNameSize : TInstrumentTemplate::kAbbreviationSize) - 1));
        edit->setText(QvText(name ? t->GetName() : t->GetAbbreviation()));
        edit->selectAll();
    } else if (auto* combo = dynamic_cast<QComboBox*>(editor)) {
        // A value outside the list opens on the nearest entry: program 200 shows entry 127, and
        // storing the edit then writes 127.
        const int entry = column == kColumnTranspose ? EntryOfTransposition(t->transposition) : t->program;
        combo->setCurrentIndex(std::clamp(entry, 0, combo->count() - 1));
    }
    // Over the cell: its column across the row, 2 pixels taller above and below, 2 pixels left.
    int left = 0, right = 0;
    ColumnSpan(column, left, right);
    const QRect item = m_list->visualItemRect(m_list->item(row));
    const QPoint origin = m_list->viewport()->mapTo(GetWindow(), QPoint(left, item.top()));
    QRect cell(origin.x() - 2, origin.y() - 2, right - left - 1, item.height() + 4);
    // A drop list may need more height than a text row, so it gets at least its preferred height.
    if (dynamic_cast<QComboBox*>(editor) != nullptr) cell.setHeight(std::max(cell.height(), editor->sizeHint().height()));
    editor->setGeometry(cell);
    m_editColumn = column;
    m_editRow = row;
    editor->show();
    editor->raise();
    editor->setFocus();
    // Disabled only after the editor has the focus, since Qt moves the focus on when a focused
    // widget is disabled. While disabled, the list passes presses on to the dialog, where the
    // event filter stores the edit.
    m_list->setEnabled(false);
    m_list->clearSelection();
    EnableDlgItem(kAdd, false);
    return true;
}

// Writes the editor's value to the template and closes the editor. Returns true when an edit was
// running, which OnOK uses to tell whether it has already done its work.
bool CInstrumentTemplatesDialog::StoreEdit() {
    if (!IsEditing()) return false;
    TInstrumentTemplate* t = m_table.GetTemplate(m_editRow);
    QWidget* editor = EditorOf(m_editColumn, m_editRow);
    if (t != nullptr && editor != nullptr) {
        if (auto* edit = dynamic_cast<QLineEdit*>(editor)) {
            const std::string text = QvFromQt(edit->text());
            if (m_editColumn == kColumnName) t->SetName(text);
            else t->SetAbbreviation(text);
        } else if (auto* combo = dynamic_cast<QComboBox*>(editor); combo != nullptr && combo->currentIndex() >= 0) {
            // A transposition must be converted from its entry, while a program or key number is
            // the entry index itself.
            if (m_editColumn == kColumnTranspose) t->transposition = static_cast<int16_t>(TranspositionOfEntry(combo->currentIndex()));
            else t->program = static_cast<int16_t>(combo->currentIndex());
        }
    }
    // Must follow the writing above, because it resets the row and column that say which editor
    // and template are meant.
    EndEdit();
    return true;
}

// Closes the editor without storing. StoreEdit calls it after writing the value; OnCancel calls it
// directly, which drops the typed value.
void CInstrumentTemplatesDialog::EndEdit() {
    if (!IsEditing()) return;
    const int row = m_editRow;
    // The editor is looked up before the fields are reset, as they are what identifies it.
    if (QWidget* editor = EditorOf(m_editColumn, m_editRow)) editor->hide();
    m_editColumn = m_editRow = -1;
    if (m_list == nullptr) return;
    m_list->setEnabled(true);
    if (QListWidgetItem* item = m_list->item(row)) {
        item->setData(kColourRole, item->data(kColourRole));  // redrawn with its new text
        m_list->setCurrentRow(row);
    }
    m_list->viewport()->update();
    m_list->setFocus();
    // Add was disabled for the edit; it comes back only if the table still has room.
    UpdateAddButton();
    if (m_strip != nullptr) m_strip->update();
}

void CInstrumentTemplatesDialog::OnListPress(const QPoint& inList) {
    if (m_list == nullptr || IsEditing()) return;
    const QModelIndex index = m_list->indexAt(inList);
    if (!index.isValid()) return;
    StartCellEdit(index.row(), ColumnAt(inList.x()));
}

void CInstrumentTemplatesDialog::OnStripPress(const QPoint& inStrip, bool doubleClick) {
    if (m_strip == nullptr || m_list == nullptr) return;
    // The window's filter doesn't see presses that the strip handles itself, so the edit is stored
    // here. It must come before the new row is selected, because ending the edit selects the
    // edited row again.
    StoreEdit();
    const int row = m_strip->RowAt(inStrip);
    if (row < 0) return;
    m_list->setFocus();
    m_list->setCurrentRow(row);
    if (!doubleClick) return;
    CQVColorDlg colours(GetRowColour(row), GetWindow());
    // The colour goes to the list item only, and a cancelled colour dialog leaves it as it was.
    if (colours.DoModal()) SetRowColour(row, colours.GetColor());
}

// Appends a template and opens its name for editing. Does nothing when the table is full or the
// list does not exist.
void CInstrumentTemplatesDialog::AddTemplate() {
    if (m_table.GetCount() >= CInstrumentTemplateTable::kCapacity || m_list == nullptr) return;
    StoreEdit();
    const int row = m_table.AddTemplate();
    if (row < 0) return;
    TInstrumentTemplate& t = *m_table.GetTemplate(row);
    // The abbreviation starts as the first three characters of the name the table gave: "Template"
    // would give "Tem". A shorter name is taken whole.
    t.SetAbbreviation(t.GetName().substr(0, 3));
    t.drum = 0;
    // One item is appended instead of calling FillList, which would overwrite colours picked since
    // the last fill. This relies on the new template being the last row of the table.
    auto* item = new QListWidgetItem;
    item->setData(kColourRole, 0u);
    m_list->addItem(item);
    m_list->setCurrentRow(row);
    m_list->scrollToItem(item);
    if (m_strip != nullptr) m_strip->update();
    StartCellEdit(row, kColumnName);
}

// Loads into a copy and takes it over only on success, so a failed load leaves the working table
// whole.
bool CInstrumentTemplatesDialog::LoadInto(bool factory) {
    CInstrumentTemplateTable loaded = m_table;
    const bool ok = factory ? loaded.LoadFactoryFile() : LoadUserInstrumentTemplates(loaded);
    if (ok) m_table = loaded;
    return ok;
}

void CInstrumentTemplatesDialog::OnControlCommand(int id) {
    switch (id) {
        case kAdd: AddTemplate(); return;
        case kDefault:
        case kResetDefault: {
            // The edit has to end before the table is replaced, as its row may not exist
            // afterwards.
            StoreEdit();
            // The working table only: the user's file is written when the dialog ends with the
            // box checked.
            if (id == kResetDefault || !LoadInto(false)) LoadInto(true);
            // The current row is kept if the loaded table still has it, else the first is taken:
            // row 12 of a table that now has 10 rows becomes row 0.
            const int previous = m_list != nullptr ? m_list->currentRow() : 0;
            FillList(previous >= 1 && previous < m_table.GetCount() ? previous : 0);
            FillNameLists();
            UpdateAddButton();
            if (auto* names = dynamic_cast<QComboBox*>(GetDlgItem(kNameSetList)))
                names->setCurrentIndex(std::clamp(m_table.GetInstrumentNameSet(), 0, 5));
            if (auto* drums = dynamic_cast<QComboBox*>(GetDlgItem(kDrumSetList)))
                drums->setCurrentIndex(std::clamp(m_table.GetDrumNameSet() - kFirstDrumSet, 0, 5));
            return;
        }
        case kNameSetList:
        case kDrumSetList: {
            StoreEdit();
            auto* combo = dynamic_cast<QComboBox*>(GetDlgItem(id));
            const int index = combo != nullptr ? combo->currentIndex() : -1;
            if (index < 0) return;
            // Changes only which names are shown; the templates keep their program numbers.
            // Repainting is enough for the rows, because their text is looked up while drawing.
            if (id == kNameSetList) m_table.SetInstrumentNameSet(index);
            else m_table.SetDrumNameSet(index + kFirstDrumSet);
            FillNameLists();
            if (m_list != nullptr) m_list->viewport()->update();
            return;
        }
        case kInstrumentSettings:
            if (m_ports == nullptr) return;
            StoreEdit();
            EditInstrumentSettings(*m_ports);
            // The custom names may have changed.
            FillNameLists();
            if (m_list != nullptr) m_list->viewport()->update();
            return;
        default: CDialog::OnControlCommand(id);
    }
}

void CInstrumentTemplatesDialog::OnOK() {
    // OK during an edit only stores the cell and leaves the dialog open; the next OK closes it.
    if (StoreEdit()) return;
    // Must come before the save below, which writes the table, and before the window with its list
    // items is gone.
    for (int row = 0; row < m_table.GetCount(); ++row) m_table.GetTemplate(row)->colour = GetRowColour(row);
    const int selected = m_list != nullptr ? m_list->currentRow() : -1;
    m_selected = selected >= 0 && selected < m_table.GetCount();
    // The name is copied now because the list can no longer be asked once the dialog has closed.
    m_selectedName = m_selected ? m_table.GetName(selected) : std::string();
    // The score takes the table even when the user's file cannot be written; the failure is said.
    if (IsDlgButtonChecked(kSaveAsDefaults) && !SaveUserInstrumentTemplates(m_table))
        QvMessageBox(kIdsTemplatesNotSaved, {}, qvmb::kIconError);
    EndDialog(IDOK);
}

// Cancel during an edit drops only that edit; the next Cancel closes the dialog.
void CInstrumentTemplatesDialog::OnCancel() {
    if (IsEditing()) {
        EndEdit();
        return;
    }
    EndDialog(IDCANCEL);
}

// True only after an OK with a row selected. Otherwise the caller's string is left untouched.
bool CInstrumentTemplatesDialog::GetSelectedTemplateName(std::string& name) const {
    if (m_selected) name = m_selectedName;
    return m_selected;
}
