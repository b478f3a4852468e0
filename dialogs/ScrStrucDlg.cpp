/*
 * Shows a score's structure as linked columns of documents, score parts, parts and voices, and
 * lets the user rearrange it by mouse, buttons and menus. All editing works on m_edited, which
 * OnInitDialog fills from m_structure; OnOK copies it back once the checks pass. The diagram
 * paints straight from m_edited, so a handler that changes it must also bring the row count,
 * scroll bar, picture and buttons up to date. Pixels, cells and list positions are separate
 * coordinates: HitTest turns a point into a cell, and the model turns a cell into an item's
 * position. Commands that reshape the lists find items again by id, as an index may shift.
 */
#include "dialogs/ScrStrucDlg.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QColor>
#include <QFrame>
#include <QPalette>
#include <QPen>
#include <QPoint>
#include <QSize>
#include <QApplication>
#include <QCursor>
#include <QFont>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "dialogs/CheckedMessageBox.h"
#include "edit/ProgramProperties.h"
#include "edit/PropertiesOwner.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/qt/QtText.h"

namespace scrstruc {

using TPosition = CScrStrucModel::TPosition;
using TCell = CScrStrucModel::TCell;

// OnOK adds a check's code less one to this id, so the messages for the codes must follow one
// another from here: code 1 gives 1152 and code 4 gives 1155.
constexpr unsigned kIdsNoParent = 1152;
constexpr unsigned kIdsDerivedFrom = 1158;
constexpr unsigned kIdsDerivedFromRemoved = 1159;
constexpr unsigned kIdsInserted = 1160;
constexpr unsigned kIdsChildOf = 1161;
constexpr unsigned kIdsHasNoParent = 1162;
constexpr unsigned kIdsOriginal = 1163;
constexpr unsigned kIdsMixingNotice = 1164;
constexpr unsigned kIdsDoNotDisplay = 124;
constexpr unsigned kIdsAppTitle = 57344;
constexpr unsigned kIdsSuperSystem = 24722;

const QColor kFill(240, 255, 240);
const QColor kSelectedFill(240, 240, 255);
const QColor kSelectedEdge(0, 0, 255);

// Several names become one line: "Flute" and "Oboe" give "Flute / Oboe". An empty list gives an
// empty text.
std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i != 0) text += " / ";
        text += names[i];
    }
    return text;
}

// The loaded string is itself the format, so it must hold just one string conversion. The buffer
// has room for the whole format and the whole argument, so neither gets cut.
std::string Formatted(unsigned id, const std::string& argument) {
    const std::string format = QvLoadString(id);
    std::vector<char> buffer(format.size() + argument.size() + 16);
    std::snprintf(buffer.data(), buffer.size(), format.c_str(), argument.c_str());
    return buffer.data();
}

// Here the string must hold one int conversion. The 24 spare bytes cover the longest int, a sign
// and ten digits, with the terminator.
std::string FormattedInt(unsigned id, int argument) {
    const std::string format = QvLoadString(id);
    std::vector<char> buffer(format.size() + 24);
    std::snprintf(buffer.data(), buffer.size(), format.c_str(), argument);
    return buffer.data();
}

// Red sits in the lowest byte, then green, then blue, so 0x0000FF is pure red. QRgb has red and
// blue the other way round, which is why the value cannot be given to QColor as it is.
QColor ScrStrucColour(uint32_t colour) {
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

// With Shift and Ctrl both held the result equals neither constant, so comparisons with == treat
// it as a plain click, while the bit test for Ctrl in OnLButtonDown still sees it.
unsigned KeysOf(Qt::KeyboardModifiers modifiers) {
    unsigned keys = 0;
    if (modifiers & Qt::ShiftModifier) keys |= CScrStrucDlg::kShift;
    if (modifiers & Qt::ControlModifier) keys |= CScrStrucDlg::kCtrl;
    return keys;
}

// One hook serves all dialogs of the program. While it is empty, RunMenu shows the real menu.
// Being local to the function, it is built on first use, whichever caller comes first.
CScrStrucDlg::TMenuHook& MenuHook() {
    static CScrStrucDlg::TMenuHook hook;
    return hook;
}

}  // namespace scrstruc

using namespace scrstruc;

// ---- the diagram

TCell CScrStrucCtrl::HitTest(int x, int y) const {
    // Column and row are filled independently, so a point between two columns still yields its row
    // with column -1. Callers test both halves before they look for an item.
    TCell cell{-1, -1};
    if (m_columnWidth <= 0) return cell;
    const int column = x / m_columnWidth;
    // The last kLinkRoom pixels of a column belong to the link lines and hit nothing. With a width
    // of 100 and a link room of 20, x = 179 is in column 1 and x = 180 in none. Division rounds
    // towards zero, so x = -5 would pass for column 0 without the test for x > 0.
    if (m_model != nullptr && x > 0 && x < (column + 1) * m_columnWidth - kLinkRoom &&
        column < m_model->GetVisibleColumns())
        cell.first = column;
    // Adding the offset makes the row count from the top of the diagram, not of the view. During a
    // drag the pointer can be above the window; a negative sum would be rounded to row 0, so it
    // keeps row -1 instead.
    if (y + GetScrollOffset() >= 0) cell.second = (y + GetScrollOffset()) / kRowHeight;
    return cell;
}

QRect CScrStrucCtrl::BoxOf(int column, int index) const {
    const TScrStrucItem* item = m_model != nullptr ? m_model->Item({column, index}) : nullptr;
    if (item == nullptr) return {};
    const int left = column * m_columnWidth;
    const int right = left + m_columnWidth - kLinkRoom;
    const int top = item->row * kRowHeight;
    // The names decide the rows an item covers, as they do for hit testing and arranging.
    const int bottom = top + item->Span() * kRowHeight;
    // A QRect made from two corners includes both, so right() and bottom() are the last pixels
    // inside. With a column width of 100 and a link room of 20, a box in column 0 runs from 1 to
    // 78.
    return QRect(QPoint(left + 1, top + 1 - GetScrollOffset()), QPoint(right - 2, bottom - 2 - GetScrollOffset()));
}

