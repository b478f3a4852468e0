/*
 * Places pages and the staff rows on them in one layout, then converts between pitches and
 * vertical positions. After ResetLayout each AddPage is followed by its AddStaffRow calls from top
 * to bottom, because the running position carries on from row to row; FinishLayout then derives a
 * reference staff space from the rows. The conversions work on the current page and row, so a
 * staff has to be selected with SetCurrentStaff first. Page edges and the running position stay in
 * layout units, while row heights and spaces are stored already scaled and keep the zoom they were
 * added with.
 */
#include "layout/PageGeometry.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "score/containers/StoredRanges.h"

namespace {

constexpr int kLayoutCentimetre = 3600;
constexpr int kArrangementRow = 0;
constexpr int kArrangementColumn = 1;
constexpr int kArrangementSpreads = 2;
constexpr int kArrangementColumnToo = 3;
constexpr int kArrangementSingle = 4;

// A coarse pitch holds the step in its low 16 bits and a row selector above them. A fine pitch is
// the same value shifted left by 8, with a fraction of a step in its low byte, so the fine
// selectors are these times 256.
constexpr int kSelectorMask = 0x2F0000;
constexpr int kSelectorBelow = 0x10000;
constexpr int kSelectorAbove = 0x200000;
constexpr int kSelectorOwn = 0x80000;
constexpr int kFineSelectorMask = 0x2F000000;
constexpr int kFineSelectorBelow = 0x1000000;
constexpr int kFineSelectorAbove = 0x20000000;
// Eight steps separate the outer lines of a five-line staff: four spaces of two steps each.
constexpr int kTopLineOfFive = 0x8008;
constexpr int kBottomLineOfFive = 0x8000;

// Share the row's flags with the values 4 and 8, which AddStaffRow sets for joins above and below.
constexpr int kRowFirstInLine = 1;
constexpr int kRowLastInLine = 2;

int CoarseSelector(int fine) {
    const int s = fine & kFineSelectorMask;
    if (s == kFineSelectorBelow) return kSelectorBelow;
    if (s == kFineSelectorAbove) return kSelectorAbove;
    return 0;
}

}  // namespace

// An ossia shows only inside its ranges, both ends included; with no ranges it is hidden
// everywhere. Other rows are never hidden.
bool TPainterStaffRow::IsHiddenAt(int px) const {
    if (!isOssia) return false;
    for (const auto& [x0, x1] : ossiaRanges)
        if (x0 <= px && px <= x1) return false;
    return true;
}

// ---- registration

void CPageGeometry::ResetLayout(int arrangement) {
    m_pages.clear();
    m_staffMap.clear();
    m_pageMap.clear();
    m_runningX = m_runningY = 0;
    m_nextPageX = m_nextPageY = arrangement == kArrangementSingle ? 0 : kLayoutCentimetre;
    m_layoutWidth = m_layoutHeight = 0;
    m_rowHeight = m_pagesInRow = 0;
    m_arrangement = arrangement;
}

// Records the page at the next free place, makes it current for the rows that follow, then works
// out where the page after it goes.
void CPageGeometry::AddPage(const CLayoutPage* page, int width, int height, int leftMargin, int topMargin,
                            int rightMargin, int bottomMargin, int titleRoom, int subtitleRoom, bool rightHand) {
    // Pages follow each other across the layout: places are summed in 64 bits and kept within the
    // coordinate limit, however many pages a part has.
    using qvrange::ClampCoordinate;
    m_runningX = ClampCoordinate(int64_t{m_nextPageX} + leftMargin);
    m_runningY = ClampCoordinate(int64_t{m_nextPageY} + topMargin + titleRoom + subtitleRoom);
    m_currentPage = static_cast<int>(m_pages.size());
    // No row is current until AddStaffRow adds one to this page.
    m_currentRow = -1;
    m_pageMap[page] = m_currentPage;
    TPainterPage record;
    record.left = m_nextPageX;
    record.top = m_nextPageY;
    record.right = ClampCoordinate(int64_t{m_nextPageX} + width);
    record.bottom = ClampCoordinate(int64_t{m_nextPageY} + height);
    record.topMargin = topMargin;
    record.leftMargin = leftMargin;
    record.bottomMargin = bottomMargin;
    record.rightMargin = rightMargin;
    m_pages.push_back(std::move(record));
    m_layoutHeight = std::max(m_layoutHeight, m_pages.back().bottom);
    m_layoutWidth = std::max(m_layoutWidth, m_pages.back().right);
    // The tallest page so far in the row decides how far down the next row starts, so a short page
    // beside it causes no overlap.
    m_rowHeight = std::max(m_rowHeight, height);
    ++m_pagesInRow;
    const int64_t gap = 3 * int64_t{m_pageGap};
    switch (m_arrangement) {
        case kArrangementRow: m_nextPageX = ClampCoordinate(int64_t{m_nextPageX} + width + gap); break;
        case kArrangementColumn:
        case kArrangementColumnToo:
            m_nextPageY = ClampCoordinate(int64_t{m_nextPageY} + gap + m_rowHeight);
            m_rowHeight = 0;
            break;
        case kArrangementSpreads:
            // A left-hand page leaves room for its partner beside it; a right-hand page, or the
            // second in the row, closes the spread. A right-hand first page therefore stands alone
            // and the next page starts a new row at the left.
            if (!rightHand && m_pagesInRow < 2) {
                m_nextPageX = ClampCoordinate(int64_t{m_nextPageX} + width + gap);
            } else {
                m_nextPageX = kLayoutCentimetre;
                m_nextPageY = ClampCoordinate(int64_t{m_nextPageY} + gap + m_rowHeight);
                m_pagesInRow = 0;
                m_rowHeight = 0;
            }
            break;
        case kArrangementSingle:
            // Every page lies at the same origin here, so pages overlap in the layout and a
            // position alone cannot tell them apart.
            m_nextPageX = m_nextPageY = 0;
            m_pagesInRow = m_rowHeight = 0;
            break;
        default: break;
    }
}

