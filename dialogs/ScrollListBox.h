#pragma once

#include <QListWidget>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/GdiTypes.h"

class CDialog;
class QKeyEvent;
class QMouseEvent;
class QPainter;

// A list of tab-separated rows drawn as a table of columns: a text colour and an enabled flag per
// row and per column, an optional marker column (a filled circle in place of the text), over-long
// cells shortened with "...", a chosen background. Scrolls, keys, clicks and selection changes are
// posted to the owner so that editors laid over a row can follow the list.
class CScrollListBox : public QListWidget {
public:
    // Draw style bits.
    static constexpr uint32_t kStyleRowColour = 0x01;       // a cell's colour comes from its row
    static constexpr uint32_t kStyleEitherEnabled = 0x02;   // row or column enabled draws the cell
    static constexpr uint32_t kStyleNoDisabledSelect = 0x04;  // a disabled row never looks selected
    static constexpr uint32_t kStyleKeepSelectedColour = 0x08;
    static constexpr uint32_t kStyleEllipsis = 0x10;
    static constexpr uint32_t kStyleNoRedraw = 0x10000;    // store the style only
    // System colour indexes the list knows.
    static constexpr int kColorWindow = 5;
    static constexpr int kColorWindowText = 8;
    static constexpr int kColorHighlight = 13;
    static constexpr int kColorHighlightText = 14;
    static constexpr int kColor3dFace = 15;
    static constexpr int kColorGrayText = 17;
    // Scroll codes of the notifications.
    enum EScroll : int { kLineUp = 0, kLineDown = 1, kPageUp = 2, kPageDown = 3, kTop = 6, kBottom = 7 };

    // The colour and enabled flag of a row or a column.
    struct TRecord {
        COLORREF colour = 0;
        bool enabled = true;
    };

    explicit CScrollListBox(QWidget* parent = nullptr);
    ~CScrollListBox() override;

    // Tab stops in dialog units of the owner (pixels when there is none); the column records are
    // made afresh, count + 1 of them.
    bool SetTabStops(const std::vector<int>& stops, const CDialog* owner);
    const std::vector<int>& GetTabStopPixels() const { return m_tabStops; }
    int GetColumnCount() const { return int(m_columns.size()); }

    int AddString(const std::string& text);
    int InsertString(int index, const std::string& text);
    // -1, with nothing deleted, for a row that does not exist.
    int DeleteString(int index);
    void ResetContent();
    int GetCount() const { return count(); }
    std::string GetText(int index) const;
    // Replaces a row's text in place, keeping the selection and the row's colour; the row is enabled.
    int SetItemText(int index, const std::string& text);

    void SetDrawStyle(uint32_t flags);
    uint32_t GetDrawStyle() const { return m_style; }
    void SetBackgroundSysColor(int index);
    // The previous gap, or -1 (nothing changed) for a negative one.
    int SetColumnGap(int pixels);
    void SetMarkerColumn(int column) { m_markerColumn = column; viewport()->update(); }
    int SetColumnEnabled(int column, bool enabled);
    int SetItemEnabled(int index, bool enabled);
    int SetItemColor(int index, COLORREF colour);
    // The row's enabled flag, -1 without a row.
    int GetItemEnabled(int index) const;
    int GetCurSel() const { return currentRow(); }
    void SetCurSel(int index);
    int GetTopIndex() const;
    void SetTopIndex(int index);
    // The rectangle of a row in the list's client coordinates (empty for no row).
    QRect GetItemRect(int index) const;

    // What the owner is told, after the list has handled the input: a scroll (with its code; also
    // for keys and selection changes) and a left click at a point of the owner's window.
    std::function<void(int code)> onScroll;
    std::function<void(QPoint ownerPoint)> onClick;

    // ---- the drawing rules
    static COLORREF SysColor(int index);
    // The text colour of a cell of row record row and column record column.
    static COLORREF CellTextColour(uint32_t style, bool windowEnabled, const TRecord& row, const TRecord& column,
                                   bool selected);
    // Under style 0x10: the longest prefix p with p + "..." within width, then "..."; the text
    // itself when it fits.
    static QString ShortenText(const QString& text, int width, const std::function<int(const QString&)>& measure);
    // The scroll code a key is told as.
    static int ScrollCodeOfKey(int qtKey);
    // Left and right edge of column k of a row spanning left to right.
    static std::pair<int, int> ColumnSpan(const std::vector<int>& tabStops, int column, int left, int right);

    void PaintRow(QPainter& painter, const QRect& rect, int index, bool selected) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    class CDelegate;
    void Post(std::function<void()> call);
    // The record a row carries in its item data; false for no row.
    bool ReadRecord(int index, TRecord& record) const;
    void WriteRecord(int index, const TRecord& record);

    std::vector<int> m_tabStops;
    std::vector<TRecord> m_columns;
    uint32_t m_style = 0;
    int m_background = kColorWindow;
    int m_gap = 0;
    int m_markerColumn = -1;
    QObject m_posted;
};
