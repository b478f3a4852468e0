#pragma once

#include "recognition/rle/RleImage.h"

// Row and column queries of the run-length image shared by the signature tests; x ranges are
// half-open, rows outside the image are white.

// Black runs of row y within [x0, x1), clipped to it: at most `max` (start, end) pairs; the count.
int RowBlackRuns(const CRleImage& image, int y, int x0, int x1, int (*runs)[2], int max);
int CountBlackRuns(const CRleImage& image, int y, int x0, int x1);
bool IsBlackAt(const CRleImage& image, int x, int y);
// The first black x in [x0, x1) of row y; x1 when there is none.
int FirstBlackFrom(const CRleImage& image, int y, int x0, int x1);
// The end of the black run at x, or of the nearest one left of x (not left of `left`); `left` when none.
int BlackEndNear(const CRleImage& image, int y, int x, int left);
// The mean x of the black pixels of row y in [x0, x1); -1 when there are none.
double MeanBlackX(const CRleImage& image, int y, int x0, int x1);
// The length of the black column run through (x, y); 0 when white.
int ColumnRunThrough(const CRleImage& image, int x, int y);
// Blobs of the rectangle's rows: black row stretches more than 3 and at most maxHeight rows tall.
int CountDotBlobs(const CRleImage& image, const TShortRect& rect, int maxHeight);