// Adds a row to the current page and moves the running position past it. With spaceAbove 400,
// eight steps between the outer pitches, staffSpace 200 and spaceBelow 300 it moves down by 400 +
// 800 + 300 = 1500.
void CPageGeometry::AddStaffRow(int staffIndex, const CLayoutStaff* layoutStaff, int lineX, int spaceAbove,
                                int staffSpace, int spaceBelow, int stavesInLine, bool joinsAbove, bool joinsBelow,
                                bool isFirstInLine, bool isLastInLine, bool isOssia,
                                const TOssiaRanges& ossiaRanges, int topPitch, int bottomPitch) {
    if (m_pages.empty()) return;
    TPainterPage& page = m_pages[m_currentPage];
    m_currentRow = static_cast<int>(page.rows.size());
    m_staffMap[layoutStaff] = {m_currentPage, m_currentRow};
    page.rows.emplace_back();
    m_runningY = qvrange::ClampCoordinate(int64_t{m_runningY} + spaceAbove);
    TPainterStaffRow& row = page.rows.back();
    // Unlike y, x stays in layout units, since ResetRunningX copies it back into the running
    // position, which is scaled only on use.
    row.x = qvrange::ClampCoordinate(int64_t{m_runningX} + lineX);
    row.y = Scale(m_runningY);
    // At least 2 pixels, so that half a space never rounds down to 0 and neighbouring steps keep
    // different heights.
    row.space = std::max(2, Scale(staffSpace));
    row.spaceExact = m_zoom * staffSpace / 100.0;
    row.stavesInLine = stavesInLine;
    row.spaceAbove = Scale(spaceAbove);
    row.spaceBelow = Scale(spaceBelow);
    row.staffIndex = staffIndex;
    row.staff = layoutStaff;
    row.isOssia = isOssia ? 1 : 0;
    row.ossiaRanges = ossiaRanges;
    row.topPitch = topPitch;
    row.bottomPitch = bottomPitch;
    row.flags = (joinsAbove ? 4 : 0) | (joinsBelow ? 8 : 0) | (isFirstInLine ? kRowFirstInLine : 0) |
                (isLastInLine ? kRowLastInLine : 0);
    m_runningY = qvrange::ClampCoordinate(int64_t{m_runningY} + int64_t{topPitch - bottomPitch} * staffSpace / 2 +
                                          spaceBelow);
}

// Averages the row spaces that are neither the smallest nor the largest, counting each row: 10,
// 12, 14 and 20 give 13. If only the extremes occur, the smallest is used.
void CPageGeometry::FinishLayout() {
    int smallest = INT_MAX, largest = INT_MIN;
    for (const TPainterPage& page : m_pages) {
        for (const TPainterStaffRow& row : page.rows) {
            smallest = std::min(smallest, row.space);
            largest = std::max(largest, row.space);
        }
    }
    long long sum = 0;
    int count = 0;
    for (const TPainterPage& page : m_pages) {
        for (const TPainterStaffRow& row : page.rows) {
            if (row.space == smallest || row.space == largest) continue;
            sum += row.space;
            ++count;
        }
    }
    m_referenceSpace = count > 0 ? static_cast<int>(sum / count) : smallest;
}

