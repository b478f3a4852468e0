// The note heads along a stem: candidate boxes at the line and space positions beside it, each
// measured and given to the shape tests, a consistent choice among the accepted ones, then their
// accidentals and dots, the stem's direction and the flags at its free end.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "edit/PropertiesOwner.h"
#include "recognition/driver/PageRecognizer.h"
#include "recognition/locate/LocContext.h"
#include "recognition/locate/LocExc.h"
#include "recognition/locate/StaveParams.h"
#include "recognition/rle/RleImage.h"
#include "recognition/staves/StaveTable.h"
#include "recognition/stems/Flags.h"
#include "recognition/stems/HeadShapes.h"
#include "recognition/stems/LocStem.h"

namespace {

constexpr int32_t kOptionHymnalFonts = 520;
constexpr int32_t kLedgerCapacity = 32;
// The widest profile beside a stem that the width estimates read.
constexpr int32_t kMaxProfile = 1024;

const CRleImage& ImageOf(const CLocContext* context) {
    if (context == nullptr || context->Image() == nullptr) throw CLocExc_BadStaveParams();
    return *context->Image();
}

bool UsesHymnalFonts(const CLocContext* context) {
    return context && context->Settings() && context->Settings()->GetInternalBool(kOptionHymnalFonts);
}

// The flags at a stem's free end, counted as the page's font draws them.
int CountFlagsAtFreeEnd(const CLocContext* context, const int32_t stem[4], bool up, int32_t region[4],
                        const CStaveParams& params, int32_t* farthest = nullptr) {
    return UsesHymnalFonts(context) ? CountFreeEndFlagsHymnal(ImageOf(context), stem, up, region, params)
                  : CountFreeEndFlags(ImageOf(context), stem, up, region, params, farthest);
}

// The staff lines at column x and their local spacing.
TStaffLineSample ParamsLinesAt(const CStaveParams& params, int32_t x, int32_t& spacing) {
    TStaffLineSample sample;
    sample.x = x;
    sample.lineCount = 5;
    if (params.Stave() == nullptr) throw CLocExc_BadStaveParams();
    InterpolateStaffLines(sample, *params.Stave());
    const int n = std::clamp(sample.lineCount, 0, 12);
    sample.lineCount = n;
    spacing = n >= 2 ? (sample.y[n - 1] - sample.y[0] + 2) / (n - 1) : sample.extra;
    return sample;
}

int32_t StaveLineThickness(const CStaveParams& params) { return params.Stave() ? params.Stave()->lineThickness : 0; }
int32_t StaffSpace(const CStaveParams& params) { return params.Stave() ? params.Stave()->spacing : 0; }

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
    const int threshold = std::min(mean, (height + 1) / 2 + 1);
    int extent = std::min(height / 4, n);
    while (extent < n && p[extent] >= threshold) ++extent;
    if (extent >= 4 * wf / 3) {
        // Two heads side by side: a clear valley near one head width ends the first.
        const int from = (3 * wf) / 4, to = std::min((5 * wf) / 4, extent - 4);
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
    if (lastDrop < 0 || std::abs(stop - wh) + 1 < std::abs(lastDrop - wh)) result = stop;
    if (result >= (3 * wh - 1) / 2)
        for (int k = std::max((3 * wh + 2) / 4, 1); k < n; ++k)
            if (p[k] > p[k - 1]) return k;
    return result;
}

int CenterY(const TRect& r) { return (r.top + r.bottom) / 2; }

}  // namespace

int TNoteHead::TestHollowShape(const int16_t* profile, CStaveParams& params) {
    const int accepted = TestHollowHeadShape(ImageOf(context), params, BoxOf(*this), profile, score);
    if (accepted) filled = 0;
    return accepted;
}

int TNoteHead::TestFilledShape(const int16_t* profile, CStaveParams& params, bool hidesFlag) {
    THeadBox box = BoxOf(*this);
    box.hidesFlag = hidesFlag;
    const int accepted = TestFilledHeadShape(ImageOf(context), params, box, profile, score);
    if (accepted) filled = 1;
    return accepted;
}

