/*
 * Draws a page of staves in memory and runs the page recognizer over it, so that tests can compare
 * the time signatures found with those drawn. The constructor draws the staves and enters them in
 * the stave table, the clef boxes and the builder's systems. A test then adds its signatures, may
 * turn the page, and calls Build(), which hands header and pixels to the recognizer. Whatever is
 * to be recognized must be drawn before that. After the test has run the signature search, Items()
 * gives the results as text.
 */
#pragma once

#include <cmath>
#include <memory>
#include <string>

#include "image/DibImage.h"
#include "recognition/driver/PageRecognizer.h"
#include "recognition/locate/LocContext.h"
#include "fixtures/recognition/RecognitionTestSupport.h"
#include "tests/recognition/builder/BuilderTestSupport.h"
#include "fixtures/recognition/signatures/TimePainter.h"

namespace qvtest {

// A 300 dpi page of `staves` five-line staves from x 40 to 560, top lines 60 + 160 k, with a
// recognizer over it once Build() has read the drawn page.
struct TTimeFixture : TBuilderFixture {
    TPageBitmap bitmap;
    TBitmapInfoHeader header{};
    CPageRecognizer recognizer;
    std::unique_ptr<TSignatureFrame> frame = std::make_unique<TSignatureFrame>();

    explicit TTimeFixture(int staves = 1, int perSystem = 1) : bitmap(600, 160 * staves + 60) {
        BeginPage();
        header.biWidth = bitmap.geometry.width;
        header.biHeight = bitmap.geometry.height;
        header.biBitCount = 1;
        // 300 dots per inch / 0.0254 m = 11811 pixels per metre. The header is passed on in
        // Build(), so a test can set another resolution until then.
        header.biXPelsPerMeter = header.biYPelsPerMeter = 11811;
        table.staveCount = staves;
        for (int k = 0; k < staves; ++k) {
            // The last stave of each system and of the page stays unjoined: 6 staves at 5 per
            // system join 0 to 3 downwards, leaving stave 5 a system of its own.
            const bool joined = (k + 1) % perSystem != 0 && k + 1 < staves;
            SetStave(table.records[k], 40, 560, Top(k), 5, 20, joined ? kStaveJoinedBelow : 0);
            DrawStaveLines(bitmap, 40, 560, Top(k));
            // A clef box ending at x 90 and no key.
            frame->signs[k][0] = {45, int16_t(Top(k) - 10), 90, int16_t(Top(k) + 90)};
        }
        builder->CreateSystems(table);
        recognizer.SetBuilder(builder.get());
    }
    static int Top(int k) { return 60 + 160 * k; }
    // Turns the drawn page by `degrees` (clockwise) about its centre, the staves' line samples and
    // the clef boxes with it.
    void Rotate(double degrees) {
        // Call this after drawing and before Build(), and once only: the line rows below are
        // computed from the unturned Top(k).
        const double a = degrees * 3.14159265358979 / 180, c = std::cos(a), s = std::sin(a);
        const double cx = bitmap.geometry.width / 2.0, cy = bitmap.geometry.height / 2.0;
        TPageBitmap turned(bitmap.geometry.width, bitmap.geometry.height);
        const auto black = [&](int x, int y) {
            // Rows are stored bottom first, the leftmost pixel is a byte's highest bit, and a
            // clear bit is black.
            const size_t i = size_t(bitmap.geometry.height - 1 - y) * bitmap.geometry.stride + size_t(x >> 3);
            return (bitmap.bits[i] & (0x80 >> (x & 7))) == 0;
        };
        for (int y = 0; y < bitmap.geometry.height; ++y)
            for (int x = 0; x < bitmap.geometry.width; ++x) {
                // Looks up the source of each target pixel by the inverse turn; turning the black
                // pixels forward would leave holes from rounding.
                const int sx = int(std::lround(cx + (x - cx) * c + (y - cy) * s));
                const int sy = int(std::lround(cy - (x - cx) * s + (y - cy) * c));
                if (sx >= 0 && sy >= 0 && sx < bitmap.geometry.width && sy < bitmap.geometry.height && black(sx, sy))
                    turned.Set(x, y, true);
            }
        bitmap = turned;
        const auto turn = [&](double x, double y, int& tx, int& ty) {
            tx = int(std::lround(cx + (x - cx) * c - (y - cy) * s));
            ty = int(std::lround(cy + (x - cx) * s + (y - cy) * c));
        };
        for (int k = 0; k < table.staveCount; ++k) {
            TStaveRecord& stave = table.records[k];
            for (int i = 0; i < 2; ++i) {
                TStaffLineSample& sample = stave.samples[i];
                // Kept because turn() overwrites sample.x for each line; the value that remains is
                // the bottom line's.
                const int x = sample.x;
                for (int l = 0; l < 5; ++l) turn(x, Top(k) + 20 * l, sample.x, sample.y[l]);
            }
            stave.leftX = stave.samples[0].x;
            stave.rightX = stave.samples[1].x;
            int tx = 0, ty = 0;
            // Only the middle of the clef's right edge is turned; the box stays upright and 100
            // pixels high around it.
            turn(90, Top(k) + 40, tx, ty);
            frame->signs[k][0] = {45, int16_t(ty - 50), int16_t(tx), int16_t(ty + 50)};
        }
    }
    void Build() {
        recognizer.SetPage(header);
        recognizer.BuildPageLists(bitmap.bits.data());
    }
    // A numeric signature centred on column x of stave k.
    void DrawNumeric(int k, int top, int bottom, int x = 120) {
        DrawTimeNumber(bitmap, top, x, Top(k));
        DrawTimeNumber(bitmap, bottom, x, Top(k) + 40);
    }
    // The box of a signature drawn at x.
    static TShortRect Box(int k, int x = 120, int half = 30) {
        // A two-digit number reaches 28 pixels to each side of x, so the default half width of 30
        // covers it.
        return {int16_t(x - half), int16_t(Top(k)), int16_t(x + half), int16_t(Top(k) + 81)};
    }
    // The time items: (stave, numerator, denominator) of each.
    std::string Items() {
        // Three staves agreeing on 3/4 read "0:3/4x3", the last figure being the glyph count;
        // items are separated by spaces, and no items give an empty string.
        std::string out;
        CLocMgrTimeSign& times = recognizer.LocContext().TimeSignatures();
        for (int i = 0; i < times.GetCount(); ++i) {
            const auto& item = static_cast<const TLocTimeSignData&>(times.GetItem(i));
            out += (out.empty() ? "" : " ") + std::to_string(item.stave) + ":" + std::to_string(item.numerator) + "/" +
                   std::to_string(item.denominator) + "x" + std::to_string(item.glyphCount);
        }
        return out;
    }
};

}  // namespace qvtest
