// Chord diagrams above a stave: fretboard grids of string and fret lines with their dots, the marks
// above unplayed or open strings and a barre.
#include "recognition/marks/ChordDiagrams.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>

#include "recognition/staves/StaveTable.h"

namespace {

int LineCountOf(const TStaveRecord& stave) {
    int count = std::clamp(stave.samples[0].lineCount, 0, 12);
    if (count == 0) count = std::clamp(stave.samples[1].lineCount, 1, 12);
    return count;
}

// The staff lines of `stave` at column x.
TStaffLineSample LinesAt(const TStaveRecord& stave, int32_t x) {
    TStaffLineSample sample{};
    sample.x = x;
    sample.lineCount = LineCountOf(stave);
    InterpolateStaffLines(sample, stave);
    return sample;
}

int32_t Centre(const TStringLine& line) { return (line.left + line.right) / 2; }
int32_t Centre(const TGridLine& line) { return (line.start + line.end) / 2; }

// The most frequent of `values` (values within `unit` of each other counted together) and how
// many agree with it; the larger value wins a tie (a space split in two gives two short ones).
std::pair<int32_t, int> MostFrequent(const std::vector<int32_t>& values, int unit) {
    int32_t best = 0;
    int support = 0;
    for (const int32_t v : values) {
        int n = 0;
        for (const int32_t w : values)
            if (std::abs(w - v) <= unit) ++n;
        if (n > support || (n == support && v > best)) best = v, support = n;
    }
    return {best, support};
}

}  // namespace

CChordDiagramFinder::CChordDiagramFinder(const CRleImage& image, int unit)
    : m_image(image), m_unit(std::max(unit, 1)) {}

bool CChordDiagramFinder::Black(int32_t x, int32_t y) const {
    const TPageGeometry& page = m_image.Geometry();
    if (x < 0 || y < 0 || x >= page.width || y >= page.height) return false;
    int16_t s = int16_t(x), e = 0;
    return m_image.GetRowRunAt(s, e, y) == 0 && e > x;
}

int32_t CChordDiagramFinder::LongestColumnRun(int32_t x, int32_t from, int32_t to, int32_t& at) const {
    int32_t best = 0;
    for (int32_t y = std::max(from, 0); y < to;) {
        int16_t s = int16_t(y), e = 0;
        const int white = m_image.GetColumnRunAt(x, s, e);
        if (e <= y) break;
        if (white == 0) {
            const int32_t a = std::max<int32_t>(s, from), b = std::min<int32_t>(e, to);
            if (b - a > best) best = b - a, at = a;
        }
        y = e;
    }
    return best;
}

bool CChordDiagramFinder::Spans(bool vertical, const TGridLine& line, int32_t from, int32_t to) const {
    // Along the line's columns (rows) and half a unit beside them (a slightly turned page), black
    // where any of them is: no white gap wider than two units, black within a unit of both ends
    // (scan noise breaks a line for a pixel or two).
    const int32_t slack = std::max(m_unit / 2, 1);
    int32_t first = -1, last = -1, gap = 0;
    for (int32_t p = from; p < to; ++p) {
        bool black = false;
        for (int32_t q = line.start - slack; q < line.end + slack && !black; ++q) black = vertical ? Black(q, p) : Black(p, q);
        if (!black) {
            if (first >= 0 && ++gap > 2 * m_unit) return false;
            continue;
        }
        if (first < 0) first = p;
        last = p, gap = 0;
    }
    return first >= 0 && first - from <= m_unit && to - 1 - last <= m_unit;
}

