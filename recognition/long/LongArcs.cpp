// Slur and tie arcs: from a seed run on the apex the two limbs are traced row by row to their ends;
// the curve is tested for shape, merged with the arcs already found, given a stave and kept.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "recognition/locate/LocContext.h"
#include "recognition/long/LongRuns.h"
#include "recognition/long/LongSymbols.h"
#include "recognition/rle/RleImage.h"
#include "recognition/staves/StaveTable.h"

using qvlong::ColumnRun;
using qvlong::RowRun;
using qvlong::TRun;

namespace {

// How often a limb's trace starts again beyond a blob it crossed.
constexpr int kMaxRetrace = 8;

bool Near(const TRun& a, const TRun& b) {
    return std::abs(a.end - b.end) < 2 || std::abs(a.start - b.start) < 2;
}

bool MeetsAny(CLocMgr& manager, const TLongBox& r) {
    for (int i = 0; i < manager.GetCount(); ++i) {
        const int32_t* q = manager.GetItem(i).rect;
        if (r.left <= q[2] && q[0] <= r.right && r.top <= q[3] && q[1] <= r.bottom) return true;
    }
    return false;
}

// The left limb's length past the seed, the right limb's.
int32_t LeftLimb(const CArcheInfo& a) { return a.inner.left - a.leftEnd[0]; }
int32_t RightLimb(const CArcheInfo& a) { return a.rightEnd[0] - a.inner.right; }
bool HasLeftLimb(const CArcheInfo& a) { return std::abs(a.leftEnd[0] - a.inner.left) > 1; }
bool HasRightLimb(const CArcheInfo& a) { return std::abs(a.rightEnd[0] - (a.inner.right - 1)) > 1; }

}  // namespace

// Seeds inside the stave's span go to the in-stave detectors unless a clef holds them; the others
// must be thin along their run.
void CLongSymbols::FindArcAtSeed(const TSeed& seed) {
    if (HitsTuplet({seed.left, seed.y, seed.right, seed.y})) return;
    const int32_t m = (seed.left + seed.right) / 2;
    if (TopAt(m) <= seed.y && seed.y <= TopAt(m) + m_params.Height()) {
        if (MeetsAny(m_context->Clefs(), {seed.left, seed.y, seed.right - 1, seed.y})) return;
        if (!IsThinAlongSeed(seed)) return;
        if (seed.topDown)
            FindUpArcInStave(seed);
        else
            FindDownArcInStave(seed);
        return;
    }
    if (!IsThinAlongSeed(seed)) return;
    if (seed.topDown)
        FindUpArcOutside(seed);
    else
        FindDownArcOutside(seed);
}

