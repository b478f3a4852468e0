// Square tuplet brackets from the seed runs: whole brackets with their number beside the middle,
// halves joined across the number between them, and halves that look for their partner at the end.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "recognition/locate/LocContext.h"
#include "recognition/locate/LocExc.h"
#include "recognition/locate/StaveRecord.h"
#include "recognition/long/LongSymbols.h"
#include "recognition/rle/RleImage.h"
#include "recognition/staves/StaveTable.h"
#include "recognition/stems/LocStem.h"

// Grows the line [left, right) outward from row y, one end at a time, stepping from row to row
// inside the ink column at the end, so a sloped line is followed as well as a level one. Both ends
// are changed in place, and right stays one past the last ink column. The optional outputs give
// the highest of y and the two end rows, and the row where each end stopped.
void CLongSymbols::ExtendLine(int32_t& left, int32_t& right, int32_t y, bool gaps, int32_t* top,
                              int32_t* ends) const {
    const CRleImage& image = *m_context->Image();
    const int32_t width = image.Geometry().width;
    // Ink columns this tall or taller stop the extension, so a line ends at a hook or stem instead
    // of climbing it. With a LineThickness() of 20 the limit is 2 * 20 / 5 + 2 = 10 rows.
    const int32_t tallest = (2 * LineThickness()) / 5 + 2;
    // The row run through (x, r) reaching farthest toward `step`, crossing gaps shorter than `gap`.
    const auto reach = [&](int32_t x, int32_t r, int step, int32_t gap) {
        int16_t s = int16_t(x), e = 0;
        // White at the start counts as no progress: the value returned equals the end that
        // extend() already has, so this row can't win.
        if (image.GetRowRunAt(s, e, r) != 0) return step < 0 ? x : x + 1;
        int32_t end = step < 0 ? s : e;
        while (gaps) {
            int16_t ws = int16_t(step < 0 ? end - 1 : end), we = 0;
            // A gap is crossed only when it is narrower than the limit and ink follows it inside
            // the page; otherwise the run ends before the gap.
            if (ws < 0 || ws >= width || image.GetRowRunAt(ws, we, r) == 0 || we - ws >= gap) break;
            int16_t bs = int16_t(step < 0 ? ws - 1 : we), be = 0;
            if (bs < 0 || bs >= width || image.GetRowRunAt(bs, be, r) != 0) break;
            end = step < 0 ? bs : be;
        }
        return end;
    };
    const auto extend = [&](int32_t& end, int step, int32_t gap) {
        int32_t row = y;
        for (;;) {
            const int32_t column = step < 0 ? end : end - 1;
            int16_t cs = int16_t(row), ce = 0;
            // The end column must still be ink at the current row and thin enough to belong to a
            // line.
            if (column < 0 || column >= width || image.GetColumnRunAt(column, cs, ce) != 0 || ce - cs >= tallest)
                return row;
            int32_t best = end, bestRow = row;
            for (int32_t r = cs; r < ce; ++r) {
                const int32_t reached = reach(column, r, step, gap);
                // The strict comparison keeps the topmost row on a tie and accepts only real
                // progress, which is what makes the outer loop end.
                if (step < 0 ? reached < best : reached > best) best = reached, bestRow = r;
            }
            if (best == end) return row;
            end = best;
            row = bestRow;
        }
    };
    // When gaps are allowed, white up to 2 columns wide is crossed to the left and up to 4 to the
    // right.
    const int32_t leftRow = extend(left, -1, 3);
    const int32_t rightRow = extend(right, 1, 5);
    if (top != nullptr) *top = std::min({y, leftRow, rightRow});
    if (ends != nullptr) ends[0] = leftRow, ends[1] = rightRow;
}

