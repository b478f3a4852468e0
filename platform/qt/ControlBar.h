#pragma once

#include <QByteArray>
#include <QSize>
#include <QWidget>

#include <cstdint>

#include "platform/qt/Wnd.h"

class CMDIFrameWnd;
class QToolBar;

// Control-bar styles.
namespace qvbar {
constexpr uint32_t kAlignTop = 0x1000;
constexpr uint32_t kBorderBottom = 0x0800;
constexpr uint32_t kToolTips = 0x0010;
constexpr uint32_t kFlyBy = 0x0020;
constexpr uint32_t kSizeDynamic = 0x0400;
// The dynamic-layout mode of a bar docked at the left or right.
constexpr int kModeVertDock = 16;
}  // namespace qvbar

// A bar of controls the main frame docks at one of its sides (or floats). A docked bar sits in a
// dock holder of the frame (a QToolBar); the bar lays out its own controls.
class CControlBar : public TWnd<QWidget> {
public:
    CControlBar();
    ~CControlBar() override;

    uint32_t GetBarStyle() const { return m_barStyle; }
    void SetBarStyle(uint32_t style) { m_barStyle = style; }
    int GetDlgCtrlID() const { return m_id; }
    void SetDlgCtrlID(int id) { m_id = id; }
    const std::string& GetTitle() const { return m_title; }
    void SetTitle(const std::string& title);

    // The size of the bar's layout: docked along a side (horizontal or not), or for a given length in
    // a mode (the framework's dynamic layout).
    virtual QSize CalcFixedLayout(bool stretch, bool horizontal) { return sizeHint(); }
    virtual QSize CalcDynamicLayout(int length, int mode) { return CalcFixedLayout(false, mode != qvbar::kModeVertDock); }
    // The command-update pass of the bar's controls against the frame's routing.
    virtual void OnUpdateCmdUI(CMDIFrameWnd* target, bool disableIfNoHandler) {}

    // The holder that docks this bar in the frame; null before it is docked.
    QToolBar* GetDockHolder() const { return m_holder; }
    void SetDockHolder(QToolBar* holder) { m_holder = holder; }
    // Shown in its frame (its holder is not hidden); true for an undocked bar that is not hidden.
    bool IsBarVisible() const;
    // Lays the bar out again for the orientation of its holder.
    void Relayout(bool horizontal);
    bool IsHorizontal() const { return m_horizontal; }

protected:
    QSize sizeHint() const override { return m_layoutSize; }
    QSize minimumSizeHint() const override { return m_layoutSize; }
    void SetLayoutSize(QSize size);

private:
    uint32_t m_barStyle = 0;
    int m_id = 0;
    std::string m_title;
    QToolBar* m_holder = nullptr;
    QSize m_layoutSize{0, 0};
    bool m_horizontal = true;
};

// The places of a frame's bars: which show, at which side, in which order and row. Kept in memory
// per tool-bar mode and stored as bytes in the settings.
struct CDockState {
    QByteArray state;
    void Clear() { state.clear(); }
    bool IsEmpty() const { return state.isEmpty(); }
};
