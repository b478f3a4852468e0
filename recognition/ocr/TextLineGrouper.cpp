/*
 * Turns the ink of one image into text lines, in stages that pass a single working list,
 * m_components, from one to the next. Run fills the list, drops specks, filters by region, joins
 * dots to their glyphs, cuts the rest into columns and then lets NextLine draw lines from each
 * column until it is empty. The order matters: the sort by top made while filtering lets the
 * joining step stop its searches early, and the mean height used for columns and lines is taken
 * after specks and loose dots are gone. Image and regions must be set before Run.
 */
#include "recognition/ocr/TextLineGrouper.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "recognition/classify/Image.h"

namespace {

constexpr int32_t kMinComponentArea = 9;
constexpr int32_t kNearRows = 100;     // the farthest a dot or accent lies from its glyph
constexpr int32_t kSideSlack = 5;      // how far a dot may stick out sideways
constexpr int32_t kLineTopBand = 8;    // rows below the topmost top that measure a line
constexpr size_t kLineSample = 100;
constexpr int32_t kMeasuredLine = 8;   // components needed to trust the measured line height
// The narrowest gap between two columns: in mean heights, and in pixels (noise lowers the mean).
constexpr int64_t kGutterHeights = 2;
constexpr int64_t kMinGutter = 16;
// A column taller than this many mean heights holds more than one line.
constexpr int64_t kColumnLineHeights = 2;

}  // namespace

void CTextLineGrouper::SetImage(std::unique_ptr<CImage> image) { m_image = std::move(image); }

// Judges the bounding box, not the ink in it: a box of 2 by 4 is dropped, one of 3 by 3 stays.
bool CTextLineGrouper::IsTinyComponent(const CGlyphComponent& component) {
    return int64_t(component.width) * component.height < kMinComponentArea;
}

// A dot is a nearly square box filled with ink. The answer is kept in dotState (0 no, 1 yes,
// anything else not yet judged), as the joining step asks about the same component many times.
bool CTextLineGrouper::IsDot(CGlyphComponent& c) const {
    if (c.dotState == 0 || c.dotState == 1) return c.dotState == 1;
    // Set before the tests, so that every early return below leaves "no" as the remembered answer.
    c.dotState = 0;
    if (c.width <= 0 || c.height <= 0) return false;
    const double ratio = double(c.width) / c.height;
    const bool large = std::max(c.width, c.height) >= 10;
    // Small boxes get more play, as one pixel changes their ratio a lot: 3 by 4 (0.75) passes, 9
    // by 12 with the same ratio does not.
    if (large ? ratio < 0.8 || ratio > 1.2 : ratio < 0.65 || ratio > 1.4) return false;
    const int64_t imageHeight = m_image ? m_image->GetHeight() : 0;
    if (int64_t(c.y) + c.height > imageHeight + m_verticalOffset - 2) return false;
    // The rim is left out of the ink count, since the corners of a round dot are blank. A 6 by 6
    // box is judged by its inner 2 by 2 pixels, where one blank pixel (0.75) already fails the 0.9
    // below.
    const int32_t m = c.width > 4 && c.height > 4 ? 2 : c.width > 2 && c.height > 2 ? 1 : 0;
    const CImage* image = c.GetImage();
    if (!image) return false;
    int64_t ink = 0;
    for (int32_t y = m; y <= c.height - m - 1; ++y)
        for (int32_t x = m; x <= c.width - m - 1; ++x)
            if (!image->GetPixel(x, y)) ++ink;
    const int64_t area = int64_t(c.height - 2 * m) * (c.width - 2 * m);
    if (area <= 0 || double(ink) / double(area) < 0.9) return false;
    c.dotState = 1;
    return true;
}

