/*
 * Decides whether a candidate box holds a rest, and which one, from black counts and runs around
 * the staff lines. Recognize binds the stave, which sets the sizes and line positions that the
 * other methods read, and tries the whole and half rest bar on the raw candidate. If that fails,
 * it fits the box to the ink, binds the stave again for the new box and runs the flagged rests and
 * the quarter rest in a fixed order. Each of those tests checks the geometry first, then turns its
 * measures into one fuzzy score and compares it with a threshold. Black counts go through prefix
 * sums kept per row and column, so repeated questions about the same line stay cheap.
 */
#include "recognition/symbols/RestRecognizer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {
// The highest stave index BindStave accepts, on top of the table's own count.
constexpr int kLastStave = 35;

// The quarter rest's features: height, width, non-line full rows, non-full columns, f168, f184,
// f120, f128, f152, f160, f136, f144, f200.
constexpr TFuzzyFeature kQuarter[] = {
    {0.79, 1.432, 1.16},  {0.526, 1.006, 0.91}, {0.923, 1.01, 0.999}, {0.69, 1.01, 0.98},  {0.133, 0.843, 0.429},
    {0.699, 1.725, 1.274}, {0.022, 0.615, 0.374}, {0.601, 1.288, 1.001}, {-0.01, 0.43, 0.24}, {-0.01, 0.724, 0.271},
    {0.01, 0.524, 0.313}, {0.305, 1.14, 0.725},  {1, 0, 0.2}};
// Height, width, non-full columns, non-line full rows, heads (height, width, fill), stem length
// and width.
constexpr TFuzzyFeature kEighth[] = {{0.84, 1.31, 1.034}, {0.57, 1.01, 0.926}, {0.93, 1.01, 1},
                                     {0.86, 1.01, 1},     {0.19, 1.83, 0.664}, {0.29, 0.93, 0.586},
                                     {0.7, 1.01, 1},      {0.39, 1.51, 1},     {-0.01, 0.456, 0.242}};
// Height, width, non-full columns, non-line full rows, upper head (height, width, fill), lower
// head (the same three), stem length and width. SixteenthTest must list its values in this order.
constexpr TFuzzyFeature kSixteenth[] = {
    {0.83, 1.245, 1.098}, {0.64, 1.01, 0.882}, {0.99, 1.01, 1},     {0.79, 1.01, 1},
    {0.46, 0.851, 0.625}, {0.39, 0.81, 0.567}, {0.732, 1.01, 0.865}, {0.39, 0.82, 0.631},
    {0.39, 0.973, 0.599}, {0.69, 1.01, 0.836}, {0.89, 1.91, 1.611},  {0.08, 0.41, 0.21}};
// The same order as the sixteenth's with three heads: top, middle and lowest.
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

// The width against 1.12 staff spaces, folded so that too wide scores like too narrow. With a
// space of 20 the target is 22.4: a width of 28 gives 1.25 and so 0.8, and a width of 18 gives
// about 0.8 too.
double WidthFeature(const TRestBox& box, int32_t space) {
    const double v = double(box.Width()) / space / 1.12;
    return v > 1 ? 1 / v : v;
}
}  // namespace

// The mean over the features of one minus the distance from the centre. A value on or outside its
// limits adds nothing but still counts in the divisor, so one miss among nine features caps the
// score at 8/9, about 0.89.
double FuzzyScore(const TFuzzyFeature* table, const double* values, int count) {
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        const TFuzzyFeature& f = table[i];
        // Limits in reverse order mark a feature without a range. The quarter's last row {1, 0,
        // 0.2} is one: a value of 0 still adds 0.8.
        const bool always = f.lo > f.hi;
        if (always || (values[i] > f.lo && values[i] < f.hi)) sum += 1 - std::fabs(values[i] - f.centre);
    }
    return count > 0 ? sum / count : 0;
}

namespace {

// A run record's words before its (start, end) pairs: length, previous length, black count, five
// zeros.
constexpr int32_t kRunHeaderWords = 8;

}  // namespace

// One empty prefix slot for each row and column; CountBlack fills a slot when it first needs it.
// Without an image there are no slots, and Recognize returns before it would use one.
CRestRecognizer::CRestRecognizer(const CRleImage* image, const TStaveTable* table)
    : m_image(image), m_table(table) {
    if (m_image != nullptr) {
        m_rowPrefix.resize(m_image->Geometry().height);
        m_columnPrefix.resize(m_image->Geometry().width);
    }
}

