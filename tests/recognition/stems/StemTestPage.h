#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "recognition/driver/PageRecognizer.h"
#include "fixtures/recognition/RecognitionTestSupport.h"

namespace qvtest {

// A hand-drawn 300 dpi page read by a page recognizer, with two scratch rows of a page side each.
struct TStemTestPage {
    TPageBitmap bitmap;
    std::unique_ptr<CPageRecognizer> recognizer;
    std::vector<int16_t> scratch[2];
    int16_t* rows[2] = {};

    // Cases drawn side by side on one page (its runs are built once): what is drawn and asked for
    // is moved `dx` to the right.
    int dx = 0;

    TStemTestPage(int width, int height) : bitmap(width, height) {}

    void Box(int left, int top, int right, int bottom) { bitmap.Fill(left + dx, top, right + dx, bottom); }
    // A stroke from (x0, y0) to (x1, y1), x0 < x1, `thick` rows high in every column.
    void Line(int x0, int y0, int x1, int y1, int thick) {
        for (int x = x0; x <= x1; ++x) {
            const int y = y0 + (y1 - y0) * (x - x0) / std::max(1, x1 - x0);
            Box(x, y, x + 1, y + thick);
        }
    }
    TShortRect Moved(TShortRect r) const {
        r.left = int16_t(r.left + dx);
        r.right = int16_t(r.right + dx);
        return r;
    }
    // The runs of the page as drawn so far.
    CPageRecognizer& Read() {
        recognizer = bitmap.Read();
        for (int k = 0; k < 2; ++k) {
            scratch[k].assign(size_t(std::max(bitmap.geometry.width, bitmap.geometry.height)), 0);
            rows[k] = scratch[k].data();
        }
        return *recognizer;
    }
};

}  // namespace qvtest
