/*
 * Lays out one line of a part, from its columns to the positions of staves, signatures and
 * records. AddColumn comes first, as it gathers the parameters and visible staves that BuildStaves
 * turns into entries; SetWidth fits the columns, and Relayout then computes header and trailer
 * offsets before the entries build their records. The height is cached in m_height, where 0 means
 * it must be computed again. Entries no longer needed are kept as spares and reused by the next
 * build. The rest answers questions about staves and positions, some of them through the page that
 * holds the line.
 */
#include "layout/LayoutLine.h"

#include <algorithm>
#include <cmath>

#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "layout/PageGeometry.h"
#include "layout/TextBlockMeasurer.h"
#include "score/containers/Measure.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"

namespace {

// Barline kinds that open a repeat.
bool StartsRepeat(const CSystem* column) {
    const CBarlineChunk* barline = column ? column->GetBarline(true) : nullptr;
    if (!barline) return false;
    const int32_t kind = barline->GetKind();
    return kind == 4 || kind == 6 || kind == 7 || kind == 8;
}

bool TimeDiffers(const CTimeSignatureChunk* a, const CTimeSignatureChunk* b) {
    // With one signature missing they differ, with both missing they do not: comparing the
    // pointers gives both answers.
    if (!a || !b) return a != b;
    return a->GetNumerator() != b->GetNumerator() || a->GetBeatValue() != b->GetBeatValue();
}

// The height of one lyric line in layout units, in the score's lyric style.
int32_t LyricLineHeight(const CSystem* column) {
    const CScore* score = column ? column->GetScore() : nullptr;
    const CETextStyleMgr standard;
    CSyntheticTextMeasurer measurer;
    // The sample has a tall letter and one that reaches under the baseline, so its height stands
    // for any lyric line. Without a score the standard styles are used.
    return measurer.Measure(CTextData("Ag", CETextStyleMgr::kLyric), score ? score->GetTextStyles() : standard).height;
}

// Whether an ending bracket is drawn over the column: one starts at its barline or one closes at
// either of its barlines.
bool HasEnding(const CSystem* column) {
    const CBarlineChunk* start = column->GetBarline(true);
    const CBarlineChunk* end = column->GetBarline(false);
    return (start && (start->GetEndings() != 0 || start->GetEndingCloses())) || (end && end->GetEndingCloses());
}

// Room kept between what hangs under one staff and what stands over the next.
int32_t Clearance(const CLayoutStaffEntry& entry) { return entry.GetStaffSpace() / 2; }

}  // namespace

CLayoutLine::CLayoutLine() {
    // Only saves early reallocations; a line may hold more than ten of either.
    m_staves.reserve(10);
    m_columns.reserve(10);
}

CLayoutLine::~CLayoutLine() = default;

// Returns the line to its empty state for another use. The entries are set aside instead of
// destroyed, and the values taken from a first column go back to their defaults until AddColumn
// reads new ones.
void CLayoutLine::Reset() {
    m_staffHandles.Clear();
    SpareStaves();
    m_columns.clear();
    m_visibleStaves.clear();
    m_page = nullptr;
    m_height = 0;
    m_nominalWidth = 0;
    m_width = 0;
    m_leftIndent = 0;
    m_rightIndent = 0;
    m_partNameOffset = -100;
    m_staffMargin = 0;
    m_extraSpaceAbove = 0;
}

void CLayoutLine::SpareStaves() {
    // Taken from the back: the first entry is reused first.
    for (auto it = m_staves.rbegin(); it != m_staves.rend(); ++it) m_spareStaves.push_back(std::move(*it));
    m_staves.clear();
}

// A reused entry is reset to the new staff, line and pools before it is handed out, so callers
// need not know whether it is new.
std::unique_ptr<CLayoutStaffEntry> CLayoutLine::TakeStaffEntry(CStaff* staff, const TLayoutPools& pools) {
    if (m_spareStaves.empty()) return std::make_unique<CLayoutStaffEntry>(staff, this, pools);
    std::unique_ptr<CLayoutStaffEntry> entry = std::move(m_spareStaves.back());
    m_spareStaves.pop_back();
    entry->Reset(staff, this, pools);
    return entry;
}

