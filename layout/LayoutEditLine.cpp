/*
 * Carries out the edits a user makes on a whole line: widths, indents, margins, splitting,
 * merging, showing and hiding staves, and adding a staff. The line is a view of the layout, so the
 * edits go to the columns, staves and measures behind it and not to the line's own fields. Helpers
 * first turn the line into plain lists of columns or measures, either for this line alone or on to
 * the end of the part, and the methods then change each item. Most of the geometry starts from
 * m_width and the column widths, so the line has to be laid out before these are called.
 */
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "layout/LayoutEditViews.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "platform/core/MessageBox.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/signatures/BarlineChunk.h"

namespace {

// "Numbers of barlines in systems aren't equal or there are no barlines. ..."
constexpr unsigned kIdsCannotMergeLines = 61471;
// Room taken from both columns beside the barline where a line is split in two.
constexpr int32_t kSplitGap = 1800;

// These three are compared with CStaff::GetOssiaPosition and are also the values InsertStaffNear
// accepts as its kind.
constexpr int32_t kRegular = 0;
constexpr int32_t kOssiaAbove = 1;
constexpr int32_t kOssiaBelow = 2;

// Returns a separate list, so a loop over it does not depend on m_columns staying unchanged while
// the columns are edited.
std::vector<CSystem*> ColumnsOf(const std::vector<TLayoutColumn>& columns) {
    std::vector<CSystem*> list;
    for (const TLayoutColumn& entry : columns) list.push_back(entry.column);
    return list;
}

// The columns from the first one to the part's last.
std::vector<CSystem*> ColumnsToEnd(CSystem* first) {
    std::vector<CSystem*> list;
    CSystemManager* manager = first ? first->GetSystemManager() : nullptr;
    // A column without a manager or an index still yields itself, so the edit reaches at least
    // that column; a null one yields an empty list.
    const int32_t from = first ? first->GetIndex() : CSystem::kNotFound;
    if (!manager || from == CSystem::kNotFound) {
        if (first) list.push_back(first);
        return list;
    }
    for (int32_t k = from; k < manager->GetSystemCount(); ++k) list.push_back(manager->GetSystem(k));
    return list;
}

// The staff's measures in the columns, or from the first column to the staff's end.
std::vector<CMeasure*> StaffMeasures(CStaff* staff, const std::vector<CSystem*>& columns, bool toEnd) {
    std::vector<CMeasure*> list;
    if (!staff || columns.empty()) return list;
    const int32_t staffIndex = staff->GetIndex();
    // The open-ended case counts along the staff, starting from its measure in the first column.
    // If that measure can't be found the list is empty, and nothing is changed.
    if (toEnd) {
        const CMeasure* first = columns.front() ? columns.front()->GetMeasure(staffIndex) : nullptr;
        const int32_t from = first ? staff->FindMeasureIndex(first) : -1;
        if (from < 0) return list;
        for (int32_t k = from; k < staff->GetMeasureCount(); ++k) list.push_back(staff->GetMeasure(k));
        return list;
    }
    // A column without a measure leaves a null in the list, so callers test each item before using
    // it.
    for (CSystem* column : columns) list.push_back(column ? column->GetMeasure(staffIndex) : nullptr);
    return list;
}

void ChangeParamOf(const std::vector<CSystem*>& columns, CUndoTransaction* transaction, int32_t index, int32_t value) {
    for (CSystem* column : columns) {
        if (column) column->ChangeParam(transaction, index, value);
    }
}

// Answers -1 where there is no staff. That equals no ossia kind, so the loops in StaffWithOssias
// end there.
int32_t OssiaKindAt(const CSystemManager* manager, int32_t index) {
    const CStaff* staff = manager ? manager->GetStaff(index) : nullptr;
    return staff ? staff->GetOssiaPosition() : -1;
}

// The staff's index range together with the ossia staves standing above and below it.
std::pair<int32_t, int32_t> StaffWithOssias(const CSystemManager* manager, int32_t staffIndex) {
    // With an ossia above at index 2, the regular staff at 3 and an ossia below at 4, the range
    // for 3 is {2, 4}. A staff without ossias gives its own index twice.
    int32_t top = staffIndex;
    int32_t bottom = staffIndex;
    while (OssiaKindAt(manager, top - 1) == kOssiaAbove) --top;
    while (OssiaKindAt(manager, bottom + 1) == kOssiaBelow) ++bottom;
    return {top, bottom};
}

// Column i of the later line stacks onto column i of the earlier one, for every column of the line
// the merge starts from; the neighbour needs as many columns.
bool StackColumns(CUndoTransaction* transaction, const std::vector<CSystem*>& earlier,
                  const std::vector<CSystem*>& later, size_t count) {
    // The sizes are compared before the first column is touched. A refusal inside the loop ends it
    // with the columns before that one already stacked.
    if (earlier.size() < count || later.size() < count) return false;
    for (size_t i = 0; i < count; ++i) {
        if (!earlier[i] || !earlier[i]->StackOntoFrom(later[i], transaction)) return false;
    }
    return true;
}

// Asking has a visible effect: a missing neighbour or a different column count brings up the error
// message, so call this when the user wants to merge, not to update a menu.
bool SameColumnCount(const CLayoutLine* line, const CLayoutLine* neighbour) {
    if (neighbour && neighbour->GetColumnCount() == line->GetColumnCount()) return true;
    QvMessageBox(kIdsCannotMergeLines, {}, qvmb::kIconError);
    return false;
}

}  // namespace

