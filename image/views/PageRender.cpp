/*
 * Turns page records into Qt images for the screen and for drawing, and turns a drawn image back
 * into a page record. RenderPageScaled copies or enlarges a page through RenderWhole, and reduces
 * it by splitting the source into blocks and keeping the darkest pixel of each. For editing,
 * RenderPageForDrawing gives an 8-bit grey image and PageFromDrawing makes a new page from one. No
 * state is kept between calls, and failure comes back as a null image or pointer.
 */
#include "image/views/PageRender.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Weighted brightness times 100: the weights add up to 100, so white gives 25500. Divide by 100
// for a grey of 0 to 255; for a comparison the factor does not matter.
int Brightness(const TRgbQuad& c) { return c.rgbRed * 30 + c.rgbGreen * 59 + c.rgbBlue * 11; }

// The page at its own size.
QImage RenderWhole(const TDibImage* page) {
    const int w = GetDibWidth(page), h = GetDibHeight(page);
    const TRgbQuad* colours = GetDibColors(page);
    // Any depth other than 1 is read below as one byte a pixel.
    if (GetDibBitCount(page) == 1) {
        QImage image(w, h, QImage::Format_Mono);
        if (image.isNull()) return {};
        // Without a colour table, bit 0 is white and bit 1 black.
        const TRgbQuad c0 = colours != nullptr ? colours[0] : TRgbQuad{255, 255, 255, 0};
        const TRgbQuad c1 = colours != nullptr ? colours[1] : TRgbQuad{};
        image.setColorTable({qRgb(c0.rgbRed, c0.rgbGreen, c0.rgbBlue), qRgb(c1.rgbRed, c1.rgbGreen, c1.rgbBlue)});
        // Only the bytes that hold pixels are copied, 2 for a width of 10, because the page's rows
        // and Qt's may be padded differently.
        const size_t bytes = size_t((w + 7) / 8);
        for (int y = 0; y < h; ++y) std::copy_n(GetDibRow(page, y), bytes, image.scanLine(y));
        return image;
    }
    QImage image(w, h, QImage::Format_Grayscale8);
    if (image.isNull()) return {};
    std::vector<uint8_t> grey(256);
    // Maps each byte to its grey through the colour table, or to itself when there is none. All
    // 256 entries are read, so a table must be that long.
    for (int i = 0; i < 256; ++i) grey[size_t(i)] = colours != nullptr ? uint8_t(Brightness(colours[i]) / 100) : uint8_t(i);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = GetDibRow(page, y);
        uint8_t* out = image.scanLine(y);
        for (int x = 0; x < w; ++x) out[x] = grey[row[x]];
    }
    return image;
}

// The page's first and past-last source index under destination index i of n.
void Block(int i, int n, int size, int& from, int& to) {
    // Splits size source pixels over n without gaps. With 10 over 4 the blocks are 0-2, 2-5, 5-7
    // and 7-10, the end not included. A block holds at least one pixel even where n is larger than
    // size, as when only the other direction is reduced.
    from = int(int64_t(i) * size / n);
    to = std::max(int(int64_t(i + 1) * size / n), from + 1);
    to = std::min(to, size);
}

}  // namespace