std::vector<TChordDiagram> CChordDiagramFinder::FindChordDiagrams(const TStaveRecord& stave,
                                                                  const TStaveRecord* previous, int upperTop,
                                                                  int spacings) const {
    std::vector<TChordDiagram> found;
    const int32_t space = stave.spacing;
    const TPageGeometry& page = m_image.Geometry();
    if (space <= 0 || stave.sampleCount < 1) return found;
    const int32_t left = std::max(stave.leftX, 0);
    const int32_t right = std::min<int32_t>(page.width, stave.rightX + space);
    if (right - left < 2 * space) return found;
    const TStaffLineSample atLeft = LinesAt(stave, left), atRight = LinesAt(stave, right - 1);
    const int32_t height = atLeft.y[atLeft.lineCount - 1] - atLeft.y[0];
    int32_t bottom = (atLeft.y[0] + atRight.y[0]) / 2 - m_unit;
    // Diagrams of neighbouring chords stacked in two rows reach up to four stave heights above the
    // stave, beyond its upper band.
    int32_t top = std::min(upperTop, bottom - 4 * height);
    if (previous != nullptr) {
        const TStaffLineSample a = LinesAt(*previous, left), b = LinesAt(*previous, right - 1);
        top = std::max({top, a.y[a.lineCount - 1], b.y[b.lineCount - 1]});
    }
    top = std::max(top, 0);
    bottom = std::min<int32_t>(bottom, page.height);
    if (bottom - top < 2 * space + space / 4) return found;
    const TShortRect region{int16_t(left), int16_t(top), int16_t(right), int16_t(bottom)};
    std::vector<TStringLine> lines = FindStringLines(region, space);
    if (lines.size() < 2) return found;

    const int32_t lowest = std::min(atLeft.y[0], atRight.y[0]) - m_unit;
    // A column tall only by the ink it crosses (dots, fret lines, a stem's end) holds no long run.
    const int32_t shortest = 3 * (2 * space + space / 4) / 4;
    // The line's extent: the longest black run of its columns. Stacked diagrams can put a string
    // of each row in the same columns (LilyPond lines up their edges): a second long run above or
    // below the longest is a line of its own.
    auto longestRun = [&](const TStringLine& line, int32_t from, int32_t to, int32_t& at) {
        int32_t best = 0;
        for (int32_t x = line.left; x < line.right; ++x) {
            int32_t start = 0;
            const int32_t n = LongestColumnRun(x, from, to, start);
            if (n > best) best = n, at = start;
        }
        return best;
    };
    std::vector<TStringLine> extents;
    for (TStringLine line : lines) {
        int32_t at = 0;
        line.length = longestRun(line, top, lowest, at);
        line.top = at;
        extents.push_back(line);
        if (line.length == 0) continue;
        for (const bool above : {true, false}) {
            TStringLine other = line;
            other.length = above ? longestRun(line, top, line.top - 1, other.top)
                                 : longestRun(line, line.Bottom() + 1, lowest, other.top);
            if (other.length >= shortest) extents.push_back(other);
        }
    }
    lines = std::move(extents);
    std::vector<int16_t> profile;
    for (TStringLine& line : lines) {
        const int32_t at = line.top, best = line.length;
        if (best == 0) continue;
        // Its columns: those near the peak count of a window around it.
        const TShortRect window{int16_t(std::max(line.left - 4 * m_unit, 0)), int16_t(std::max(at - m_unit / 4, 0)),
                                int16_t(std::min<int32_t>(line.right + 4 * m_unit, page.width)),
                                int16_t(std::min<int32_t>(at + best + m_unit / 4 + 1, page.height))};
        profile.assign(size_t(std::max(window.right - window.left, 1)), 0);
        int least = 0, most = 0, mean = 0;
        m_image.GetColumnProfile(window, least, most, mean, profile.data(), m_image.ColumnList());
        int32_t peak = line.left;
        for (int32_t x = line.left; x < line.right; ++x)
            if (profile[size_t(x - window.left)] > profile[size_t(peak - window.left)]) peak = x;
        const int c = profile[size_t(peak - window.left)];
        const int floor = c - (c + 8) / 16;
        int32_t a = peak, b = peak + 1;
        while (a > window.left && profile[size_t(a - 1 - window.left)] > floor) --a;
        while (b < window.right && profile[size_t(b - window.left)] > floor) ++b;
        line.left = a, line.right = b;
    }
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [shortest](const TStringLine& l) { return l.length < shortest; }),
                lines.end());
    GroupStringLines(lines, stave, previous, spacings, found);
    return found;
}

