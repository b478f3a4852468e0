/*
 * Judges whether a candidate rectangle is a particular dynamics mark, and passes stored items on
 * to the emitter. A recognizer typically rejects by size in staff spaces, then measures how far
 * the checker's six moment invariants lie from the mark's references, and finally lets pixel tests
 * veto the result. It returns the truncated distance, smaller being closer, or -1. The pixel tests
 * read the page's run lists through CMarkPixels, while the staff space comes from the stave table
 * given to Bind, which therefore has to be called first: without a table the space is 0 and the
 * size checks reject.
 */
#include "recognition/marks/MarkSymbols.h"

#include <algorithm>
#include <cmath>

#include "recognition/locate/LocEmitter.h"
#include "recognition/marks/DynamicsChecker.h"
#include "recognition/marks/MarkStaves.h"
#include "recognition/staves/StaveTable.h"
#include "recognition/symbols/MomentAnalyzer.h"

// Pixels.

int CMarkPixels::RowCount(int y, int from, int to) const {
    if (m_image == nullptr) return 0;
    const uint16_t* record = m_image->GetRowRecord(y, m_image->RowList());
    if (record == nullptr) return 0;
    // The range is cut to the page before counting: on a page 1000 wide, -5 to 3 becomes 0 to 3.
    from = std::max(from, 0);
    to = std::min(to, int(m_image->Geometry().width));
    return CRleImage::CountBlackInRange(from, to, record);
}

int CMarkPixels::ColumnCount(int x, int from, int to) const {
    if (m_image == nullptr) return 0;
    const uint16_t* record = m_image->GetColumnRecord(x, m_image->ColumnList());
    if (record == nullptr) {
        // Without column lists, count along the rows.
        if (x < 0 || x >= int(m_image->Geometry().width)) return 0;
        // Each row is asked for the single pixel at x, which gives the same count at the cost of
        // one row lookup per row.
        int n = 0;
        for (int y = from; y < to; ++y) n += RowCount(y, x, x + 1);
        return n;
    }
    from = std::max(from, 0);
    to = std::min(to, int(m_image->Geometry().height));
    return CRleImage::CountBlackInRange(from, to, record);
}

void CMarkPixels::RowRun(int x, int y, int from, int to, int& start, int& end) const {
    // The run takes the colour of the pixel at x, black or white, and grows one pixel at a time
    // both ways. With pixels 10 to 14 black and x at 12 it yields start 10 and end 15. The caller
    // keeps x within from and to, as the run includes x regardless.
    const bool black = Black(x, y);
    start = x;
    while (start > from && Black(start - 1, y) == black) --start;
    end = x + 1;
    while (end < to && Black(end, y) == black) ++end;
}

void CMarkPixels::ColumnRun(int x, int y, int from, int to, int& start, int& end) const {
    // The same walk as RowRun, down the column; past the page edge pixels read as white, so a
    // white run can go on to the given limits.
    const bool black = Black(x, y);
    start = y;
    while (start > from && Black(x, start - 1) == black) --start;
    end = y + 1;
    while (end < to && Black(x, end) == black) ++end;
}

TMarkInvariants ComputeMarkInvariants(const CRleImage* image, const int32_t r[4], int32_t* count) {
    CMomentAnalyzer moments(image);
    moments.Compute(r[0], r[1], r[2], r[3]);
    if (count) *count = moments.Count();
    // Scaling by 1000 and truncating turns 0.2659 into 265. The managers' reference values are on
    // this scale, so changing the factor would invalidate them and their limits.
    return {int32_t(1000 * moments.GetPhi1()),     int32_t(1000 * moments.GetRootPhi2()),
            int32_t(1000 * moments.GetRootPhi3()), int32_t(1000 * moments.GetRootPhi4()),
            int32_t(1000 * moments.GetRootPhi5()), int32_t(1000 * moments.GetRootPhi6())};
}

// Staves.