// Looks for the longest vertical stroke leaving row y in the columns [from, to). Columns that are
// white at y are skipped, and of equally long strokes the leftmost is kept.
CLongSymbols::THook CLongSymbols::FindHook(int32_t from, int32_t to, int32_t y) const {
    const CRleImage& image = *m_context->Image();
    THook hook;
    for (int32_t x = from; x < to; ++x) {
        int16_t s = int16_t(y), e = 0;
        if (image.GetColumnRunAt(x, s, e) != 0) continue;
        int32_t top = s, bottom = e;
        // The longer side of the column decides which way the stroke is followed. With y = 102 and
        // ink rows 100 to 114, 2 rows lie above and 12 below, so it goes down and the length is
        // 12.
        const bool upward = y - top > bottom - 1 - y;
        for (const int32_t n : {x - 1, x + 1}) {
            // A slanted stroke goes on in the next column, so a neighbour's run counts if it holds
            // the row just past this column's tip. The second neighbour is tested from the tip the
            // first may have moved.
            int16_t ns = int16_t(upward ? top - 1 : bottom), ne = 0;
            if (image.GetColumnRunAt(n, ns, ne) != 0) continue;
            if (upward) top = std::min<int32_t>(top, ns);
            else bottom = std::max<int32_t>(bottom, ne);
        }
        const int32_t up = y - top, down = bottom - 1 - y;
        const int32_t length = std::max(up, down);
        if (length > hook.length) hook = {length, !(up > down)};
    }
    return hook;
}

// Side 1 means hooks pointing up, toward notes above the line, so a line above the current stave
// goes to the stave before it; side -1 is the mirror case. The clamp keeps the result a valid
// index at the first and last stave, and gives 0 when there are none.
int32_t CLongSymbols::ChooseStave(int32_t direction, int32_t x, int32_t y) const {
    int32_t stave = m_index;
    if (direction > 0 && y < TopAt(x)) --stave;
    else if (direction < 0 && y > BottomAt(x)) ++stave;
    return std::clamp(stave, 0, std::max(m_count - 1, 0));
}