std::vector<TStringLine> CChordDiagramFinder::FindStringLines(const TShortRect& region, int space) const {
    std::vector<TStringLine> lines;
    const int32_t width = region.right - region.left;
    if (width <= 0 || region.bottom <= region.top || space <= 0) return lines;
    std::vector<int16_t> profile(size_t(width), 0);
    int least = 0, most = 0, mean = 0;
    m_image.GetColumnProfile(region, least, most, mean, profile.data(), m_image.ColumnList());
    const int threshold = 2 * space + space / 4;
    const int32_t narrowest = m_unit >= 3 ? std::max(2, (m_unit + 1) / 2) : 2;
    for (int32_t x = 0; x < width;) {
        if (profile[size_t(x)] < threshold) {
            ++x;
            continue;
        }
        int32_t end = x;
        while (end < width && profile[size_t(end)] >= threshold) ++end;
        // The line: the columns within an eighth of the run's peak, at least `narrowest` wide.
        int32_t peak = x;
        for (int32_t k = x; k < end; ++k)
            if (profile[size_t(k)] > profile[size_t(peak)]) peak = k;
        const int v = profile[size_t(peak)];
        const int floor = v - (v + 4) / 8;
        int32_t a = peak, b = peak + 1;
        while (a > x && profile[size_t(a - 1)] >= floor) --a;
        while (b < end && profile[size_t(b)] >= floor) ++b;
        while (b - a < narrowest && (a > x || b < end)) {
            if (b < end && (a <= x || profile[size_t(b)] >= profile[size_t(a - 1)])) ++b;
            else --a;
        }
        lines.push_back({region.left + a, region.left + b, region.top, 0});
        x = end;
    }
    return lines;
}

int32_t CChordDiagramFinder::EstimateStringSpacing(const std::vector<TStringLine>& lines, size_t first, int unit) {
    std::vector<int32_t> distances;
    for (size_t k = first + 1; k < lines.size(); ++k) distances.push_back(Centre(lines[k]) - Centre(lines[k - 1]));
    const auto [d, support] = MostFrequent(distances, unit);
    if (support < 2 || d < 2 * unit) return 0;
    return d;
}

void CChordDiagramFinder::GroupStringLines(const std::vector<TStringLine>& all, const TStaveRecord& stave,
                                           const TStaveRecord* previous, int spacings,
                                           std::vector<TChordDiagram>& out) const {
    std::vector<TStringLine> sorted = all;
    std::sort(sorted.begin(), sorted.end(), [](const TStringLine& a, const TStringLine& b) { return a.left < b.left; });
    // Diagrams side by side at different heights (an engraver staggers them when they would
    // collide) interleave their strings: lines are grouped by height first, a line joining the tier
    // whose first line shares at least half of the shorter one's rows and is at most twice as long
    // or as short (so that a brace or a stem reaching over both rows joins neither, while a string
    // a scan broke still joins its own).
    std::vector<std::vector<TStringLine>> tiers;
    for (const TStringLine& line : sorted) {
        if (line.length <= 0) continue;
        const auto tier = std::find_if(tiers.begin(), tiers.end(), [&](const std::vector<TStringLine>& t) {
            const TStringLine& first = t.front();
            const int32_t shared = std::min(first.Bottom(), line.Bottom()) - std::max(first.top, line.top);
            const int32_t shorter = std::min(first.length, line.length);
            return 2 * shared >= shorter && std::max(first.length, line.length) <= 2 * shorter;
        });
        if (tier != tiers.end()) tier->push_back(line);
        else tiers.push_back({line});
    }
    for (const std::vector<TStringLine>& tier : tiers) GroupTier(tier, stave, previous, spacings, out);
}

void CChordDiagramFinder::GroupTier(const std::vector<TStringLine>& tier, const TStaveRecord& stave,
                                    const TStaveRecord* previous, int spacings, std::vector<TChordDiagram>& out) const {
    const int32_t space = stave.spacing;
    // Overlapping or touching entries are one line.
    std::vector<TStringLine> lines;
    for (const TStringLine& line : tier) {
        if (!lines.empty() && line.left <= lines.back().right) {
            TStringLine& m = lines.back();
            const int32_t bottom = std::max(m.Bottom(), line.Bottom());
            m.right = std::max(m.right, line.right);
            m.top = std::min(m.top, line.top);
            m.length = bottom - m.top;
        } else {
            lines.push_back(line);
        }
    }
    const size_t n = lines.size();
    for (size_t i = 0; i + 1 < n;) {
        int32_t d = EstimateStringSpacing(lines, i, m_unit);
        if (d <= 0 || d >= space + (space >> 1) + (space >> 2)) d = Centre(lines[i + 1]) - Centre(lines[i]);
        size_t j = i + 1;
        size_t count = 1;
        for (; j < n; ++j) {
            const int32_t distance = Centre(lines[j]) - Centre(lines[j - 1]);
            const int32_t tolerance = count > 4 ? std::max((d + 2) / 4, m_unit) : std::max((d + 1) / 3, m_unit);
            if (std::abs(distance - d) > tolerance) break;
            if (count >= 5 && lines[j].left - lines[j - 1].right <= std::min(d - m_unit, d / 6)) break;
            ++count;
        }
        if (count >= 2 && (spacings < 0 || int(count) - 1 == spacings)) {
            int32_t top = lines[i].top, bottom = lines[i].Bottom();
            for (size_t k = i; k < j; ++k) top = std::min(top, lines[k].top), bottom = std::max(bottom, lines[k].Bottom());
            const int32_t middle = (lines[i].left + lines[j - 1].right) / 2;
            bottom = std::min(bottom, LinesAt(stave, middle).y[0] - 3 * m_unit / 2);
            if (bottom > top) {
                TShortRect rect{int16_t(lines[i].left), int16_t(top), int16_t(lines[j - 1].right), int16_t(bottom)};
                TChordDiagram diagram;
                if (RecognizeChordDiagram(rect, d, stave, previous, diagram)) out.push_back(diagram);
            }
        }
        i = std::max(j, i + 1);
    }
}