bool CLongSymbols::FindArc(const TSeed& seed, bool inStave) {
    const CRleImage& image = *m_context->Image();
    const bool up = seed.topDown;
    const int32_t step = up ? 1 : -1;
    int32_t l[2] = {}, r[2] = {};
    if (!TraceArcEnd(seed.left, seed.y, {true, step, inStave}, true, l, 0) ||
        !TraceArcEnd(seed.right - 1, seed.y, {false, step, inStave}, true, r, 0))
        return false;
    if (l[0] >= seed.left) {
        l[0] = seed.left;
        if (up) l[1] = seed.y;
    }
    if (r[0] <= seed.right - 1) {
        r[0] = seed.right - 1;
        if (up) r[1] = seed.y;
    }
    const int32_t b = BeamThickness();
    if (up && !inStave) {
        // A crown over the top line whose limbs go on inside the stave (a tie over heads there).
        ContinueUnderTopLine(l, true);
        ContinueUnderTopLine(r, false);
    }
    const int32_t dropL = (l[1] - seed.y) * step, dropR = (r[1] - seed.y) * step;
    if (std::max(dropL, dropR) < 0.6 * b) {
        if (up || inStave) return false;
        // Flat: perhaps a pedal line; at least a staff space high, inside the page.
        TLongBox box{seed.left, std::min(l[1], r[1]), seed.right - 1, std::max(l[1], r[1])};
        box.top = std::min(box.top, box.bottom - StaffSpace());
        if (box.top < 0) box.bottom -= box.top, box.top = 0;
        box.bottom = std::min<int32_t>(box.bottom, image.Geometry().height);
        return FindLongPedalLine(box, m_index);
    }
    if (r[0] - l[0] > image.Geometry().width / 2 && std::min(dropL, dropR) < b) return false;
    if ((seed.left - l[0]) + (r[0] - (seed.right - 1)) < m_minLimb) return false;
    // The far edge of the apex: from the first thin column run at either end of the seed.
    int32_t far = seed.y;
    for (int32_t x = seed.left; x < seed.right; ++x) {
        const TRun column = ColumnRun(image, x, seed.y);
        if (column.IsBlack() && column.Width() < b) {
            far = up ? column.end : column.start;
            break;
        }
    }
    for (int32_t x = seed.right - 1; x >= seed.left; --x) {
        const TRun column = ColumnRun(image, x, seed.y);
        if (column.IsBlack() && column.Width() < b) {
            far = up ? std::max(far, column.end) : std::min(far, column.start);
            break;
        }
    }
    auto arc = std::make_unique<CArcheInfo>();
    arc->inner =
        up ? TLongBox{seed.left, seed.y, seed.right, far} : TLongBox{seed.left, far, seed.right, seed.y};
    arc->kind = std::abs(l[1] - r[1]) < b ? kLongTie : kLongSlur;
    arc->leftEnd[0] = l[0], arc->leftEnd[1] = l[1];
    arc->rightEnd[0] = r[0], arc->rightEnd[1] = r[1];
    arc->bulgesDown = up ? 0 : 1;
    arc->UpdateExtent();
    if (IsClosedUnderItself(*arc)) return true;
    if (inStave) {
        arc->stave = m_index;
        if (JoinInStaveArc(*arc) || IsFlatOrSolidInStave(*arc)) return true;
    } else {
        arc->stave = ChooseStaveForArc(m_index, up ? -1 : 1, seed.left, (far + seed.y) / 2);
        if (!up && FindLongPedalLine(arc->extent, arc->stave)) return true;
        if (MergeWithKnownArcs(*arc) || IsFalseOutsideArc(*arc) || IsThickAlongArc(*arc)) return true;
        if (TupletsOn() && FindTupletOnArc(*arc)) return true;
    }
    m_arcs.push_back(std::move(arc));
    return true;
}