std::string CScrStrucCtrl::ShownName(int column, int index, int k) const {
    const TScrStrucItem* item = m_model != nullptr ? m_model->Item({column, index}) : nullptr;
    if (item == nullptr || k < 0 || k >= item->Span()) return {};
    const std::string& name = item->names[size_t(k)];
    // Read from a score (a source of its own), and its document's only score part.
    if (column != CScrStrucModel::kScoreParts || !name.empty() || item->Span() != 1 || item->sources.empty() ||
        item->sources.front() < 0 || item->parent < 0)
        return name;
    // What gets this far is a single unnamed line with a source and a parent. The count includes
    // the item itself, so 1 means it has no sibling; with two score parts under one document, both
    // keep their empty name.
    const auto& siblings = m_model->Column(column).items;
    const auto shared = std::count_if(siblings.begin(), siblings.end(),
                                      [item](const TScrStrucItem& other) { return other.parent == item->parent; });
    return shared == 1 ? QvLoadString(kIdsSuperSystem) : name;
}

void CScrStrucCtrl::Paint(QPainter& painter, const QSize& size, bool erase) const {
    if (erase) painter.fillRect(QRect(QPoint(0, 0), size), QApplication::palette().color(QPalette::Base));
    if (m_model == nullptr) return;
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    font.setWeight(QFont::Light);
    painter.setFont(font);
    const QColor text = QApplication::palette().color(QPalette::WindowText);
    const int visible = m_model->GetVisibleColumns();
    for (int c = 0; c < visible; ++c) {
        const auto& items = m_model->Column(c).items;
        for (int i = 0; i < static_cast<int>(items.size()); ++i) {
            const TScrStrucItem& item = items[size_t(i)];
            const QRect box = BoxOf(c, i);
            // Boxes wholly above or below the view are skipped. The links further down are not,
            // since a line can cross the view while both of its boxes lie outside.
            if (box.bottom() + 1 <= 0 || box.top() >= size.height()) continue;
            // The edge colour is laid down first, one pixel wider all round, and the box drawn
            // over it leaves only the rim showing.
            if (item.IsSelected()) painter.fillRect(box.adjusted(-1, -1, 1, 1), kSelectedEdge);
            painter.setPen(text);
            painter.setBrush(item.IsSelected() ? kSelectedFill : kFill);
            painter.drawRect(box);
            // The clip keeps a long name from running out of its box. Without the save and restore
            // around it, the clip and the item's own text colour would carry over to whatever is
            // painted next.
            painter.save();
            painter.setClipRect(box.adjusted(0, 0, -2, 0));
            // kWindowText is a marker, not a colour, so it has to be caught before the value is
            // unpacked into red, green and blue.
            painter.setPen(item.colour == TScrStrucItem::kWindowText ? text : ScrStrucColour(item.colour));
            for (int k = 0; k < item.Span(); ++k) {
                const QRect line(box.left() + 2, box.top() + 1 + k * kRowHeight, box.width() - 4, kRowHeight);
                painter.drawText(line, Qt::AlignLeft | Qt::AlignTop, QvText(ShownName(c, i, k)));
            }
            painter.restore();
        }
    }
    // The links: from the middle of a box's left edge to its parent's right edge.
    for (int c = 1; c < visible; ++c) {
        const auto& items = m_model->Column(c).items;
        for (int i = 0; i < static_cast<int>(items.size()); ++i) {
            const TPosition parent = m_model->FindParent(c, i);
            if (parent.first < 0) continue;
            const QRect box = BoxOf(c, i);
            const QRect up = BoxOf(parent.first, parent.second);
            // As bottom() is the last pixel inside, the 1 is added before halving: a box from 1 to
            // 18 gets its line at 10.
            const QPoint from(box.left(), (box.top() + box.bottom() + 1) / 2);
            const QPoint to(up.right(), (up.top() + up.bottom() + 1) / 2);
            // A selected item's link is a wide line in the edge colour with the ordinary thin line
            // over it, so the order of the two matters.
            if (items[size_t(i)].IsSelected()) {
                painter.setPen(QPen(kSelectedEdge, 2));
                painter.drawLine(from, to);
            }
            painter.setPen(QPen(text, 1));
            painter.drawLine(from, to);
        }
    }
}

namespace scrstruc {

// The window the diagram paints in; its mouse goes to the dialog.
class CScrStrucDiagramWindow : public QWidget {
public:
    CScrStrucDiagramWindow(CScrStrucDlg& dialog, CScrStrucCtrl& diagram) : m_dialog(dialog), m_diagram(diagram) {
        // With this attribute Qt does not clear the window before a paint event, so paintEvent has
        // to cover every pixel; that is why it calls Paint with erase set.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Tracking delivers moves with no button held as well; OnMouseMove drops them because no
        // drag is active.
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        m_diagram.Paint(painter, size(), true);
        // The frame comes last, or boxes at the edge would paint over it. The rectangle is one
        // pixel smaller because drawRect puts the right and bottom lines just outside the size it
        // is given.
        painter.setPen(palette().color(QPalette::Mid));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    void mousePressEvent(QMouseEvent* event) override {
        const QPoint p = event->position().toPoint();
        if (event->button() == Qt::LeftButton) m_dialog.OnLButtonDown(p.x(), p.y(), KeysOf(event->modifiers()));
        if (event->button() == Qt::RightButton) m_dialog.OnRButtonDown(p.x(), p.y());
    }
    // Qt reports the second press of a double click here and not as a press. It takes the same
    // path as the first, so two quick left clicks act as two single ones; a right double click
    // does nothing.
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        const QPoint p = event->position().toPoint();
        if (event->button() == Qt::LeftButton) m_dialog.OnLButtonDown(p.x(), p.y(), KeysOf(event->modifiers()));
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        const QPoint p = event->position().toPoint();
        m_dialog.OnMouseMove(p.x(), p.y());
    }
    // Qt sends the moves and the release to the widget in which the button went down, even when
    // the pointer has left it. A drag thus ends here, possibly with coordinates outside the
    // diagram.
    void mouseReleaseEvent(QMouseEvent* event) override {
        const QPoint p = event->position().toPoint();
        if (event->button() == Qt::LeftButton) m_dialog.OnLButtonUp(p.x(), p.y(), KeysOf(event->modifiers()));
    }

private:
    CScrStrucDlg& m_dialog;
    CScrStrucCtrl& m_diagram;
};

}  // namespace scrstruc

