/*
 * Decides whether a box of ink is a rest with one to four flags, with one test for each number of
 * flags. Each test first cuts solid rows off the bottom of the caller's box, then looks for the
 * flag heads from the top down and follows the stem from the bottom up. A missing part or a wrong
 * layout ends the test early with a score of 0. Otherwise the measures, taken in staff spaces or
 * as shares, are scored against a feature table, and the test passes above its own threshold. The
 * box stays cut even when the test fails.
 */
#include "recognition/symbols/RestRecognizer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// Height, width, non-full columns, non-line full rows, heads (height, width, fill), stem length
// and width.
constexpr TFuzzyFeature kEighth[] = {{0.84, 1.31, 1.034}, {0.57, 1.01, 0.926}, {0.93, 1.01, 1},
                                     {0.86, 1.01, 1},     {0.19, 1.83, 0.664}, {0.29, 0.93, 0.586},
                                     {0.7, 1.01, 1},      {0.39, 1.51, 1},     {-0.01, 0.456, 0.242}};
// Four measures of the whole box, then height, width and fill of the upper head and of the lower
// one, then stem length and width. SixteenthTest lists its values in this order and passes the
// count 12, so the table and that list must change together.
constexpr TFuzzyFeature kSixteenth[] = {
    {0.83, 1.245, 1.098}, {0.64, 1.01, 0.882}, {0.99, 1.01, 1},     {0.79, 1.01, 1},
    {0.46, 0.851, 0.625}, {0.39, 0.81, 0.567}, {0.732, 1.01, 0.865}, {0.39, 0.82, 0.631},
    {0.39, 0.973, 0.599}, {0.69, 1.01, 0.836}, {0.89, 1.91, 1.611},  {0.08, 0.41, 0.21}};
// Laid out like the sixteenth's table but with three heads, top, middle and lowest: 4 + 3 * 3 + 2
// = 15 entries.
constexpr TFuzzyFeature kThirtySecond[] = {
    {0.99, 1.31, 1.15},   {0.49, 0.91, 0.882},  {0.99, 1.01, 1},      {0.99, 1.01, 1},     {0.34, 0.76, 0.625},
    {0.434, 0.81, 0.567}, {0.732, 1.01, 0.865}, {0.34, 0.81, 0.625},  {0.434, 0.81, 0.567}, {0.732, 1.01, 0.865},
    {0.34, 0.76, 0.625},  {0.434, 0.81, 0.567}, {0.732, 1.01, 0.865}, {0.79, 1.31, 0.9},   {0.09, 0.41, 0.21}};
// The sixty-fourth rest: the thirty-second's measures with a fourth head (top, two middle, lowest).
constexpr TFuzzyFeature kSixtyFourth[] = {
    {0.99, 1.31, 1.15},   {0.49, 0.91, 0.882},  {0.99, 1.01, 1},      {0.99, 1.01, 1},      {0.34, 0.76, 0.625},
    {0.434, 0.81, 0.567}, {0.732, 1.01, 0.865}, {0.34, 0.81, 0.625},  {0.434, 0.81, 0.567}, {0.732, 1.01, 0.865},
    {0.34, 0.81, 0.625},  {0.434, 0.81, 0.567}, {0.732, 1.01, 0.865}, {0.34, 0.76, 0.625},  {0.434, 0.81, 0.567},
    {0.732, 1.01, 0.865}, {0.79, 1.31, 0.9},    {0.09, 0.41, 0.21}};

}  // namespace

// Stops at the first bottom row that is not over 85% black, so a full row higher up stays, and
// never cuts a box below three rows. In a box 20 wide a bottom row of 18 black pixels goes (1800 >
// 1700) and one of 17 stays.
void CRestRecognizer::CutFullRowsAtBottom(TRestBox& box) const {
    const auto full = [&](int32_t y) { return RowBlack(y, box.left, box.right) * 100 > 85 * box.Width(); };
    while (box.Height() > 3 && (full(box.bottom - 1) || full(box.bottom - 2) || full(box.bottom - 3)) &&
           full(box.bottom - 1))
        --box.bottom;
}

