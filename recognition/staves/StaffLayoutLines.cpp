// The staff layout analyzer's lines: segments found in strips of the page, merged, split and
// clustered into lines.
#include "recognition/staves/StaffLayoutAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "recognition/staves/StaffLayoutRects.h"

using staff_layout::DropNulls;

// Neighbouring strips overlap by a quarter strip on either side, so a line crossing a border is
// found in both and can be joined by MergeTouchingSegments. With a content width of 1600, b is 25
// and strip 1 runs from 75 to 224 instead of 100 to 199.
void CStaffLayoutAnalyzer::FindSegments() {
    const int w = m_content.Width(), b = (w / 16) / 4;
    for (int i = 0; i < 16; ++i) {
        TLayoutRect strip{m_content.left + w * i / 16, m_content.top, m_content.left + w * (i + 1) / 16 - 1,
                          m_content.bottom};
        if (i > 0) strip.left -= b;
        if (i < 15) strip.right += b;
        FindSegmentsInStrip(strip);
    }
}

// Works from coarse to fine: runs of rows above a threshold form bands, each band is cut at wide
// blank gaps into blocks, and FindSegmentsInBlock looks for line pieces in each block.
void CStaffLayoutAnalyzer::FindSegmentsInStrip(const TLayoutRect& strip0) {
    const TLayoutRect strip = Clipped(strip0);
    int min = 0, max = 0, mean = 0;
    const int n = Profile(true, strip, kStripRows, min, max, mean);
    // The threshold lies a quarter of the way from the minimum to the mean, but at least 5 above
    // the minimum: min 2 and mean 42 give 12.
    const int t = min + std::max(5, (mean - min) / 4);
    const std::vector<int16_t>& rows = m_buffers[kStripRows];
    for (int y = 0; y < n;) {
        if (rows[size_t(y)] <= t) {
            ++y;
            continue;
        }
        const int y0 = y;
        while (y < n && rows[size_t(y)] > t) ++y;
        // Two extra rows and columns on each side keep the faint edges of a line that fell below
        // the row threshold.
        const TLayoutRect band = Clipped({strip.left - 2, strip.top + y0 - 2, strip.right + 2, strip.top + y + 2});
        int cmin = 0, cmax = 0, cmean = 0;
        const int m = Profile(false, band, kStripColumns, cmin, cmax, cmean);
        const std::vector<int16_t> p(m_buffers[kStripColumns].begin(), m_buffers[kStripColumns].begin() + m);
        for (int x = 0; x < m;) {
            if (p[size_t(x)] == 0) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < m) {
                if (p[size_t(x)] != 0) {
                    ++x;
                    continue;
                }
                bool more = false;
                // A gap of up to four blank columns is bridged if ink follows; five blank columns
                // in a row, or blanks up to the end of the band, close the block. The test already
                // fails at the first blank of such a gap, so a block has no blank columns at its
                // end.
                for (int k = x; k < std::min(m, x + 5) && !more; ++k) more = p[size_t(k)] != 0;
                if (!more) break;
                ++x;
            }
            FindSegmentsInBlock({band.left + start, band.top, band.left + x, band.bottom});
        }
    }
}

