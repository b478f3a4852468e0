#include "recognition/rle/RleImage.h"

namespace {

template <typename TTest>
int FindLast(const TShortRect& rect, const int16_t* profile, TTest test) {
    if (rect.right <= rect.left) return rect.right - 1;
    for (int i = rect.right - rect.left - 1; i >= 0; --i)
        if (test(profile[i])) return rect.left + i;
    return rect.left - 1;
}

}  // namespace

int CRleImage::FindLastBelow(int threshold, const TShortRect& rect, const int16_t* profile) {
    return FindLast(rect, profile, [&](int v) { return v < threshold; });
}

int CRleImage::FindLastAtOrAbove(int threshold, const TShortRect& rect, const int16_t* profile) {
    return FindLast(rect, profile, [&](int v) { return v >= threshold; });
}
