// The head candidates beside a stem: a box at each line and space position, measured from the stem
// side and given to the filled and hollow shape tests.
#include <algorithm>
#include <cstdlib>
#include <optional>

#include "recognition/locate/LocContext.h"
#include "recognition/locate/LocExc.h"
#include "recognition/locate/StaveParams.h"
#include "recognition/rle/RleImage.h"
#include "recognition/staves/StaveTable.h"
#include "recognition/stems/Flags.h"
#include "recognition/stems/HeadSearch.h"
#include "recognition/stems/HeadShapes.h"
#include "recognition/stems/LocStem.h"

namespace {

// The widest profile beside a stem that the width estimates read.
constexpr int32_t kMaxProfile = 1024;

// The staff lines at column x and their local spacing.
TStaffLineSample ParamsLinesAt(const CStaveParams& params, int32_t x, int32_t& spacing) {
    TStaffLineSample sample;
    sample.x = x;
    sample.lineCount = 5;
    if (params.Stave() == nullptr) throw CLocExc_BadStaveParams();
    InterpolateStaffLines(sample, *params.Stave());
    const int n = std::clamp(sample.lineCount, 0, 12);
    sample.lineCount = n;
    // The mean gap, rounded for five lines: a span of 82 gives 84 / 4 = 21. With fewer than two
    // lines there is no gap to measure, and the sample's extra value stands in.
    spacing = n >= 2 ? (sample.y[n - 1] - sample.y[0] + 2) / (n - 1) : sample.extra;
    return sample;
}

THeadBox BoxOf(const TNoteHead& head) {
    THeadBox box;
    box.rect[0] = head.rect.left;
    box.rect[1] = head.rect.top;
    box.rect[2] = head.rect.right;
    box.rect[3] = head.rect.bottom;
    box.left = head.left != 0;
    box.position = head.position;
    return box;
}

// Width of a filled head from the stem side (p[0] next to the stem), `n` values.
int FilledHeadExtent(const int16_t* p, int n, int wf, int height) {
    if (n <= 0) return 0;
    int64_t sum = 0;
    for (int i = 0; i < n; ++i) sum += p[i];
    const int mean = int(sum / n);
    // The threshold is the lower of the mean and just over half the window height, 11 for a height
    // of 20. The scan starts a quarter height out (column 5), so a dip next to the stem does not
    // end the head.
    const int threshold = std::min(mean, (height + 1) / 2 + 1);
    int extent = std::min(height / 4, n);
    while (extent < n && p[extent] >= threshold) ++extent;
    if (extent >= 4 * wf / 3) {
        // Two heads side by side: a clear valley near one head width ends the first.
        const int from = (3 * wf) / 4, to = std::min((5 * wf) / 4, extent - 4);
        // For wf = 18 an extent of 24 or more is searched from column 13 to at most 22. A column
        // is a valley when more of its six neighbours rise above it by over 3 than lie below it.
        // The bounds on k keep p[k - 3] and p[k + 3] inside the profile.
        for (int k = std::max(from, 3); k <= to && k + 3 < n; ++k) {
            int above = 0, below = 0;
            for (int d : {-3, -2, -1, 1, 2, 3}) {
                if (p[k + d] > p[k] + 3) ++above;
                else if (p[k + d] < p[k]) ++below;
            }
            if (above > below) return k;
        }
    }
    return extent;
}

// Width of a hollow head from the stem side: where the profile drops for the second time past
// 3/5 of a head width.
int HollowHeadExtent(const int16_t* p, int n, int wh) {
    if (n <= 0) return 0;
    int64_t sum = 0;
    for (int i = 0; i < n; ++i) sum += p[i];
    const int level = int(sum / n) - 1;
    int lastDrop = -1, stop = n;
    bool wasAbove = false;
    for (int k = 0; k < n; ++k) {
        const bool above = p[k] >= level;
        // A drop is the first column under the level after one that reached it. Drops before 3/5
        // of wh only replace lastDrop; a later one ends the scan if another came before it.
        if (!above && wasAbove) {
            if (k >= (3 * wh + 3) / 5 && lastDrop >= 0) {
                stop = k;
                break;
            }
            lastDrop = k;
        }
        wasAbove = above;
    }
    int result = lastDrop;
    // The later column must be nearer to wh by more than one. With wh = 20, drops at 6 and 19 give
    // 19, while 18 and 21 give 18.
    if (lastDrop < 0 || std::abs(stop - wh) + 1 < std::abs(lastDrop - wh)) result = stop;
    // At about one and a half head widths the result probably runs into a neighbour, so the first
    // rise from 3/4 of wh on is taken instead. For wh = 20 that means results from 29 up, searched
    // from column 15.
    if (result >= (3 * wh - 1) / 2)
        for (int k = std::max((3 * wh + 2) / 4, 1); k < n; ++k)
            if (p[k] > p[k - 1]) return k;
    return result;
}

}  // namespace

