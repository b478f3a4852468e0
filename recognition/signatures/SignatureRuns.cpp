/*
 * Small measurements on a run-length page image, such as counting, locating and averaging black
 * pixels along a row or column. RowBlackRuns does the walking for the row counts, the first black
 * pixel, the mean and the dot count, while the other queries ask the image for a single run.
 * Ranges are half-open, and rows outside the image count as having no black.
 */
#include "recognition/signatures/SignatureRuns.h"

#include <algorithm>

// Returns the number of runs found, which may exceed max; only the first max are stored, so
// callers must cap the count before reading them.
int RowBlackRuns(const CRleImage& image, int y, int x0, int x1, int (*runs)[2], int max) {
    if (y < 0 || y >= image.Geometry().height) return 0;
    x0 = std::max(x0, 0);
    x1 = std::min<int>(x1, image.Geometry().width);
    int count = 0;
    for (int x = x0; x < x1;) {
        int16_t start = int16_t(x), end = 0;
        const int white = image.GetRowRunAt(start, end, y);
        if (end <= x) break;
        if (!white) {
            // Runs are clipped to the range, so a run crossing x0 starts at x0.
            if (count < max && runs != nullptr) runs[count][0] = std::max<int>(start, x0), runs[count][1] = std::min<int>(end, x1);
            ++count;
        }
        x = end;
    }
    return count;
}

int CountBlackRuns(const CRleImage& image, int y, int x0, int x1) { return RowBlackRuns(image, y, x0, x1, nullptr, 0); }

bool IsBlackAt(const CRleImage& image, int x, int y) {
    if (x < 0 || y < 0 || x >= image.Geometry().width || y >= image.Geometry().height) return false;
    int16_t start = int16_t(x), end = 0;
    return image.GetRowRunAt(start, end, y) == 0 && start <= x && x < end;
}

// A result of x1 means the range has no black.
int FirstBlackFrom(const CRleImage& image, int y, int x0, int x1) {
    int runs[1][2];
    return RowBlackRuns(image, y, x0, x1, runs, 1) > 0 ? runs[0][0] : x1;
}

int BlackEndNear(const CRleImage& image, int y, int x, int left) {
    if (y < 0 || y >= image.Geometry().height) return left;
    x = std::min<int>(x, image.Geometry().width - 1);
    if (x < left) return left;
    int16_t start = int16_t(x), end = 0;
    if (image.GetRowRunAt(start, end, y) == 0 && start <= x && x < end) return end;
    // White at x: the gap starts where the run before it ends.
    return std::max<int>(start, left);
}

double MeanBlackX(const CRleImage& image, int y, int x0, int x1) {
    int runs[64][2];
    const int n = std::min(RowBlackRuns(image, y, x0, x1, runs, 64), 64);
    int64_t sum = 0, pixels = 0;
    for (int i = 0; i < n; ++i) {
        const int64_t a = runs[i][0], b = runs[i][1];
        // Sums the columns a to b - 1: a run from 10 to 13 gives 22 * 3 / 2 = 33, which is 10 + 11
        // + 12.
        sum += (a + b - 1) * (b - a) / 2;
        pixels += b - a;
    }
    return pixels == 0 ? -1 : double(sum) / double(pixels);
}

int ColumnRunThrough(const CRleImage& image, int x, int y) {
    if (x < 0 || y < 0 || x >= image.Geometry().width || y >= image.Geometry().height) return 0;
    int16_t start = int16_t(y), end = 0;
    if (image.GetColumnRunAt(x, start, end) != 0 || start > y || y >= end) return 0;
    return end - start;
}

int CountDotBlobs(const CRleImage& image, const TShortRect& rect, int maxHeight) {
    int blobs = 0;
    int run = 0;
    // Goes one row past the rectangle, treated as white, so a run reaching the bottom is still
    // counted.
    for (int y = rect.top; y <= rect.bottom; ++y) {
        const bool black = y < rect.bottom && CountBlackRuns(image, y, rect.left, rect.right) > 0;
        if (black) {
            ++run;
            continue;
        }
        // Bands of 4 to maxHeight rows count; dots side by side in the same rows make one band.
        if (run > 3 && run <= maxHeight) ++blobs;
        run = 0;
    }
    return blobs;
}