using namespace scrstruc;

// ---- the dialog

CScrStrucDlg::CScrStrucDlg() : CDialog("Score Structure", 420, 270) { m_diagram.SetModel(&m_edited); }

CScrStrucDlg::~CScrStrucDlg() = default;

void CScrStrucDlg::SetMenuHook(TMenuHook hook) { MenuHook() = std::move(hook); }

void CScrStrucDlg::OnCreateControls() {
    const char* headers[4] = {"ENF Documents", "Score Parts", "Parts", "Voices"};
    for (int c = 0; c < 4; ++c) {
        QLabel* header = AddStatic(kFirstHeader + c, headers[c], {7 + c * 100, 7, 90, 10}, Qt::AlignCenter);
        header->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    }
    auto* window = new CScrStrucDiagramWindow(*this, m_diagram);
    AddControl(kDiagram, window, {7, 20, 396, 178});
    m_diagramWindow = window;
    m_scrollBar = new QScrollBar(Qt::Vertical);
    AddControl(kScrollBar, m_scrollBar, {403, 20, 10, 178});
    // When actionTriggered arrives, sliderPosition has already moved but the value has not, so a
    // drag's target can be read and Qt's own step replaced. The line after the switch puts the
    // slider where OnVScroll left the offset, even when the offset did not change.
    QObject::connect(m_scrollBar, &QScrollBar::actionTriggered, [this](int action) {
        switch (action) {
            case QAbstractSlider::SliderSingleStepAdd: OnVScroll(kLineDown); break;
            case QAbstractSlider::SliderSingleStepSub: OnVScroll(kLineUp); break;
            case QAbstractSlider::SliderPageStepAdd: OnVScroll(kPageDown); break;
            case QAbstractSlider::SliderPageStepSub: OnVScroll(kPageUp); break;
            case QAbstractSlider::SliderToMinimum: OnVScroll(kTop); break;
            case QAbstractSlider::SliderToMaximum: OnVScroll(kBottom); break;
            case QAbstractSlider::SliderMove: OnVScroll(kTrack, m_scrollBar->sliderPosition()); break;
            default: break;
        }
        // The position is the dialog's to set.
        m_scrollBar->setSliderPosition(m_diagram.GetScrollOffset());
    });
    const char* buttons[7] = {"&Add", "Re&move", "&Duplicate", "&Reset", "Arran&ge", "&Merge", "&Join"};
    // The ids are kAdd plus the index, so the labels must stand in the order of the command ids:
    // "&Reset", at index 3, gets kAdd + 3.
    for (int b = 0; b < 7; ++b) AddButton(kAdd + b, buttons[b], {7 + b * 50, 203, 46, 14});
    // A check box reports no command of its own: its click is the command.
    QObject::connect(AddCheckBox(kShowVoices, "Show &Voices", {360, 205, 56, 10}), &QAbstractButton::clicked,
                     [this]() { OnControlCommand(kShowVoices); });
    AddStatic(-1,
              "Drag & drop to reorder or reconnect. | Ctrl + Click or Shift + Click for multiselection. | Right "
              "click for other functions menu.",
              {7, 224, 406, 10});
    AddButton(IDOK, "Apply to &New", {300, 248, 56, 14}, true);
    AddButton(IDCANCEL, "Cancel", {360, 248, 53, 14});
}

bool CScrStrucDlg::OnInitDialog() {
    // The number of visible columns is handed over separately from the columns, here as in OnReset
    // and OnOK. From now on the commands touch this copy only.
    m_edited.AssignColumns(m_structure);
    m_edited.SetVisibleColumns(m_structure.GetVisibleColumns());
    m_edited.UpdateRowCount();
    if (m_diagramWindow != nullptr) {
        const QRect client = m_diagramWindow->rect();
        m_diagram.View() = QRect(0, 0, client.width(), client.height());
        // The last column needs no room for links to its right, so one link room is added before
        // dividing. With 380 pixels and a link room of 20 the width is 100, and the fourth box
        // area ends at 400 - 20 = 380, the window's edge.
        m_diagram.SetColumnWidth((client.width() + CScrStrucCtrl::kLinkRoom) / 4);
        // The headers stand over their columns, one column width apart.
        const QRect frame = m_diagramWindow->geometry();
        const int width = m_diagram.GetColumnWidth();
        for (int c = 0; c < 4; ++c) {
            QWidget* header = GetDlgItem(kFirstHeader + c);
            if (header == nullptr) continue;
            const QRect old = header->geometry();
            header->setGeometry(frame.left() + c * width + 1, old.top(), width - CScrStrucCtrl::kLinkRoom - 1, old.height());
        }
    }
    UpdateScrollBar();
    CheckDlgButton(kShowVoices, m_edited.GetVisibleColumns() == 4);
    UpdateButtons();
    // The diagram opens arranged, as if the user had pressed the button. Only m_edited changes, so
    // Cancel still leaves the structure as it came.
    OnControlCommand(kArrange);
    return true;
}