bool CLongSymbols::FindShortTieInStave(const TSeed& seed) {
    if (MeetsAny(m_context->Clefs(), {seed.left, seed.y, seed.right - 1, seed.y})) return false;
    if (!IsThinAlongSeed(seed)) return false;
    const CRleImage& image = *m_context->Image();
    const int32_t w = HeadWidth(), b = BeamThickness();
    const bool up = seed.topDown;
    const int32_t step = up ? 1 : -1;
    // The crown: the row before the seed holds no ink beside it but a staff line's.
    for (const int32_t x : {seed.left - 1, seed.right}) {
        const TRun before = RowRun(image, x, seed.y - step);
        if (before.IsBlack() && before.Width() <= 3 * w) return false;
    }
    int32_t l[2] = {}, r[2] = {};
    if (!TraceArcEnd(seed.left, seed.y, {true, step, true}, true, l, 0) ||
        !TraceArcEnd(seed.right - 1, seed.y, {false, step, true}, true, r, 0))
        return false;
    const int32_t span = r[0] - l[0];
    if (span < 0.6 * w || span > 1.6 * w) return false;
    if (seed.left - l[0] < 2 || r[0] - (seed.right - 1) < 2) return false;
    const int32_t dropL = (l[1] - seed.y) * step, dropR = (r[1] - seed.y) * step;
    if (std::min(dropL, dropR) < std::max(3, span / 6) || 2 * std::abs(l[1] - r[1]) > b) return false;
    if (!IsOpenLimbEnd(l, true, step) || !IsOpenLimbEnd(r, false, step)) return false;
    // It keeps clear of the staff lines (a ragged line's fringe is no tie).
    const int32_t top = std::min({seed.y, l[1], r[1]}) - 2, bottom = std::max({seed.y, l[1], r[1]}) + 2;
    for (int32_t y = top; y <= bottom; ++y)
        for (const int32_t x : {l[0], (seed.left + seed.right) / 2, r[0]}) {
            const TRun run = RowRun(image, x, y);
            if (run.IsBlack() && run.Width() > 3 * w) return false;
        }
    const TRun crown = ColumnRun(image, (seed.left + seed.right) / 2, seed.y);
    const int32_t far = up ? crown.end : crown.start;
    auto arc = std::make_unique<CArcheInfo>();
    arc->inner =
        up ? TLongBox{seed.left, seed.y, seed.right, far} : TLongBox{seed.left, far, seed.right, seed.y};
    arc->kind = kLongTie;
    arc->leftEnd[0] = l[0], arc->leftEnd[1] = l[1];
    arc->rightEnd[0] = r[0], arc->rightEnd[1] = r[1];
    arc->bulgesDown = up ? 0 : 1;
    arc->stave = m_index;
    arc->UpdateExtent();
    if (MergeWithKnownArcs(*arc)) return true;
    m_arcs.push_back(std::move(arc));
    return true;
}

bool CLongSymbols::IsOpenLimbEnd(const int32_t end[2], bool left, int32_t step) const {
    const CRleImage& image = *m_context->Image();
    const int32_t w = HeadWidth();
    const int32_t from = left ? end[0] - 1 : end[0] - 2;
    for (int32_t k = 1; k <= 2; ++k)
        for (int32_t x = from; x <= from + 3; ++x) {
            const TRun run = RowRun(image, x, end[1] + k * step);
            if (run.IsBlack() && run.Width() <= 3 * w) return false;
        }
    return true;
}

void CLongSymbols::ContinueUnderTopLine(int32_t end[2], bool left) const {
    const CRleImage& image = *m_context->Image();
    const int32_t x = end[0], top = TopAt(x);
    const int32_t line = std::max(LineThickness() / 5, 1);
    // The limb stopped on the line (or just above it).
    if (end[1] < top - line - 2 || end[1] > top + line) return;
    const int32_t w = HeadWidth();
    const int32_t below = top + line + 1;
    // The limb's run under the line: thin, the farthest out within half a head of where it stopped.
    for (int32_t y = below; y <= below + 1; ++y)
        for (int32_t k = w / 2; k >= 0; --k) {
            const int32_t cx = left ? x - k : x + k;
            const TRun run = RowRun(image, cx, y);
            if (!run.IsBlack() || run.Width() >= w) continue;
            int32_t further[2] = {};
            if (!TraceArcEnd(cx, y, {left, 1, true}, true, further, 0) || further[1] <= y) return;
            end[0] = further[0], end[1] = further[1];
            return;
        }
}