int CLocStem::RecognizeHeads(CStaveParams& params) {
    if (stem.IsEmpty()) throw CLocExc_BadRect(stem.left, stem.top, stem.right, stem.bottom);
    valid = 0;
    const TStemEnd before[2] = {ends[0], ends[1]};
    CountBeamLinesAtEnd(0, params);
    CountBeamLinesAtEnd(1, params);
    // Without heads, a further line running on along the beam within a space of the stem's end (a
    // short stem ending in its head's middle row) may have been taken for a ledger line, which set
    // the heads' windows by it. Counted, the heads are searched again; the counts stay when that
    // finds none either.
    const auto searchPastLinesAlongBeam = [&] {
        const TStemEnd counted[2] = {ends[0], ends[1]};
        bool more = false, fewer = false;
        for (int32_t end = 0; end < 2; ++end) {
            ends[end] = before[end];
            CountBeamLinesAlongBeam(end, params);
            const TStemEnd& e = ends[end];
            more = more || e.leftCount > counted[end].leftCount || e.rightCount > counted[end].rightCount;
            fewer = fewer || e.leftCount < counted[end].leftCount || e.rightCount < counted[end].rightCount;
        }
        if (more && !fewer && FindHeads(params) != 0) return true;
        ends[0] = counted[0];
        ends[1] = counted[1];
        return false;
    };
    if (FindHeads(params) == 0 && !searchPastLinesAlongBeam()) return 0;
    CountBeamLinesPastHeads(before, params);
    FindAccidentals(params, 0);
    FindDots(params);
    if (headCount == 0) return 0;
    UpdateDirection();
    const int32_t above = headsRect.top - stem.top, below = stem.bottom - headsRect.bottom;
    if ((direction == 0 && above <= 0 && below > 0) || (direction == 1 && above > 0 && below <= 0)) {
        headCount = 0;
        return 0;
    }
    // A stroke without end strokes that reaches no more than a staff space beyond its heads is no
    // stem: a head's edge lined up with the strokes of a flag stack beside it (on a turned page the
    // stacked heads' right edges and the flag tails reach exactly one space past the heads).
    const bool strokes = ends[0].leftCount > 0 || ends[0].rightCount > 0 || ends[1].leftCount > 0 ||
                         ends[1].rightCount > 0;
    if (!strokes && params.Stave() != nullptr &&
        (direction == 0 ? above : below) <= params.Stave()->spacing) {
        headCount = 0;
        return 0;
    }
    if (filled && !strokes) {
        freeEndRect = TRect{};
        const int32_t r[4] = {stem.left, stem.top, stem.right, stem.bottom};
        int32_t region[4] = {};
        const bool up = direction == 0;
        int32_t farthest = 0;
        freeEndFlags = CountFlagsAtFreeEnd(context, r, up, region, params, &farthest);
        if (freeEndFlags > 0) {
            freeEndRect = TRect{region[0], region[1], region[2], region[3]};
            if (up) freeEndRect.top = stem.top;
            else freeEndRect.bottom = stem.bottom;
            RemoveHeadsAmongFlags();
            // The stack's last flag may lie in the head right of the stem nearest the flags.
            const TNoteHead* nearest = nullptr;
            for (int32_t i = 0; i < headCount; ++i) {
                const TNoteHead& h = heads[i];
                if (!h.left && (!nearest || (up ? h.rect.top < nearest->rect.top : h.rect.bottom > nearest->rect.bottom)))
                    nearest = &h;
            }
            if (!UsesHymnalFonts(context) && nearest && freeEndFlags < 6) {
                const int32_t head[4] = {nearest->rect.left, nearest->rect.top, nearest->rect.right, nearest->rect.bottom};
                int more = CountFlagInHead(ImageOf(context), r, up, region, farthest, head, params);
                const int32_t beyond = nearest->position + (up ? -2 : 2);
                for (int32_t i = 0; i < headCount && more == 0; ++i) {
                    const TNoteHead& h = heads[i];
                    if (h.left || !h.filled || h.position != beyond) continue;
                    const int32_t further[4] = {h.rect.left, h.rect.top, h.rect.right, h.rect.bottom};
                    more = CountFlagTailInFurtherHead(ImageOf(context), r, up, freeEndFlags, farthest, head, further,
                                                      params);
                }
                freeEndFlags += more;
            }
            // Engravers set a dot past the flags of an up stem, beyond the window the flags fill.
            if (up) FindDots(params, freeEndRect.right + 1);
        }
    }
    UpdateBounds(1);
    valid = 1;
    return 1;
}

