#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "layout/LayoutPools.h"
#include "score/containers/PageTemplates.h"

class CLayoutLine;
class CLayoutStaffEntry;
class CPart;
class CPageGeometry;
class CStaff;
class CSystem;
class CUndoTransaction;
struct TRect;

// One page of a laid-out part: a copy of its page format, its lines from top to bottom (owned) and
// the height they take. Made by the page breaker and owned by the part's pages.
class CLayoutPage {
public:
    // Header bands of a part's first page.
    static constexpr int32_t kTitleRoom = 4572;
    static constexpr int32_t kSubtitleRoom = 3048;

    CLayoutPage(const CPageFormat& format, int32_t pageNumber, CPart* part, const TLayoutPools& pools = {});
    ~CLayoutPage();
    CLayoutPage(const CLayoutPage&) = delete;
    CLayoutPage& operator=(const CLayoutPage&) = delete;

    // Gives the line the usable width and builds its staves. A page that holds lines refuses (false,
    // the line left with the caller, the page unchanged) a line that does not fit below them or that
    // starts with a page break; an empty page takes any line, shrinking its spacing when it is taller
    // than the page. A line taken moves into the page.
    bool AddLine(std::unique_ptr<CLayoutLine>& line);

    const CPageFormat& GetFormat() const { return m_format; }
    int32_t GetUsableWidth() const;
    int32_t GetUsableHeight() const;
    int32_t GetUsedHeight() const { return m_usedHeight; }
    int32_t GetPageNumber() const { return m_pageNumber; }
    int32_t GetScorePageIndex() const { return m_scorePageIndex; }
    void SetScorePageIndex(int32_t index) { m_scorePageIndex = index; }
    CPart* GetPart() const { return m_part; }
    int32_t GetTitleRoom() const { return m_titleRoom; }
    int32_t GetSubtitleRoom() const { return m_subtitleRoom; }
    void SetHeaderRooms(int32_t title, int32_t subtitle) {
        m_titleRoom = title;
        m_subtitleRoom = subtitle;
    }

    int32_t GetLineCount() const { return static_cast<int32_t>(m_lines.size()); }
    CLayoutLine* GetLine(int32_t n) const;
    // Top of the line from the page's top edge; below the last line for a line not on the page.
    int32_t GetLineTop(const CLayoutLine* line) const;
    int32_t IndexOfLine(const CLayoutLine* line) const;
    bool IsFirstLine(const CLayoutLine* line) const;
    bool IsLastLine(const CLayoutLine* line) const;
    // Neighbours of a line (the last or first line of the page for null), across pages when asked.
    CLayoutLine* GetPreviousLine(const CLayoutLine* line, bool acrossPages) const;
    CLayoutLine* GetNextLine(const CLayoutLine* line, bool acrossPages) const;
    // The first line whose first and last columns enclose the measure number or column index.
    CLayoutLine* FindLineByMeasureNumber(int32_t n) const;
    CLayoutLine* FindLineByColumnIndex(int32_t n) const;
    CLayoutLine* FindLineOfColumn(const CSystem* column) const;

    // The page in the painter's page table (a right-hand page for the header and right-hand
    // templates), then the staff rows of its lines.
    void RegisterWithPainter(CPageGeometry& painter) const;

    // Every staff entry takes its place from the painter.
    void UpdateStaffGeometry(CPageGeometry& painter);
    // The line and entry under the point (x in page units, y in device units): the first line with
    // a hit wins; false when none.
    bool FindStaffAt(int32_t x, int32_t y, CPageGeometry& painter, CLayoutLine*& line, CLayoutStaffEntry*& entry) const;
    // The nearest entry of all lines, the first line winning ties; the outputs stay as they were on
    // a page without lines.
    bool FindNearestStaff(int32_t x, int32_t y, CPageGeometry& painter, CLayoutStaffEntry*& entry,
                          CLayoutLine*& line) const;

    // Every line computes its columns and records again.
    void RelayoutLines();
    // The lines leave the page in order, reset (CLayoutLine::Reset), appended to the list.
    void GiveLines(std::vector<std::unique_ptr<CLayoutLine>>& lines);
    // The page becomes as tall as its first line with the margins and header bands.
    void FitHeightToFirstLine();

    bool IsFirstPage() const { return m_pageNumber == 0; }
    // The part's page before or after this one; null at either end.
    CLayoutPage* GetPreviousPage() const;
    CLayoutPage* GetNextPage() const;

    // Editing through the page (LayoutEditPage.cpp). Every line from the column index on that
    // shows the staff deletes its measures there.
    void DeleteStaffFromLines(CUndoTransaction* transaction, const CStaff* staff, int32_t fromColumnIndex) const;
    // Every line spreads its parameters.
    void SpreadLineParams(CUndoTransaction* transaction) const;

private:
    CPageFormat m_format;
    std::vector<std::unique_ptr<CLayoutLine>> m_lines;
    TLayoutPools m_pools;
    int32_t m_usedHeight = 0;
    int32_t m_pageNumber = 0;
    int32_t m_scorePageIndex = -1;
    CPart* m_part = nullptr;
    int32_t m_titleRoom = 0;
    int32_t m_subtitleRoom = 0;
};
