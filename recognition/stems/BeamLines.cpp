// The geometry of a traced beam line: its rows, its joins with other lines, the band of ink it
// covers, and the test of a stem crossing or meeting it.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "recognition/locate/LocContext.h"
#include "recognition/locate/LocExc.h"
#include "recognition/locate/StaveParams.h"
#include "recognition/rle/RleImage.h"
#include "recognition/stems/BeamManager.h"
#include "recognition/stems/LocStem.h"

namespace {

// Row of the parameter block that receives row profiles.
constexpr int32_t kProfileRow = 4;
// Values a transfer row holds.
constexpr int32_t kProfileCapacity = 3000;

int32_t Round(double v) { return int32_t(v + 0.5); }

}  // namespace

// The offset is rounded before py is added, so at x == px the result is exactly py. With px 100,
// py 50 and slope 0.1, column 130 gives 53.
int32_t LineYAt(int32_t x, int32_t px, int32_t py, double slope) { return Round((x - px) * slope) + py; }

// The distance is taken straight down at p's column, not at right angles to the line. For p (130,
// 57) and q (100, 50) with slope 0.1 the line stands at row 53, so the result is 4.
int32_t LineDistance(int32_t px, int32_t py, int32_t qx, int32_t qy, double slope) {
    return std::abs(Round((px - qx) * slope) + qy - py);
}

// Band geometry.

int32_t TStrokeTracer::YAt(int32_t x) const { return LineYAt(x, x1, y1, slope); }

bool TStrokeTracer::HasSimilarSlope(const TStrokeTracer& other) const { return std::fabs(slope - other.slope) < 0.9; }

// Both rows are worked out before a member changes, because YAt measures from x1 and y1. An end
// that keeps its column keeps its stored row, which the fitted slope might not reproduce.
void TStrokeTracer::SetEnds(int32_t newX1, int32_t newX2) {
    const int32_t leftY = newX1 == x1 ? y1 : YAt(newX1);
    const int32_t rightY = newX2 == x2 ? y2 : YAt(newX2);
    x1 = newX1;
    y1 = leftY;
    x2 = newX2;
    y2 = rightY;
}

// With both ends in one column the former slope stays, which avoids a division by zero.
void TStrokeTracer::UpdateSlope() {
    if (x2 != x1) slope = double(y2 - y1) / double(x2 - x1);
}

// The rectangle is left, top, right, bottom with right and bottom exclusive. `profile` receives
// one value per row and needs room for the clipped height.
bool TStrokeTracer::IsRectMostlyBlack(const int32_t rect[4], int16_t* profile) const {
    const int64_t width = int64_t(rect[2]) - rect[0], height = int64_t(rect[3]) - rect[1];
    // Too small to judge, so it passes, even without an image. Callers that need a real ink count
    // must pass at least 3 columns and rows.
    if (width < 3 || height < 3) return true;
    const CRleImage* image = context != nullptr ? context->Image() : nullptr;
    if (image == nullptr || image->RowList() == nullptr) return false;
    const TPageGeometry& page = image->Geometry();
    // Ink outside the page counts as white.
    const int32_t left = std::clamp(rect[0], 0, int32_t(page.width)), right = std::clamp(rect[2], 0, int32_t(page.width));
    const int32_t top = std::clamp(rect[1], 0, int32_t(page.height));
    const int32_t bottom = std::clamp(rect[3], 0, int32_t(page.height));
    if (left >= right || top >= bottom || bottom - top > kProfileCapacity) return false;
    int min = 0, max = 0, mean = 0;
    const TShortRect r{int16_t(left), int16_t(top), int16_t(right), int16_t(bottom)};
    image->GetRowProfile(r, min, max, mean, profile, image->RowList());
    int64_t black = 0;
    for (int32_t y = 0; y < bottom - top; ++y) black += profile[y];
    // The share is five eighths of the unclipped area, rounded: a 10 by 8 rectangle needs 50 black
    // pixels.
    return black >= (width * height * 5 + 4) / 8;
}

// On false nothing has changed. The line grows to cover both, each end taking its row together
// with its column.
bool TStrokeTracer::Join(const TStrokeTracer& b, int32_t h, CStaveParams& params) {
    if (!CanJoin(b, h, params)) return false;
    MergeSlope(b);
    if (b.x1 < x1) x1 = b.x1, y1 = b.y1;
    if (b.x2 > x2) x2 = b.x2, y2 = b.y2;
    // A plain mean rounded up, whatever the lengths: 5 and 8 give 7.
    thickness = (thickness + b.thickness + 1) / 2;
    return true;
}