int TNoteHead::TestHollowShape(const int16_t* profile, CStaveParams& params) {
    const int accepted = TestHollowHeadShape(qvheads::ImageOf(context), params, BoxOf(*this), profile, score);
    if (accepted) filled = 0;
    return accepted;
}

// The filled flag changes only on acceptance, so a failed test leaves the slot's earlier reading
// in place.
int TNoteHead::TestFilledShape(const int16_t* profile, CStaveParams& params, bool hidesFlag) {
    THeadBox box = BoxOf(*this);
    box.hidesFlag = hidesFlag;
    const int accepted = TestFilledHeadShape(qvheads::ImageOf(context), params, box, profile, score);
    if (accepted) filled = 1;
    return accepted;
}


// Finds the line rows near the stem, narrows the range to what the end strokes leave free, then
// walks down each side adding boxes at lines and spaces. FindHeads tests them in this order.
// Returns the number added, 0 when the sizes are too small or no rows are found.
int CLocStem::BuildHeadCandidates(CStaveParams& params, THeadCandidates& out) {
    out.count = 0;
    const CRleImage& image = qvheads::ImageOf(context);
    const int32_t pageWidth = image.Geometry().width, pageHeight = image.Geometry().height;
    const int32_t L = stem.left, T = stem.top, R = stem.right, B = stem.bottom;
    const int32_t xm = (L + R) / 2;
    const int32_t H = params.Height();
    int32_t spacing = 0;
    const TStaffLineSample lines = ParamsLinesAt(params, xm, spacing);
    const int32_t c0 = spacing - 2;
    const int32_t w = 9 * params.FilledHeadWidth() / 8;
    if (w <= 2 || c0 <= 2) return 0;
    int32_t topLimit = std::max(0, T - (H + 4) / 8);
    int32_t bottomLimit = std::min(pageHeight - 1, B + (H + 4) / 8);

    // Rows of the strokes at the ends.
    TRect strokes{L, B + (H + 4) / 8, R, T - (H + 4) / 8};
    for (const TStemEnd& end : ends)
        for (int side = 0; side < 2; ++side) {
            if ((side == 0 ? end.leftCount : end.rightCount) <= 0) continue;
            const int32_t inner = side == 0 ? end.innerLeft : end.innerRight;
            // The rectangle starts inverted, its top below its bottom, so the first stroke sets
            // both rows and later ones widen it. Without strokes it stays inverted.
            strokes.top = std::min({strokes.top, end.edgeY, inner});
            strokes.bottom = std::max({strokes.bottom, end.edgeY, inner});
        }

    // Ledger lines on the side of the stem with more of them.
    int32_t leftYs[qvheads::kLedgerCapacity], rightYs[qvheads::kLedgerCapacity];
    int32_t leftCount = 0, rightCount = 0, leftTop = 0, rightTop = 0;
    TRect leftRect, rightRect;
    // Each window reaches 5/4 of w to its own side and about a quarter across the stem: for w =
    // 20, the right one runs from xm - 5 to xm + 25.
    const int32_t leftWindow[4] = {std::max(0, xm - (5 * w + 2) / 4 + 1), topLimit,
                                   std::min(pageWidth - 1, xm + (w + 2) / 4 - 2), bottomLimit};
    const int32_t rightWindow[4] = {std::max(0, xm - (w + 2) / 4), topLimit,
                                    std::min(pageWidth - 1, xm + (5 * w + 2) / 4), bottomLimit};
    const int32_t leftSeen = FindLedgerLines(leftWindow, lines, leftYs, leftCount, leftTop, leftRect,
                                             qvheads::kLedgerCapacity, strokes, params);
    const int32_t rightSeen = FindLedgerLines(rightWindow, lines, rightYs, rightCount, rightTop, rightRect,
                                              qvheads::kLedgerCapacity, strokes, params);
    // On equal ledger counts the side with fewer rows wins, and the left one if those are equal
    // too. The chosen rows serve both sides of the stem.
    const bool useLeft = leftSeen > rightSeen || (leftSeen == rightSeen && leftCount <= rightCount);
    const int32_t* ys = useLeft ? leftYs : rightYs;
    const int32_t count = useLeft ? leftCount : rightCount;
    const int32_t topCode = useLeft ? leftTop : rightTop;
    ledgerCount = useLeft ? leftSeen : rightSeen;
    ledgerRect = useLeft ? leftRect : rightRect;
    if (count == 0) return 0;

    // Past the end strokes.
    for (int side = 0; side < 2; ++side) {
        // Strokes on either side narrow the range for both, and the side reaching further in
        // decides.
        if ((side == 0 ? ends[0].leftCount : ends[0].rightCount) > 0)
            topLimit = std::max(topLimit, (side == 0 ? ends[0].innerLeft : ends[0].innerRight) + ends[0].thickness / 2);
        if ((side == 0 ? ends[1].leftCount : ends[1].rightCount) > 0)
            bottomLimit =
                std::min(bottomLimit, (side == 0 ? ends[1].innerLeft : ends[1].innerRight) + ends[1].thickness / 2);
    }

    try {
        for (int side = 0; side < 2; ++side) {
            const int32_t x0 = side == 0 ? std::max(0, L - w) : R;
            const int32_t x1 = side == 0 ? L : std::min(pageWidth, R + w);
            auto add = [&](int32_t centre, int32_t c, int32_t code) {
                // A false result ends the walk on this side, because later centres lie lower
                // still. A full list throws instead, which ends both sides but keeps the boxes
                // already added.
                if (centre >= bottomLimit - c / 4) return false;
                const int32_t top = centre - c / 2, bottom = centre + c - c / 2;
                if (bottom > pageHeight) return false;
                if (out.count >= THeadCandidates::kCapacity) throw CLocExc_NoEmptyNoteTry();
                out.items[out.count++] = THeadCandidate{TRect{x0, top, x1, bottom}, side, code};
                return true;
            };
            int32_t code = topCode;
            int32_t i = 0;
            // A line and the space under it take one code each, so every line skipped lowers the
            // code by 2.
            while (i < count && ys[i] < topLimit) {
                ++i;
                code -= 2;
            }
            if (i >= count) continue;
            int32_t h = spacing;
            bool spaceFirst = false;
            // With h = 20, a first line more than 15 rows below the limit leaves room for a head
            // in the space above it, one code higher. A line less than 5 rows below has no room
            // itself, so the walk starts with the space under it.
            if (ys[i] - topLimit > (3 * h) / 4) {
                const int32_t g = i > 0 ? ys[i] - ys[i - 1] : h;
                if (!add(ys[i] - g / 2, g - 2, code + 1)) continue;
            } else if (ys[i] - topLimit < h / 4) {
                spaceFirst = true;
            }
            bool open = true;
            for (; i < count && open; ++i) {
                // The last line has no successor and keeps the previous gap, so the space below it
                // is tried too. Boxes are 7/8 of the gap high, 18 for a gap of 20.
                h = i + 1 < count ? ys[i + 1] - ys[i] : h;
                const int32_t c = (7 * h + 4) / 8;
                if (!spaceFirst) open = add(ys[i], c, code);
                spaceFirst = false;
                // The code drops even when the line itself was skipped, otherwise the following
                // positions would be off by one.
                --code;
                if (open) open = add(ys[i] + h / 2, c, code);
                --code;
            }
        }
    } catch (const CLocExc&) {
    }
    return out.count;
}

