#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "layout/LayoutEditTypes.h"
#include "layout/LayoutPools.h"
#include "layout/overlays/StaffHandles.h"

class CBarlineChunk;
class CChunk;
class CLayoutPage;
class CLayoutStaffEntry;
class CMeasure;
class CPageGeometry;
struct TRect;
struct TChunkHitRect;
class CStaff;
class CSystem;
class CUndoTransaction;
struct TRect;

// One column on a line: the column and the widths of its header (clef, key and time signature
// areas) and of the courtesy signatures at the line's end, as offsets from its left edge.
struct TLayoutColumn {
    CSystem* column = nullptr;
    int32_t headerPad = 0;
    int32_t clefEnd = 0;
    int32_t keyEnd = 0;
    int32_t timeEnd = 0;
    int32_t contentStart = 0;
    int32_t courtesyTimeWidth = 0;
    int32_t courtesyKeyEnd = 0;
    int32_t trailerEnd = 0;
    int32_t trailerWidth = 0;
};

// One line of music: consecutive columns of a part stretched to the page's usable width, with one
// staff entry for every staff shown on it. Made by the page breaker, owned by its page once a page
// takes it.
class CLayoutLine {
public:
    // The line parameters a line takes from its first column.
    static constexpr int32_t kParamStaffMargin = 0;
    static constexpr int32_t kParamLeftIndent = 1;
    static constexpr int32_t kParamRightIndent = 2;
    static constexpr int32_t kParamPartNameOffset = 3;
    static constexpr int32_t kParamExtraSpace = 4;

    CLayoutLine();
    ~CLayoutLine();
    CLayoutLine(const CLayoutLine&) = delete;
    CLayoutLine& operator=(const CLayoutLine&) = delete;

    // The line gives its staff handles back and starts again as a new line without a page; its
    // staff entries (until they are built again, with their records) and the room of its lists are
    // kept for the next layout to reuse.
    void Reset();

    // Appends the column; the first one gives the line its parameters. The column's shown staves
    // join the line's and its nominal width is added.
    void AddColumn(CSystem* column);
    // The columns share the available width less the indents in proportion to their nominal widths.
    void SetWidth(int32_t availableWidth);
    // A staff entry for every shown staff (the part's first regular staff when none is shown), with
    // the measures of every column; measures of staves not shown are marked as not placed.
    void BuildStaves(const TLayoutPools& pools);
    // Staff margins, extra space and every entry's room and height; cached.
    int32_t ComputeHeight();
    // Widens the room above this line's first staff until the lyrics under the last staff of the
    // line above and this line's ending brackets stand clear of each other.
    void MakeRoomBelow(const CLayoutLine& above);
    // How far below its bottom line the last staff's lyrics reach; 0 without lyrics.
    int32_t GetReachBelow() const;
    // How far above its top line the first staff's ending brackets stand; 0 when no ending runs
    // over the line.
    int32_t GetReachAbove() const;
    // Shrinks every entry's space above and below in proportion so that the line loses the excess;
    // nothing when the spacing cannot absorb it.
    void ShrinkSpacing(int32_t excess);
    void ComputeColumnHeaders();
    void KeepRoomForHeaders();
    void ComputeColumnTrailer();
    void RecomputeColumns();
    // Columns again, then every entry's chunk and handle records; answers the staff count.
    int32_t Relayout(bool lyricsOnly);
    // Columns again, then every entry drops its records; answers the staff count.
    int32_t ClearRecords();
    // The line's staff rows in the painter, below its extra space and staff margin.
    void RegisterWithPainter(CPageGeometry& painter) const;
    // Every entry takes its place from the painter.
    void UpdateStaffGeometry(CPageGeometry& painter);
    // The staff handles at the line's left edge, made again from the entries' room and heights (the
    // painter registration does this).
    void BuildStaffHandles() const;
    const CLineStaffHandles& GetStaffHandles() const { return m_staffHandles; }
    // The staff handle whose drawn rectangle holds the device point; null when none.
    TStaffHandle* FindHandleAt(int32_t x, int32_t y) const { return m_staffHandles.FindAt(x, y); }
    TStaffHandle* FindHandleOfStaff(const CStaff* staff) const { return m_staffHandles.FindOfStaff(staff); }
    // The entry whose drawn x range holds x (page units) and whose staff lines span y (device
    // units); null when none.
    CLayoutStaffEntry* FindStaffAt(int32_t x, int32_t y, CPageGeometry& painter) const;
    // The entry nearest to the point (x in page units, y in device units) and its squared distance;
    // 0x7FFFFFFF without entries.
    int32_t FindNearestStaff(int32_t x, int32_t y, CPageGeometry& painter, CLayoutStaffEntry*& nearest) const;

