/*
 * Keeps one floating window that shows a scanned page, and the list of views that can draw into
 * it. SetImage turns a 1-bit page into a picture, Refresh stores the point and paint value and
 * repaints, and the window's paint event comes back through Paint to the first live view able to
 * draw. Menu choices and closing also return to the one CZoomWnd object, which changes its flags
 * or passes the close on to a view. CreateScanWindow has to run before anything can be shown;
 * DestroyWindow stores the place and flags that the next creation reads.
 */
#include "app/frames/ZoomWnd.h"

#include <QAction>
#include <QCloseEvent>
#include <QColor>
#include <QRect>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <bit>
#include <filesystem>

#include "app/shell/AppUtilities.h"
#include "image/DibImage.h"
#include "platform/core/StringTable.h"
#include "platform/qt/CmdTarget.h"
#include "platform/qt/Frames.h"
#include "platform/qt/WinApp.h"
#include "platform/qt/WindowFrame.h"

namespace {

// One change of the flags: the bits under the mask are cleared, then the value is set. The last
// entry, with a mask and value of zero, stands for the separator and leaves the flags as they are.
struct TZoomEntry {
    uint32_t mask;
    uint32_t value;
    int sysCommand;
    const char* text;
    int command;
};
constexpr TZoomEntry kZoomEntries[] = {{0xFF, 1, CZoomWnd::kSysZoomNormal, "Zoom &Normal", CZoomWnd::kCmdZoomNormal},
                                       {0xFF, 2, CZoomWnd::kSysZoom50, "Zoom &50%", CZoomWnd::kCmdZoom50},
                                       {0xFF, 4, CZoomWnd::kSysZoom25, "Zoom &25%", CZoomWnd::kCmdZoom25},
                                       {0, 0, 0x800, nullptr, 0}};

// The sizes are compared first because this form of std::equal reads as many characters from the
// second string as the first one has. The casts keep negative chars away from tolower, where they
// are undefined.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower((unsigned char)x) == std::tolower((unsigned char)y); });
}

}  // namespace

CZoomWindow::CZoomWindow(CZoomWnd& owner, QWidget* parent) : QWidget(parent, Qt::Tool), m_owner(owner) {
    // Qt no longer clears the background before a paint event, so Paint has to fill the whole
    // window itself.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void CZoomWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    m_owner.Paint(painter);
}

void CZoomWindow::closeEvent(QCloseEvent* event) {
    // An accepted close event would let Qt hide the window by itself; ignoring it leaves the
    // hiding to OnClose.
    event->ignore();
    m_owner.OnClose();
}

// Built anew for each opening, so the check marks follow the current flags. The menu is also a
// child of the window, so the returned pointer must be released before the window is destroyed.
std::unique_ptr<QMenu> CZoomWindow::CreateSystemMenu() {
    auto menu = std::make_unique<QMenu>(this);
    for (const TZoomEntry& entry : kZoomEntries) {
        if (entry.text == nullptr) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromLatin1(entry.text));
        action->setData(entry.sysCommand);
        action->setCheckable(true);
        // With flags 0x10102 only the entry of value 2, the 50 % zoom, is checked.
        action->setChecked((m_owner.GetFlags() & entry.value) != 0);
    }
    QAction* close = menu->addAction(QStringLiteral("&Close\tAlt+F4"));
    close->setData(CZoomWnd::kSysClose);
    QObject::connect(menu.get(), &QMenu::triggered, [this](QAction* action) { m_owner.OnSysCommand(action->data().toInt()); });
    return menu;
}

void CZoomWindow::contextMenuEvent(QContextMenuEvent* event) {
    std::unique_ptr<QMenu> menu = CreateSystemMenu();
    menu->exec(event->globalPos());
}

void CZoomWindow::keyPressEvent(QKeyEvent* event) {
    // Alt must be the only modifier; Ctrl+Alt+Space goes on to QWidget.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::AltModifier) {
        std::unique_ptr<QMenu> menu = CreateSystemMenu();
        menu->exec(mapToGlobal(QPoint(0, 0)));
        return;
    }
    QWidget::keyPressEvent(event);
}

CZoomWnd& CZoomWnd::Get() {
    static CZoomWnd instance;
    return instance;
}

CZoomWnd::~CZoomWnd() {
    // A window left at program end goes with the application; nothing is stored then.
    m_window.clear();
}