// Clearing both pointers makes Repaint, UpdateScrollBar and SetScrollOffset pass over the widgets
// if they are called after this.
void CScrStrucDlg::OnDestroy() {
    m_scrollBar = nullptr;
    m_diagramWindow = nullptr;
}

void CScrStrucDlg::OnControlCommand(int id) {
    switch (id) {
        case kAdd: OnAdd(); return;
        case kRemove: OnRemove(); return;
        case kDuplicate: OnDuplicate(); return;
        case kReset: OnReset(); return;
        case kArrange: OnArrange(); return;
        case kMerge: OnMerge(); return;
        case kJoin: OnJoin(); return;
        case kShowVoices: OnShowVoices(); return;
        case kProperties: OnItemProperties(); return;
        case kInsertDocument:
        case kInsertScorePart:
        case kInsertPart: OnInsertCommand(id); return;
        default: CDialog::OnControlCommand(id);
    }
}

void CScrStrucDlg::Repaint() {
    if (m_diagramWindow != nullptr) m_diagramWindow->update();
}

// The row count goes first because ScrollMaximum reads it, and the scroll bar goes before the
// repaint because it may set the offset back to 0.
void CScrStrucDlg::AfterStructureChange() {
    m_edited.UpdateRowCount();
    UpdateScrollBar();
    Repaint();
    UpdateButtons();
}

// Add is allowed with nothing selected, when it opens the insert menu, and with one item, when it
// inserts at that item's place. FirstSelected tells of one item only, so a selected voice is
// looked for through the whole column.
void CScrStrucDlg::UpdateButtons() {
    const int count = m_edited.CountSelected();
    const TPosition first = m_edited.FirstSelected();
    bool voice = false;
    for (const TScrStrucItem& item : m_edited.Column(CScrStrucModel::kVoices).items) voice = voice || item.IsSelected();
    EnableDlgItem(kAdd, count <= 1 && !voice);
    EnableDlgItem(kRemove, first.first >= 0);
    EnableDlgItem(kDuplicate, count == 1 && first.first >= 0 && first.first != CScrStrucModel::kVoices);
    EnableDlgItem(kMerge, count >= 2 && !voice && (first.first == 0 || first.first == 1));
    EnableDlgItem(kJoin, count >= 2 && !voice && first.first == 1);
}

// ---- scrolling

int CScrStrucDlg::ScrollMaximum() const {
    const auto& voices = m_edited.Column(CScrStrucModel::kVoices).items;
    // A last voice with several names reaches below the counted rows: 10 rows and a last voice of
    // three names make 12.
    const int rows = voices.empty() ? m_edited.GetRowCount() : m_edited.GetRowCount() + voices.back().Span() - 1;
    return rows * CScrStrucCtrl::kRowHeight;
}

void CScrStrucDlg::UpdateScrollBar() {
    const int page = m_diagram.View().height();
    const int maximum = ScrollMaximum();
    if (page < maximum) {
        if (m_scrollBar != nullptr) {
            // The end of the range must match the last offset in OnVScroll. Rows 500 pixels high
            // in a view of 300 give 0 to 201.
            m_scrollBar->setRange(0, maximum - page + 1);
            m_scrollBar->setPageStep(page);
            m_scrollBar->setSingleStep(CScrStrucCtrl::kRowHeight);
            m_scrollBar->setValue(m_diagram.GetScrollOffset());
            m_scrollBar->setEnabled(true);
        }
    } else {
        if (m_scrollBar != nullptr) m_scrollBar->setEnabled(false);
        // Once everything fits, the bar is disabled, so rows scrolled off the top could not be
        // reached again; the view goes back to the start.
        if (m_diagram.GetScrollOffset() != 0) SetScrollOffset(0);
    }
}

void CScrStrucDlg::SetScrollOffset(int offset) {
    m_diagram.View().moveTop(offset);
    // setValue does not emit actionTriggered, so this does not come back through OnVScroll.
    if (m_scrollBar != nullptr) m_scrollBar->setValue(offset);
    Repaint();
}

void CScrStrucDlg::OnVScroll(EScroll action, int position) {
    const int page = m_diagram.View().height();
    // The lower bound of 0 matters when the rows are shorter than the view: std::clamp needs its
    // upper limit to be no less than its lower one.
    const int last = std::max(0, ScrollMaximum() - page + 1);
    int offset = m_diagram.GetScrollOffset();
    switch (action) {
        case kLineUp: offset -= CScrStrucCtrl::kRowHeight; break;
        case kLineDown: offset += CScrStrucCtrl::kRowHeight; break;
        case kPageUp:
        case kTop: offset = 0; break;
        case kPageDown:
        case kBottom: offset = last; break;
        case kTrack: offset = position; break;
    }
    offset = std::clamp(offset, 0, last);
    if (offset != m_diagram.GetScrollOffset()) SetScrollOffset(offset);
}

// Moves the view by the least that shows the whole row. With rows of 16 pixels and a view of 100
// at offset 0, row 6 ends at 112, so the view moves to 12. It neither repaints nor sets the scroll
// bar; a result of true tells the caller to do so.
bool CScrStrucDlg::MakeRowVisible(int row) {
    QRect& view = m_diagram.View();
    const int height = view.height();
    if (row * CScrStrucCtrl::kRowHeight < view.top()) {
        view.moveTop(row * CScrStrucCtrl::kRowHeight);
        return true;
    }
    if ((row + 1) * CScrStrucCtrl::kRowHeight > view.top() + height) {
        view.moveTop((row + 1) * CScrStrucCtrl::kRowHeight - height);
        return true;
    }
    return false;
}

// ---- commands

bool CScrStrucDlg::CanInsertPart() const {
    return m_edited.Column(CScrStrucModel::kParts).items.size() < size_t(CScrStrucModel::kMaxParts);
}