// Two dots side by side, as over an umlaut. Only r lying lower than q is tested, so q must be the
// one with the higher top, which the sorted list gives. For dots 4 high the tops may differ by 1
// row and the sideways distance may reach 7; dots that share columns are no pair.
bool CTextLineGrouper::IsDotPair(CGlyphComponent& q, CGlyphComponent& r) const {
    if (!IsDot(q) || !IsDot(r)) return false;
    const int32_t h = std::min(q.height, r.height);
    if (!(r.y - q.y < 0.5 * h)) return false;
    if (r.x > q.Right()) return r.x - q.Right() < 2 * h;
    if (q.x > r.Right()) return q.x - r.Right() < 2 * h;
    return false;
}

void CTextLineGrouper::FilterByRegions() {
    std::stable_sort(m_components.begin(), m_components.end(),
                     [](const CGlyphComponent& a, const CGlyphComponent& b) { return a.y < b.y; });
    // The sort above is done even without regions, because MergeDotsAndAccents depends on it.
    if (m_regions.empty()) return;
    size_t region = 0;
    CGlyphComponentList kept;
    for (const CGlyphComponent& c : m_components) {
        if (c.y > m_regions[region].bottom) ++region;
        // Components come by rising top, so once one has passed the last region, no later one can
        // fit.
        if (region >= m_regions.size()) break;
        const TRect& r = m_regions[region];
        // A component must lie wholly within the region's rows; one that crosses the border is
        // dropped. Columns are not compared.
        if (c.y >= r.top && c.Bottom() <= r.bottom) kept.push_back(c);
    }
    m_components = std::move(kept);
}

// The first pass notes in belowGap how near the closest component lies that spans p from below.
// The second joins pairs of components, the upper one q taking in the lower one r, with these gaps
// deciding which neighbour a dot belongs to.
void CTextLineGrouper::MergeDotsAndAccents() {
    CGlyphComponentList& list = m_components;
    // Components are sorted by top, so once a component lies too far below, every later one does.
    for (size_t i = 0; i < list.size(); ++i) {
        CGlyphComponent& p = list[i];
        for (size_t j = i + 1; j < list.size(); ++j) {
            const CGlyphComponent& q = list[j];
            const int64_t d = int64_t(q.y) - p.Bottom();
            if (d > kNearRows) break;
            if (q.x <= p.x && p.Right() <= int64_t(q.Right()) + kSideSlack)
                p.belowGap = int32_t(std::min<int64_t>(p.belowGap, d));
        }
    }
    for (size_t i = 0; i < list.size(); ++i) {
        for (size_t j = i + 1; j < list.size(); ++j) {
            CGlyphComponent& q = list[i];
            CGlyphComponent& r = list[j];
            // Negative when r starts above q's bottom, so the sign tells a mark below q from one
            // beside or inside it.
            const int64_t D = int64_t(r.y) - q.Bottom();
            if (D > kNearRows) break;
            // r has a much taller neighbour on its left. Its distance is kept so that a dot nearer
            // to that neighbour than to the glyph under it is not given to the glyph.
            if (r.x > q.x && r.y < q.Bottom() && q.y < int64_t(r.y) - r.height)
                r.leftGap = int32_t(std::min<int64_t>(r.leftGap, int64_t(r.x) - q.Right()));
            // Something that spans q lies nearer below it than r does.
            if (D > q.belowGap) continue;
            bool merge = false;
            if (IsDotPair(q, r)) {
                q.Merge(r);
                q.accent = 0;
                // The joined pair stays a component of its own. The letter under it, at least
                // partly more than twice as high, only records in accent how many rows above its
                // top the pair starts.
                for (size_t k = j + 1; k < list.size(); ++k) {
                    CGlyphComponent& s = list[k];
                    const int64_t d = int64_t(s.y) - q.Bottom();
                    if (d > 0 && q.x >= int64_t(s.x) - kSideSlack && q.Right() <= int64_t(s.Right()) + kSideSlack &&
                        d < s.height / 2 && d < q.leftGap && d < 3 * int64_t(q.height) &&
                        2 * int64_t(q.height) < s.height) {
                        s.accent = s.y - q.y;
                        break;
                    }
                }
                list.erase(list.begin() + std::ptrdiff_t(j));
                break;
            }
            if (D > 0) {
                // The dot of an "i": for a stem 24 high and a dot 4 high, the gap must stay under
                // 12 rows by both height limits.
                const bool above = q.x >= r.x && q.Right() <= int64_t(r.Right()) + kSideSlack && D < r.height / 2 &&
                                   D < q.leftGap && D < 3 * int64_t(q.height) && 2 * int64_t(q.height) < r.height;
                // The mirrored case, a dot under a taller glyph as in "!".
                const bool below = !above && r.x >= int64_t(q.x) - kSideSlack &&
                                   r.Right() <= int64_t(q.Right()) + kSideSlack && D < q.height / 2 &&
                                   D < r.belowGap && D < 3 * int64_t(r.height) && 2 * int64_t(r.height) < q.height;
                if (above)
                    merge = IsDot(q);
                else if (below)
                    merge = IsDot(r);
                else
                    merge = q.x >= int64_t(r.x) - kSideSlack && q.Right() <= int64_t(r.Right()) + kSideSlack &&
                            D < 2 * int64_t(r.height) && IsDot(r) && IsDot(q);
            } else if (D < 0) {
                // r starts inside q's rows and keeps within its columns: a dot enclosed by the
                // glyph's box.
                merge = r.x >= q.x && r.Right() <= q.Right() && q.height > -D && IsDot(r);
            }
            if (merge) {
                q.Merge(r);
                // Erasing shifts the entries after j, so the inner loop ends here and the outer
                // one goes on with the next component.
                list.erase(list.begin() + std::ptrdiff_t(j));
                break;
            }
        }
    }
}

