#pragma once

#include <cstdint>
#include <vector>

class CLayoutPage;

// What a part keeps of its last layout: the pages, lines and staff entries the layout layer made
// for it. The part owns it and destroys it before its columns; only the layout layer looks inside.
class IPartLayout {
public:
    virtual ~IPartLayout() = default;

    virtual int32_t GetPageCount() const = 0;
    // Page n, or null when there is none.
    virtual CLayoutPage* GetPage(int32_t n) const = 0;
    // Appends the pages in order; each page learns its index in the vector.
    virtual void CopyPageList(std::vector<CLayoutPage*>& pages) const = 0;
};