// Follows one limb from the apex to its end: along the runs' followed edge row by row, across
// small steps back toward the apex (outside the stave), over blobs the limb runs into by the
// branch follower, and ending where the edge stops moving.
bool CLongSymbols::TraceArcEnd(int32_t x, int32_t y, const TArcLimb& limb, bool snap, int32_t end[2],
                               int depth) const {
    const CRleImage& image = *m_context->Image();
    const int32_t w = HeadWidth(), b = BeamThickness(), t = LineThickness();
    TRun previous = RowRun(image, x, y);
    if (!previous.IsBlack()) return false;
    const auto edge = [&limb](const TRun& run) { return limb.left ? run.start : run.end - 1; };
    TRun remembered = previous;
    int32_t count = 1;
    end[0] = edge(previous), end[1] = y;
    for (int32_t row = y + limb.step;; row += limb.step) {
        TRun current = RowRun(image, edge(previous), row);
        if (current.IsEmpty()) return true;
        if (!current.black) {
            if (limb.inStave) return true;
            if (limb.left) {
                if (current.end > previous.start + 3) return true;
                current = RowRun(image, current.end, row);
            } else {
                if (current.start < previous.end - 3) return true;
                current = RowRun(image, current.start - 1, row);
            }
            if (!current.IsBlack()) return true;
        }
        const bool widens = current.Width() > 2 * previous.Width();
        if (!limb.inStave) {
            int32_t upper = 0, lower = 0;
            GetBandLimits(edge(previous), row, upper, lower);
            const int32_t left = limb.step > 0 ? lower - row : row - upper;  // rows before the band's limit
            const bool narrow = limb.step > 0 ? previous.Width() < 1.5 * w : previous.Width() < w;
            // A wide run is a blob (a staff line, a beam) when it also reaches well past the limb
            // toward the apex; the crown of a long flat arc near the line does not.
            const bool blob = current.Width() > 3 * w && (limb.left ? current.end - previous.end > w
                                                                    : previous.start - current.start > w);
            if ((blob && left <= t / 5) || (widens && (narrow || left < 2))) {
                FollowArcBranch(previous.start, previous.end, row - limb.step, limb, snap, x, end, depth);
                return true;
            }
        } else if (widens) {
            // A staff line the limb crosses: beyond it the limb goes on from where it met the line,
            // its edge moving out at least a column a row (a note head's edge turns steep or back
            // in at the line).
            const int32_t beyond =
                current.Width() > 3 * w ? RowBeyondStaffLine(edge(previous), row, limb.step) : row;
            const TRun next = RowRun(image, edge(previous), beyond);
            const int32_t rows = std::abs(beyond - (row - limb.step));
            const bool outward =
                limb.left ? previous.start - next.start >= rows : next.end - previous.end >= rows;
            if (beyond == row || !next.IsBlack() || !outward || next.Width() > 2 * previous.Width()) {
                FollowArcBranch(previous.start, previous.end, row - limb.step, limb, true, x, end, depth);
                return true;
            }
            current = next;
            row = beyond;
        }
        if (Near(current, previous)) {
            if (Near(current, remembered)) {
                if (++count > b / 2) {
                    end[0] = edge(remembered), end[1] = row - limb.step * count;
                    return true;
                }
            } else {
                remembered = previous;
                count = 1;
            }
        }
        end[0] = edge(current), end[1] = row;
        previous = current;
    }
}

// The limb ran from the thin run [start, end) of `row` into a blob: it goes on along the straight
// line from where it entered the thin run through the run's middle, as far as that line is black.
void CLongSymbols::FollowArcBranch(int32_t start, int32_t end, int32_t row, const TArcLimb& limb, bool snap,
                                   int32_t startX, int32_t out[2], int depth) const {
    const CRleImage& image = *m_context->Image();
    const int32_t m = (start + end) / 2;
    int32_t c = limb.left ? end - 1 : start;
    TRun column;
    for (;; c += limb.left ? -1 : 1) {
        if (limb.left ? c < m : c > m) return;
        column = ColumnRun(image, c, row);
        if (column.IsBlack() && (limb.step > 0 ? column.start < row : column.end > row + 1)) break;
    }
    const int32_t r2 = limb.step > 0 ? column.start : column.end - 1;
    const TRun entry = RowRun(image, c, r2);
    int32_t g = (entry.start + entry.end) / 2;
    if (snap && (limb.left ? startX < g : startX > g) && qvlong::IsBlackAt(image, startX, r2)) g = startX;
    const int32_t dx = m - g;
    const TPageGeometry& page = image.Geometry();
    int32_t last[2] = {m, row};
    for (int32_t k = 1; k <= page.width; ++k) {
        const int32_t x = limb.left ? m - k : m + k;
        double y = r2;
        if (dx != 0) y += double(row - r2) / dx * (limb.left ? dx - k : dx + k);
        if (y < 0 || y >= page.height) break;
        if (!RowRun(image, x, int32_t(y)).IsBlack()) break;
        last[0] = x, last[1] = int32_t(y);
    }
    if ((last[1] - row) * limb.step < 2 || std::abs(last[0] - m) <= 1) return;
    const bool thin = RowRun(image, last[0], last[1]).Width() < HeadWidth();
    if (limb.inStave) {
        if (thin) out[0] = last[0], out[1] = last[1];
        return;
    }
    out[0] = last[0], out[1] = last[1];
    int32_t further[2] = {};
    if (thin && depth < kMaxRetrace && TraceArcEnd(last[0], last[1], limb, false, further, depth + 1))
        out[0] = further[0], out[1] = further[1];
}

