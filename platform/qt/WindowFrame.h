#pragma once

#include <QRect>

class QWidget;

// A top-level window's rectangle as the desktop counts it: its frame, title bar and borders
// included (the window itself when no window manager frames it).
QRect GetWindowFrameRect(const QWidget& window);
// Gives the window that outer rectangle. A window not framed yet is placed by its frame's corner and
// sized again once the window manager's frame is known, so that the frame, not the window inside
// it, ends up at the rectangle.
void PlaceWindowFrame(QWidget& window, const QRect& outer);
