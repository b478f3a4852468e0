// Long pedal lines below a stave: the line's score, its ends and the change notches it continues
// past, kept in the context's pedal-line manager.
#include "recognition/long/PedalLines.h"

#include <algorithm>

#include "recognition/locate/LocContext.h"
#include "recognition/locate/LocMgr.h"
#include "recognition/long/LongRuns.h"
#include "recognition/rle/RleImage.h"
#include "recognition/staves/StaveTable.h"

using qvlong::ColumnRun;
using qvlong::RowRun;
using qvlong::TRun;

namespace {

// Pieces a line may continue into past notches.
constexpr int kMaxPieces = 32;

// Both boxes are compared with their edges included, so a box that only touches the other, say
// right 50 against left 50, counts as meeting it.
bool Meets(const int32_t q[4], const TLongBox& r) {
    return r.left <= q[2] && q[0] <= r.right && r.top <= q[3] && q[1] <= r.bottom;
}

}  // namespace

CPedalLineAnalyzer::CPedalLineAnalyzer(const CRleImage& image, const TStaveRecord& stave)
    : m_image(image), m_stave(stave) {
    // A stave without a spacing is measured as if it were 20. The thin-line limit below is never
    // under 1: lineThickness 10 over 5 lines gives 10 * 2.5 / 5 = 5.
    m_space = stave.spacing > 0 ? stave.spacing : 20;
    const int32_t lines = stave.sampleCount > 0 ? stave.samples[0].lineCount : 0;
    m_widest = lines > 0 ? std::max(int32_t(stave.lineThickness * 2.5 / lines), 1) : 1;
}

// Judged at the box's middle column only, which must lie strictly between the stave's first and
// last samples. The lowest line is interpolated there, and the box's top must be below it; a stave
// without samples or lines gives false.
bool CPedalLineAnalyzer::IsBelowStave(const TLongBox& box) const {
    const int32_t count = std::clamp(m_stave.sampleCount, 0, kMaxStaveSamples);
    if (count < 1) return false;
    const int32_t lines = std::clamp(m_stave.samples[0].lineCount, 0, 12);
    const int32_t middle = (box.left + box.right) / 2;
    if (lines < 1 || middle <= m_stave.samples[0].x || middle >= m_stave.samples[count - 1].x) return false;
    TStaffLineSample sample{};
    sample.x = middle;
    sample.lineCount = lines;
    InterpolateStaffLines(sample, m_stave);
    return box.top > sample.y[lines - 1];
}

// The line through the box's bottom row at its middle column: its rows, its reach along them, and
// the share of four staff spaces over which it stays thin.
double CPedalLineAnalyzer::ScoreLine() {
    const int32_t a = (m_test.left + m_test.right) / 2;
    TRun column = ColumnRun(m_image, a, m_test.bottom);
    // A piece's box ends one row past its ink, so the probe may land on white. The nearer black
    // run above or below is then taken, the upper one on a tie: ink 4 rows up and 3 rows down
    // picks the lower.
    if (column.IsWhite()) {
        const TRun above = ColumnRun(m_image, a, column.start - 1), below = ColumnRun(m_image, a, column.end);
        const int32_t up = above.IsBlack() ? m_test.bottom - (above.end - 1) : -1;
        const int32_t down = below.IsBlack() ? below.start - m_test.bottom : -1;
        if (up < 0 && down < 0) return 0;
        column = up >= 0 && (down < 0 || up <= down) ? above : below;
    }
    if (!column.IsBlack()) return 0;
    // A sloped line shows only a part of itself in each row, so the reach is the union over the
    // rows, while the widest row serves to sample the thickness.
    int32_t left = a, right = a + 1, longest = column.start, widest = 0;
    for (int32_t y = column.start; y < column.end; ++y) {
        const TRun run = RowRun(m_image, a, y);
        if (!run.IsBlack()) continue;
        left = std::min(left, run.start);
        right = std::max(right, run.end);
        if (run.Width() > widest) widest = run.Width(), longest = y;
    }
    m_current = {left, column.start, right, column.end};
    int32_t count = 0;
    for (int32_t x = left; x < right; ++x) {
        const TRun piece = ColumnRun(m_image, x, longest);
        // A column counts when its run is thin and its rows, taken together with the middle
        // column's, stay within the limit, so thick ink and drifting curves add nothing.
        if (piece.IsBlack() && piece.Width() <= m_widest && piece.end - 1 - column.start <= m_widest &&
            column.end - 1 - piece.start <= m_widest)
            ++count;
    }
    // With a spacing of 20, 40 thin columns score 0.5, and 80 or more score 1.
    return std::min(1.0, count / (4.0 * m_space));
}