void CLayoutLine::CommitColumnWidths(CUndoTransaction* transaction) const {
    for (CSystem* column : ColumnsOf(m_columns)) column->Resize(transaction, column->GetLaidOutWidth());
}

void CLayoutLine::WidenColumns(CUndoTransaction* transaction, int32_t extra) const {
    // A line without width has no proportion to keep.
    if (m_width <= 0) return;
    const double factor = (static_cast<double>(extra) + m_width) / m_width;
    for (CSystem* column : ColumnsOf(m_columns)) {
        const double width = std::clamp(column->GetLaidOutWidth() * factor, double{INT32_MIN}, double{INT32_MAX});
        column->Resize(transaction, static_cast<int32_t>(width));
    }
}

namespace {

// The index in the line of the column the barline ends; -1 when the line does not hold it.
int32_t ColumnEndedBy(const std::vector<TLayoutColumn>& columns, const CBarlineChunk& barline) {
    // The barline is identified by the column on its left. Without one the loop does not start and
    // the answer is -1.
    const CSystem* left = barline.GetLeftColumn();
    for (size_t i = 0; left != nullptr && i < columns.size(); ++i) {
        if (columns[i].column == left) return static_cast<int32_t>(i);
    }
    return -1;
}

}  // namespace

// The barline after the last column does not count, since no column would remain behind it: in a
// line of four, indices 0 to 2 can be split at and 3 cannot.
bool CLayoutLine::CanSplitAt(const CBarlineChunk& barline) const {
    const int32_t index = ColumnEndedBy(m_columns, barline);
    return index >= 0 && index + 1 < GetColumnCount();
}

// Widens or narrows the columns up to the barline until they alone fill the line's width. The
// columns behind the barline are not touched here.
bool CLayoutLine::SplitSystemAt(CUndoTransaction* transaction, const CBarlineChunk& barline) const {
    if (!CanSplitAt(barline) || m_width <= 0) return false;
    const int32_t last = ColumnEndedBy(m_columns, barline);
    int64_t sum = 0;
    // Negative nominal widths count as zero, as they do in the shares below. A sum of zero is
    // refused because the shares are divided by it.
    for (int32_t i = 0; i <= last; ++i) sum += std::max<int64_t>(0, m_columns[size_t(i)].column->GetNominalWidth());
    if (sum <= 0) return false;
    // The last column takes what rounding leaves, so that the columns fill the line exactly.
    int64_t given = 0;
    // Three columns of nominal width 100 in a line of 1000 get 333, 333 and, as the remainder,
    // 334. The products are formed in 64 bits, so wide lines don't overflow.
    for (int32_t i = 0; i <= last; ++i) {
        CSystem* column = m_columns[size_t(i)].column;
        const int64_t width = i == last ? m_width - given
                                        : std::max<int64_t>(0, column->GetNominalWidth()) * m_width / sum;
        column->Resize(transaction, static_cast<int32_t>(width));
        given += width;
    }
    return true;
}

