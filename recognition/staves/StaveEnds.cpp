/*
 * Moves the traced staves' lines and ends onto the ink found on the page. For each stave, row
 * profiles of a window recentre the line rows of its samples, and column profiles then decide
 * where the left and right ends lie. One profile buffer and one set of min, max and mean values
 * serve all these windows, so each search has to follow directly on the profile call it reads. A
 * last pass looks for end regions, and repeats with a wider reach for the staves left without one
 * when another stave has one.
 */
#include <algorithm>
#include <new>
#include <vector>

#include "recognition/staves/StaveFinder.h"
#include "recognition/driver/RecognitionMessages.h"

// Works down from the first line, expecting each next one a spacing below the row now held for the
// line above, so a correction carries on to the lines under it. A line with no acceptable band
// keeps its old row.
void CStaveFinder::RefitSampleLines(const TShortRect& window, int level0, int spacing, TStaffLineSample& sample,
                                       const int16_t* profile) {
    const int level = level0 - 4 * m_page.smallUnit, rows = window.bottom - window.top;
    const int lines = std::min(sample.lineCount, 5);
    for (int k = 0; k < lines; ++k) {
        const int expected = (k == 0 ? sample.y[0] : sample.y[k - 1] + spacing) - window.top;
        int found = -1;
        if (spacing >= 4) {
            // Searches outward from the expected row, the upper row first at equal distance. It
            // stops short of half a spacing so that a neighbouring line is not taken: spacing 10
            // tries rows up to 4 away.
            for (int step = 0; step <= spacing / 2 - 1 && found < 0; ++step)
                for (int at : {expected - step, expected + step})
                    if (found < 0 && at >= 0 && at < rows && profile[at] > level) found = at;
        } else if (expected >= 0 && expected < rows) {
            found = expected;
        }
        if (found < 0) continue;
        int top = found, bottom = found;
        while (top > 0 && profile[top - 1] >= level) --top;
        while (bottom + 1 < rows && profile[bottom + 1] >= level) ++bottom;
        const int height = bottom - top + 1;
        // A band two small units thick or more is not taken for a staff line. The middle row is
        // stored, rounded down within the band: rows 10 to 13 of the window give 11.
        if (profile[found] >= level && height > 0 && height < 2 * m_page.smallUnit)
            sample.y[k] = window.top + (top + bottom) / 2;
    }
}

// Only the run at y0 is looked up: the band has ink when that run is black (result 0), or when it
// is white but ends by y1.
bool CStaveFinder::HasInk(int x, int y0, int y1) const {
    int16_t start = int16_t(std::max(0, y0)), end = 0;
    return m_rle.GetColumnRunAt(x, start, end) == 0 || end <= y1;
}

int CStaveFinder::CountLinesInked(const TStaffLineSample& sample, int x) const {
    const int reach = m_page.smallUnit / 2 + 1, lines = std::min(sample.lineCount, 5);
    int count = 0;
    for (int k = 0; k < lines; ++k) count += HasInk(x, sample.y[k] - reach, sample.y[k] + reach) ? 1 : 0;
    return count;
}

// With five lines, the columns on both sides of the gap need ink at four lines or more, and three
// of the four spaces must be clear, which leaves room for one missing line and one blocked space.
// A gap wider than a small unit never counts.
bool CStaveFinder::IsStaffLineBreak(const TStaffLineSample& sample, int gapLeft, int gapRight) const {
    const int u = m_page.smallUnit, lines = std::min(sample.lineCount, 5);
    if (lines < 3 || gapRight - gapLeft > u || gapLeft < 1) return false;
    int clear = 0;
    for (int k = 0; k + 1 < lines; ++k) {
        const int mid = (sample.y[k] + sample.y[k + 1]) / 2;
        if (!HasInk(gapLeft - 1, mid, mid) && !HasInk(gapRight, mid, mid)) ++clear;
    }
    return std::min(CountLinesInked(sample, gapLeft - 1), CountLinesInked(sample, gapRight)) >= lines - 1 &&
           clear >= lines - 2;
}

// Passes the first dense columns (from c) up to d, where three columns in a row fall below the
// level, then looks for the next white gap. The left end moves to the first inked column behind
// that gap; with no such gap inside the window it stays.
void CStaveFinder::FindLeftEnd(const TShortRect& window, int level0, TStaveRecord& stave, const int16_t* profile) {
    const int level = level0 - (m_page.smallUnit + 1) / 2, width = window.right - window.left;
    int c = 0;
    while (c < width && profile[c] < level) ++c;
    int d = c + 1;
    while (d < width && !(profile[d] < level && (d + 1 >= width || profile[d + 1] < level) &&
                          (d + 2 >= width || profile[d + 2] < level)))
        ++d;
    // Lines traced on past the stave's opening stroke into a name before it: the stroke (a column
    // of the stave's height) is the start where the columns before it hold at most half the lines.
    const int x0 = stave.leftX;
    FindOpeningStroke(window, stave, profile);
    // A changed leftX is the sign that the stroke was found; the gap search below must not move
    // the end again.
    if (stave.leftX != x0) return;
    int e = d, i = d;
    // A white gap the staff lines step across (a turned scan of thin lines) is no start.
    do {
        e = i;
        while (e < width && profile[e] != 0) ++e;
        i = e + 1;
        while (i < width && profile[i] == 0) ++i;
    } while (i < width - 1 && IsStaffLineBreak(stave.samples[0], window.left + e, window.left + i));
    if (c < d && d <= e && e < i && i < width - 1) stave.leftX = stave.samples[0].x = window.left + i;
}