// An end of the line: plain, a short stroke up, or a hook over a notch to the next piece; false
// for anything else (a stroke going down, a long curve).
bool CPedalLineAnalyzer::ExamineEnd(int32_t direction, int32_t& kind) {
    // The row comes from m_saved, the line before its ends were examined, because examining the
    // left end may already have enlarged m_current.
    const int32_t middleRow = (m_saved.top + m_saved.bottom - 1) / 2;
    const TRun run = RowRun(m_image, (m_saved.left + m_saved.right) / 2, middleRow);
    if (!run.IsBlack()) return false;
    const TRun gap = RowRun(m_image, direction < 0 ? run.start - 1 : run.end, middleRow);
    if (!gap.IsWhite()) return false;
    // The first inked column beyond the white gap on the line's own row. Arriving there means the
    // stroke has bridged the notch.
    const int32_t f = direction < 0 ? gap.start - 1 : gap.end;
    const int32_t from = direction < 0 ? m_current.left : m_current.right - 1;
    int32_t walked = 0, top = 0, bottom = 0, last = from, row = middleRow, reachTop = 0, reachBottom = 0;
    bool reached = false;
    for (int32_t x = from; walked <= 4 * m_space; x += direction) {
        if (x == f) {
            reached = true;
            break;
        }
        // The stroke goes on in the next column through the previous run's middle, or for a steep
        // one through either of its ends.
        TRun column = ColumnRun(m_image, x, row);
        // The ends of the previous run exist only after the first step, hence the check on walked.
        for (const int32_t y : {reachTop, reachBottom})
            if (!column.IsBlack() && walked > 0) column = ColumnRun(m_image, x, y);
        if (!column.IsBlack()) break;
        top = walked == 0 ? column.start : std::min(top, column.start);
        bottom = walked == 0 ? column.end - 1 : std::max(bottom, column.end - 1);
        row = (column.start + column.end) / 2;
        reachTop = column.start, reachBottom = column.end - 1;
        last = x;
        ++walked;
    }
    if (walked == 0) return false;
    if (bottom > m_current.bottom) return false;
    // Only the line's own last column had ink and it rises at most one row above the line: the
    // line simply stops here.
    if (walked == 1 && top >= m_current.top - 1) {
        kind = kPlain;
        return true;
    }
    const int32_t height = bottom - top + 1;
    if (reached && top < middleRow && bottom + m_widest >= middleRow && height > m_widest) {
        // A stroke that reached the next ink must rise above the line's row, come back to within
        // m_widest of it and be taller than m_widest; a flat bridge is no hook.
        kind = kHook;
    } else if (walked >= m_widest || height <= m_widest) {
        return false;
    } else {
        // What is left is narrow and tall: with m_widest 5, a stroke of 3 columns and 12 rows
        // passes, one of 6 columns does not.
        kind = kStroke;
    }
    // After a hook, the column just outside m_current is the one where the next piece starts,
    // which ContinuePastNotch relies on.
    if (direction < 0)
        m_current.left = last;
    else
        m_current.right = last + 1;
    m_current.top = std::min(m_current.top, top);
    m_current.bottom = std::max(m_current.bottom, bottom + 1);
    return true;
}

double CPedalLineAnalyzer::Score(bool plain) {
    const double line = ScoreLine();
    // Kept before ExamineEnd widens m_current, since both ends and the notch positions are
    // measured from the bare line.
    m_saved = m_current;
    if (plain) {
        m_leftKind = m_rightKind = kPlain;
        return line;
    }
    const bool left = ExamineEnd(-1, m_leftKind);
    const bool right = ExamineEnd(1, m_rightKind);
    // An end that fails costs 0.25, so the total then stays at 0.75 or less.
    return 0.25 * left + 0.5 * line + 0.25 * right;
}

bool CPedalLineAnalyzer::TestPiece(const TLongBox& box) {
    if (!IsBelowStave(box)) return false;
    m_test = box;
    m_leftKind = m_rightKind = kPlain;
    // A piece needs no proper ends, only more than 0.2 of four spaces: over 16 thin columns at a
    // spacing of 20.
    return Score(true) > 0.2;
}