// Sorts a line outside the stave by its end hooks. One dominant hook makes a half, which joins a
// waiting half or is stored to wait for one; two similar hooks pointing the same way make a whole
// bracket, but only if a number is read beside its middle.
void CLongSymbols::FindTupletBracket(int32_t left, int32_t y, int32_t right) {
    const int32_t middle = (left + right) / 2;
    if (y >= TopAt(middle) && y <= BottomAt(middle)) return;
    const double w = HeadWidth();
    // A sloped bracket (over rising or falling notes) is seen in short runs: its length is the
    // extended line's, and its hooks stand at its ends' rows.
    int32_t ends[2] = {y, y};
    ExtendLine(left, right, y, false, nullptr, ends);
    if (right - left < 1.5 * w) return;
    const THook leftHook = FindHook(left, left + int32_t(0.3 * w), ends[0]);
    const THook rightHook = FindHook(int32_t(right - 0.3 * w), right, ends[1]);
    const CRleImage& image = *m_context->Image();
    const double space = StaffSpace();
    for (int32_t x = left + int32_t(0.3 * w); x < int32_t(right - 0.3 * w); ++x) {
        int16_t s = int16_t(y), e = 0;
        // A tall ink column crossing row y between the hook zones means stems or a thick shape,
        // not a bare bracket line.
        if (image.GetColumnRunAt(x, s, e) == 0 && e - s > 0.6 * space) return;
    }
    const int32_t longer = std::max(leftHook.length, rightHook.length);
    if (longer < 9 || longer > 1.5 * space) return;
    // The rows of the line and the hook at its end.
    const auto span = [&](const THook& hook) {
        // The hook is recognised by its address, so callers must pass leftHook or rightHook by
        // reference; a copy would get the right end's row.
        const int32_t row = &hook == &leftHook ? ends[0] : ends[1];
        const int32_t high = std::min(ends[0], ends[1]), low = std::max(ends[0], ends[1]);
        return hook.down ? std::pair{high, std::max(low, row + hook.length)}
                         : std::pair{std::min(high, row - hook.length), low};
    };
    // A hook stands alone when it is more than twice as long as the other: 12 against 5 makes a
    // half, 12 against 6 still counts as two hooks.
    const bool leftAlone = leftHook.length > 2 * rightHook.length;
    const bool rightAlone = rightHook.length > 2 * leftHook.length;
    if (leftAlone || rightAlone) {
        const THook& hook = leftAlone ? leftHook : rightHook;
        auto half = std::make_unique<CTuplet>();
        half->side = hook.down ? -1 : 1;
        const auto [top, bottom] = span(hook);
        const TLongBox box{left, top, right, bottom};
        if (leftAlone) half->SetLeftHalf(box);
        else half->SetRightHalf(box);
        half->stave = ChooseStave(half->side, left, (top + bottom) / 2);
        // Only the tuplets near the half's rows can touch it or take it.
        const int32_t centre = (top + bottom) / 2, reach = 2 * m_params.BeamThickness();
        for (const size_t i : TupletsNear(std::min(top, centre - reach), std::max(bottom, centre + reach))) {
            CTuplet& tuplet = *m_tuplets[i];
            if (tuplet.Overlaps(box)) return;
            if (JoinHalf(tuplet, *half)) {
                // Joining has changed the tuplet's box, so its index entry is renewed.
                IndexTuplet(i);
                return;
            }
        }
        AddTuplet(std::move(half));
        return;
    }
    if (leftHook.down != rightHook.down) return;
    const int32_t side = leftHook.down ? -1 : 1;
    const int32_t near = LineThickness() / 5 + 2;
    const int32_t half = int32_t(w) / 2;
    const int32_t row = (ends[0] + ends[1]) / 2;
    // The number is sought on the side the hooks point to, starting a little off the line so that
    // its ink stays out. With row 200, near 6 and longer 12, hooks down give rows 206 to 224.
    TLongBox search = side < 0 ? TLongBox{middle - half, row + near, middle + half, row + 2 * longer}
                               : TLongBox{middle - half, row - 2 * longer, middle + half, row - near};
    // Kept apart from search, which becomes the number's box: the two halves end at the edges of
    // the area searched.
    const TLongBox gap = search;
    const auto [top, bottom] = span(leftHook.length >= rightHook.length ? leftHook : rightHook);
    int32_t stave = m_index;
    if (side > 0 && top < TopAt(left)) stave = m_index - 1;
    if (side < 0 && bottom > BottomAt(left)) stave = m_index + 1;
    const int32_t number = ReadNumberIn(search, ChordsUnder(stave, left, right));
    if (number < 0) return;
    const TLongBox bracket{left, top, right, bottom};
    // Only complete tuplets block a new bracket here; a lone half in the same place does not.
    for (const auto& tuplet : m_tuplets)
        if (tuplet->IsComplete() && tuplet->Overlaps(bracket)) return;
    auto tuplet = std::make_unique<CTuplet>();
    tuplet->side = side;
    tuplet->SetLeftHalf({left, top, gap.left, bottom});
    tuplet->SetRightHalf({gap.right, top, right, bottom});
    tuplet->stave = stave;
    tuplet->number = number;
    tuplet->numberBox = search;
    tuplet->kind = 1;
    AddTuplet(std::move(tuplet));
}

// Counts the stems with note heads whose middle column lies in [left, right), to go with the
// number read there. An index outside the staves gives 0, and if an exception is caught it is
// logged and the count reached so far is returned.
int32_t CLongSymbols::ChordsUnder(int32_t stave, int32_t left, int32_t right) const {
    if (stave < 0 || stave >= m_count || stave >= m_context->AllocatedStaves()) return 0;
    int32_t count = 0;
    try {
        CStaveRecord& record = m_context->GetStave(stave);
        for (int32_t j = 0; j < record.Count(); ++j) {
            const CLocStem& chord = record.GetStem(j);
            const int32_t x = (chord.stem.left + chord.stem.right) / 2;
            count += chord.headCount > 0 && x >= left && x < right ? 1 : 0;
        }
    } catch (const CLocExc& e) {
        m_context->LogException(e);
    }
    return count;
}

