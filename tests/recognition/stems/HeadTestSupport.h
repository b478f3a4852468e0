#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "recognition/locate/StaveParams.h"
#include "recognition/rle/RleImage.h"
#include "recognition/staves/StaveTable.h"
#include "fixtures/recognition/RecognitionTestSupport.h"

namespace qvtest {

// A small hand-drawn page with one five-line stave (lines `space` apart from row `top`), its run
// lists, its stave record and a parameter block with transfer rows. Draw first, then Build().
struct THeadPage {
    TPageBitmap page;
    TPageMetrics metrics{.smallUnit = 1, .largeUnit = 4};
    std::unique_ptr<CRleImage> image;
    TStaveRecord stave{};
    uint16_t size[2] = {};
    std::vector<std::vector<int16_t>> rowData;
    std::vector<int16_t*> rows;
    CStaveParams params;
    int top = 0, space = 0, thickness = 0;

    THeadPage(int width, int height, int staveTop = 60, int staffSpace = 20, int lineThickness = 2)
        : page(width, height), top(staveTop), space(staffSpace), thickness(lineThickness) {
        stave.spacing = space;
        stave.lineThickness = thickness + 4;
        stave.leftX = 0;
        stave.rightX = width - 1;
        stave.sampleCount = 2;
        for (int s = 0; s < 2; ++s) {
            stave.samples[s].x = s == 0 ? 0 : width - 1;
            stave.samples[s].lineCount = 5;
            stave.samples[s].extra = space;
            for (int l = 0; l < 5; ++l) stave.samples[s].y[l] = top + space * l;
        }
        size[0] = uint16_t(width);
        size[1] = uint16_t(height);
        for (int i = 0; i < CStaveParams::kTransferRows; ++i) rowData.emplace_back(std::max(width, height) + 64, 0);
        for (auto& r : rowData) rows.push_back(r.data());
    }
    // The staff lines, `thickness` rows each centred on their rows.
    THeadPage& Lines(int left = 0, int right = -1) {
        if (right < 0) right = page.geometry.width;
        for (int l = 0; l < 5; ++l) Line(left, right, top + space * l);
        return *this;
    }
    THeadPage& Line(int left, int right, int y) {
        page.Fill(left, y - (thickness - 1) / 2, right, y - (thickness - 1) / 2 + thickness);
        return *this;
    }
    THeadPage& Box(int left, int top_, int right, int bottom) {
        page.Fill(left, top_, right, bottom);
        return *this;
    }
    THeadPage& Clear(int left, int top_, int right, int bottom) {
        for (int y = top_; y < bottom; ++y)
            for (int x = left; x < right; ++x) page.Set(x, y, false);
        return *this;
    }
    // An ellipse of half-axes a, b about (cx, cy) turned by `degrees` (positive rises to the right),
    // fuller with a larger power; with a hole (half-axes ha, hb, turned by holeDegrees) it is a
    // hollow head.
    THeadPage& Head(double cx, double cy, double a, double b, double degrees, double ha = 0, double hb = 0,
                    double holeDegrees = 0, double power = 2) {
        const double r = degrees * M_PI / 180, hr = holeDegrees * M_PI / 180;
        for (int y = int(cy - a - 2); y <= int(cy + a + 2); ++y)
            for (int x = int(cx - a - 2); x <= int(cx + a + 2); ++x) {
                const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                if (!Inside(dx, dy, a, b, r, power)) continue;
                if (ha > 0 && Inside(dx, dy, ha, hb, hr)) continue;
                if (x >= 0 && y >= 0 && x < page.geometry.width && y < page.geometry.height) page.Set(x, y, true);
            }
        return *this;
    }
    // Inside the (super)ellipse |u/a|^power + |v/b|^power <= 1 in the turned frame.
    static bool Inside(double dx, double dy, double a, double b, double r, double power = 2) {
        const double u = dx * std::cos(r) - dy * std::sin(r);
        const double v = dx * std::sin(r) + dy * std::cos(r);
        return std::pow(std::abs(u / a), power) + std::pow(std::abs(v / b), power) <= 1;
    }
    // Run lists and parameter block; head widths seeded with `filled` and `hollow`.
    THeadPage& Build(int filled = 24, int hollow = 24) {
        metrics.geometry = page.geometry;
        image = std::make_unique<CRleImage>(&metrics);
        image->Rebuild(page.bits.data());
        params.Set(&stave, size, filled, hollow, false);
        params.SetTransferBuffer(rows.data());
        return *this;
    }
    int Black(int x, int y) const {
        const uint8_t b = page.bits[size_t(page.geometry.height - 1 - y) * page.geometry.stride + size_t(x >> 3)];
        return (b & (0x80 >> (x & 7))) ? 0 : 1;
    }
    // Black pixels per column of the rectangle.
    std::vector<int16_t> ColumnProfile(const int32_t rect[4]) const {
        std::vector<int16_t> p(size_t(rect[2] - rect[0]) + 8, 0);
        for (int x = rect[0]; x < rect[2]; ++x)
            for (int y = rect[1]; y < rect[3]; ++y) p[size_t(x - rect[0])] += int16_t(Black(x, y));
        return p;
    }
};

}  // namespace qvtest