// Rows an outside limb may reach: between this stave and its neighbour on the side of y, a tenth
// of a staff space off both.
void CLongSymbols::GetBandLimits(int32_t x, int32_t y, int32_t& upper, int32_t& lower) const {
    const int32_t s = int32_t(0.1 * StaffSpace());
    if (BottomAt(x) < y) {
        upper = BottomAt(x) + s;
        if (m_index + 1 < m_count) {
            lower = m_context->GetStave(m_index + 1).Params().TopLineAt(x) - s;
        } else {
            lower = m_context->Image()->Geometry().height;
        }
    } else {
        lower = TopAt(x) - s;
        if (m_index > 0) {
            const CStaveParams& previous = m_context->GetStave(m_index - 1).Params();
            upper = previous.TopLineAt(x) + previous.Height() + s;
        } else {
            upper = 0;
        }
    }
}

bool CLongSymbols::IsThinAlongSeed(const TSeed& seed) const {
    const CRleImage& image = *m_context->Image();
    const int32_t tall = int32_t(0.8 * BeamThickness());
    const double width = seed.right - seed.left;
    double thick = 0;
    for (int32_t x = seed.left; x < seed.right; ++x) {
        const TRun column = ColumnRun(image, x, seed.y);
        if (column.IsBlack() && column.Width() > tall) thick += 1 / width;
    }
    return thick <= 0.4;
}

// The first row past the staff line that row `row` meets at column x, walking by `step`; `row`
// itself when the wide run there is taller than a staff line.
int32_t CLongSymbols::RowBeyondStaffLine(int32_t x, int32_t row, int32_t step) const {
    const CRleImage& image = *m_context->Image();
    const int32_t w = HeadWidth(), rows = LineThickness() / 5 + 2;
    for (int32_t k = 1; k <= rows; ++k) {
        const TRun run = RowRun(image, x, row + k * step);
        if (!run.IsBlack() || run.Width() <= 3 * w) return row + k * step;
    }
    return row;
}

bool CLongSymbols::IsThickAlongArc(const CArcheInfo& arc) const {
    const int32_t w = HeadWidth(), b = BeamThickness();
    const TLongBox& seed = arc.inner;
    if (arc.rightEnd[0] - seed.left >= 2 * w && seed.right - arc.leftEnd[0] >= 2 * w) return false;
    if (arc.rightEnd[0] - seed.right >= 3 && seed.left - arc.leftEnd[0] >= 3) return false;
    const CRleImage& image = *m_context->Image();
    const int32_t row = arc.bulgesDown ? seed.bottom : seed.top;
    const int32_t tall = int32_t(0.8 * b);
    const double width = std::max(seed.right - seed.left, 1);
    double sum = 0;
    for (int32_t x = seed.left; x < seed.right; ++x) {
        const TRun column = ColumnRun(image, x, row);
        if (!column.IsBlack() || column.Width() <= tall) continue;
        sum += 1 / width;
        if (column.Width() > 2 * b) sum += 4 / width;
        if (sum > 0.4) return true;
    }
    return false;
}

