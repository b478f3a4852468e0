#pragma once

#include <cstdint>

// What a part keeps of its last layout: the pages, lines and staff entries the layout layer made
// for it. The part owns it and destroys it before its columns; only the layout layer looks inside.
class IPartLayout {
public:
    virtual ~IPartLayout() = default;

    virtual int32_t GetPageCount() const = 0;
};