// Counts the black pixels in [from, to) with prefix sums and two binary searches. Take runs 2-5,
// 8-12 and 20-22 and the range 4 to 10: the first two runs meet it and hold 3 + 4 = 7 pixels, less
// 2 before the range and 2 after it, which leaves 3 (pixels 4, 8 and 9). The searches need the
// runs sorted and disjoint.
int32_t CRestRecognizer::CountBlack(const uint16_t* record, TRunPrefix& prefix, int32_t from, int32_t to) {
    if (!record || to <= from) return 0;
    const uint16_t* pairs = record + kRunHeaderWords;
    // The first word is the record's length with the header, so a length of 14 means (14 - 8) / 2
    // = 3 runs.
    const int32_t count = (record[0] - int32_t(kRunHeaderWords)) / 2;
    // Ranges clear of the ink leave here, before a prefix is built for them.
    if (count <= 0 || to < pairs[0] || from >= pairs[2 * count - 1]) return 0;
    // Entry i holds the black pixels of the first i runs. Once made it is reused as it is, so the
    // run lists have to stay unchanged while the recognizer uses them.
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
    // The second search starts at lo, so hi cannot fall below it; equal values mean the range lies
    // between two runs.
    b = count;
    while (a < b) {
        const int32_t mid = (a + b) / 2;
        if (pairs[2 * mid] < to) a = mid + 1;
        else b = mid;
    }
    const int32_t hi = a;
    if (hi <= lo) return 0;
    // Whole runs first, then the parts sticking out at both ends. One run may lose both: a run
    // 0-30 asked for 10 to 15 gives 30 - 10 - 15 = 5.
    int32_t black = prefix.before[size_t(hi)] - prefix.before[size_t(lo)];
    black -= std::max(from - int32_t(pairs[2 * lo]), 0);
    black -= std::max(int32_t(pairs[2 * (hi - 1) + 1]) - to, 0);
    return black;
}

// Black pixels of row y in [left, right). Parts off the page count as white, so callers may step a
// box past the page edge.
int32_t CRestRecognizer::RowBlack(int32_t y, int32_t left, int32_t right) const {
    const TPageGeometry& g = m_image->Geometry();
    if (y < 0 || y >= g.height || m_image->RowList() == nullptr) return 0;
    left = std::max(left, 0);
    right = std::min<int32_t>(right, g.width);
    return CountBlack(m_image->GetRowRecord(y, m_image->RowList()), m_rowPrefix[size_t(y)], left, right);
}

// The same count down a column, taken from the column list with its own prefixes.
int32_t CRestRecognizer::ColumnBlack(int32_t x, int32_t top, int32_t bottom) const {
    const TPageGeometry& g = m_image->Geometry();
    if (x < 0 || x >= g.width || m_image->ColumnList() == nullptr) return 0;
    top = std::max(top, 0);
    bottom = std::min<int32_t>(bottom, g.height);
    return CountBlack(m_image->GetColumnRecord(x, m_image->ColumnList()), m_columnPrefix[size_t(x)], top, bottom);
}

// Finds the run through (x, y) and says whether it is black. The run has its full extent on the
// page and is not clipped to a box, which callers use to tell a long staff line from a symbol's
// own ink. A white run fills start and end as well; a point off the page leaves them untouched.
bool CRestRecognizer::RowRun(int32_t x, int32_t y, int32_t& start, int32_t& end) const {
    // The run call takes 16-bit columns, so x is brought into their range before the conversion.
    int16_t s = int16_t(std::clamp<int32_t>(x, -1, 32767)), e = 0;
    const TPageGeometry& g = m_image->Geometry();
    if (x < 0 || x >= g.width || y < 0 || y >= g.height) return false;
    const bool black = m_image->GetRowRunAt(s, e, y) == 0;
    start = s, end = e;
    return black;
}

// The counterpart of RowRun down a column, with the same rules off the page.
bool CRestRecognizer::ColumnRun(int32_t x, int32_t y, int32_t& start, int32_t& end) const {
    const TPageGeometry& g = m_image->Geometry();
    if (x < 0 || x >= g.width || y < 0 || y >= g.height) return false;
    int16_t s = int16_t(y), e = 0;
    const bool black = m_image->GetColumnRunAt(x, s, e) == 0;
    start = s, end = e;
    return black;
}

