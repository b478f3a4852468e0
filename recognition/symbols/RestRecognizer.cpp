#include "recognition/symbols/RestRecognizer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {
constexpr int kLastStave = 35;
}  // namespace

double FuzzyScore(const TFuzzyFeature* table, const double* values, int count) {
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        const TFuzzyFeature& f = table[i];
        const bool always = f.lo > f.hi;
        if (always || (values[i] > f.lo && values[i] < f.hi)) sum += 1 - std::fabs(values[i] - f.centre);
    }
    return count > 0 ? sum / count : 0;
}

double RestWidthFeature(const TRestBox& box, int32_t space) {
    const double v = double(box.Width()) / space / 1.12;
    return v > 1 ? 1 / v : v;
}

namespace {

// A run record's words before its (start, end) pairs: length, previous length, black count, five
// zeros.
constexpr int32_t kRunHeaderWords = 8;

}  // namespace

CRestRecognizer::CRestRecognizer(const CRleImage* image, const TStaveTable* table)
    : m_image(image), m_table(table) {
    if (m_image != nullptr) {
        m_rowPrefix.resize(m_image->Geometry().height);
        m_columnPrefix.resize(m_image->Geometry().width);
    }
}

int32_t CRestRecognizer::CountBlack(const uint16_t* record, TRunPrefix& prefix, int32_t from, int32_t to) {
    if (!record || to <= from) return 0;
    const uint16_t* pairs = record + kRunHeaderWords;
    const int32_t count = (record[0] - int32_t(kRunHeaderWords)) / 2;
    if (count <= 0 || to < pairs[0] || from >= pairs[2 * count - 1]) return 0;
    if (!prefix.made) {
        prefix.before.assign(size_t(count) + 1, 0);
        for (int32_t i = 0; i < count; ++i)
            prefix.before[size_t(i) + 1] = prefix.before[size_t(i)] + (pairs[2 * i + 1] - pairs[2 * i]);
        prefix.made = true;
    }
    // The runs [lo, hi): the first ending after `from`, up to the first starting at or after `to`.
    int32_t a = 0, b = count;
    while (a < b) {
        const int32_t mid = (a + b) / 2;
        if (pairs[2 * mid + 1] <= from) a = mid + 1;
        else b = mid;
    }
    const int32_t lo = a;
    b = count;
    while (a < b) {
        const int32_t mid = (a + b) / 2;
        if (pairs[2 * mid] < to) a = mid + 1;
        else b = mid;
    }
    const int32_t hi = a;
    if (hi <= lo) return 0;
    int32_t black = prefix.before[size_t(hi)] - prefix.before[size_t(lo)];
    black -= std::max(from - int32_t(pairs[2 * lo]), 0);
    black -= std::max(int32_t(pairs[2 * (hi - 1) + 1]) - to, 0);
    return black;
}

int32_t CRestRecognizer::RowBlack(int32_t y, int32_t left, int32_t right) const {
    const TPageGeometry& g = m_image->Geometry();
    if (y < 0 || y >= g.height || m_image->RowList() == nullptr) return 0;
    left = std::max(left, 0);
    right = std::min<int32_t>(right, g.width);
    return CountBlack(m_image->GetRowRecord(y, m_image->RowList()), m_rowPrefix[size_t(y)], left, right);
}

int32_t CRestRecognizer::ColumnBlack(int32_t x, int32_t top, int32_t bottom) const {
    const TPageGeometry& g = m_image->Geometry();
    if (x < 0 || x >= g.width || m_image->ColumnList() == nullptr) return 0;
    top = std::max(top, 0);
    bottom = std::min<int32_t>(bottom, g.height);
    return CountBlack(m_image->GetColumnRecord(x, m_image->ColumnList()), m_columnPrefix[size_t(x)], top, bottom);
}

bool CRestRecognizer::RowRun(int32_t x, int32_t y, int32_t& start, int32_t& end) const {
    int16_t s = int16_t(std::clamp<int32_t>(x, -1, 32767)), e = 0;
    const TPageGeometry& g = m_image->Geometry();
    if (x < 0 || x >= g.width || y < 0 || y >= g.height) return false;
    const bool black = m_image->GetRowRunAt(s, e, y) == 0;
    start = s, end = e;
    return black;
}