void CLayoutLine::AddColumn(CSystem* column) {
    if (!column) return;
    // The line's margins, indents and extra space come from its first column alone; those of later
    // columns are not read.
    if (m_columns.empty()) {
        m_staffMargin = column->GetParam(kParamStaffMargin);
        m_leftIndent = column->GetParam(kParamLeftIndent);
        m_rightIndent = column->GetParam(kParamRightIndent);
        m_partNameOffset = column->GetParam(kParamPartNameOffset);
        m_extraSpaceAbove = column->GetParam(kParamExtraSpace);
    }
    TLayoutColumn entry;
    entry.column = column;
    m_columns.push_back(entry);
    column->GetVisibilityBits(m_visibleStaves);
    m_height = 0;
    m_nominalWidth += column->GetNominalWidth();
}

// Shares the width left between the indents in proportion to the nominal widths. With 1000
// available, a left indent of 50 and nominal widths adding up to 1900, each column is scaled by
// 0.5. KeepRoomForHeaders may replace this scale on a crowded line, so the width has to be set
// before the headers are computed.
void CLayoutLine::SetWidth(int32_t availableWidth) {
    m_width = static_cast<int32_t>(int64_t{availableWidth} - m_leftIndent - m_rightIndent);
    int64_t sum = 0;
    for (const TLayoutColumn& entry : m_columns) sum += entry.column->GetNominalWidth();
    // Columns without width keep their nominal widths rather than divide by zero.
    const double ratio = sum > 0 ? static_cast<double>(m_width) / static_cast<double>(sum) : 1.0;
    for (const TLayoutColumn& entry : m_columns) entry.column->ScaleWidth(ratio);
}

// Makes one entry for each visible staff, then widens gaps for lyrics, then sets the brackets.
// Needs the columns to be added already, since the staff count and the staves are taken from the
// first one.
void CLayoutLine::BuildStaves(const TLayoutPools& pools) {
    m_staffHandles.Clear();
    m_staffHandles.SetPool(pools.staffHandles);
    SpareStaves();
    m_height = 0;
    if (m_columns.empty()) {
        // Even an empty line must do this, because the entries just set aside still hold the
        // records of the previous build.
        ClearSpareRecords();
        return;
    }
    CSystem* first = m_columns.front().column;
    const int32_t count = first->GetMeasureCount();
    // Makes every staff index of the first column valid below; staves without a flag so far count
    // as hidden.
    if (static_cast<int32_t>(m_visibleStaves.size()) < count) m_visibleStaves.resize(count, false);
    bool anyShown = false;
    for (int32_t i = 0; i < count; ++i) anyShown = anyShown || m_visibleStaves[i];
    if (!anyShown) {
        // A line never shows no staff: the part's first regular staff stands in.
        const CSystemManager* manager = first->GetSystemManager();
        const CStaff* regular = manager ? manager->GetRegularStaff(0) : nullptr;
        const int32_t index = regular && manager ? manager->IndexOfStaff(regular) : 0;
        if (index >= 0 && index < count) m_visibleStaves[index] = true;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (!m_visibleStaves[i]) {
            // The measures of a hidden staff may still be marked from an earlier layout, so the
            // mark is taken off in every column.
            for (const TLayoutColumn& entry : m_columns) {
                if (CMeasure* measure = entry.column->GetMeasure(i)) measure->SetLaidOut(false);
            }
            continue;
        }
        std::unique_ptr<CLayoutStaffEntry> staffEntry = TakeStaffEntry(first->GetMeasureStaff(i), pools);
        for (const TLayoutColumn& entry : m_columns) {
            CMeasure* measure = entry.column->GetMeasure(i);
            if (!measure) continue;
            staffEntry->AddMeasure(measure);
            measure->SetLaidOut(true);
        }
        // Waits until the entry has all its measures.
        staffEntry->FixPitchRange();
        m_staves.push_back(std::move(staffEntry));
    }
    // Lyrics under a staff keep clear of the staff below.
    int32_t lyricLine = -1;
    for (size_t i = 1; i < m_staves.size(); ++i) {
        CLayoutStaffEntry& upper = *m_staves[i - 1];
        if (!upper.HasLyrics()) continue;
        // Measured at the first staff that has lyrics and then reused, so a line without lyrics
        // never measures text.
        if (lyricLine < 0) lyricLine = LyricLineHeight(first);
        const int32_t reach = upper.GetLyricReachBelow(lyricLine);
        if (reach <= 0) continue;
        CLayoutStaffEntry& lower = *m_staves[i];
        // The space under the upper staff and the space over the lower one both count as room. A
        // reach of 900 with a clearance of 100 against spaces of 400 and 300 lacks 300, which
        // raises the lower staff's space above from 300 to 600.
        const int64_t missing = int64_t{reach} + Clearance(upper) - upper.GetSpaceBelow() - lower.GetSpaceAbove();
        if (missing > 0) lower.SetSpaces(static_cast<int32_t>(lower.GetSpaceAbove() + missing), lower.GetSpaceBelow());
    }
    // A loop of its own, since each entry needs the staff below it, which exists only once all
    // entries are made. The outermost staves get null on their open side.
    for (size_t i = 0; i < m_staves.size(); ++i) {
        const CStaff* above = i > 0 ? m_staves[i - 1]->GetStaff() : nullptr;
        const CStaff* below = i + 1 < m_staves.size() ? m_staves[i + 1]->GetStaff() : nullptr;
        m_staves[i]->ComputeBracketFlags(above, below);
    }
    ClearSpareRecords();
}