// Measures the line from the components near the topmost top, then walks to the right from its
// first component. Each call on a list that is not empty removes at least one component, which is
// what ends the loop in Run.
CGlyphComponentList CTextLineGrouper::NextLine(int32_t meanHeight) {
    CGlyphComponentList line;
    CGlyphComponentList& list = m_components;
    if (list.empty()) return line;
    int32_t t = list[0].y;
    for (const CGlyphComponent& c : list) t = std::min(t, c.y);
    double sumTop = 0, sumBottom = 0;
    int32_t n = 0;
    for (const CGlyphComponent& c : list) {
        if (size_t(n) >= kLineSample) break;
        // The topmost component itself passes this test, so n is at least 1 for the divisions
        // below.
        if (int64_t(c.y) >= int64_t(t) + kLineTopBand) continue;
        sumTop += c.y;
        sumBottom += c.Bottom();
        ++n;
    }
    const double T = sumTop / n, B = sumBottom / n;
    const int64_t h = int64_t(std::trunc(B - T + 0.5));
    int64_t L, s;
    if (n >= kMeasuredLine) {
        L = h;
        s = int64_t(std::trunc(B + 0.5));
    } else {
        // Too few samples to trust alone, so the measured height is averaged with the mean: 19
        // measured and a mean of 25 give 22, and with tops at 100 the limit s is 122.
        L = (h + meanHeight) / 2;
        s = int64_t(std::trunc(T + double(L) + 0.5));
    }
    auto middle = [](const CGlyphComponent& c) { return int64_t(c.y) + c.height / 2; };
    size_t first = list.size();
    for (size_t i = 0; i < list.size(); ++i)
        if (middle(list[i]) <= s && (first == list.size() || list[i].x < list[first].x)) first = i;
    if (first == list.size()) {
        // No component has its middle above the limit: the topmost starts the line, so that no
        // text is left behind.
        first = 0;
        for (size_t i = 1; i < list.size(); ++i)
            if (list[i].y < list[first].y) first = i;
    }
    // The line's running middle, against which each further component is held.
    int64_t m = int64_t(std::trunc((T + B) * 0.5 + 0.5));
    int32_t cursor = list[first].x;
    line.push_back(list[first]);
    list.erase(list.begin() + std::ptrdiff_t(first));
    for (;;) {
        size_t next = list.size();
        for (size_t i = 0; i < list.size(); ++i)
            if (middle(list[i]) - m < (3 * L) / 4 && list[i].x >= cursor &&
                (next == list.size() || list[i].x < list[next].x))
                next = i;
        if (next == list.size()) break;
        const CGlyphComponent& c = list[next];
        cursor = c.x;
        // The middle follows a slanting line by a quarter of each step: from 100, a component
        // centred at 108 moves it to 102. Dots and other small marks do not pull it.
        if (!(c.width <= 5 && c.height <= L / 2)) m = (c.height / 2 + int64_t(c.y) + 3 * m) / 4;
        line.push_back(c);
        list.erase(list.begin() + std::ptrdiff_t(next));
    }
    return line;
}