// Finds the dense rows of a block, then cuts each run of them lengthwise wherever the column
// profile changes abruptly, so that symbols crossing a line become pieces of their own.
void CStaffLayoutAnalyzer::FindSegmentsInBlock(const TLayoutRect& block) {
    int min = 0, max = 0, mean = 0;
    const int n = Profile(true, block, kBlockRows, min, max, mean);
    const std::vector<int16_t> rows(m_buffers[kBlockRows].begin(), m_buffers[kBlockRows].begin() + n);
    // The limit lies a third of the way from the mean to the peak: max 60 and mean 15 give 30. A
    // limit of 0 means there is nothing to find, and the loop then skips all rows.
    const int t = (max + 2 * mean) / 3;
    for (int y = 0; y < n;) {
        if (rows[size_t(y)] < t || t <= 0) {
            ++y;
            continue;
        }
        const int y0 = block.top + y;
        while (y < n && rows[size_t(y)] >= t) ++y;
        const int y1 = block.top + y, h = y1 - y0;
        if (h >= block.Width() || !IsLineBand(block.left, y0, block.right, y1)) continue;
        int cmin = 0, cmax = 0, cmean = 0;
        // Three rows above and below the band are measured too, so that a stem or note head that
        // sticks out of the line shows as a jump in the profile.
        const int m = Profile(false, {block.left, y0 - 3, block.right, y1 + 3}, kBlockColumns, cmin, cmax, cmean);
        const std::vector<int16_t> p(m_buffers[kBlockColumns].begin(), m_buffers[kBlockColumns].begin() + m);
        // Small wobbles do not count: 2 to 4 is a change of only 2 and passes, while 3 to 6 is
        // both more than 2 and a doubling, and cuts.
        auto jump = [](int a, int b) { return std::abs(a - b) > 2 && (a >= 2 * b || b >= 2 * a); };
        auto emit = [&](int from, int to) {
            TLayoutRect s{block.left + from, y0, block.left + to, y1};
            int rmin = 0, rmax = 0, rmean = 0;
            const int k = Profile(true, s, kBlockTighten, rmin, rmax, rmean);
            const std::vector<int16_t>& r = m_buffers[kBlockTighten];
            int first = -1, last = -1;
            for (int i = 0; i < k; ++i)
                if (r[size_t(i)] != 0) {
                    if (first < 0) first = i;
                    last = i;
                }
            // The columns were measured with the extra rows, so a piece can have ink there and
            // none in the band itself; it is dropped.
            if (first < 0) return;
            s.bottom = s.top + last + 1;
            s.top += first;
            if (!s.Empty()) m_segments.push_back(s);
        };
        int start = -1;
        // Runs one step past the last column so that a piece still open at the end is emitted.
        for (int i = 0; i <= m; ++i) {
            if (start >= 0) {
                bool end = i == m || p[size_t(i)] == 0;
                // Comparing with the column two back catches a change spread over two steps. The
                // index limits keep the first column of a piece from serving as the reference in
                // either jump test.
                if (!end && i > start + 2 && jump(p[size_t(i)], p[size_t(i - 2)])) end = true;
                if (!end && i > start + 1 && jump(p[size_t(i)], p[size_t(i - 1)])) end = true;
                if (!end && i - start > 5 && 2 * p[size_t(i)] < h) end = true;
                if (end) {
                    emit(start, i);
                    start = -1;
                }
            }
            // A column that has just ended a piece opens the next one unless it is blank, so a
            // jump divides the ink and loses none of it.
            if (start < 0 && i < m && p[size_t(i)] != 0) start = i;
        }
    }
}

// Rejects bands that are part of something taller. With h = 3 each column is measured over 3 + 2 *
// 11 = 25 rows and counts as tall above 9; a band 100 wide passes with fewer than 90 tall columns.
bool CStaffLayoutAnalyzer::IsLineBand(int x0, int y0, int x1, int y1) {
    const int h = y1 - y0;
    int min = 0, max = 0, mean = 0;
    const int m = Profile(false, {x0, y0 - 2 * h - 5, x1, y1 + 2 * h + 5}, kBand, min, max, mean);
    int n = 0;
    for (int i = 0; i < m; ++i) n += m_buffers[kBand][size_t(i)] > 3 * h;
    const int e = std::min(9 * (x1 - x0) / 10, x1 - x0 - 1);
    return n < e;
}

// The order matters: merging first keeps the strip overlaps from counting twice in the mean
// thickness, which both the splitting and the clustering use. Short lines can simply be deleted at
// the end because no candidate refers to a line yet.
void CStaffLayoutAnalyzer::BuildLines() {
    MergeTouchingSegments();
    ComputeMeanThickness();
    SplitThickSegments();
    ClusterSegments();
    for (auto& line : m_lines)
        if (line->Width() < m_geometry.width / 10) line.reset();
    DropNulls(m_lines);
}