void CChordDiagramFinder::RegularizeLines(std::vector<TGridLine>& lines, int unit) {
    if (lines.size() < 3) return;
    const auto spacingsOf = [&] {
        std::vector<int32_t> s;
        for (size_t k = 1; k < lines.size(); ++k) s.push_back(Centre(lines[k]) - Centre(lines[k - 1]));
        return s;
    };
    const int32_t b = MostFrequent(spacingsOf(), unit).first;
    if (b <= 0) return;
    const int32_t shortOf = b - std::max(unit, b / 4);
    // A line splitting one spacing into two short parts (a bar inside a space).
    for (size_t k = 1; k + 1 < lines.size();) {
        const int32_t before = Centre(lines[k]) - Centre(lines[k - 1]), after = Centre(lines[k + 1]) - Centre(lines[k]);
        if (before < shortOf && after < shortOf && std::abs(before + after - b) <= std::max(unit, b / 4))
            lines.erase(lines.begin() + std::ptrdiff_t(k));
        else
            ++k;
    }
    // Leading lines too close to the next.
    while (lines.size() >= 3 && Centre(lines[1]) - Centre(lines[0]) < shortOf) lines.erase(lines.begin());
    // A line missing between two that stand two spacings apart.
    const int32_t near = std::min(b / 2, 2 * unit);
    for (size_t k = 1; k < lines.size() && lines.size() < size_t(kMaxGridLines); ++k) {
        const int32_t gap = Centre(lines[k]) - Centre(lines[k - 1]);
        if (std::abs(gap - 2 * b) > near) continue;
        const int32_t width = ((lines[k].end - lines[k].start) + (lines[k - 1].end - lines[k - 1].start)) / 2;
        const int32_t middle = (Centre(lines[k]) + Centre(lines[k - 1])) / 2;
        lines.insert(lines.begin() + std::ptrdiff_t(k), TGridLine{middle - width / 2, middle - width / 2 + std::max(width, 1)});
        ++k;
    }
}

