/*
 * Keeps a bar's title and fixed size up to date; Relayout turns an orientation into a layout mode
 * and applies the size CalcDynamicLayout answers.
 */
#include "platform/qt/ControlBar.h"

#include <QToolBar>

#include "platform/qt/QtText.h"

CControlBar::CControlBar() = default;

CControlBar::~CControlBar() = default;

void CControlBar::SetTitle(const std::string& title) {
    m_title = title;
    setWindowTitle(QvText(title));
    if (m_holder != nullptr) m_holder->setWindowTitle(QvText(title));
}

bool CControlBar::IsBarVisible() const {
    // A docked bar is shown or hidden through its holder, whose flag decides.
    if (m_holder != nullptr) return !m_holder->isHidden();
    return !isHidden();
}

void CControlBar::Relayout(bool horizontal) {
    m_horizontal = horizontal;
    SetLayoutSize(CalcDynamicLayout(-1, horizontal ? 0 : qvbar::kModeVertDock));
}

void CControlBar::SetLayoutSize(QSize size) {
    m_layoutSize = size;
    setFixedSize(size);
    updateGeometry();
}