// Blocks until the menu closes and returns the chosen command, or 0 when it was dismissed, so no
// command may have the id 0. A hook, when set, answers in place of the menu.
int CScrStrucDlg::RunMenu(bool insertMenu, const QPoint& global) {
    if (MenuHook()) return MenuHook()(insertMenu);
    QMenu menu;
    auto add = [&menu](const char* text, int id) { menu.addAction(QString::fromLatin1(text))->setData(id); };
    if (insertMenu) {
        add("&Document", kInsertDocument);
        add("&Score Part", kInsertScorePart);
        add("&Part", kInsertPart);
    } else {
        add("&Insert", kAdd);
        add("&Remove", kRemove);
        add("&Duplicate", kDuplicate);
        menu.addSeparator();
        add("&Properties", kProperties);
    }
    QAction* chosen = menu.exec(global);
    return chosen != nullptr ? chosen->data().toInt() : 0;
}

void CScrStrucDlg::InsertAt(TCell cell) {
    const int column = cell.first;
    // The parent of the item the new one pushes down, when it has one.
    int16_t pushedParent = -1;
    // This has to be read before the insertion, after which the same row may hold the new item.
    if (const TScrStrucItem* pushed = m_edited.Item(m_edited.ItemAtRow(column, cell.second, true)))
        pushedParent = pushed->parent;
    m_edited.ClearSelection(-1);
    const int index = m_edited.InsertItem(cell);
    if (index < 0) return;
    auto& items = m_edited.Column(column).items;
    // The id is copied because links between columns go by id. The reference `items` stays good
    // through the insertion below, which goes into another column's list.
    const int16_t id = items[size_t(index)].id;
    if (column == CScrStrucModel::kDocuments) {
        // A new document brings a score part of its own, linked to it and placed at the same row.
        const int scorePart = m_edited.InsertItem({CScrStrucModel::kScoreParts, cell.second});
        if (scorePart >= 0) m_edited.Column(CScrStrucModel::kScoreParts).items[size_t(scorePart)].parent = id;
    } else {
        // The item it was put in front of gives the parent; else the nearest item above with one,
        // else the nearest below, else the first item of the column before.
        int16_t parent = pushedParent;
        const int row = items[size_t(index)].row;
        int above = -1, below = -1;
        // When the pushed item gave a parent, the loop does not run at all. Otherwise, for a new
        // item at row 4 with linked items at rows 1, 3 and 7, `above` ends at row 3 and `below` at
        // row 7, and the one above wins.
        for (size_t i = 0; i < items.size() && parent == -1; ++i) {
            const TScrStrucItem& other = items[i];
            if (int(i) == index || other.parent == -1) continue;
            if (other.row < row && (above < 0 || other.row > items[size_t(above)].row)) above = int(i);
            if (other.row > row && (below < 0 || other.row < items[size_t(below)].row)) below = int(i);
        }
        if (parent == -1 && above >= 0) parent = items[size_t(above)].parent;
        if (parent == -1 && below >= 0) parent = items[size_t(below)].parent;
        const auto& previous = m_edited.Column(column - 1).items;
        // If the column before is empty too, the parent stays -1 and the item is left unlinked.
        if (parent == -1 && !previous.empty()) parent = previous.front().id;
        items[size_t(index)].parent = parent;
    }
    // This is the last use of `index`: Arrange, below, may reorder the column.
    items[size_t(index)].flags |= TScrStrucItem::kSelected;
    m_edited.UpdateRowCount();
    if (column == CScrStrucModel::kDocuments) m_edited.Arrange();
    AfterStructureChange();
}

void CScrStrucDlg::OnAdd() {
    const TPosition first = m_edited.FirstSelected();
    if (first.first >= 0) {
        if (first.first == CScrStrucModel::kVoices) return;
        if (first.first == CScrStrucModel::kParts && !CanInsertPart()) return;
        // The new item takes the selected one's cell and pushes it down, so InsertAt can also take
        // over its parent.
        InsertAt(m_edited.CellOf(first.first, first.second));
        return;
    }
    QPoint corner = QCursor::pos();
    if (QWidget* button = GetDlgItem(kAdd)) corner = button->mapToGlobal(button->rect().bottomLeft());
    const int command = RunMenu(true, corner);
    if (command != 0) OnInsertCommand(command);
}

void CScrStrucDlg::OnInsertCommand(int id) {
    // The insert commands are numbered in the order of the columns, so the difference is the
    // column: kInsertDocument gives 0 and kInsertPart gives 2. Other ids are ignored, which leaves
    // out voices.
    const int column = id - kInsertDocument;
    if (column < 0 || column > CScrStrucModel::kParts) return;
    if (column == CScrStrucModel::kParts && !CanInsertPart()) return;
    InsertAt({column, 0});
}

void CScrStrucDlg::OnRemove() {
    TPosition position = m_edited.FirstSelected();
    int removed = 0;
    while (position.first >= 0) {
        removed += m_edited.RemoveItem(position);
        position = m_edited.NextSelected(position);
    }
    // When no call reported a removal, the structure is unchanged and needs no refresh.
    if (removed > 0) AfterStructureChange();
}

void CScrStrucDlg::OnDuplicate() {
    const TPosition first = m_edited.FirstSelected();
    const TScrStrucItem* item = m_edited.Item(first);
    if (item == nullptr || first.first == CScrStrucModel::kVoices) return;
    const int copy = m_edited.DuplicateItem(first, {first.first, item->row + 1});
    m_edited.ClearSelection(-1);
    // The copy is fetched by its position, since the insertion may have moved the list in memory
    // and left `item` pointing nowhere. If no copy was made, nothing ends up selected.
    if (TScrStrucItem* made = m_edited.Item({first.first, copy})) made->flags |= TScrStrucItem::kSelected;
    AfterStructureChange();
}

// Goes back to the structure as the dialog received it but keeps the columns now shown, so the
// Show Voices box still agrees with the diagram.
void CScrStrucDlg::OnReset() {
    const int visible = m_edited.GetVisibleColumns();
    m_edited.AssignColumns(m_structure);
    m_edited.SetVisibleColumns(visible);
    OnArrange();
}