int CLocStem::FindHeads(CStaveParams& params) {
    headCount = 0;
    leftHeads = rightHeads = 0;
    THeadCandidates candidates;
    if (BuildHeadCandidates(params, candidates) == 0) return 0;
    bool complete = true;
    try {
        for (int32_t k = 0; k < candidates.count; ++k) {
            const THeadCandidate& c = candidates.items[k];
            if (headCount < 0 || headCount > kHeads - 2) throw CLocExc_NoEmptyNote();
            TNoteHead& slot = heads[headCount];
            slot.Clear();
            ++headCount;
            if (TestHeadCandidate(slot, c.side == 0 ? 1 : 0, c.position, c.rect, params)) {
                ++(c.side == 0 ? leftHeads : rightHeads);
            } else {
                if (headCount <= 0) throw CLocExc_NoTakenNote();
                --headCount;
                slot.Clear();
            }
        }
    } catch (const CLocExc&) {
        complete = false;
    }
    if (complete) FindHeadsBesideFlagTails(params, candidates);
    if (complete && headCount > 0) {
        SelectHeads(params);
        UpdateHeadRects();
    }
    OrderHeads();
    const int32_t H = params.Height();
    if (stem.Height() >= (3 * H + 2) / 4)
        for (int32_t i = 0; i < headCount; ++i) {
            if (heads[i].filled) params.AddFilledHeadWidth(heads[i].rect.Width());
            else params.AddHollowHeadWidth(heads[i].rect.Width());
        }
    return headCount;
}

int CLocStem::FindHeadsBesideFlagTails(CStaveParams& params, const THeadCandidates& candidates) {
    for (int32_t i = 0; i < headCount; ++i)
        if (heads[i].filled) return 0;
    // A flag hidden in the head nearest the stack: its tail leaves the head on the far side and the
    // stack's tails reach its near side in the same columns, which the filled test's window half a
    // head beyond takes for a bar.
    const int32_t H = params.Height();
    const int32_t r[4] = {stem.left, stem.top, stem.right, stem.bottom};
    if (stem.Height() < H / 2) return 0;
    int added = 0;
    for (int end = 0; end < 2; ++end) {
        const bool up = end == 1;  // heads at the bottom, flags hanging from the top
        int32_t region[4] = {};
        bool counted = false;
        for (int32_t k = 0; k < candidates.count; ++k) {
            const THeadCandidate& c = candidates.items[k];
            if (std::abs(CenterY(c.rect) - (up ? stem.bottom : stem.top)) > c.rect.Height()) continue;
            if (!counted && CountFlagsAtFreeEnd(context, r, up, region, params) == 0) break;
            counted = true;
            const int32_t left = c.side == 0 ? 1 : 0;
            int32_t index = headCount;  // a hollow head at its place gives way
            for (int32_t i = 0; i < headCount; ++i)
                if (heads[i].position == c.position && heads[i].left == left) index = i;
            if (index > kHeads - 2) return added;
            TNoteHead trial(context);
            if (!TestHeadCandidate(trial, left, c.position, c.rect, params, true)) continue;
            heads[index] = trial;
            if (index == headCount) {
                ++headCount;
                ++(left ? leftHeads : rightHeads);
            }
            ++added;
        }
    }
    return added;
}

