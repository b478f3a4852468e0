#pragma once

#include <cstdint>

class CEnfReader;
class CEnfWriter;

// Area of a scanned page image that a measure or rhythmic symbol was recognised from, in pixels of
// the page image; page -1 when the record holds no area.
struct TMeasureExtraRecord {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t page = -1;

    // Marks the record as empty; the rectangle is left as it is.
    void Init() { page = -1; }
    void Assign(int32_t newPage, const TMeasureExtraRecord& other) {
        page = newPage;
        left = other.left;
        top = other.top;
        right = other.right;
        bottom = other.bottom;
    }
    bool HasArea() const { return page != -1; }

    // File form: int16 page; unless -1, int32 left, right, top, bottom.
    void Read(CEnfReader& reader);
    void Write(CEnfWriter& writer) const;

    bool operator==(const TMeasureExtraRecord& other) const = default;
};