void CScrStrucDlg::OnArrange() {
    m_edited.Arrange();
    m_edited.UpdateRowCount();
    UpdateScrollBar();
    Repaint();
    UpdateButtons();
}

// Gathers the children of the other selected items under the first one. With A, B and C selected,
// where B has children and C has none, copies of B's children go to A and B is removed, while C
// stays and only loses its selection.
void CScrStrucDlg::OnMerge() {
    const TPosition first = m_edited.FirstSelected();
    TScrStrucItem* target = m_edited.Item(first);
    if (target == nullptr || first.first > CScrStrucModel::kScoreParts) return;
    const int column = first.first;
    const int16_t targetId = target->id;
    // The target leaves the selection first, so that the loop below collects only the others.
    target->flags &= uint16_t(~TScrStrucItem::kSelected);
    // Ids are collected, not indices, because each copy or removal can shift the items behind it.
    // For the same reason the index is looked up again before the removal.
    std::vector<int16_t> others;
    for (const TScrStrucItem& item : m_edited.Column(column).items)
        if (item.IsSelected()) others.push_back(item.id);
    for (const int16_t id : others) {
        const int index = m_edited.IndexOfId(column, id);
        if (index < 0) continue;
        bool copied = false;
        for (const int child : m_edited.ChildrenOf({column, index})) {
            const TCell cell = m_edited.CellOf(column + 1, child);
            const int copy = m_edited.DuplicateItem({column + 1, child}, cell);
            if (TScrStrucItem* made = m_edited.Item({column + 1, copy})) {
                made->parent = targetId;
                copied = true;
            }
        }
        if (copied) {
            m_edited.RemoveItem({column, m_edited.IndexOfId(column, id)});
        } else if (TScrStrucItem* item = m_edited.Item({column, m_edited.IndexOfId(column, id)})) {
            item->flags &= uint16_t(~TScrStrucItem::kSelected);
        }
    }
    OnArrange();
}

// Makes one score part with several name lines out of the selected ones. The first selected is the
// target, and each of the others that has parts is folded into it and removed.
void CScrStrucDlg::OnJoin() {
    constexpr int kColumn = CScrStrucModel::kScoreParts;
    const TPosition first = m_edited.FirstSelected();
    TScrStrucItem* target = m_edited.Item(first);
    if (target == nullptr || first.first != kColumn) return;
    const int16_t targetId = target->id;
    target->flags &= uint16_t(~TScrStrucItem::kSelected);
    int slots = target->Span();
    std::vector<int16_t> others;
    for (const TScrStrucItem& item : m_edited.Column(kColumn).items)
        if (item.IsSelected()) others.push_back(item.id);
    for (const int16_t id : others) {
        const int index = m_edited.IndexOfId(kColumn, id);
        if (index < 0) continue;
        // `slots` is the number of lines so far and `joined` the number with this source added. A
        // target of one line joined by sources of two and one goes from 1 to 3 and then to 4.
        const int joined = slots + m_edited.Column(kColumn).items[size_t(index)].Span();
        const std::vector<int> parts = m_edited.ChildrenOf({kColumn, index});
        for (const int part : parts) {
            const TCell cell = m_edited.CellOf(CScrStrucModel::kParts, part);
            // The target's position is worked out from its id on each call, as a merge may have
            // changed the lists since the last one.
            m_edited.MergeInto({CScrStrucModel::kParts, part}, cell, {kColumn, m_edited.IndexOfId(kColumn, targetId)},
                               joined, 0);
        }
        const int sourceIndex = m_edited.IndexOfId(kColumn, id);
        if (!parts.empty()) {
            TScrStrucItem source = m_edited.Column(kColumn).items[size_t(sourceIndex)];
            TScrStrucItem& into = m_edited.Column(kColumn).items[size_t(m_edited.IndexOfId(kColumn, targetId))];
            // Sources and names are both added at the end, so the lines of the target keep their
            // places and the joined ones follow in order.
            into.sources.insert(into.sources.end(), source.sources.begin(), source.sources.end());
            into.names.insert(into.names.end(), source.names.begin(), source.names.end());
            m_edited.RemoveItem({kColumn, sourceIndex});
        } else {
            m_edited.Column(kColumn).items[size_t(sourceIndex)].flags &= uint16_t(~TScrStrucItem::kSelected);
        }
        slots = joined;
        m_edited.PadDescendants({kColumn, m_edited.IndexOfId(kColumn, targetId)}, slots);
    }
    OnArrange();
}

void CScrStrucDlg::OnShowVoices() {
    // With a window, the click has already switched the check box, so its state is the wish.
    // Without one there is nothing to read, and the command flips the columns between three and
    // four.
    const bool shown = GetWindow() != nullptr ? IsDlgButtonChecked(kShowVoices) : m_edited.GetVisibleColumns() != 4;
    m_edited.SetVisibleColumns(shown ? 4 : 3);
    AfterStructureChange();
}

std::string CScrStrucDlg::DescribeItem(const CScrStrucModel& model, TPosition position) {
    const TScrStrucItem* item = model.Item(position);
    if (item == nullptr) return {};
    // An item the user inserted has no source but -1.
    if (std::all_of(item->sources.begin(), item->sources.end(), [](int16_t s) { return s == -1; }))
        return QvLoadString(kIdsInserted);
    const int column = position.first;
    std::string text;
    // The test above is also true for an empty list, so there is at least one source here and
    // front() is valid.
    const int16_t source = item->sources.front();
    // An item that is its own source is an original. Otherwise the source is looked for in the
    // same column: an item with id 7 and source 3 is described by the names of item 3, or as
    // derived from a removed one when 3 is gone.
    if (source == item->id) {
        text = QvLoadString(kIdsOriginal);
    } else if (const TScrStrucItem* from = model.FindById(column, source)) {
        text = Formatted(kIdsDerivedFrom, Joined(from->names));
    } else {
        text = QvLoadString(kIdsDerivedFromRemoved);
    }
    const TScrStrucItem* parent = column > 0 && item->parent != -1 ? model.FindById(column - 1, item->parent) : nullptr;
    text += parent != nullptr ? Formatted(kIdsChildOf, Joined(parent->names)) : QvLoadString(kIdsHasNoParent);
    return text;
}

