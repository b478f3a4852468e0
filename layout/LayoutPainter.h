#pragma once

#include "layout/PageGeometry.h"

class CLayoutPage;
class CMonoBitmap;
class IEditorQueries;
struct TRect;

// The painter as the layout sees it: the geometry of the registered pages, and the drawing of a
// laid-out page, which the painter (a later layer) implements.
class ILayoutPainter : public CPageGeometry {
public:
    // The page built for drawing and drawn with its header and lines; with an editor (null when
    // printing) its frame and the editor's marks too. Symbols outside the clip rectangle (device
    // units; null for none) are left out.
    virtual void DrawLayoutPage(CLayoutPage& page, const IEditorQueries* editor, const TRect* clip) = 0;
    // The page's frame as an image page and, when given, its scanned image over it.
    virtual void DrawLayoutPageImage(const CLayoutPage& page, const CMonoBitmap* bitmap, const TRect& clip) = 0;
};