void TStrokeTracer::Rows(int32_t reach, int32_t& top, int32_t& bottom) const {
    top = std::min(y1, y2);
    bottom = std::max(y1, y2);
    // Without a reach the two points alone: a slope fitted to the trace can put the line's row at
    // x2 off y2.
    if (reach != 0) {
        const int32_t a = YAt(x1 - reach), b = YAt(x2 + reach);
        top = std::min({top, a, b});
        bottom = std::max({bottom, a, b});
    }
    // Thickness is signed: a negative one extends the band upward from the line, so it moves the
    // top and leaves the bottom.
    top += std::min(0, thickness);
    bottom += std::max(0, thickness);
}

bool TStrokeTracer::CanJoin(const TStrokeTracer& b, int32_t h, CStaveParams& params) const {
    const TStrokeTracer& a = *this;
    if (!(a.x1 <= b.x2 + h && b.x1 <= a.x2 + h)) return false;
    if (!(std::min(b.y1, b.y2) <= std::max(a.y1, a.y2) + a.thickness &&
          std::min(a.y1, a.y2) <= std::max(b.y1, b.y2) + b.thickness))
        return false;
    // Integer halving makes this lenient for odd values: 5 and 2 pass, 6 and 2 do not.
    if (!(a.thickness >= b.thickness / 2 && b.thickness >= a.thickness / 2)) return false;
    if (!HasSimilarSlope(b)) return false;
    // Three quarters of this line's thickness plus a margin: 8 allows 7 rows. As b's thickness
    // plays no part, swapping the two lines can change the answer.
    const int32_t v = int32_t(a.thickness * 3.0 * 0.25 + 1.5);
    // Each line is extended to both ends of the other, so a small slope difference counts for more
    // the further apart they lie.
    if (LineDistance(b.x1, b.y1, a.x1, a.y1, a.slope) > v || LineDistance(b.x2, b.y2, a.x1, a.y1, a.slope) > v ||
        LineDistance(a.x1, a.y1, b.x1, b.y1, b.slope) > v || LineDistance(a.x2, a.y2, b.x1, b.y1, b.slope) > v)
        return false;
    if (a.x1 > b.x2 || b.x1 > a.x2) {
        // The facing end columns of the two and what lies between them must be mostly ink.
        const TStrokeTracer& l = a.x1 > b.x2 ? b : a;
        const TStrokeTracer& r = a.x1 > b.x2 ? a : b;
        const auto column = [](int32_t x, int32_t y, int32_t t, int32_t out[4]) {
            out[0] = x;
            out[2] = x + 1;
            out[1] = std::min(y, y + t);
            out[3] = std::max(y, y + t);
        };
        int32_t c1[4], c2[4];
        column(l.x2, l.y2, l.thickness, c1);
        column(r.x1 - 1, r.y1, r.thickness, c2);
        int32_t gap[4] = {std::min(c1[0], c2[0]), std::min(c1[1], c2[1]), std::max(c1[2], c2[2]),
                          std::max(c1[3], c2[3])};
        const int32_t width = gap[2] - gap[0];
        // Widened to 4 or 5 columns, since IsRectMostlyBlack passes anything narrower than 3
        // without looking at the ink.
        if (width <= 3) {
            gap[0] -= (5 - width) / 2;
            gap[2] += (5 - width) / 2;
        }
        if (!IsRectMostlyBlack(gap, params.GetTransferRow(kProfileRow))) return false;
    }
    return true;
}

// A stem end on a beam.

bool CLocStem::SetEndFromBeam(int32_t y, int32_t bx1, int32_t bx2, int32_t d, double slope, int32_t end) {
    // `end` is 0 for the stem's top and 1 for its bottom; y is the beam's upper row and d its
    // height. When false comes from the side test below, the end's fields are already written but
    // the stem keeps its rows.
    if (end < 0 || end > 1) return false;
    const int32_t tip = end == 0 ? y : y + d;
    const int32_t own = end == 0 ? stem.top : stem.bottom;
    TStemEnd& e = ends[end];
    // A stem end near the beam's outer edge is averaged with it: for d 6 the limit is 4 rows, so
    // 100 and 104 give 102. Further off, the beam's edge alone counts.
    e.edgeY = std::abs(own - tip) <= (2 * d + 2) / 3 ? (tip + own) / 2 : tip;
    // The sign points from the tip into the beam, so adding it to edgeY gives the inner edge at
    // either end.
    e.thickness = end == 0 ? d : -d;
    e.slope = slope;
    e.innerLeft = e.innerRight = e.edgeY + e.thickness;
    // The beam must stick out about one and a half thicknesses beyond a side to count there, 9
    // columns for d 6.
    const int32_t reach = (3 * d + 1) / 2;
    e.leftCount = bx1 <= stem.left - reach ? 1 : 0;
    e.rightCount = bx2 >= stem.right + reach ? 1 : 0;
    if (e.leftCount == 0 && e.rightCount == 0) return false;
    if (end == 0) stem.top = y;
    else stem.bottom = y + d;
    return true;
}