// The stem of a flagged rest, traced upward from the bottom row.
CRestRecognizer::TStem CRestRecognizer::TraceStem(const TRestBox& box) const {
    // The run under the centre of the previous row's run is followed upward until it turns white
    // or widens sharply, which is where a flag or head joins. Several start rows are tried from
    // the bottom up, since the lowest row may hold no run or one that leads nowhere.
    const int32_t s = m_space;
    const int32_t tolerance = m_q + 2;
    const int32_t retries = std::max(5, m_q + 2);
    TStem best;
    for (int32_t start = box.bottom - 1; start >= box.bottom - 1 - retries && start > box.top; --start) {
        int32_t st = 0, en = 0;
        if (!FirstRowRun(start, box.left, box.right, st, en)) continue;
        int32_t rows = 1, sum = en - st, stop = start - 1;
        int32_t lastLeft = st;
        for (int32_t y = start - 1; y >= box.top; --y) {
            const int32_t centre = (st + en) / 2;
            int32_t ns = 0, ne = 0;
            if (!RowRun(centre, y, ns, ne)) {
                // Past a single broken row once the stem is long.
                if (double(start - y) / s >= 1.5 && RowRun(centre, y - 1, ns, ne)) continue;
                stop = y;
                break;
            }
            // Clipped to the box before widths are compared, so that ink running on beyond the box
            // does not look like a joining flag.
            ns = std::max(ns, box.left), ne = std::min(ne, box.right);
            const int32_t previous = en - st, width = ne - ns;
            const double mean = double(sum) / rows;
            // From a run 3 wide, 6 ends the stem by doubling; from 5 wide, 9 ends it (9 > 1.6 *
            // 5). The comparison with the mean, used after five rows, catches a stem that widens a
            // little on each row and so passes the row-to-row limits.
            if (width > previous + tolerance || width >= 2 * previous || (previous > 4 && width > 1.6 * previous) ||
                (rows > 5 && width > 2 * mean)) {
                stop = y;
                break;
            }
            st = ns, en = ne;
            lastLeft = ns;
            sum += width;
            ++rows;
            stop = y - 1;
        }
        TStem stem;
        // Here stop is the first row above the stem, so start 100 and stop 70 mean 30 rows, or 1.5
        // staff spaces at s = 20. A bridged broken row counts in the length but not in the mean
        // width.
        stem.length = double(start - stop) / s;
        stem.width = double(sum) / rows / s;
        stem.top = stop + 1;
        stem.left = lastLeft;
        // The lowest start that gives an acceptable stem wins, even if a higher one would give a
        // longer stem. When none does, the longest attempt comes back, so callers must still check
        // Found().
        if (stem.Found()) return stem;
        if (stem.length > best.length) best = stem;
    }
    return best;
}

// A flag head in rows [top, top + rows) and columns [box.left, right).
CRestRecognizer::THead CRestRecognizer::FindHead(const TRestBox& box, int32_t top, int32_t rows, int32_t right) const {
    // The head's left edge is the first column at least half black within the searched rows; its
    // rows and its width are then measured from that edge. Each failure returns the default THead,
    // which callers detect with Found().
    THead head;
    const int32_t s = m_space;
    top = std::max(top, box.top);
    const int32_t bottom = std::min(top + rows, box.bottom);
    if (bottom <= top || right <= box.left) return head;
    int32_t left = -1;
    for (int32_t x = box.left; x < right; ++x)
        if (2 * ColumnBlack(x, top, bottom) >= bottom - top) {
            left = x;
            break;
        }
    if (left < 0) return head;
    // The head's columns reach at most a staff space from its left edge; its rows are those with
    // ink there, from the region's first such row on.
    const int32_t reach = std::min(right, left + s);
    int32_t headTop = -1, headBottom = -1, headRight = left + 1;
    std::vector<int32_t> widths;
    // The searched rows only limit where the head may begin: once begun, it runs on down to the
    // first row without ink, the box's bottom or m_limit rows. Ink is looked for only in the left
    // half staff space, so a flag trailing off to the right does not prolong the head.
    for (int32_t y = top; y < box.bottom && (headTop < 0 || y - headTop < m_limit); ++y) {
        const bool ink = RowBlack(y, left, std::min(reach, left + std::max(2, s / 2))) > 0;
        if (!ink) {
            if (headTop >= 0) break;
            if (y >= bottom) break;
            continue;
        }
        if (headTop < 0) headTop = y;
        headBottom = y + 1;
        int32_t st = 0, en = 0;
        if (FirstRowRun(y, left, reach, st, en)) widths.push_back(en - left);
    }
    if (headTop < 0) return head;
    // The flag leaves the ball along a few of its rows: the ball's width is that of most rows.
    if (!widths.empty()) {
        // With ten rows, index 6 is taken: if seven rows are 8 wide and three reach 20 along the
        // flag, the head is 8 wide.
        std::sort(widths.begin(), widths.end());
        headRight = left + std::max<int32_t>(1, widths[widths.size() * 3 / 5]);
    }
    head.box = {left, headTop, headRight, headBottom};
    int64_t black = 0;
    for (int32_t y = headTop; y < headBottom; ++y) black += RowBlack(y, left, headRight);
    const int64_t area = int64_t(head.box.Width()) * head.box.Height();
    head.height = double(head.box.Height()) / s;
    head.width = double(head.box.Width()) / s;
    // A head larger than m_limit in either direction gets fill 0 instead of a ratio, as does one
    // with no area, which also avoids dividing by zero.
    head.fill = area == 0 || head.box.Width() > m_limit || head.box.Height() > m_limit ? 0 : double(black) / area;
    return head;
}

