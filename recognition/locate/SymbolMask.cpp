/*
 * Paints spans, rectangles and quads as set bits into a one-bit page bitmap, and can clear thin
 * bands along the staff lines again. Bind supplies the bitmap, its geometry and the run image,
 * which are pointed to and not copied; Build prepares the bands that RestoreStaffBands clears.
 * Span writes go through RowSpan, which clips them to the page. Painting changes the bitmap alone,
 * so RebuildRuns has to follow before the run image is used.
 */
#include "recognition/locate/SymbolMask.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "recognition/staves/StaveTable.h"

void CSymbolMask::Bind(uint8_t* bits, const TPageGeometry* geometry, CRleImage* rle) {
    m_bits = bits;
    m_geometry = geometry;
    m_rle = rle;
}

void CSymbolMask::Release() {
    m_built = 0;
    m_bands.clear();
    m_bands.shrink_to_fit();
}

void CSymbolMask::Build(const TStaveTable& table, int level) {
    Release();
    m_built = 1;
    try {
        BuildBands(table, level);
    } catch (const std::bad_alloc&) {
        Release();  // a mask without bands redraws nothing
        m_built = 1;
    }
}

void CSymbolMask::BuildBands(const TStaveTable& table, int level) {
    // Level 3 gives 8 segments per sample pair; the clamp keeps the count between 1 and 256,
    // always a power of two, which the halving below needs.
    const int segments = 1 << std::clamp(level, 0, 8);
    struct TPoint {
        int32_t x, y;
    };
    std::vector<TPoint> points(size_t(segments) + 1);
    const int staves = std::clamp(table.staveCount, 0, kMaxStaves);
    for (int s = 0; s < staves; ++s) {
        const TStaveRecord& stave = table.records[s];
        const int samples = std::clamp(stave.sampleCount, 0, kMaxStaveSamples);
        const int32_t margin = stave.lineThickness / 10;
        for (int k = 0; k + 1 < samples; ++k) {
            const TStaffLineSample& a = stave.samples[k];
            const TStaffLineSample& b = stave.samples[k + 1];
            // Lines a stave does not have get no band (they would read as row 0).
            const int lines = std::min({5, a.lineCount, b.lineCount});
            for (int l = 0; l < lines; ++l) {
                points.front() = {a.x, a.y[l]};
                points.back() = {b.x, b.y[l]};
                // Fills midpoints from coarse to fine: with 8 segments, step 8 sets point 4, step
                // 4 points 2 and 6, step 2 the odd ones. Each midpoint needs both its ends set
                // beforehand.
                for (int step = segments; step > 1; step /= 2)
                    for (int p = 0; p + step <= segments; p += step) {
                        const TPoint& u = points[size_t(p)];
                        const TPoint& v = points[size_t(p + step)];
                        points[size_t(p + step / 2)] = {(u.x + v.x) >> 1, (u.y + v.y) >> 1};
                    }
                for (int p = 0; p < segments; ++p) {
                    const TPoint& u = points[size_t(p)];
                    const TPoint& v = points[size_t(p + 1)];
                    // The right column is exclusive and the bottom row inclusive, as
                    // RestoreStaffBands reads them: ends at 100 and 102 with margin 1 give rows 99
                    // to 103.
                    m_bands.push_back({u.x, std::min(u.y, v.y) - margin, v.x, std::max(u.y, v.y) + margin});
                }
            }
        }
    }
}

bool CSymbolMask::RowSpan(int32_t row, int32_t& a, int32_t& b, uint8_t*& line) const {
    if (m_bits == nullptr || m_geometry == nullptr) return false;
    const int32_t height = m_geometry->height;
    if (row < 0 || row >= height) return false;
    a = std::max(a, 0);
    b = std::min<int32_t>(b, m_geometry->width);
    if (a >= b) return false;
    // Rows are stored bottom up: in a page of 100 rows, row 0 lies at stored row 99.
    line = m_bits + size_t(height - row - 1) * m_geometry->stride;
    return true;
}

namespace {
// Sets (or clears) bits [a, b) of a row, whole bytes between the partial end bytes.
void WriteSpan(uint8_t* line, int32_t a, int32_t b, bool set) {
    // Needs a < b, which RowSpan ensures. The leftmost pixel is a byte's high bit: for 3 to 13,
    // head is 0x1F in byte 0 and tail 0xF8 in byte 1.
    const int32_t first = a >> 3;
    const int32_t last = (b - 1) >> 3;
    const uint8_t head = uint8_t(0xFF >> (a & 7));
    const uint8_t tail = uint8_t(0xFF << (7 - ((b - 1) & 7)));
    const auto apply = [&](int32_t i, uint8_t mask) { line[i] = set ? uint8_t(line[i] | mask) : uint8_t(line[i] & ~mask); };
    if (first == last) {
        apply(first, uint8_t(head & tail));
        return;
    }
    apply(first, head);
    if (last > first + 1) std::memset(line + first + 1, set ? 0xFF : 0x00, size_t(last - first - 1));
    apply(last, tail);
}
}  // namespace

