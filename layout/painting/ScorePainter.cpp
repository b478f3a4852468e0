/*
 * Holds the pages and staff rows of a laid-out score and uses them to turn pitches into y
 * positions and back, to find pages and staves, and to choose and restore drawing colours.
 * ResetLayout starts a layout; each AddPage is followed by the AddStaffRow calls for that page,
 * because both advance one running position, and FinishLayout then reads the finished rows.
 * SetCurrentStaff picks the row that most pitch conversions work from, through m_currentPage and
 * m_currentRow. Drawing attributes need the device context handed to BeginPaint, and their pushes
 * must be popped before EndPaint drops it.
 */
#include "layout/painting/ScorePainter.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "layout/PreferenceReads.h"
#include "score/containers/StoredRanges.h"

namespace {

constexpr int kLayoutCentimetre = 3600;
constexpr int kArrangementRow = 0;
constexpr int kArrangementColumn = 1;
constexpr int kArrangementSpreads = 2;
constexpr int kArrangementColumnToo = 3;
constexpr int kArrangementSingle = 4;

// A pitch carries its step in the low 16 bits and the choice of staff row in the bits above. A
// fine pitch is the same value shifted left by 8 with a fraction in the low byte, so each fine
// constant is 256 times its coarse one: 0x10000 becomes 0x1000000.
constexpr int kSelectorMask = 0x2F0000;
constexpr int kSelectorBelow = 0x10000;
constexpr int kSelectorAbove = 0x200000;
constexpr int kSelectorOwn = 0x80000;
constexpr int kFineSelectorMask = 0x2F000000;
constexpr int kFineSelectorBelow = 0x1000000;
constexpr int kFineSelectorAbove = 0x20000000;
constexpr int kTopLineOfFive = 0x8008;
constexpr int kBottomLineOfFive = 0x8000;

constexpr int kRowFirstInLine = 1;
constexpr int kRowLastInLine = 2;

constexpr int kBackgroundEntry = 12;

// Preference ids of the colour table and their defaults (0x00BBGGRR).
constexpr int32_t kDefaultColourPreference = 1552;
constexpr COLORREF kDefaultColourDefault = 0x000000;
// Entry i here belongs to entry i of kColourDefaults, and the code below addresses entries by
// number, so both tables must keep the same order.
constexpr int32_t kColourPreferences[CScorePainter::kColourCount] = {
    1554, 1555, 1556, 1557, 1558, 1559, 1560, 1562, 1563, 1564, 1565, 1567, 1566, 1561, 1553, 1568, 1569};
constexpr COLORREF kColourDefaults[CScorePainter::kColourCount] = {
    0x000000, 0x0000CC, 0x00CC00, 0xCC0000, 0x999999, 0x999999, 0x9999FF, 0x99FF99, 0xFF9999,
    0x408080, 0x00FFFF, 0xFFD639, 0xFFFFFF, 0xC0FFFF, 0xFFAAFF, 0xF9EDD7, 0x808080};

// Blends each of the four bytes on its own. The divisor, or the shift as a power of two, must
// equal the sum of the weights to keep a byte within 255: black and white at 1 and 2 over 3 give
// 510 / 3 = 170.
COLORREF MixBytes(COLORREF a, COLORREF b, int weightA, int weightB, int shiftOrDivide, bool shift) {
    COLORREF out = 0;
    for (int i = 0; i < 4; ++i) {
        const int va = (a >> (8 * i)) & 0xFF, vb = (b >> (8 * i)) & 0xFF;
        const int sum = va * weightA + vb * weightB;
        const int v = shift ? (sum >> shiftOrDivide) : sum / shiftOrDivide;
        out |= COLORREF(v & 0xFF) << (8 * i);
    }
    return out;
}

}  // namespace

// An ossia row shows only inside its ranges, both ends included, so one without ranges is hidden
// everywhere. Other rows are never hidden.
bool TPainterStaffRow::IsHiddenAt(int px) const {
    if (!isOssia) return false;
    for (const auto& [x0, x1] : ossiaRanges)
        if (x0 <= px && px <= x1) return false;
    return true;
}