// ---- current staff and running position

const CLayoutStaff* CPageGeometry::SetCurrentStaff(const CLayoutStaff* staff) {
    // A staff without an entry selects page 0, row 0, and the map keeps that entry for later
    // lookups.
    auto it = m_staffMap.try_emplace(staff, 0, 0).first;
    m_currentPage = it->second.first;
    m_currentRow = it->second.second;
    m_currentStaff = staff;
    return staff;
}

void CPageGeometry::ResetRunningX() {
    if (const TPainterStaffRow* row = GetCurrentRowRecord()) m_runningX = row->x;
}

void CPageGeometry::PushRunningX() { m_runningXStack.push_back(m_runningX); }

void CPageGeometry::PopRunningX() {
    if (m_runningXStack.empty()) return;
    m_runningX = m_runningXStack.back();
    m_runningXStack.pop_back();
}

// Returns null for an index out of range, so callers may ask for the row before the first or after
// the last without checking.
const TPainterStaffRow* CPageGeometry::RowAt(int page, int row) const {
    if (page < 0 || page >= static_cast<int>(m_pages.size())) return nullptr;
    const auto& rows = m_pages[page].rows;
    if (row < 0 || row >= static_cast<int>(rows.size())) return nullptr;
    return &rows[row];
}

const TPainterStaffRow* CPageGeometry::GetCurrentRowRecord() const { return RowAt(m_currentPage, m_currentRow); }

// Finds the first or last staff of the line that holds the given staff. regularOnly matters only
// for the first, where it skips ossias; the result is null if the line has nothing else.
const CLayoutStaff* CPageGeometry::GetLineStaff(const CLayoutStaff* staff, bool first, bool regularOnly) const {
    const auto at = m_staffMap.find(staff);
    if (at == m_staffMap.end()) return nullptr;
    const auto [page, row] = at->second;
    const TPainterStaffRow* start = RowAt(page, row);
    if (start == nullptr) return nullptr;
    // The rows of the line around the staff's row, from its first to its last.
    int lo = row, hi = row;
    while (!(RowAt(page, lo)->flags & kRowFirstInLine) && RowAt(page, lo - 1) != nullptr) --lo;
    while (!(RowAt(page, hi)->flags & kRowLastInLine) && RowAt(page, hi + 1) != nullptr) ++hi;
    // Stays -1 when no row qualifies, which RowAt turns into null.
    int wanted = -1;
    if (first) {
        for (int r = lo; r <= hi && wanted < 0; ++r) {
            if (!regularOnly || !RowAt(page, r)->isOssia) wanted = r;
        }
    } else {
        wanted = hi;
    }
    const TPainterStaffRow* line = RowAt(page, wanted);
    return line != nullptr ? line->staff : nullptr;
}

// ---- geometry

const TPainterStaffRow* CPageGeometry::SelectRow(int selector, int& offset) const {
    offset = 0;
    if (m_currentPage < 0 || m_currentPage >= static_cast<int>(m_pages.size())) return nullptr;
    const auto& rows = m_pages[m_currentPage].rows;
    if (rows.empty()) return nullptr;
    int row = m_currentRow;
    if (selector == kSelectorBelow) ++row;
    if (selector == kSelectorAbove) --row;
    if (row < 0) {
        row = 0;
        offset = -rows[0].spaceAbove;
    } else if (row >= static_cast<int>(rows.size())) {
        row = static_cast<int>(rows.size()) - 1;
        offset = rows[row].spaceBelow;
    }
    return &rows[row];
}

// Higher pitches give smaller y. With a top pitch of 0x8008 and a space of 10, pitch 0x8004 lies 4
// * 10 / 2 = 20 pixels below the top line.
int CPageGeometry::StepToY(int pitch) const {
    int offset = 0;
    const TPainterStaffRow* row = SelectRow(pitch & kSelectorMask, offset);
    if (!row) return 0;
    return row->y + static_cast<int>(static_cast<long long>(row->topPitch - (pitch & 0xFFFF)) * row->space / 2) +
           offset;
}

double CPageGeometry::StepToYExact(int pitch) const {
    int offset = 0;
    const TPainterStaffRow* row = SelectRow(pitch & kSelectorMask, offset);
    if (!row) return 0;
    return row->y + (row->topPitch - (pitch & 0xFFFF)) * row->spaceExact * 0.5 + offset;
}