// Spares keep the records they had when set aside. BuildStaves therefore calls this last, when the
// entries it can reuse have been taken and only the idle ones remain.
void CLayoutLine::ClearSpareRecords() {
    for (const auto& entry : m_spareStaves) entry->ClearAllRecords();
}

// Returns the cached value unless it is 0, so code that changes an entry's spaces must set
// m_height to 0 as well, as MakeRoomBelow and ShrinkSpacing do.
int32_t CLayoutLine::ComputeHeight() {
    if (m_height != 0) return m_height;
    // The margin counts twice, over the first staff and under the last. Extra space 100, margin 50
    // and one staff of 300 + 800 + 300 make 1600.
    int64_t height = int64_t{m_extraSpaceAbove} + 2 * int64_t{m_staffMargin};
    for (const auto& entry : m_staves) {
        height += int64_t{entry->GetSpaceAbove()} + entry->GetHeight() + entry->GetSpaceBelow();
    }
    m_height = static_cast<int32_t>(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX));
    return m_height;
}

// How far the lyrics of the last staff hang down; 0 if it has none. Lyrics of the staves above it
// were already given room in BuildStaves.
int32_t CLayoutLine::GetReachBelow() const {
    const CLayoutStaffEntry* last = GetLastStaffEntry();
    if (!last || !last->HasLyrics()) return 0;
    return last->GetLyricReachBelow(LyricLineHeight(GetFirstColumnSystem()));
}

int32_t CLayoutLine::GetReachAbove() const {
    const CLayoutStaffEntry* first = GetFirstStaffEntry();
    // Endings stand over the first regular staff; an ossia above it has room of its own.
    if (!first || first->IsOssia()) return 0;
    const bool any = std::any_of(m_columns.begin(), m_columns.end(),
                                 [](const TLayoutColumn& entry) { return HasEnding(entry.column); });
    // The bracket's top: four staff spaces and a quarter over the top line.
    return any ? 17 * first->GetStaffSpace() / 4 : 0;
}

// Called on the lower of two lines with the one before it. Adds up all the space between the last
// staff above and the first staff here, and widens this line's first space by whatever is lacking.
void CLayoutLine::MakeRoomBelow(const CLayoutLine& above) {
    CLayoutStaffEntry* first = GetFirstStaffEntry();
    const CLayoutStaffEntry* last = above.GetLastStaffEntry();
    // A line set beside the one before it (negative extra space) does not stand below it.
    if (!first || !last || m_extraSpaceAbove < 0) return;
    const int32_t below = above.GetReachBelow();
    const int32_t over = GetReachAbove();
    if (below == 0 && over == 0) return;
    const int64_t room = int64_t{last->GetSpaceBelow()} + above.m_staffMargin + m_extraSpaceAbove + m_staffMargin +
                         first->GetSpaceAbove();
    // With lyrics reaching 900, no ending, a clearance of 100 and a room of 700, the first staff
    // gets 300 more. Room that already suffices is not reduced.
    const int64_t missing = int64_t{below} + over + Clearance(*first) - room;
    if (missing <= 0) return;
    first->SetSpaces(static_cast<int32_t>(std::min<int64_t>(first->GetSpaceAbove() + missing, INT32_MAX)),
                     first->GetSpaceBelow());
    m_height = 0;
}

