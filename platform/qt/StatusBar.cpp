/*
 * Keeps a row of panes and paints them itself, without child widgets. SetIndicators builds the
 * panes, and Recalc turns their widths into rectangles, again on every resize; painting and
 * partial updates read those stored rectangles. OnUpdateCmdUI turns the frame's answer for a
 * pane's command into the disabled style, which hides the pane's text but not its border.
 */
#include "platform/qt/StatusBar.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QRect>
#include <QResizeEvent>

#include "platform/core/StringTable.h"
#include "platform/qt/Frames.h"
#include "platform/qt/QtText.h"

namespace {
constexpr int kGap = 2;
constexpr int kPadding = 6;
}  // namespace

CStatusBar::CStatusBar() {
    setSizeGripEnabled(false);
    setObjectName(QStringLiteral("statusbar"));
}

CStatusBar::~CStatusBar() = default;

bool CStatusBar::SetIndicators(const std::vector<int>& ids) {
    // The old panes go with their texts and styles, so callers must set these again afterwards.
    m_panes.clear();
    const QFontMetrics metrics(font());
    for (const int id : ids) {
        TPane pane;
        pane.id = id;
        if (id != 0) pane.width = metrics.horizontalAdvance(QvText(QvLoadString(static_cast<unsigned>(id)))) + kPadding;
        else pane.style = qvsb::kStretch;
        m_panes.push_back(pane);
    }
    Recalc();
    update();
    return true;
}

int CStatusBar::GetItemID(int index) const {
    return index >= 0 && index < GetCount() ? m_panes[size_t(index)].id : 0;
}

int CStatusBar::CommandToIndex(int id) const {
    for (int i = 0; i < GetCount(); ++i) {
        if (m_panes[size_t(i)].id == id) return i;
    }
    return -1;
}

QRect CStatusBar::GetItemRect(int index) const {
    return index >= 0 && index < static_cast<int>(m_rects.size()) ? m_rects[size_t(index)] : QRect();
}

void CStatusBar::SetPaneText(int index, const std::string& text) {
    // An equal text asks for no repaint, so setting the same one repeatedly costs little.
    if (index < 0 || index >= GetCount() || m_panes[size_t(index)].text == text) return;
    m_panes[size_t(index)].text = text;
    update(GetItemRect(index));
}

std::string CStatusBar::GetPaneText(int index) const {
    return index >= 0 && index < GetCount() ? m_panes[size_t(index)].text : std::string();
}

uint32_t CStatusBar::GetPaneStyle(int index) const {
    return index >= 0 && index < GetCount() ? m_panes[size_t(index)].style : 0;
}

void CStatusBar::SetPaneStyle(int index, uint32_t style) {
    if (index < 0 || index >= GetCount() || m_panes[size_t(index)].style == style) return;
    m_panes[size_t(index)].style = style;
    update(GetItemRect(index));
}

void CStatusBar::SetMinHeight(int pixels) {
    setMinimumHeight(pixels);
}

void CStatusBar::OnUpdateCmdUI(CMDIFrameWnd* target) {
    for (int i = 0; i < GetCount(); ++i) {
        const int id = m_panes[size_t(i)].id;
        if (id == 0 || target == nullptr) continue;
        const CCmdUI ui = target->UpdateCommand(id);
        uint32_t style = m_panes[size_t(i)].style;
        // Changes the disabled bit alone; the stretch and border bits stay as they were set.
        style = ui.IsEnabled() ? (style & ~qvsb::kDisabled) : (style | qvsb::kDisabled);
        SetPaneStyle(i, style);
    }
}

// In a bar 400 wide with panes of 0, 46 and 46, the fixed part is 2 + 48 + 48 = 98, so the
// stretching pane gets 400 - 4 - 98 = 298 and the others start at 302 and 350. In a bar too narrow
// for the fixed panes it gets 0 and they run past the right edge.
void CStatusBar::Recalc() {
    m_rects.assign(m_panes.size(), QRect());
    const int h = height() - 4;
    int fixed = 0;
    for (const TPane& pane : m_panes) fixed += pane.width + kGap;
    const int stretch = std::max(0, width() - 4 - fixed);
    int x = 2;
    for (size_t i = 0; i < m_panes.size(); ++i) {
        const int w = (m_panes[i].style & qvsb::kStretch) ? stretch : m_panes[i].width;
        m_rects[i] = QRect(x, 2, w, h);
        x += w + kGap;
    }
}

void CStatusBar::resizeEvent(QResizeEvent* event) {
    QStatusBar::resizeEvent(event);
    Recalc();
}

void CStatusBar::DrawPane(QPainter& painter, int index, const QRect& rect) {
    const TPane& pane = m_panes[size_t(index)];
    if (pane.style & qvsb::kDisabled) return;
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect.adjusted(3, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, QvText(pane.text));
}

// Does not call the base class's painting, so a message given to QStatusBar::showMessage would not
// be drawn.
void CStatusBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    for (int i = 0; i < GetCount(); ++i) {
        const QRect r = GetItemRect(i);
        // Dark lines at the top and left with light ones at the bottom and right make the pane
        // look sunken.
        if (!(m_panes[size_t(i)].style & qvsb::kNoBorders)) {
            painter.setPen(palette().color(QPalette::Mid));
            painter.drawLine(r.topLeft(), r.topRight());
            painter.drawLine(r.topLeft(), r.bottomLeft());
            painter.setPen(palette().color(QPalette::Light));
            painter.drawLine(r.bottomLeft(), r.bottomRight());
            painter.drawLine(r.topRight(), r.bottomRight());
        }
        DrawPane(painter, i, r);
    }
}