void CStaffLayoutAnalyzer::MergeTouchingSegments() {
    auto byLeft = [](const TLayoutRect& a, const TLayoutRect& b) { return a.left < b.left; };
    std::stable_sort(m_segments.begin(), m_segments.end(), byLeft);
    // Only segments of the same rows merge: walk each row pair's segments in left order.
    std::vector<size_t> order(m_segments.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const TLayoutRect &p = m_segments[a], &q = m_segments[b];
        return p.top != q.top ? p.top < q.top : p.bottom < q.bottom;
    });
    std::vector<bool> removed(m_segments.size(), false);
    for (size_t i = 0; i < order.size(); ++i) {
        if (removed[order[i]]) continue;
        TLayoutRect& s = m_segments[order[i]];
        for (size_t j = i + 1; j < order.size(); ++j) {
            const TLayoutRect& r = m_segments[order[j]];
            // Within equal rows the stable sort kept the left order, so the first segment that
            // starts beyond the growing right edge ends the chain. Segments 0 to 125 and 75 to 225
            // become 0 to 225.
            if (r.top != s.top || r.bottom != s.bottom || r.left > s.right) break;
            if (removed[order[j]]) continue;
            s.right = std::max(s.right, r.right);
            removed[order[j]] = true;
        }
    }
    std::vector<TLayoutRect> kept;
    for (size_t i = 0; i < m_segments.size(); ++i)
        if (!removed[i]) kept.push_back(m_segments[i]);
    m_segments.swap(kept);
}

void CStaffLayoutAnalyzer::ComputeMeanThickness() {
    double area = 0, widths = 0;
    for (const TLayoutRect& s : m_segments) {
        area += double(s.Width()) * s.Height();
        widths += s.Width();
    }
    m_meanThickness = widths > 0 ? area / widths : 0;
}

void CStaffLayoutAnalyzer::SplitThickSegments() {
    const int slice = 2 * int(std::ceil(m_meanThickness));
    // Slices are appended behind this count and so are not split again.
    const size_t count = m_segments.size();
    for (size_t i = 0; i < count; ++i) {
        // A copy, since push_back below may move the vector's storage.
        const TLayoutRect s = m_segments[i];
        if (s.Height() <= 4 * m_meanThickness || slice <= 0) continue;
        const int k = s.Height() / slice;
        if (k == 0) continue;
        for (int j = 0; j < k; ++j) {
            TLayoutRect slice = s;
            // Both edges come from the same formula, so the slices meet without gap or overlap.
            // With a mean of 2.5 the slice height is 6, and a segment 13 high becomes two slices,
            // rows 0 to 6 and 6 to 13.
            slice.top = s.top + j * s.Height() / k;
            slice.bottom = s.top + (j + 1) * s.Height() / k;
            if (j == 0) m_segments[i] = slice;
            else m_segments.push_back(slice);
        }
    }
    // The appended slices have to go back into left order, which ClusterSegments relies on.
    std::stable_sort(m_segments.begin(), m_segments.end(),
                     [](const TLayoutRect& a, const TLayoutRect& b) { return a.left < b.left; });
}

// Goes through the segments from left to right and hangs each on the line whose last segment fits
// best. What fits no line starts a new one if it is thin and long enough, and is dropped
// otherwise.
void CStaffLayoutAnalyzer::ClusterSegments() {
    const int thick = 2 * int(m_meanThickness + 0.5) + 1;
    for (const TLayoutRect& s : m_segments) {
        CStaffLineCluster* best = nullptr;
        double bestD = 0;
        int bestH = 0;
        for (auto& line : m_lines) {
            const TLayoutRect& t = line->segments.back();
            if (s.top - t.bottom > 1 || t.top - s.bottom > 1) continue;
            // The gap that may be bridged depends on how well the rows agree: for two segments 3
            // high it must stay below 60 columns with edges within one row, and below 24
            // otherwise.
            const int a = std::abs(t.top - s.top) <= 1 && std::abs(t.bottom - s.bottom) <= 1 ? 20 : 8;
            int b = std::min(t.Height(), s.Height());
            if (b < 2) b = 2;
            if (s.left - t.right >= a * b) continue;
            if (s.left < t.left) continue;
            const int f1 = t.top - s.top, f2 = t.bottom - s.bottom;
            const int f = std::abs(f1) <= std::abs(f2) ? f1 : f2;
            const int e1 = t.bottom - s.top, e2 = t.top - s.bottom;
            const int e = std::abs(e1) <= std::abs(e2) ? e1 : e2;
            const double c = std::abs(f) < 2 * std::abs(e) ? std::abs(f) : 2.0 * std::abs(e);
            // The distance averages the offset of the middles with the smaller of edge shift and
            // twice the distance between opposite edges. Rows 10 to 13 against 11 to 14 give (1 +
            // 1) / 2 = 1, well within the limit of 4.
            const double d = (std::abs((t.top + t.bottom) / 2.0 - (s.top + s.bottom) / 2.0) + c) / 2;
            if (d > std::min(t.Height(), s.Height()) + 1) continue;
            const int dh = std::abs(t.Height() - s.Height());
            if (!best || d < bestD || (d == bestD && dh < bestH)) best = line.get(), bestD = d, bestH = dh;
        }
        if (best) {
            best->Append(s);
        } else if (s.Height() <= thick && 4 * s.Height() < s.Width()) {
            auto line = std::make_unique<CStaffLineCluster>();
            line->Append(s);
            m_lines.push_back(std::move(line));
        }
    }
    for (auto& line : m_lines) line->UpdateCentre();
}

