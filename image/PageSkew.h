#pragma once

#include <utility>

#include "image/DibImage.h"

// The skew of a scanned 1-bit page in degrees (a staff rising to the right is positive), from the
// staff lines in narrow strips across its middle; 0.0 when no staff is found. With `wantSpacing`
// the most frequent distance between line centres, in pixels, goes to `spacing` (0 when none).
// Ink is the 0 bits (normalised pages).
double EstimatePageSkew(TDibHandle handle, int wantSpacing, int* spacing, int resolution);
// The page's dots per inch, rounded, with scanner values above 7000 taken as hundredths; the tidied
// resolution is written back into the page. (0, 0) without an image.
std::pair<int, int> GetScanPageDpi(TDibHandle handle);