bool CZoomWnd::CreateScanWindow() {
    if (m_window != nullptr) return true;
    if (QCoreApplication::instance() == nullptr) return false;
    const TWindowRect area = GetWorkArea();
    // The default place is a 256 by 256 square at the right edge, 140 below the top of the work
    // area.
    TWindowRect rect{area.right - 256, area.top + 140, area.right, area.top + 396};
    TWindowRect stored;
    if (GetProfileRectById(kIdsRect, stored) && stored.right > stored.left && stored.bottom > stored.top) rect = stored;
    // Moved into the work area, not cut.
    auto shift = [&](int dx, int dy) {
        rect.left += dx;
        rect.right += dx;
        rect.top += dy;
        rect.bottom += dy;
    };
    // Right and bottom come first so that left and top win when the window is larger than the
    // area. In an area from 0 to 1920, a window from 100 to 2100 moves to -80 and then to 0,
    // keeping its upper left corner in view.
    if (rect.right > area.right) shift(area.right - rect.right, 0);
    if (rect.bottom > area.bottom) shift(0, area.bottom - rect.bottom);
    if (rect.left < area.left) shift(area.left - rect.left, 0);
    if (rect.top < area.top) shift(0, area.top - rect.top);
    m_flags = uint32_t(GetProfileIntById(kIdsFlags));
    // A tool window of the main window, which it stays above.
    m_window = new CZoomWindow(*this, CWinApp::Get() != nullptr ? CWinApp::Get()->GetMainWnd() : nullptr);
    m_window->setWindowTitle(QString::fromStdString(QvLoadString(kIdsCaption)));
    PlaceWindowFrame(*m_window, QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top));
    return true;
}

void CZoomWnd::DestroyWindow() {
    if (m_window == nullptr) return;
    // The place is read from the live window, so it is stored before the delete. A second call
    // returns above and writes nothing.
    SaveWindowRectById(kIdsRect, *m_window);
    WriteProfileIntById(kIdsFlags, int(m_flags));
    delete m_window.data();
    m_window.clear();
    SetImage(nullptr, 0);
}

void CZoomWnd::Show(bool show) {
    if (m_window == nullptr) return;
    m_window->setVisible(show);
}

// A QPointer turns null when its widget is destroyed, so the place of a destroyed view counts as
// empty.
bool CZoomWnd::IsLive(int index) const { return index >= 0 && index < kMaxViews && m_views[size_t(index)] != nullptr; }

int CZoomWnd::CountLiveViews() const {
    int count = 0;
    while (count < kMaxViews && IsLive(count)) ++count;
    return count;
}

int CZoomWnd::FollowView(QWidget* view) {
    if (view != nullptr && m_views[0] != view) {
        // Runs from the back so that each place is copied before it is overwritten; in a full list
        // the oldest view drops off. Following C with A, B listed gives C, A, B and the answer 3.
        for (int i = kMaxViews - 1; i > 0; --i) m_views[size_t(i)] = m_views[size_t(i - 1)];
        m_views[0] = view;
    }
    return CountLiveViews();
}

int CZoomWnd::UnfollowView(QWidget* view) {
    for (int i = 0; i < kMaxViews - 1; ++i) {
        if (m_views[size_t(i)] != view) continue;
        // Closes the gap, since the list ends at its first empty place: taking A out of C, A, B
        // leaves C, B.
        for (int j = i; j < kMaxViews - 1; ++j) m_views[size_t(j)] = m_views[size_t(j + 1)];
        break;
    }
    m_views[kMaxViews - 1] = nullptr;
    return CountLiveViews();
}

int CZoomWnd::BringViewToFront(QWidget* view) {
    for (int i = 0; i < kMaxViews; ++i) {
        // A null view would match an empty place, so it is passed over and the answer is 8.
        if (m_views[size_t(i)] != view || view == nullptr) continue;
        // The two views trade places and the others stay: bringing C forward in A, B, C gives C,
        // B, A and the answer 2.
        if (i > 0) std::swap(m_views[0], m_views[size_t(i)]);
        return i;
    }
    return kMaxViews;
}

bool CZoomWnd::Refresh(const QPoint* point, int paintValue, bool erase) {
    if (!IsVisible()) return false;
    // The keyboard stays with the main window.
    if (m_window->isActiveWindow() && CWinApp::Get() != nullptr) {
        if (QWidget* main = CWinApp::Get()->GetMainWnd()) main->activateWindow();
    }
    if (point != nullptr) m_centre = *point;
    m_paintValue = paintValue;
    (void)erase;  // the window paints every pixel
    // repaint draws before it returns, so the point and paint value must be stored by now.
    m_window->repaint();
    return true;
}