void CScrStrucDlg::OnItemProperties() {
    const TPosition first = m_edited.FirstSelected();
    const TScrStrucItem* item = m_edited.Item(first);
    if (item == nullptr) return;
    const int column = first.first;
    const int16_t id = item->id;
    CScrStrucInfoDlg dialog;
    dialog.m_name = Joined(item->names);
    // A voice's name can be read here but not changed.
    dialog.m_nameEditable = column != CScrStrucModel::kVoices ? 1 : 0;
    dialog.m_information = DescribeItem(m_edited, first);
    if (dialog.DoModal() != IDOK) return;
    // The item is found again by its id: nothing is held across the modal run.
    const int index = m_edited.IndexOfId(column, id);
    if (index < 0) return;
    m_edited.Column(column).items[size_t(index)].names = {dialog.m_name};
    m_edited.UpdateRowCount();
    Repaint();
}

// ---- the mouse

void CScrStrucDlg::OnLButtonDown(int x, int y, unsigned keys) {
    // Each press starts afresh. m_drag becomes active only when an item is hit, so a press on
    // empty ground can neither drag nor toggle anything later.
    m_drag = TDrag{};
    m_rejected = false;
    const TCell cell = m_diagram.HitTest(x, y);
    const TPosition position =
        cell.first >= 0 && cell.second >= 0 ? m_edited.ItemAtRow(cell.first, cell.second, true) : CScrStrucModel::kNone;
    if (TScrStrucItem* item = m_edited.Item(position)) {
        m_drag.pressed = position;
        m_drag.cell = cell;
        m_drag.selectedAtPress = m_edited.CountSelected();
        // Bit 1 records that the item was selected before the press, and OnMouseMove adds 2 once
        // something has moved. OnLButtonUp needs both to tell a click from a drag and to know what
        // to toggle.
        m_drag.flags = item->IsSelected() ? 1u : 0u;
        // A press on an item that is already selected leaves the selection alone, so that a whole
        // group can be dragged. Narrowing it down to that item waits for the release.
        if (!item->IsSelected()) {
            const TPosition first = m_edited.FirstSelected();
            // Shift selects from the first selected item to this one, within one column only;
            // across columns it acts as a plain press.
            if (keys == kShift && first.first == position.first) {
                m_edited.ClearSelection(-1);
                m_edited.SelectRange(first, position);
                Repaint();
                UpdateButtons();
                return;
            }
            m_edited.ClearSelection(keys == kCtrl ? position.first : -1);
            item->flags |= TScrStrucItem::kSelected;
        }
    } else if ((keys & kCtrl) == 0) {
        m_edited.ClearSelection(-1);
    }
    Repaint();
    UpdateButtons();
}

void CScrStrucDlg::OnMouseMove(int x, int y) {
    if (!m_drag.Active()) return;
    const TCell cell = m_diagram.HitTest(x, y);
    // Work is done once per cell entered, not for each pixel moved.
    if (cell == m_drag.cell) return;
    const int column = m_drag.pressed.first;
    bool moved = false;
    bool scrolled = false;
    const TScrStrucItem* pressed = m_edited.Item(m_drag.pressed);
    if (pressed == nullptr) return;
    if (cell.first == column && cell.second >= 0) {
        // The step is counted from the pressed item's present row: pressed at row 3 with the
        // pointer over row 5, the selection moves down by 2. After that the item is fetched again,
        // since its row has changed.
        if (m_edited.MoveSelected(column, cell.second - pressed->row)) {
            m_drag.flags |= 2;
            moved = true;
            scrolled = MakeRowVisible(m_edited.Item(m_drag.pressed)->row);
        }
    } else if (cell.first >= 0 && cell.first == column - 1 && cell.second >= 0) {
        // Dragging onto an item one column to the left connects the whole selection to that item.
        if (const TScrStrucItem* parent = m_edited.Item(m_edited.ItemAtRow(cell.first, cell.second, true))) {
            // The whole model is copied because several items get a new parent before the check
            // can judge the result. If it fails, the copy restores all of them at once.
            const CScrStrucModel before = m_edited;
            const int16_t parentId = parent->id;
            for (TScrStrucItem& item : m_edited.Column(column).items)
                if (item.IsSelected()) item.parent = parentId;
            if (m_edited.CheckVoiceSources(m_structure) == 0) {
                m_drag.flags |= 2;
                moved = true;
            } else {
                QApplication::beep();
                m_edited = before;
                // Ending the drag here means further moves do nothing, so one gesture beeps once.
                // The notice waits for OnLButtonUp, so no message box opens while the button is
                // down.
                m_drag = TDrag{};
                m_rejected = true;
                Repaint();
                return;
            }
        }
    }
    m_drag.cell = cell;
    if (cell.second >= 0 && MakeRowVisible(cell.second)) scrolled = true;
    if (moved || scrolled) AfterStructureChange();
}