int CLocStem::BuildHeadCandidates(CStaveParams& params, THeadCandidates& out) {
    out.count = 0;
    const CRleImage& image = ImageOf(context);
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
            strokes.top = std::min({strokes.top, end.edgeY, inner});
            strokes.bottom = std::max({strokes.bottom, end.edgeY, inner});
        }

    // Ledger lines on the side of the stem with more of them.
    int32_t leftYs[kLedgerCapacity], rightYs[kLedgerCapacity];
    int32_t leftCount = 0, rightCount = 0, leftTop = 0, rightTop = 0;
    TRect leftRect, rightRect;
    const int32_t leftWindow[4] = {std::max(0, xm - (5 * w + 2) / 4 + 1), topLimit,
                                   std::min(pageWidth - 1, xm + (w + 2) / 4 - 2), bottomLimit};
    const int32_t rightWindow[4] = {std::max(0, xm - (w + 2) / 4), topLimit,
                                    std::min(pageWidth - 1, xm + (5 * w + 2) / 4), bottomLimit};
    const int32_t leftSeen =
        FindLedgerLines(leftWindow, lines, leftYs, leftCount, leftTop, leftRect, kLedgerCapacity, strokes, params);
    const int32_t rightSeen =
        FindLedgerLines(rightWindow, lines, rightYs, rightCount, rightTop, rightRect, kLedgerCapacity, strokes, params);
    const bool useLeft = leftSeen > rightSeen || (leftSeen == rightSeen && leftCount <= rightCount);
    const int32_t* ys = useLeft ? leftYs : rightYs;
    const int32_t count = useLeft ? leftCount : rightCount;
    const int32_t topCode = useLeft ? leftTop : rightTop;
    ledgerCount = useLeft ? leftSeen : rightSeen;
    ledgerRect = useLeft ? leftRect : rightRect;
    if (count == 0) return 0;

    // Past the end strokes.
    for (int side = 0; side < 2; ++side) {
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
                if (centre >= bottomLimit - c / 4) return false;
                const int32_t top = centre - c / 2, bottom = centre + c - c / 2;
                if (bottom > pageHeight) return false;
                if (out.count >= THeadCandidates::kCapacity) throw CLocExc_NoEmptyNoteTry();
                out.items[out.count++] = THeadCandidate{TRect{x0, top, x1, bottom}, side, code};
                return true;
            };
            int32_t code = topCode;
            int32_t i = 0;
            while (i < count && ys[i] < topLimit) {
                ++i;
                code -= 2;
            }
            if (i >= count) continue;
            int32_t h = spacing;
            bool spaceFirst = false;
            if (ys[i] - topLimit > (3 * h) / 4) {
                const int32_t g = i > 0 ? ys[i] - ys[i - 1] : h;
                if (!add(ys[i] - g / 2, g - 2, code + 1)) continue;
            } else if (ys[i] - topLimit < h / 4) {
                spaceFirst = true;
            }
            bool open = true;
            for (; i < count && open; ++i) {
                h = i + 1 < count ? ys[i + 1] - ys[i] : h;
                const int32_t c = (7 * h + 4) / 8;
                if (!spaceFirst) open = add(ys[i], c, code);
                spaceFirst = false;
                --code;
                if (open) open = add(ys[i] + h / 2, c, code);
                --code;
            }
        }
    } catch (const CLocExc&) {
    }
    return out.count;
}