// The mean ink density of the boxes the two limbs span beside the seed (an empty box counts full).
double CLongSymbols::LimbDensity(const CArcheInfo& arc) const {
    const CRleImage& image = *m_context->Image();
    const TLongBox& in = arc.inner;
    const auto density = [&image](int32_t left, int32_t top, int32_t right, int32_t bottom) {
        const int64_t area = int64_t(right - left) * (bottom - top);
        if (right <= left || bottom <= top) return 1.0;
        return double(qvlong::CountBlack(image, left, top, right, bottom)) / double(area);
    };
    const double left = density(arc.leftEnd[0], std::min(arc.leftEnd[1], in.top), in.left,
                                std::max(arc.leftEnd[1], in.bottom));
    const double right = density(in.right, std::min(arc.rightEnd[1], in.top), arc.rightEnd[0],
                                 std::max(arc.rightEnd[1], in.bottom));
    return (left + right) / 2;
}

bool CLongSymbols::IsFalseOutsideArc(const CArcheInfo& arc) const {
    const int32_t w = HeadWidth(), b = BeamThickness();
    const TLongBox& in = arc.inner;
    if (arc.extent.right - arc.extent.left > 10 * w && arc.extent.bottom - arc.extent.top <= 1.2 * b)
        return true;
    const int32_t cL = LeftLimb(arc), cR = RightLimb(arc);
    // A limb on one side only must rise steeply enough for its length.
    const auto steep = [&in, w](const int32_t end[2], int32_t limb) {
        if (limb <= 0) return false;
        const double h = std::min(std::abs(end[1] - in.top), std::abs(end[1] - in.bottom));
        return !((limb < w && h / limb < 0.75) || h / limb < 0.4);
    };
    if (cL > 0 && cR < 1) {
        if (!steep(arc.leftEnd, cL)) return true;
    } else if (cL <= 0) {
        if (!steep(arc.rightEnd, cR)) return true;
    }
    const auto rise = [&in](const int32_t end[2]) {
        return std::max(std::abs(end[1] - in.bottom), std::abs(end[1] - in.top));
    };
    if ((cR > 2 * w && rise(arc.rightEnd) < b) || (cL > 2 * w && rise(arc.leftEnd) < b)) return true;
    const int32_t seedWidth = in.right - in.left;
    if (seedWidth > 3 * w && cL + cR < w) return true;
    if (MeetsAny(m_context->Guitar(), in)) return true;
    return cL + cR < seedWidth && LimbDensity(arc) > 0.9;
}

bool CLongSymbols::IsFlatOrSolidInStave(const CArcheInfo& arc) const {
    const int32_t w = HeadWidth(), b = BeamThickness();
    if (arc.extent.right - arc.extent.left > 10 * w && arc.extent.bottom - arc.extent.top <= 1.2 * b)
        return true;
    const TLongBox& in = arc.inner;
    if (arc.rightEnd[0] - arc.leftEnd[0] > 10 * w) {
        const int32_t rise = arc.bulgesDown ? in.bottom - std::min(arc.leftEnd[1], arc.rightEnd[1])
                                            : std::max(arc.leftEnd[1], arc.rightEnd[1]) - in.top;
        if (rise < 2 * (in.bottom - in.top)) return true;
    }
    return LeftLimb(arc) + RightLimb(arc) < in.right - in.left && LimbDensity(arc) > 0.9;
}