bool CRestRecognizer::ColumnRun(int32_t x, int32_t y, int32_t& start, int32_t& end) const {
    const TPageGeometry& g = m_image->Geometry();
    if (x < 0 || x >= g.width || y < 0 || y >= g.height) return false;
    int16_t s = int16_t(y), e = 0;
    const bool black = m_image->GetColumnRunAt(x, s, e) == 0;
    start = s, end = e;
    return black;
}

bool CRestRecognizer::FirstRowRun(int32_t y, int32_t left, int32_t right, int32_t& start, int32_t& end) const {
    int32_t x = left;
    while (x < right) {
        int32_t s = 0, e = 0;
        const bool black = RowRun(x, y, s, e);
        if (e <= x) return false;
        if (black) {
            start = std::max(s, left);
            end = std::min(e, right);
            return true;
        }
        x = e;
    }
    return false;
}

void CRestRecognizer::LinesAt(const TRestBox& box) {
    m_lines = {};
    m_lines.x = (box.left + box.right) / 2;
    InterpolateStaffLines(m_lines, m_stave);
    m_lines.lineCount = std::clamp(m_lines.lineCount, 1, 12);
}

bool CRestRecognizer::IsLineRow(int32_t y, double within) const {
    for (int i = 0; i < m_lines.lineCount; ++i)
        if (std::abs(y - m_lines.y[i]) <= within) return true;
    return false;
}

std::vector<std::pair<int32_t, int32_t>> CRestRecognizer::LineRowSpans(int32_t top, int32_t bottom, double within) const {
    std::vector<std::pair<int32_t, int32_t>> spans;
    for (int32_t y = top; y < bottom; ++y) {
        if (!IsLineRow(y, within)) continue;
        if (!spans.empty() && spans.back().second == y) ++spans.back().second;
        else spans.push_back({y, y + 1});
    }
    return spans;
}

bool CRestRecognizer::BindStave(const TRestBox& candidate, int stave) {
    if (stave < 0 || stave > kLastStave || m_table == nullptr || stave >= std::min(m_table->staveCount, kMaxStaves))
        return false;
    m_stave = m_table->records[stave];
    if (m_stave.sampleCount < 1) return false;
    m_space = std::max(m_stave.spacing, 1);
    m_thickness = std::max(m_stave.lineThickness, 1);
    m_q = m_thickness / 5;
    m_limit = m_thickness + 4 * m_space;
    m_height = candidate.Height();
    m_width = candidate.Width();
    LinesAt(candidate);
    // The lines' drawn thickness at the candidate: the median black run through them.
    int32_t runs[12] = {};
    for (int i = 0; i < m_lines.lineCount; ++i) {
        int32_t st = 0, en = 0;
        runs[i] = ColumnRun(m_lines.x, m_lines.y[i], st, en) ? en - st : 0;
    }
    std::sort(runs, runs + m_lines.lineCount);
    m_lineWidth = std::clamp(runs[m_lines.lineCount / 2], 1, std::max(1, m_space / 3));
    return true;
}

bool CRestRecognizer::InBand(const TRestBox& box) const {
    const int32_t upper = m_lines.y[0] - 4 * m_space;
    const int32_t lower = m_lines.y[m_lines.lineCount - 1] + 4 * m_space;
    return box.bottom > upper && box.top < lower;
}

TRestMatch CRestRecognizer::Recognize(const TRestBox& candidate, int stave) {
    m_features = {};
    TRestMatch match;
    if (m_image == nullptr || !BindStave(candidate, stave)) return match;
    if (candidate.Width() <= 1 || candidate.Height() <= 1) return match;
    TRestBox bar = candidate;
    if (BarTest(bar)) {
        match.kind = m_features.hangs ? kRestWhole : kRestHalf;
        match.box = bar;
        return match;
    }
    TRestBox box = candidate;
    Normalize(box);
    Normalize(box);
    TrimSides(box);
    box.right += 1;
    if (!BindStave(box, stave)) return match;
    // A sixty-fourth rest stands a staff space taller than the size limit; only its test takes a
    // candidate that tall.
    const bool tall = m_height >= m_limit;
    if (!InBand(box) || m_height >= m_limit + m_space || m_width >= m_limit || m_height <= m_space ||
        2 * m_width <= m_space)
        return match;
    double score = 0;
    const struct {
        ERestKind kind;
        bool (CRestRecognizer::*test)(TRestBox&, double&);
    } tests[] = {{kRestEighth, &CRestRecognizer::EighthTest},
                 {kRestSixteenth, &CRestRecognizer::SixteenthTest},
                 {kRestThirtySecond, &CRestRecognizer::ThirtySecondTest},
                 {kRestSixtyFourth, &CRestRecognizer::SixtyFourthTest},
                 {kRestQuarter, &CRestRecognizer::QuarterTest}};
    for (const auto& t : tests) {
        if (tall && t.kind != kRestSixtyFourth) continue;
        TRestBox tried = box;
        if ((this->*t.test)(tried, score)) {
            match.kind = t.kind;
            match.box = tried;
            match.score = int32_t(score * 100);
            return match;
        }
    }
    return match;
}