// Tries to complete x with the half it lacks. The halves must point the same way, lie close in
// rows and columns, and have a readable number between them. The caller must index x again after
// success, since its box has grown.
bool CLongSymbols::JoinHalf(CTuplet& x, const CTuplet& half) const {
    if (x.side != half.side) return false;
    const int32_t dy = std::abs((x.box.top + x.box.bottom) / 2 - (half.box.top + half.box.bottom) / 2);
    // One difference is the white space between the boxes, the other is negative; if x ends at 300
    // and the half starts at 340, the gap is 40. Overlapping boxes give a negative gap and pass.
    const int32_t gap = std::max(half.box.left - x.box.right, x.box.left - half.box.right);
    if (dy >= 2 * m_params.BeamThickness() || gap >= 3 * HeadWidth()) return false;
    // Sums of the edges, twice the middles, are enough because they are only compared with each
    // other.
    const int32_t xMiddle = x.box.left + x.box.right, halfMiddle = half.box.left + half.box.right;
    const TLongBox before = x.box;
    bool left = false;
    if (x.leftHalf.IsZero() && half.rightHalf.IsZero() && halfMiddle < xMiddle) {
        x.SetLeftHalf(half.leftHalf);
        left = true;
    } else if (x.rightHalf.IsZero() && half.leftHalf.IsZero() && halfMiddle > xMiddle) {
        x.SetRightHalf(half.rightHalf);
    } else {
        return false;
    }
    // Asked for only after the half is set, so that the search box lies between both halves.
    TLongBox search = x.GetNumberSearchBox(0);
    const int32_t number = ReadNumberIn(search, ChordsUnder(x.stave, x.box.left, x.box.right));
    if (number < 0) {
        // The tuplet stays as it was: its own half keeps its box.
        x.box = before;
        (left ? x.leftHalf : x.rightHalf) = {};
        return false;
    }
    x.SetNumber(number);
    x.numberBox = search;
    x.kind = 1;
    return true;
}

// Gives each tuplet still lacking a half a last search on the page itself. One whose stave can't
// be bound is left as it is.
void CLongSymbols::FinishTuplets() {
    for (size_t i = 0; i < m_tuplets.size(); ++i) {
        CTuplet& tuplet = *m_tuplets[i];
        if (tuplet.IsComplete() || !BindStave(tuplet.stave)) continue;
        FindMissingHalf(tuplet);
        if (tuplet.IsComplete()) IndexTuplet(i);
    }
}

// Walks outward from the known half along each of its rows, up to ten head widths, to the first
// ink run longer than a head. That run is taken as the other half only if a number is read in the
// gap; its hook is not checked, so the number is the deciding evidence.
void CLongSymbols::FindMissingHalf(CTuplet& t) {
    const CRleImage& image = *m_context->Image();
    const int32_t width = image.Geometry().width;
    const int32_t w = HeadWidth();
    const bool rightMissing = t.rightHalf.IsZero();
    const TLongBox& known = rightMissing ? t.leftHalf : t.rightHalf;
    for (int32_t y = known.top; y <= known.bottom; ++y) {
        int32_t x = rightMissing ? known.right + 1 : known.left - 1;
        while (rightMissing ? x < width && x <= known.right + 10 * w : x >= 0 && x >= known.left - 10 * w) {
            int16_t s = int16_t(x), e = 0;
            const int white = image.GetRowRunAt(s, e, y);
            if (e <= s) break;
            // White and short ink, such as the digits of the number itself, are stepped over.
            if (white != 0 || e - s <= w) {
                x = rightMissing ? e : s - 1;
                continue;
            }
            int32_t left = s, right = e;
            ExtendLine(left, right, y, false, nullptr);
            const int32_t gap = rightMissing ? (left - 1) - known.right : known.left - right;
            TLongBox search = t.GetNumberSearchBox(gap);
            if (search.IsEmpty()) break;
            const int32_t number = ReadNumberIn(
                search, ChordsUnder(t.stave, std::min(known.left, left), std::max(known.right, right)));
            if (number >= 0) {
                // The new half takes the rows of the known one, since only its columns were
                // measured.
                if (rightMissing) t.SetRightHalf({left - 1, known.top, right, known.bottom});
                else t.SetLeftHalf({left, known.top, right, known.bottom});
                t.SetNumber(number);
                t.numberBox = search;
                // A bracket whole with its number is written like one found whole.
                t.kind = 1;
                return;
            }
            // One candidate per row: when its gap holds no number, the search goes on with the
            // next row.
            break;
        }
    }
}