bool MarkStaffLines(const TStaveTable* table, int stave, int x, int32_t& top, int32_t& bottom) {
    // On failure top and bottom are left untouched, so callers must test the result before using
    // them.
    if (table == nullptr || stave < 0 || stave >= std::min(table->staveCount, kMaxStaves)) return false;
    const TStaveRecord& record = table->records[stave];
    TStaffLineSample sample;
    // The lines are interpolated at this column, so a stave that slants gives the heights where
    // the mark stands, not those at its ends.
    sample.x = x;
    InterpolateStaffLines(sample, record);
    // The clamp keeps n - 1 a valid index; a stave reporting no lines gives the same row for top
    // and bottom.
    const int n = std::clamp(sample.lineCount, 1, 12);
    top = sample.y[0];
    bottom = sample.y[n - 1];
    return true;
}

int MarkOwnerStave(const TStaveTable* table, int stave, const int32_t rect[4]) {
    // The first stave has none above it to own the mark, so it is returned unchanged, as is an
    // index outside the table.
    if (table == nullptr || stave < 1 || stave >= std::min(table->staveCount, kMaxStaves)) return stave;
    if (!(table->records[stave - 1].systemFlags & kStaveJoinedBelow)) return stave;
    const int x = (rect[0] + rect[2]) / 2;
    int32_t upperTop = 0, upperBottom = 0, lowerTop = 0, lowerBottom = 0;
    if (!MarkStaffLines(table, stave - 1, x, upperTop, upperBottom) || !MarkStaffLines(table, stave, x, lowerTop, lowerBottom))
        return stave;
    // Only a mark wholly inside the gap is open to question; one that reaches either stave's lines
    // stays with the given stave.
    if (rect[1] <= upperBottom || rect[3] >= lowerTop) return stave;
    // With the gap from 200 to 300, a mark on rows 250 to 270 is 50 below the upper stave and 30
    // above the lower, and 50 is within 60, so the upper stave owns it. On rows 260 to 280 it is
    // 60 against 40, so the lower one does.
    return rect[1] - upperBottom <= 2 * (lowerTop - rect[3]) ? stave - 1 : stave;
}

// The manager base.

int CSymbol::RecognizeCandidate(const int32_t*, int, const CDynamicsChecker&) { return -1; }

// The first item in list order is taken, not the one overlapping most. A caller that still needs
// its own rectangle after a hit has to keep a copy.
int CSymbol::FindOverlappingItem(int32_t rect[4]) const {
    for (int i = 0; i < GetCount(); ++i) {
        const int32_t* r = GetItem(i).rect;
        if (r[0] <= rect[2] && rect[0] <= r[2] && r[1] <= rect[3] && rect[1] <= r[3]) {
            std::copy(r, r + 4, rect);
            return i;
        }
    }
    return -1;
}

int CSymbol::FindItemInLine(int32_t rect[4]) const {
    for (int i = 0; i < GetCount(); ++i) {
        const int32_t* r = GetItem(i).rect;
        // It is the item's middle that must fall in the rectangle's rows: an item on rows 100 to
        // 140 overlaps a rectangle on 125 to 160, but its middle, 120, is outside, so it does not
        // count.
        const int32_t middle = (r[1] + r[3]) / 2;
        if (r[0] <= rect[2] && rect[0] <= r[2] && rect[1] <= middle && middle <= rect[3]) {
            std::copy(r, r + 4, rect);
            return i;
        }
    }
    return -1;
}

bool CSymbol::IsInsideItem(const int32_t rect[4], int32_t stave) const {
    for (int i = 0; i < GetCount(); ++i) {
        const TLocMgrData& item = GetItem(i);
        const int32_t* r = item.rect;
        if (item.stave == stave && r[0] <= rect[0] && r[1] <= rect[1] && rect[2] <= r[2] && rect[3] <= r[3])
            return true;
    }
    return false;
}

// Plain Euclidean distance over the six values: differences of 10 and 20 in two of them and none
// elsewhere give 22.36, returned as 22.
int CSymbol::Distance(const CDynamicsChecker& checker, const TMarkInvariants& references) const {
    double sum = 0;
    for (size_t k = 0; k < references.size(); ++k) {
        const double d = double(checker.Invariants()[k]) - references[k];
        sum += d * d;
    }
    const double d = std::sqrt(sum);
    // The limit is compared before truncation, so with a limit of 60 a distance of 60.4 is refused
    // although it would truncate to 60.
    return d > m_limit ? -1 : int(d);
}