// Takes the excess from the spaces around the staves in proportion to their size; staff heights,
// margins and extra space keep theirs. An excess of 300 out of 1200 gives the factor 0.75, so a
// space of 400 becomes 300.
void CLayoutLine::ShrinkSpacing(int32_t excess) {
    int64_t spacing = 0;
    for (const auto& entry : m_staves) spacing += int64_t{entry->GetSpaceAbove()} + entry->GetSpaceBelow();
    // Nothing to take from: no spacing, or less than the excess.
    if (excess <= 0 || spacing <= 0 || spacing < excess) return;
    const double factor = 1.0 - static_cast<double>(excess) / static_cast<double>(spacing);
    for (const auto& entry : m_staves) {
        entry->SetSpaces(static_cast<int32_t>(entry->GetSpaceAbove() * factor),
                         static_cast<int32_t>(entry->GetSpaceBelow() * factor));
    }
    m_height = 0;
}

// With tablatureThird, a tablature staff counts with a third of its spacing, 300 as 100, so that
// it does not widen the headers for the other staves. Without staves the result is 0.
int32_t CLayoutLine::LargestStaffSpace(bool tablatureThird) const {
    int32_t largest = 0;
    for (const auto& entry : m_staves) {
        const int32_t space = tablatureThird && entry->IsTablature() ? entry->GetStaffSpace() / 3 : entry->GetStaffSpace();
        largest = std::max(largest, space);
    }
    return largest;
}

// Places the opening of each column as a chain of offsets: pad, clefs, key signatures, time
// signature, content. Each link starts where the widest staff ended the one before, so the
// signatures and first notes line up across all staves.
void CLayoutLine::ComputeColumnHeaders() {
    const int32_t s = LargestStaffSpace(true);
    for (size_t i = 0; i < m_columns.size(); ++i) {
        TLayoutColumn& entry = m_columns[i];
        const bool repeat = StartsRepeat(entry.column);
        entry.headerPad = s / 2;
        if (i == 0) {
            for (const auto& staff : m_staves) {
                const CMeasure* measure = staff->GetFirstMeasure();
                if (!measure) continue;
                entry.clefEnd = std::max(entry.clefEnd,
                                         measure->GetLeadingClefWidth(staff->GetStaffSpace()) + entry.headerPad);
            }
        } else {
            // After the first column the repeat sign stands at the barline, ahead of any clef or
            // key, so its room goes in here. With s at 200 the offset is 400 with a repeat and 100
            // without.
            entry.clefEnd = repeat ? entry.headerPad + s + s / 2 : entry.headerPad;
            // A clef changing at the column's start comes before its key signature.
            int32_t opening = 0;
            for (const auto& staff : m_staves) {
                const std::vector<CMeasure*>& measures = staff->GetMeasures();
                if (i < measures.size() && measures[i]) {
                    opening = std::max(opening, measures[i]->GetOpeningClefWidth(staff->GetStaffSpace()));
                }
            }
            entry.clefEnd += opening;
        }
        entry.keyEnd = entry.clefEnd;
        for (const auto& staff : m_staves) {
            const std::vector<CMeasure*>& measures = staff->GetMeasures();
            if (i >= measures.size() || !measures[i]) continue;
            // Every staff's key starts at the common clefEnd, even if its own clef is narrower.
            entry.keyEnd = std::max(entry.keyEnd,
                                    measures[i]->GetKeySignatureWidth(staff->GetStaffSpace(), i == 0) + entry.clefEnd);
        }
        entry.timeEnd = entry.keyEnd + entry.column->TimeSignatureAllowance(s);
        entry.contentStart = entry.timeEnd;
        // At the start of a line the repeat sign follows the clef, key and time signature instead.
        // With s at 200, timeEnd moves by 200 and the content starts 400 behind that.
        if (i == 0 && repeat) {
            entry.timeEnd += s;
            entry.contentStart = entry.timeEnd + 2 * s;
        }
        // Changes only the start; the right offset is read back and passed on unchanged.
        entry.column->SetContentOffsets(entry.contentStart, entry.column->GetContentEnd());
    }
    // Needs contentStart of every column, so it cannot run inside the loop.
    KeepRoomForHeaders();
}