int CLocStem::FindLedgerLines(const int32_t window[4], const TStaffLineSample& lines, int32_t* ys, int32_t& count,
                              int32_t& topCode, TRect& rect, int32_t capacity, const TRect& strokes,
                              CStaveParams& params) {
    count = 0;
    topCode = 0;
    rect = TRect{};
    int32_t left = window[0], top = window[1], right = window[2], bottom = window[3];
    if (right - left <= 3 || bottom - top <= 3) return 0;
    const int n = std::clamp(lines.lineCount, 0, 12);
    if (n == 0) return 0;
    const int32_t f = n >= 2 ? (lines.y[n - 1] - lines.y[0] + 2) / (n - 1) : lines.extra;
    if (f <= 0) return 0;
    if (lines.y[n - 1] + f / 4 < top) top = lines.y[n - 1] + f / 4;
    if (lines.y[0] - f / 4 > bottom) bottom = lines.y[0] - f / 4;
    const CRleImage& image = ImageOf(context);
    const int32_t width = right - left + 1, rows = bottom - top + 1;
    if (top < 0 || bottom >= image.Geometry().height) return 0;

    // Rows more than half black, each the peak of its run of such rows, long enough for a line. A
    // run as thin as a line counts longer, here and when rows compete: a beam of the same width is
    // not a ledger line.
    int16_t* profile = params.GetTransferRow(5);
    int16_t* kept = params.GetTransferRow(4);
    TShortRect r;
    SetShortRect(r, left, top, right + 1, bottom + 1);
    int lo = 0, hi = 0, mean = 0;
    image.GetRowProfile(r, lo, hi, mean, profile, image.RowList());
    const int32_t t = StaveLineThickness(params);
    std::fill(kept, kept + rows, int16_t(0));
    for (int32_t y = 0; y < rows;) {
        if (profile[y] * 2 <= width) {
            ++y;
            continue;
        }
        int32_t e = y;
        while (e < rows && profile[e] * 2 > width) ++e;
        const int32_t run = e - y;
        // A run reaching into the rows of the end strokes is one of the stem's own beam lines, no
        // ledger line: the walk goes on a line's spacing from the last, as it does where it finds
        // none. Taken as a ledger line, the innermost beam line set the spacing of the head's window.
        if (strokes.top < strokes.bottom && top + y < strokes.bottom && top + e > strokes.top) {
            y = e;
            continue;
        }
        // The local maxima of the run; a plateau keeps its middle row.
        for (int32_t k = y; k < e;) {
            int32_t m = k;
            while (m + 1 < e && profile[m + 1] == profile[k]) ++m;
            const bool rise = k == y || profile[k - 1] < profile[k];
            const bool fall = m + 1 == e || profile[m + 1] < profile[k];
            if (rise && fall) {
                const int32_t value = profile[k] + (run < (2 * t + 6) / 5 ? (width + 3) / 6 : 0);
                if (value >= (5 * width + 3) / 6) kept[(k + m) / 2] = int16_t(value);
            }
            k = m + 1;
        }
        y = e;
    }
    auto best = [&](int32_t from, int32_t to) {
        from = std::max(from, top);
        to = std::min(to, bottom);
        int32_t row = -1, value = 0;
        for (int32_t y = from; y <= to; ++y)
            if (kept[y - top] > value) {
                value = kept[y - top];
                row = y;
            }
        return row;
    };
    int32_t seen = 0;
    auto see = [&](int32_t y) {
        ++seen;
        rect = UnionLocRects(rect, TRect{left, y, right + 1, y + 1});
    };

    // Above the stave, found walking up, stored from the top.
    int32_t above[kLedgerCapacity];
    int32_t aboveCount = 0;
    for (int32_t previous = lines.y[0]; aboveCount < kLedgerCapacity;) {
        const int32_t from = std::max(previous - 4 * f / 3 - 1, top), to = std::min(previous - (3 * f + 2) / 4 + 1, bottom);
        if (from > to) break;
        int32_t row = best(from, to);
        if (row >= 0) see(row);
        else row = previous - f;
        if (row < top) break;
        if (row <= bottom) above[aboveCount++] = row;
        previous = row;
    }
    for (int32_t k = aboveCount - 1; k >= 0 && count < capacity; --k) {
        if (count == 0) topCode = n + 131 + 2 * (k + 1);
        ys[count++] = above[k];
    }
    for (int32_t i = 0; i < n && count < capacity; ++i) {
        if (lines.y[i] < top || lines.y[i] > bottom) continue;
        if (count == 0) topCode = n + 131 - 2 * i;
        ys[count++] = lines.y[i];
    }
    int32_t code = 131 - n;
    for (int32_t previous = lines.y[n - 1]; count < capacity; code -= 2) {
        const int32_t from = std::max(previous + (3 * f + 2) / 4 - 1, top), to = std::min(previous + 4 * f / 3 + 1, bottom);
        if (from > to) break;
        int32_t row = best(from, to);
        if (row >= 0) see(row);
        else row = previous + f;
        if (row > bottom) break;
        if (row >= top) {
            if (count == 0) topCode = code;
            ys[count++] = row;
        }
        previous = row;
    }
    return seen;
}

