/*
 * Keeps a rectangle while the mouse draws, moves or resizes it. HitTest turns a point into a code,
 * BeginDrag makes that code the mode, DragTo changes the edges by it, and EndDrag clears it and
 * can put the edges in order.
 */
#include "image/views/ImageTracker.h"

#include <utility>

void TImageTracker::SetRect(int32_t l, int32_t t, int32_t r, int32_t b) {
    left = l;
    top = t;
    right = r;
    bottom = b;
    lastX = lastY = 0;
    mode = kNone;
}

int32_t TImageTracker::HitTest(int32_t x, int32_t y) const {
    if (mode != kNone) return mode;
    if (IsEmpty()) return kNone;
    // With left 100 and right 200, x counts from 96 to 203; 105 to 195 is inside, the rest is
    // border.
    if (x < left - kBorder || x >= right + kBorder || y < top - kBorder || y >= bottom + kBorder) return kNone;
    const int32_t innerLeft = left + kBorder, innerTop = top + kBorder;
    const int32_t innerRight = right - kBorder, innerBottom = bottom - kBorder;
    if (x > innerLeft && x < innerRight && y > innerTop && y < innerBottom) return kMove;
    if (x <= innerLeft) return y < innerTop ? kTopLeft : y < innerBottom ? kLeft : kBottomLeft;
    if (x >= innerRight) return y < innerTop ? kTopRight : y < innerBottom ? kRight : kBottomRight;
    return y < innerBottom ? kTop : kBottom;
}

int32_t TImageTracker::BeginDrag(int32_t x, int32_t y, int32_t hit, int32_t userValue) {
    if (hit == kNone) {
        left = right = x;
        top = bottom = y;
        hit = kBottomRight;
    } else if (hit > kBottomLeft) {
        left = right = x;
        top = bottom = y;
    }
    mode = hit;
    lastX = x;
    lastY = y;
    value = userValue;
    return mode;
}

void TImageTracker::DragTo(int32_t x, int32_t y) {
    switch (mode) {
    case kNone: return;
    case kMove:
        // Moving adds the step since the last point, so lastX and lastY must be current; the
        // resize modes take the point itself and may let edges cross.
        left += x - lastX;
        right += x - lastX;
        top += y - lastY;
        bottom += y - lastY;
        break;
    case kLeft: left = x; break;
    case kRight: right = x; break;
    case kTop: top = y; break;
    case kBottom: bottom = y; break;
    case kTopLeft: top = y; left = x; break;
    case kBottomRight:
    case kNewCorner: bottom = y; right = x; break;
    case kTopRight: top = y; right = x; break;
    case kBottomLeft: bottom = y; left = x; break;
    // SetRect clears the mode, so it is set again; the rectangle then holds just the newest
    // segment, from the last point to this one.
    case kSegment: SetRect(lastX, lastY, x, y); mode = kSegment; break;
    default: break;
    }
    lastX = x;
    lastY = y;
}

bool TImageTracker::EndDrag(bool normalise) {
    mode = kNone;
    if (!normalise) return true;
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    if (left == right || top == bottom) {
        right = left;
        bottom = top;
        return false;
    }
    return true;
}
