#include "recognition/symbols/RestRecognizer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <utility>
#include <vector>

namespace {

// The quarter rest's features: height, width, non-line full rows, non-full columns, f168, f184,
// f120, f128, f152, f160, f136, f144, f200.
constexpr TFuzzyFeature kQuarter[] = {
    {0.79, 1.432, 1.16},  {0.526, 1.006, 0.91}, {0.923, 1.01, 0.999}, {0.69, 1.01, 0.98},  {0.133, 0.843, 0.429},
    {0.699, 1.725, 1.274}, {0.022, 0.615, 0.374}, {0.601, 1.288, 1.001}, {-0.01, 0.43, 0.24}, {-0.01, 0.724, 0.271},
    {0.01, 0.524, 0.313}, {0.305, 1.14, 0.725},  {1, 0, 0.2}};
constexpr int kQuarterFeatures = int(std::size(kQuarter));
// f152 and f160, which measure the staff line crossing the rest above its hook.
constexpr int kF152 = 8, kF160 = 9;

}  // namespace

double CRestRecognizer::NonFullColumnsShare(const TRestBox& box) const {
    if (box.Width() <= 0) return 0;
    int32_t full = 0;
    for (int32_t x = box.left; x < box.right; ++x)
        if (ColumnBlack(x, box.top, box.bottom) >= box.Height()) ++full;
    return 1 - double(full) / box.Width();
}

double CRestRecognizer::NonLineFullRowsShare(const TRestBox& box) const {
    if (box.Height() <= 0) return 0;
    int32_t full = 0;
    for (int32_t y = box.top; y < box.bottom; ++y)
        if (RowBlack(y, box.left, box.right) >= box.Width() && !IsLineRow(y, 0.3 * m_space)) ++full;
    return 1 - double(full) / box.Height();
}

bool CRestRecognizer::ColumnProfileCheck(const TRestBox& box) const {
    const int32_t s = m_space;
    const int32_t jump = s > 19 ? int32_t(0.75 * s) : s;
    int32_t previous = -1, low = 0, high = 0, rises = 0;
    bool fell = false;
    // A column's value is its black pixels off the staff lines: its runs through the box, each less
    // the line rows it covers, counted once for the box's rows.
    const std::vector<std::pair<int32_t, int32_t>> lineRows = LineRowSpans(box.top, box.bottom, 0.3 * s);
    for (int32_t x = box.left; x < box.right; ++x) {
        int32_t v = ColumnBlack(x, box.top, box.bottom);
        for (const auto& [from, to] : lineRows) v -= ColumnBlack(x, from, to);
        if (previous >= 0 && std::abs(v - previous) > jump) return false;
        if (previous < 0) {
            low = high = v;
        } else {
            if (high - v > 0.3 * s) fell = true, low = v;
            low = std::min(low, v);
            if (fell && v - low > 0.3 * s) {
                ++rises;
                fell = false;
                high = v;
            }
            high = std::max(high, v);
        }
        previous = v;
    }
    return rises <= 1;
}

bool CRestRecognizer::QuarterTest(TRestBox& box, double& score) {
    const TRestBox incoming = box;
    if (!QuarterShape(box, score)) {
        if (score < 0.7 || score > 0.835) return false;
        box = incoming;
        if (!QuarterShape(box, score)) return false;
    }
    return true;
}