int CLocStem::TestHeadCandidate(TNoteHead& slot, int32_t left, int32_t position, const TRect& candidate,
                                CStaveParams& params, bool hidesFlag) {
    slot.valid = 0;
    const CRleImage& image = ImageOf(context);
    int32_t l = candidate.left, t = candidate.top, r = candidate.right, b = candidate.bottom;
    // A window reaching into the beam lines at the stem's end is cut at their inner edge: the
    // lines run on past the head and hide its outer edge.
    const auto innerEdge = [left](const TStemEnd& end) -> std::optional<int32_t> {
        if ((left ? end.leftCount : end.rightCount) <= 0) return std::nullopt;
        return left ? end.innerLeft : end.innerRight;
    };
    if (const auto top = innerEdge(ends[0]); top && t < *top && *top < b) t = *top;
    if (const auto bottom = innerEdge(ends[1]); bottom && b > *bottom && *bottom > t) b = *bottom;
    const int32_t cw = r - l, ch = b - t;
    if (cw <= 1 || ch <= 1) return 0;
    const int32_t from = left ? std::max(0, l - 3 * cw / 4) : l;
    const int32_t to = left ? r : std::min(int32_t(image.Geometry().width) - 1, r + 3 * cw / 4);
    const int32_t n = to - from;
    if (n <= 0 || t < 0 || b > image.Geometry().height) return 0;
    int16_t* profile = params.GetTransferRow(4);
    TShortRect range;
    SetShortRect(range, from, t, to, b);
    int lo = 0, hi = 0, mean = 0;
    image.GetColumnProfile(range, lo, hi, mean, profile, image.ColumnList());
    for (int32_t i = 1; i < n; ++i) profile[i] = int16_t((profile[i] + profile[i - 1]) / 2);
    slot.left = left;
    slot.position = position;

    // The widths measured from the stem side outward.
    int16_t outward[kMaxProfile];
    const int32_t m = std::min(n, kMaxProfile);
    for (int32_t i = 0; i < m; ++i) outward[i] = left ? profile[n - 1 - i] : profile[i];
    int32_t filledWidth = FilledHeadExtent(outward, m, params.FilledHeadWidth(), ch);
    const int32_t hollowWidth = HollowHeadExtent(outward, m, params.HollowHeadWidth());
    const int32_t limit = (3 * cw - 1) / 2 + 1;
    if (filledWidth <= cw / 2 || filledWidth > limit) filledWidth = hollowWidth;

    auto attempt = [&](int32_t width, bool hollow) {
        if (width <= cw / 2 || width > limit) return false;
        slot.rect = left ? TRect{r - width, t, r, b} : TRect{l, t, l + width, b};
        const int16_t* p = profile + (slot.rect.left - from);
        return (hollow ? slot.TestHollowShape(p, params) : slot.TestFilledShape(p, params, hidesFlag)) != 0;
    };
    if (hidesFlag) {
        slot.valid = attempt(filledWidth, false) ? 1 : 0;
        return slot.valid;
    }
    if (attempt(hollowWidth, true) || attempt(filledWidth, false)) {
        slot.valid = 1;
        return 1;
    }
    if (hollowWidth - filledWidth > ch / 6 && attempt(filledWidth, true)) slot.valid = 1;
    return slot.valid;
}

