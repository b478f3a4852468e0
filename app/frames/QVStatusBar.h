#pragma once

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPoint>
#include <QRect>

#include <array>

#include "platform/qt/StatusBar.h"

class QMenu;

// The main frame's status bar: the message pane, the part, page, position, page-size and zoom
// panes, and five icon buttons that choose how the score view lays out its pages.
class CQVStatusBar : public CStatusBar {
public:
    enum { kNormal = 0, kHover = 1, kChecked = 2, kDisabled = 3 };
    static constexpr int kButtons = 5;
    static constexpr int kFirstButtonPane = 5;
    static constexpr int kFirstIcon = 40900;
    static constexpr int kCmdGoTo = 32876;
    static constexpr int kCmdPageSetup = 32818;
    static constexpr int kCmdImageInfo = 32815;
    static constexpr int kZoomMenu = 130;
    static constexpr int kZoomCommand = 40270;
    static constexpr unsigned kIdsNoMenu = 114;

    CQVStatusBar();
    ~CQVStatusBar() override;

    // The eleven panes, then Initialise.
    bool CreateBar(QWidget* frame);
    void Initialise();
    void UpdateViewButtons();
    void EnableViewButtons(bool b0, bool b1, bool b2, bool b3, bool b4);
    void SetPageViewMode(int mode) { m_pageViewMode = mode; }
    int GetPageViewMode() const { return m_pageViewMode; }
    int GetButtonState(int button) const { return m_state[size_t(button)]; }
    // The zoom menu of the last click on the zoom pane (tests look at it), null before.
    QMenu* GetLastZoomMenu() const { return m_zoomMenu; }
    // Shows the zoom menu without waiting for a choice (tests).
    static void SetNonBlockingMenus(bool nonBlocking);

    static const std::array<int, 11>& Indicators();

protected:
    void DrawPane(QPainter& painter, int index, const QRect& rect) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void OnPointerMove(QPoint point);
    void ShowZoomMenu(QPoint screenPoint);

    std::array<std::array<QImage, kButtons>, 4> m_icons;
    std::array<int, kButtons> m_state{kDisabled, kDisabled, kDisabled, kDisabled, kDisabled};
    int m_pageViewMode = 5;
    std::array<bool, kButtons> m_disabled{true, true, true, true, true};
    QMenu* m_zoomMenu = nullptr;
};