bool CRestRecognizer::QuarterShape(TRestBox& box, double& score) {
    const int32_t s = m_space;
    score = 0;
    // Ledger or staff lines across the top.
    int32_t bridged = 0;
    for (int32_t y = box.top; y < box.bottom && bridged <= 2;) {
        int32_t st = 0, en = 0;
        if (RowRun(box.left, y, st, en) && st <= box.left && en >= box.right) {
            box.top = y + 1;
            bridged = 0;
        } else {
            ++bridged;
        }
        ++y;
    }
    if (box.Height() <= s) return false;
    if (!ColumnProfileCheck(box)) return false;
    const int32_t h = box.Height(), w = box.Width();
    int32_t emptyRows = 0;
    for (int32_t y = box.top; y < box.bottom; ++y)
        if (RowBlack(y, box.left, box.right) == 0) ++emptyRows;
    if (emptyRows > 0 && emptyRows > 0.05 * h) return false;
    while (box.bottom > box.top + s && 2 * RowBlack(box.bottom - 1, box.left, box.right) >= w) --box.bottom;
    const int32_t rows = box.Height();
    if (rows <= s) return false;
    // Two thin upright strokes inked through two thirds of the rows, a third to two thirds of a
    // space apart, are a sharp's: a quarter rest's zigzag has no such pair.
    std::vector<int32_t> strokes;  // the centres of the thin tall column runs, doubled
    int32_t run = 0;
    for (int32_t x = box.left; x <= box.right; ++x) {
        if (x < box.right && 3 * ColumnBlack(x, box.top, box.bottom) >= 2 * rows) {
            ++run;
            continue;
        }
        if (run > 0 && run <= std::max(2, int32_t(0.3 * s))) strokes.push_back(2 * x - run - 1);
        run = 0;
    }
    for (size_t i = 1; i < strokes.size(); ++i) {
        const int32_t apart = strokes[i] - strokes[i - 1];
        if (3 * apart >= 2 * s && 3 * apart <= 4 * s) return false;
    }
    std::vector<int32_t> counts(size_t(rows), 0);
    for (int32_t i = 0; i < rows; ++i) counts[size_t(i)] = RowBlack(box.top + i, box.left, box.right);
    const int32_t centre = (box.left + box.right) / 2;
    // f120, f128: the widest row in the lower part whose run through the centre is short.
    int32_t row120 = -1, count120 = -1;
    for (int32_t i = rows - 1; i >= int32_t(1.5 * s); --i) {
        int32_t st = 0, en = 0;
        const bool black = RowRun(centre, box.top + i, st, en);
        const int32_t run = black ? en - st : 0;
        if (run < 1.3 * s && counts[size_t(i)] > count120) count120 = counts[size_t(i)], row120 = i;
    }
    if (row120 < 0) return false;
    // f152, f160: the widest row of the staff space above it, from the band's top, and how much
    // wider or narrower it is than the lower one.
    const int32_t band = std::max(0, row120 - s);
    int32_t row152 = band, count152 = -1;
    for (int32_t i = band; i < row120; ++i)
        if (counts[size_t(i)] > count152) count152 = counts[size_t(i)], row152 = i;
    if (count152 < 0) count152 = count120;
    // f136, f144: the hook below it, the widest row whose first run is short. A staff line across
    // the whole box is no row of the hook (a turned page brings one into the band a row or two
    // earlier than on its level neighbours).
    int32_t row136 = row120, count136 = 0;
    for (int32_t i = row120; i < rows - int32_t(0.3 * s); ++i) {
        if (counts[size_t(i)] >= w && IsLineRow(box.top + i, 0.3 * s)) continue;
        int32_t st = 0, en = 0;
        if (!FirstRowRun(box.top + i, box.left, box.right, st, en)) continue;
        if (en - st < 1.3 * s && counts[size_t(i)] > count136) count136 = counts[size_t(i)], row136 = i;
    }
    // f168, f184: where the column maximum lies, and its size.
    int32_t maxColumn = 0, lastMax = 0;
    for (int32_t x = box.left; x < box.right; ++x) {
        const int32_t v = ColumnBlack(x, box.top, box.bottom);
        if (v >= maxColumn) maxColumn = v, lastMax = x - box.left;
    }
    // f200: the longest thin upright stroke reaching the middle row.
    int32_t longest = 0;
    {
        int32_t runLeft = -1, runRight = -1, stretch = 0, stretchStart = 0;
        const int32_t move = std::max(1, int32_t(0.05 * s));
        for (int32_t i = 0; i < rows; ++i) {
            const int32_t y = box.top + i;
            int32_t st = 0, en = 0;
            bool found = false;
            if (runLeft >= 0 && RowRun((runLeft + runRight) / 2, y, st, en)) found = true;
            else found = FirstRowRun(y, box.left, box.right, st, en);
            const bool thin = found && en - st <= 0.3 * s;
            const bool steady = found && runLeft >= 0 && std::abs(st - runLeft) <= move && std::abs(en - runRight) <= move;
            if (thin && steady) {
                ++stretch;
            } else {
                stretch = thin ? 1 : 0;
                stretchStart = i;
            }
            if (stretch > 0 && stretchStart <= rows / 2 && stretchStart + stretch > rows / 2)
                longest = std::max(longest, stretch);
            if (found) runLeft = st, runRight = en;
            else runLeft = runRight = -1;
        }
    }
    const double f200 = double(longest) / s;
    if (f200 > 1) return false;
    const double values[kQuarterFeatures] = {double(rows) / (3 * 0.85 * s),
                                             RestWidthFeature(box, s),
                                             NonLineFullRowsShare(box),
                                             NonFullColumnsShare(box),
                                             double(lastMax) / s,
                                             double(maxColumn) / (2.0 * s),
                                             double(rows - row120) / (2.0 * s),
                                             double(count120) / s,
                                             double(row152 - band) / (2.0 * s),
                                             double(std::abs(count152 - count120)) / s,
                                             double(rows - row136) / (2.0 * s),
                                             double(count136) / s,
                                             f200};
    // f152 and f160 find the staff line that crosses a rest in the stave above its hook. A rest
    // set beyond the stave (a second voice's, above or below it) has no line in that band, and its
    // hook's own upper rows measure there instead: the two are left out of its score.
    bool lineAboveHook = false;
    for (int32_t i = band; i < row120 && !lineAboveHook; ++i) lineAboveHook = IsLineRow(box.top + i, 0.3 * s);
    if (lineAboveHook) {
        score = FuzzyScore(kQuarter, values, kQuarterFeatures);
    } else {
        TFuzzyFeature table[kQuarterFeatures - 2];
        double kept[kQuarterFeatures - 2];
        for (int i = 0, k = 0; i < kQuarterFeatures; ++i)
            if (i != kF152 && i != kF160) table[k] = kQuarter[i], kept[k++] = values[i];
        score = FuzzyScore(table, kept, kQuarterFeatures - 2);
    }
    m_features.quarter = score;
    if (score <= 0.835) return false;
    // Beyond the stave the rest has ink in every row.
    const int32_t topLine = m_lines.y[0], bottomLine = m_lines.y[m_lines.lineCount - 1];
    if (box.top > bottomLine || box.bottom <= topLine)
        for (int32_t y = box.top + int32_t(0.1 * s); y < box.bottom - int32_t(0.1 * s); ++y)
            if (RowBlack(y, box.left, box.right) == 0) return false;
    return true;
}