void CLocStem::SelectHeads(CStaveParams& params) {
    UpdateDirection();
    for (int32_t i = 0; i < headCount; ++i) heads[i].valid = 0;
    const int32_t T = stem.top, B = stem.bottom, H = params.Height();

    // A hollow head with filled heads one position above and below it on its side is the white
    // between those two, not a head.
    for (int32_t i = headCount - 1; i >= 0; --i) {
        if (heads[i].filled) continue;
        bool above = false, below = false;
        for (int32_t j = 0; j < headCount; ++j) {
            const TNoteHead& other = heads[j];
            if (!other.filled || other.left != heads[i].left) continue;
            above = above || other.position == heads[i].position + 1;
            below = below || other.position == heads[i].position - 1;
        }
        if (above && below) RemoveHead(i);
    }

    // Two heads at one position near an end: the one on the wrong side goes.
    for (bool removed = true; removed;) {
        removed = false;
        for (int32_t i = 0; i < headCount && !removed; ++i)
            for (int32_t j = i + 1; j < headCount && !removed; ++j) {
                const TNoteHead& a = heads[i];
                const TNoteHead& b = heads[j];
                if (a.position != b.position || (a.filled == b.filled && headCount != 2)) continue;
                const int32_t cy = CenterY(a.rect), hh = a.rect.Height();
                const int32_t leftOne = a.left ? i : j, rightOne = a.left ? j : i;
                if (std::abs(cy - T) <= hh) {
                    RemoveHead(leftOne);
                    removed = true;
                } else if (std::abs(cy - B) <= hh) {
                    RemoveHead(rightOne);
                    removed = true;
                }
            }
    }

    // A filled head between two hollow neighbours: the filled ones are misreadings.
    int32_t hollowCount = 0;
    for (int32_t i = 0; i < headCount; ++i) hollowCount += heads[i].filled ? 0 : 1;
    if (hollowCount >= headCount - hollowCount && headCount > 2) {
        bool between = false;
        for (int32_t k = 1; k + 1 < headCount && !between; ++k) {
            const TNoteHead& h = heads[k];
            const TNoteHead& up = heads[k - 1];
            const TNoteHead& down = heads[k + 1];
            between = h.filled && !up.filled && !down.filled && up.left == h.left && down.left == h.left &&
                      up.position == h.position + 1 && down.position == h.position - 1;
        }
        if (between)
            for (int32_t i = headCount - 1; i >= 0; --i)
                if (heads[i].filled) RemoveHead(i);
    }

    // Greedy choice, best first.
    int32_t filledCount = 0;
    for (int32_t i = 0; i < headCount; ++i) filledCount += heads[i].filled ? 1 : 0;
    const bool preferFilled = filledCount >= headCount - filledCount;
    bool chosen[kHeads] = {};
    for (int32_t round = 0; round < headCount; ++round) {
        int32_t best = -1;
        for (int32_t i = 0; i < headCount; ++i) {
            if (chosen[i]) continue;
            if (best < 0) {
                best = i;
                continue;
            }
            const TNoteHead& a = heads[i];
            const TNoteHead& b = heads[best];
            if (std::fabs(a.score - b.score) > 0.001) {
                if (a.score > b.score) best = i;
                continue;
            }
            if (!a.filled && !b.filled) continue;
            if (a.filled && b.filled) {
                if (direction == 0 ? a.position > b.position : a.position < b.position) best = i;
                continue;
            }
            if ((a.filled != 0) == preferFilled) best = i;
        }
        if (best < 0) break;
        chosen[best] = true;
        TNoteHead& head = heads[best];
        bool keep = true;
        for (int32_t j = 0; j < headCount && keep; ++j) {
            const TNoteHead& other = heads[j];
            if (j == best || !other.valid) continue;
            if (other.left == head.left && std::abs(other.position - head.position) < 2) keep = false;
            if (other.left != head.left && other.position == head.position && stem.Height() < (7 * H + 2) / 4)
                keep = false;
        }
        if (keep) head.valid = 1;
    }
    for (int32_t i = headCount - 1; i >= 0; --i)
        if (!heads[i].valid) RemoveHead(i);

    filled = 0;
    for (int32_t i = 0; i < headCount; ++i) filled = filled || heads[i].filled;
    OrderHeads();
    TNoteHead* highest = OrderedHead(0);
    TNoteHead* lowest = OrderedHead(headCount - 1);
    bool mixed = false;
    for (int32_t i = 0; i < headCount; ++i) mixed = mixed || heads[i].filled != heads[0].filled;
    if (mixed && highest && lowest && highest->filled && !highest->left && !lowest->filled && !lowest->left) {
        const int32_t gap = B - lowest->rect.bottom;
        if (gap >= 0 && gap < std::min(2 * lowest->rect.Height(), stem.Height() / 2))
            RemoveHead(int32_t(lowest - heads));
    }
    OrderHeads();
}

void CLocStem::RemoveHeadsAmongFlags() {
    // Hollow heads right of the stem with their centre among the flags are the loops between the
    // flag strokes, when the chord keeps a filled head.
    if (!filled) return;
    bool removed = false;
    for (int32_t i = headCount - 1; i >= 0; --i) {
        const TNoteHead& head = heads[i];
        const int32_t centre = (head.rect.top + head.rect.bottom) / 2;
        if (head.filled || head.left || centre < freeEndRect.top || centre >= freeEndRect.bottom) continue;
        RemoveHead(i);
        removed = true;
    }
    if (!removed) return;
    UpdateHeadRects();
    OrderHeads();
}

namespace {
// The accidentals in front of the heads, through the page recognizer's test with its own profile
// buffer and the stave's lines at the chord; boxes and values in and out as there.
bool FindNoteAccidentals(CLocContext* context, int16_t (*boxes)[4], int32_t* values, int32_t count,
                         const CStaveParams& params) {
    CPageRecognizer* recognizer = context != nullptr ? context->Owner() : nullptr;
    const TStaveRecord* stave = params.Stave();
    if (recognizer == nullptr || stave == nullptr || count <= 0) return false;
    TShortRect heads[CLocStem::kHeads];
    for (int32_t k = 0; k < count; ++k) heads[k] = TShortRect{boxes[k][0], boxes[k][1], boxes[k][2], boxes[k][3]};
    TStaffLineSample lines{};
    lines.x = heads[0].left;
    InterpolateStaffLines(lines, *stave);
    CAccidentalFinder accidentals = recognizer->AccidentalFinder();
    const bool found = accidentals.RecognizeNoteAccidentals(heads, values, count, accidentals.SignProfile(), lines);
    for (int32_t k = 0; k < count; ++k) {
        boxes[k][0] = heads[k].left;
        boxes[k][1] = heads[k].top;
        boxes[k][2] = heads[k].right;
        boxes[k][3] = heads[k].bottom;
    }
    return found;
}
}  // namespace