bool CChordDiagramFinder::FindStringMark(const TShortRect& region, int32_t limit, TShortRect& box, bool& ring) const {
    // A black pixel of the region's middle columns seeds the blob.
    const int32_t middle = (region.left + region.right) / 2;
    const int32_t half = std::max<int32_t>((region.right - region.left) / 6, 1);
    int32_t sx = -1, sy = -1;
    for (int32_t y = region.bottom - 1; y >= region.top && sx < 0; --y)
        for (int32_t x = middle - half; x <= middle + half; ++x)
            if (Black(x, y)) {
                sx = x, sy = y;
                break;
            }
    if (sx < 0) return false;
    // The blob inside a window `limit` around the seed, not below the region.
    const int32_t wl = sx - limit, wt = sy - limit, wr = sx + limit + 1, wb = std::min<int32_t>(sy + limit + 1, region.bottom);
    const int32_t ww = wr - wl, wh = wb - wt;
    std::vector<uint8_t> seen(size_t(ww * wh), 0);
    std::vector<std::pair<int32_t, int32_t>> stack{{sx, sy}};
    seen[size_t((sy - wt) * ww + (sx - wl))] = 1;
    int32_t l = sx, t = sy, r = sx + 1, b = sy + 1;
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        l = std::min(l, x), t = std::min(t, y), r = std::max(r, x + 1), b = std::max(b, y + 1);
        if (b - t >= limit || (r - l >= limit && b - t > 2)) return false;
        for (const auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}, {1, -1}, {-1, 1}}) {
            const int32_t nx = x + dx, ny = y + dy;
            if (nx < wl || ny < wt || nx >= wr || ny >= wb) continue;
            uint8_t& mark = seen[size_t((ny - wt) * ww + (nx - wl))];
            if (mark != 0 || !Black(nx, ny)) continue;
            mark = 1;
            stack.push_back({nx, ny});
        }
    }
    // Ink at most 2 rows tall on the region's foot is the top fret line's uneven edge: the mark is
    // sought above it.
    if (b >= region.bottom && b - t <= 2)
        return t > region.top && FindStringMark({region.left, region.top, region.right, int16_t(t)}, limit, box, ring);
    if (r - l >= limit) return false;
    // The blob must stand over the string's columns.
    if (r <= region.left || l >= region.right) return false;
    box = {int16_t(l), int16_t(t), int16_t(r), int16_t(b)};
    // A ring: its middle is white and ink stands on all four sides of it. A scanned ring may be
    // broken, the blob one arc of it: its sides are sought among all ink of the string's columns
    // at the blob's rows, on rays up to 2 pixels apart.
    const int32_t reach = (region.right - region.left) * 9 / 20;
    int32_t il = r, it = b, ir = l, ib = t;
    for (int32_t y = std::max<int32_t>(t - 2, region.top); y < std::min<int32_t>(b + 2, region.bottom); ++y)
        for (int32_t x = middle - reach; x <= middle + reach; ++x)
            if (Black(x, y)) il = std::min(il, x), it = std::min(it, y), ir = std::max(ir, x + 1), ib = std::max(ib, y + 1);
    il = std::min(il, l), it = std::min(it, t), ir = std::max(ir, r), ib = std::max(ib, b);
    const int32_t cx = (il + ir) / 2, cy = (it + ib) / 2;
    ring = false;
    if (!Black(cx, cy)) {
        bool closed = true;
        for (const auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            bool hit = false;
            for (int32_t o = -2; o <= 2 && !hit; ++o)
                for (int32_t x = cx + o * dy, y = cy + o * dx; x >= il && x < ir && y >= it && y < ib; x += dx, y += dy)
                    if (Black(x, y)) {
                        hit = true;
                        break;
                    }
            closed = closed && hit;
        }
        ring = closed;
    }
    return true;
}

int CChordDiagramFinder::FindBarre(TShortRect& region, int32_t spacing) const {
    const int32_t half = (m_unit + 1) / 2;
    for (int32_t y = region.top; y < region.bottom; ++y) {
        for (int32_t x = region.left; x < region.right;) {
            int16_t s = int16_t(x), e = 0;
            const int white = m_image.GetRowRunAt(s, e, y);
            if (e <= x) break;
            const int32_t a = std::max<int32_t>(s, region.left), b = std::min<int32_t>(e, region.right);
            x = e;
            if (white != 0 || 8 * (b - a) < 7 * spacing) continue;
            // Thick on both sides of its middle row in every column of its middle half: the thinnest
            // of those columns, so that a string crossing it does not count.
            int32_t t = region.top, u = region.bottom;
            bool thick = true;
            for (int32_t m = a + (b - a) / 4; m < b - (b - a) / 4 && thick; ++m) {
                int16_t top = int16_t(y), bottom = 0;
                if (m_image.GetColumnRunAt(m, top, bottom) != 0) {
                    thick = false;
                    break;
                }
                const int32_t ct = std::max<int32_t>(top, region.top), cb = std::min<int32_t>(bottom, region.bottom);
                if (cb - ct < u - t) t = ct, u = cb;
            }
            const int32_t row = (t + u) / 2;
            if (!thick || row - t < half || u - 1 - row < half || u - t >= spacing) continue;
            region = {int16_t(a), int16_t(t), int16_t(b), int16_t(u)};
            return 1;
        }
    }
    return -1;
}

