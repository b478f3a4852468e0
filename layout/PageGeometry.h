#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "platform/gdi/DeviceContext.h"

class CLayoutPage;
class CLayoutStaff;

// Horizontal ranges (x0, x1) in layout units, relative to a staff row's x.
using TOssiaRanges = std::vector<std::pair<int32_t, int32_t>>;

// One registered layout staff; y, space and spacing are device units, x is in layout units.
struct TPainterStaffRow {
    int y = 0;
    int space = 2;
    double spaceExact = 0;
    int x = 0;
    int spaceAbove = 0;
    int spaceBelow = 0;
    int stavesInLine = 0;
    int topPitch = 0x8008;
    int bottomPitch = 0x8000;
    uint8_t isOssia = 0;
    TOssiaRanges ossiaRanges;
    int flags = 0;  // 1 first of its line, 2 last, 4 barlines join above, 8 join below
    int staffIndex = 0;
    const CLayoutStaff* staff = nullptr;  // the staff registered in this row

    // An ossia row is hidden where it has no measure.
    bool IsHiddenAt(int x) const;
    // Device y of the bottom line.
    int BottomLineY() const { return y + (topPitch - bottomPitch) * space / 2; }
};

// One registered layout page, in layout units.
struct TPainterPage {
    std::vector<TPainterStaffRow> rows;
    int left = 0, top = 0, right = 0, bottom = 0;
    int topMargin = 0, leftMargin = 0, bottomMargin = 0, rightMargin = 0;
};

// Where the laid-out pages and their staves stand on the device at a zoom: the pages and staff
// rows the layout registers, the current staff and the running x and y, and the conversions
// between pitch words and device y. The layout registers its pages here and finds staves and
// records through it; the painter draws at these places.
class CPageGeometry {
public:
    virtual ~CPageGeometry() = default;

    // ---- registration
    void ResetLayout(int arrangement);
    void AddPage(const CLayoutPage* page, int width, int height, int leftMargin, int topMargin, int rightMargin,
                 int bottomMargin, int titleRoom, int subtitleRoom, bool rightHand);
    void AddStaffRow(int staffIndex, const CLayoutStaff* layoutStaff, int lineX, int spaceAbove, int staffSpace,
                     int spaceBelow, int stavesInLine, bool joinsAbove, bool joinsBelow, bool isFirstInLine,
                     bool isLastInLine, bool isOssia, const TOssiaRanges& ossiaRanges, int topPitch,
                     int bottomPitch);
    void FinishLayout();

    // ---- current staff and running position
    const CLayoutStaff* SetCurrentStaff(const CLayoutStaff* staff);
    const CLayoutStaff* GetCurrentStaffEntry() const { return m_currentStaff; }
    void ResetRunningX();
    void PushRunningX();
    void PopRunningX();
    double GetZoom() const { return m_zoom; }
    void SetZoom(double zoom) { m_zoom = zoom; }
    int Scale(int value) const { return static_cast<int>(value * m_zoom / 100.0); }
    int GetReferenceSpace() const { return m_referenceSpace; }
    int GetRunningX() const { return m_runningX; }
    void SetRunningX(int x) { m_runningX = x; }
    int GetRunningY() const { return m_runningY; }
    // Room a line of music keeps above or below its staves while its rows are registered.
    void AdvanceRunningY(int dy) { m_runningY += dy; }
    int GetLayoutWidth() const { return m_layoutWidth; }
    int GetLayoutHeight() const { return m_layoutHeight; }
    const std::vector<TPainterPage>& GetPages() const { return m_pages; }
    int GetCurrentPage() const { return m_currentPage; }
    int GetCurrentRow() const { return m_currentRow; }
    const TPainterStaffRow* GetCurrentRowRecord() const;
    // The staff entry of the first (or last) row of the line that holds the staff's row; with
    // regularOnly the first row that is not an ossia. Null for a staff not registered.
    const CLayoutStaff* GetLineStaff(const CLayoutStaff* staff, bool first, bool regularOnly) const;
    // Makes the registered page current; its index in the page table, -1 for a page not registered.
    int SelectPage(const CLayoutPage* page);

    // ---- geometry
    int StepToY(int pitch) const;
    int PitchToY(int finePitch) const;
    double StepToYExact(int pitch) const;
    double PitchToYExact(int finePitch) const;
    int YToStep(int y, int page, int row) const;
    int YToLineStep(int y, int page, int row) const;
    int YToLinePitch(int y) const;
    int YToPitch(int y, bool allowNeighbours, int preferredSelector) const;
    int YToPitchFine(int y, bool allowNeighbours, int preferredFineSelector) const;

    int PageIndexAt(TPoint point) const;
    TPoint GetPageOrigin(int index) const;
    TPoint GetPageOriginUnscaled(int index) const;
    TRect GetPageRect(int index) const;
    TRect GetPageShadowRect(int index) const;
    TRect GetCurrentStaffRect() const;
    bool IsRangeInClip(const std::pair<int, int>* range, const TRect* clip) const;
    TPoint GetStaffGuideOrigin(const CLayoutStaff* staff);
    int GetStaffHeight(const CLayoutStaff* staff);
    // The current row keeps the ranges its ossia shows.
    void CopyOssiaRanges(const TOssiaRanges& ranges);

protected:
    // The row a selector picks from the current one and the offset of a clamped row.
    const TPainterStaffRow* SelectRow(int selector, int& offset) const;
    const TPainterStaffRow* RowAt(int page, int row) const;
    // The rows of two registered staves and the page of the first; false when either is unknown.
    bool RowsOf(const CLayoutStaff* firstStaff, const CLayoutStaff* lastStaff, const TPainterStaffRow*& top,
                const TPainterStaffRow*& bottom, int& page) const;

    double m_zoom = 100.0;
    int m_layoutHeight = 0;
    int m_layoutWidth = 0;
    int m_referenceSpace = 0;
    int m_pageGap = 457;
    int m_currentPage = 0;
    int m_currentRow = 0;
    const CLayoutStaff* m_currentStaff = nullptr;
    std::map<const CLayoutStaff*, std::pair<int, int>> m_staffMap;
    std::map<const CLayoutPage*, int> m_pageMap;
    std::vector<TPainterPage> m_pages;
    std::vector<int> m_runningXStack;
    int m_runningX = 0;
    int m_runningY = 0;
    int m_nextPageX = 0;
    int m_nextPageY = 0;
    int m_rowHeight = 0;
    int m_pagesInRow = 0;
    int m_arrangement = 0;
};
