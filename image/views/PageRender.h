#pragma once

#include <QImage>

#include <memory>

#include "image/DibImage.h"

// A bilevel or grey page drawn at dw × dh pixels: a 1-bit page as a 1-bit image with its own two
// colours, any other page as 8-bit grey. Reduced, each pixel takes the darkest page pixel of the
// block under it, so that thin black lines stay; enlarged, every page pixel becomes a block. A null
// image when the page has no pixels or the image cannot be held.
QImage RenderPageScaled(const TDibImage* page, int dw, int dh);

// The page at its own size as 8-bit grey, for drawing on it; a null image when it cannot be held.
QImage RenderPageForDrawing(const TDibImage* page);
// A page record made from an 8-bit grey image drawn on: 1-bit (pixels darker than half black) when
// `like` is bilevel, else 8-bit grey; it keeps the resolution of `like`. Null when it cannot be made.
std::unique_ptr<TDibImage> PageFromDrawing(const QImage& drawing, const TDibImage* like);