// The other columns get their parameters before the indent is changed. In the part's last line the
// first column is itself the source, and spreading afterwards would pass the new indent on to the
// others.
void CLayoutLine::SetLeftIndent(CUndoTransaction* transaction, int32_t x) const {
    CSystem* first = GetFirstColumnSystem();
    SpreadLineParams(transaction);
    if (first) first->ChangeParam(transaction, kParamLeftIndent, x);
}

// Keeps the same order as SetLeftIndent, for the same reason.
void CLayoutLine::SetRightIndent(CUndoTransaction* transaction, int32_t x) const {
    CSystem* first = GetFirstColumnSystem();
    SpreadLineParams(transaction);
    if (first) first->ChangeParam(transaction, kParamRightIndent, x);
}

// Prepares the columns after the first to carry line parameters of their own, in case a later
// layout makes one of them start a line. The first column is left alone, because its values
// describe the present line.
void CLayoutLine::SpreadLineParams(CUndoTransaction* transaction) const {
    const std::vector<CSystem*> columns = ColumnsOf(m_columns);
    if (columns.empty()) return;
    // The column that follows this line is the preferred source; at the end of the part the line's
    // first column takes its place.
    CSystem* source = columns.back()->GetNextSystem();
    if (!source) source = columns.front();
    for (size_t i = 1; i < columns.size(); ++i) {
        if (columns[i] != source) source->CopyParamsTo(columns[i], transaction, false, false);
    }
}

// With toEnd the value goes to every column from this line's first to the part's last, otherwise
// to this line's columns only.
void CLayoutLine::SetStaffMarginParam(CUndoTransaction* transaction, int32_t value, bool toEnd) const {
    const std::vector<CSystem*> columns = toEnd ? ColumnsToEnd(GetFirstColumnSystem()) : ColumnsOf(m_columns);
    ChangeParamOf(columns, transaction, kParamStaffMargin, value);
}

// Changes the first column only. SetExtraSpaceAll writes the same parameter to all columns of the
// line, so the value holds whichever of them starts a line later.
void CLayoutLine::SetExtraSpaceFirst(CUndoTransaction* transaction, int32_t value) const {
    if (CSystem* first = GetFirstColumnSystem()) first->ChangeParam(transaction, kParamExtraSpace, value);
}

void CLayoutLine::SetPartNameOffsetAll(CUndoTransaction* transaction, int32_t value) const {
    ChangeParamOf(ColumnsOf(m_columns), transaction, kParamPartNameOffset, value);
}

void CLayoutLine::SetExtraSpaceAll(CUndoTransaction* transaction, int32_t value) const {
    ChangeParamOf(ColumnsOf(m_columns), transaction, kParamExtraSpace, value);
}

void CLayoutLine::SetStaffMargins(CUndoTransaction* transaction, int32_t entryIndex, int32_t spaceAbove,
                                  int32_t spaceBelow, int32_t staffSpace, bool toEnd) const {
    // entryIndex counts the staves standing in this line, not those of the part; the entry leads
    // to the staff whose measures are changed.
    const CLayoutStaffEntry* entry = GetStaffEntry(entryIndex);
    if (!entry) return;
    for (CMeasure* measure : StaffMeasures(entry->GetStaff(), ColumnsOf(m_columns), toEnd)) {
        if (measure) measure->SetMargins(transaction, spaceAbove, spaceBelow, staffSpace);
    }
}

// Each column reorders its own staves, so the same targets are applied once per column.
void CLayoutLine::ApplyColumnOperation(const int32_t* targets, int32_t count, CUndoTransaction* transaction,
                                       int32_t mode) const {
    for (CSystem* column : ColumnsOf(m_columns)) column->ReorderStaves(targets, count, transaction, mode);
}

