#pragma once

#include <cstdint>

// A pointer position: pixels at the current zoom (percent) and the same point in score units.
struct TViewPoint {
    int32_t px = 0;
    int32_t py = 0;
    int32_t x = 0;
    int32_t y = 0;

    static TViewPoint FromPixels(int32_t px, int32_t py, double zoom) {
        return {px, py, Unzoom(px, zoom), Unzoom(py, zoom)};
    }
    static TViewPoint FromScore(int32_t x, int32_t y, double zoom) {
        return {static_cast<int32_t>(x * zoom / 100.0), static_cast<int32_t>(y * zoom / 100.0), x, y};
    }
    void Offset(int32_t dx, int32_t dy, double zoom) {
        px += dx;
        py += dy;
        x = Unzoom(px, zoom);
        y = Unzoom(py, zoom);
    }

private:
    static int32_t Unzoom(int32_t pixels, double zoom) {
        return zoom > 0 ? static_cast<int32_t>(pixels * 100.0 / zoom) : 0;
    }
};