// An unknown stave gives 0, which recognizers must reject before scaling sizes by it, since any
// rectangle would pass a minimum of zero.
int32_t CSymbol::Space(int stave) const {
    if (m_table == nullptr || stave < 0 || stave >= std::min(m_table->staveCount, kMaxStaves)) return 0;
    return m_table->records[stave].spacing;
}

// Codes 16508 to 16517 map to the code less 16505, so 16512 gives 7; the remaining three lie
// outside that run. The default equals the level of 16510.
int32_t CDynamicSymbol::LevelOfCode(int32_t code) {
    switch (code) {
        case 16508: return 3;
        case 16509: return 4;
        case 16510: return 5;
        case 16511: return 6;
        case 16512: return 7;
        case 16513: return 8;
        case 16514: return 9;
        case 16515: return 10;
        case 16516: return 11;
        case 16517: return 12;
        case 16554: return 13;
        case 16555: return 14;
        case 16558: return 15;
        default: return 5;
    }
}

void CDynamicSymbol::EmitItem(int i, ILocEmitter& emitter, int c) {
    // The level follows from the manager's code, so all items of one manager are emitted with the
    // same level.
    emitter.AddDynamics(c, GetItem(i).rect, LevelOfCode(m_code));
}

void CPedalSymbol::EmitItem(int i, ILocEmitter& emitter, int c) {
    emitter.AddPedal(c, GetItem(i).rect, m_code == 16532);
}

// The dynamics managers.

namespace {

int Width(const int32_t r[4]) { return r[2] - r[0]; }
int Height(const int32_t r[4]) { return r[3] - r[1]; }

}  // namespace

// Each constructor gives the symbol code, the reference invariants in the order
// ComputeMarkInvariants returns them, and the largest distance accepted for that mark.
CDynamicPP::CDynamicPP(CLocContext* context) : CDynamicSymbol(context, 16509, {290, 163, 21, 8, 0, 1}, 60) {}
CDynamicP::CDynamicP(CLocContext* context) : CDynamicSymbol(context, 16510, {265, 136, 66, 21, 0, 7}, 60) {}
CDynamicMP::CDynamicMP(CLocContext* context) : CDynamicSymbol(context, 16511, {287, 178, 59, 12, 0, 1}, 50) {}
CDynamicFP::CDynamicFP(CLocContext* context) : CDynamicSymbol(context, 16558, {257, 85, 64, 27, 1, 7}, 55) {}
CDynamicMF::CDynamicMF(CLocContext* context) : CDynamicSymbol(context, 16512, {253, 137, 88, 28, 1, 6}, 62) {}
CDynamicF::CDynamicF(CLocContext* context) : CDynamicSymbol(context, 16513, {297, 259, 23, 24, 0, 12}, 50) {}
CDynamicFF::CDynamicFF(CLocContext* context) : CDynamicSymbol(context, 16514, {265, 156, 11, 12, 0, 4}, 25) {}
// The runs of letters have no references: their letter tests decide, and a run that passes one
// outranks every single mark.
CDynamicPPPP::CDynamicPPPP(CLocContext* context) : CDynamicSymbol(context, 16554, {}, 20) {}
CDynamicPPP::CDynamicPPP(CLocContext* context) : CDynamicSymbol(context, 16508, {}, 20) {}
CDynamicFFF::CDynamicFFF(CLocContext* context) : CDynamicSymbol(context, 16515, {}, 20) {}
CDynamicFFFF::CDynamicFFFF(CLocContext* context) : CDynamicSymbol(context, 16555, {}, 20) {}

int CDynamicPPPP::RecognizeCandidate(const int32_t r[4], int stave, const CDynamicsChecker& checker) {
    return marks::PRunTest(checker.Pixels(), r, Space(stave), 4) ? 0 : -1;
}

int CDynamicPPP::RecognizeCandidate(const int32_t r[4], int stave, const CDynamicsChecker& checker) {
    return marks::PRunTest(checker.Pixels(), r, Space(stave), 3) ? 0 : -1;
}

int CDynamicFFF::RecognizeCandidate(const int32_t r[4], int stave, const CDynamicsChecker& checker) {
    return marks::FRunTest(checker.Pixels(), r, Space(stave), 3) ? 0 : -1;
}