// Fret lines: rows nearly as long as the grid is wide.
std::vector<TGridLine> CChordDiagramFinder::FindFretLines(const TShortRect& rect, int32_t q) const {
    const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
    std::vector<int16_t> rows(size_t(h), 0);
    int least = 0, most = 0, mean = 0;
    m_image.GetRowProfile(rect, least, most, mean, rows.data(), m_image.RowList());
    const int tf = std::max(w - w / 8 - w / 4, mean + (most - mean) / 4);
    std::vector<TGridLine> frets;
    for (int32_t y = 0; y < h && frets.size() < size_t(kMaxGridLines);) {
        if (rows[size_t(y)] < tf) {
            ++y;
            continue;
        }
        int32_t start = y, end = y;
        while (end < h && rows[size_t(end)] >= tf) ++end;
        y = end;
        if (end - start > std::max(q / 2, 2 * m_unit)) {
            // Narrowed to its first peak and the rows after it within an eighth of that peak.
            int32_t peak = start;
            while (peak + 1 < end && rows[size_t(peak + 1)] > rows[size_t(peak)]) ++peak;
            const int floor = rows[size_t(peak)] - (rows[size_t(peak)] + 4) / 8;
            start = peak;
            end = peak + 1;
            while (end < y && rows[size_t(end)] >= floor) ++end;
        }
        if (end - start < std::min(q / 2 + q / 8, 3 * m_unit)) frets.push_back({rect.top + start, rect.top + end});
    }
    return frets;
}

// String lines: columns nearly as tall as the grid.
std::vector<TGridLine> CChordDiagramFinder::FindStringLines(const TShortRect& rect) const {
    const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
    std::vector<int16_t> columns(size_t(w), 0);
    int least = 0, most = 0, mean = 0;
    m_image.GetColumnProfile(rect, least, most, mean, columns.data(), m_image.ColumnList());
    const int tv = h - h / 8 - h / 4;
    std::vector<TGridLine> strings;
    for (int32_t x = 0; x < w && strings.size() < size_t(kMaxGridLines);) {
        if (columns[size_t(x)] <= tv) {
            ++x;
            continue;
        }
        const int32_t start = x;
        while (x < w && columns[size_t(x)] > tv) ++x;
        strings.push_back({rect.left + start, rect.left + x});
    }
    return strings;
}

bool CChordDiagramFinder::IsDiagramGrid(const std::vector<TGridLine>& frets, const std::vector<TGridLine>& strings,
                                        const TStaffLineSample& lines, const TStaveRecord* previous, int32_t middle,
                                        int32_t spacing) const {
    const int32_t staveHeight = lines.y[lines.lineCount - 1] - lines.y[0];
    if (frets.size() < 4 || strings.size() < 4) return false;
    if (frets.size() > 15 || strings.size() > 15) return false;
    if (lines.lineCount >= 2 && frets.back().end > lines.y[1]) return false;
    if (previous != nullptr) {
        const TStaffLineSample above = LinesAt(*previous, middle);
        if (frets.front().start < above.y[std::min(3, above.lineCount - 1)]) return false;
    }
    if (strings.size() >= 7 && strings.back().end - strings.front().start >= 2 * staveHeight) return false;
    if (strings.size() == 4 && (Centre(strings[2]) - Centre(strings[1])) - (Centre(strings[1]) - Centre(strings[0])) >=
                                   spacing / 2)
        return false;

    // A grid: every string runs from the first fret line to the last, every fret line from the
    // first string to the last (stems and ledger lines above a stave do not).
    const int32_t gridLeft = strings.front().start, gridRight = strings.back().end;
    const int32_t gridTop = frets.front().start, gridBottom = frets.back().end;
    for (const TGridLine& line : strings)
        if (!Spans(true, line, gridTop, gridBottom)) return false;
    for (const TGridLine& line : frets)
        if (!Spans(false, line, gridLeft, gridRight)) return false;
    return true;
}

void CChordDiagramFinder::ReadFretDots(const std::vector<TGridLine>& frets, const std::vector<TGridLine>& strings,
                                       int32_t e, int32_t dotLength, std::vector<uint16_t>& words) const {
    const size_t n = strings.size();
    for (size_t s = 0; s < n; ++s) {
        int32_t best = 0;
        for (size_t k = 1; k < frets.size(); ++k)
            for (int32_t y = frets[k - 1].end; y < frets[k].start; ++y) {
                int16_t a = int16_t(Centre(strings[s])), b = 0;
                if (m_image.GetRowRunAt(a, b, y) != 0) continue;
                const int32_t length = b - a;
                if (length <= dotLength || length <= best) continue;
                if (strings[s].start - a >= 3 * e / 4 || b - strings[s].end >= 3 * e / 4) continue;
                best = length;
                words[s] = uint16_t(k | CGuitarChunkData::kMarker);
            }
    }
}