// Whole and half rests: a bar hanging from the second line or sitting on the middle line (or on
// a ledger line outside the stave).
bool CRestRecognizer::BarTest(TRestBox& box) {
    const int32_t s = m_space;
    if (box.Height() > 5 * s) return false;
    // The bar: the tallest band of rows black over 0.85 of the box's width.
    int32_t bestTop = -1, bestRows = 0;
    for (int32_t y = box.top; y < box.bottom;) {
        if (RowBlack(y, box.left, box.right) * 100 < 85 * box.Width()) {
            ++y;
            continue;
        }
        int32_t end = y;
        while (end < box.bottom && RowBlack(end, box.left, box.right) * 100 >= 85 * box.Width()) ++end;
        // The staff lines alone are no bar.
        if (end - y > bestRows) bestTop = y, bestRows = end - y;
        y = end;
    }
    if (bestTop < 0 || bestRows <= m_lineWidth + 1) return false;
    TRestBox bar{box.left, bestTop, box.right, bestTop + bestRows};
    // Shrink the bar's columns to those black over its rows.
    while (bar.left < bar.right && ColumnBlack(bar.left, bar.top, bar.bottom) * 100 < 85 * bar.Height()) ++bar.left;
    while (bar.right > bar.left && ColumnBlack(bar.right - 1, bar.top, bar.bottom) * 100 < 85 * bar.Height())
        --bar.right;
    if (bar.Width() <= 1) return false;
    // A line along the bar's top or bottom edge belongs to the stave, not to the bar.
    const int32_t c = (bar.top + bar.bottom) / 2;
    const int32_t m = int32_t(0.5 * s);
    const int32_t tolerance = (m_q + 2) / 4 + m_lineWidth / 2;
    const int32_t second = m_lines.lineCount >= 2 ? m_lines.y[1] : m_lines.y[0];
    const int32_t middle = m_lines.y[m_lines.lineCount / 2];
    bool hangs = c - second < m && second - c <= tolerance && m_lines.lineCount >= 3;
    bool sits = middle - c < m && c - middle <= tolerance && m_lines.lineCount >= 3;
    // Widen to the right over columns black through most of the bar's height.
    for (;;) {
        int32_t st = 0, en = 0;
        if (!ColumnRun(bar.right, c, st, en) || (en - st) * 100 <= 85 * bar.Height()) break;
        ++bar.right;
    }
    if (!hangs && !sits) {
        // Outside the stave: a ledger line through the bar's top (hanging) or bottom (sitting),
        // longer than the bar.
        const int32_t reach = int32_t(0.2 * s);
        for (int32_t d = -reach; d <= reach; ++d) {
            int32_t st = 0, en = 0;
            if (RowRun(bar.left, bar.top - d, st, en) && en - st > bar.Width() + s / 2) hangs = true;
            if (RowRun(bar.left, bar.bottom - 1 + d, st, en) && en - st > bar.Width() + s / 2) sits = true;
        }
        if (hangs && sits) return false;
    }
    // The line the bar hangs from or sits on is not the bar: measure the bar without it.
    TRestBox body = bar;
    while (body.top < body.bottom && IsLineRow(body.top, m_lineWidth / 2.0 + 0.5) &&
           RowBlack(body.top, body.left - s / 2, body.right + s / 2) > body.Width() + s / 2)
        ++body.top;
    while (body.bottom > body.top && IsLineRow(body.bottom - 1, m_lineWidth / 2.0 + 0.5) &&
           RowBlack(body.bottom - 1, body.left - s / 2, body.right + s / 2) > body.Width() + s / 2)
        --body.bottom;
    if (body.Height() <= 0) return false;
    int64_t black = 0;
    for (int32_t y = body.top; y < body.bottom; ++y) black += RowBlack(y, body.left, body.right);
    // The bar's height with the line it hangs from or sits on counted at the line's drawn width: a
    // scan that thickens the line by a row at the bar does not make the bar taller.
    const int32_t line = std::min(bar.Height() - body.Height(), m_lineWidth);
    const double h = double(body.Height() + line) / s, w = double(body.Width()) / s;
    const double f = double(black) / (double(body.Height()) * body.Width());
    double points = 0;
    if (h > 0.44 && h < 0.91) points += 1 - std::fabs(h - 0.65);
    if (w > 0.923 && w < 1.96) points += 1 - std::fabs(w - 1.5);
    if (f > 0.89 && f < 1.01) points += 1 - std::fabs(f - 1);
    m_features.barScore = points / 3;
    m_features.hangs = hangs;
    m_features.sits = sits;
    if (m_features.barScore <= 0.85 || (!hangs && !sits)) return false;
    // Nothing else may stand in the candidate above or below the bar (a flag, a head).
    for (int32_t y = box.top; y < box.bottom; ++y) {
        if (y >= bar.top - m_lineWidth && y < bar.bottom + m_lineWidth) continue;
        if (IsLineRow(y, m_lineWidth / 2.0 + 1)) continue;
        if (RowBlack(y, bar.left, bar.right) > bar.Width() / 4 + 1) return false;
    }
    box = body.Height() < bar.Height() ? TRestBox{bar.left, body.top, bar.right, body.bottom} : bar;
    return true;
}