    // Staff entries.
    int32_t GetStaffCount() const { return static_cast<int32_t>(m_staves.size()); }
    const std::vector<std::unique_ptr<CLayoutStaffEntry>>& GetStaffEntries() const { return m_staves; }
    CLayoutStaffEntry* GetStaffEntry(int32_t n) const;
    CLayoutStaffEntry* GetFirstStaffEntry() const { return GetStaffEntry(0); }
    CLayoutStaffEntry* GetLastStaffEntry() const { return GetStaffEntry(GetStaffCount() - 1); }
    int32_t IndexOfStaffEntry(const CLayoutStaffEntry* entry) const;
    CLayoutStaffEntry* FindStaffEntry(const CStaff* staff) const;
    int32_t CountRegularStaves() const;
    CLayoutStaffEntry* GetRegularStaffEntry(int32_t n) const;

    // Columns.
    int32_t GetColumnCount() const { return static_cast<int32_t>(m_columns.size()); }
    const std::vector<TLayoutColumn>& GetColumns() const { return m_columns; }
    CSystem* GetColumnSystem(int32_t n) const;
    CSystem* GetFirstColumnSystem() const { return GetColumnSystem(0); }
    CSystem* GetLastColumnSystem() const { return GetColumnSystem(GetColumnCount() - 1); }
    bool StartsWithPageBreak() const;

    // Sizes and parameters.
    int64_t GetNominalWidth() const { return m_nominalWidth; }
    // The nominal width plus the left and right indents: the width the line needs.
    int64_t GetNeededWidth() const { return m_nominalWidth + m_leftIndent + m_rightIndent; }
    int32_t GetWidth() const { return m_width; }
    int32_t GetLeftIndent() const { return m_leftIndent; }
    int32_t GetRightIndent() const { return m_rightIndent; }
    int32_t GetStaffMargin() const { return m_staffMargin; }
    int32_t GetExtraSpaceAbove() const { return m_extraSpaceAbove; }
    int32_t GetPartNameOffset() const { return m_partNameOffset; }
    const std::vector<bool>& GetVisibleStaves() const { return m_visibleStaves; }

    // Place on the page.
    CLayoutPage* GetPage() const { return m_page; }
    void SetPage(CLayoutPage* page) { m_page = page; }
    int32_t GetTop() const;
    int32_t GetContentTop() const { return GetTop() + m_extraSpaceAbove; }
    // Top line of the entry on the page; below the last staff for an entry not on the line.
    int32_t GetStaffTop(const CLayoutStaffEntry* entry) const;
    CLayoutLine* GetPreviousLine() const;
    bool IsFirstOnPage() const;
    bool IsLastOnPage() const;
    bool IsFirstOfPart() const;

