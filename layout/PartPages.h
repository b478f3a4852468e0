#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "layout/LayoutPools.h"
#include "layout/overlays/StaffHandles.h"
#include "score/containers/HitRectPool.h"
#include "score/containers/LayoutRecordPool.h"
#include "score/containers/PartLayout.h"

class CLayoutLine;
class CLayoutPage;
class CPart;
class CPageGeometry;
class CSystem;

// The pages of one laid-out part with the record pools their staff entries draw from. The part
// owns it (CPart::SetPageLayout); the pools outlive the pages.
class CPartPages : public IPartLayout {
public:
    static constexpr int32_t kPoolCapacity = 1000;

    CPartPages();
    ~CPartPages() override;

    // The part's pages, or null when the part was not laid out.
    static CPartPages* Of(const CPart* part);

    int32_t GetPageCount() const override { return static_cast<int32_t>(m_pages.size()); }
    CLayoutPage* GetPage(int32_t n) const override;
    // Appends every page; each takes its index in the vector as its score page index.
    void CopyPageList(std::vector<CLayoutPage*>& pages) const override;
    int32_t IndexOfPage(const CLayoutPage* page) const;
    CLayoutPage* AppendPage(std::unique_ptr<CLayoutPage> page);
    // Every page goes; room stays for one more. Their lines are kept, reset, for the next layout
    // to take again; their entries give their records back when built again, or when the lines
    // left over go (DropSpareLines).
    void ClearPages();
    // A line of the last layout, reset, the first one first; a new line when none is left.
    std::unique_ptr<CLayoutLine> TakeLine();
    // The lines left over by the layout go.
    void DropSpareLines();
    TLayoutPools GetPools();
    // Every page in order.
    void RegisterWithPainter(CPageGeometry& painter) const;

    // The first line, searching the pages in order, that holds the column; null when none.
    CLayoutLine* FindLineOfColumn(const CSystem* column) const;
    CLayoutLine* FindLineByColumnIndex(int32_t index) const;
    CLayoutLine* FindLineByMeasureNumber(int32_t n) const;

private:
    CHitRectPool m_chunkPool{kPoolCapacity};
    CLayoutRecordPool m_handlePool{kPoolCapacity};
    CHitRectPool m_velocityPool{kPoolCapacity};
    CHitRectPool m_tempoPool{kPoolCapacity};
    CStaffHandlePool m_staffHandlePool{kPoolCapacity};
    // After the pools, so that the pages go first and give their records back.
    std::vector<std::unique_ptr<CLayoutPage>> m_pages;
    // Lines of the last layout, reset, the first one at the back.
    std::vector<std::unique_ptr<CLayoutLine>> m_spareLines;
};
