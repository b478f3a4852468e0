/*
 * Tests one measure of a stave for a rest that stands for several measures, working on the
 * vertical black runs of the page image. Bind has to come first, since it supplies the image, the
 * stave and the tolerances. FindInMeasure then interpolates the staff lines at the measure's
 * centre into m_lines, which the helpers share. It tries the thick bar from successive columns and
 * turns to the blocks only when no bar is found. The ink above the stave is read as a number for a
 * bar, but for blocks it only has to be present.
 */
#include "recognition/locate/MultiMeasureRests.h"

#include <algorithm>
#include <cstdlib>

#include "recognition/driver/PageRecognizer.h"
#include "recognition/locate/LocContext.h"
#include "score/containers/System.h"

void CMultiMeasureRestFinder::Bind(const TStaveRecord& stave) {
    m_context->Note("CMultiMeasureRestFinder::Bind");
    m_image = m_context->Image();
    m_stave = &stave;
    // The record's lineThickness is the ink of all the lines in one column, so dividing it by the
    // line count gives one line's thickness as the tolerance: 15 over five lines gives 3. The
    // floor of 1 avoids a division by zero.
    const int lines = std::max(stave.samples[0].lineCount, 1);
    m_thickness = stave.lineThickness;
    m_tolerance = stave.lineThickness / lines;
}

bool CMultiMeasureRestFinder::RunAt(int x, int y, int& start, int& end) const {
    // The row goes in through s and comes back as the run's start; a nonzero answer means white,
    // and then start and end stay untouched.
    int16_t s = int16_t(y), e = 0;
    if (m_image->GetColumnRunAt(x, s, e) != 0) return false;
    start = s;
    end = e;
    return true;
}

bool CMultiMeasureRestFinder::FindInMeasure(const TShortRect& band, int32_t rect[4], int32_t& count) {
    count = 0;
    if (m_image == nullptr || m_stave == nullptr || m_stave->samples[0].lineCount != 5 || m_stave->sampleCount < 1)
        return false;
    m_lines = TStaffLineSample{};
    m_lines.x = (band.left + band.right) / 2;
    const int last = std::clamp(m_stave->sampleCount, 1, kMaxStaveSamples) - 1;
    // The centre must lie strictly between the outer samples, so that the interpolation has a
    // sample on either side.
    if (m_lines.x <= m_stave->samples[0].x || m_lines.x >= m_stave->samples[last].x) return false;
    InterpolateStaffLines(m_lines, *m_stave);
    if (m_lines.lineCount != 5) return false;
    const int line2 = m_lines.y[1], line4 = m_lines.y[3];
    for (int x = band.left; x <= band.right;) {
        int left = 0, right = 0, resume = 0;
        if (!FindBar(x, band.right, left, right, resume)) {
            // An attempt that did not move to the right would repeat itself forever, so it ends
            // the search.
            if (resume <= x) break;
            x = resume;
            continue;
        }
        // The number is sought over the middle half of the bar only: a bar from 100 to 180 is read
        // from 120 to 160, which keeps out ink above its ends.
        count = CountOfNumber(ReadNumber(band, left + (right - left) / 4, right - (right - left) / 4));
        rect[0] = left;
        rect[1] = line2;
        rect[2] = right;
        rect[3] = line4;
        return true;
    }
    int left = 0, right = 0;
    count = ReadBlocks(band, left, right);
    if (count < 2) {
        count = 0;
        return false;
    }
    rect[0] = left;
    rect[1] = line2;
    rect[2] = right;
    rect[3] = line4;
    return true;
}

// A failed reading arrives here as 0 and also becomes 2, so a bar without a legible number is
// still reported.
int32_t CMultiMeasureRestFinder::CountOfNumber(int32_t number) {
    return number < 2 ? 2 : std::min(number, CSystem::kMaxMultiRestCount);
}

