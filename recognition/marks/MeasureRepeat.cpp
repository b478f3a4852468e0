/*
 * Decides whether a blob lying between the second and fourth staff lines is a one-measure repeat
 * sign. Recognize drives the work: CheckPlacement reads the lines and derives the thresholds,
 * FitFrame moves m_rect onto the sign, and Score sends the rows through ScoreHalf, which splits
 * them with CountSegments and grades them with SlashStep and DotStep. The steps share m_rect, the
 * line positions and m_p1 to m_p3, so CheckPlacement has to succeed before the others run.
 */
#include "recognition/marks/MeasureRepeat.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "recognition/marks/MarkSymbols.h"
#include "recognition/staves/StaveTable.h"

bool CMeasureRepeatRecognizer::Recognize(int stave, const int32_t blob[4], int32_t sign[4], int32_t& weak) {
    m_stave = stave;
    std::copy(blob, blob + 4, m_rect);
    m_score = -1;
    if (!CheckPlacement()) return false;
    if (FitFrame(false)) {
        m_score = Score();
        if (m_score >= 0.62) {
            weak = m_score < 0.81 ? 1 : 0;
            std::copy(m_rect, m_rect + 4, sign);
            return true;
        }
    }
    // The frame grown over the ink as well (a piece of a slash at 45 degrees), taken only as a sure
    // sign: grown over neighbouring accidentals it would score as a weak one.
    std::copy(blob, blob + 4, m_rect);
    // FitFrame edits m_rect even when it fails, so this second try needs the blob's own rectangle
    // put back first.
    if (!FitFrame(true)) return false;
    m_score = Score();
    if (m_score < 0.81) return false;
    weak = 0;
    std::copy(m_rect, m_rect + 4, sign);
    return true;
}

bool CMeasureRepeatRecognizer::CheckPlacement() {
    if (m_image == nullptr || m_table == nullptr || m_stave < 0 || m_stave >= std::min(m_table->staveCount, kMaxStaves))
        return false;
    TStaffLineSample lines;
    lines.x = m_rect[0];
    InterpolateStaffLines(lines, m_table->records[m_stave]);
    if (lines.lineCount != 5) return false;
    m_l2 = lines.y[1], m_l3 = lines.y[2], m_l4 = lines.y[3];
    if (m_l4 <= m_l2) return false;
    const int t = int(0.15 * (m_l4 - m_l2));
    if (m_rect[1] < m_l2 - t || m_rect[3] > m_l4 + t) return false;
    const double h = (m_l4 - m_l2) * 0.5;
    // A blob under half a space both ways is a dot: a repeat barline's, whose frame would grow
    // over the barline's strokes, or the sign's own; the sign is found from its slash.
    if (m_rect[2] - m_rect[0] < h / 2 && m_rect[3] - m_rect[1] < h / 2) return false;
    // With h as one staff space, p1 is the shortest run that counts, p2 the value the dot's phase
    // counter must reach for full credit on unmoved edges, and p3 the dot rows required in a half.
    // A space of 30 gives 3, 4 and 6.
    m_p1 = std::max(int(h / 10), 2);
    m_p2 = std::max(int(h / 7), 2);
    m_p3 = std::max(int(h / 5), 3);
    return true;
}

