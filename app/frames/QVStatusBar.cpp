/*
 * Runs a status bar whose panes also act as buttons. Pointer moves write hover states into
 * m_state, UpdateViewButtons lays the checked and disabled states over them, and DrawPane picks a
 * ready-made icon by the result. Clicks are matched to panes by id and mostly become commands
 * posted to the main frame, while the zoom pane opens a menu. CreateBar sets up the panes before
 * Initialise, which changes their styles.
 */
#include "app/frames/QVStatusBar.h"

#include <QAction>
#include <QColor>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPoint>
#include <QRect>

#include "app/frames/MenuResource.h"
#include "app/shell/Quavertine4App.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/qt/Frames.h"
#include "platform/qt/WinApp.h"

namespace {

constexpr int kIconWidth = 30;
constexpr int kIconHeight = 20;
constexpr unsigned kTipIds[CQVStatusBar::kButtons] = {63519, 63521, 63522, 63520, 63523};
// Indexed by button, not by page view mode: button 1, which shows mode 0, posts 904.
constexpr int kButtonCommands[CQVStatusBar::kButtons] = {906, 904, 905, 903, 902};
// In the order of goToPanes in mousePressEvent. The third value is both bits together, so the two
// bits form one field with three choices.
constexpr uint32_t kGoToBits[3] = {0x100, 0x200, 0x300};
bool g_nonBlockingMenus = false;

// The icon of a button in a state: a page symbol per layout on the state's background.
QImage MakeIcon(int button, int state) {
    QImage image(kIconWidth, kIconHeight, QImage::Format_RGB32);
    const QColor face = state == CQVStatusBar::kChecked ? QColor(0x98, 0xB5, 0xE2)
                        : state == CQVStatusBar::kHover ? QColor(0xC1, 0xD2, 0xEE)
                                                         : QColor(0xEF, 0xEF, 0xEF);
    image.fill(face);
    QPainter painter(&image);
    const QColor ink = state == CQVStatusBar::kDisabled ? QColor(0xB0, 0xB0, 0xB0) : QColor(0x20, 0x30, 0x60);
    painter.setPen(ink);
    painter.setBrush(Qt::white);
    switch (button) {
        case 0:  // add a page
            painter.drawRect(9, 3, 10, 13);
            painter.drawLine(21, 6, 27, 6);
            painter.drawLine(24, 3, 24, 9);
            break;
        case 1:  // pages side by side
            painter.drawRect(4, 4, 9, 12);
            painter.drawRect(17, 4, 9, 12);
            break;
        case 2:  // pages one below the other
            painter.drawRect(10, 1, 10, 8);
            painter.drawRect(10, 11, 10, 8);
            break;
        case 3:  // facing pages
            painter.drawRect(5, 3, 10, 14);
            painter.drawRect(15, 3, 10, 14);
            break;
        default:  // one long page
            painter.drawRect(2, 6, 26, 8);
            break;
    }
    if (state == CQVStatusBar::kChecked || state == CQVStatusBar::kHover) {
        // Without this the white brush would fill the frame and cover the symbol.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QColor(0x31, 0x6A, 0xC5));
        // A one-pixel outline reaches one pixel beyond the given width and height, so 29 by 19
        // just fits the 30 by 20 image.
        painter.drawRect(0, 0, kIconWidth - 1, kIconHeight - 1);
    }
    return image;
}

}  // namespace

const std::array<int, 11>& CQVStatusBar::Indicators() {
    // The ids 360 to 364 must stay at indexes 5 to 9: drawing finds a button by kFirstButtonPane +
    // button, clicks find it by 360 + button.
    static const std::array<int, 11> ids = {0, 21, 22, 40000, 18, 360, 361, 362, 363, 364, 16};
    return ids;
}

CQVStatusBar::CQVStatusBar() {
    // All twenty images are made once here, so painting only has to copy one.
    for (int state = 0; state < 4; ++state) {
        for (int button = 0; button < kButtons; ++button) m_icons[size_t(state)][size_t(button)] = MakeIcon(button, state);
    }
    // Without tracking, Qt reports moves only while a mouse button is held, and hovering would not
    // show.
    setMouseTracking(true);
}

CQVStatusBar::~CQVStatusBar() = default;

void CQVStatusBar::SetNonBlockingMenus(bool nonBlocking) {
    g_nonBlockingMenus = nonBlocking;
}

bool CQVStatusBar::CreateBar(QWidget* frame) {
    setParent(frame);
    const auto& ids = Indicators();
    if (!SetIndicators(std::vector<int>(ids.begin(), ids.end()))) return false;
    Initialise();
    return true;
}

void CQVStatusBar::Initialise() {
    UpdateViewButtons();
    for (int i = 0; i < kButtons; ++i) SetPaneStyle(kFirstButtonPane + i, GetPaneStyle(kFirstButtonPane + i) | qvsb::kNoBorders);
    SetMinHeight(22);
}

// The order of the passes sets the priority: a disabled button beats a checked one, which beats
// hover. SetPageViewMode only stores the mode, so this has to run afterwards for the bar to show
// it.
void CQVStatusBar::UpdateViewButtons() {
    for (int i = 0; i < kButtons; ++i) {
        if (!m_disabled[size_t(i)] && m_state[size_t(i)] == kDisabled) m_state[size_t(i)] = kNormal;
    }
    for (int i = 0; i < kButtons; ++i) {
        // Button i stands for mode i - 1, so mode 2 checks button 3. The initial mode 5 would need
        // a button 6, so no button is checked then.
        if (i >= 1 && m_pageViewMode == i - 1) m_state[size_t(i)] = kChecked;
        else if (m_state[size_t(i)] == kChecked) m_state[size_t(i)] = kNormal;
    }
    for (int i = 0; i < kButtons; ++i) {
        if (m_disabled[size_t(i)]) m_state[size_t(i)] = kDisabled;
    }
    for (int i = 0; i < kButtons; ++i) update(GetItemRect(kFirstButtonPane + i));
}