// Finds the first black run of the row in [left, right), clipped to that range, by jumping from
// run to run.
bool CRestRecognizer::FirstRowRun(int32_t y, int32_t left, int32_t right, int32_t& start, int32_t& end) const {
    int32_t x = left;
    while (x < right) {
        int32_t s = 0, e = 0;
        const bool black = RowRun(x, y, s, e);
        // No progress means the walk has left the page at the right. A negative x gets an end of 0
        // and goes on from column 0.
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

// Places the staff lines at the box's middle column, since a skewed or curved stave has other rows
// elsewhere. The results belong to that box only, so a box that has moved needs a new call.
void CRestRecognizer::LinesAt(const TRestBox& box) {
    m_lines = {};
    m_lines.x = (box.left + box.right) / 2;
    InterpolateStaffLines(m_lines, m_stave);
    // At least one line keeps y[0] and y[lineCount - 1] valid for the callers; at most 12 fits the
    // array of runs in BindStave.
    m_lines.lineCount = std::clamp(m_lines.lineCount, 1, 12);
}

// Both ends count: a line at row 100 with a distance of 6 covers rows 94 to 106.
bool CRestRecognizer::IsLineRow(int32_t y, double within) const {
    for (int i = 0; i < m_lines.lineCount; ++i)
        if (std::abs(y - m_lines.y[i]) <= within) return true;
    return false;
}

// Joins neighbouring line rows into half-open spans, so a line at row 40 with a distance of 2
// gives {38, 43}. The spans do not overlap, so a caller that subtracts their ink takes no pixel
// away twice.
std::vector<std::pair<int32_t, int32_t>> CRestRecognizer::LineRowSpans(int32_t top, int32_t bottom, double within) const {
    std::vector<std::pair<int32_t, int32_t>> spans;
    for (int32_t y = top; y < bottom; ++y) {
        if (!IsLineRow(y, within)) continue;
        if (!spans.empty() && spans.back().second == y) ++spans.back().second;
        else spans.push_back({y, y + 1});
    }
    return spans;
}

// Loads the stave's measures and the candidate's size into the members that the tests read.
// Recognize calls it for the raw candidate and again after the box is fitted, because the size and
// the line rows change with the box. False means there is no usable stave, and the members are
// then not to be relied on.
bool CRestRecognizer::BindStave(const TRestBox& candidate, int stave) {
    if (stave < 0 || stave > kLastStave || m_table == nullptr || stave >= std::min(m_table->staveCount, kMaxStaves))
        return false;
    m_stave = m_table->records[stave];
    if (m_stave.sampleCount < 1) return false;
    m_space = std::max(m_stave.spacing, 1);
    m_thickness = std::max(m_stave.lineThickness, 1);
    // Integer division: a thickness below 5 gives 0, so the tolerances built on it add a constant.
    m_q = m_thickness / 5;
    // The usual upper size of a rest. It also bounds how far Normalize grows a box and how tall
    // FindHead lets a head become.
    m_limit = m_thickness + 4 * m_space;
    m_height = candidate.Height();
    m_width = candidate.Width();
    LinesAt(candidate);
    // The lines' drawn thickness at the candidate: the median black run through them.
    int32_t runs[12] = {};
    // A line with white at the middle column counts as 0, and one crossed by a symbol gives a long
    // run. The median drops both: runs of 3, 3, 0, 14 and 4 give 3.
    for (int i = 0; i < m_lines.lineCount; ++i) {
        int32_t st = 0, en = 0;
        runs[i] = ColumnRun(m_lines.x, m_lines.y[i], st, en) ? en - st : 0;
    }
    std::sort(runs, runs + m_lines.lineCount);
    m_lineWidth = std::clamp(runs[m_lines.lineCount / 2], 1, std::max(1, m_space / 3));
    return true;
}

// True when the box overlaps the stave widened by four spaces above and below. Touching the band
// with a part is enough, as rests of a second voice stand partly or wholly beyond the lines.
bool CRestRecognizer::InBand(const TRestBox& box) const {
    const int32_t upper = m_lines.y[0] - 4 * m_space;
    const int32_t lower = m_lines.y[m_lines.lineCount - 1] + 4 * m_space;
    return box.bottom > upper && box.top < lower;
}

// Returns the first kind whose test accepts the candidate, or the default match. m_features is
// cleared on entry, so afterwards it holds the measures of this candidate alone.
TRestMatch CRestRecognizer::Recognize(const TRestBox& candidate, int stave) {
    m_features = {};
    TRestMatch match;
    if (m_image == nullptr || !BindStave(candidate, stave)) return match;
    if (candidate.Width() <= 1 || candidate.Height() <= 1) return match;
    TRestBox bar = candidate;
    // The bar goes first, on the unfitted candidate. It leaves match.score alone; its own score is
    // in m_features.barScore.
    if (BarTest(bar)) {
        match.kind = m_features.hangs ? kRestWhole : kRestHalf;
        match.box = bar;
        return match;
    }
    TRestBox box = candidate;
    // Done twice because the first call may change the columns, and whether a row is empty depends
    // on them. The second call settles the rows for the new width.
    Normalize(box);
    Normalize(box);
    TrimSides(box);
    // TrimSides leaves the right edge just past the last column with ink. This takes in one more
    // column, and the binding below measures the width with it.
    box.right += 1;
    if (!BindStave(box, stave)) return match;
    // A sixty-fourth rest stands a staff space taller than the size limit; only its test takes a
    // candidate that tall.
    const bool tall = m_height >= m_limit;
    // With a space of 20 and a thickness of 5 the limit is 85: heights 21 to 84 go to the tests,
    // 85 to 104 only to the sixty-fourth's, and widths must lie between 11 and 84.
    if (!InBand(box) || m_height >= m_limit + m_space || m_width >= m_limit || m_height <= m_space ||
        2 * m_width <= m_space)
        return match;
    double score = 0;
    // The order matters, as the first test to accept wins and scores are not compared between
    // kinds.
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
        // A test moves the edges of its box even when it fails, so each one gets a fresh copy.
        TRestBox tried = box;
        if ((this->*t.test)(tried, score)) {
            match.kind = t.kind;
            match.box = tried;
            // The score is cut to whole hundredths, so 0.876 becomes 87.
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
    // The band must be at least two rows thicker than a drawn line: with a line width of 3, four
    // rows fail and five pass.
    if (bestTop < 0 || bestRows <= m_lineWidth + 1) return false;
    TRestBox bar{box.left, bestTop, box.right, bestTop + bestRows};
    // Shrink the bar's columns to those black over its rows.
    while (bar.left < bar.right && ColumnBlack(bar.left, bar.top, bar.bottom) * 100 < 85 * bar.Height()) ++bar.left;
    while (bar.right > bar.left && ColumnBlack(bar.right - 1, bar.top, bar.bottom) * 100 < 85 * bar.Height())
        --bar.right;
    if (bar.Width() <= 1) return false;
    // A line along the bar's top or bottom edge belongs to the stave, not to the bar.
    const int32_t c = (bar.top + bar.bottom) / 2;
    // Rows grow downward, so a hanging bar has its centre below the second line and a sitting one
    // above the middle line. With a space of 20, lines at 100 and 120 and a tolerance of 1,
    // centres 99 to 109 hang and 111 to 121 sit.
    const int32_t m = int32_t(0.5 * s);
    const int32_t tolerance = (m_q + 2) / 4 + m_lineWidth / 2;
    const int32_t second = m_lines.lineCount >= 2 ? m_lines.y[1] : m_lines.y[0];
    const int32_t middle = m_lines.y[m_lines.lineCount / 2];
    bool hangs = c - second < m && second - c <= tolerance && m_lines.lineCount >= 3;
    bool sits = middle - c < m && c - middle <= tolerance && m_lines.lineCount >= 3;
    // Widen to the right over columns black through most of the bar's height.
    for (;;) {
        // The whole run through the centre row is compared with the bar's height. Off the page
        // there is no run, so the loop ends there at the latest.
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
            // The run starts from the bar's left column and must outreach the bar by more than
            // half a space, or the bar's own rows would pass as the ledger line. With a space of
            // 20, a bar 30 wide needs a run over 40.
            if (RowRun(bar.left, bar.top - d, st, en) && en - st > bar.Width() + s / 2) hangs = true;
            if (RowRun(bar.left, bar.bottom - 1 + d, st, en) && en - st > bar.Width() + s / 2) sits = true;
        }
        // Long lines at both edges do not tell a whole rest from a half rest.
        if (hangs && sits) return false;
    }
    // The line the bar hangs from or sits on is not the bar: measure the bar without it.
    TRestBox body = bar;
    // A row is dropped only if it lies on a staff line and its ink goes on past the bar's sides;
    // the bar's own rows next to the line stay.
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
    // With a space of 20, a bar of 14 rows, 4 of them line, and a drawn line width of 3 give (10 +
    // 3) / 20 = 0.65, the ideal height. A width of 30 gives the ideal 1.5.
    const double h = double(body.Height() + line) / s, w = double(body.Width()) / s;
    const double f = double(black) / (double(body.Height()) * body.Width());
    double points = 0;
    // A measure outside its range adds nothing. Two perfect ones reach only 0.67, so passing 0.85
    // needs all three in range.
    if (h > 0.44 && h < 0.91) points += 1 - std::fabs(h - 0.65);
    if (w > 0.923 && w < 1.96) points += 1 - std::fabs(w - 1.5);
    if (f > 0.89 && f < 1.01) points += 1 - std::fabs(f - 1);
    m_features.barScore = points / 3;
    m_features.hangs = hangs;
    m_features.sits = sits;
    if (m_features.barScore <= 0.85 || (!hangs && !sits)) return false;
    // Nothing else may stand in the candidate above or below the bar (a flag, a head).
    for (int32_t y = box.top; y < box.bottom; ++y) {
        // Rows next to the bar and on staff lines are excused. Elsewhere a quarter of the width
        // plus one pixel is allowed, so 8 pixels for a bar 30 wide.
        if (y >= bar.top - m_lineWidth && y < bar.bottom + m_lineWidth) continue;
        if (IsLineRow(y, m_lineWidth / 2.0 + 1)) continue;
        if (RowBlack(y, bar.left, bar.right) > bar.Width() / 4 + 1) return false;
    }
    // The box changes only here, on success, and leaves out the line rows when some were stripped.
    box = body.Height() < bar.Height() ? TRestBox{bar.left, body.top, bar.right, body.bottom} : bar;
    return true;
}

// Fits the box to the ink it touches: the rows shrink past blank and staff line rows, then grow
// while they hold ink, and the columns follow. The rows have to settle first, because the column
// test looks only at the rows of the box.
void CRestRecognizer::Normalize(TRestBox& box) const {
    const int32_t s = m_space;
    const double near = 0.3 * s;
    const int32_t width = box.Width();
    if (width <= 0 || box.Height() <= 0) return;
    // Rows of nothing but background or a staff line over the whole box.
    const auto empty = [&](int32_t y) {
        const int32_t n = RowBlack(y, box.left, box.right);
        // A row that is black across the whole width counts as empty only near a staff line;
        // elsewhere it is ink.
        return n == 0 || (n == width && IsLineRow(y, near));
    };
    while (box.bottom > box.top && empty(box.bottom - 1)) --box.bottom;
    while (box.top < box.bottom && empty(box.top)) ++box.top;
    // Nothing but background and lines: the box stays without height, and the size check in
    // Recognize turns it down.
    if (box.Height() <= 0) return;
    while (box.bottom < box.top + m_limit && !empty(box.bottom)) ++box.bottom;
    while (box.top > box.bottom - m_limit && !empty(box.top - 1)) --box.top;
    // Columns outward to the first white one, the rows by the lines left out.
    const std::vector<std::pair<int32_t, int32_t>> lineRows = LineRowSpans(box.top, box.bottom, near);
    // Ink on the line rows is taken off the column's count. A column with 9 black pixels, 6 of
    // them on lines, keeps 3 and is not white.
    const auto white = [&](int32_t x) {
        int32_t black = ColumnBlack(x, box.top, box.bottom);
        for (const auto& [from, to] : lineRows) black -= ColumnBlack(x, from, to);
        return black == 0;
    };
    // The right side is bounded from the left edge as it was before growing. Both sides can
    // therefore grow, and the width may pass the limit, which Recognize checks afterwards.
    const int32_t leftLimit = box.left;
    while (box.left > 0 && box.left > box.right - m_limit && !white(box.left)) --box.left;
    while (box.right < leftLimit + m_limit && !white(box.right)) ++box.right;
    // The walk to the left stops on the white column itself, so the edge steps back in. The right
    // edge is exclusive and already correct.
    if (white(box.left) && box.left < box.right) ++box.left;
}

// Drops side columns that hold no more than staff line ink. It reads the line rows of the last
// binding, so it runs before Recognize binds the fitted box.
void CRestRecognizer::TrimSides(TRestBox& box) const {
    const int32_t margin = int32_t(0.35 * m_space);
    const int32_t topLine = m_lines.y[0], bottomLine = m_lines.y[m_lines.lineCount - 1];
    // A box clear of the stave by the margin has no staff lines to excuse, so there any black
    // pixel keeps a column.
    const bool outside = box.bottom <= topLine - margin || box.top >= bottomLine + margin;
    const auto white = [&](int32_t x) {
        if (outside) return ColumnBlack(x, box.top, box.bottom) == 0;
        for (int32_t y = box.top; y < box.bottom;) {
            int32_t st = 0, en = 0;
            const bool black = ColumnRun(x, y, st, en);
            if (en <= y) return true;
            if (black) {
                // The run may start above the box or end below it; only its rows inside the box
                // are held against the lines.
                for (int32_t r = std::max(st, y); r < std::min(en, box.bottom); ++r)
                    if (!IsLineRow(r, margin)) return false;
                // A run over 10 pixels is ink even if its rows all lie near a line. With a space
                // of 20 the margin is 7, so a line at 100 excuses rows 93 to 107, and a run of 11
                // rows among them still counts as ink.
                if (en - st > 10) return false;
            }
            y = en;
        }
        return true;
    };
    while (box.left < box.right && white(box.left)) ++box.left;
    while (box.right - 1 > box.left && white(box.right - 1)) --box.right;
}

// The share of columns with at least one white pixel: one full column in 20 gives 0.95. A box
// without width gives 0.
double CRestRecognizer::NonFullColumnsShare(const TRestBox& box) const {
    if (box.Width() <= 0) return 0;
    int32_t full = 0;
    for (int32_t x = box.left; x < box.right; ++x)
        if (ColumnBlack(x, box.top, box.bottom) >= box.Height()) ++full;
    return 1 - double(full) / box.Width();
}

// The same idea for rows, except that full rows near a staff line are not held against the box.
double CRestRecognizer::NonLineFullRowsShare(const TRestBox& box) const {
    if (box.Height() <= 0) return 0;
    int32_t full = 0;
    for (int32_t y = box.top; y < box.bottom; ++y)
        if (RowBlack(y, box.left, box.right) >= box.Width() && !IsLineRow(y, 0.3 * m_space)) ++full;
    return 1 - double(full) / box.Height();
}

// Follows the ink of the columns from left to right and accepts a profile that falls and rises
// again at most once. Two neighbouring columns that differ too much fail at once.
bool CRestRecognizer::ColumnProfileCheck(const TRestBox& box) const {
    const int32_t s = m_space;
    // Small staves get a relatively looser limit, as one pixel weighs more there: a space of 20
    // allows a jump of 15, a space of 19 allows 19.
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
            // With a space of 20 a change must pass 6. The values 20, 13, 8, 15 fall at 13, low
            // follows down to 8, and 15 is 5 below the peak and 7 above low, so it counts as a
            // rise. While a value stays more than 6 below the peak, low moves with it.
            if (high - v > 0.3 * s) fell = true, low = v;
            low = std::min(low, v);
            if (fell && v - low > 0.3 * s) {
                ++rises;
                fell = false;
                // The peak starts again from here, so the next fall is measured against the new
                // hump.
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
    // Stays 0 if a check turns the box down before the score is worked out.
    score = 0;
    // Ledger or staff lines across the top.
    int32_t bridged = 0;
    // A row black across the whole box moves the top below it, and up to two other rows between
    // such lines are bridged. If rows 0, 1 and 3 are full and 4 to 6 are not, the top ends at row
    // 4.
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
    // Up to a twentieth of the rows may be blank: of 50 rows, 2 pass and 3 fail.
    if (emptyRows > 0 && emptyRows > 0.05 * h) return false;
    while (box.bottom > box.top + s && 2 * RowBlack(box.bottom - 1, box.left, box.right) >= w) --box.bottom;
    // Measured again, since the loop above takes off bottom rows that are at least half black. The
    // row indices below count from the box's top over this height.
    const int32_t rows = box.Height();
    if (rows <= s) return false;
    // Two thin upright strokes inked through two thirds of the rows, a third to two thirds of a
    // space apart, are a sharp's: a quarter rest's zigzag has no such pair.
    std::vector<int32_t> strokes;  // the centres of the thin tall column runs, doubled
    int32_t run = 0;
    // The loop goes one step past the last column, so that a stroke touching the right edge is
    // closed too.
    for (int32_t x = box.left; x <= box.right; ++x) {
        if (x < box.right && 3 * ColumnBlack(x, box.top, box.bottom) >= 2 * rows) {
            ++run;
            continue;
        }
        // Doubling keeps half columns exact: a stroke over columns 4 and 5 ends at x = 6 and gives
        // 12 - 2 - 1 = 9, twice 4.5.
        if (run > 0 && run <= std::max(2, int32_t(0.3 * s))) strokes.push_back(2 * x - run - 1);
        run = 0;
    }
    for (size_t i = 1; i < strokes.size(); ++i) {
        const int32_t apart = strokes[i] - strokes[i - 1];
        // The distance is doubled as well, so these limits are a third and two thirds of a space.
        // With a space of 21, strokes 7 to 14 columns apart fail the box.
        if (3 * apart >= 2 * s && 3 * apart <= 4 * s) return false;
    }
    std::vector<int32_t> counts(size_t(rows), 0);
    for (int32_t i = 0; i < rows; ++i) counts[size_t(i)] = RowBlack(box.top + i, box.left, box.right);
    const int32_t centre = (box.left + box.right) / 2;
    // f120, f128: the widest row in the lower part whose run through the centre is short.
    int32_t row120 = -1, count120 = -1;
    // The search goes upward and needs a strictly wider row, so the lowest of equal rows wins. The
    // run is not clipped to the box, which keeps out a staff line through the centre; a white
    // centre counts as a short run.
    for (int32_t i = rows - 1; i >= int32_t(1.5 * s); --i) {
        int32_t st = 0, en = 0;
        const bool black = RowRun(centre, box.top + i, st, en);
        const int32_t run = black ? en - st : 0;
        if (run < 1.3 * s && counts[size_t(i)] > count120) count120 = counts[size_t(i)], row120 = i;
    }
    // Happens when the box is at most about 1.5 spaces tall, or when long runs cross the centre in
    // all the rows searched.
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
    // The last 0.3 of a space is left out. If no row qualifies, f136 falls back to row120 and f144
    // to 0.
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
        // Equal columns move the position on, so the rightmost maximum counts.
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
            // Follows the stroke through the middle of the previous row's run, and looks for the
            // row's first run only when the stroke is lost.
            if (runLeft >= 0 && RowRun((runLeft + runRight) / 2, y, st, en)) found = true;
            else found = FirstRowRun(y, box.left, box.right, st, en);
            const bool thin = found && en - st <= 0.3 * s;
            // Both edges may shift by a twentieth of a space, at least one pixel; a larger shift
            // starts a new stretch.
            const bool steady = found && runLeft >= 0 && std::abs(st - runLeft) <= move && std::abs(en - runRight) <= move;
            if (thin && steady) {
                ++stretch;
            } else {
                stretch = thin ? 1 : 0;
                stretchStart = i;
            }
            // Only a stretch that contains the middle row counts: with 60 rows it must start at
            // row 30 or above and go past it.
            if (stretch > 0 && stretchStart <= rows / 2 && stretchStart + stretch > rows / 2)
                longest = std::max(longest, stretch);
            if (found) runLeft = st, runRight = en;
            else runLeft = runRight = -1;
        }
    }
    const double f200 = double(longest) / s;
    // A straight thin stroke longer than a staff space does not fit the quarter rest's zigzag.
    if (f200 > 1) return false;
    const double values[] = {double(rows) / (3 * 0.85 * s),
                             WidthFeature(box, s),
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
    // The values stand in kQuarter's order, and 13 is the number of its rows; all three have to
    // change together.
    score = FuzzyScore(kQuarter, values, 13);
    m_features.quarter = score;
    // QuarterTest uses the same limit as the upper end of its range for a second try, so the two
    // belong together.
    if (score <= 0.835) return false;
    // Beyond the stave the rest has ink in every row.
    const int32_t topLine = m_lines.y[0], bottomLine = m_lines.y[m_lines.lineCount - 1];
    // A tenth of a space at either end is excused. Inside the stave this check is skipped.
    if (box.top > bottomLine || box.bottom <= topLine)
        for (int32_t y = box.top + int32_t(0.1 * s); y < box.bottom - int32_t(0.1 * s); ++y)
            if (RowBlack(y, box.left, box.right) == 0) return false;
    return true;
}

// Takes rows more than 85 percent black off the bottom, such as a staff line under the foot, so
// that the stem is traced from the rest's own ink. A taller box keeps at least three rows.
void CRestRecognizer::CutFullRowsAtBottom(TRestBox& box) const {
    const auto full = [&](int32_t y) { return RowBlack(y, box.left, box.right) * 100 > 85 * box.Width(); };
    while (box.Height() > 3 && (full(box.bottom - 1) || full(box.bottom - 2) || full(box.bottom - 3)) &&
           full(box.bottom - 1))
        --box.bottom;
}

// The stem of a flagged rest, traced upward from the bottom row.
CRestRecognizer::TStem CRestRecognizer::TraceStem(const TRestBox& box) const {
    const int32_t s = m_space;
    const int32_t tolerance = m_q + 2;
    // With m_q at 1 this is 5, so up to six bottom rows are tried as the start.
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
            // Clipped to the box, or a staff line crossing the stem would count at its full
            // length.
            ns = std::max(ns, box.left), ne = std::min(ne, box.right);
            const int32_t previous = en - st, width = ne - ns;
            const double mean = double(sum) / rows;
            // A sudden widening means a head or a crossing, and the stem ends below it. With m_q
            // at 1, a run of 3 stops at a width of 6, and a run of 5 at 9. The mean catches a stem
            // that widens little by little.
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
        // stop is the row above the last one accepted, so the difference counts both ends.
        stem.length = double(start - stop) / s;
        stem.width = double(sum) / rows / s;
        stem.top = stop + 1;
        stem.left = lastLeft;
        // The lowest start that gives a proper stem wins. Otherwise the longest attempt is
        // returned, which is why callers ask Found() themselves.
        if (stem.Found()) return stem;
        if (stem.length > best.length) best = stem;
    }
    return best;
}

// A flag head in rows [top, top + rows) and columns [box.left, right).
CRestRecognizer::THead CRestRecognizer::FindHead(const TRestBox& box, int32_t top, int32_t rows, int32_t right) const {
    // The region fixes only where a head must begin: its left edge is the first column black over
    // at least half of the region's rows. Its rows may then go on below the region, to the first
    // blank row. An unset head means no such column or no ink.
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
    for (int32_t y = top; y < box.bottom && (headTop < 0 || y - headTop < m_limit); ++y) {
        // Only the first half space of columns, two at least, keeps the head going; otherwise a
        // flag or stem to its right would stretch it downward.
        const bool ink = RowBlack(y, left, std::min(reach, left + std::max(2, s / 2))) > 0;
        if (!ink) {
            if (headTop >= 0) break;
            if (y >= bottom) break;
            continue;
        }
        if (headTop < 0) headTop = y;
        headBottom = y + 1;
        int32_t st = 0, en = 0;
        // Measured from the head's left edge, not from the start of the run, so that all widths
        // share one origin.
        if (FirstRowRun(y, left, reach, st, en)) widths.push_back(en - left);
    }
    if (headTop < 0) return head;
    // The flag leaves the ball along a few of its rows: the ball's width is that of most rows.
    if (!widths.empty()) {
        std::sort(widths.begin(), widths.end());
        // The width three fifths of the way up the sorted list, so that a few long flag rows have
        // no say. Of ten widths 8, 9, 9, 10, 10, 11, 11, 12, 18, 19 the seventh is taken, 11.
        headRight = left + std::max<int32_t>(1, widths[widths.size() * 3 / 5]);
    }
    head.box = {left, headTop, headRight, headBottom};
    int64_t black = 0;
    for (int32_t y = headTop; y < headBottom; ++y) black += RowBlack(y, left, headRight);
    const int64_t area = int64_t(head.box.Width()) * head.box.Height();
    head.height = double(head.box.Height()) / s;
    head.width = double(head.box.Width()) / s;
    // An oversized head gets a fill of 0 rather than a share that could pass for a solid ball.
    head.fill = area == 0 || head.box.Width() > m_limit || head.box.Height() > m_limit ? 0 : double(black) / area;
    return head;
}

// Looks for one head at the upper left and a stem that meets it. The box is trimmed before the
// measures are taken, since the height feature and the head's region both depend on its edges.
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
    // Blank rows are judged over a fifth more width to the right, so a row whose ink leans out of
    // the box is not taken for a gap.
    const int32_t widened = box.right + int32_t(0.2 * box.Width());
    int32_t empty = 0;
    for (int32_t y = box.top; y < box.bottom; ++y)
        if (RowBlack(y, box.left, widened) == 0) ++empty;
    // A tenth of the rows blank is already too many: of 50 rows, 4 pass and 5 fail. Boxes under 10
    // rows skip this check.
    if (empty >= box.Height() / 10 && box.Height() / 10 > 0) return false;
    if (box.Height() <= s || !ColumnProfileCheck(box)) return false;
    // The region leaves out the right 45 percent of the box, so the stem cannot be taken for the
    // head.
    const THead head = FindHead(box, box.top, int32_t(0.7 * s), box.right - int32_t(0.45 * box.Width()));
    const TStem stem = TraceStem(box);
    if (!head.Found() || !stem.Found()) return false;
    // The stem may begin above the head's lower edge, but at most half a space below it.
    if (stem.top - head.box.bottom > s / 2) return false;
    if (stem.width >= head.width || stem.length <= head.height) return false;
    // The head must reach to within two columns of the stem's upper end.
    if (head.box.right < stem.left - 2) return false;
    if (box.top >= m_lines.y[m_lines.lineCount - 1])
        for (int32_t y = box.top; y < box.top + 2; ++y)
            if (RowBlack(y, box.left, box.right) > 0.9 * box.Width()) return false;
    // The order is kEighth's, where non-full columns come before non-line full rows; the quarter
    // rest has these two the other way round. With a space of 20, a height of 34 rows gives 1.
    const double values[] = {double(box.Height()) / (2 * 0.85 * s),
                             WidthFeature(box, s),
                             NonFullColumnsShare(box),
                             NonLineFullRowsShare(box),
                             head.height,
                             head.width,
                             head.fill,
                             stem.length,
                             stem.width};
    score = FuzzyScore(kEighth, values, 9);
    m_features.eighth = score;
    // One feature out of range can still pass, as eight perfect ones give 0.89; two cannot.
    return score > 0.87;
}