    // Editing through the line (LayoutEditLine.cpp). Every change goes through the transaction
    // (null: applied at once); the part's pages are laid out again afterwards, so each operation
    // reads what it needs from the line before it changes anything.
    // The laid-out widths become the nominal ones.
    void CommitColumnWidths(CUndoTransaction* transaction) const;
    // Every column grows in proportion so that the line gains extra; nothing on a line without width.
    void WidenColumns(CUndoTransaction* transaction, int32_t extra) const;
    // Whether the barline stands between two columns of the line, where the line can end.
    bool CanSplitAt(const CBarlineChunk& barline) const;
    // Ends the line at the barline: the columns before it grow in proportion to fill the line, so
    // that the columns after it begin the next line. False, changing nothing, where it cannot end.
    bool SplitSystemAt(CUndoTransaction* transaction, const CBarlineChunk& barline) const;
    void SetLeftIndent(CUndoTransaction* transaction, int32_t x) const;
    void SetRightIndent(CUndoTransaction* transaction, int32_t x) const;
    // The columns after the first take the parameters of the column after the line (of the first
    // column when the line ends the part).
    void SpreadLineParams(CUndoTransaction* transaction) const;
    // Line parameter 0 on every column, or with toEnd from the first column to the part's end.
    void SetStaffMarginParam(CUndoTransaction* transaction, int32_t value, bool toEnd) const;
    void SetExtraSpaceFirst(CUndoTransaction* transaction, int32_t value) const;
    void SetPartNameOffsetAll(CUndoTransaction* transaction, int32_t value) const;
    void SetExtraSpaceAll(CUndoTransaction* transaction, int32_t value) const;
    // The three margins of the entry's staff in the line's columns, or with toEnd from the first
    // column to the staff's end.
    void SetStaffMargins(CUndoTransaction* transaction, int32_t entryIndex, int32_t spaceAbove, int32_t spaceBelow,
                         int32_t staffSpace, bool toEnd) const;
    // The staff reordering of the dialogs, column by column.
    void ApplyColumnOperation(const int32_t* targets, int32_t count, CUndoTransaction* transaction,
                              int32_t mode) const;
    // Starts a line beside this one at the barline, x from the line's start: the columns after
    // the barline are lifted to this line's height. Nothing when the barline lacks a side.
    void SplitBesideAtBarline(CUndoTransaction* transaction, CBarlineChunk* barline, int32_t x);
    // Column i of the later line stacks onto column i of the earlier one; false at the first that
    // refuses, or when the neighbour line is missing or has fewer columns.
    bool MergeWithPrevious(CUndoTransaction* transaction) const;
    bool MergeWithNext(CUndoTransaction* transaction) const;
    // True when the neighbour line has as many columns; otherwise the user is told and false.
    bool CanMergeWithNext() const;
    bool CanMergeWithPrevious() const;
    // Shows the staff's measure in the line's columns, or with toEnd to the part's end.
    void ShowStaffMeasures(CUndoTransaction* transaction, int32_t staffIndex, bool toEnd) const;
    // Hides the staff's measures and its ossia staves' in the line's columns (or to the part's
    // end); their music stays.
    void HideStaffMeasures(CUndoTransaction* transaction, int32_t staffIndex, bool toEnd) const;
    // Clears and hides the measures of the staff and of its ossia staves.
    void ClearStaffGroup(CUndoTransaction* transaction, int32_t staffIndex, bool toEnd) const;
    // The staff of the kind (0 regular, 1 ossia above, 2 ossia below) found beside the entry or
    // inserted there; null when the entry is not on the line.
    CStaff* InsertStaffNear(CUndoTransaction* transaction, const CLayoutStaffEntry* entry, bool below, int32_t kind,
                            int32_t x) const;
    void CollectVoiceUsage(TVoiceUsage& table) const;
    // The operation on every voice that the table marks unused, over the entry's measures or to
    // the part's end.
    void ApplyToUnusedVoices(const TVoiceOperation& operation, const TVoiceUsage& table, bool toEnd) const;
    // The next line, across pages; null after the part's last.
    CLayoutLine* GetNextLine() const;
    // The rubber band over every entry (LayoutEditSelection.cpp).
    void CollectChunksInRect(const TRect& rect, CPageGeometry& painter, uint32_t context, int32_t tool, int32_t mode,
                             std::vector<CChunk*>& chunks) const;
    void CollectRecordsInRect(const TRect& rect, CPageGeometry& painter, uint32_t context, int32_t tool, int32_t mode,
                              std::vector<TChunkHitRect*>& records) const;
    void CollectMeasuresInRect(const TRect& rect, CPageGeometry& painter, std::vector<CMeasure*>& measures) const;

private:
    // Largest staff space of the entries; a tablature staff counts a third of its own when asked.
    int32_t LargestStaffSpace(bool tablatureThird) const;
    // The entries wait, in order, to be taken again (their records with them).
    void SpareStaves();
    // The spare entries that a build did not take give their records back.
    void ClearSpareRecords();
    // A spare entry reset for the staff, or a new one.
    std::unique_ptr<CLayoutStaffEntry> TakeStaffEntry(CStaff* staff, const TLayoutPools& pools);

    mutable CLineStaffHandles m_staffHandles;
    std::vector<std::unique_ptr<CLayoutStaffEntry>> m_staves;
    // Entries of an earlier build, without records, reused by the next one.
    std::vector<std::unique_ptr<CLayoutStaffEntry>> m_spareStaves;
    std::vector<TLayoutColumn> m_columns;
    CLayoutPage* m_page = nullptr;
    int32_t m_height = 0;
    int64_t m_nominalWidth = 0;
    int32_t m_width = 0;
    int32_t m_leftIndent = 0;
    int32_t m_rightIndent = 0;
    int32_t m_partNameOffset = -100;
    int32_t m_staffMargin = 0;
    int32_t m_extraSpaceAbove = 0;
    std::vector<bool> m_visibleStaves;
};