// Turns the part of the line behind the barline into a line standing beside it at the same height.
// The column after the barline gets the left indent, the first column the right indent, and x is
// the place between them measured from the line's start.
void CLayoutLine::SplitBesideAtBarline(CUndoTransaction* transaction, CBarlineChunk* barline, int32_t x) {
    CSystem* before = barline ? barline->GetLeftColumn() : nullptr;
    CSystem* after = barline ? barline->GetRightColumn() : nullptr;
    CSystem* first = GetFirstColumnSystem();
    if (!before || !after || !first) return;
    // These are read before any parameter changes, so all the formulas below use the line as it
    // stood. With a height of 5000 and an extra space of 700 the second line gets 700 - 5000 =
    // -4300, which lifts it by the height of the first.
    const int64_t height = ComputeHeight();
    const int64_t width = m_width;
    const int64_t extraSpace = m_extraSpaceAbove;
    auto clamped = [](int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); };
    // With indents of 0, a width of 20000 and x at 8000, the second line is indented by 9800. The
    // first gets a right indent of 13800 and so ends at 6200, which leaves the gap on both sides
    // of x.
    after->ChangeParam(transaction, kParamLeftIndent, clamped(int64_t{first->GetParam(kParamLeftIndent)} + x + kSplitGap));
    first->ChangeParam(transaction, kParamRightIndent,
                       clamped(int64_t{first->GetParam(kParamRightIndent)} + width - x + kSplitGap));
    // Both columns give up the room the gap takes, but stay at least 1 wide: a nominal width of
    // 1500 would otherwise become -300.
    for (CSystem* column : {before, after}) {
        column->Resize(transaction, std::max(column->GetNominalWidth() - kSplitGap, 1));
    }
    // The line the column after the barline starts is lifted beside this one.
    after->ChangeParam(transaction, kParamExtraSpace, clamped(extraSpace - height));
    // Measures are paired by staff index, and the smaller count keeps both lookups in range.
    const int32_t count = std::min(after->GetMeasureCount(), first->GetMeasureCount());
    for (int32_t i = 0; i < count; ++i) {
        CMeasure* target = after->GetMeasure(i);
        const CMeasure* model = first->GetMeasure(i);
        if (!target || !model) continue;
        // The staves of the second line take over these values from the first line, so that they
        // start and stand like the ones they continue.
        for (int32_t param : {CMeasure::kParamLeftPadding, CMeasure::kParamStartMargin, CMeasure::kParamRightPadding,
                              CMeasure::kParamVertical}) {
            target->ChangeParam(transaction, param, model->GetParam(param));
        }
    }
}

// This line is the later one here, so its columns are stacked onto those of the previous line. The
// count is this line's; further columns in the previous line stay as they are.
bool CLayoutLine::MergeWithPrevious(CUndoTransaction* transaction) const {
    const CLayoutLine* previous = GetPreviousLine();
    if (!previous) return false;
    return StackColumns(transaction, ColumnsOf(previous->m_columns), ColumnsOf(m_columns), m_columns.size());
}

// Here this line is the earlier one and receives the columns of the next. Columns the next line
// has beyond this line's count are not stacked.
bool CLayoutLine::MergeWithNext(CUndoTransaction* transaction) const {
    const CLayoutLine* next = GetNextLine();
    if (!next) return false;
    return StackColumns(transaction, ColumnsOf(m_columns), ColumnsOf(next->m_columns), m_columns.size());
}

bool CLayoutLine::CanMergeWithNext() const { return SameColumnCount(this, GetNextLine()); }

bool CLayoutLine::CanMergeWithPrevious() const { return SameColumnCount(this, GetPreviousLine()); }

// Works on the one staff only, while HideStaffMeasures takes its ossia staves along. Showing
// passes true to CMeasure::Hide and hiding passes false.
void CLayoutLine::ShowStaffMeasures(CUndoTransaction* transaction, int32_t staffIndex, bool toEnd) const {
    CSystem* first = GetFirstColumnSystem();
    CSystemManager* manager = first ? first->GetSystemManager() : nullptr;
    CStaff* staff = manager ? manager->GetStaff(staffIndex) : nullptr;
    for (CMeasure* measure : StaffMeasures(staff, ColumnsOf(m_columns), toEnd)) {
        if (measure) measure->Hide(transaction, true);
    }
}

void CLayoutLine::HideStaffMeasures(CUndoTransaction* transaction, int32_t staffIndex, bool toEnd) const {
    CSystem* first = GetFirstColumnSystem();
    CSystemManager* manager = first ? first->GetSystemManager() : nullptr;
    if (!manager || !manager->GetStaff(staffIndex)) return;
    // Ossias go with the staff they stand at; otherwise they would remain in the line without it.
    const auto [top, bottom] = StaffWithOssias(manager, staffIndex);
    const std::vector<CSystem*> columns = ColumnsOf(m_columns);
    for (int32_t i = top; i <= bottom; ++i) {
        for (CMeasure* measure : StaffMeasures(manager->GetStaff(i), columns, toEnd)) {
            if (measure) measure->Hide(transaction, false);
        }
    }
}