bool CLongSymbols::IsClosedUnderItself(const CArcheInfo& arc) const {
    const CRleImage& image = *m_context->Image();
    const int32_t w = HeadWidth(), b = BeamThickness();
    const int32_t left = arc.leftEnd[0], right = arc.rightEnd[0];
    if (right - left > 2 * w) return false;
    const int32_t step = arc.bulgesDown ? -1 : 1;  // from the crown toward the ends
    const int32_t crown = arc.bulgesDown ? arc.inner.bottom : arc.inner.top;
    const int32_t ends = arc.bulgesDown ? std::min(arc.leftEnd[1], arc.rightEnd[1])
                                        : std::max(arc.leftEnd[1], arc.rightEnd[1]);
    const int32_t rise = (ends - crown) * step;
    if (rise <= 0) return false;
    // The far side's crown: the first ink under the middle past the arc's own, staff lines aside,
    // thin and no farther from the ends than the arc's crown is (and a little), or than a head is
    // high (limbs stopping short on a head's thick sides).
    const int32_t middle = (arc.inner.left + arc.inner.right) / 2;
    TRun column = ColumnRun(image, middle, crown);
    if (!column.IsBlack()) return false;
    int32_t row = step > 0 ? column.end : column.start - 1;
    int32_t foot = -1;
    for (; (row - ends) * step <= std::max(rise + 3, StaffSpace()); row += step) {
        const TRun run = RowRun(image, middle, row);
        if (run.IsEmpty()) return false;
        if (!run.IsBlack() || run.Width() > 3 * w) continue;
        column = ColumnRun(image, middle, row);
        if (column.Width() > std::max(b, StaffSpace() / 2)) return false;
        foot = row;
        break;
    }
    if (foot < 0 || (foot - ends) * step < 0) return false;
    // The outline joins the ends to the far crown on both sides, row by row.
    for (int32_t y = ends; y != foot; y += step) {
        if (qvlong::CountBlack(image, left - 2, y, middle - 1, y + 1) == 0 ||
            qvlong::CountBlack(image, middle + 2, y, right + 3, y + 1) == 0)
            return false;
    }
    return true;
}

// A new arc is absorbed by a known one it repeats, extends or that lacks a limb it has.
bool CLongSymbols::MergeWithKnownArcs(const CArcheInfo& n) {
    for (auto& known : m_arcs) {
        CArcheInfo& k = *known;
        if (k.IsHairpin() || !k.extent.Touches(n.extent)) continue;
        if ((n.leftEnd[0] == k.leftEnd[0] && n.leftEnd[1] == k.leftEnd[1]) ||
            (n.rightEnd[0] == k.rightEnd[0] && n.rightEnd[1] == k.rightEnd[1]))
            return true;
        if (!HasLeftLimb(n) || !HasRightLimb(n)) return true;
        if (!HasLeftLimb(k) || !HasRightLimb(k)) {
            k = n;
            return true;
        }
        const TLongBox common = k.extent.Intersect(n.extent);
        const double shareN = double(common.Area()) / double(std::max<int64_t>(n.extent.Area(), 1));
        const double shareK = double(common.Area()) / double(std::max<int64_t>(k.extent.Area(), 1));
        if (k.bulgesDown != n.bulgesDown && (shareN > 0.5 || shareK > 0.5)) {
            if (shareN < shareK) k = n;
            return true;
        }
        const int32_t height = k.inner.bottom - k.inner.top;
        const double centres =
            std::abs((n.inner.top + n.inner.bottom) - (k.inner.top + k.inner.bottom)) / 2.0;
        if (centres >= 0.2 * height) continue;
        const int32_t after = n.inner.left - k.inner.right, before = k.inner.left - n.inner.right;
        if (after >= 0 && after < 0.3 * height) {
            k.inner.right = n.inner.right;
            k.rightEnd[0] = n.rightEnd[0], k.rightEnd[1] = n.rightEnd[1];
        } else if (before >= 0 && before < 0.3 * height) {
            k.inner.left = n.inner.left;
            k.leftEnd[0] = n.leftEnd[0], k.leftEnd[1] = n.leftEnd[1];
        } else {
            continue;
        }
        k.UpdateExtent();
        return true;
    }
    return false;
}