bool CMeasureRepeatRecognizer::FitFrame(bool overInk) {
    const CMarkPixels px(m_image);
    const int h = (m_l4 - m_l2) / 2;
    const int width = m_rect[2] - m_rect[0];
    if (width <= 0) return false;
    // Rows: the staff-line rows at both ends are left out.
    const int full = int(0.9 * width);
    // Rows at least 90% black are passed over; the first and last of the others become the top and
    // bottom. If every row is that full, the blob's own rows stay.
    int first = -1, last = -1;
    for (int y = m_l2; y < m_l4; ++y)
        if (px.RowCount(y, m_rect[0], m_rect[2]) < full) {
            if (first < 0) first = y;
            last = y;
        }
    if (first >= 0) {
        if (first > m_l2 + h / 2 || last < m_l4 - h / 2) return false;
        m_rect[1] = first, m_rect[3] = last;
    }
    // Columns: the edges move to where the ink's column counts change, and `overInk` also over
    // columns holding more than the middle line's rows: a slash at 45 degrees has the same count
    // in every column, and the blob offered may be a piece of it.
    const int top = m_rect[1], bottom = m_rect[3];
    const int frameWidth = m_rect[2] - m_rect[0];
    int lineRows = 0;
    for (int y = top; y <= bottom; ++y) lineRows += px.RowCount(y, m_rect[0], m_rect[2]) >= int(0.9 * frameWidth);
    const auto inked = [lineRows, overInk](int n) { return overInk && n > lineRows + 1; };
    int reference = px.ColumnCount(m_rect[0], top, bottom);
    // Walks left until h / 2 columns in a row bring no change; an accepted change restarts the
    // count. One pixel of difference is tolerated here, while the walk to the right reacts to any,
    // starting from the reference this walk ended on.
    for (int x = m_rect[0] - 1, countdown = h / 2; x >= 0 && countdown > 0; --x) {
        const int n = px.ColumnCount(x, top, bottom);
        if (inked(n)) {
            m_rect[0] = x;
            reference = n;
            countdown = h / 2;
        } else if (std::abs(n - reference) > 1) {
            m_rect[0] = x + 1;
            reference = n;
            countdown = h / 2;
        } else {
            --countdown;
        }
    }
    const int pageWidth = int(m_image->Geometry().width);
    for (int x = m_rect[2] + 1, countdown = h / 2; x < pageWidth && countdown > 0; ++x) {
        const int n = px.ColumnCount(x, top, bottom);
        if (inked(n)) {
            m_rect[2] = x;
            reference = n;
            countdown = h / 2;
        } else if (n != reference) {
            m_rect[2] = x - 1;
            reference = n;
            countdown = h / 2;
        } else {
            --countdown;
        }
    }
    return m_rect[2] - m_rect[0] > 0.75 * h && m_rect[3] - m_rect[1] > h && m_rect[1] < m_l2 + h / 2 &&
           m_rect[3] > m_l4 - h / 2;
}

// Run ends are exclusive, and a run that began before x counts only from x on. With m_p1 at 2,
// black 10 to 15, white 15 to 16 and black 16 to 20 come back as 10 to 20. A short gap that
// touches the right edge is not bridged.
bool CMeasureRepeatRecognizer::NextLongRun(int y, int x, bool& black, int& start, int& end) const {
    const CMarkPixels px(m_image);
    const int right = m_rect[2];
    while (x < right) {
        int a = 0, b = 0;
        px.RowRun(x, y, m_rect[0], right, a, b);
        a = std::max(a, x);
        if (b - a >= m_p1) {
            black = px.Black(x, y);
            start = a, end = b;
            // Over short runs of the other colour followed by runs of this one.
            while (end < right) {
                int c = 0, d = 0;
                px.RowRun(end, y, m_rect[0], right, c, d);
                if (d - c >= m_p1 || d >= right) break;
                int e = 0, f = 0;
                px.RowRun(d, y, m_rect[0], right, e, f);
                end = f;
            }
            return true;
        }
        x = b;
    }
    return false;
}

// `other` is overwritten by each later black run, so it ends as the last one. With one segment
// both are equal; with none both keep the caller's values.
int CMeasureRepeatRecognizer::CountSegments(int y, TSegment& first, TSegment& other) const {
    bool black = false;
    int a = 0, b = 0, x = m_rect[0], n = 0;
    while (x < m_rect[2] && NextLongRun(y, x, black, a, b)) {
        if (black && a < m_rect[2]) {
            (n == 0 ? first : other) = {a, b};
            ++n;
        }
        x = b;
    }
    if (n == 1) other = first;
    return n;
}