void CQVStatusBar::EnableViewButtons(bool b0, bool b1, bool b2, bool b3, bool b4) {
    // The arguments say enabled while the array says disabled, hence the negation.
    m_disabled = {!b0, !b1, !b2, !b3, !b4};
    UpdateViewButtons();
}

void CQVStatusBar::DrawPane(QPainter& painter, int index, const QRect& rect) {
    const int button = index - kFirstButtonPane;
    if (button < 0 || button >= kButtons) {
        CStatusBar::DrawPane(painter, index, rect);
        return;
    }
    const QImage& icon = m_icons[size_t(m_state[size_t(button)])][size_t(button)];
    // Centres the icon in its pane: a pane 40 wide leaves (40 - 30) / 2 = 5 pixels on the left.
    painter.drawImage(rect.x() + (rect.width() - kIconWidth) / 2, rect.y() + (rect.height() - kIconHeight) / 2, icon);
}

void CQVStatusBar::OnPointerMove(QPoint point) {
    for (int i = 0; i < kButtons; ++i) {
        const int pane = kFirstButtonPane + i;
        if (GetPaneStyle(pane) & qvsb::kDisabled) continue;
        // This overwrites checked and disabled states as well; the UpdateViewButtons call below
        // restores them from the mode and m_disabled.
        m_state[size_t(i)] = GetItemRect(pane).contains(point) ? kHover : kNormal;
    }
    UpdateViewButtons();
}

void CQVStatusBar::mouseMoveEvent(QMouseEvent* event) {
    OnPointerMove(event->position().toPoint());
    CStatusBar::mouseMoveEvent(event);
}

void CQVStatusBar::leaveEvent(QEvent* event) {
    // A point outside the bar ends the hover, as no further move event arrives once the pointer
    // has left.
    OnPointerMove(QPoint(-1, -1));
    CStatusBar::leaveEvent(event);
}

void CQVStatusBar::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    CMDIFrameWnd* frame = CWinApp::Get() != nullptr ? CWinApp::Get()->GetMainWnd() : nullptr;
    // A pane takes the click only if it is in the bar, is not disabled by its style and contains
    // the point.
    auto hit = [&](int id) {
        const int index = CommandToIndex(id);
        return index >= 0 && !(GetPaneStyle(index) & qvsb::kDisabled) && GetItemRect(index).contains(point);
    };
    const int goToPanes[3] = {21, 22, 40000};
    for (int i = 0; i < 3; ++i) {
        if (!hit(goToPanes[i])) continue;
        if (g_pApp != nullptr) {
            // Both bits go first: an old 0x200 left beside a new 0x100 would read as 0x300, the
            // third pane's choice. The flags are set before the command is posted, so it finds
            // them in place.
            g_pApp->ClearFlags(0x300);
            g_pApp->SetFlags(kGoToBits[i]);
        }
        if (frame != nullptr) frame->PostCommand(kCmdGoTo);
        return;
    }
    if (hit(18)) {
        // The second command is only a fallback, posted when the frame reports that page setup was
        // not executed.
        if (frame != nullptr && !frame->ExecuteCommand(kCmdPageSetup)) frame->PostCommand(kCmdImageInfo);
        return;
    }
    const int order[kButtons] = {0, 4, 2, 1, 3};
    for (const int button : order) {
        // A click on a disabled button matches nothing here and ends up with the base class.
        if (m_disabled[size_t(button)] || !hit(360 + button)) continue;
        if (frame != nullptr) frame->PostCommand(kButtonCommands[button]);
        return;
    }
    if (hit(16)) {
        ShowZoomMenu(event->globalPosition().toPoint());
        return;
    }
    CStatusBar::mousePressEvent(event);
}

void CQVStatusBar::ShowZoomMenu(QPoint screenPoint) {
    CMDIFrameWnd* frame = CWinApp::Get() != nullptr ? CWinApp::Get()->GetMainWnd() : nullptr;
    // The menu outlives this call, since a non-blocking one is still open on return, so the
    // previous one is deleted only when the next is asked for.
    delete m_zoomMenu;
    m_zoomMenu = nullptr;
    QMenu* root = LoadMenuResource(kZoomMenu, this);
    QMenu* zoom = FindMenuWithCommand(root, kZoomCommand);
    if (zoom == nullptr) {
        delete root;
        QvMessageBox(kIdsNoMenu, {}, qvmb::kOk | qvmb::kIconWarning);
        return;
    }
    // The whole loaded menu is kept, not just the pop-up shown, because the pop-up is part of it.
    m_zoomMenu = root;
    // Checks and enabling as the routing answers them now.
    for (QAction* action : zoom->actions()) {
        if (!action->data().isValid() || frame == nullptr) continue;
        const CCmdUI ui = frame->UpdateCommand(action->data().toInt());
        action->setEnabled(ui.IsEnabled());
        // An action shows a check mark only while it is checkable, so this follows the answer too.
        action->setCheckable(ui.IsChecked());
        action->setChecked(ui.IsChecked());
    }
    QObject::connect(zoom, &QMenu::triggered, this, [frame](QAction* action) {
        if (frame != nullptr && action->data().isValid()) frame->PostCommand(action->data().toInt());
    });
    // popup returns at once, whereas exec waits here until the menu closes.
    if (g_nonBlockingMenus) zoom->popup(screenPoint);
    else zoom->exec(screenPoint);
}