// Walks once from left to right through the opening stroke, the body and the closing stroke,
// giving each a share between 0 and 1, and accepts the bar on their weighted sum. On failure
// barLeft and barRight are not written, but resume is.
bool CMultiMeasureRestFinder::FindBar(int x, int right, int& barLeft, int& barRight, int& resume) const {
    const int t = m_tolerance;
    const int line2 = m_lines.y[1], middle = m_lines.y[2], line4 = m_lines.y[3];
    resume = x;
    const auto stroke = [&](int c) {
        int s = 0, e = 0;
        return RunAt(c, middle, s, e) && std::abs(s - line2) <= t && e >= line4 - t && e <= line4 + t + 2;
    };
    const auto through = [&](int c, int longer) {
        int s = 0, e = 0;
        return RunAt(c, middle, s, e) && e - s > longer;
    };
    int first = x;
    while (first <= right && !stroke(first)) ++first;
    if (first > right) {
        resume = right + 1;
        return false;
    }
    // Columns before the first full stroke that are black at the middle line and thicker than a
    // line belong to the stroke's ragged edge. They lower its share: one such column before three
    // full ones gives 3/4.
    int start = first;
    while (start - 1 >= x && through(start - 1, t + 1)) --start;
    int end = first;
    while (end + 1 <= right && stroke(end + 1)) ++end;
    const double a = double(end - first + 1) / double(end - start + 1);
    // The body: columns on the middle line, each good when its run keeps to the middle space pair
    // and is thick enough.
    int c = end + 1;
    int good = 0, bad = 0;
    bool thin = false;
    const int upper = (line2 + middle) / 2, lower = (middle + line4) / 2;
    // About three line thicknesses, as m_thickness holds the ink of all the lines together.
    const int thick = (3 * m_thickness) / std::max(m_lines.lineCount, 1);
    for (; c <= right; ++c) {
        int s = 0, e = 0;
        if (!RunAt(c, middle, s, e)) break;
        // A run no thicker than a bare staff line means the body has ended without a closing
        // stroke; the thin flag then sets its share to 0.
        if (e - s <= t + 2) {
            thin = true;
            break;
        }
        // Reaching the second or fourth line ends the body only after a good column; before that,
        // such a column still belongs to the opening stroke and counts as bad.
        if (good > 0 && (std::abs(s - line2) <= t || std::abs(e - line4) <= t)) break;
        if (s >= upper && e <= lower && e - s >= thick) ++good;
        else ++bad;
    }
    const double b = thin || good == 0 ? 0.0 : double(good) / double(good + bad);
    // The closing stroke.
    int total = 0, columns = 0;
    // A column scores 2 when it reaches both lines and 1 for one of them, so scores of 2, 2 and 1
    // give 0.5 * 5 / 3, about 0.83.
    for (; c <= right; ++c) {
        int s = 0, e = 0;
        if (!RunAt(c, middle, s, e) || e - s <= t + 2) break;
        const bool top = std::abs(s - line2) <= t, bottom = std::abs(e - line4) <= t;
        total += top && bottom ? 2 : (top || bottom ? 1 : 0);
        ++columns;
    }
    const double closing = columns > 0 ? 0.5 * double(total) / double(columns) : 0.0;
    resume = std::max(c, first + 1);
    // Passing each minimum is not enough: shares of 0.33, 0.4 and 0.5 add up to only about 0.41,
    // so at least one part must be clearly better.
    if (a < 0.33 || b < 0.4 || closing < 0.5 || 0.4 * b + 0.3 * a + 0.3 * closing < 0.47) return false;
    barLeft = start;
    barRight = c;
    return true;
}