namespace {

// Rates from 0 to 1 how the slash's current run s follows its earlier run p. Going down the page
// it should drift left: after 40 to 60, a run of 38 to 58 earns 0.5 + 0.25 + 0.25 = 1, an unmoved
// one 0.75.
double SlashStep(int n, const CMeasureRepeatRecognizer::TSegment& s, const CMeasureRepeatRecognizer::TSegment& p) {
    if (n == 0) return 0;
    double step = 0;
    const int middle = (s.start + s.end) / 2;
    if (middle > p.start && middle < p.end) step += 0.5;
    step += s.start < p.start ? 0.25 : s.start == p.start ? 0.125 : 0;
    step += s.end < p.end ? 0.25 : s.end == p.end ? 0.125 : 0;
    return step;
}

// Here p is the earlier run and s the current one, the reverse of SlashStep. k carries the dot's
// phase from row to row: positive while it widens, negative once it narrows, and never positive
// again within the half. With p2 at 2, k at 1 and two segments, 10 to 14 followed by 9 to 15 earns
// 1 and raises k to 2.
double DotStep(int n, const CMeasureRepeatRecognizer::TSegment& p, const CMeasureRepeatRecognizer::TSegment& s, int& k,
               int p2) {
    if (n == 0) return k <= -p2 ? 1 : 0;
    double step = n == 2 ? 0.25 : 0;
    const int middle = (s.start + s.end) / 2;
    if (middle > p.start && middle < p.end) step += 0.25;
    const bool leftOut = s.start < p.start, leftIn = s.start > p.start;
    const bool rightOut = s.end > p.end, rightIn = s.end < p.end;
    if (k >= p2 && (leftIn || rightIn)) k = -1;
    if (k >= 1) {
        if (leftOut) step += 0.25;
        else if (!leftIn) step += k >= p2 ? 0.25 : 0.125;
        else k = -1;
        if (rightIn) {
            k = -1;
            return step;
        }
        step += rightOut ? 0.25 : k >= p2 ? 0.25 : 0.125;
        if ((leftOut || rightOut) && !leftIn && !rightIn && k >= 1) ++k;
    } else {
        if (leftIn) step += 0.25;
        else if (!leftOut) step += k <= -p2 ? 0.25 : 0.125;
        if (rightOut) return step;
        step += rightIn ? 0.25 : k <= -p2 ? 0.25 : 0.125;
        if ((leftIn || rightIn) && !leftOut && !rightOut) --k;
    }
    return step;
}

}  // namespace

// Entry lasts until a row has one or two segments and is not a full line; tracking then grades
// slash and dot; a full row after at least one dot row means crossed. The slash is the last
// segment in the upper half and the first in the lower, the dot the opposite. Without a crossing,
// or with fewer than m_p3 dot rows, the half's sum is halved.
double CMeasureRepeatRecognizer::ScoreHalf(int from, int to, bool upper) const {
    enum { kEntry, kTracking, kCrossed } state = kEntry;
    TSegment slashBefore, dotBefore;
    bool slashSet = false, dotSet = false;
    int dotRows = 0, k = 1;
    double sum = 0;
    for (int y = from; y <= to; ++y) {
        TSegment first, other;
        const int n = CountSegments(y, first, other);
        const TSegment slash = n >= 2 && upper ? other : first;
        const TSegment dot = n >= 2 && !upper ? other : first;
        const bool full = n == 1 && first.start <= m_rect[0] && first.end >= m_rect[2];
        bool dotRow = false;
        if (state == kEntry) {
            sum += n == 0 ? 0 : n <= 2 ? 1 : 0.25;
        } else if (state == kCrossed) {
            const bool oneEdge = n == 1 && ((first.start <= m_rect[0]) != (first.end >= m_rect[2]));
            sum += full ? 1 : (oneEdge || n >= 2) ? 0.25 : 0;
        } else {
            dotRow = n >= 2;
            const double s = SlashStep(n, slash, slashSet ? slashBefore : slash);
            if (dotRow) sum += 0.5 * (s + DotStep(n, dotSet ? dotBefore : dot, dot, k, m_p2));
            else sum += s;
        }
        // The state after the row.
        if (state == kEntry) {
            if (n >= 1 && n <= 2 && !full) {
                state = kTracking;
                dotRow = n == 2;
            }
        } else if (state == kTracking && full && dotRows >= 1) {
            state = kCrossed;
            dotRow = false;
        }
        if (n >= 1 && state != kEntry) slashBefore = slash, slashSet = true;
        if (dotRow) {
            dotBefore = dot, dotSet = true;
            ++dotRows;
        }
    }
    return state == kCrossed && dotRows >= m_p3 ? sum : sum / 2;
}

double CMeasureRepeatRecognizer::Score() const {
    const int rows = m_l4 - m_l2;
    if (rows <= 0) return 0;
    // The halves cover exactly `rows` rows and a row earns at most 1, so the score stays within 0
    // to 1. With lines at 20, 40 and 60, sums of 20 and 14 give 34 / 40 = 0.85; if the second is
    // halved to 7, 27 / 40 = 0.675 is only a weak sign.
    return (ScoreHalf(m_l2 + 1, m_l3, true) + ScoreHalf(m_l3 + 1, m_l4, false)) / rows;
}