// For example, two columns of nominal width 1000 on a line of 1200, with headers of 300 and 100:
// 800 remains for 2000, a ratio of 0.4, and the widths become 700 and 500, which fill the line
// exactly.
void CLayoutLine::KeepRoomForHeaders() {
    // A line whose columns are wider than it is shrinks them; the clefs, keys and time signatures
    // at a column's start keep their size, so their room comes off the line first and the rest is
    // shared as before. Otherwise a crowded line's first notes run into its opening signatures.
    const auto header = [](const TLayoutColumn& entry) {
        // The pad is left out, so it shrinks with the rest of the column.
        return std::max<int64_t>(int64_t{entry.contentStart} - entry.headerPad, 0);
    };
    int64_t sum = 0;
    int64_t headers = 0;
    for (const TLayoutColumn& entry : m_columns) {
        sum += entry.column->GetNominalWidth();
        headers += header(entry);
    }
    // Columns that fit keep the scale from SetWidth, as does a line whose width is not positive.
    if (m_width <= 0 || sum <= m_width) return;
    // If the headers alone are wider than the line, the ratio is 0: each column keeps just its
    // header and the line runs over its width.
    const double ratio = static_cast<double>(std::max<int64_t>(m_width - headers, 0)) / static_cast<double>(sum);
    for (const TLayoutColumn& entry : m_columns) {
        const double nominal = entry.column->GetNominalWidth();
        // A column of no width has nothing to scale (the factor would not be a number).
        if (nominal <= 0) continue;
        const double width = std::min(static_cast<double>(header(entry)) + nominal * ratio, double{INT32_MAX});
        // The factor refers to the nominal width, so the wanted width is divided by it again.
        entry.column->ScaleWidth(width / nominal);
    }
}

// Reserves room at the end of the line for courtesy signatures announcing a change in the next
// column. Only the last column can get any.
void CLayoutLine::ComputeColumnTrailer() {
    // Every column is zeroed, not just the last, so no width from an earlier run stays behind on a
    // column within the line.
    for (TLayoutColumn& entry : m_columns) {
        entry.courtesyTimeWidth = entry.courtesyKeyEnd = entry.trailerEnd = entry.trailerWidth = 0;
    }
    if (m_columns.empty()) return;
    TLayoutColumn& last = m_columns.back();
    const CSystem* next = last.column->GetNextSystem();
    if (next) {
        const int32_t s = LargestStaffSpace(false);
        const CTimeSignatureChunk* nextTime = next->GetTimeSignature();
        // A signature whose flag is 0 gets no courtesy, and neither does one that repeats the time
        // already in force. The same two rules apply to the keys below.
        if (nextTime && nextTime->GetFlag() != 0 && TimeDiffers(nextTime, last.column->GetTimeSignature())) {
            last.courtesyTimeWidth = 2 * s;
        }
        last.courtesyKeyEnd = last.courtesyTimeWidth;
        for (const auto& staff : m_staves) {
            const CMeasure* lastMeasure = staff->GetLastMeasure();
            // Follows the staff itself into the next line, so this also works for a staff that is
            // hidden there.
            const CMeasure* nextMeasure = lastMeasure ? lastMeasure->GetNextMeasure() : nullptr;
            const CKeySignatureChunk* key = nextMeasure ? nextMeasure->GetKeySignature() : nullptr;
            if (!key || key->GetFlag() == 0) continue;
            const CKeySignatureChunk* before = lastMeasure->GetKeySignature();
            if (before && before->GetKind() == key->GetKind() && before->GetCount() == key->GetCount()) continue;
            // Keys start behind the time signature's room, and the widest staff decides.
            last.courtesyKeyEnd = std::max(last.courtesyKeyEnd,
                                           key->GetWidth(staff->GetStaffSpace(), false) + last.courtesyTimeWidth);
        }
        // Half a staff space is added only behind a key. With s at 200, a time signature and a key
        // 300 wide end at 700 and the trailer at 800; the time signature alone gives 400.
        last.trailerEnd = last.courtesyKeyEnd == last.courtesyTimeWidth ? last.courtesyKeyEnd : last.courtesyKeyEnd + s / 2;
        last.trailerWidth = last.trailerEnd;
    }
    // The part's last line has no courtesy area: its right offsets go back to 0 as well.
    for (const TLayoutColumn& entry : m_columns) {
        entry.column->SetContentOffsets(entry.column->GetContentStart(), entry.trailerWidth);
    }
}