// Groups neighbouring columns of the same kind into blocks and adds up their values. One shape
// that is not a free-standing block makes the whole measure answer 0.
int CMultiMeasureRestFinder::ReadBlocks(const TShortRect& band, int& left, int& right) const {
    const int t = m_tolerance + 2;
    const int line2 = m_lines.y[1], middle = m_lines.y[2], line4 = m_lines.y[3];
    // The floor of 4 keeps the probe row, a quarter space down, at least one row below the second
    // line.
    const int space = std::max((m_lines.y[4] - m_lines.y[0]) / 4, 4);
    // The kind of column x: 2 a block over the space under the second line, 4 one over the two
    // spaces under it, 1 a whole rest hanging from it, 0 none.
    const auto kind = [&](int x) {
        int s = 0, e = 0;
        if (!RunAt(x, line2 + space / 4, s, e) || std::abs(s - line2) > t) return 0;
        if (std::abs(e - middle) <= t) return 2;
        if (std::abs(e - line4) <= t) return 4;
        if (std::abs(e - (line2 + space / 2)) <= t) return 1;
        return 0;
    };
    const auto white = [&](int x) {
        int s = 0, e = 0;
        return !RunAt(x, line2 + space / 4, s, e);
    };
    int count = 0, wholes = 0;
    // The extent starts inside out, so the first accepted block sets both ends.
    left = band.right;
    right = band.left;
    for (int x = band.left; x < band.right;) {
        const int k = kind(x);
        if (k == 0) {
            ++x;
            continue;
        }
        int end = x + 1;
        while (end < band.right && kind(end) == k) ++end;
        const int width = end - x;
        constexpr int ragged = 1;
        // A worn column before a block: the block's own test looks past it.
        if (width <= ragged && k == 2 && white(x - 1) && kind(end) == 4) {
            x = end;
            continue;
        }
        // A block has square sides: white beside it, where a note head's round sides are not. A
        // scan may leave a worn column at a side: from the second line down to a shorter block's
        // line (a head's side ends between the lines).
        const int bottom = k == 2 ? middle : (k == 4 ? line4 : line2 + space / 2);
        // The columns from `from` to the white one beside the block, -1 if it is not within reach.
        const auto side = [&](int from, int step) {
            for (int i = 0; i <= ragged; ++i) {
                const int c = from + i * step;
                if (white(c)) return i;
                int s = 0, e = 0;
                RunAt(c, line2 + space / 4, s, e);
                // Only a four-measure block can pass a worn column here: the run has to stop short
                // of the block's own bottom and still end at the middle line, which no shorter
                // block allows.
                if (std::abs(s - line2) > t || e >= bottom - t || std::abs(e - middle) > t) return -1;
            }
            return -1;
        };
        const int after = side(end, 1);
        const bool square = side(x - 1, -1) >= 0 && after >= 0;
        // With a space of 16, a whole rest may be 8 to 32 columns wide and a block 4 to 16. A
        // square shape of another width is passed over without being counted.
        const bool sized = k == 1 ? (2 * width >= space && width <= 2 * space) : (4 * width >= space && width <= space);
        if (square && sized) {
            if (k == 1) ++wholes;
            else count += k;
            left = std::min(left, x);
            right = std::max(right, end);
        } else if (!square) {
            // Part of a larger shape: no block may stand in the measure with it.
            return 0;
        }
        // Here after is not negative, because a shape without square sides has already returned,
        // so the scan goes on at the white column.
        x = end + after;
    }
    // Whole rests alone make no count, which leaves an ordinary one-measure rest alone. A four, a
    // two and one whole rest make 7.
    if (count == 0) return 0;
    // The count is printed above the blocks.
    const TShortRect ink = InkAbove(band, left - space, right + space);
    if (IsShortRectEmpty(ink) || ink.bottom - ink.top < space) return 0;
    return count + wholes;
}

TShortRect CMultiMeasureRestFinder::InkAbove(const TShortRect& band, int left, int right) const {
    left = std::max<int>(left, band.left);
    right = std::min<int>(right, band.right);
    const int t = m_tolerance + 2;
    const int space = std::max((m_lines.y[4] - m_lines.y[0]) / 4, 4);
    const int top = std::max<int>(band.top, m_lines.y[0] - 4 * space);
    // Left and right start swapped so that the first black column sets them; the rows are filled
    // in at the first inked row.
    TShortRect box{int16_t(right), 0, int16_t(left), 0};
    if (right <= left) return {};
    bool seen = false;
    // From just above the top line upward: the first rows with ink, up to the first blank row.
    for (int y = m_lines.y[0] - t; y >= top; --y) {
        int16_t s = int16_t(left), e = 0;
        int black = 0;
        for (int x = left; x < right;) {
            s = int16_t(y);
            const bool dark = m_image->GetColumnRunAt(x, s, e) == 0;
            if (dark) {
                ++black;
                box.left = std::min<int16_t>(box.left, int16_t(x));
                box.right = std::max<int16_t>(box.right, int16_t(x + 1));
            }
            ++x;
        }
        if (black > 0) {
            // The scan runs upward, so the first inked row fixes the half-open bottom and each
            // later one moves the top.
            if (!seen) box.bottom = int16_t(y + 1);
            seen = true;
            box.top = int16_t(y);
        } else if (seen) {
            break;
        }
    }
    if (!seen) return {};
    return box;
}

// Hands the ink's box with its top, middle and bottom rows to the time signature reader; a
// negative answer becomes 0.
int CMultiMeasureRestFinder::ReadNumber(const TShortRect& band, int left, int right) const {
    const TShortRect box = InkAbove(band, left, right);
    CPageRecognizer* owner = m_context->Owner();
    if (owner == nullptr || IsShortRectEmpty(box)) return 0;
    return std::max(owner->TimeSignatureFinder().ReadTimeSignatureNumber(
                        box, box.top, (box.top + box.bottom) / 2, box.bottom),
                    0);
}