int32_t CChordDiagramFinder::ReadStringMarks(const std::vector<TGridLine>& frets, const std::vector<TGridLine>& strings,
                                             int32_t spacing, int32_t top, std::vector<uint16_t>& words) const {
    const size_t n = strings.size();
    for (size_t s = 0; s < n; ++s) {
        if (words[s] != 0) continue;
        const int32_t x = Centre(strings[s]);
        int16_t a = int16_t(frets.front().start - 1), b = 0;
        const bool straight = m_image.GetColumnRunAt(x, a, b) == 0 && frets.front().start - a > m_unit;
        const TShortRect window{int16_t(strings[s].start - spacing / 2), int16_t(frets.front().start - spacing),
                                int16_t(strings[s].end + spacing / 2), int16_t(frets.front().start)};
        TShortRect mark{};
        bool ring = false;
        if (FindStringMark(window, spacing + spacing / 2, mark, ring)) {
            words[s] = ring ? CGuitarChunkData::kMarker : CGuitarChunkData::kMuted;
            top = std::min<int32_t>(top, mark.top);
        } else if (straight) {
            words[s] = CGuitarChunkData::kMuted;
            top = std::min<int32_t>(top, a);
        }
    }
    return top;
}

void CChordDiagramFinder::ReadBarre(const std::vector<TGridLine>& frets, const std::vector<TGridLine>& strings,
                                    int32_t spacing, std::vector<uint16_t>& words) const {
    const size_t n = strings.size();
    TShortRect grid{int16_t(strings.front().start), int16_t(frets.front().end), int16_t(strings.back().end),
                    int16_t(frets.back().start)};
    if (FindBarre(grid, spacing) > 0) {
        size_t first = 0, last = 0;
        for (size_t s = 0; s < n; ++s) {
            if (std::abs(Centre(strings[s]) - grid.left) < std::abs(Centre(strings[first]) - grid.left)) first = s;
            if (std::abs(Centre(strings[s]) - grid.right) < std::abs(Centre(strings[last]) - grid.right)) last = s;
        }
        size_t space = 1;
        const int32_t row = (grid.top + grid.bottom) / 2;
        while (space + 1 < frets.size() && frets[space].start <= row) ++space;
        if (last > first)
            words[first] = uint16_t(words[first] | CGuitarChunkData::kBarre | (space << CGuitarChunkData::kBarreRowShift) |
                                    (last << CGuitarChunkData::kBarreEndShift));
    }
}

bool CChordDiagramFinder::RecognizeChordDiagram(TShortRect& rect, int32_t spacing, const TStaveRecord& stave,
                                                const TStaveRecord* previous, TChordDiagram& out) const {
    const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (w <= 0 || h <= 0 || spacing <= 0) return false;
    const int32_t middle = (rect.left + rect.right) / 2;
    const TStaffLineSample lines = LinesAt(stave, middle);
    const int32_t staveHeight = lines.y[lines.lineCount - 1] - lines.y[0];
    const int32_t q = (staveHeight + 2) / 4;
    std::vector<TGridLine> frets = FindFretLines(rect, q);
    std::vector<TGridLine> strings = FindStringLines(rect);
    RegularizeLines(frets, m_unit);
    RegularizeLines(strings, m_unit);

    if (!IsDiagramGrid(frets, strings, lines, previous, middle, spacing)) return false;
    const size_t n = strings.size();
    int32_t stringWidth = 0;
    for (const TGridLine& s : strings) stringWidth += s.end - s.start;
    stringWidth /= int32_t(n);
    const int32_t e = (Centre(strings.back()) - Centre(strings.front())) / int32_t(n - 1);
    const int32_t dotLength = stringWidth + (stringWidth + 1) / 2 + 1;

    std::vector<uint16_t> words(n, 0);
    ReadFretDots(frets, strings, e, dotLength, words);
    const int32_t top =
        ReadStringMarks(frets, strings, spacing, std::min<int32_t>(rect.top, frets.front().start), words);
    ReadBarre(frets, strings, spacing, words);

    out = {};
    out.chord.frame = uint8_t((n << 4) | frets.size());
    for (size_t s = 0; s < n; ++s) out.chord.strings[s] = words[s];
    out.rect = {int16_t(strings.front().start), int16_t(top), int16_t(strings.back().end),
                int16_t(frets.back().end)};
    rect = out.rect;
    return true;
}