// `end` receives the stem end that meets the beam, 0 top or 1 bottom, and may be set even when the
// result is false.
bool CLocBeamPage::TestCrossingStem(const TRect& r, int32_t q, int32_t& end, CStaveParams& params) const {
    if (r.left > x2 + q || r.right < x1 - q) return false;
    const int32_t H = params.Height();
    const int32_t t = thickness;
    const int32_t yb = YAt((r.left + r.right + 1) / 2);
    const int32_t g = std::max(4, (H + 10) / 20);
    const int32_t a = (t + 1) / 2;
    // A stem shorter than H gets twice the tolerance on the beam's far side. For t 8 and yb 200, a
    // top end matches rows 196 to 212, or to 216 when short.
    const int32_t b = r.bottom - r.top < H ? 2 * a : a;
    const bool atTop = yb - a <= r.top && r.top <= yb + t + b;
    const bool atBottom = !atTop && yb - b <= r.bottom && r.bottom <= yb + t + a;
    const bool through = r.top < yb && r.top < yb + t && r.bottom > yb && r.bottom > yb + t;
    // A stem far above or below meets nothing (known before the gap's ink is counted).
    if (!atTop && !atBottom && !through && (r.top > yb + H || r.bottom < yb - H)) return false;
    // A stem off the beam's ends: the band's continuation up to it must be ink.
    int32_t gap[4] = {};
    bool beyond = false;
    if (r.left > x2 + g) {
        gap[0] = x2 + 1;
        gap[2] = r.left;
        gap[1] = std::min(y2, yb);
        gap[3] = std::max(y2, yb) + t;
        beyond = true;
    } else if (r.right < x1 - g) {
        gap[0] = r.right;
        gap[2] = x1;
        gap[1] = std::min(y1, yb);
        gap[3] = std::max(y1, yb) + t;
        beyond = true;
    }
    if (beyond) {
        // A negative thickness can put the lower bound above the upper one.
        if (gap[1] > gap[3]) std::swap(gap[1], gap[3]);
        params.ClipRectToPage(gap);
        if (!IsRectMostlyBlack(gap, params.GetTransferRow(kProfileRow))) return false;
    }
    if (atTop) {
        end = 0;
    } else if (atBottom) {
        end = 1;
    } else if (through) {
        // The longer part is the stem, so its opposite end lies on the beam: with yb 200, t 8 and
        // a stem from 100 to 230, 104 against 26 gives the bottom.
        end = yb + t / 2 - r.top >= r.bottom - t / 2 - yb ? 1 : 0;
    } else {
        // The stem stops short of the beam: few white rows may part them.
        int32_t rows[4] = {r.left, 0, r.right, 0};
        if (yb < r.top) {
            rows[1] = yb;
            rows[3] = r.top;
            end = 0;
        } else {
            rows[1] = r.bottom;
            rows[3] = yb;
            end = 1;
        }
        const int32_t gapHeight = rows[3] - rows[1];
        const CRleImage* image = context != nullptr ? context->Image() : nullptr;
        if (image == nullptr || image->RowList() == nullptr) return false;
        const TPageGeometry& page = image->Geometry();
        int32_t white = 0;
        for (int32_t y = rows[1]; y < rows[3]; ++y) {
            if (y < 0 || y >= page.height) {
                ++white;
                continue;
            }
            const uint16_t* record = image->GetRowRecord(y, image->RowList());
            const int32_t from = std::clamp(r.left, 0, int32_t(page.width)), to = std::clamp(r.right, 0, int32_t(page.width));
            if (from >= to || CRleImage::CountBlackInRange(from, to, record) == 0) ++white;
        }
        // A 30-row gap with b 4 may hold 10 white rows.
        if (white > std::max(b, (gapHeight + 2) / 3)) return false;
    }
    // Real overlap in rows and columns settles it. Otherwise the links decide: mixed ends accept
    // either, all tops require a top, and all bottoms or no links require a bottom.
    if (r.top <= std::max(yb, yb + t) && r.bottom >= std::min(yb, yb + t) && r.right >= x1 && r.left <= x2) return true;
    int32_t tops = 0;
    for (int32_t i = 0; i < linkCount; ++i) tops += links[i].end == 0 ? 1 : 0;
    if (tops > 0 && tops < linkCount) return true;
    if (tops == 0) return end == 1;
    return end == 0;
}