// An in-stave arc open on one side (a limb cut by a note or a line) joins a known arc it continues.
bool CLongSymbols::JoinInStaveArc(const CArcheInfo& n) {
    if (MergeWithKnownArcs(n)) return true;
    const CRleImage& image = *m_context->Image();
    const int32_t middle = (n.inner.top + n.inner.bottom) / 2;
    int32_t probe = 0;
    if (n.rightEnd[0] > n.inner.right) {
        if (std::abs(n.leftEnd[0] - n.inner.left) > 1) return false;
        probe = RowRun(image, n.leftEnd[0] - 1, middle).start - 1;
    } else {
        probe = RowRun(image, n.rightEnd[0], middle).end;
    }
    const int32_t w = HeadWidth(), b = BeamThickness();
    for (auto& known : m_arcs) {
        CArcheInfo& k = *known;
        if (k.IsHairpin() || AreChainedAtAStem(k, n) || AreChainedAtAStem(n, k)) continue;
        bool joined = false;
        if (std::abs(k.leftEnd[1] - n.rightEnd[1]) < b && std::abs(k.leftEnd[0] - n.rightEnd[0]) < 1.5 * w) {
            k.leftEnd[0] = n.leftEnd[0], k.leftEnd[1] = n.leftEnd[1];
            joined = true;
        } else if (std::abs(k.rightEnd[1] - n.leftEnd[1]) < b &&
                   std::abs(k.rightEnd[0] - n.leftEnd[0]) < 1.5 * w) {
            k.rightEnd[0] = n.rightEnd[0], k.rightEnd[1] = n.rightEnd[1];
            joined = true;
        } else if (k.inner.left <= probe && probe < k.inner.right && k.inner.top <= middle &&
                   middle <= k.inner.bottom) {
            k.inner.left = std::min(k.inner.left, n.inner.left);
            k.inner.right = std::max(k.inner.right, n.inner.right);
            if (n.leftEnd[0] < k.leftEnd[0]) {
                k.leftEnd[0] = n.leftEnd[0], k.leftEnd[1] = n.leftEnd[1];
            } else {
                k.rightEnd[0] = n.rightEnd[0], k.rightEnd[1] = n.rightEnd[1];
            }
            joined = true;
        }
        if (joined) {
            k.UpdateExtent();
            return true;
        }
    }
    return false;
}

bool CLongSymbols::AreChainedAtAStem(const CArcheInfo& left, const CArcheInfo& right) const {
    const CRleImage& image = *m_context->Image();
    const int32_t x0 = left.rightEnd[0], x1 = right.leftEnd[0];
    if (x1 - x0 < 5 || x1 - x0 > 1.5 * HeadWidth()) return false;
    const int32_t y = (left.rightEnd[1] + right.leftEnd[1]) / 2;
    if (qvlong::IsBlackAt(image, x0 + 1, left.rightEnd[1]) || qvlong::IsBlackAt(image, x1 - 1, right.leftEnd[1]))
        return false;
    for (int32_t x = x0 + 2; x <= x1 - 2; ++x) {
        const TRun column = ColumnRun(image, x, y);
        if (column.IsBlack() && column.Width() >= 2 * StaffSpace()) return true;
    }
    return false;
}

int32_t CLongSymbols::ChooseStaveForArc(int32_t i, int32_t direction, int32_t x, int32_t y) {
    const int32_t count = std::min(m_context->CountStaves(), CLocContext::kStaves);
    if (count <= 0) return 0;
    i = std::clamp(i, 0, count - 1);
    const CStaveParams& own = m_context->GetStave(i).Params();
    if (direction > 0 && i > 0) {
        const CStaveParams& above = m_context->GetStave(i - 1).Params();
        const int32_t d = own.TopLineAt(x) - y;
        if (d > 0 && (y - (above.TopLineAt(x) + above.Height())) / 4 < d) --i;
    } else if (direction < 0 && i + 1 < count) {
        const CStaveParams& below = m_context->GetStave(i + 1).Params();
        const int32_t d = y - (own.TopLineAt(x) + own.Height());
        if (d > 0 && (below.TopLineAt(x) - y) / 4 < d) ++i;
    }
    return i;
}