void CSymbolMask::SetRowSpan(int32_t row, int32_t a, int32_t b) {
    uint8_t* line = nullptr;
    if (RowSpan(row, a, b, line)) WriteSpan(line, a, b, true);
}

void CSymbolMask::ClearRowSpan(int32_t row, int32_t a, int32_t b) {
    uint8_t* line = nullptr;
    if (RowSpan(row, a, b, line)) WriteSpan(line, a, b, false);
}

void CSymbolMask::PaintRow(int32_t row, int32_t left, int32_t right) { SetRowSpan(row, left, right); }

void CSymbolMask::PaintRect(const int32_t rect[4]) {
    if (rect[0] >= rect[2] || rect[1] >= rect[3] || m_geometry == nullptr) return;
    // Rows are clipped before the loop, so a rectangle reaching far off the page costs no empty
    // turns; RowSpan clips the columns.
    const int32_t top = std::max(rect[1], 0);
    const int32_t bottom = std::min<int32_t>(rect[3], m_geometry->height);
    for (int32_t row = top; row < bottom; ++row) PaintRow(row, rect[0], rect[2]);
}

void CSymbolMask::PaintQuad(int32_t x1, int32_t top1, int32_t bottom1, int32_t x2, int32_t top2, int32_t bottom2) {
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(top1, top2);
        std::swap(bottom1, bottom2);
    }
    const int64_t d = int64_t(x2) - x1;
    // The x at which a slanted edge from (xa, ya) to (xb, yb) crosses row y.
    const auto crossing = [d](int32_t ya, int32_t yb, int32_t x1_, int32_t x2_, int32_t y) -> int32_t {
        // Left end at 10, right at 20, columns 100 to 140: row 13 gives 3 * 40 / 10 = 12 and x =
        // 112. With the ends exchanged the step counts from the right, giving 128. A level edge
        // has run 0 and skips the division.
        const int32_t upperY = std::min(ya, yb);
        const int32_t run = std::abs(yb - ya);
        const bool upperIsLeft = ya <= yb;
        const int64_t step = run == 0 ? 0 : (int64_t(y - upperY) * d) / run;
        return upperIsLeft ? int32_t(x1_ + step) : int32_t(x2_ - step);
    };
    const int32_t top = std::min(top1, top2);
    const int32_t bottom = std::max(bottom1, bottom2);
    if (m_geometry == nullptr) return;
    for (int32_t y = std::max(top, 0); y < std::min<int32_t>(bottom, m_geometry->height); ++y) {
        const bool leftSide = y >= top1 && y < bottom1;
        const bool rightSide = y >= top2 && y < bottom2;
        int32_t a = x1;
        int32_t b = x2;
        if (!leftSide) {
            // Above the left side: the top edge bounds the span; below it: the bottom edge.
            a = y < top1 ? crossing(top1, top2, x1, x2, y) : crossing(bottom1, bottom2, x1, x2, y);
        }
        if (!rightSide) b = y < top2 ? crossing(top1, top2, x1, x2, y) : crossing(bottom1, bottom2, x1, x2, y);
        // A row outside the edge's own height gives a crossing beyond the sides; the clamp brings
        // it back, and a span left empty is dropped.
        a = std::clamp(a, x1, x2);
        b = std::clamp(b, x1, x2);
        if (a < b) PaintRow(y, a, b);
    }
}

void CSymbolMask::RestoreStaffBands() {
    for (const TBand& band : m_bands)
        for (int32_t row = band.top; row <= band.bottom; ++row) ClearRowSpan(row, band.left, band.right);
}

int CSymbolMask::RebuildRuns() { return m_rle != nullptr && m_bits != nullptr ? m_rle->Rebuild(m_bits) : 0; }

std::vector<uint8_t> CSymbolMask::CopyPageBitmap() const {
    if (m_bits == nullptr || m_geometry == nullptr) return {};
    return std::vector<uint8_t>(m_bits, m_bits + size_t(m_geometry->stride) * m_geometry->height);
}

void CSymbolMask::SwapPageBitmap(std::vector<uint8_t>& bitmap) {
    if (m_bits == nullptr || m_geometry == nullptr) return;
    const size_t size = size_t(m_geometry->stride) * m_geometry->height;
    // A buffer of another size is refused with both sides untouched. Contents are exchanged, so a
    // second call with the same buffer puts the first bitmap back.
    if (bitmap.size() != size) return;
    std::swap_ranges(bitmap.begin(), bitmap.end(), m_bits);
}