// Measures the column profile beside the stem, estimates a filled and a hollow width from it, and
// runs the shape tests on boxes of those widths. The slot is marked invalid first, so every early
// return leaves it rejected.
int CLocStem::TestHeadCandidate(TNoteHead& slot, int32_t left, int32_t position, const TRect& candidate,
                                CStaveParams& params, bool hidesFlag) {
    slot.valid = 0;
    const CRleImage& image = qvheads::ImageOf(context);
    int32_t l = candidate.left, t = candidate.top, r = candidate.right, b = candidate.bottom;
    // A window reaching into the beam lines at the stem's end is cut at their inner edge: the
    // lines run on past the head and hide its outer edge.
    const auto innerEdge = [left](const TStemEnd& end) -> std::optional<int32_t> {
        if ((left ? end.leftCount : end.rightCount) <= 0) return std::nullopt;
        return left ? end.innerLeft : end.innerRight;
    };
    // An edge cuts the window only when it lies strictly inside, so the cut cannot empty or invert
    // it.
    if (const auto top = innerEdge(ends[0]); top && t < *top && *top < b) t = *top;
    if (const auto bottom = innerEdge(ends[1]); bottom && b > *bottom && *bottom > t) b = *bottom;
    const int32_t cw = r - l, ch = b - t;
    if (cw <= 1 || ch <= 1) return 0;
    // The window runs 3/4 of its width past the far side, 13 columns for 18, so that heads wider
    // than the candidate can be measured.
    const int32_t from = left ? std::max(0, l - 3 * cw / 4) : l;
    const int32_t to = left ? r : std::min(int32_t(image.Geometry().width) - 1, r + 3 * cw / 4);
    const int32_t n = to - from;
    if (n <= 0 || t < 0 || b > image.Geometry().height) return 0;
    // This is the buffer the flag count uses as well, so its earlier contents are lost here.
    int16_t* profile = params.GetTransferRow(4);
    TShortRect range;
    SetShortRect(range, from, t, to, b);
    int lo = 0, hi = 0, mean = 0;
    image.GetColumnProfile(range, lo, hi, mean, profile, image.ColumnList());
    // Each value is averaged with its already smoothed left neighbour, so the order matters: 0,
    // 16, 16 becomes 0, 8, 12.
    for (int32_t i = 1; i < n; ++i) profile[i] = int16_t((profile[i] + profile[i - 1]) / 2);
    slot.left = left;
    slot.position = position;

    // The widths measured from the stem side outward.
    int16_t outward[kMaxProfile];
    const int32_t m = std::min(n, kMaxProfile);
    // Heads left of the stem are read backwards, so that index 0 is next to the stem for both
    // width estimates.
    for (int32_t i = 0; i < m; ++i) outward[i] = left ? profile[n - 1 - i] : profile[i];
    int32_t filledWidth = FilledHeadExtent(outward, m, params.FilledHeadWidth(), ch);
    const int32_t hollowWidth = HollowHeadExtent(outward, m, params.HollowHeadWidth());
    const int32_t limit = (3 * cw - 1) / 2 + 1;
    // For cw = 18 a filled width must lie in 10 … 27; outside that the hollow estimate replaces
    // it.
    if (filledWidth <= cw / 2 || filledWidth > limit) filledWidth = hollowWidth;

    auto attempt = [&](int32_t width, bool hollow) {
        if (width <= cw / 2 || width > limit) return false;
        // The box stays fixed at the stem side and only its outer edge moves. The profile pointer
        // moves with it, as the shape tests read from the box's left column.
        slot.rect = left ? TRect{r - width, t, r, b} : TRect{l, t, l + width, b};
        const int16_t* p = profile + (slot.rect.left - from);
        return (hollow ? slot.TestHollowShape(p, params) : slot.TestFilledShape(p, params, hidesFlag)) != 0;
    };
    if (hidesFlag) {
        slot.valid = attempt(filledWidth, false) ? 1 : 0;
        return slot.valid;
    }
    // The hollow test comes first, and the filled one runs only if it fails. The slot keeps the
    // box of the attempt that succeeded.
    if (attempt(hollowWidth, true) || attempt(filledWidth, false)) {
        slot.valid = 1;
        return 1;
    }
    // A hollow width that came out too large gets one more hollow test at the filled width, if the
    // two differ by more than a sixth of the height.
    if (hollowWidth - filledWidth > ch / 6 && attempt(filledWidth, true)) slot.valid = 1;
    return slot.valid;
}