void CLayoutLine::ClearStaffGroup(CUndoTransaction* transaction, int32_t staffIndex, bool toEnd) const {
    CSystem* first = GetFirstColumnSystem();
    CSystemManager* manager = first ? first->GetSystemManager() : nullptr;
    if (!manager || !manager->GetStaff(staffIndex)) return;
    const auto [top, bottom] = StaffWithOssias(manager, staffIndex);
    const std::vector<CSystem*> columns = ColumnsOf(m_columns);
    // The measures of the staff and its ossias are gathered first and handed over in a single
    // call.
    std::vector<CMeasure*> measures;
    for (int32_t i = top; i <= bottom; ++i) {
        const std::vector<CMeasure*> own = StaffMeasures(manager->GetStaff(i), columns, toEnd);
        measures.insert(measures.end(), own.begin(), own.end());
    }
    ClearAndHideMeasures(transaction, measures);
}

// Either picks an existing staff to reuse (found) or a place for a new one (insertAt); the
// searches stop as soon as one of the two is set. A staff is reused when it is of the wanted kind,
// lies in the right direction and is not in use at this spot, so repeated calls don't pile up
// staves in the part.
CStaff* CLayoutLine::InsertStaffNear(CUndoTransaction* transaction, const CLayoutStaffEntry* entry, bool below,
                                     int32_t kind, int32_t x) const {
    if (!entry || IndexOfStaffEntry(entry) < 0 || !entry->GetStaff()) return nullptr;
    CStaff* staff = entry->GetStaff();
    CSystemManager* manager = staff->GetSystemManager();
    CPart* part = staff->GetPart();
    if (!manager || !part) return nullptr;
    const int32_t c = staff->GetIndex();
    const int32_t n = manager->GetStaffCount();
    if (c < 0 || c >= n) return nullptr;
    CStaff* found = nullptr;
    int32_t insertAt = -1;
    // The ossia staff next to the entry, unless its entry here has an ossia at x: then another.
    auto besideOssia = [&](int32_t neighbour, int32_t wanted, int32_t at) {
        CStaff* other = manager->GetStaff(neighbour);
        if (!other || other->GetOssiaPosition() != wanted) {
            insertAt = at;
            return;
        }
        // An ossia staff without an entry in this line, or with an entry that is free at x, is
        // reused. One already taken at x makes a further staff necessary.
        const CLayoutStaffEntry* otherEntry = FindStaffEntry(other);
        if (otherEntry && otherEntry->FindOssiaRangeAt(x)) {
            insertAt = at;
        } else {
            found = other;
        }
    };
    if (kind == kRegular && !below) {
        // Above the ossia staves that hang below the regular staff above, below its own ones.
        int32_t remembered = -1;
        // Walks upwards to the nearest regular staff. If this line does not show it, it is reused;
        // if it does, the new staff goes in below it.
        for (int32_t i = c - 1; i >= 0 && !found && insertAt < 0; --i) {
            CStaff* other = manager->GetStaff(i);
            const int32_t position = other ? other->GetOssiaPosition() : kRegular;
            // Keeps the place after the lowest ossia that hangs below the staff above. With staves
            // regular, ossia below, ossia above and the entry at index 3, this is 2, so both
            // ossias stay next to their own staves.
            if (position == kOssiaBelow && remembered < 0) remembered = i + 1;
            if (position != kRegular) continue;
            if (!FindStaffEntry(other)) {
                found = other;
            } else {
                insertAt = remembered >= 0 ? remembered : i + 1;
            }
        }
        // No regular staff lies above: the new one goes to the top, or behind the ossia met on the
        // way.
        if (!found && insertAt < 0) insertAt = remembered >= 0 ? remembered : 0;
    } else if (kind == kRegular) {
        // The same search downwards. With the entry at 0, its ossia below at 1, an ossia above at
        // 2 and a shown regular staff at 3, the place is 2, between the two ossias.
        int32_t remembered = -1;
        for (int32_t i = c + 1; i < n && !found && insertAt < 0; ++i) {
            CStaff* other = manager->GetStaff(i);
            const int32_t position = other ? other->GetOssiaPosition() : kRegular;
            if (position == kOssiaAbove && remembered < 0) remembered = i;
            if (position != kRegular) continue;
            if (!FindStaffEntry(other)) {
                found = other;
            } else {
                insertAt = remembered >= 0 ? remembered : i;
            }
        }
        if (!found && insertAt < 0) insertAt = remembered >= 0 ? remembered : n;
    } else if (kind == kOssiaAbove) {
        // An ossia of this kind asked for below the entry belongs to the staff underneath, so it
        // goes directly behind the entry without looking for one to reuse.
        if (below) {
            insertAt = c + 1;
        } else if (c == 0) {
            insertAt = 0;
        } else {
            besideOssia(c - 1, kOssiaAbove, c);
        }
    } else if (kind == kOssiaBelow) {
        // The mirrored case: an ossia below, asked for above the entry, takes the entry's own
        // index and pushes the entry down.
        if (!below) {
            insertAt = c;
        } else if (c == n - 1) {
            insertAt = n;
        } else {
            // The neighbour and the place share an index, because inserting at c + 1 puts the new
            // staff right behind the entry and before the old neighbour.
            besideOssia(c + 1, kOssiaBelow, c + 1);
        }
    } else {
        return nullptr;
    }
    const std::vector<CSystem*> columns = ColumnsOf(m_columns);
    if (!found) {
        CStaff* made = part->InsertStaff(transaction, insertAt, kind, staff);
        found = made ? made : manager->GetStaff(insertAt);
    }
    if (!found) return nullptr;
    // A reused staff was picked because this line did not show it, so its measures here are
    // switched on as in ShowStaffMeasures. Ossia staves are left as they are.
    if (kind == kRegular) {
        for (CMeasure* measure : StaffMeasures(found, columns, false)) {
            if (measure) measure->Hide(transaction, true);
        }
    }
    found->CopyFirstVisibleMargins(transaction);
    return found;
}