void CTextLineGrouper::Run() {
    m_lines.clear();
    m_components = m_image ? ExtractComponents(*m_image) : CGlyphComponentList();
    std::erase_if(m_components, IsTinyComponent);
    FilterByRegions();
    MergeDotsAndAccents();
    int64_t sum = 0;
    for (const CGlyphComponent& c : m_components) sum += c.height;
    // Taken over all columns before they are parted, so that each is cut by the same measure.
    const int32_t meanHeight = m_components.empty() ? 0 : int32_t(sum / int64_t(m_components.size()));
    // Each column is cut into lines on its own, the leftmost first.
    for (CGlyphComponentList& column : SplitColumns(meanHeight)) {
        // NextLine draws from m_components, so each column takes its turn there.
        m_components = std::move(column);
        for (;;) {
            CGlyphComponentList line = NextLine(meanHeight);
            if (line.empty()) break;
            // The line keeps a pointer to this grouper, which must therefore outlive it.
            m_lines.push_back(std::make_unique<CComponentLine>(std::move(line), this));
        }
    }
}

// Sweeps the components' column spans from left to right and cuts where the next span starts far
// enough beyond everything before it. With a mean height of 12 the gap must be 24 columns; with 5,
// the minimum of 16 holds.
std::vector<CGlyphComponentList> CTextLineGrouper::SplitColumns(int32_t meanHeight) {
    std::vector<CGlyphComponentList> columns;
    if (m_components.empty()) return columns;
    // The gutters: wide gaps that no component's columns cross.
    const int64_t gutter = std::max(kMinGutter, kGutterHeights * int64_t(meanHeight));
    std::vector<std::pair<int64_t, int64_t>> spans;
    for (const CGlyphComponent& c : m_components) spans.push_back({c.x, int64_t(c.x) + c.width});
    std::sort(spans.begin(), spans.end());
    std::vector<int64_t> cuts;
    int64_t end = spans[0].second;
    for (const auto& [left, right] : spans) {
        if (left - end >= gutter) cuts.push_back(left);
        // The farthest right so far, as a short span may lie under a wide one that reaches beyond
        // it.
        end = std::max(end, right);
    }
    std::vector<size_t> columnOf;
    std::vector<std::pair<int64_t, int64_t>> rows(cuts.size() + 1, {INT64_MAX, INT64_MIN});
    for (const CGlyphComponent& c : m_components) {
        // The number of cuts at or left of the component is its column; the component that starts
        // at a cut belongs to the right side.
        const size_t k = size_t(std::upper_bound(cuts.begin(), cuts.end(), int64_t(c.x)) - cuts.begin());
        columnOf.push_back(k);
        rows[k].first = std::min<int64_t>(rows[k].first, c.y);
        rows[k].second = std::max<int64_t>(rows[k].second, c.Bottom());
    }
    // Only columns of several lines each are read one after the other; one line with wide gaps
    // (a title beside a composer's name) stays one line.
    const bool severalLines = std::all_of(rows.begin(), rows.end(), [&](const std::pair<int64_t, int64_t>& r) {
        return r.second - r.first + 1 > kColumnLineHeights * int64_t(meanHeight);
    });
    // A single column too low for several lines keeps the whole region together.
    if (!severalLines) {
        columns.push_back(std::move(m_components));
        m_components.clear();
        return columns;
    }
    columns.resize(rows.size());
    for (size_t i = 0; i < m_components.size(); ++i) columns[columnOf[i]].push_back(std::move(m_components[i]));
    m_components.clear();
    return columns;
}