bool CPedalLineAnalyzer::TestLine(const TLongBox& box, bool continueLeft, bool continueRight, int depth) {
    if (!IsBelowStave(box)) return false;
    m_test = box;
    m_leftKind = m_rightKind = kPlain;
    // Reached only when both ends pass and the line scores at least 0.75, which is 60 thin columns
    // at a spacing of 20.
    if (Score(false) < 0.875) return false;
    const int32_t rightKind = m_rightKind;
    if (continueLeft && m_leftKind == kHook) ContinuePastNotch(-1, depth);
    m_rightKind = rightKind;
    if (continueRight && rightKind == kHook) ContinuePastNotch(1, depth);
    return true;
}

// Past a hook the line goes on: the next piece, when it passes as a line or a piece, joins the
// line with a change between them.
void CPedalLineAnalyzer::ContinuePastNotch(int32_t direction, int depth) {
    // Each further piece is one recursion deeper; at the limit the line is kept as far as it was
    // followed.
    if (depth >= kMaxPieces) return;
    const TLongBox line = m_current, saved = m_saved;
    const int32_t leftKind = m_leftKind, rightKind = m_rightKind;
    const int32_t middleRow = (saved.top + saved.bottom - 1) / 2;
    const int32_t outside = direction < 0 ? line.left - 1 : line.right;
    const TRun run = RowRun(m_image, outside, middleRow);
    if (!run.IsBlack()) return;
    const TLongBox piece{run.start, line.top, run.end, line.bottom};
    const size_t changes = m_changes.size();
    // The search goes on only away from the starting line, so it doesn't cross the same notch
    // back. A piece that fails as a line, for instance at its far end, may still join as a plain
    // piece.
    const bool joined = TestLine(piece, direction<0, direction> 0, depth + 1) || TestPiece(piece);
    if (joined) {
        // The change sits in the notch: between the line's end before the hook and the piece.
        const int32_t near = direction < 0 ? piece.right : piece.left;
        const int32_t end = direction < 0 ? saved.left : saved.right;
        // A line ending at 200 and a piece starting at 212 give a change at 206. Deeper pieces add
        // theirs first, so the list isn't in column order.
        m_changes.push_back((near + end) / 2);
        m_current = m_current.Union(line);
    } else {
        m_changes.resize(changes);
        m_current = line;
    }
    // The recursion overwrote these. TestLine still needs the starting line's values to continue
    // to the right, and Analyze reads its end kinds.
    m_saved = saved;
    m_leftKind = leftKind;
    m_rightKind = rightKind;
}

bool CPedalLineAnalyzer::Analyze(const TLongBox& box) {
    m_changes.clear();
    if (!TestLine(box, true, true, 0)) return false;
    // A thin line with two plain ends and no change is not accepted as a pedal line.
    return m_leftKind != kPlain || m_rightKind != kPlain || !m_changes.empty();
}

bool CLongSymbols::FindLongPedalLine(const TLongBox& box, int32_t stave) {
    CLocMgrLongPedal& pedals = m_context->LongPedals();
    // A box on a known line needs no tracing and leaves that line unchanged.
    for (int i = 0; i < pedals.GetCount(); ++i)
        if (Meets(pedals.GetItem(i).rect, box)) return true;
    const TStaveTable* table = m_context->Table();
    const CRleImage* image = m_context->Image();
    if (table == nullptr || image == nullptr || stave < 0 || stave >= std::min(table->staveCount, kMaxStaves))
        return false;
    CPedalLineAnalyzer analyzer(*image, table->records[stave]);
    if (!analyzer.Analyze(box)) return false;
    TLongBox line = analyzer.Line();
    std::vector<int32_t> changes = analyzer.Changes();
    // The traced line can reach far beyond the box and so meet a known line the box did not. The
    // first one met is absorbed into it.
    for (int i = 0; i < pedals.GetCount(); ++i) {
        const TLocMgrData& item = pedals.GetItem(i);
        if (!Meets(item.rect, line)) continue;
        line = line.Union({item.rect[0], item.rect[1], item.rect[2], item.rect[3]});
        std::vector<int32_t> merged = static_cast<const TLocLongPedalData&>(item).steps;
        // Only equal columns are dropped; changes at 206 and 207 both stay.
        for (const int32_t x : changes)
            if (std::find(merged.begin(), merged.end(), x) == merged.end()) merged.push_back(x);
        changes = std::move(merged);
        // The item's rectangle and steps have been taken over by now, and the loop ends here, so
        // neither the reference nor the index is used after the removal.
        pedals.RemoveItem(i);
        break;
    }
    int32_t rect[4];
    line.ToArray(rect);
    pedals.AddLongPedal(stave, rect, changes);
    return true;
}
