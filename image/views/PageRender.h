#pragma once

#include <QImage>

#include "image/DibImage.h"

// A bilevel or grey page drawn at dw × dh pixels: a 1-bit page as a 1-bit image with its own two
// colours, any other page as 8-bit grey. Reduced, each pixel takes the darkest page pixel of the
// block under it, so that thin black lines stay; enlarged, every page pixel becomes a block. A null
// image when the page has no pixels or the image cannot be held.
QImage RenderPageScaled(const TDibImage* page, int dw, int dh);