void CStaffLayoutAnalyzer::ResolveOverlaps() {
    for (auto& line : m_lines) ResolveLineOverlaps(*line);
}

// Puts the segments in left order and replaces overlaps by averaged pieces. The centre is not
// refreshed here: MergeLines does that itself, and after ResolveOverlaps it is done by
// BuildCandidates.
void CStaffLayoutAnalyzer::ResolveLineOverlaps(CStaffLineCluster& line) {
    std::vector<TLayoutRect> copy = line.segments;
    std::stable_sort(copy.begin(), copy.end(), [](const TLayoutRect& a, const TLayoutRect& b) { return a.left < b.left; });
    // Settles the start of the line, where no kept segment exists to compare with: of two equal
    // spans the thinner one stays, otherwise the one that covers the other.
    while (copy.size() >= 2) {
        const TLayoutRect a = copy[0], b = copy[1];
        if (a.left == b.left && a.right == b.right) copy.erase(copy.begin() + (a.Height() > b.Height() ? 0 : 1));
        else if (b.left >= a.left && b.right <= a.right) copy.erase(copy.begin() + 1);
        else if (a.left == b.left && a.right <= b.right) copy.erase(copy.begin());
        else break;
    }
    std::vector<TLayoutRect> kept;
    for (const TLayoutRect& s : copy)
        if (kept.empty() || !(s.left >= kept.back().left && s.right <= kept.back().right)) kept.push_back(s);
    line.segments.clear();
    line.bounds = {};
    for (size_t i = 0; i + 1 < kept.size(); ++i) {
        TLayoutRect& g = kept[i];
        TLayoutRect& m = kept[i + 1];
        // Where two neighbours overlap, the shared columns get a piece with averaged rows and both
        // neighbours are cut back to it: 0 to 50 and 40 to 90 become 0 to 40, 40 to 50 and 50 to
        // 90.
        const TLayoutRect middle{m.left, (g.top + m.top) / 2, g.right, (g.bottom + m.bottom) / 2};
        const int oldRight = g.right;
        g.right = m.left;
        m.left = oldRight;
        line.segments.push_back(g);
        line.segments.push_back(middle);
    }
    if (!kept.empty()) line.segments.push_back(kept.back());
    // A slice cut away entirely leaves no segment behind.
    line.segments.erase(std::remove_if(line.segments.begin(), line.segments.end(),
                                       [](const TLayoutRect& s) { return s.top >= s.bottom; }),
                        line.segments.end());
}

void CStaffLayoutAnalyzer::UpdateLineCentres() {
    for (auto& line : m_lines) line->UpdateCentre();
}

// Extends the target to the right: the source's leading segments that end before the target's
// right edge are left out. The source itself is not changed, so the caller still has to delete it.
void CStaffLayoutAnalyzer::MergeLines(CStaffLineCluster& target, CStaffLineCluster& source) {
    const int right = target.GetRight();
    size_t from = 0;
    while (from < source.segments.size() && source.segments[from].right < right) ++from;
    for (size_t i = from; i < source.segments.size(); ++i) target.Append(source.segments[i]);
    target.bounds = {};
    ResolveLineOverlaps(target);
    target.UpdateCentre();
}
