#pragma once

#include <QPaintEvent>
#include <QPainter>
#include <QRect>
#include <QResizeEvent>
#include <QStatusBar>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/qt/Wnd.h"

class CMDIFrameWnd;

// Pane styles.
namespace qvsb {
constexpr uint32_t kNoBorders = 0x0100;
constexpr uint32_t kDisabled = 0x04000000;
constexpr uint32_t kStretch = 0x08000000;
}  // namespace qvsb

// The framework's status bar: panes by indicator id, each as wide as the string of its id (pane 0
// takes what is left); a pane whose command no handler enables gets the disabled style and shows no
// text.
class CStatusBar : public TWnd<QStatusBar> {
public:
    static constexpr int kStatusBarId = 59393;

    CStatusBar();
    ~CStatusBar() override;

    bool SetIndicators(const std::vector<int>& ids);
    int GetCount() const { return static_cast<int>(m_panes.size()); }
    int GetItemID(int index) const;
    // The index of the pane with the id, or -1.
    int CommandToIndex(int id) const;
    QRect GetItemRect(int index) const;
    void SetPaneText(int index, const std::string& text);
    std::string GetPaneText(int index) const;
    uint32_t GetPaneStyle(int index) const;
    void SetPaneStyle(int index, uint32_t style);
    void SetMinHeight(int pixels);

    // Enables or disables each pane but the message pane from the frame's routing.
    void OnUpdateCmdUI(CMDIFrameWnd* target);

protected:
    // Draws one pane's content after its frame (text by default).
    virtual void DrawPane(QPainter& painter, int index, const QRect& rect);
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct TPane {
        int id = 0;
        int width = 0;
        uint32_t style = 0;
        std::string text;
    };
    void Recalc();

    std::vector<TPane> m_panes;
    std::vector<QRect> m_rects;
};
