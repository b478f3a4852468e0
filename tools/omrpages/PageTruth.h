#pragma once

#include <cstdint>
#include <string>

#include "tools/omrpages/PageDrawing.h"

class CLayoutLine;
class CLayoutPage;
class CLayoutStaffEntry;
class CPartPages;
class CRecordingDC;
class CScorePainter;
class QImage;

// What the score page kinds share: the painter's zoom for a resolution, the first paint that builds
// the entries' records, the staff lines of an entry as drawn, and the ink of a painted page.
namespace omrpages {

double ZoomOf(int dpi);
// Registers every page with the painter and paints each once into a recording device context.
void PaintOnce(CPartPages& pages, CScorePainter& painter);
// The entry's staff lines from the rectangles they are drawn with: rectangles `thickness` high and
// at least `minWidth` wide (narrower ones are ledger lines or strokes). False when there are none.
bool StaveOf(CLayoutStaffEntry& entry, const CLayoutLine& line, CScorePainter& painter, CRecordingDC& dc,
             int thickness, double minWidth, TTruthStave& stave);
// The page's ink from the painted image: every pixel darker than mid grey.
void InkOf(const QImage& image, TGeneratedPage& page);
// A generated page of the kind at the resolution (the default page format): its size, staff space
// and line thickness, and the ink of the layout page as the painter draws it into the thread's
// page image (kept for the next page, which is mostly of the same size).
TGeneratedPage PaintedPage(const std::string& kind, int dpi, CScorePainter& painter, CLayoutPage& layoutPage);
// The thread's page image, as the last PaintedPage left it; the next PaintedPage paints over it.
QImage& PaintedImage();

}  // namespace omrpages