void CScrStrucDlg::OnLButtonUp(int x, int y, unsigned keys) {
    if (m_drag.Active()) {
        const TCell cell = m_diagram.HitTest(x, y);
        TScrStrucItem* pressed = m_edited.Item(m_drag.pressed);
        // Only a click changes the selection here. After a drag that moved something, or a release
        // outside the columns, it stays as it is.
        if (pressed != nullptr && cell.first >= 0 && cell.second >= 0 && (m_drag.flags & 2) == 0) {
            // The press has already selected the range, so there is nothing left to do.
            if (keys == kShift) {
            } else if (keys == kCtrl) {
                // The toggle goes by the state before the press, because the press itself has
                // already selected the item.
                if ((m_drag.flags & 1) != 0) {
                    pressed->flags &= uint16_t(~TScrStrucItem::kSelected);
                } else {
                    pressed->flags |= TScrStrucItem::kSelected;
                }
            } else {
                m_edited.ClearSelection(-1);
                // A click on one item of a group selects it alone, and so does a click on an
                // unselected item. A click on the only selected item clears it: the count at the
                // press is 1 and bit 1 is set, so it is not selected again.
                if (m_drag.selectedAtPress >= 2 || (m_drag.flags & 1) == 0) pressed->flags |= TScrStrucItem::kSelected;
            }
            Repaint();
        }
    }
    IPropertiesOwner* preferences = GetProgramProperties();
    // This stands outside the block for an active drag because a rejected drag has already been
    // cleared by OnMouseMove. Ticking the box in the notice turns the preference off, and the
    // notice stays away from then on.
    if (m_rejected && preferences != nullptr && preferences->GetPrefBool(kPrefMixNotice)) {
        int check = 0;
        ShowCheckedMessageBox(kIdsAppTitle, kIdsMixingNotice, kIdsDoNotDisplay, int(qvmb::kOk | qvmb::kIconInformation),
                              &check);
        if (check != 0) preferences->SetPrefBool(kPrefMixNotice, false);
    }
    m_rejected = false;
    UpdateButtons();
    m_drag = TDrag{};
}

void CScrStrucDlg::OnRButtonDown(int x, int y) {
    const TCell cell = m_diagram.HitTest(x, y);
    const TPosition position =
        cell.first >= 0 && cell.second >= 0 ? m_edited.ItemAtRow(cell.first, cell.second, true) : CScrStrucModel::kNone;
    TScrStrucItem* item = m_edited.Item(position);
    if (item == nullptr) {
        Repaint();
        UpdateButtons();
        return;
    }
    m_edited.ClearSelection(position.first);
    item->flags |= TScrStrucItem::kSelected;
    Repaint();
    // repaint() draws at once, where update() only queues a paint, so the new selection is on
    // screen before the menu opens.
    if (m_diagramWindow != nullptr) m_diagramWindow->repaint();
    UpdateButtons();
    const int command = RunMenu(false, QCursor::pos());
    if (command != 0) OnControlCommand(command);
    // Not every command brings the buttons up to date itself; OnItemProperties, for one, does not.
    UpdateButtons();
}

// ---- applying

void CScrStrucDlg::OnOK() {
    // The checks run on the sorted columns, and the second only when the first found nothing.
    // Until both return 0, m_structure is not touched and the dialog stays open.
    m_edited.SortAll();
    int code = m_edited.Validate();
    if (code == 0) code = m_edited.CheckVoiceSources(m_structure);
    if (code == 0) {
        m_structure.AssignColumns(m_edited);
        m_structure.SetVisibleColumns(m_edited.GetVisibleColumns());
        m_structure.UpdateRowCount();
        EndDialog(IDOK);
        return;
    }
    const unsigned id = kIdsNoParent + unsigned(code - 1);
    std::string text;
    switch (code) {
        // Codes 3 to 5 report a limit, so their strings take that limit as a number: code 4 loads
        // string 1155 and puts kMaxParts into it. The other strings are shown as they are.
        case 3: text = FormattedInt(id, CScrStrucModel::kMaxScoreParts); break;
        case 4: text = FormattedInt(id, CScrStrucModel::kMaxParts); break;
        case 5: text = FormattedInt(id, CScrStrucModel::kMaxVoices); break;
        default: text = QvLoadString(id); break;
    }
    const TPosition offending = m_edited.FirstSelected();
    if (const TScrStrucItem* item = m_edited.Item(offending)) {
        // The first selected item is brought into view and the diagram refreshed before the
        // message box opens, so that it can be seen behind the message.
        if (MakeRowVisible(item->row)) UpdateScrollBar();
    }
    Repaint();
    UpdateButtons();
    QvMessageBox(id, text, qvmb::kOk | qvmb::kIconWarning);
}

// ---- item properties

CScrStrucInfoDlg::CScrStrucInfoDlg() : CDialog("Item Properties", 220, 130) {}

void CScrStrucInfoDlg::OnCreateControls() {
    AddStatic(-1, "&Name:", {7, 7, 60, 10});
    auto* name = new QPlainTextEdit;
    AddControl(kName, name, {7, 19, 206, 30});
    auto* information = new QPlainTextEdit;
    information->setReadOnly(true);
    AddControl(kInformation, information, {7, 55, 206, 48});
    AddButton(IDOK, "OK", {108, 109, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {163, 109, 50, 14});
}

bool CScrStrucInfoDlg::OnInitDialog() {
    std::string information = m_information;
    // Only the carriage returns go, so a CR LF pair becomes a single line break in the edit. The
    // search resumes at the same place because the rest moves up by one, which also catches two in
    // a row.
    for (size_t at = information.find('\r'); at != std::string::npos; at = information.find('\r', at))
        information.erase(at, 1);
    if (auto* name = dynamic_cast<QPlainTextEdit*>(GetDlgItem(kName))) name->setPlainText(QvText(m_name));
    if (auto* text = dynamic_cast<QPlainTextEdit*>(GetDlgItem(kInformation))) text->setPlainText(QvText(information));
    EnableDlgItem(kName, m_nameEditable != 0);
    return true;
}

void CScrStrucInfoDlg::OnOK() {
    // The text goes back into m_name, where OnItemProperties picks it up after IDOK. On Cancel
    // m_name keeps what the caller put in.
    if (auto* name = dynamic_cast<QPlainTextEdit*>(GetDlgItem(kName))) m_name = QvFromQt(name->toPlainText());
    EndDialog(IDOK);
}
