#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "recognition/driver/PageRecognizer.h"
#include "tests/recognition/RecognitionTestSupport.h"

namespace qvtest {

// A stroke [left, left + width).
struct TStroke {
    int left, width;
};

// Staves of five lines 3 rows thick, 20 apart (lines at top, top + 20, ... top + 80), from x = 150
// to 1850 on a 2000 x 1400 page at 300 dpi (u = 4).
struct TBarlinePage {
    TPageBitmap bitmap{2000, 1400};
    std::vector<int> tops;

    explicit TBarlinePage(std::vector<int> staveTops) : tops(std::move(staveTops)) {
        for (int top : tops)
            for (int k = 0; k < 5; ++k) bitmap.Fill(150, top + 20 * k, 1850, top + 20 * k + 3);
    }
    // A stroke through one stave, from its top line to its bottom line.
    void Stroke(int stave, const TStroke& s) { Through(stave, stave, s); }
    // A stroke from the top line of one stave to the bottom line of another.
    void Through(int from, int to, const TStroke& s) {
        bitmap.Fill(s.left, tops[size_t(from)], s.left + s.width, tops[size_t(to)] + 83);
    }
    // A filled square dot of side `size` centred in space k (0 … 3) of a stave.
    void Dot(int stave, int space, int x, int size = 8) {
        const int centre = tops[size_t(stave)] + 20 * space + 11;
        bitmap.Fill(x, centre - size / 2, x + size, centre - size / 2 + size);
    }
    // A brace from row y0 to row y1 whose ends touch column `right`, its middle cusp `depth` further
    // left, thick between the ends and the cusp.
    void Brace(int right, int y0, int y1, int depth, int thickness) {
        const double mid = (y0 + y1) / 2.0, half = (y1 - y0) / 2.0;
        for (int y = y0; y < y1; ++y) {
            const double a = std::abs(y - mid) / half;  // 0 at the cusp, 1 at the ends
            const double x = right - depth * (1 - a) * (1 - a) * (1 + 2 * a) + 0.5 * depth * a * (1 - a);
            const double w = 1.5 + thickness * std::sin(3.14159265 * a);
            bitmap.Fill(int(x - w / 2), y, int(x + w / 2) + 1, y + 1);
        }
    }
    // A filled ellipse inside [left, right) x [top, bottom).
    void Ellipse(int left, int top, int right, int bottom) {
        const double cx = (left + right - 1) / 2.0, cy = (top + bottom - 1) / 2.0;
        const double rx = (right - left) / 2.0, ry = (bottom - top) / 2.0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                if ((x - cx) * (x - cx) / (rx * rx) + (y - cy) * (y - cy) / (ry * ry) <= 1.0) bitmap.Set(x, y, true);
    }
};

inline TBitmapInfoHeader BarlinePageHeader(const TPageBitmap& page, int pelsPerMeter = 11811) {
    TBitmapInfoHeader header{};
    header.biWidth = page.geometry.width;
    header.biHeight = page.geometry.height;
    header.biBitCount = 1;
    header.biXPelsPerMeter = header.biYPelsPerMeter = pelsPerMeter;
    return header;
}

// A list as "[left,right kN]..." of its records in use.
inline std::string DescribeBarlines(const TBarlineList& list) {
    std::string s;
    for (int j = 1; j < list.Count(); ++j)
        s += "[" + std::to_string(list.records[j].left) + "," + std::to_string(list.records[j].right) + " k" +
             std::to_string(list.records[j].kind) + "]";
    return s;
}

// The staves found on the page and the barline pass run over it; false when either failed.
inline bool RecognizeBarlines(CPageRecognizer& recognizer, const TPageBitmap& page, int pelsPerMeter = 11811) {
    return recognizer.SetPage(BarlinePageHeader(page, pelsPerMeter)) == 1 &&
           recognizer.PrepareImage(page.bits.data()) == 1 && recognizer.GetBarlines() == 1;
}

}  // namespace qvtest