// Clears the whole table first, so staves not in this line read as having no voices in use. Staves
// with an index beyond the table are left out, here and in ApplyToUnusedVoices.
void CLayoutLine::CollectVoiceUsage(TVoiceUsage& table) const {
    for (auto& row : table) row.fill(0);
    for (const auto& entry : m_staves) {
        const int32_t index = entry->GetStaff() ? entry->GetStaff()->GetIndex() : -1;
        if (index < 0 || index >= kVoiceUsageStaves) continue;
        for (int32_t voice = 0; voice < kVoiceUsageVoices; ++voice) table[index][voice] = entry->HasVoice(voice) ? 1 : 0;
    }
}

void CLayoutLine::ApplyToUnusedVoices(const TVoiceOperation& operation, const TVoiceUsage& table, bool toEnd) const {
    // Every entry's measures first: an operation may lay the part out again.
    std::vector<std::pair<std::vector<CMeasure*>, int32_t>> work;
    for (const auto& entry : m_staves) {
        CStaff* staff = entry->GetStaff();
        const int32_t index = staff ? staff->GetIndex() : -1;
        if (index < 0 || index >= kVoiceUsageStaves || entry->GetMeasures().empty()) continue;
        // The range is taken as indices in the staff, from the entry's first measure to its last
        // or to the staff's end. If the first can't be found, the loop below adds nothing.
        const int32_t first = staff->FindMeasureIndex(entry->GetMeasures().front());
        const int32_t last = toEnd ? staff->GetMeasureCount() - 1 : staff->FindMeasureIndex(entry->GetMeasures().back());
        std::vector<CMeasure*> measures;
        for (int32_t k = std::max(first, 0); first >= 0 && k <= last; ++k) measures.push_back(staff->GetMeasure(k));
        work.emplace_back(std::move(measures), index);
    }
    // From here on only the collected measures and staff indices are used, no longer m_staves. A
    // voice marked as used in the table is skipped for all the staff's measures, including those
    // after this line when toEnd is set.
    for (const auto& [measures, index] : work) {
        for (int32_t voice = 0; voice < kVoiceUsageVoices; ++voice) {
            if (table[index][voice] != 0) continue;
            for (CMeasure* measure : measures) {
                if (measure) operation(*measure, voice);
            }
        }
    }
}

// Null for a line that belongs to no page, which makes MergeWithNext answer false.
CLayoutLine* CLayoutLine::GetNextLine() const { return m_page ? m_page->GetNextLine(this, true) : nullptr; }