// The trailer must come second: it passes the column's content start back in, and that has to be
// the one the headers have just set.
void CLayoutLine::RecomputeColumns() {
    ComputeColumnHeaders();
    ComputeColumnTrailer();
}

// The columns come first because BuildChunkRecords is handed m_columns and has to find the new
// offsets there. Returns the number of staves.
int32_t CLayoutLine::Relayout(bool lyricsOnly) {
    RecomputeColumns();
    for (const auto& staff : m_staves) {
        staff->BuildChunkRecords(m_columns, lyricsOnly);
        staff->BuildHandles();
    }
    return GetStaffCount();
}

// Brings the column offsets up to date but leaves the staves without records; Relayout builds them
// again.
int32_t CLayoutLine::ClearRecords() {
    RecomputeColumns();
    for (const auto& staff : m_staves) staff->ClearAllRecords();
    return GetStaffCount();
}

// Moves the painter's running y past the same parts that ComputeHeight adds up: extra space and
// margin, the staves, then the lower margin. A change to one needs the same change in the other.
void CLayoutLine::RegisterWithPainter(CPageGeometry& painter) const {
    painter.AdvanceRunningY(m_extraSpaceAbove + m_staffMargin);
    for (const auto& staff : m_staves) staff->RegisterWithPainter(painter);
    painter.AdvanceRunningY(m_staffMargin);
    // Comes last, when every staff of the line has been registered with the painter.
    BuildStaffHandles();
}

void CLayoutLine::BuildStaffHandles() const { m_staffHandles.Build(*this); }

void CLayoutLine::UpdateStaffGeometry(CPageGeometry& painter) {
    for (const auto& staff : m_staves) staff->UpdateDeviceGeometry(painter);
}

// Finds the staff whose lines contain the point. Spaces above and below a staff belong to none;
// FindNearestStaff covers those.
CLayoutStaffEntry* CLayoutLine::FindStaffAt(int32_t x, int32_t y, CPageGeometry& painter) const {
    constexpr int32_t kOwnStaff = 0x80000;
    for (const auto& staff : m_staves) {
        if (x < staff->GetXOrigin() || x > staff->GetXEnd()) continue;
        painter.SetCurrentStaff(staff.get());
        const int32_t pitch = painter.YToPitch(y, false, kOwnStaff);
        // Accepts the codes 0x88000 to 0x88008, the nine steps from the bottom to the top line of
        // five.
        if (pitch > 0x87FFF && pitch < 0x88009) return staff.get();
    }
    return nullptr;
}

// Returns the squared distance, not the distance, and puts the entry into nearest. A point within
// a staff's extent gives 0. Without staves the result is the largest int32_t and nearest is left
// untouched.
int32_t CLayoutLine::FindNearestStaff(int32_t x, int32_t y, CPageGeometry& painter, CLayoutStaffEntry*& nearest) const {
    constexpr int32_t kOwnStaff = 0x80000;
    if (m_staves.empty()) return 0x7FFFFFFF;
    // A zoom of 0 or less counts as 100, which also keeps it from being a divisor of 0 below.
    const double zoom = painter.GetZoom() > 0 ? painter.GetZoom() : 100.0;
    double best = 0;
    bool first = true;
    for (const auto& staff : m_staves) {
        painter.SetCurrentStaff(staff.get());
        double d = 0;
        if (x < staff->GetXOrigin()) d += std::pow(double(x) - staff->GetXOrigin(), 2);
        if (x > staff->GetXEnd()) d += std::pow(double(x) - staff->GetXEnd(), 2);
        const double top = painter.StepToY(kOwnStaff | staff->GetTopPitch());
        const double bottom = painter.StepToY(kOwnStaff | staff->GetBottomPitch());
        // The vertical difference is brought back to 100 percent zoom, while x is compared as it
        // is. At zoom 200 a point 80 above the top counts as 40; with 30 to the left the result is
        // 900 + 1600 = 2500.
        if (y < top) d += std::pow((top - y) * 100.0 / zoom, 2);
        if (y > bottom) d += std::pow((bottom - y) * 100.0 / zoom, 2);
        // Strictly nearer: the first entry wins ties.
        if (first || d < best) {
            best = d;
            nearest = staff.get();
            first = false;
        }
    }
    // Squares can pass the int32_t range, so the result is capped before the cast.
    return static_cast<int32_t>(std::min(best, double{INT32_MAX}));
}