int CPageGeometry::PitchToY(int finePitch) const {
    int offset = 0;
    const TPainterStaffRow* row = SelectRow(CoarseSelector(finePitch), offset);
    if (!row) return 0;
    // The shift leaves a coarse pitch with its selector in place. The low byte then raises the
    // result by up to half a space: with a space of 10, a fraction of 51 gives 5 * 51 / 255 = 1
    // pixel.
    return StepToY(finePitch >> 8) - (row->space / 2) * (finePitch & 0xFF) / 255;
}

double CPageGeometry::PitchToYExact(int finePitch) const {
    int offset = 0;
    const TPainterStaffRow* row = SelectRow(CoarseSelector(finePitch), offset);
    if (!row) return 0;
    // Only the step part keeps fractions of a pixel; the low byte still moves the result by whole
    // pixels, as in PitchToY.
    const int half = static_cast<int>(row->spaceExact * 0.5);
    return StepToYExact(finePitch >> 8) - half * (finePitch & 0xFF) / 255;
}

int CPageGeometry::YToStep(int y, int page, int rowIndex) const {
    const TPainterStaffRow* row = RowAt(page, rowIndex);
    if (!row) return 0;
    const double half = std::max(1.0, row->space * 0.5);
    int step = row->topPitch - static_cast<int>((y - row->y) / half + 0.5);
    // The cast cuts toward zero, so positions above the top line need one more step. With a space
    // of 10, 8 pixels above gives -1.6 + 0.5, cut to -1, and the extra step makes it two above the
    // top pitch.
    if (y < row->y) ++step;
    return step & 0xFFFF;
}

// Like YToStep, but counts whole spaces, so the result is always an even number of steps from the
// top pitch. With a space of 10, 23 pixels down gives 2 lines, or 4 steps below the top.
int CPageGeometry::YToLineStep(int y, int page, int rowIndex) const {
    const TPainterStaffRow* row = RowAt(page, rowIndex);
    if (!row) return 0;
    const double space = std::max(1.0, static_cast<double>(row->space));
    int lines = static_cast<int>((y - row->y) / space + 0.5);
    if (y < row->y) --lines;
    return (row->topPitch - 2 * lines) & 0xFFFF;
}

int CPageGeometry::YToLinePitch(int y) const { return YToLineStep(y, m_currentPage, m_currentRow) | kSelectorOwn; }

// Gives the step at y with a selector for the row it belongs to. A neighbour counts only within
// the same line and with the adjoining staff index, and the row above is tried first.
int CPageGeometry::YToPitch(int y, bool allowNeighbours, int preferred) const {
    const int d = YToStep(y, m_currentPage, m_currentRow);
    if (!allowNeighbours) return d | kSelectorOwn;
    const TPainterStaffRow* current = GetCurrentRowRecord();
    if (!current) return d | kSelectorOwn;
    const TPainterStaffRow* above = RowAt(m_currentPage, m_currentRow - 1);
    if (above && !(current->flags & kRowFirstInLine) && above->staffIndex == current->staffIndex - 1) {
        const int g = YToStep(y, m_currentPage, m_currentRow - 1);
        // The staff above takes the position if y lies higher than its bottom line, or if the
        // caller prefers it and y is already above the current staff's top line. The test for the
        // staff below mirrors this.
        if ((preferred == kSelectorAbove && d > kTopLineOfFive) || g > kBottomLineOfFive) return g | kSelectorAbove;
    }
    const TPainterStaffRow* below = RowAt(m_currentPage, m_currentRow + 1);
    if (below && !(current->flags & kRowLastInLine) && below->staffIndex == current->staffIndex + 1) {
        const int h = YToStep(y, m_currentPage, m_currentRow + 1);
        if ((preferred == kSelectorBelow && d < kBottomLineOfFive) || h < kTopLineOfFive) return h | kSelectorBelow;
    }
    return d | kSelectorOwn;
}

// Refines YToPitch by the distance left over, in 256ths of a step. With 5 pixels per step, a y 1
// pixel above the step adds 256 / 5 = 51; a y below it subtracts, which borrows from the step.
int CPageGeometry::YToPitchFine(int y, bool allowNeighbours, int preferredFine) const {
    const int d = YToPitch(y, allowNeighbours, preferredFine >> 8);
    const int e = StepToY(d);
    const int below = StepToY(d - 1) - e;
    // Without a row to measure by, both heights are 0, and this keeps the division from failing.
    if (below == 0) return d * 256;
    return ((e - y) * 256) / below + d * 256;
}

