#include <algorithm>
#include <cstdlib>
#include <vector>

#include "recognition/staves/StaveFinder.h"

namespace {

// 1024 · dy / dx of a segment, as 16 bits.
int16_t SegmentSlope(const int16_t* s) {
    const int dx = s[kLineRight] - s[kLineLeft];
    if (dx == 0) return 0;
    return int16_t(((s[kLineRightRow] - s[kLineLeftRow]) * 65536 / dx) >> 6);
}

// The rows the slope accounts for between the widest rows of an upper and a lower segment.
int SlopeCorrection(int avgSlope, const int16_t* upper, const int16_t* lower) {
    const int d = avgSlope * ((lower[kLineWideLeft] + lower[kLineWideRight]) - (upper[kLineWideLeft] + upper[kLineWideRight]));
    return d > 0 ? (d + 1024) >> 11 : (d - 1024) >> 11;
}

// The y of a line record's second point.
int SecondY(const int16_t* line) { return line[line[0] + 3]; }

// A staff line the scan lost between two found ones: the upper line's points moved down by `dy`,
// taken from no segment (as a probed line).
void PutLostLine(int16_t* line, const int16_t* upper, int dy) {
    std::copy(upper, upper + 40, line);
    line[2] = 0;
    for (int i = line[0]; i + 1 < line[1]; i += 2) line[i + 1] = int16_t(line[i + 1] + dy);
}

}  // namespace

int CStaveFinder::ProbeLineBand(int y, int rows, int q, int c, TLineList& found) {
    found = {};
    int k = 0;
    while (k < rows) {
        const int consumed = TrackLineBand(y + k, found, q, c);
        if (found.Header(kListCount) != 0) break;
        k += std::max(consumed, 0) + 1;
    }
    return k;
}