// The halves an arc would have as a bracket: from a head's width left of its left end to its seed,
// and from its seed to a head's width right of its right end, over its extent's rows.
namespace {

// With extent.left 100, inner.left 150 and w 20, the left half covers columns 80 to 150.
std::pair<TLongBox, TLongBox> ArcHalves(const CArcheInfo& arc, int32_t w) {
    return {TLongBox{arc.extent.left - w, arc.extent.top, arc.inner.left, arc.extent.bottom},
            TLongBox{arc.inner.right, arc.extent.top, arc.extent.right + w, arc.extent.bottom}};
}

}  // namespace

// Returns the first complete tuplet touching either half of the arc, or null. spans tells whether
// its box covers the arc's extent from end to end, and is false when nothing is found.
const CTuplet* CLongSymbols::FindTupletBracketOver(const CArcheInfo& arc, bool& spans) const {
    const auto [left, right] = ArcHalves(arc, HeadWidth());
    spans = false;
    for (const auto& tuplet : m_tuplets) {
        if (!tuplet->IsComplete() || !(tuplet->Overlaps(left) || tuplet->Overlaps(right))) continue;
        spans = tuplet->box.left <= arc.extent.left && tuplet->box.right >= arc.extent.right;
        return tuplet.get();
    }
    return nullptr;
}

bool CLongSymbols::FindTupletOnArc(const CArcheInfo& arc) {
    bool spans = false;
    // A bracket already there settles the matter: no second tuplet is added, and the answer is
    // whether it covers the whole arc.
    if (FindTupletBracketOver(arc, spans) != nullptr) return spans;
    // The number inside the curve: over the apex of an arc bulging down (the tuplet below its
    // notes), under the apex of one bulging up; else in the middle of the arc's extent.
    const int32_t space = StaffSpace();
    const int32_t side = arc.bulgesDown != 0 ? 1 : -1;
    const TLongBox& in = arc.inner;
    TLongBox number = side > 0 ? TLongBox{in.left, in.top - 2 * space, in.right, in.top}
                               : TLongBox{in.left, in.bottom, in.right, in.bottom + 2 * space};
    int32_t value = ReadNumberIn(number);
    if (value < 0) {
        const TLongBox& e = arc.extent;
        const int32_t middle = (e.left + e.right) / 2, width = e.right - e.left, height = e.bottom - e.top;
        // The second try reads the middle quarter of the width and the middle half of the height:
        // an extent of columns 100 to 260 gives 160 to 200.
        number = {middle - width / 8, e.top + height / 4, middle + width / 8, e.bottom - height / 4};
        value = ReadNumberIn(number);
    }
    if (value < 0 || arc.stave < 0 || arc.stave >= m_count) return false;
    const auto [left, right] = ArcHalves(arc, HeadWidth());
    auto tuplet = std::make_unique<CTuplet>();
    tuplet->side = side;
    tuplet->SetLeftHalf(left);
    tuplet->SetRightHalf(right);
    // Needs both halves set first, because it reads the tuplet's box.
    tuplet->stave = ChooseStaveForArc(arc.stave, side, tuplet->box.left, (tuplet->box.top + tuplet->box.bottom) / 2);
    tuplet->number = value;
    tuplet->numberBox = number;
    // Kind 0 marks a number on an arc; the bracket paths set 1.
    tuplet->kind = 0;
    AddTuplet(std::move(tuplet));
    return true;
}