QImage RenderPageScaled(const TDibImage* page, int dw, int dh) {
    if (page == nullptr || GetDibHeader(page) == nullptr || dw < 1 || dh < 1) return {};
    const int w = GetDibWidth(page), h = GetDibHeight(page);
    if (w < 1 || h < 1) return {};
    if (dw >= w && dh >= h) {
        const QImage whole = RenderWhole(page);
        if (whole.isNull() || (dw == w && dh == h)) return whole;
        // The fast transformation repeats pixels and does not blend them, so enlarging brings in
        // no new shades.
        return whole.scaled(dw, dh, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    if (GetDibBitCount(page) == 1) {
        // The bit value shown darker is the ink; a block with any ink is ink.
        const TRgbQuad* colours = GetDibColors(page);
        // Without colours, or with two equally bright ones, bit 1 is the ink.
        const int ink = colours != nullptr && Brightness(colours[0]) < Brightness(colours[1]) ? 0 : 1;
        QImage image(dw, dh, QImage::Format_Mono);
        if (image.isNull()) return {};
        const TRgbQuad c0 = colours != nullptr ? colours[0] : TRgbQuad{255, 255, 255, 0};
        const TRgbQuad c1 = colours != nullptr ? colours[1] : TRgbQuad{};
        image.setColorTable({qRgb(c0.rgbRed, c0.rgbGreen, c0.rgbBlue), qRgb(c1.rgbRed, c1.rgbGreen, c1.rgbBlue)});
        // Starts as all background, so only ink pixels have to be set.
        image.fill(ink ^ 1);
        // One flag for each source column, set if any row of the current block has ink there. Each
        // source row is thus read once, however many blocks lie across it.
        std::vector<uint8_t> rowInk(static_cast<size_t>(w));
        for (int ty = 0; ty < dh; ++ty) {
            int y0 = 0, y1 = 0;
            Block(ty, dh, h, y0, y1);
            std::fill(rowInk.begin(), rowInk.end(), 0);
            for (int y = y0; y < y1; ++y) {
                const uint8_t* row = GetDibRow(page, y);
                for (int x = 0; x < w; ++x) rowInk[size_t(x)] |= uint8_t(((row[x >> 3] >> (7 - (x & 7))) & 1) == ink);
            }
            for (int tx = 0; tx < dw; ++tx) {
                int x0 = 0, x1 = 0;
                Block(tx, dw, w, x0, x1);
                if (std::any_of(rowInk.begin() + x0, rowInk.begin() + x1, [](uint8_t v) { return v != 0; }))
                    image.setPixel(tx, ty, uint(ink));
            }
        }
        return image;
    }
    const QImage whole = RenderWhole(page);
    if (whole.isNull()) return {};
    QImage image(dw, dh, QImage::Format_Grayscale8);
    if (image.isNull()) return {};
    std::vector<uint8_t> rowMin(static_cast<size_t>(w));
    for (int ty = 0; ty < dh; ++ty) {
        int y0 = 0, y1 = 0;
        Block(ty, dh, h, y0, y1);
        // Starts at the lightest value, so that any pixel read can lower it.
        std::fill(rowMin.begin(), rowMin.end(), uint8_t(255));
        for (int y = y0; y < y1; ++y) {
            const uint8_t* row = whole.constScanLine(y);
            for (int x = 0; x < w; ++x) rowMin[size_t(x)] = std::min(rowMin[size_t(x)], row[x]);
        }
        uint8_t* out = image.scanLine(ty);
        for (int tx = 0; tx < dw; ++tx) {
            int x0 = 0, x1 = 0;
            Block(tx, dw, w, x0, x1);
            out[tx] = *std::min_element(rowMin.begin() + x0, rowMin.begin() + x1);
        }
    }
    return image;
}

QImage RenderPageForDrawing(const TDibImage* page) {
    if (page == nullptr || GetDibHeader(page) == nullptr) return {};
    QImage whole = RenderWhole(page);
    if (whole.isNull() || whole.format() == QImage::Format_Grayscale8) return whole;
    return whole.convertToFormat(QImage::Format_Grayscale8);
}

// Makes a new page of the drawing's size; `like` supplies only the depth and the resolution, and
// is not changed. Only an 8-bit grey drawing is accepted.
std::unique_ptr<TDibImage> PageFromDrawing(const QImage& drawing, const TDibImage* like) {
    const TBitmapInfoHeader* model = like != nullptr ? GetDibHeader(like) : nullptr;
    if (drawing.isNull() || drawing.format() != QImage::Format_Grayscale8 || model == nullptr) return nullptr;
    const int w = drawing.width(), h = drawing.height();
    const bool bilevel = GetDibBitCount(like) == 1;
    std::unique_ptr<TDibImage> page = NewDibImage();
    if (page == nullptr || InitDibImage(page.get(), h, w, bilevel ? kDibBilevel : kDibGrey) != 0) return nullptr;
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = drawing.constScanLine(y);
        uint8_t* row = GetDibRow(page.get(), y);
        if (bilevel) {
            // Cleared first, because the loop below only sets bits.
            std::fill_n(row, (w + 7) / 8, uint8_t(0));
            // Grey 127 sets a bit and 128 does not. The leftmost pixel is the top bit: pixel 9
            // goes to byte 1 with mask 0x40.
            for (int x = 0; x < w; ++x)
                if (in[x] < 128) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
        } else {
            std::copy_n(in, w, row);
        }
    }
    TBitmapInfoHeader* header = GetDibHeader(page.get());
    header->biXPelsPerMeter = model->biXPelsPerMeter;
    header->biYPelsPerMeter = model->biYPelsPerMeter;
    return page;
}
