/*
 * Settles which strokes stand as barlines across the staves of a system and what kind each one is,
 * working on the per-stave record lists. Width classing rewrites each kind that is not zero, the
 * dot pass then packs away the zero kinds and adds dot bits beside close pairs, and the alignment
 * makes the staves of a system agree on positions and votes on the kinds. Dots therefore have to
 * come after the widths, which can overwrite the whole kind, and before the vote, which counts
 * them. The loops start at slot 1 and leave slot 0 of a list alone.
 */
#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

#include "recognition/barlines/BarlineStrips.h"

namespace {

// A cluster of similar stroke widths: the rounded mean in pixels and how many strokes went into
// it.
struct TWidthClass {
    int mean;
    int number;
};

}  // namespace

// Bit 4 of a stave's systemFlags ties it to the next stave, and each run of tied staves is handled
// as one group. For each index j the leftmost edge D among the lists that reach j is the
// reference: too few strokes near D and the index is removed, otherwise staves without one may be
// given a stroke there.
int CBarlineFinder::AlignSystemBarlines(TStaveTable& table, TBarlineTable& barlines) {
    const int count = std::clamp(table.staveCount, 0, kMaxStaves), u = m_page.smallUnit;
    int tol = 5 * u;
    for (int a = 0; a < count;) {
        int e = a + 1;
        while (e < count && (table.records[e - 1].systemFlags & 4)) ++e;
        const int n = e - a;
        // The position tolerance grows with the group: eight staves give 8/2 + 8/4 = 6 units, the
        // first size to exceed the starting 5.
        tol = std::max(tol, (n / 2 + n / 4) * u);
        auto list = [&](int s) -> TBarlineList& { return barlines.lists[s]; };
        auto countOf = [&](int s) { return std::clamp<int>(list(s).Count(), 0, kBarlineListRecords); };
        int maxc = 1;
        for (int s = a; s < e; ++s) maxc = std::max(maxc, countOf(s));
        // Roughly five eighths of the staves, rounded down: 2 of 4, 5 of 8. Two staves give 1, so
        // the test below asks for at least two matches as well.
        const int quorum = (n / 4 + n) / 2;
        for (int j = 1; j < maxc && j < kBarlineListRecords;) {
            int D = 0x7fff, G = 0x7fff, sw = 0;
            for (int s = a; s < e; ++s) {
                if (countOf(s) <= j) continue;
                const TBarlineRecord* r = list(s).records;
                D = std::min<int>(D, r[j].left);
                if (j > 1) {
                    G = std::min(G, std::abs(D - r[j - 1].left));
                    sw += r[j].left - r[j - 1].right;
                }
            }
            // About half the mean gap to the previous stroke, hence the comparison with tol / 2.
            // Gaps of 30 and 50 on two staves give (83 / 2) / 2 = 20.
            const int avg = ((sw + n + 1) / 2) / n;
            int c = 0;
            for (int s = a; s < e; ++s) c += std::abs(D - list(s).records[j].left) < tol;
            // A stroke is also dropped when some stave has its previous one within the tolerance
            // of D although the gaps are wide on average.
            if (c < quorum || (n >= 2 && c < 2) || (G < tol && avg > tol / 2)) {
                int largest = 0;
                for (int s = a; s < e; ++s) {
                    if (std::abs(D - list(s).records[j].left) < tol) {
                        if (countOf(s) > j) list(s).Remove(j);
                        else if (countOf(s) > 1) --list(s).Count();
                    }
                    largest = std::max(largest, countOf(s));
                }
                maxc = std::max(maxc - 1, largest);
                // j stays put so that the same index is tested again with what the lists now hold.
                // The stave that supplied D has lost a record, so this cannot repeat for ever.
                continue;
            }
            if (c < n || D <= 0) {
                bool leftOfD = false;
                for (int s = a; s < e; ++s) leftOfD = leftOfD || D - list(s).records[j].left > tol;
                if (D != 0 && leftOfD) {
                    for (int s = a; s < e; ++s) {
                        TBarlineList& l = list(s);
                        if (std::abs(l.records[j].left - D) <= tol) continue;
                        TBarlineRecord added = l.records[j];
                        // Only the edges are replaced, giving a stroke one unit wide at D; the
                        // kind is the one found in slot j.
                        added.left = int16_t(D);
                        added.right = int16_t(D + u);
                        if (countOf(s) > j) {
                            l.Insert(j, added);
                        } else if (countOf(s) < kBarlineListRecords - 1) {
                            l.records[j] = added;
                            l.Count() = int16_t(std::max(countOf(s), 1) + 1);
                        }
                        maxc = std::max(maxc, countOf(s));
                    }
                } else if (D <= 0) {
                    for (int s = a; s < e; ++s)
                        if (countOf(s) > j) list(s).Remove(j);
                }
            }
            ++j;
        }
        // Cutting every list to the shortest lets the vote below read index r in each stave of the
        // group.
        int smallest = 4095;
        for (int s = a; s < e; ++s) smallest = std::min(smallest, countOf(s));
        for (int s = a; s < e; ++s) list(s).Count() = int16_t(smallest);
        // The thin, weak and dot bits of each index by majority; thick and start stay per stave.
        for (int r = 1; r < smallest; ++r) {
            std::map<int, int> votes;
            for (int s = a; s < e; ++s) {
                const int v = list(s).records[r].kind & ~0xC;
                if (v < 256) ++votes[v];
            }
            int m = 0, best = 0;
            // The map runs in rising order and only a larger count replaces the best, so a tie
            // goes to the smaller value.
            for (const auto& [value, number] : votes)
                if (number > best) m = value, best = number;
            // A tie between dots and none keeps the dots: a note beside them makes a stave miss
            // them far more often than anything passes for them (two staves of a piano tie).
            if (!(m & kBarlineDots)) {
                const auto dotted = votes.find(m | kBarlineDots);
                if (dotted != votes.end() && dotted->second == best) m |= kBarlineDots;
            }
            for (int s = a; s < e; ++s) {
                int16_t& kind = list(s).records[r].kind;
                // 0xCC keeps the stave's own bits 4 and 8 while the low bits 1 and 2 come from the
                // vote: kind 5 with a majority of 2 becomes 4 | 2 = 6.
                kind = int16_t((kind & 0xCC) | m);
            }
        }
        a = e;
    }
    return 1;
}