// Of five lines, three must have ink for a column to count as lined, and of ten columns tried,
// four may be lined but not five. Fewer than three lines or an empty range gives false, so the
// callers leave the end alone.
bool CStaveFinder::IsMostlyUnlined(const TStaffLineSample& sample, int left, int right) const {
    const int u = m_page.smallUnit, lines = std::min(sample.lineCount, 5);
    int columns = 0, lined = 0;
    for (int x = std::max(left, 0); x < right; x += std::max(1, u / 2)) {
        ++columns;
        if (2 * CountLinesInked(sample, x) > lines) ++lined;
    }
    return lines >= 3 && columns > 0 && 2 * lined < columns;
}

void CStaveFinder::FindOpeningStroke(const TShortRect& window, TStaveRecord& stave, const int16_t* profile) {
    const TStaffLineSample& first = stave.samples[0];
    const int u = m_page.smallUnit, lines = std::min(first.lineCount, 5), width = window.right - window.left;
    int f = 0;
    while (lines >= 3 && f < width && profile[f] < first.y[lines - 1] - first.y[0]) ++f;
    // A stroke within two small units of the present left end changes nothing. Only the first
    // column tall enough is tried.
    if (lines < 3 || f >= width || window.left + f <= stave.leftX + 2 * u) return;
    // The columns tested stop a small unit before the stroke, so ink close to it is not counted.
    // The record's left end and the first sample's x are kept equal.
    if (IsMostlyUnlined(first, stave.leftX, window.left + f - u)) stave.leftX = stave.samples[0].x = window.left + f;
}

// Works from the right: j is the last dense column, count lies left of that dense stretch, e is a
// white column further left, and end is the ink before it. What stands right of the gap is thus
// cut off from the stave.
void CStaveFinder::FindRightEnd(const TShortRect& window, int level0, TStaveRecord& stave, const int16_t* profile) {
    const int u = m_page.smallUnit, width = window.right - window.left;
    const int level = level0 - u + (u + 2) / 4;
    int j = width - 1;
    while (j >= 0 && profile[j] < level) --j;
    if (j < 0) return;
    // Looking back over four columns lets the dense stretch run on across dips of up to three
    // columns.
    auto reaches = [&](int c) {
        for (int k = 0; k < 4; ++k)
            if (c - k >= 0 && profile[c - k] >= level) return true;
        return false;
    };
    int count = j;
    while (count >= 0 && reaches(count)) --count;
    count = std::max(count, 0);
    const int n0 = std::clamp(stave.sampleCount, 1, kMaxStaveSamples);
    int e = count;
    while (e >= 0 && profile[e] != 0) --e;
    // Each pass measures the white gap from g + 1 to e. If the staff lines step across it, the
    // search goes on to the next gap to the left; otherwise it stops with e on the gap's last
    // column.
    for (int g = e; g > 0 && profile[g] == 0;) {
        while (g >= 0 && profile[g] == 0) --g;
        if (g < 0 || !IsStaffLineBreak(stave.samples[n0 - 1], window.left + g + 1, window.left + e + 1)) break;
        e = g;
        while (e >= 0 && profile[e] != 0) --e;
        g = e;
    }
    e = std::max(e, 0);
    int end = 0, sum = 0;
    // Faint columns are left out so that specks do not set the end. With a small unit of 4, only
    // columns holding more than 2 count and their sum must pass 8, so two columns of 5 place the
    // end at the second one met.
    for (int c = e; c >= 0; --c) {
        if (profile[c] > std::max(1, (u + 1) / 2)) sum += profile[c];
        if (sum > 2 * u) {
            end = c;
            break;
        }
    }
    const int n = std::clamp(stave.sampleCount, 1, kMaxStaveSamples);
    if (0 < end && end < e && e <= count && count < j) {
        stave.rightX = stave.samples[n - 1].x = window.left + end;
    } else if (end == 0 && e == 0 && 0 < count && count < j) {
        // No end was found before a gap, so the last dense column is taken, or the first pair of
        // thin neighbouring columns if that lies further right.
        const int low = std::max((stave.spacing + 2) / 4, u);
        int pair = -1;
        for (int c = 0; c + 1 < width && pair < 0; ++c)
            if (profile[c] <= low && profile[c + 1] <= low) pair = c;
        stave.rightX = stave.samples[n - 1].x = window.left + std::max(j, pair);
    }
}