int CDynamicFFFF::RecognizeCandidate(const int32_t r[4], int stave, const CDynamicsChecker& checker) {
    return marks::FRunTest(checker.Pixels(), r, Space(stave), 4) ? 0 : -1;
}

CDynamicSF::CDynamicSF(CLocContext* context) : CDynamicSymbol(context, 16516, {262, 170, 59, 17, 0, 6}, 60) {}
CDynamicSFZ::CDynamicSFZ(CLocContext* context) : CDynamicSymbol(context, 16517, {285, 158, 34, 11, 0, 2}, 20) {}

int CDynamicPP::RecognizeCandidate(const int32_t r[4], int stave, const CDynamicsChecker& checker) {
    const int s = Space(stave), w = Width(r), h = Height(r);
    // Size limits are kept in tenths of a staff space to stay in integers: with a space of 20 the
    // mark must be at least 48 wide and 28 high.
    if (s <= 0 || 10 * w < 24 * s || 10 * h < 14 * s) return -1;
    const int d = Distance(checker, m_references);
    if (d < 0) return -1;
    const CMarkPixels& px = checker.Pixels();
    const int middle = (r[0] + r[2]) / 2;
    const int32_t right[4] = {middle, r[1], r[2], r[3]};
    if (!marks::PTest(px, right, s)) return -1;
    // The left letter ends at the first column of least black between the middle and three
    // quarters of the width, over the upper three quarters.
    const int to = r[0] + 3 * w / 4, bottom = r[1] + 3 * h / 4;
    // Starting above any possible count makes the first column set the edge, and the strict
    // comparison keeps the leftmost of equal columns. For a mark from 100 to 160 the columns 130
    // to 144 are searched.
    int least = h + 1, edge = middle;
    for (int x = middle; x < to; ++x) {
        const int n = px.ColumnCount(x, r[1], bottom);
        if (n < least) least = n, edge = x;
    }
    const int32_t left[4] = {r[0], r[1], edge, r[3]};
    return marks::PTest(px, left, s) ? d : -1;
}

int CDynamicP::RecognizeCandidate(const int32_t r[4], int stave, const CDynamicsChecker& checker) {
    const int s = Space(stave), w = Width(r), h = Height(r);
    // At a space of 20 this accepts widths 20 to 55. That overlaps the widths allowed for the
    // double letter, so the distance and the letter test have to separate the two.
    if (s <= 0 || w < s || 10 * w >= 28 * s || 10 * h < 14 * s) return -1;
    const int d = Distance(checker, m_references);
    // A sixth invariant of 0 is refused explicitly, because it differs from its reference by only
    // 7 and the distance limit of 60 would let it through.
    if (d < 0 || checker.Invariants()[5] == 0) return -1;
    return marks::PTest(checker.Pixels(), r, s) ? d : -1;
}

int CDynamicMP::RecognizeCandidate(const int32_t r[4], int stave, const CDynamicsChecker& checker) {
    const int s = Space(stave), w = Width(r), h = Height(r);
    if (s <= 0 || 10 * w < 26 * s || 10 * w > 38 * s || 10 * h < 15 * s) return -1;
    const int d = Distance(checker, m_references);
    if (d < 0 || !marks::MTest(checker.Pixels(), r, s)) return -1;
    // The m test is given the whole rectangle, the p test only its right half.
    const int32_t right[4] = {(r[0] + r[2]) / 2, r[1], r[2], r[3]};
    return marks::PTest(checker.Pixels(), right, s) ? d : -1;
}

int CDynamicFP::RecognizeCandidate(const int32_t r[4], int stave, const CDynamicsChecker& checker) {
    const int s = Space(stave), w = Width(r), h = Height(r);
    if (s <= 0 || w < 2 * s || h < 2 * s) return -1;
    const int d = Distance(checker, m_references);
    if (d < 0) return -1;
    return marks::FpTest(checker.Pixels(), r, s) ? d : -1;
}