// Clusters the stroke widths of staves a to e - 1, then decides thin or thick for each index by a
// majority of those staves. It compares strokes by index, so the lists should hold the same
// barline at the same place.
void CBarlineFinder::ClassifyBarlineWidths(int a, int e) {
    if (!m_barlineStage.barlines || e <= a) return;
    const int u = m_page.smallUnit, n = e - a;
    const int t1 = std::clamp((u + 1) / 2, 1, 2), t2 = std::clamp(u - (u + 2) / 4, 2, 3);
    std::vector<TWidthClass> classes;
    classes.reserve(11);
    int mc = 1;
    for (int s = a; s < e; ++s) {
        TBarlineList& list = m_barlineStage.barlines->lists[s];
        const int count = std::clamp<int>(list.Count(), 0, kBarlineListRecords);
        mc = std::max(mc, count);
        for (int j = 1; j < count; ++j) {
            const TBarlineRecord& r = list.records[j];
            if (r.kind == 0) continue;
            const int w = r.right - r.left;
            auto it = std::find_if(classes.begin(), classes.end(), [&](const TWidthClass& k) { return std::abs(k.mean - w) < t1; });
            if (it != classes.end()) {
                // The added half of the divisor rounds to nearest: a mean of 4 from one stroke
                // joined by a width of 5 gives (5 + 4 + 1) / 2 = 5.
                it->mean = (w + it->number * it->mean + (it->number + 1) / 2) / (it->number + 1);
                ++it->number;
                continue;
            }
            if (classes.size() == 10) {
                size_t drop = 0;
                // Among equally small classes the latest is dropped, which keeps the list at ten
                // at most.
                for (size_t k = 0; k < classes.size(); ++k)
                    if (classes[k].number <= classes[drop].number) drop = k;
                classes.erase(classes.begin() + long(drop));
            }
            classes.push_back({w, 1});
        }
    }
    // The two largest classes swallow their near neighbours.
    auto largest = [&](size_t except) {
        // classes.size() serves both as "exclude nothing" in the argument and as "none found" in
        // the result, so callers check the index before using it.
        size_t best = classes.size();
        for (size_t k = 0; k < classes.size(); ++k)
            if (k != except && (best == classes.size() || classes[k].number > classes[best].number)) best = k;
        return best;
    };
    size_t A = 0, B = classes.size();
    for (;;) {
        A = largest(classes.size());
        B = largest(A);
        if (A >= classes.size() || B >= classes.size() || classes[B].number == 0) break;
        auto swallow = [&](size_t into) {
            bool any = false;
            for (size_t k = 0; k < classes.size();) {
                // The counts are added but the mean of the swallowing class stays, so its reach
                // does not drift during the pass.
                if (k != into && std::abs(classes[k].mean - classes[into].mean) < t2) {
                    classes[into].number += classes[k].number;
                    classes.erase(classes.begin() + long(k));
                    // Erasing an earlier class shifts this one down, and its index has to follow.
                    if (k < into) --into;
                    any = true;
                } else {
                    ++k;
                }
            }
            return any;
        };
        // Merging changes both indexes and counts, so the two largest are chosen afresh. Each
        // repeat has removed at least one class, which ends the loop.
        if (swallow(A)) continue;
        B = largest(A);
        if (B < classes.size() && swallow(B)) continue;
        break;
    }
    A = largest(classes.size());
    B = largest(A);
    bool two = false;
    int threshold = 0;
    if (A < classes.size() && B < classes.size() && classes[B].number > 0) {
        const int ma = classes[A].mean, mb = classes[B].mean;
        // Means of 4 and 12 differ by 8, at least max(3, 9 / 4 ... 12 / 4 = 3), so there are two
        // widths, split at 8; 10 and 15 differ by 5, less than 30 / 4 = 7, and count as one.
        two = std::abs(ma - mb) >= std::max(3, 3 * std::min(ma, mb) / 4);
        threshold = (ma + mb + 1) / 2;
    }
    for (int r = 1; r < mc && r < kBarlineListRecords; ++r) {
        int zeros = 0, wide = 0;
        for (int s = a; s < e; ++s) {
            const TBarlineRecord& k = m_barlineStage.barlines->lists[s].records[r];
            zeros += k.kind == 0;
            wide += k.right - k.left > threshold;
        }
        if (zeros >= n) continue;
        for (int s = a; s < e; ++s) {
            int16_t& kind = m_barlineStage.barlines->lists[s].records[r].kind;
            if (kind == 0) continue;  // a refused stroke stays refused for the dot pass to pack away
            // With two widths the whole kind is replaced, other bits included, and thick needs
            // more than half the staves (3 of 4). With one width, bits 0x40 and up survive and the
            // stroke becomes thin.
            kind = two ? (wide >= n / 2 + 1 ? kBarlineThick : kBarlineThin) : int16_t((kind & 0xFFC0) | kBarlineThin);
        }
    }
}

