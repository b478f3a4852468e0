#pragma once

#include <QColor>

#include "platform/gdi/GdiTypes.h"

// A stored colour (0x00BBGGRR) as Qt draws it.
inline QColor QvColour(COLORREF colour) { return QColor(RedOf(colour), GreenOf(colour), BlueOf(colour)); }