int CZoomWnd::SetZoomEntry(int entry) {
    if (entry < 0 || entry > 3) return -1;
    // From 0x10102, entry 2 clears the low byte to 0x10100 and sets 4, giving 0x10104; the higher
    // flags survive.
    m_flags = (m_flags & ~kZoomEntries[entry].mask) | kZoomEntries[entry].value;
    if (IsVisible()) Refresh(nullptr, 0, true);
    return entry;
}

int CZoomWnd::FindZoomEntryByCommand(int command) {
    for (int entry = 0; entry < 4; ++entry)
        if (kZoomEntries[entry].command != 0 && kZoomEntries[entry].command == command) return entry;
    return -1;
}

// Any low byte other than 2 or 4, zero included, reads as 100 %.
int CZoomWnd::GetZoomPercent() const {
    switch (m_flags & kZoomMask) {
    case 2: return 50;
    case 4: return 25;
    default: return 100;
    }
}

bool CZoomWnd::SetImage(const char* path, int page) {
    if (path == nullptr) {
        m_imagePath.clear();
        m_imagePage = 0;
        m_gear.FreeImages();
        m_hasImage = false;
        m_picture = QImage();
        return false;
    }
    // An image must actually be held for the request to be skipped, so a page that failed to load
    // is tried again.
    if (SameIgnoringCase(path, m_imagePath) && page == m_imagePage && m_hasImage) return false;
    m_imagePath = path;
    m_imagePage = page;
    // The old image goes before the new one is tried, so a failure below leaves no picture, while
    // the path and page still name the last request.
    m_gear.FreeImages();
    m_hasImage = false;
    m_picture = QImage();
    std::error_code error;
    if (m_imagePath.empty() || !std::filesystem::exists(m_imagePath, error)) return false;
    // Counts attempts on existing files, including those that fail to load.
    ++m_loads;
    if (m_gear.LoadImage(m_imagePath, page, nullptr) != 0 || m_gear.GetImage() == nullptr) return false;
    const TDibImage* image = m_gear.GetImage();
    const int width = GetDibWidth(image);
    const int height = GetDibHeight(image);
    if (width <= 0 || height <= 0 || m_gear.GetBitmapInfoHeader()->biBitCount != 1) return false;
    QImage picture(width, height, QImage::Format_Mono);
    // Only the bytes that hold pixels are copied, as the rows of the two images may be padded
    // differently: a width of 10 takes 2 bytes.
    const int bytes = (width + 7) / 8;
    uint64_t set = 0;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = GetDibRow(image, y);
        std::copy_n(row, bytes, picture.scanLine(y));
        for (int b = 0; b < bytes; ++b) set += uint64_t(std::popcount(row[b]));
    }
    // The rarer bit value is taken for ink. On a 100 by 100 page, 1200 set bits give 2400 < 10000,
    // so set bits are black; with 8800 the clear bits are.
    const bool inkIsSet = set * 2 < uint64_t(width) * uint64_t(height);
    picture.setColor(inkIsSet ? 0 : 1, qRgb(255, 255, 192));
    picture.setColor(inkIsSet ? 1 : 0, qRgb(0, 0, 0));
    m_picture = std::move(picture);
    m_hasImage = true;
    return true;
}

void CZoomWnd::Paint(QPainter& painter) {
    for (int i = 0; i < kMaxViews && IsLive(i); ++i) {
        // Views that cannot draw a scan are passed over. The grey is laid down before the view
        // draws, so it remains wherever the view paints nothing.
        if (auto* client = dynamic_cast<IScanViewClient*>(m_views[size_t(i)].data())) {
            painter.fillRect(m_window->rect(), QColor(192, 192, 192));
            client->PaintScanView(painter, m_paintValue);
            return;
        }
    }
    painter.fillRect(m_window->rect(), QColor(192, 192, 192));
}

bool CZoomWnd::OnSysCommand(int id) {
    // Stops before the separator's entry, whose id is no command.
    for (int entry = 0; entry < 3; ++entry) {
        if (kZoomEntries[entry].sysCommand == id) {
            SetZoomEntry(entry);
            return true;
        }
    }
    if (id == kSysClose && m_window != nullptr) {
        // Goes through closeEvent and so ends in OnClose, as closing from the title bar does.
        m_window->close();
        return true;
    }
    return false;
}

void CZoomWnd::OnClose() {
    // The first live view hides it as its Show/Hide command does; without one it hides itself.
    for (int i = 0; i < kMaxViews && IsLive(i); ++i) {
        // A cross-cast from the widget to its command side; views without one are passed over.
        if (auto* target = dynamic_cast<CCmdTarget*>(m_views[size_t(i)].data())) {
            target->OnCmdMsg(kCmdShow, nullptr);
            return;
        }
    }
    Show(false);
}