void CStaveFinder::RefineStaveEnds() {
    if (!m_staves) return;
    const int u = m_page.smallUnit, l = m_page.largeUnit, width = m_page.geometry.width, height = m_page.geometry.height;
    std::vector<int16_t> profile;
    try {
        // Sized for the longest row or column window, so one allocation serves all staves.
        profile.assign(size_t(std::max(std::max<int>(height, width), 4 * l)), 0);
    } catch (const std::bad_alloc&) {
        ShowRecognitionMessage(m_messages, 24649, "Can't allocate memory for longRuns", 24648);
        return;
    }
    TStaveTable& table = *m_staves;
    auto rowsOf = [&](const TStaffLineSample& s, int margin) {
        const int lines = std::max(1, std::min(s.lineCount, 12));
        return std::pair{std::max(0, s.y[0] - margin), std::min(height, s.y[lines - 1] + margin)};
    };
    for (int i = 0; i < std::clamp(table.staveCount, 0, kMaxStaves); ++i) {
        table.currentStave = table.currentRecord = i;
        TStaveRecord& stave = table.records[i];
        const int n = std::clamp(stave.sampleCount, 1, kMaxStaveSamples);
        int min = 0, max = 0, mean = 0;
        auto rowProfile = [&](const TShortRect& w) {
            return m_rle.GetRowProfile(w, min, max, mean, profile.data(), m_rle.RowList());
        };
        auto columnProfile = [&](const TShortRect& w) {
            return m_rle.GetColumnProfile(w, min, max, mean, profile.data(), m_rle.ColumnList());
        };
        // First sample and the left end.
        TStaffLineSample& first = stave.samples[0];
        auto [top, bottom] = rowsOf(first, 4 * u);
        TShortRect w{int16_t(std::max(0, first.x)), int16_t(top), int16_t(std::min(width, first.x + 2 * l)),
                     int16_t(bottom)};
        rowProfile(w);
        if (max > 0) RefitSampleLines(w, max, stave.spacing, first, profile.data());
        // The rows stay the same, but the window now begins eight small units before the first
        // sample to show what stands ahead of the stave.
        w.left = int16_t(std::max(0, first.x - 8 * u));
        columnProfile(w);
        if (max > 0) FindLeftEnd(w, max, stave, profile.data());
        // A name longer than the window before the stave (the window's columns right of the end
        // hold at most half the lines): its stroke is looked for further right, as far as a long
        // instrument name reaches (two inches). Only there: the lines of a turned page drift off
        // the first sample's rows that far, and would make a barline look like the stroke.
        if (w.right < width && IsMostlyUnlined(first, stave.leftX, w.right)) {
            const TShortRect further{w.right, w.top, int16_t(std::min(width, w.right + 12 * l)), w.bottom};
            columnProfile(further);
            if (max > 0) FindOpeningStroke(further, stave, profile.data());
        }
        // Inner samples.
        for (int k = 1; k < n - 1; ++k) {
            TStaffLineSample& s = stave.samples[k];
            const auto [t, b] = rowsOf(s, 4 * u);
            const TShortRect inner{int16_t(std::max(0, s.x - l)), int16_t(t), int16_t(std::min(width, s.x + l)),
                                   int16_t(b)};
            rowProfile(inner);
            // The strongest row must be black over more than half the window, over 20 of 40
            // columns for example; otherwise the traced rows are kept.
            if (max > (inner.right - inner.left) / 2) RefitSampleLines(inner, max, stave.spacing, s, profile.data());
        }
        // Last sample and the right end.
        TStaffLineSample& last = stave.samples[n - 1];
        const auto [lt, lb] = rowsOf(last, 4 * u);
        const TShortRect lastWindow{int16_t(std::max(0, std::max(0, last.x) - 2 * l)), int16_t(lt),
                                    int16_t(std::min(width, last.x)), int16_t(lb)};
        rowProfile(lastWindow);
        // With a single sample, last is also first and has already been refitted.
        if (n > 1 && max > 0) RefitSampleLines(lastWindow, max, stave.spacing, last, profile.data());
        const int q = u > 2 ? (u + 1) / 2 : 2;
        // Taken after the refit, so the narrower margin lies around the corrected rows.
        const auto [rt, rb] = rowsOf(last, q);
        const TShortRect right{int16_t(std::max(0, std::max(0, last.x) - 2 * l)), int16_t(rt),
                               int16_t(std::min(width, last.x + 8 * u)), int16_t(rb)};
        columnProfile(right);
        if (max > 0) FindRightEnd(right, max, stave, profile.data());
    }
    bool anyRegion = false;
    for (int i = 0; i < std::clamp(table.staveCount, 0, kMaxStaves); ++i) {
        table.currentStave = table.currentRecord = i;
        // The call stands before the || so that it runs for each stave even once a region has been
        // found.
        anyRegion = FindEndRegion(table.records[i], profile.data(), 0) != 0 || anyRegion;
    }
    if (anyRegion)
        for (int i = 0; i < std::clamp(table.staveCount, 0, kMaxStaves); ++i) {
            table.currentStave = table.currentRecord = i;
            // Staves still without a region are searched again, reaching two large units further.
            if (table.records[i].endRegionLeft == 0) FindEndRegion(table.records[i], profile.data(), 2 * l);
        }
}