int CDynamicMF::RecognizeCandidate(const int32_t r[4], int stave, const CDynamicsChecker& checker) {
    const int s = Space(stave), w = Width(r), h = Height(r);
    if (s <= 0 || w < 2 * s || h < 2 * s) return -1;
    const int d = Distance(checker, m_references);
    if (d < 0 || !marks::MTest(checker.Pixels(), r, s)) return -1;
    return marks::FTest(checker.Pixels(), r, s) ? d : -1;
}

int CDynamicF::RecognizeCandidate(const int32_t r[4], int stave, const CDynamicsChecker& checker) {
    const int s = Space(stave), w = Width(r), h = Height(r);
    // Besides the height range of two to four spaces, the width must stay below one and a half
    // times the height.
    if (s <= 0 || w < s || h < 2 * s || h > 4 * s || 2 * w >= 3 * h) return -1;
    const int d = Distance(checker, m_references);
    if (d < 0) return -1;
    const CMarkPixels& px = checker.Pixels();
    for (int x = r[0]; x < r[2]; ++x)
        if (px.ColumnCount(x, r[1], r[3]) >= h) return -1;
    int widest = 0, thin = 0;
    for (int y = r[1]; y < r[3]; ++y) {
        const int n = px.RowCount(y, r[0], r[2]);
        // A blank row means the rectangle holds separate pieces one above the other, not a single
        // letter.
        if (n == 0) return -1;
        widest = std::max(widest, n);
        if (10 * n < 2 * s) ++thin;
    }
    // With a space of 20, some row must hold at least 10 black pixels, and at most 20 rows may
    // hold fewer than 4.
    return 2 * widest >= s && thin <= s ? d : -1;
}

int CDynamicFF::RecognizeCandidate(const int32_t r[4], int stave, const CDynamicsChecker& checker) {
    const int s = Space(stave), w = Width(r), h = Height(r);
    if (s <= 0 || w < 2 * s || 10 * h < 21 * s || 2 * w > 3 * h) return -1;
    const CMarkPixels& px = checker.Pixels();
    int tallest = 0, black = 0;
    for (int x = r[0]; x < r[2]; ++x) {
        const int n = px.ColumnCount(x, r[1], r[3]);
        // Blank columns are refused here, and blank rows below, so the letters must leave no gap
        // right across the rectangle.
        if (n == 0) return -1;
        tallest = std::max(tallest, n);
        black += n;
    }
    for (int y = r[1]; y < r[3]; ++y)
        if (px.RowCount(y, r[0], r[2]) == 0) return -1;
    // The tallest column must fall more than two pixels short of the full height, which rules out
    // an upright bar, and a fifth of the area must be black: 600 pixels in a box of 60 by 50.
    if (tallest >= h - 2 || 5 * black < w * h) return -1;
    const int a = Distance(checker, m_references);
    const int b = Distance(checker, {250, 164, 11, 10, 0, 0});
    // Two reference sets are tried and the closer one scores. A failed distance is -1 and has to
    // be sorted out before the minimum, which would otherwise pick it.
    if (a < 0) return b;
    return b < 0 ? a : std::min(a, b);
}

int CDynamicSF::RecognizeCandidate(const int32_t r[4], int stave, const CDynamicsChecker& checker) {
    const int s = Space(stave);
    if (s <= 0 || Width(r) < 2 * s || Height(r) < 2 * s) return -1;
    const int d = Distance(checker, m_references);
    if (d < 0) return -1;
    return marks::SfTest(checker.Pixels(), r, s) ? d : -1;
}

// An engraved sfz is lower than 2.8 S and far from the references: its letters decide, at the
// highest score a mark is taken with.
int CDynamicSFZ::RecognizeCandidate(const int32_t r[4], int stave, const CDynamicsChecker& checker) {
    const int s = Space(stave);
    if (s <= 0 || 10 * Width(r) < 28 * s) return -1;
    // With a space of 20, the references are consulted only from a height of 56. A tall candidate
    // they refuse still gets the letter test below, as do those 40 to 55 high.
    if (10 * Height(r) >= 28 * s) {
        const int d = Distance(checker, m_references);
        if (d >= 0) return d;
    }
    return Height(r) >= 2 * s && marks::SfzTest(checker.Pixels(), r, s) ? CDynamicsChecker::kAcceptLimit - 1 : -1;
}
