/*
 * Shows a list whose rows are split at tab characters and painted as columns, and tells its owner
 * about input once the list has dealt with it. Painting runs from the delegate to PaintRow, which
 * combines the record stored in the row's item data with the matching entry of m_columns and asks
 * static helpers for cell edges, text colour and shortened text. Rows have to enter through
 * InsertString, because a row without a record is neither painted nor changed by the setters.
 * Notifications pass through Post, so onScroll and onClick run later from the event loop, not
 * inside the event handler.
 */
#include "dialogs/ScrollListBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QChar>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLatin1Char>
#include <QListWidgetItem>
#include <QMetaObject>
#include <QModelIndex>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSize>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>

#include <algorithm>

#include "platform/qt/Dialog.h"
#include "platform/qt/QtColour.h"

namespace {

constexpr int kRoleColour = Qt::UserRole;
// Doubles as the mark that a row has a record: ReadRecord treats an item whose value under this
// role is invalid as no row at all.
constexpr int kRoleEnabled = Qt::UserRole + 1;

COLORREF ToColorRef(const QColor& colour) {
    return MakeRgb(uint8_t(colour.red()), uint8_t(colour.green()), uint8_t(colour.blue()));
}

}  // namespace

// Draws each row through the list; every row is one text line high.
class CScrollListBox::CDelegate : public QStyledItemDelegate {
public:
    explicit CDelegate(CScrollListBox& list) : QStyledItemDelegate(&list), m_list(list) {}
    // Only the rectangle, the row number and the selected bit are handed on; focus and hover
    // states have no effect on the drawing.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        m_list.PaintRow(*painter, option.rect, index.row(), (option.state & QStyle::State_Selected) != 0);
    }
    // The width of 1 is nominal: column edges come from the tab stops and the row rectangle. Only
    // the height counts, and it is the same for each row, as setUniformItemSizes requires.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {1, QFontMetrics(m_list.font()).height()};
    }

private:
    CScrollListBox& m_list;
};

