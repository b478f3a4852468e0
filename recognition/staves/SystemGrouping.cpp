/*
 * Ink at the ends of the staves decides which staves form a system: a column dark enough over the
 * gap between two neighbours is taken as a stroke tying them. GetSystems runs four passes in a
 * fixed order over the stave table: left ends with cleared flags, left joins, right ends with
 * barline links, then marks for whole systems. The passes hand their results on through the
 * records' flags, leftX and rightX. The three that measure share one page-wide profile buffer,
 * which the next measurement overwrites, and a barline link is tested between two staves only
 * after their left ends were joined.
 */
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <new>
#include <vector>

#include "recognition/staves/StaveFinder.h"
#include "recognition/driver/RecognitionMessages.h"

namespace {

constexpr int kMessageGetSystems = 24641;
constexpr const char* kTextGetSystems = "Get systems: Not enough memory.";
constexpr int32_t kBarLinkDown = 4;
constexpr int32_t kBarLinkUp = 8;
constexpr int32_t kBarConfirmed = 2;
constexpr int32_t kBarSystemMark = 0x10;

int LineOf(const TStaffLineSample& s, int k) { return s.y[std::clamp(k, 0, 11)]; }
// A line count of zero reads the first line, and one above twelve reads the last entry of the
// array.
int BottomOf(const TStaffLineSample& s) { return s.y[std::clamp(s.lineCount, 1, 12) - 1]; }

// Column profiles of windows of the page, each clamped to it, measured one at a time into a buffer
// as wide as the page; the least, greatest and mean count are the last window's.
struct TColumnWindows {
    const CRleImage& rle;
    int width = 0, height = 0;
    int16_t* profile = nullptr;
    int min = 0, max = 0, mean = 0;

