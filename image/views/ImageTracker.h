#pragma once

#include <cstdint>

// The rectangle the image view's tools drag: a selection with its border zones, or the two ends of
// a line (then possibly unnormalised). Coordinates are view pixels.
struct TImageTracker {
    // Hit codes and drag modes.
    enum : int32_t {
        kNone = 0,
        kMove = 1,
        kLeft = 2,
        kRight = 3,
        kTop = 4,
        kBottom = 5,
        kTopLeft = 6,
        kBottomRight = 7,
        kTopRight = 8,
        kBottomLeft = 9,
        kNewCorner = 10,
        kSegment = 11,
    };
    // The width of the border zone on either side of the rectangle's edges.
    static constexpr int32_t kBorder = 4;

    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t lastX = 0, lastY = 0;
    int32_t mode = kNone;
    int32_t value = 0;

    void Reset() { *this = TImageTracker{}; }
    void SetRect(int32_t l, int32_t t, int32_t r, int32_t b);
    bool IsEmpty() const { return right <= left || bottom <= top; }
    // Whether the rectangle, normalised, has an area.
    bool HasArea() const { return left != right && top != bottom; }
    int32_t HitTest(int32_t x, int32_t y) const;
    // Starts a drag with a hit code: 0 (or a code above 9) starts a new rectangle at the point.
    int32_t BeginDrag(int32_t x, int32_t y, int32_t hit, int32_t userValue);
    void DragTo(int32_t x, int32_t y);
    // Ends the drag; with normalise the edges are put in order and false answers a rectangle left
    // without area (collapsed to its top left point).
    bool EndDrag(bool normalise);
    bool IsDragging() const { return mode != kNone; }
};
