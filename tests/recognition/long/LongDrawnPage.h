#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "edit/PropertiesOwner.h"
#include "fixtures/recognition/RecognitionTestSupport.h"
#include "recognition/locate/LocContext.h"
#include "recognition/long/LongSymbols.h"

// A page of five-line staves (2-pixel lines from x 20 to width - 20, top lines at the rows given)
// with curves, lines and heads drawn on it, bound to a localizer context as the symbol stage
// leaves it, with tuplets off.
struct TLongDrawnPage {
    int width, height, space, headWidth;
    qvtest::TPageBitmap page;
    std::vector<int> tops;
    std::unique_ptr<CPageRecognizer> recognizer;
    IPropertiesOwner settings;
    uint16_t size[2];

    TLongDrawnPage(std::vector<int> staveTops, int w = 600, int h = 400, int staffSpace = 10, int head = 12)
        : width(w), height(h), space(staffSpace), headWidth(head), page(w, h), tops(std::move(staveTops)) {
        size[0] = uint16_t(w), size[1] = uint16_t(h);
        settings.CreateInternalSettings(false);
        settings.AddBool(CLongSymbols::kOptionTuplets, false, false);
        for (int top : tops)
            for (int l = 0; l < 5; ++l) page.Fill(20, top + l * space, width - 20, top + l * space + 2);
    }
    int Bottom(int stave) const { return tops[size_t(stave)] + 4 * space; }

    // A curve from (x0, y0) to (x1, y1) whose middle lies `bulge` rows above (negative: below) the
    // line joining its ends, `thickness` rows thick in the middle and one at the ends.
    void Arc(int x0, int x1, int y0, int y1, int bulge, int thickness) {
        for (int x = x0; x <= x1; ++x) {
            const double t = double(x - x0) / std::max(x1 - x0, 1);
            const double base = y0 + (y1 - y0) * t;
            const double shape = 4 * t * (1 - t);
            const int y = int(std::lround(base - bulge * shape));
            const int thick = std::max(1, int(std::lround(thickness * std::sqrt(shape))));
            if (bulge > 0)
                page.Fill(x, y, x + 1, y + thick);
            else
                page.Fill(x, y - thick + 1, x + 1, y + 1);
        }
    }
    // A straight line `thickness` rows thick below the points' rows, column by column.
    void Line(int x0, int y0, int x1, int y1, int thickness) {
        const int steps = std::max(std::abs(x1 - x0), 1);
        for (int k = 0; k <= steps; ++k) {
            const int x = x0 + (x1 - x0) * k / steps;
            const int y = int(std::lround(y0 + double(y1 - y0) * k / steps));
            page.Fill(x, y, x + 1, y + thickness);
        }
        for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y) {  // steep parts stay joined
            const int x = y1 == y0 ? x0 : x0 + int(std::lround(double(x1 - x0) * (y - y0) / (y1 - y0)));
            page.Fill(x, y, x + 1, y + thickness);
        }
    }
    // A hairpin from its apex column to its wide end, `opening` rows wide there, around row `middle`.
    void Hairpin(bool crescendo, int left, int right, int middle, int opening) {
        const int apex = crescendo ? left : right, wide = crescendo ? right : left;
        Line(apex, middle, wide, middle - opening / 2, 2);
        Line(apex, middle, wide, middle + opening / 2, 2);
    }
    // A filled note head centred at (x, y).
    void Head(int x, int y) {
        for (int dy = -space / 2; dy <= space / 2; ++dy)
            for (int dx = -headWidth / 2; dx <= headWidth / 2; ++dx)
                if (4.0 * dx * dx / (headWidth * headWidth) + 4.0 * dy * dy / (space * space) <= 1.0)
                    page.Set(x + dx, y + dy, true);
    }

    CLocContext& Context() { return recognizer->LocContext(); }
    CLongSymbols& Bind() {
        recognizer = page.Read();
        TStaveTable& table = *recognizer->StaveTable();
        table.Clear();
        table.staveCount = int(tops.size());
        for (size_t i = 0; i < tops.size(); ++i) {
            TStaveRecord& stave = table.records[i];
            stave.leftX = 20;
            stave.rightX = width - 21;
            stave.lineThickness = 10;
            stave.spacing = space;
            stave.sampleCount = kMaxStaveSamples;
            for (int k = 0; k < kMaxStaveSamples; ++k) {
                stave.samples[k].x = 20 + (width - 41) * k / (kMaxStaveSamples - 1);
                stave.samples[k].lineCount = 5;
                for (int l = 0; l < 5; ++l) stave.samples[k].y[l] = tops[i] + l * space;
            }
        }
        CLocContext& context = Context();
        context.BindPage(&table, page.bits.data(), &recognizer->Geometry(), &settings);
        for (size_t i = 0; i < tops.size(); ++i)
            context.SetStaveParams(int(i), table.records[i], size, headWidth - 1, headWidth);
        return context.LongSymbols();
    }
    // Binds the page and runs the page search.
    CLongSymbols& Find() {
        CLongSymbols& symbols = Bind();
        symbols.Find();
        return symbols;
    }
};