// The defaults fill the colour table so that it can be used before the first BeginPaint reads the
// preferences.
CScorePainter::CScorePainter(const ITextStyleTable* textStyles) : m_textStyles(textStyles) {
    std::copy(std::begin(kColourDefaults), std::end(kColourDefaults), m_colours);
}

CScorePainter::~CScorePainter() = default;

// ---- registration

void CScorePainter::ResetLayout(int arrangement) {
    m_endingWalks.Clear();
    m_pages.clear();
    m_staffMap.clear();
    m_pageMap.clear();
    m_runningX = m_runningY = 0;
    // The first page stands in from both edges, except in the single arrangement, where pages
    // start at the origin.
    m_nextPageX = m_nextPageY = arrangement == kArrangementSingle ? 0 : kLayoutCentimetre;
    m_layoutWidth = m_layoutHeight = 0;
    m_rowHeight = m_pagesInRow = 0;
    m_arrangement = arrangement;
}

void CScorePainter::AddPage(const CLayoutPage* page, int width, int height, int leftMargin, int topMargin,
                            int rightMargin, int bottomMargin, int titleRoom, int subtitleRoom, bool rightHand) {
    // Pages follow each other across the layout: places are summed in 64 bits and kept within the
    // coordinate limit, however many pages a part has.
    using qvrange::ClampCoordinate;
    // The running position is the corner where the page's content begins, in unscaled layout
    // units. AddStaffRow moves its y down row by row.
    m_runningX = ClampCoordinate(int64_t{m_nextPageX} + leftMargin);
    m_runningY = ClampCoordinate(int64_t{m_nextPageY} + topMargin + titleRoom + subtitleRoom);
    m_currentPage = static_cast<int>(m_pages.size());
    // The new page has no rows yet, so there is no current row until AddStaffRow adds one.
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
    // The tallest page of a row decides how far down the next row starts.
    m_rowHeight = std::max(m_rowHeight, height);
    ++m_pagesInRow;
    const int64_t gap = 3 * int64_t{m_pageGap};
    switch (m_arrangement) {
        case kArrangementRow: m_nextPageX = ClampCoordinate(int64_t{m_nextPageX} + width + gap); break;
        // Each page is a row of its own here, so the height is reset after use and a tall page
        // does not push down the ones after the next.
        case kArrangementColumn:
        case kArrangementColumnToo:
            m_nextPageY = ClampCoordinate(int64_t{m_nextPageY} + gap + m_rowHeight);
            m_rowHeight = 0;
            break;
        // The second page of a row, or a right-hand page, ends the row and sends the next page
        // back to the left edge. A part that begins with a right-hand page therefore has that page
        // alone in its first row.
        case kArrangementSpreads:
            if (!rightHand && m_pagesInRow < 2) {
                m_nextPageX = ClampCoordinate(int64_t{m_nextPageX} + width + gap);
            } else {
                m_nextPageX = kLayoutCentimetre;
                m_nextPageY = ClampCoordinate(int64_t{m_nextPageY} + gap + m_rowHeight);
                m_pagesInRow = 0;
                m_rowHeight = 0;
            }
            break;
        // Every page lies at the origin, on top of the others.
        case kArrangementSingle:
            m_nextPageX = m_nextPageY = 0;
            m_pagesInRow = m_rowHeight = 0;
            break;
        default: break;
    }
}

