#pragma once

#include <QImage>
#include <QColor>
#include <QPainter>
#include <QRect>

#include <functional>
#include <string>

// The button pictures of the tool boxes by resource id. A set of four ids (normal, hover,
// disabled, checked) is registered with a short label and drawn on first use: magenta where the
// button face shows through.
void RegisterToolBitmaps(int normal, int hover, int disabled, int checked, const std::string& label);
// A picture drawn into the button's rectangle with the ink colour of its state.
using TToolPicture = std::function<void(QPainter& painter, const QRect& area, const QColor& ink)>;
// Registers a drawn picture under four ids from base: normal, checked, disabled, hover.
void RegisterToolPicture(int base, TToolPicture picture);
// The picture of the resource id at the size; an unregistered id gives a plain face.
QImage LoadToolBitmap(int resourceId, int width, int height);
// Draws the picture with every 0xFF00FF pixel left out.
void DrawTransparentBitmap(QPainter& painter, int x, int y, int width, int height, const QImage& image);