// Expects one head at the upper left and a thinner, longer stem that starts near the head's
// bottom.
bool CRestRecognizer::EighthTest(TRestBox& box, double& score) {
    const int32_t s = m_space;
    score = 0;
    CutFullRowsAtBottom(box);
    // Ink below an empty row, three rows at most, is not the rest's.
    for (int32_t y = box.bottom - 4; y < box.bottom; ++y)
        if (y > box.top && RowBlack(y, box.left, box.right) == 0) {
            box.bottom = y;
            break;
        }
    const int32_t fifth = box.Height() / 5;
    for (int32_t i = 0; i < fifth; ++i)
        if (RowBlack(box.top + i, box.left, box.right) < 0.2 * s) box.top = box.top + i;
    // Empty rows are counted over a box a fifth wider to the right, so a row whose ink lies just
    // outside the box is not taken for a gap. At height 40, four empty rows refuse the box; below
    // height 10 the limit is 0 and the check is skipped.
    const int32_t widened = box.right + int32_t(0.2 * box.Width());
    int32_t empty = 0;
    for (int32_t y = box.top; y < box.bottom; ++y)
        if (RowBlack(y, box.left, widened) == 0) ++empty;
    if (empty >= box.Height() / 10 && box.Height() / 10 > 0) return false;
    if (box.Height() <= s || !ColumnProfileCheck(box)) return false;
    // Only about the left 55% of the columns are searched, so the stem on the right is not taken
    // for the head: in a box 20 wide, the first 11 columns.
    const THead head = FindHead(box, box.top, int32_t(0.7 * s), box.right - int32_t(0.45 * box.Width()));
    const TStem stem = TraceStem(box);
    if (!head.Found() || !stem.Found()) return false;
    // One-sided on purpose of the measure: a stem that reaches up into the head's rows gives a
    // negative distance and passes, while a gap of more than half a staff space fails.
    if (stem.top - head.box.bottom > s / 2) return false;
    if (stem.width >= head.width || stem.length <= head.height) return false;
    if (head.box.right < stem.left - 2) return false;
    // For a box starting at or below the last staff line, a first or second row over 90% black
    // means a solid bar rather than a flag head.
    if (box.top >= m_lines.y[m_lines.lineCount - 1])
        for (int32_t y = box.top; y < box.top + 2; ++y)
            if (RowBlack(y, box.left, box.right) > 0.9 * box.Width()) return false;
    // Same order as kEighth. The height is divided by two flag steps of 0.85 staff space, so at s
    // = 20 a box 34 high gives 1.0. The other tests divide by 3, 4 and 5 such steps.
    const double values[] = {double(box.Height()) / (2 * 0.85 * s),
                             RestWidthFeature(box, s),
                             NonFullColumnsShare(box),
                             NonLineFullRowsShare(box),
                             head.height,
                             head.width,
                             head.fill,
                             stem.length,
                             stem.width};
    score = FuzzyScore(kEighth, values, 9);
    m_features.eighth = score;
    return score > 0.87;
}

bool CRestRecognizer::SixteenthTest(TRestBox& box, double& score) {
    const int32_t s = m_space;
    score = 0;
    CutFullRowsAtBottom(box);
    if (box.Height() <= s) return false;
    THead upper = FindHead(box, box.top, int32_t(0.7 * s), box.right);
    // The half-black column check depends on which rows are searched, so moving the search down
    // one row can find a head under a ragged top row.
    if (!upper.Found()) upper = FindHead(box, box.top + 1, int32_t(0.7 * s), box.right);
    int32_t lowerTop = box.top + s;
    THead lower = FindHead(box, lowerTop, int32_t(0.6 * s), box.right);
    if (lower.Found() && upper.Found() && lower.box.top == upper.box.top)
        lower = FindHead(box, lowerTop + s, int32_t(0.6 * s), box.right);
    const TStem stem = TraceStem(box);
    if (!upper.Found() || !lower.Found() || !stem.Found()) return false;
    // The width difference must stay under half the wider head: 10 and 6 pass (8 < 10), 10 and 5
    // do not (10 >= 10).
    if (std::abs(upper.box.Width() - lower.box.Width()) * 2 >= std::max(upper.box.Width(), lower.box.Width()))
        return false;
    // Going down, the heads keep their left edge or step to the left, as the stem leans.
    if (upper.box.left < lower.box.left) return false;
    // Unlike the eighth's check, this one works both ways: the stem may end neither far below the
    // lower head nor far above its bottom.
    if (std::abs(stem.top - lower.box.bottom) > s / 2) return false;
    if (stem.width >= lower.width || stem.length <= lower.height) return false;
    const double values[] = {double(box.Height()) / (3 * 0.85 * s),
                             RestWidthFeature(box, s),
                             NonFullColumnsShare(box),
                             NonLineFullRowsShare(box),
                             upper.height,
                             upper.width,
                             upper.fill,
                             lower.height,
                             lower.width,
                             lower.fill,
                             stem.length,
                             stem.width};
    score = FuzzyScore(kSixteenth, values, 12);
    m_features.sixteenth = score;
    return score > 0.85;
}