void CScorePainter::AddStaffRow(int staffIndex, const CLayoutStaff* layoutStaff, int lineX, int spaceAbove,
                                int staffSpace, int spaceBelow, int stavesInLine, bool joinsAbove, bool joinsBelow,
                                bool isFirstInLine, bool isLastInLine, bool isOssia,
                                const TOssiaRanges& ossiaRanges, int topPitch, int bottomPitch) {
    // A row needs a page to belong to; without one the call does nothing.
    if (m_pages.empty()) return;
    TPainterPage& page = m_pages[m_currentPage];
    m_currentRow = static_cast<int>(page.rows.size());
    m_staffMap[layoutStaff] = {m_currentPage, m_currentRow};
    page.rows.emplace_back();
    m_runningY = qvrange::ClampCoordinate(int64_t{m_runningY} + spaceAbove);
    TPainterStaffRow& row = page.rows.back();
    // x stays in layout units while y and the spaces are stored scaled for the current zoom. Code
    // that combines them has to scale x itself, as the clip methods do.
    row.x = qvrange::ClampCoordinate(int64_t{m_runningX} + lineX);
    row.y = Scale(m_runningY);
    // At least 2, so that half a space, the height of one step, does not shrink to 0 in whole
    // numbers.
    row.space = std::max(2, Scale(staffSpace));
    // The unrounded space, for the exact conversions; the zoom is a percentage.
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
    // Moves past the staff and the space below it. Each step is half a space, so a staff from
    // 0x8000 to 0x8008 advances by 8 * staffSpace / 2, that is four spaces.
    m_runningY = qvrange::ClampCoordinate(int64_t{m_runningY} + int64_t{topPitch - bottomPitch} * staffSpace / 2 +
                                          spaceBelow);
}