void CBarlineFinder::FindRepeatDots() {
    if (!m_staves || !m_barlineStage.barlines) return;
    const int count = std::clamp(m_staves->staveCount, 0, kMaxStaves), u = m_page.smallUnit;
    for (int s = 0; s < count; ++s) {
        SetBarlineStave(s);
        TBarlineList& list = *m_barlineStage.current;
        // Packing first makes neighbours in the list neighbours among the accepted strokes, which
        // the pair tests below depend on.
        int kept = 1;
        for (int j = 1; j < std::clamp<int>(list.Count(), 0, kBarlineListRecords); ++j)
            if (list.records[j].kind != 0) list.records[kept++] = list.records[j];
        list.Count() = int16_t(kept);
        for (int i = 2; i < kept; ++i) {
            TBarlineRecord& P = list.records[i - 1];
            TBarlineRecord& Q = list.records[i];
            if (Q.left - P.left >= 8 * u) continue;
            const int p = P.kind & 6, q = Q.kind & 6;
            if (p == 4 && q == 2) {
                TestRepeatDots(Q, 1, 6);
            } else if (p == 2 && q == 4) {
                TestRepeatDots(P, -1, 6);
            } else if (p == 4 && q == 4) {
                TestRepeatDots(Q, 1, 4);
                TestRepeatDots(P, -1, 4);
            } else if (p == 2 && q == 2 && Q.left - P.left < 4 * u + u / 2) {
                TestRepeatDots(Q, 1, 2);
                TestRepeatDots(P, -1, 2);
            }
            // The right stroke of a pair is not reused as the left of the next, except in
            // thin-thick-thin, where the thick one serves both and dots may stand on either side.
            if (i < kept - 1 && !(q == 4 && (list.records[i + 1].kind & 6) == 2)) ++i;
        }
    }
}

