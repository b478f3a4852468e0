#pragma once

#include <memory>

#include "recognition/rle/RleImage.h"
#include "recognition/staves/StaveTable.h"
#include "fixtures/recognition/RecognitionTestSupport.h"

namespace qvtest {

// A hand-drawn page with its run lists and a stave table whose staves may be drawn or only listed.
struct TStemPage {
    TPageBitmap page;
    TPageMetrics metrics{.smallUnit = 4, .largeUnit = 50};
    std::unique_ptr<TStaveTable> table = std::make_unique<TStaveTable>();
    std::unique_ptr<CRleImage> image;

    TStemPage(int width, int height) : page(width, height) {}

    // Five (or `lines`) staff lines of one pixel from y `top`, `spacing` apart, over [left, right).
    TStaveRecord& AddStave(int top, int spacing, int left, int right, bool draw, int lines = 5, int thickness = 10) {
        TStaveRecord& r = table->records[table->staveCount++];
        r.spacing = spacing;
        r.lineThickness = thickness;
        r.leftX = left;
        r.rightX = right - 1;
        r.sampleCount = 2;
        for (int s = 0; s < 2; ++s) {
            r.samples[s].x = s == 0 ? left : right - 1;
            r.samples[s].lineCount = lines;
            for (int l = 0; l < lines; ++l) r.samples[s].y[l] = top + spacing * l;
        }
        if (draw)
            for (int l = 0; l < lines; ++l) page.Fill(left, top + spacing * l, right, top + spacing * l + 1);
        return r;
    }
    CRleImage& Build() {
        metrics.geometry = page.geometry;
        image = std::make_unique<CRleImage>(&metrics);
        image->Rebuild(page.bits.data());
        return *image;
    }
};

}  // namespace qvtest