    // An empty window counts zero everywhere.
    TShortRect Measure(int left, int top, int right, int bottom) {
        // Clamping to the page also keeps the window no wider than the buffer. Entry 0 of the
        // profile is the window's left column, so readers subtract the returned left, which may
        // differ from the one asked for.
        TShortRect w{int16_t(std::clamp(left, 0, width)), int16_t(std::clamp(top, 0, height)),
                     int16_t(std::clamp(right, 0, width)), int16_t(std::clamp(bottom, 0, height))};
        min = max = mean = 0;
        if (w.right > w.left) {
            std::fill(profile, profile + (w.right - w.left), int16_t(0));
            if (w.bottom > w.top) rle.GetColumnProfile(w, min, max, mean, profile, rle.ColumnList());
        }
        return w;
    }
    // The rectangle must be the one returned by the latest Measure, because the profile holds no
    // other window.
    int Last(int threshold, const TShortRect& w) const { return CRleImage::FindLastAtOrAbove(threshold, w, profile); }
};

// Each stave's left end, moved onto a stroke standing there.
void FindLeftEnds(TStaveTable& table, int count, TColumnWindows& windows, int u) {
    for (int i = 0; i < count; ++i) {
        TStaveRecord& st = table.records[i];
        TStaffLineSample& first = st.samples[0];
        const int s = int16_t(st.spacing), w2 = 2 * s;
        // The later passes mostly set bits with |=, so leftovers of an earlier search would
        // survive without this reset.
        st.systemFlags = st.barFlags = st.gapFlags = 0;
        TShortRect a = windows.Measure(first.x - s, LineOf(first, 0) - w2, first.x + s, LineOf(first, 3));
        bool stroke = false;
        // The stroke must cover two and a half spaces: with a spacing of 20, w2 is 40 and the
        // threshold 50, in a window from 40 rows above the top line down to the fourth line. Below
        // that, leftX comes from the thin columns alone and the sample's x stays where it was.
        if (windows.max < w2 + w2 / 4) {
            st.leftX = CRleImage::FindLastBelow(std::max(2, u), a, windows.profile);
        } else {
            st.systemFlags = kStaveLeftStroke;
            st.leftX = first.x = windows.Last(w2 + w2 / 4, a) - u;
            stroke = true;
        }
        // Second chance for a stroke that shows in the lower part of the stave and below it. It
        // needs four spaces of ink, 80 rows at a spacing of 20, and does not set the left-stroke
        // flag.
        const TShortRect b = windows.Measure(st.leftX - s, LineOf(first, 1), st.leftX + s, BottomOf(first) + w2);
        if (windows.max > 2 * w2 && !stroke) st.leftX = first.x = windows.Last(2 * w2, b) - u;
    }
}

// Left joins: a stroke between the left ends of two neighbouring staves joins them; false when a
// window outgrows the profile buffer.
bool JoinLeftEnds(TStaveTable& table, int count, TColumnWindows& windows, int u) {
    const int width = windows.width, height = windows.height;
    // A reference, so it follows whichever window was measured last.
    const int& max = windows.max;
    // run counts the staves in the current chain of joins; lastX and lastX2 are the stroke columns
    // of its last two joins.
    int run = 1, lastX = count > 0 ? table.records[0].leftX : 0, lastX2 = lastX;
    for (int j = 1; j < count; ++j) {
        TStaveRecord& p = table.records[j - 1];
        TStaveRecord& c = table.records[j];
        TStaffLineSample& ps = p.samples[0];
        TStaffLineSample& cs = c.samples[0];
        const int s = std::max<int>(int16_t(p.spacing), int16_t(c.spacing));
        const int lo = std::min(p.leftX, c.leftX), hi = std::max(p.leftX, c.leftX);
        const int pBottom = BottomOf(ps), cTop = LineOf(cs, 0);
        // Gaps over two spaces lose a quarter of the excess at both ends, which keeps ink close to
        // the staves out of the measure. With the bottom line at 300, the next top line at 500 and
        // a spacing of 20, q is 160 and the window runs from 340 to 460.
        const int q = std::max(0, cTop - pBottom - 2 * s);
        const int left = std::max(u, lo - 2 * s), right = std::min(width, hi + 2 * s);
        // The window against the profile buffer, both in bytes and compared in 16 bits: on a page
        // wider than 16,383 pixels the buffer's byte count wraps and every window outgrows it.
        if (int16_t(2 * (right - left)) >= int16_t(2 * width)) return false;
        const TShortRect g = windows.Measure(left, std::max(0, pBottom + q / 4), right, std::min(height, cTop - q / 4));
        const int h = g.bottom - g.top;
        int x = windows.Last(h / 2 + h / 4, g) - u;
        // For h = 120 the darkest column needs more than 75 rows, and the stroke must stand clear
        // of the window's left edge but less than 480 columns from it. A gap without rows cannot
        // pass, as its greatest count is zero.
        if (!(max > h / 8 + h / 2 && x > g.left + u && x - g.left < 4 * h)) {
            p.systemFlags &= ~kStaveJoinedBelow;
            c.systemFlags &= ~kStaveJoinedAbove;
            run = 1;
            lastX = lastX2 = 0;
            continue;
        }
        ++run;
        // Both ends lie right of the stroke, so a weaker one, half the height, may be found nearer
        // to them; a hit at the window's right edge is refused. The opposite case below asks for
        // seven eighths instead, which can only move the hit left.
        if (lo > x + 2 * u) {
            const int y = windows.Last(h / 2, g) - u;
            if (y < g.right - 2 * u) x = y;
        } else if (hi < x - 2 * u) {
            const int y = windows.Last(h - h / 8, g) - u;
            if (y > g.left + 2 * u) x = y;
        }
        // This compares the ends as found before the join, so it has to precede the assignments
        // that move them onto the stroke. With h = 120, an end more than 15 columns right of the
        // stroke counts.
        if (p.leftX - x > (h + 4) / 8 || c.leftX - x > (h + 4) / 8) {
            p.outerFlags |= 8;
            c.outerFlags |= 4;
        }
        p.leftX = ps.x = x;
        c.leftX = cs.x = x;
        if (run > 2) {
            const int tol = std::max(4, 2 * u);
            TStaveRecord& above = table.records[j - 2];
            // The stroke left the column of the join before, so the stave two up follows it. With
            // u = 2, a previous stroke at 120 and a new one at 100 differ by more than the
            // tolerance of 4, and a left end near 120 moves to 100. From the fourth stave on, the
            // new column must also agree with the join before last; at the third there is no such
            // join yet.
            if (std::abs(x - lastX) > tol && (run == 3 || std::abs(x - lastX2) <= tol) && above.leftX >= x - 2 * u) {
                above.leftX = above.samples[0].x = x;
                above.outerFlags = 4;
            }
        }
        p.systemFlags |= kStaveJoinedBelow;
        c.systemFlags |= kStaveJoinedAbove;
        // The chain remembers the stroke itself, not the ends adjusted below.
        lastX2 = lastX;
        lastX = x;
        // Each stave's own end next to the stroke.
        const int sp = int16_t(p.spacing), sc = int16_t(c.spacing);
        const TShortRect pw = windows.Measure(std::max(0, x - sp / 2), LineOf(ps, 2), x + sp / 2, pBottom + 2 * sp);
        // The column found at the upper stave also centres the lower stave's window, even when it
        // is too far off to become the upper stave's end. An end moves by less than 2u here.
        const int y = windows.Last(3 * sp, pw) - u;
        if (std::abs(p.leftX - y) < 2 * u) p.leftX = ps.x = y;
        const TShortRect cw = windows.Measure(std::max(0, y - sc / 2), cTop - 2 * sc, y + sc / 2, LineOf(cs, 2));
        const int z = windows.Last(3 * sc, cw) - u;
        if (std::abs(c.leftX - z) < 2 * u) c.leftX = cs.x = z;
    }
    return true;
}

// Whether a barline stands in the columns across the stave of the index at the column; the test
// of the stave-link finder.
using TStaveLinkTest = std::function<bool(int index, const TShortRect& columns, int at)>;

// Right ends, and barlines joining the right ends of joined staves.
void FindRightEndsAndLinks(TStaveTable& table, int count, TColumnWindows& windows, int u, bool highResolution,
                           const TStaveLinkTest& linkTest) {
    const int width = windows.width;
    const int16_t* profile = windows.profile;
    for (int j = 1; j < count; ++j) {
        TStaveRecord& p = table.records[j - 1];
        TStaveRecord& c = table.records[j];
        TStaffLineSample& pl = p.samples[std::clamp(p.sampleCount, 1, kMaxStaveSamples) - 1];
        TStaffLineSample& cl = c.samples[std::clamp(c.sampleCount, 1, kMaxStaveSamples) - 1];
        const int sp = int16_t(p.spacing), sc = int16_t(c.spacing), s = std::max(sp, sc);
        // Zero means that no barline was found, and extend then leaves the ends alone.
        int a = 0;
        int left = std::max(0, std::min(p.rightX, c.rightX) - 4 * s);
        int right = std::min(width, std::max(p.rightX, c.rightX) + s / 2);
        if (p.endRegionLeft > 0 || c.endRegionLeft > 0) {
            right = std::min(right, (p.endRegionLeft + p.endRegionRight + 1) / 2);
            right = std::min(right, (c.endRegionLeft + c.endRegionRight + 1) / 2);
        }
        const bool joined = (p.systemFlags & kStaveJoinedBelow) && (c.systemFlags & kStaveJoinedAbove);
        int gapMax = 0, gapMean = 0;
        TShortRect g{};
        // Side windows below the upper and above the lower stave, then the gap window (whose
        // profile stays in the buffer); true when both sides hit.
        auto sides = [&](int from) {
            TShortRect w = windows.Measure(from, LineOf(pl, 3), right, LineOf(pl, 3) + 3 * sp);
            const bool below = windows.max > (w.bottom - w.top) / 2;
            w = windows.Measure(from, LineOf(cl, 1) - 3 * sc, right, LineOf(cl, 1));
            const bool above = windows.max > (w.bottom - w.top) / 2;
            // The gap has to be measured last: the helpers and loops below read its profile by
            // columns counted from g.left, and a later Measure would replace it.
            g = windows.Measure(from, BottomOf(pl), right, LineOf(cl, 0));
            gapMax = windows.max;
            gapMean = windows.mean;
            return below && above;
        };
        auto firstBelowRightward = [&](int from, int threshold) {
            int e = std::max(from, int(g.left));
            while (e < g.right && profile[e - g.left] >= threshold) ++e;
            return e;
        };
        auto testLink = [&](int k, int e) {
            // The tested columns span the stroke from k to e, but reach at least 2u to either side
            // of a. The rows stay zero because the link test fills them in for its stave.
            const TShortRect columns{int16_t(std::max(0, std::min(k - u / 2, a - 2 * u))), 0,
                                     int16_t(std::min(width, std::max(e + u / 2, a + 2 * u))), 0};
            bool passed[2] = {false, false};
            for (int side = 0; side < 2; ++side) {
                const int index = j - 1 + side;
                // Both staves are tested whatever the first result, so one may be confirmed alone;
                // the link bits need both.
                if (linkTest(index, columns, a)) {
                    table.records[index].barFlags |= kBarConfirmed;
                    passed[side] = true;
                }
            }
            if (passed[0] && passed[1]) {
                p.barFlags |= kBarLinkDown;
                c.barFlags |= kBarLinkUp;
            }
        };
        bool hits = sides(left);
        int gh = g.bottom - g.top;
        // For a gap of 160 rows the darkest column must exceed 80, or 90 at high resolution. The
        // barline's right side is then looked for at three quarters of that, 60 or 67.
        int jNarrow = highResolution ? gh / 2 + gh / 16 : gh / 2;
        if (hits && gapMax > jNarrow) {
            a = windows.Last(jNarrow / 2 + jNarrow / 4, g);
            if (joined) {
                const int e = firstBelowRightward(a, sc);
                // The threshold lies a third of the way from the peak down to the mean, but not
                // under two spaces: a peak of 160, a mean of 10 and a spacing of 20 give 110. The
                // walk left from a stops at two adjacent columns below it, so a single thin column
                // does not split the stroke.
                const int t = std::max(gapMax - (gapMax - gapMean) / 3, 2 * sc);
                int k = a;
                while (k >= g.left && !(profile[k - g.left] < t && (k - 1 < g.left || profile[k - 1 - g.left] < t))) --k;
                // A stroke as wide as a space plus u is too broad for a barline.
                if (e - k < u + sc) {
                    if (u < c.rightX - e && c.rightX - e < u + sc) c.rightX = cl.x = e;
                    testLink(k, e);
                }
            }
        } else {
            // The second try starts eight spaces further left and, at high resolution, asks for
            // three quarters of the gap. It replaces g and the profile, so the gap height is taken
            // again.
            hits = sides(std::max(0, left - 8 * s));
            gh = g.bottom - g.top;
            const int jWide = highResolution ? gh - gh / 4 : gh - gh / 2;
            if (hits && gapMax > jWide) {
                a = windows.Last(jWide / 2 + jWide / 4, g);
                const int e = firstBelowRightward(a, sc);
                int k = a;
                while (k >= g.left && profile[k - g.left] >= 2 * sc) --k;
                if (joined && e - k < u + sc) testLink(k, e);
            }
        }
        // A barline found right of a stave's end carries the end on to it.
        auto extend = [&](TStaveRecord& st, const TStaffLineSample& sample) {
            if (a <= st.rightX) return;
            const TShortRect w = windows.Measure(std::max(0, st.rightX - u), LineOf(sample, 0),
                                                 std::min(width, st.rightX + 2 * s), BottomOf(sample));
            const int h = w.bottom - w.top, x = windows.Last(h - h / 8, w);
            if (x > st.rightX) st.rightX = x;
        };
        // Later staves were already extended as the lower one of the pair before; the first stave
        // has no such pair.
        if (j == 1) extend(p, pl);
        extend(c, cl);
    }
}

// Group marks: barlines through every stave of a system.
void MarkSystemGroups(TStaveTable& table, int count) {
    for (int i = 0; i < count;) {
        if (table.records[i].systemFlags & kStaveJoinedAbove) {
            ++i;
            continue;
        }
        int k = i;
        while (k + 1 < count && (table.records[k].systemFlags & kStaveJoinedBelow)) ++k;
        if (k > i) {
            bool allConfirmed = true, allLinked = true;
            // The last stave is left out, since a link is recorded on the upper stave of its pair.
            for (int m = i; m < k; ++m) {
                allConfirmed = allConfirmed && (table.records[m].barFlags & kBarConfirmed);
                allLinked = allLinked && (table.records[m].barFlags & kBarLinkDown);
            }
            // Where a barline is unconfirmed, the left joins alone decide and the whole system is
            // marked as linked. allLinked was taken beforehand, so these bits do not feed the next
            // test.
            if (!allConfirmed) {
                for (int m = i; m < k; ++m) table.records[m].barFlags |= kBarSystemMark | kBarLinkDown;
                for (int m = i + 1; m <= k; ++m) table.records[m].barFlags |= kBarSystemMark | kBarLinkUp;
            }
            if (k - i + 1 >= 3 && allLinked)
                for (int m = i; m <= k; ++m) table.records[m].barFlags |= kBarSystemMark;
        }
        i = k + 1;
    }
}

}  // namespace