CScrollListBox::CScrollListBox(QWidget* parent) : QListWidget(parent) {
    // The view does not take ownership of a delegate; this one is freed because its constructor
    // makes the list its QObject parent.
    setItemDelegate(new CDelegate(*this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SetBackgroundSysColor(kColorWindow);
    // A selection change has no scroll code of its own and is told as kLineUp, whichever way the
    // selection moved. onScroll is tested when the posted call runs, so a callback set or cleared
    // in between is respected.
    connect(this, &QListWidget::currentRowChanged, this, [this](int) {
        Post([this]() {
            if (onScroll) onScroll(kLineUp);
        });
    });
}

CScrollListBox::~CScrollListBox() = default;

// Queues the call with m_posted as receiver. Qt discards events still queued for a destroyed
// object, and m_posted is a member, so a call that captured this cannot run after the list is
// gone.
void CScrollListBox::Post(std::function<void()> call) {
    QMetaObject::invokeMethod(&m_posted, std::move(call), Qt::QueuedConnection);
}

// Reads the application palette rather than the list's own, whose Base entry SetBackgroundSysColor
// overwrites; kColorWindow therefore keeps its meaning after a background change. An unknown index
// gives the window colour.
COLORREF CScrollListBox::SysColor(int index) {
    const QPalette palette = QApplication::palette();
    switch (index) {
    case kColorWindowText: return ToColorRef(palette.color(QPalette::Active, QPalette::Text));
    case kColorHighlight: return ToColorRef(palette.color(QPalette::Active, QPalette::Highlight));
    case kColorHighlightText: return ToColorRef(palette.color(QPalette::Active, QPalette::HighlightedText));
    case kColor3dFace: return ToColorRef(palette.color(QPalette::Active, QPalette::Button));
    case kColorGrayText: return ToColorRef(palette.color(QPalette::Disabled, QPalette::Text));
    case kColorWindow:
    default: return ToColorRef(palette.color(QPalette::Active, QPalette::Base));
    }
}

bool CScrollListBox::SetTabStops(const std::vector<int>& stops, const CDialog* owner) {
    m_tabStops.clear();
    for (const int stop : stops)
        m_tabStops.push_back(owner != nullptr ? owner->MapDialogRect({0, 0, stop, 0}).width() : stop);
    // Flags set earlier with SetColumnEnabled are lost here, so set the stops first. Two stops
    // such as {40, 90} make three columns, the last reaching to the row's right edge; no stops
    // leave one record and PaintRow draws the text unsplit.
    m_columns.assign(m_tabStops.size() + 1, TRecord{SysColor(kColorWindowText), true});
    viewport()->update();
    return true;
}

// Leaves record untouched when it returns false, so callers must test the result before using it.
bool CScrollListBox::ReadRecord(int index, TRecord& record) const {
    const QListWidgetItem* row = index >= 0 ? item(index) : nullptr;
    if (row == nullptr || !row->data(kRoleEnabled).isValid()) return false;
    record.colour = row->data(kRoleColour).toUInt();
    record.enabled = row->data(kRoleEnabled).toBool();
    return true;
}

// Changing item data makes the view repaint the row, which is why the row setters, unlike the
// column ones, need no viewport update. An index without an item is ignored.
void CScrollListBox::WriteRecord(int index, const TRecord& record) {
    if (QListWidgetItem* row = item(index)) {
        row->setData(kRoleColour, uint(record.colour));
        row->setData(kRoleEnabled, record.enabled);
    }
}

int CScrollListBox::AddString(const std::string& text) {
    return InsertString(count(), text);
}

int CScrollListBox::InsertString(int index, const std::string& text) {
    // Any index outside the list means append: -1 with three rows inserts at 3. The return value
    // is the row really used.
    if (index < 0 || index > count()) index = count();
    insertItem(index, QString::fromStdString(text));
    WriteRecord(index, TRecord{SysColor(kColorWindowText), true});
    return index;
}

int CScrollListBox::DeleteString(int index) {
    TRecord record;
    if (!ReadRecord(index, record)) return -1;
    // takeItem hands ownership to the caller, so the item has to be deleted here. The result is
    // the number of rows left, not an index.
    delete takeItem(index);
    return count();
}

void CScrollListBox::ResetContent() {
    clear();
}

std::string CScrollListBox::GetText(int index) const {
    const QListWidgetItem* row = index >= 0 ? item(index) : nullptr;
    return row != nullptr ? row->text().toStdString() : std::string();
}

int CScrollListBox::SetItemText(int index, const std::string& text) {
    TRecord record;
    if (index < 0 || index >= count() || !ReadRecord(index, record)) return -1;
    const int selection = currentRow();
    const int top = GetTopIndex();
    // Holds back the list's signals until the function returns, so restoring the selection does
    // not reach the currentRowChanged handler. Scroll notifications are not signals and are still
    // posted if the contents move.
    const QSignalBlocker quiet(this);
    setUpdatesEnabled(false);
    item(index)->setText(QString::fromStdString(text));
    // The old colour is written back, but the flag becomes true even if the row was disabled
    // before.
    WriteRecord(index, TRecord{record.colour, true});
    if (selection >= 0) setCurrentRow(selection);
    SetTopIndex(top);
    setUpdatesEnabled(true);
    viewport()->update();
    return index;
}

void CScrollListBox::SetDrawStyle(uint32_t flags) {
    // Only the low 16 bits are kept, so kStyleNoRedraw acts on this call alone: 0x10011 stores
    // 0x11 and skips the repaint.
    m_style = flags & 0xFFFF;
    if ((flags & kStyleNoRedraw) == 0) viewport()->update();
}

void CScrollListBox::SetBackgroundSysColor(int index) {
    // The index is kept for PaintRow's row fill, while the palette's Base colours the area below
    // the last row. Both have to change together or the two areas would differ.
    m_background = index;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, QvColour(SysColor(index)));
    setPalette(palette);
    viewport()->update();
}

// PaintRow uses the gap twice: in the width limit for shortened text and as a strip wiped at the
// left of a column.
int CScrollListBox::SetColumnGap(int pixels) {
    if (pixels < 0) return -1;
    const int previous = m_gap;
    m_gap = pixels;
    viewport()->update();
    return previous;
}

int CScrollListBox::SetColumnEnabled(int column, bool enabled) {
    if (column < 0 || column >= int(m_columns.size())) return -1;
    m_columns[size_t(column)].enabled = enabled;
    viewport()->update();
    return column;
}

int CScrollListBox::SetItemEnabled(int index, bool enabled) {
    TRecord record;
    if (!ReadRecord(index, record)) return -1;
    record.enabled = enabled;
    WriteRecord(index, record);
    return index;
}

int CScrollListBox::SetItemColor(int index, COLORREF colour) {
    TRecord record;
    if (!ReadRecord(index, record)) return -1;
    record.colour = colour;
    WriteRecord(index, record);
    return index;
}

// Three results are possible, 1, 0 and -1, so the value must not be tested as a plain bool: -1
// would count as enabled.
int CScrollListBox::GetItemEnabled(int index) const {
    TRecord record;
    return ReadRecord(index, record) ? int(record.enabled) : -1;
}

void CScrollListBox::SetCurSel(int index) {
    if (index < 0 || index >= count()) {
        setCurrentRow(-1);
        clearSelection();
    } else {
        setCurrentRow(index);
    }
}

// Looks up the row under a point just inside the viewport's corner. An empty list also gives 0, so
// 0 does not prove that a row exists.
int CScrollListBox::GetTopIndex() const {
    const QModelIndex top = indexAt(QPoint(1, 1));
    return top.isValid() ? top.row() : 0;
}

void CScrollListBox::SetTopIndex(int index) {
    if (index >= 0 && index < count()) scrollToItem(item(index), QAbstractItemView::PositionAtTop);
}

QRect CScrollListBox::GetItemRect(int index) const {
    const QListWidgetItem* row = index >= 0 ? item(index) : nullptr;
    return row != nullptr ? visualItemRect(row) : QRect();
}

// Later steps override earlier ones. With kStyleRowColour, a selected red row over a black column
// goes from red to the highlight text colour and back to red, because its colour differs from the
// column's; a row of the column's own colour stays in highlight text. Grey for a disabled cell or
// window beats them all.
COLORREF CScrollListBox::CellTextColour(uint32_t style, bool windowEnabled, const TRecord& row, const TRecord& column,
                                        bool selected) {
    if (!windowEnabled) return SysColor(kColorGrayText);
    COLORREF colour = (style & kStyleRowColour) != 0 ? row.colour : column.colour;
    if (selected && (style & kStyleKeepSelectedColour) == 0) colour = SysColor(kColorHighlightText);
    if ((style & kStyleRowColour) != 0 && row.colour != column.colour) colour = row.colour;
    // By default both flags must be set; with kStyleEitherEnabled one is enough, so an enabled row
    // shows normally even in a disabled column.
    const bool enabled = (style & kStyleEitherEnabled) != 0 ? (row.enabled || column.enabled)
                                                           : (row.enabled && column.enabled);
    return enabled ? colour : SysColor(kColorGrayText);
}

// Grows the prefix until it no longer fits with the dots, then drops the last character. At one
// unit per character and width 8, "abcdefghij" stops at "abcdef" (6 + 3 = 9) and gives "abcde...".
// When not even one character fits, the bare dots come back, which may be wider than width.
QString CScrollListBox::ShortenText(const QString& text, int width,
                                    const std::function<int(const QString&)>& measure) {
    if (width <= 0) return {};
    if (measure(text) <= width) return text;
    const QString dots = QStringLiteral("...");
    QString prefix;
    for (const QChar c : text) {
        prefix += c;
        if (measure(prefix + dots) > width) break;
    }
    // Relies on the loop having ended by its break. It does as long as measure never shrinks for
    // longer text, since the whole text was already too wide without the dots.
    prefix.chop(1);
    return prefix + dots;
}

int CScrollListBox::ScrollCodeOfKey(int qtKey) {
    switch (qtKey) {
    case Qt::Key_PageUp: return kPageUp;
    case Qt::Key_PageDown: return kPageDown;
    case Qt::Key_End: return kBottom;
    case Qt::Key_Home: return kTop;
    case Qt::Key_Down: return kLineDown;
    // Every other key, Qt::Key_Up and plain letters included, is told as a line up.
    default: return kLineUp;
    }
}

// Stops are offsets from left, and the right edge is exclusive. With stops {40, 90} and a row from
// 10 to 200, the columns are 10 to 50, 50 to 100 and 100 to 200. column must lie between 0 and the
// number of stops.
std::pair<int, int> CScrollListBox::ColumnSpan(const std::vector<int>& tabStops, int column, int left, int right) {
    const int count = int(tabStops.size());
    const int from = column == 0 ? left : left + tabStops[size_t(column - 1)];
    const int to = column >= count ? right : left + tabStops[size_t(column)];
    return {from, to};
}

void CScrollListBox::PaintRow(QPainter& painter, const QRect& rect, int index, bool selected) const {
    TRecord row;
    if (!ReadRecord(index, row)) return;
    painter.save();
    painter.setFont(font());
    const bool windowEnabled = isEnabled();
    // Under kStyleNoDisabledSelect a disabled row loses both the highlight fill and the selected
    // text colour, although it stays selected in the list.
    const bool drawSelected =
        windowEnabled && selected && !((m_style & kStyleNoDisabledSelect) != 0 && !row.enabled);
    const QColor fill = QvColour(SysColor(drawSelected ? kColorHighlight : m_background));
    const QFontMetrics metrics(font());
    const QString text = item(index)->text();
    const TRecord defaultColumn{SysColor(kColorWindowText), true};
    // Without tab stops the text is one cell: marker, gap and ellipsis do not apply. m_columns is
    // empty until SetTabStops has run, hence the default record.
    if (m_tabStops.empty()) {
        painter.fillRect(rect, fill);
        const TRecord& column = m_columns.empty() ? defaultColumn : m_columns[0];
        painter.setPen(QvColour(CellTextColour(m_style, windowEnabled, row, column, drawSelected)));
        painter.drawText(rect.left(), rect.top() + metrics.ascent(), text);
        painter.restore();
        return;
    }
    const QStringList cells = text.split(QLatin1Char('\t'));
    for (int c = 0; c < int(m_columns.size()); ++c) {
        // QRect::right() is the last pixel inside, so 1 is added to get the exclusive edge
        // ColumnSpan works with.
        const auto [from, to] = ColumnSpan(m_tabStops, c, rect.left(), rect.right() + 1);
        // A tab stop beyond the row's right edge would give the last column a negative width; it
        // becomes 0 instead.
        const QRect cell(from, rect.top(), std::max(0, to - from), rect.height());
        painter.fillRect(cell, fill);
        painter.setPen(QvColour(CellTextColour(m_style, windowEnabled, row, m_columns[size_t(c)], drawSelected)));
        if (c == m_markerColumn) {
            // The largest circle that fits inside a 2 pixel margin, at the left and centred
            // vertically. A cell 10 wide and 16 high leaves 6 by 12, so the side is 6 and the
            // circle starts 5 pixels below the cell's top.
            QRect mark = cell.adjusted(2, 2, -2, -2);
            const int side = std::min(mark.width(), mark.height());
            if (side > 0) {
                const int top = mark.top() + (mark.height() - side) / 2;
                mark = QRect(mark.left(), top, side, side);
                painter.setBrush(Qt::black);
                painter.setPen(QPen(Qt::black, 1));
                painter.setRenderHint(QPainter::Antialiasing, false);
                painter.drawEllipse(mark);
                painter.setBrush(Qt::NoBrush);
            }
            continue;
        }
        // A row may have fewer cells than there are columns, the rest being blank; surplus cells
        // are not drawn.
        QString cellText = c < cells.size() ? cells[c] : QString();
        if ((m_style & kStyleEllipsis) != 0)
            cellText = ShortenText(cellText, std::abs(cell.width() - m_gap),
                                   [&metrics](const QString& s) { return metrics.horizontalAdvance(s); });
        painter.drawText(cell.left(), cell.top() + metrics.ascent(), cellText);
        // Text is not clipped to its cell, so a long one runs into the next column. Painting left
        // to right covers that overflow with the next cell's fill, and this strip also clears the
        // pixels before it: a cell at 40 with gap 4 wipes 36 to 39.
        if (m_gap > 0) {
            const int gapLeft = std::max(0, cell.left() - m_gap);
            painter.fillRect(QRect(gapLeft, cell.top(), cell.left() - gapLeft, cell.height()), fill);
        }
    }
    painter.restore();
}

void CScrollListBox::keyPressEvent(QKeyEvent* event) {
    // The base class goes first, so the current row and scroll position are already updated when
    // the owner hears of the key. A key that changes the row leads to two notifications, this one
    // and the one from currentRowChanged.
    QListWidget::keyPressEvent(event);
    const int code = ScrollCodeOfKey(event->key());
    Post([this, code]() {
        if (onScroll) onScroll(code);
    });
}

void CScrollListBox::mousePressEvent(QMouseEvent* event) {
    QListWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || parentWidget() == nullptr) return;
    // The point is worked out now and captured by value, because the event no longer exists when
    // the posted call runs.
    const QPoint point = viewport()->mapTo(parentWidget(), event->position().toPoint());
    Post([this, point]() {
        if (onClick) onClick(point);
    });
}

void CScrollListBox::scrollContentsBy(int dx, int dy) {
    QListWidget::scrollContentsBy(dx, dy);
    if (dy == 0) return;
    Post([this, dy]() {
        // A positive dy moves the contents down, which is scrolling towards the start. The
        // distance is not passed on, so a jump over many rows is also told as one line.
        if (onScroll) onScroll(dy > 0 ? kLineUp : kLineDown);
    });
}