int CStaveFinder::SeedStave(int, int a, TStaveCandidate& candidate, TLineList& list) {
    const int u = m_page.smallUnit, l = m_page.largeUnit, d6 = m_page.dpi / 64, width = m_page.geometry.width, height = m_page.geometry.height;
    const int count = list.Header(kListCount);  // segments 1 … count − 1
    const int b = a + 1;
    if (a < 1 || b >= count) return 0;
    const int s0 = list.Header(kListSmallerDistance) ? list.Header(kListSmallerDistance) : list.Header(kListMergeDistance);
    int sMax = std::max(list.Header(kListSpacing) + std::max(3, d6), d6 + 2 * s0);
    // Histogram of the distances below the seed.
    struct TEntry {
        int value, count;
    };
    std::vector<TEntry> entries;
    for (int k = a; k + 1 < count; ++k) {
        const int d = list.Segment(k + 1)[kLineLeftRow] - list.Segment(k)[kLineLeftRow];
        auto entry = std::find_if(entries.begin(), entries.end(), [&](const TEntry& e) { return std::abs(e.value - d) < u; });
        bool crowded = false;
        if (entry != entries.end()) {
            ++entry->count;
            entry->value = entry->value <= 0 ? d
                                             : ((entry->count - 1) * entry->value + (entry->count + 1) / 2 + d) / entry->count;
            crowded = entry->count > 4;
        } else {
            entries.push_back({d, 1});
        }
        if (entries.size() >= 20 || d >= 2 * sMax || crowded) break;
    }
    const TEntry* best = nullptr;
    for (const TEntry& e : entries)
        if (e.count > 3 && (!best || e.count > best->count)) best = &e;
    int low = s0;
    if (best) {
        low = std::max(s0, best->value - u);
        sMax = std::min(sMax, best->value + u);
    }
    // Seed slopes.
    int16_t* sa = list.Segment(a);
    int16_t* sb = list.Segment(b);
    sa[kLineSlope] = SegmentSlope(sa);
    sb[kLineSlope] = SegmentSlope(sb);
    if (std::abs(sa[kLineSlope]) > 63 || std::abs(sb[kLineSlope]) > 63) return 0;
    const bool farEnds = std::abs(sa[kLineLeft] - sb[kLineLeft]) > 4 * l || std::abs(sa[kLineRight] - sb[kLineRight]) > 4 * l;
    // A row's step at one end of a short segment tilts it by 1024 / length: one such step on a
    // short stave's line is scan noise, not a different slope (two let rows of title letters seed).
    const int shorter = std::max(1, std::min(sa[kLineRight] - sa[kLineLeft], sb[kLineRight] - sb[kLineLeft]));
    if (std::abs(sa[kLineSlope] - sb[kLineSlope]) > std::max(farEnds ? 8 : 4, 1024 / shorter + 1)) return 0;
    const int avgSlope = (sa[kLineSlope] + sb[kLineSlope]) >> 1;

    int sp = sb[kLineRow] - sa[kLineRow] - SlopeCorrection(avgSlope, sa, sb);
    InitCandidateLine(candidate.Line(4), list, a, l);
    InitCandidateLine(candidate.Line(5), list, b, l);
    int next = 6, used = 2;
    // Seed lines two spaces apart over the stave's last two lines one space apart: the second line
    // was lost (a thin engraved line the scan left out); it is put halfway and the stave seeded at
    // one space.
    if (b + 2 < count) {
        const int16_t* c1 = list.Segment(b + 1);
        const int16_t* c2 = list.Segment(b + 2);
        const int d1 = c1[kLineRow] - sb[kLineRow], d2 = c2[kLineRow] - c1[kLineRow];
        const int near = (low >> 2) + 1;
        const bool last = b + 3 >= count || list.Segment(b + 3)[kLineRow] - c2[kLineRow] > d1 + 2 * near;
        if (last && d1 >= low && d1 <= sMax && std::abs(d1 - d2) <= near && std::abs(sp - 2 * d1) <= near) {
            PutLostLine(candidate.Line(5), candidate.Line(4), (sb[kLineRow] - sa[kLineRow]) / 2);
            InitCandidateLine(candidate.Line(6), list, b, l);
            next = 7;
            sp = (sp + 1) / 2;
        }
    }
    if (sp < low || sp > sMax + (u + 2) / 4) {
        candidate.FirstLine() = candidate.EndLine() = candidate.Spacing() = 0;
        return 0;
    }
    // Lines are probed at the page centre, or inside the seed's lines where they end short of it.
    const int probe = std::clamp(width / 2, std::max<int>(sa[kLineLeft], sb[kLineLeft]),
                                 std::max<int>(std::max<int>(sa[kLineLeft], sb[kLineLeft]),
                                               std::min<int>(sa[kLineRight], sb[kLineRight]) - 2 * l));
    TLineList found;
    // The probed line as the next record; segment index 0.
    auto takeFound = [&](int record) {
        InitCandidateLine(candidate.Line(record), found, 1, l);
        candidate.Line(record)[2] = 0;
    };
    int p = b;
    for (int j = b + 1; j < count && next <= 13; ++j) {
        int16_t* sj = list.Segment(j);
        const int16_t* sp_ = list.Segment(p);
        if (sj[kLineRow] - sp_[kLineRow] > (low >> 2) + 2 * sp) break;
        sj[kLineSlope] = SegmentSlope(sj);
        if (std::abs(sj[kLineSlope]) > 63) break;
        const int c = SlopeCorrection(avgSlope, sp_, sj);
        const int dist = sj[kLineRow] - sp_[kLineRow] - c;
        bool accept = false;
        if (std::abs(sj[kLineSlope] - avgSlope) <= 15 && std::abs(dist - sp) <= (low >> 2) + 1) {
            sp = (dist + sp) >> 1;
            accept = true;
        } else {
            const int reach = (low >> 1) + 1;
            const int t = sj[kLineRow] - 2 * sp - c - sp_[kLineRow];
            if (std::abs(t) > (low >> 2) + 2) {
                const int e = sj[kLineRow] - sp_[kLineRow];
                if (std::abs(e - sp) <= reach) {
                    sp = (e - c + sp) >> 1;
                    accept = true;
                }
            } else {
                const int y = SecondY(candidate.Line(next - 1)) - (low >> 2) + sp;
                if (ProbeLineBand(y, reach, l, probe, found) < reach) {
                    sp = (sj[kLineRow] - sp_[kLineRow] - c + sp) / 3;
                    takeFound(next++);
                    accept = true;
                } else if (dist - sp <= reach) {
                    sp = (dist + sp) >> 1;
                    accept = true;
                }
            }
        }
        if (!accept) continue;
        InitCandidateLine(candidate.Line(next++), list, j, l);
        ++used;
        p = j;
    }
    candidate.Spacing() = int16_t(sp);
    // Upward by probing.
    int first = 4;
    for (int r = 3; r >= 1; --r) {
        const int y = SecondY(candidate.Line(r + 1)) - (low >> 2) - sp;
        if (y < u || ProbeLineBand(y, (low >> 1) + 2, l, probe, found) >= (low >> 1) + 2) break;
        takeFound(r);
        first = r;
    }
    candidate.FirstLine() = int16_t(first);
    // Downward by probing.
    while (next < 11) {
        const int y = SecondY(candidate.Line(next - 1)) - (low >> 2) + sp;
        if (y + low + 4 > height || ProbeLineBand(y, (low >> 1) + 2, l, probe, found) >= (low >> 1) + 2) break;
        takeFound(next++);
    }
    candidate.EndLine() = int16_t(next);
    return used > 2 ? used : 0;
}