// The sixteenth's scheme with three heads, but without its checks of head widths, left edges and
// stem proportions. Those measures count only through the score.
bool CRestRecognizer::ThirtySecondTest(TRestBox& box, double& score) {
    const int32_t s = m_space;
    score = 0;
    CutFullRowsAtBottom(box);
    if (box.Height() <= 2 * s) return false;
    THead top = FindHead(box, box.top, int32_t(0.7 * s), box.right);
    if (!top.Found()) top = FindHead(box, box.top + 1, int32_t(0.7 * s), box.right);
    THead middle = FindHead(box, box.top + s, int32_t(0.6 * s), box.right);
    if (middle.Found() && top.Found() && middle.box.top == top.box.top)
        middle = FindHead(box, box.top + 2 * s, int32_t(0.6 * s), box.right);
    THead lowest = FindHead(box, box.top + 2 * s, int32_t(0.6 * s), box.right);
    if (lowest.Found() && middle.Found() && lowest.box.top == middle.box.top)
        lowest = FindHead(box, box.top + 3 * s, int32_t(0.6 * s), box.right);
    const TStem stem = TraceStem(box);
    if (!top.Found() || !middle.Found() || !lowest.Found() || !stem.Found()) return false;
    // Tighter than the sixteenth's half staff space: at s = 20 the stem's top may be at most 7
    // rows from the lowest head's bottom.
    if (std::abs(stem.top - lowest.box.bottom) > 0.3 * s + 1) return false;
    const double values[] = {double(box.Height()) / (4 * 0.85 * s),
                             RestWidthFeature(box, s),
                             NonFullColumnsShare(box),
                             NonLineFullRowsShare(box),
                             top.height,
                             top.width,
                             top.fill,
                             middle.height,
                             middle.width,
                             middle.fill,
                             lowest.height,
                             lowest.width,
                             lowest.fill,
                             stem.length,
                             stem.width};
    score = FuzzyScore(kThirtySecond, values, 15);
    m_features.thirtySecond = score;
    return score > 0.88;
}

// Carries the thirty-second's checks over to four heads, so the box must be more than three staff
// spaces high.
bool CRestRecognizer::SixtyFourthTest(TRestBox& box, double& score) {
    const int32_t s = m_space;
    score = 0;
    CutFullRowsAtBottom(box);
    if (box.Height() <= 3 * s) return false;
    // Four heads a staff space apart from the top; a region whose head is the one above moves down.
    THead heads[4];
    heads[0] = FindHead(box, box.top, int32_t(0.7 * s), box.right);
    if (!heads[0].Found()) heads[0] = FindHead(box, box.top + 1, int32_t(0.7 * s), box.right);
    for (int i = 1; i < 4; ++i) {
        heads[i] = FindHead(box, box.top + i * s, int32_t(0.6 * s), box.right);
        if (heads[i].Found() && heads[i - 1].Found() && heads[i].box.top == heads[i - 1].box.top)
            heads[i] = FindHead(box, box.top + (i + 1) * s, int32_t(0.6 * s), box.right);
    }
    const TStem stem = TraceStem(box);
    for (const THead& head : heads)
        if (!head.Found()) return false;
    if (!stem.Found() || std::abs(stem.top - heads[3].box.bottom) > 0.3 * s + 1) return false;
    std::vector<double> values = {double(box.Height()) / (5 * 0.85 * s), RestWidthFeature(box, s), NonFullColumnsShare(box),
                                  NonLineFullRowsShare(box)};
    // Appended from the top head to the lowest, which gives 4 + 4 * 3 + 2 = 18 values in the order
    // of kSixtyFourth.
    for (const THead& head : heads) values.insert(values.end(), {head.height, head.width, head.fill});
    values.insert(values.end(), {stem.length, stem.width});
    score = FuzzyScore(kSixtyFourth, values.data(), int(values.size()));
    m_features.sixtyFourth = score;
    return score > 0.88;
}
