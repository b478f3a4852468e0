#pragma once

#include <cstdint>

// What a part keeps of its last layout: the pages, lines and staff entries the layout layer made
// for it. The part owns it and destroys it before its columns; only the layout layer looks inside.
class IPartLayout {
public:
    virtual ~IPartLayout() = default;

    virtual int32_t GetPageCount() const = 0;
    // The line that holds the column of that index: the index of its first column and its width
    // (the usable width of its page). False when no line holds it.
    virtual bool FindLineOfColumnIndex(int32_t index, int32_t& firstColumn, int32_t& width) const { return false; }
};