CLayoutStaffEntry* CLayoutLine::GetStaffEntry(int32_t n) const {
    return n >= 0 && n < GetStaffCount() ? m_staves[n].get() : nullptr;
}

int32_t CLayoutLine::IndexOfStaffEntry(const CLayoutStaffEntry* entry) const {
    for (size_t i = 0; i < m_staves.size(); ++i) {
        if (m_staves[i].get() == entry) return static_cast<int32_t>(i);
    }
    return -1;
}

CLayoutStaffEntry* CLayoutLine::FindStaffEntry(const CStaff* staff) const {
    for (const auto& entry : m_staves) {
        if (entry->GetStaff() == staff) return entry.get();
    }
    return nullptr;
}

int32_t CLayoutLine::CountRegularStaves() const {
    return static_cast<int32_t>(
        std::count_if(m_staves.begin(), m_staves.end(), [](const auto& entry) { return !entry->IsOssia(); }));
}

// Here n counts regular staves only, while GetStaffEntry counts them all.
CLayoutStaffEntry* CLayoutLine::GetRegularStaffEntry(int32_t n) const {
    for (const auto& entry : m_staves) {
        // An ossia ends the test before n is lowered. With an ossia followed by two regular
        // staves, n = 1 yields the third entry; a negative n never reaches 0 and yields null.
        if (!entry->IsOssia() && n-- == 0) return entry.get();
    }
    return nullptr;
}

CSystem* CLayoutLine::GetColumnSystem(int32_t n) const {
    return n >= 0 && n < GetColumnCount() ? m_columns[n].column : nullptr;
}

bool CLayoutLine::StartsWithPageBreak() const {
    const CSystem* first = GetFirstColumnSystem();
    return first && first->HasPageBreak();
}

// The line does not store its position. The page works it out, and a line without a page is taken
// to start at 0.
int32_t CLayoutLine::GetTop() const { return m_page ? m_page->GetLineTop(this) : 0; }

// Adds up the same parts as ComputeHeight, down to the entry's top line. With the line at 1000,
// extra space 100, margin 50 and a space above of 300, the first staff is at 1450. An entry not in
// this line gives the end of the last staff's space below.
int32_t CLayoutLine::GetStaffTop(const CLayoutStaffEntry* entry) const {
    int64_t y = int64_t{GetTop()} + m_extraSpaceAbove + m_staffMargin;
    for (const auto& staff : m_staves) {
        if (staff.get() == entry) return static_cast<int32_t>(y + staff->GetSpaceAbove());
        y += int64_t{staff->GetSpaceAbove()} + staff->GetHeight() + staff->GetSpaceBelow();
    }
    return static_cast<int32_t>(y);
}

CLayoutLine* CLayoutLine::GetPreviousLine() const { return m_page ? m_page->GetPreviousLine(this, true) : nullptr; }

bool CLayoutLine::IsFirstOnPage() const { return m_page && m_page->IsFirstLine(this); }

bool CLayoutLine::IsLastOnPage() const { return m_page && m_page->IsLastLine(this); }

// IsFirstOnPage is false without a page, so m_page is only followed when it is set; the order of
// the two tests matters.
bool CLayoutLine::IsFirstOfPart() const { return IsFirstOnPage() && m_page->IsFirstPage(); }
