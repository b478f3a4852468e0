#pragma once

#include "app/view/ScrView.h"

class CSelectionRect;

// A scrolling view with a zoom factor (view pixels = score units × zoom / 100), zoom steps about
// the client centre, zoom to a rectangle and the View/Zoom commands.
class CScrollZoomView : public CScrView {
public:
    static constexpr double kMinZoom = 0.2160763888888889;
    static constexpr double kMaxZoom = 14.11111111111111;
    // The fourth root of 2: four steps double the zoom.
    static constexpr double kZoomStep = 1.189207115002721;
    static constexpr int kCmdZoomFirst = 40270;
    static constexpr int kCmdZoom50 = 40278;
    static constexpr int kCmdZoom100 = 40279;
    static constexpr int kCmdFitWidth = 40284;
    static constexpr int kCmdFitHeight = 40285;
    static constexpr int kCmdZoomLast = 40286;
    static constexpr int kPresetCount = 14;
    static constexpr int kPresets[kPresetCount] = {8, 10, 12, 14, 16, 20, 25, 33, 50, 100, 200, 400, 800, 1600};

    CScrollZoomView();

    double GetZoom() const { return m_zoom; }
    // Pixels per displayed percent: the calibrated screen length against the nominal one.
    static double GetScreenZoomFactor();
    double GetDisplayZoom() const { return GetScreenZoomFactor() * m_zoom; }

    // The current page's size and origin in score units (origin scaled to pixels when asked).
    virtual TSize GetDocSize() { return {0, 0}; }
    virtual TPoint GetPageOrigin(bool scaled) { return {0, 0}; }
    virtual void SetZoom(double zoom);
    virtual void ZoomTo(double zoom, int x, int y, int mode, bool sync);
    virtual void ScrollToPoint(int x, int y, int mode, bool sync);
    virtual void ZoomToRect(const CSelectionRect& rect, int fitMode);
    virtual void ZoomAboutPoint(int x, int y, double factor);
    void ZoomIn() override;
    void ZoomOut() override;
    // One step about the score point under the client point, which stays under it; nothing at
    // the zoom's limit.
    void ZoomAtPoint(bool in, TPoint client) override;

    // The client centre in score units.
    TPoint GetClientCentre(bool lessRulers) const;
    void OnZoomCommand(int id);
    void OnUpdateZoomCommand(CCmdUI& ui);

protected:
    double m_zoom = 0.0;
};