// Takes the mean staff space of the rows after leaving out every row of the smallest and of the
// largest size. Spaces of 8, 10, 11 and 12 give 21 / 2 = 10. With only one or two different sizes
// nothing is left to average, and the smallest is used.
void CScorePainter::FinishLayout() {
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

// ---- painting state

void CScorePainter::BeginPaint(CDC* dc, bool monochrome, bool printing) {
    m_dc = dc;
    // The colours are read again for each paint, so a changed preference takes effect at the next
    // one.
    m_defaultColour = PreferenceDword(m_program, kDefaultColourPreference, kDefaultColourDefault);
    for (int i = 0; i < kColourCount; ++i)
        m_colours[i] = PreferenceDword(m_program, kColourPreferences[i], kColourDefaults[i]);
    m_monochrome = monochrome;
    // On screen the score may have changed since the last paint; a print job draws one score.
    if (!printing) m_endingWalks.Clear();
    // EndPaint looks at this flag to decide whether the ending walks are kept for the following
    // pages of the print job.
    m_printing = printing;
    m_stemWidth = std::max(1, Scale(60));
    ReleaseFonts();
}

// Once the context is gone, pushes do nothing and pops only discard their entries without
// restoring anything, so attributes have to be popped before this call.
void CScorePainter::EndPaint() {
    if (!m_printing) m_endingWalks.Clear();
    m_dc = nullptr;
    DetachFontDC();
}

// Makes the staff's page and row current for the geometry methods. A staff that AddStaffRow has
// not registered is entered under page 0, row 0, and that entry stays in the map until
// ResetLayout.
const CLayoutStaff* CScorePainter::SetCurrentStaff(const CLayoutStaff* staff) {
    auto it = m_staffMap.try_emplace(staff, 0, 0).first;
    m_currentPage = it->second.first;
    m_currentRow = it->second.second;
    m_currentStaff = staff;
    return staff;
}

// Goes back to the start of the current row, in layout units. Without a current row the position
// stays as it is.
void CScorePainter::ResetRunningX() {
    if (const TPainterStaffRow* row = GetCurrentRowRecord()) m_runningX = row->x;
}

void CScorePainter::PushRunningX() { m_runningXStack.push_back(m_runningX); }

void CScorePainter::PopRunningX() {
    if (m_runningXStack.empty()) return;
    m_runningX = m_runningXStack.back();
    m_runningXStack.pop_back();
}

// The font cache is given the same document, so both have to change together through this method.
void CScorePainter::SetDocument(const IPropertiesOwner* document) {
    m_document = document;
    CPainterFontCache::SetDocument(document);
}

// Returns null for any index out of range, so callers can ask for row - 1 or row + 1 without
// checking first. The pointer refers into the page's vector and is lost when rows are added.
const TPainterStaffRow* CScorePainter::RowAt(int page, int row) const {
    if (page < 0 || page >= static_cast<int>(m_pages.size())) return nullptr;
    const auto& rows = m_pages[page].rows;
    if (row < 0 || row >= static_cast<int>(rows.size())) return nullptr;
    return &rows[row];
}

const TPainterStaffRow* CScorePainter::GetCurrentRowRecord() const { return RowAt(m_currentPage, m_currentRow); }

// Finds the line that holds the staff by walking outward from its row until a row is flagged as
// first or last in its line, or the page ends. An unregistered staff gives null.
const CLayoutStaff* CScorePainter::GetLineStaff(const CLayoutStaff* staff, bool first, bool regularOnly) const {
    const auto at = m_staffMap.find(staff);
    if (at == m_staffMap.end()) return nullptr;
    const auto [page, row] = at->second;
    const TPainterStaffRow* start = RowAt(page, row);
    if (start == nullptr) return nullptr;
    // The rows of the line around the staff's row, from its first to its last.
    int lo = row, hi = row;
    while (!(RowAt(page, lo)->flags & kRowFirstInLine) && RowAt(page, lo - 1) != nullptr) --lo;
    while (!(RowAt(page, hi)->flags & kRowLastInLine) && RowAt(page, hi + 1) != nullptr) ++hi;
    int wanted = -1;
    if (first) {
        for (int r = lo; r <= hi && wanted < 0; ++r) {
            // Ossia rows are passed over only when the first staff is asked for; the last row is
            // returned whatever it is. A line with nothing but ossias leaves wanted at -1, which
            // RowAt turns into null.
            if (!regularOnly || !RowAt(page, r)->isOssia) wanted = r;
        }
    } else {
        wanted = hi;
    }
    const TPainterStaffRow* line = RowAt(page, wanted);
    return line != nullptr ? line->staff : nullptr;
}

int CScorePainter::GetStaffSpace() const {
    const TPainterStaffRow* row = GetCurrentRowRecord();
    return row ? row->space : 0;
}

// ---- colours

COLORREF CScorePainter::ComputeObjectColor(int voice, int flags, COLORREF colour) const {
    // Black wins over every other flag and is returned before any fading. The tests below are in
    // order of precedence: page background, highlighted event, highlighted, selected, hidden, and
    // then the voice or default colour.
    if (flags & kColorBlack) return 0;
    // Voice -1 stands for no voice. Only voices 0 to 3 have entries of their own; others fall back
    // to the common colour.
    const bool voiceColoured = voice != -1 && m_voiceColours;
    if (flags & kColorPageBackground)
        colour = m_colours[kBackgroundEntry];
    else if (flags & kColorHighlightedEvent)
        colour = m_colours[11];
    else if (flags & kColorHighlighted)
        colour = m_colours[10];
    else if (flags & kColorSelected)
        colour = m_colours[9];
    else if (flags & kColorHidden)
        colour = voiceColoured && voice >= 0 && voice < 4 ? m_colours[5 + voice] : m_colours[4];
    else if (!(flags & kColorKeep))
        colour = voiceColoured && voice >= 0 && voice < 4 ? m_colours[voice] : m_defaultColour;
    // Colours without one of these flags are faded to one third over two thirds background. With
    // the default table, voice 1 (0x0000CC) on white becomes 0xAAAAEE, since (204 + 510) / 3 = 238
    // and 510 / 3 = 170.
    if (flags & (kColorSelected | kColorHighlighted | kColorFull | kColorPageBackground)) return colour;
    return MixBytes(colour, m_colours[kBackgroundEntry], 1, 2, 3, false);
}

// One eighth of the default colour over seven eighths of background; black on white gives 1785 >>
// 3 = 223 in each colour byte.
COLORREF CScorePainter::GetTintColor() const {
    return MixBytes(m_defaultColour, m_colours[kBackgroundEntry], 1, 7, 3, true);
}

// Pushes one entry on each of the pen, brush and text colour stacks, to be undone by
// RestoreObjectColor(1). The order of flags and voice is the reverse of ComputeObjectColor's, and
// both are plain integers, so the compiler does not notice a swap.
void CScorePainter::SetObjectColor(int flags, int voice, COLORREF colour) {
    const COLORREF c = ComputeObjectColor(voice, flags, colour);
    PushPen(c, 0, kPenSolid);
    PushBrush(c);
    PushTextColor(c);
}

void CScorePainter::RestoreObjectColor(int count) {
    PopTextColors(count);
    PopBrushes(count);
    PopPens(count);
}

// The stack keeps what was selected before, not the new pen, so a pop simply selects the top entry
// again. The other push methods work the same way. Without a context nothing is pushed.
void CScorePainter::PushPen(COLORREF colour, int width, int style) {
    if (!m_dc) return;
    m_penStack.push_back(m_dc->SelectObject(CPen(style, width, colour)));
}

void CScorePainter::PushBrush(COLORREF colour) {
    if (!m_dc) return;
    m_brushStack.push_back(m_dc->SelectObject(CBrush(colour)));
}

void CScorePainter::PushTextColor(COLORREF colour) {
    if (!m_dc) return;
    m_textColourStack.push_back(m_dc->SetTextColor(colour));
}

// Uses the same three stacks as SetObjectColor, so RestoreObjectColor undoes it too.
void CScorePainter::PushColor(COLORREF colour) {
    PushPen(colour, 0, kPenSolid);
    PushBrush(colour);
    PushTextColor(colour);
}

// The drawing mode has its own stack, which RestoreObjectColor leaves alone; it needs a matching
// PopRop2.
void CScorePainter::PushRop2(int mode) {
    if (!m_dc) return;
    m_rop2Stack.push_back(m_dc->SetROP2(mode));
}

// Restores the latest entry first, so after n pops the pen in use before the last n pushes is
// back. Asking for more than were pushed stops at the empty stack.
void CScorePainter::PopPens(int n) {
    for (; n > 0 && !m_penStack.empty(); --n) {
        if (m_dc) m_dc->SelectObject(m_penStack.back());
        m_penStack.pop_back();
    }
}

void CScorePainter::PopBrushes(int n) {
    for (; n > 0 && !m_brushStack.empty(); --n) {
        if (m_dc) m_dc->SelectObject(m_brushStack.back());
        m_brushStack.pop_back();
    }
}

void CScorePainter::PopTextColors(int n) {
    for (; n > 0 && !m_textColourStack.empty(); --n) {
        if (m_dc) m_dc->SetTextColor(m_textColourStack.back());
        m_textColourStack.pop_back();
    }
}

void CScorePainter::PopRop2(int n) {
    for (; n > 0 && !m_rop2Stack.empty(); --n) {
        if (m_dc) m_dc->SetROP2(m_rop2Stack.back());
        m_rop2Stack.pop_back();
    }
}

// ---- geometry

const TPainterStaffRow* CScorePainter::SelectRow(int selector, int& offset) const {
    offset = 0;
    if (m_currentPage < 0 || m_currentPage >= static_cast<int>(m_pages.size())) return nullptr;
    const auto& rows = m_pages[m_currentPage].rows;
    if (rows.empty()) return nullptr;
    int row = m_currentRow;
    // Neighbours are counted in the rows of the page, so the row above the first staff of a line
    // is the last one of the line before. Any other selector means the current row.
    if (selector == kSelectorBelow) ++row;
    if (selector == kSelectorAbove) --row;
    // A neighbour beyond the page's end is replaced by the nearest row, with an offset that moves
    // the result out by the space above or below it.
    if (row < 0) {
        row = 0;
        offset = -rows[0].spaceAbove;
    } else if (row >= static_cast<int>(rows.size())) {
        row = static_cast<int>(rows.size()) - 1;
        offset = rows[row].spaceBelow;
    }
    return &rows[row];
}

static int CoarseSelector(int fine) {
    const int s = fine & kFineSelectorMask;
    if (s == kFineSelectorBelow) return kSelectorBelow;
    if (s == kFineSelectorAbove) return kSelectorAbove;
    return 0;
}

int CScorePainter::StepToY(int pitch) const {
    int offset = 0;
    const TPainterStaffRow* row = SelectRow(pitch & kSelectorMask, offset);
    if (!row) return 0;
    return row->y + static_cast<int>(static_cast<long long>(row->topPitch - (pitch & 0xFFFF)) * row->space / 2) +
           offset;
}

// Uses the unrounded space, but the row's y and the offset are still the rounded ones.
double CScorePainter::StepToYExact(int pitch) const {
    int offset = 0;
    const TPainterStaffRow* row = SelectRow(pitch & kSelectorMask, offset);
    if (!row) return 0;
    return row->y + (row->topPitch - (pitch & 0xFFFF)) * row->spaceExact * 0.5 + offset;
}

int CScorePainter::PitchToY(int finePitch) const {
    int offset = 0;
    const TPainterStaffRow* row = SelectRow(CoarseSelector(finePitch), offset);
    if (!row) return 0;
    // Shifting by 8 yields both the step and its coarse selector. The low byte then raises the
    // point by up to half a space: 255 is the full half, and 128 at a space of 10 gives 5 * 128 /
    // 255 = 2.
    return StepToY(finePitch >> 8) - (row->space / 2) * (finePitch & 0xFF) / 255;
}

double CScorePainter::PitchToYExact(int finePitch) const {
    int offset = 0;
    const TPainterStaffRow* row = SelectRow(CoarseSelector(finePitch), offset);
    if (!row) return 0;
    const int half = static_cast<int>(row->spaceExact * 0.5);
    return StepToYExact(finePitch >> 8) - half * (finePitch & 0xFF) / 255;
}

int CScorePainter::YToStep(int y, int page, int rowIndex) const {
    const TPainterStaffRow* row = RowAt(page, rowIndex);
    if (!row) return 0;
    const double half = std::max(1.0, row->space * 0.5);
    // The cast cuts toward zero, which rounds properly only below the top line; above it the count
    // comes out one short and is corrected by the next statement. With half a space of 5 and y 7
    // above the line, -1.4 + 0.5 is cut to 0, and the correction gives one step above.
    int step = row->topPitch - static_cast<int>((y - row->y) / half + 0.5);
    if (y < row->y) ++step;
    return step & 0xFFFF;
}

// Like YToStep, but counts whole spaces and so lands only on lines, including the ledger positions
// outside the staff. At a space of 10, a y 23 below the top line gives 2 lines, or topPitch - 4.
int CScorePainter::YToLineStep(int y, int page, int rowIndex) const {
    const TPainterStaffRow* row = RowAt(page, rowIndex);
    if (!row) return 0;
    const double space = std::max(1.0, static_cast<double>(row->space));
    int lines = static_cast<int>((y - row->y) / space + 0.5);
    if (y < row->y) --lines;
    return (row->topPitch - 2 * lines) & 0xFFFF;
}

int CScorePainter::YToLinePitch(int y) const { return YToLineStep(y, m_currentPage, m_currentRow) | kSelectorOwn; }

// Gives the step under y with the selector of the staff it belongs to. The result is relative to
// the current row, so StepToY reads it correctly only while that row stays current.
int CScorePainter::YToPitch(int y, bool allowNeighbours, int preferred) const {
    const int d = YToStep(y, m_currentPage, m_currentRow);
    if (!allowNeighbours) return d | kSelectorOwn;
    const TPainterStaffRow* current = GetCurrentRowRecord();
    if (!current) return d | kSelectorOwn;
    const TPainterStaffRow* above = RowAt(m_currentPage, m_currentRow - 1);
    // A neighbour counts only within the same line and with the adjoining staff index.
    if (above && !(current->flags & kRowFirstInLine) && above->staffIndex == current->staffIndex - 1) {
        const int g = YToStep(y, m_currentPage, m_currentRow - 1);
        // The staff above takes over once y is above its bottom line. In the gap between the
        // staves it does so only if preferred and y is above the current top line: with d = 0x800A
        // and g = 0x7FFE, the preferred selector decides. The lower neighbour below mirrors this.
        if ((preferred == kSelectorAbove && d > kTopLineOfFive) || g > kBottomLineOfFive) return g | kSelectorAbove;
    }
    const TPainterStaffRow* below = RowAt(m_currentPage, m_currentRow + 1);
    if (below && !(current->flags & kRowLastInLine) && below->staffIndex == current->staffIndex + 1) {
        const int h = YToStep(y, m_currentPage, m_currentRow + 1);
        if ((preferred == kSelectorBelow && d < kBottomLineOfFive) || h < kTopLineOfFive) return h | kSelectorBelow;
    }
    return d | kSelectorOwn;
}

int CScorePainter::YToPitchFine(int y, bool allowNeighbours, int preferredFine) const {
    const int d = YToPitch(y, allowNeighbours, preferredFine >> 8);
    const int e = StepToY(d);
    // The height of one step at this place, measured between two rounded positions. It is 0 when
    // there is no row to measure, and the division is then skipped.
    const int below = StepToY(d - 1) - e;
    if (below == 0) return d * 256;
    // Adds the distance from the step as a fraction of 256. One unit above the step at a step
    // height of 5 adds 256 / 5 = 51; a y below the step subtracts instead.
    return ((e - y) * 256) / below + d * 256;
}

// Expects a point in unscaled layout units. Right and bottom edges are outside, a point in a gap
// gives -1, and where pages overlap, as in the single arrangement, the first one containing the
// point is returned.
int CScorePainter::PageIndexAt(TPoint p) const {
    for (size_t i = 0; i < m_pages.size(); ++i) {
        const TPainterPage& page = m_pages[i];
        if (p.x >= page.left && p.x < page.right && p.y >= page.top && p.y < page.bottom)
            return static_cast<int>(i);
    }
    return -1;
}

TPoint CScorePainter::GetPageOrigin(int index) const {
    if (index < 0 || index >= static_cast<int>(m_pages.size())) return {};
    return {Scale(m_pages[index].left), Scale(m_pages[index].top)};
}

TPoint CScorePainter::GetPageOriginUnscaled(int index) const {
    if (index < 0 || index >= static_cast<int>(m_pages.size())) return {};
    return {m_pages[index].left, m_pages[index].top};
}

TRect CScorePainter::GetPageRect(int index) const {
    if (index < 0 || index >= static_cast<int>(m_pages.size())) return {};
    const TPainterPage& p = m_pages[index];
    return {Scale(p.left), Scale(p.top), Scale(p.right), Scale(p.bottom)};
}

TRect CScorePainter::GetPageShadowRect(int index) const {
    TRect r = GetPageRect(index);
    if (index < 0 || index >= static_cast<int>(m_pages.size())) return r;
    // Pages stand three gaps apart, so a shadow of about one gap stays clear of the next page.
    const int shadow = Scale(m_pageGap) + 1;
    r.right += shadow;
    r.bottom += shadow;
    return r;
}

TRect CScorePainter::GetCurrentStaffRect() const {
    const TPainterStaffRow* row = GetCurrentRowRecord();
    if (!row) return {};
    const TPainterPage& page = m_pages[m_currentPage];
    return {Scale(page.left), row->y, Scale(page.right), row->BottomLineY()};
}

// Widens the range by its own width on both sides before testing, so that drawing which reaches
// that far out still counts: 100 to 140 is tested as 60 to 180. The range is relative to the
// running x. A missing range or clip means visible.
bool CScorePainter::IsRangeInClip(const std::pair<int, int>* range, const TRect* clip) const {
    if (!range || !clip) return true;
    const int x0 = Scale(m_runningX + range->first);
    const int x1 = Scale(m_runningX + range->second);
    const int w = std::abs(x1 - x0);
    return clip->right >= x0 - w && x1 + w >= clip->left;
}

// Also makes the staff current and leaves it so, as GetStaffHeight does; a caller that needs the
// earlier staff has to set it again.
TPoint CScorePainter::GetStaffGuideOrigin(const CLayoutStaff* staff) {
    SetCurrentStaff(staff);
    const TPainterStaffRow* row = GetCurrentRowRecord();
    if (!row) return {};
    return {Scale(m_pages[m_currentPage].left) + 10, row->y - row->spaceAbove};
}

int CScorePainter::GetStaffHeight(const CLayoutStaff* staff) {
    SetCurrentStaff(staff);
    const TPainterStaffRow* row = GetCurrentRowRecord();
    if (!row) return 0;
    return row->BottomLineY() - row->y;
}

void CScorePainter::ClipToOssiaRanges(const TOssiaRanges& ranges) {
    if (!m_dc) return;
    // Clip regions are in device coordinates and ignore the viewport origin, so it has to be added
    // by hand.
    const int vx = m_dc->GetViewportOrg().x;
    CRgn region;
    for (const auto& [x0, x1] : ranges) {
        const CRgn strip(TRect{Scale(x0 + m_runningX) + vx, 0, Scale(x1 + m_runningX) + vx, 32000});
        region = CRgn::Combine(region, strip, CRgn::ECombine::Or);
    }
    m_dc->SelectClipRgn(&region);
}

void CScorePainter::ResetClip() {
    if (m_dc) m_dc->SelectClipRgn(nullptr);
}

void CScorePainter::CopyOssiaRanges(const TOssiaRanges& ranges) {
    if (m_currentPage < 0 || m_currentPage >= static_cast<int>(m_pages.size())) return;
    auto& rows = m_pages[m_currentPage].rows;
    if (m_currentRow < 0 || m_currentRow >= static_cast<int>(rows.size())) return;
    TOssiaRanges& own = rows[m_currentRow].ossiaRanges;
    // The caller may pass the row's own ranges, which need no copy.
    if (&own != &ranges) own = ranges;
}

// Moves an inverted frame from its old place to the new one in a single pass. The old rectangle,
// thicknesses and clip must be those of the previous call, or traces of the old frame remain.
void CScorePainter::DrawDragRect(const TRect& newRect, int newThicknessX, int newThicknessY, const TRect* oldRect,
                                 int oldThicknessX, int oldThicknessY, const TRect& newClip, const TRect& oldClip) {
    if (!m_dc) return;
    auto frame = [&](TRect r, int tx, int ty, const TRect& clip) {
        // Regions need device coordinates. The thicknesses are added after the conversion and so
        // are device units already.
        m_dc->LPtoDP(r);
        TRect inner{std::min(r.left + tx, r.right), std::min(r.top + ty, r.bottom), std::max(r.right - tx, r.left),
                    std::max(r.bottom - ty, r.top)};
        // A thickness too large for the rectangle makes the inner edges cross; they are pulled
        // together to an empty inner area, and the frame becomes the whole rectangle.
        inner.left = std::min(inner.left, inner.right);
        inner.top = std::min(inner.top, inner.bottom);
        const CRgn ring = CRgn::Combine(CRgn(r), CRgn(inner), CRgn::ECombine::Diff);
        return CRgn::Combine(ring, CRgn(clip), CRgn::ECombine::And);
    };
    CRgn region = frame(newRect, newThicknessX, newThicknessY, newClip);
    // Exclusive-or keeps only the pixels where old and new frame differ, so the overlap is left
    // untouched and does not flicker.
    if (oldRect)
        region = CRgn::Combine(region, frame(*oldRect, oldThicknessX, oldThicknessY, oldClip), CRgn::ECombine::Xor);
    m_dc->SelectClipRgn(&region);
    const TRect box = m_dc->GetClipBox();
    const CBrush previous = m_dc->SelectObject(CBrush(0x808080));
    // Inverting a pixel with the same brush a second time brings back its first value, which is
    // how the old frame is erased.
    m_dc->PatBlt(box.left, box.top, box.Width(), box.Height(), kPatInvert);
    m_dc->SelectObject(previous);
    // Removes clipping altogether; a clip set before this call is not brought back.
    m_dc->SelectClipRgn(nullptr);
}