// Looks for two heads one above the other and a stem that starts at the lower one.
bool CRestRecognizer::SixteenthTest(TRestBox& box, double& score) {
    const int32_t s = m_space;
    score = 0;
    CutFullRowsAtBottom(box);
    if (box.Height() <= s) return false;
    THead upper = FindHead(box, box.top, int32_t(0.7 * s), box.right);
    // A second look one row lower helps when the first row of the box disturbs the search for the
    // head's left edge.
    if (!upper.Found()) upper = FindHead(box, box.top + 1, int32_t(0.7 * s), box.right);
    int32_t lowerTop = box.top + s;
    THead lower = FindHead(box, lowerTop, int32_t(0.6 * s), box.right);
    // A head that runs down from the first region is found again in the second. The same top row
    // gives it away, and the search moves down a space.
    if (lower.Found() && upper.Found() && lower.box.top == upper.box.top)
        lower = FindHead(box, lowerTop + s, int32_t(0.6 * s), box.right);
    const TStem stem = TraceStem(box);
    if (!upper.Found() || !lower.Found() || !stem.Found()) return false;
    // The widths must differ by less than half of the wider one: 12 and 7 pass, 12 and 6 do not.
    if (std::abs(upper.box.Width() - lower.box.Width()) * 2 >= std::max(upper.box.Width(), lower.box.Width()))
        return false;
    // The rest leans to the right, so its upper head may not start left of the lower one.
    if (upper.box.left < lower.box.left) return false;
    if (std::abs(stem.top - lower.box.bottom) > s / 2) return false;
    if (stem.width >= lower.width || stem.length <= lower.height) return false;
    const double values[] = {double(box.Height()) / (3 * 0.85 * s),
                             WidthFeature(box, s),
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

// The sixteenth's method with three heads. The lowest is compared only with the final middle one,
// so the heads have to be settled from top to bottom.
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
    // Tighter than the sixteenth's half space: with a space of 20 the stem's top may lie up to 7
    // rows from the lowest head's bottom.
    if (std::abs(stem.top - lowest.box.bottom) > 0.3 * s + 1) return false;
    const double values[] = {double(box.Height()) / (4 * 0.85 * s),
                             WidthFeature(box, s),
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
    // Of the 15 features one may miss its range; with two missing the best score is 0.867.
    return score > 0.88;
}

// The only test that also gets boxes at or above m_limit. At a space of 20 its ideal height is 85
// rows.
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
        // Each head is compared with the one directly above it, after that one has been settled,
        // so the loop has to run from the top down.
        if (heads[i].Found() && heads[i - 1].Found() && heads[i].box.top == heads[i - 1].box.top)
            heads[i] = FindHead(box, box.top + (i + 1) * s, int32_t(0.6 * s), box.right);
    }
    const TStem stem = TraceStem(box);
    for (const THead& head : heads)
        if (!head.Found()) return false;
    if (!stem.Found() || std::abs(stem.top - heads[3].box.bottom) > 0.3 * s + 1) return false;
    std::vector<double> values = {double(box.Height()) / (5 * 0.85 * s), WidthFeature(box, s), NonFullColumnsShare(box),
                                  NonLineFullRowsShare(box)};
    // Adds the heads from top to bottom, three values each. With the four before and the two
    // after, that makes the 18 rows of kSixtyFourth.
    for (const THead& head : heads) values.insert(values.end(), {head.height, head.width, head.fill});
    values.insert(values.end(), {stem.length, stem.width});
    score = FuzzyScore(kSixtyFourth, values.data(), int(values.size()));
    m_features.sixtyFourth = score;
    return score > 0.88;
}