void CRestRecognizer::Normalize(TRestBox& box) const {
    const int32_t s = m_space;
    const double near = 0.3 * s;
    const int32_t width = box.Width();
    if (width <= 0 || box.Height() <= 0) return;
    // Rows of nothing but background or a staff line over the whole box.
    const auto empty = [&](int32_t y) {
        const int32_t n = RowBlack(y, box.left, box.right);
        return n == 0 || (n == width && IsLineRow(y, near));
    };
    while (box.bottom > box.top && empty(box.bottom - 1)) --box.bottom;
    while (box.top < box.bottom && empty(box.top)) ++box.top;
    if (box.Height() <= 0) return;
    while (box.bottom < box.top + m_limit && !empty(box.bottom)) ++box.bottom;
    while (box.top > box.bottom - m_limit && !empty(box.top - 1)) --box.top;
    // Columns outward to the first white one, the rows by the lines left out.
    const std::vector<std::pair<int32_t, int32_t>> lineRows = LineRowSpans(box.top, box.bottom, near);
    const auto white = [&](int32_t x) {
        int32_t black = ColumnBlack(x, box.top, box.bottom);
        for (const auto& [from, to] : lineRows) black -= ColumnBlack(x, from, to);
        return black == 0;
    };
    const int32_t leftLimit = box.left;
    while (box.left > 0 && box.left > box.right - m_limit && !white(box.left)) --box.left;
    while (box.right < leftLimit + m_limit && !white(box.right)) ++box.right;
    if (white(box.left) && box.left < box.right) ++box.left;
}

void CRestRecognizer::TrimSides(TRestBox& box) const {
    const int32_t margin = int32_t(0.35 * m_space);
    const int32_t topLine = m_lines.y[0], bottomLine = m_lines.y[m_lines.lineCount - 1];
    const bool outside = box.bottom <= topLine - margin || box.top >= bottomLine + margin;
    const auto white = [&](int32_t x) {
        if (outside) return ColumnBlack(x, box.top, box.bottom) == 0;
        for (int32_t y = box.top; y < box.bottom;) {
            int32_t st = 0, en = 0;
            const bool black = ColumnRun(x, y, st, en);
            if (en <= y) return true;
            if (black) {
                for (int32_t r = std::max(st, y); r < std::min(en, box.bottom); ++r)
                    if (!IsLineRow(r, margin)) return false;
                if (en - st > 10) return false;
            }
            y = en;
        }
        return true;
    };
    while (box.left < box.right && white(box.left)) ++box.left;
    while (box.right - 1 > box.left && white(box.right - 1)) --box.right;
}