// Looks for dots right (side 1) or left (side -1) of the record and reports them by setting the
// dot bits in its kind. Any failed test returns 0 and leaves the record unchanged.
int CBarlineFinder::TestRepeatDots(TBarlineRecord& record, int side, int kinds) {
    const int u = m_page.smallUnit, h = std::max(1, u / 2);
    const int T = m_staves ? m_staves->Current().lineThickness : 2;
    const int x0 = side > 0 ? record.right + h : record.left - h;
    const TStaffLineSample lines = StaffLinesAt(*this, x0);
    if (lines.lineCount < 5) return 0;
    const int* y = lines.y;
    const int height = y[4] - y[0];
    // Outward columns [from, from + w) of the side.
    auto outward = [&](int offset, int w, int& x1, int& x2) {
        x1 = side > 0 ? x0 + offset : x0 - offset - w;
        x2 = x1 + w;
    };
    int x1 = 0, x2 = 0;
    outward(1, 5 * u, x1, x2);
    const TStripProfile beside = ColumnStrip(*this, x1, x2, y[0], y[4]);
    // Counts the columns outward from the line before the profile first rises above its mean, so
    // the strip tested next reaches just past the first mark.
    int i = 0;
    for (int k = 0; k < beside.Width(); ++k) {
        const int column = side > 0 ? k : beside.Width() - 1 - k;
        if (beside.values[column] > beside.mean) break;
        ++i;
    }
    const int w = u + std::max(i, u);
    outward(0, w, x1, x2);
    if (ColumnStrip(*this, x1, x2, y[0], y[4]).max > height - height / 4) return 0;
    if (side > 0) outward(0, w, x1, x2);
    else x1 = x0 - 6 * u, x2 = x0 - 3 * u;
    if (ColumnStrip(*this, x1, x2, y[1], y[3]).max > (y[3] - y[1]) - u + (u + 2) / 4) return 0;

    // The partner line on the other side of the pair.
    int G = 4 * u;
    if (m_barlineStage.current) {
        // The index comes from pointer arithmetic, so the record must be an element of the current
        // stave's list, not a copy.
        const long index = &record - m_barlineStage.current->records;
        const long partner = index - side;
        if (index >= 1 && index < kBarlineListRecords && partner >= 1 &&
            partner < m_barlineStage.current->Count() &&
            std::abs(m_barlineStage.current->records[partner].left - record.left) > 3 * u)
            G = 5 * u;
    }
    int dotLeft = 0, dotRight = 0;
    outward(0, G, dotLeft, dotRight);
    const int dot = std::max(u, std::min(T / 2, u + u / 2));
    for (int k = 0; k < 4; ++k) {
        int top = y[k] + u + u / 2, bottom = y[k + 1] - u - u / 2;
        if (bottom - top < u) top -= u / 2, bottom += u / 2;
        if (bottom - top < u) top -= (u + 2) / 4, bottom += (u + 2) / 4;
        const TStripProfile rows = RowStrip(*this, dotLeft, dotRight, top, bottom);
        const TStripProfile cols = ColumnStrip(*this, dotLeft, dotRight, top, bottom);
        // The two middle spaces must each show a mark of dot size; an outer space fails only if
        // both its row and column profiles reach that size.
        if (k == 1 || k == 2) {
            if (!(rows.max >= dot || cols.max >= dot || (rows.max >= u && rows.min <= u / 2) ||
                  (cols.max >= u && cols.min <= u / 2)))
                return 0;
        } else if (!(rows.max < dot || cols.max < dot)) {
            return 0;
        }
    }
    // Nothing but the dots may cross a middle space of the dot strip: a stem or a head standing
    // there fills a column from line to line with no empty row between.
    auto crossed = [&](int left, int right) {
        const int k = std::max(3, (u + 1) / 2);
        for (const auto& [top, bottom] : {std::pair{y[1], y[2]}, std::pair{y[2], y[3]}}) {
            const TStripProfile s = ColumnStrip(*this, left, right, top, bottom);
            if (s.max > s.Height() - k && !HasEmptyRow(*this, left, right, top, bottom)) return true;
        }
        return false;
    };
    if (side < 0 && crossed(dotLeft, dotRight)) return 0;
    if ((kinds == 2 || kinds == 6) && side > 0) {
        // The dots end where the profile, after falling and levelling off, falls again.
        const TStripProfile p = ColumnStrip(*this, dotLeft, dotRight + 2 * u, y[1], y[3]);
        const int16_t* v = p.values;
        const int n = p.Width();
        // A column falls when it is below the mean of the two before it. For 9 9 4 4 4 8 8 8 2 2 2
        // the three loops stop at j = 4, 8 and 10, so the end is column 8, where the second fall
        // starts.
        auto fall = [&](int j) { return 2 * v[j] < v[j - 1] + v[j - 2]; };
        int right = p.rect.right, j = 2;
        while (j < n && fall(j)) ++j;
        while (j < n && !fall(j)) ++j;
        while (j < n && fall(j)) ++j;
        if (j < n) right = p.rect.left + j - 2;
        if (crossed(p.rect.left, right)) return 0;
    }
    record.kind = int16_t(record.kind | kBarlineDots);
    return 1;
}