// Expects a point in layout units, not scaled ones. Right and bottom edges are excluded, and where
// pages overlap the first one added wins.
int CPageGeometry::PageIndexAt(TPoint p) const {
    for (size_t i = 0; i < m_pages.size(); ++i) {
        const TPainterPage& page = m_pages[i];
        if (p.x >= page.left && p.x < page.right && p.y >= page.top && p.y < page.bottom)
            return static_cast<int>(i);
    }
    return -1;
}

TPoint CPageGeometry::GetPageOrigin(int index) const {
    if (index < 0 || index >= static_cast<int>(m_pages.size())) return {};
    return {Scale(m_pages[index].left), Scale(m_pages[index].top)};
}

TPoint CPageGeometry::GetPageOriginUnscaled(int index) const {
    if (index < 0 || index >= static_cast<int>(m_pages.size())) return {};
    return {m_pages[index].left, m_pages[index].top};
}

TRect CPageGeometry::GetPageRect(int index) const {
    if (index < 0 || index >= static_cast<int>(m_pages.size())) return {};
    const TPainterPage& p = m_pages[index];
    return {Scale(p.left), Scale(p.top), Scale(p.right), Scale(p.bottom)};
}

TRect CPageGeometry::GetPageShadowRect(int index) const {
    TRect r = GetPageRect(index);
    if (index < 0 || index >= static_cast<int>(m_pages.size())) return r;
    const int shadow = Scale(m_pageGap) + 1;
    r.right += shadow;
    r.bottom += shadow;
    return r;
}

TRect CPageGeometry::GetCurrentStaffRect() const {
    const TPainterStaffRow* row = GetCurrentRowRecord();
    if (!row) return {};
    const TPainterPage& page = m_pages[m_currentPage];
    return {Scale(page.left), row->y, Scale(page.right), row->BottomLineY()};
}

// The range is relative to the running x. It is widened by its own width on both sides: one scaled
// to 100..120 still counts for a clip starting at 135, since 120 + 20 reaches it. A missing range
// or clip counts as inside.
bool CPageGeometry::IsRangeInClip(const std::pair<int, int>* range, const TRect* clip) const {
    if (!range || !clip) return true;
    const int x0 = Scale(m_runningX + range->first);
    const int x1 = Scale(m_runningX + range->second);
    const int w = std::abs(x1 - x0);
    return clip->right >= x0 - w && x1 + w >= clip->left;
}

// Also makes the staff current, and it stays so after the call, as with GetStaffHeight.
TPoint CPageGeometry::GetStaffGuideOrigin(const CLayoutStaff* staff) {
    SetCurrentStaff(staff);
    const TPainterStaffRow* row = GetCurrentRowRecord();
    if (!row) return {};
    return {Scale(m_pages[m_currentPage].left) + 10, row->y - row->spaceAbove};
}

int CPageGeometry::GetStaffHeight(const CLayoutStaff* staff) {
    SetCurrentStaff(staff);
    const TPainterStaffRow* row = GetCurrentRowRecord();
    if (!row) return 0;
    return row->BottomLineY() - row->y;
}

// Replaces the ranges of the current row, and does nothing when no row is current.
void CPageGeometry::CopyOssiaRanges(const TOssiaRanges& ranges) {
    if (m_currentPage < 0 || m_currentPage >= static_cast<int>(m_pages.size())) return;
    auto& rows = m_pages[m_currentPage].rows;
    if (m_currentRow < 0 || m_currentRow >= static_cast<int>(rows.size())) return;
    TOssiaRanges& own = rows[m_currentRow].ossiaRanges;
    if (&own != &ranges) own = ranges;
}

// The page returned is that of the first staff; the last may lie on another, so top and bottom
// need not share it. The outputs are usable only when the result is true.
bool CPageGeometry::RowsOf(const CLayoutStaff* firstStaff, const CLayoutStaff* lastStaff, const TPainterStaffRow*& top,
                           const TPainterStaffRow*& bottom, int& page) const {
    const auto first = m_staffMap.find(firstStaff);
    const auto last = m_staffMap.find(lastStaff);
    if (first == m_staffMap.end() || last == m_staffMap.end()) return false;
    top = RowAt(first->second.first, first->second.second);
    bottom = RowAt(last->second.first, last->second.second);
    page = first->second.first;
    return top != nullptr && bottom != nullptr;
}

int CPageGeometry::SelectPage(const CLayoutPage* page) {
    const auto at = m_pageMap.find(page);
    if (at == m_pageMap.end()) return -1;
    m_currentPage = at->second;
    // Leaves no row current, so a staff must be selected before its row is read. A page that was
    // not added returns -1 and keeps the previous selection.
    m_currentRow = -1;
    return m_currentPage;
}
