#pragma once

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "image/Gear.h"

class QCloseEvent;
class QContextMenuEvent;
class QKeyEvent;
class QMenu;
class QPaintEvent;
class QPainter;

// What the scan view window asks of the views that use it.
class IScanViewClient {
public:
    virtual ~IScanViewClient() = default;
    // Draws the page image around the window's point; false when the view has nothing to show.
    virtual bool PaintScanView(QPainter& painter, int paintValue) = 0;
};

class CZoomWnd;

// The scan view window's Qt window: a floating tool window that its object paints. Its system menu
// (the window manager's own cannot be changed) opens with Alt+Space at its top-left corner and with
// a right click where the pointer is.
class CZoomWindow : public QWidget {
public:
    CZoomWindow(CZoomWnd& owner, QWidget* parent);
    // The system menu, its check marks set: the three zooms and a separator, then Close. Each item's
    // data is its system command.
    std::unique_ptr<QMenu> CreateSystemMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CZoomWnd& m_owner;
};

// The scan view window: one for the whole program, showing the scanned page around the place the
// user works on at 100 %, 50 % or 25 %. It knows no scores: the first live view of the short list of
// views that use it paints it, from the page image it holds.
class CZoomWnd {
public:
    static constexpr unsigned kIdsCaption = 111;
    static constexpr unsigned kIdsFlags = 296;
    static constexpr unsigned kIdsRect = 297;
    static constexpr int kMaxViews = 8;
    static constexpr uint32_t kZoomMask = 0xFF;
    static constexpr uint32_t kShowImageMask = 0xFF00;
    static constexpr uint32_t kFollowPointer = 0x10000;
    // The views' commands: the three zooms and Show/Hide.
    static constexpr int kCmdZoomNormal = 285;
    static constexpr int kCmdZoom50 = 286;
    static constexpr int kCmdZoom25 = 287;
    static constexpr int kCmdShow = 288;
    // System commands of the zoom entries, and the system menu's own Close.
    static constexpr int kSysZoomNormal = 0x300;
    static constexpr int kSysZoom50 = 0x400;
    static constexpr int kSysZoom25 = 0x500;
    static constexpr int kSysClose = 0xF060;

    static CZoomWnd& Get();
    ~CZoomWnd();

    // Creates the (hidden) window once; true when it exists.
    bool CreateScanWindow();
    // Stores the window's place and the flags, and destroys it (at program end).
    void DestroyWindow();
    QWidget* GetWindow() const { return m_window; }
    bool IsVisible() const { return m_window != nullptr && m_window->isVisible(); }
    void Show(bool show);

    // The views: the most recent first, the list ending at its first empty place. Each answers the
    // number of live views from the front; BringViewToFront its former place (8: not listed).
    int FollowView(QWidget* view);
    int UnfollowView(QWidget* view);
    int BringViewToFront(QWidget* view);
    int CountLiveViews() const;

    // Repaints around the point (kept when none is given); false while the window is hidden.
    bool Refresh(const QPoint* point, int paintValue, bool erase);
    // -1 for an entry outside 0 to 3, else the entry.
    int SetZoomEntry(int entry);
    static int FindZoomEntryByCommand(int command);
    int GetZoomPercent() const;
    // Loads the page (from 1) of the file, unless it holds it already; null path: drops the image.
    // True only when a new image was loaded.
    bool SetImage(const char* path, int page);
    bool HasImage() const { return m_hasImage; }
    // The held page as a picture: ink black on RGB(255, 255, 192).
    const QImage& GetPicture() const { return m_picture; }

    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    QPoint GetCentre() const { return m_centre; }
    int GetPaintValue() const { return m_paintValue; }
    const std::string& GetImagePath() const { return m_imagePath; }
    int GetImagePage() const { return m_imagePage; }
    int GetLoadCount() const { return m_loads; }

    // The window's side.
    void Paint(QPainter& painter);
    void OnClose();
    // A command of the system menu: a zoom entry's id selects the entry, Close closes the window;
    // false for any other.
    bool OnSysCommand(int id);

private:
    CZoomWnd() = default;
    bool IsLive(int index) const;

    std::array<QPointer<QWidget>, kMaxViews> m_views;
    uint32_t m_flags = 0x10102;
    std::string m_imagePath;
    int m_imagePage = 0;
    CGear m_gear;
    bool m_hasImage = false;
    QImage m_picture;
    QPoint m_centre;
    int m_paintValue = 0;
    int m_loads = 0;
    QPointer<CZoomWindow> m_window;
};