int CLocStem::FindAccidentals(CStaveParams& params, int pass) {
    int16_t boxes[kHeads][4];
    int32_t values[kHeads];
    TNoteHead* ordered[kHeads];
    int32_t n = 0;
    for (int32_t k = 0; k < headCount && k < kHeads; ++k) {
        TNoteHead* head = OrderedHead(k);
        if (head == nullptr) break;
        ordered[n] = head;
        boxes[n][0] = int16_t(head->left ? head->rect.left : stem.left);
        boxes[n][1] = int16_t(head->rect.top);
        boxes[n][2] = int16_t(head->rect.right);
        boxes[n][3] = int16_t(head->rect.bottom);
        values[n] = head->position;
        ++n;
    }
    if (n == 0 || !FindNoteAccidentals(context, boxes, values, n, params)) return 0;
    int found = 0;
    for (int32_t k = 0; k < n; ++k) {
        if (values[k] == 0) continue;
        TNoteHead& head = *ordered[k];
        head.accidental = values[k];
        head.accidentalRect = TRect{boxes[k][0], boxes[k][1], boxes[k][2], boxes[k][3]};
        head.accidentalPass = pass;
        bounds.left = std::min(bounds.left, head.accidentalRect.left);
        bounds.top = std::min(bounds.top, head.accidentalRect.top);
        bounds.bottom = std::max(bounds.bottom, head.accidentalRect.bottom);
        ++found;
    }
    return found;
}

void CLocStem::DotRows(const TNoteHead& head, int32_t lowerLimit, int32_t& top, int32_t& bottom) {
    const int32_t hh = head.rect.Height(), centre = CenterY(head.rect);
    if (head.position % 2 == 0) {
        top = std::max(lowerLimit, centre - hh);
        bottom = std::max(lowerLimit, centre + hh);
        return;
    }
    top = head.rect.top;
    bottom = head.rect.bottom;
    // A head in an outer space reaches half its height further out; its dot stays at its middle row.
    if (head.position > 134) top -= hh / 2;
    else if (head.position < 128) bottom += hh / 2;
}

void CLocStem::FindDots(CStaveParams& params, int32_t pastFlags) {
    if (context == nullptr) return;
    const int32_t a = filled ? params.FilledHeadWidth() : params.HollowHeadWidth();
    int32_t lowerLimit = headsRect.top - StaffSpace(params);
    int16_t* rows[2] = {params.GetTransferRow(5), params.GetTransferRow(4)};
    const int32_t left = std::max(headsRect.right + a / 5, pastFlags);
    if (pastFlags > 0 && left == headsRect.right + a / 5) return;
    try {
        for (int32_t k = 0; k < headCount; ++k) {
            TNoteHead* head = OrderedHead(k);
            if (head == nullptr) break;
            if (pastFlags > 0 && head->dots > 0) {
                lowerLimit = head->dotsRect.bottom;
                continue;
            }
            int32_t top = 0, bottom = 0;
            DotRows(*head, lowerLimit, top, bottom);
            int32_t window[4] = {left, top, left + (3 * a) / 2, bottom};
            int32_t found = 0;
            TRect dots;
            for (; found < 3; ++found) {
                int32_t x = 0;
                TRect dot;
                if (!context->FindDot(window, rows, a / 5, (3 * a) / 5 + 1, a / 5, x, &dot) || x < 1) break;
                // The dot's own rows: the next head's window starts below this dot, not below the
                // whole window, which would hold that head's own dot.
                dots = UnionLocRects(dots, TRect{dot.left, dot.top, x + 1, dot.bottom});
                const int32_t width = window[2] - window[0];
                window[0] = x + 1;
                window[2] = x + 1 + width;
            }
            if (found > 0) {
                head->dots = found;
                head->dotsRect = dots;
                lowerLimit = dots.bottom;
                dotCount = std::max(dotCount, found);
                dotsRight = std::max(dotsRight, dots.right);
            }
        }
    } catch (const CLocExc&) {
    }
}