int CStaveFinder::GetSystems() {
    if (!m_staves) return 1;
    const int width = m_page.geometry.width, height = m_page.geometry.height, u = std::max<int>(m_page.smallUnit, 1);
    std::vector<int16_t> buffer;
    try {
        // The windows keep a raw pointer into this buffer, so it must not be resized while they
        // are in use.
        buffer.assign(size_t(std::max(width, 1)), 0);
    } catch (const std::bad_alloc&) {
        ShowRecognitionMessage(m_messages, kMessageGetSystems, kTextGetSystems, kCaptionError);
        return 0;
    }
    TColumnWindows windows{m_rle, width, height, buffer.data()};
    TStaveTable& table = *m_staves;
    const int count = std::clamp(table.staveCount, 0, kMaxStaves);
    FindLeftEnds(table, count, windows, u);
    // Left ends and flags already written stay in the table when this fails.
    if (!JoinLeftEnds(table, count, windows, u)) {
        ShowRecognitionMessage(m_messages, kMessageGetSystems, kTextGetSystems, kCaptionError);
        return 0;
    }
    CBarlineFinder barlines = BarlineFinder();
    const auto linkTest = [&](int index, const TShortRect& columns, int at) {
        TStaveRecord& st = table.records[index];
        // The staff-line query below is given a column but no stave, so the table's current
        // indices are set first; they stay on the last stave tested.
        table.currentStave = table.currentRecord = index;
        TStaffLineSample lines;
        lines.x = at;
        m_staveRef.GetStaffLinesAt(lines);
        TShortRect w = columns;
        w.top = int16_t(LineOf(lines, 0));
        w.bottom = int16_t(BottomOf(lines));
        return barlines.TestStaveLink(st, w, st.lineThickness / 8 + int16_t(st.spacing)) > 0;
    };
    FindRightEndsAndLinks(table, count, windows, u, m_page.HighResolution(), linkTest);
    MarkSystemGroups(table, count);
    if (count % 2 == 0) MarkStavePairs();
    return 1;
}
