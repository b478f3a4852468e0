/*
 * Paints laid-out score pages through the program's painter and reads back what a generated page
 * needs: ink from a Qt image, staff lines from recorded rectangle calls. PaintOnce goes first on a
 * new layout, since it registers the pages and builds the records. PaintedPage then gives the
 * bitmap and sizes, and StaveOf measures one entry at a time within a BeginPaint and EndPaint pair
 * that its caller opens. Both passes must use a painter at the ZoomOf zoom, or the rows found
 * would not match the ink.
 */
#include "tools/omrpages/PageTruth.h"

// The score headers come before Qt's, whose "slots" keyword they use as a name.
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "layout/PartPages.h"
#include "painting/LayoutDrawing.h"
#include "painting/ScorePainter.h"
#include "platform/gdi/RecordingDC.h"
#include "platform/qt/QtDC.h"
#include "score/containers/PageTemplates.h"

#include <QImage>
#include <QRgb>
#include <QSize>

#include <algorithm>
#include <set>

namespace omrpages {

double ZoomOf(int dpi) { return dpi * 100.0 / CPageFormat::kUnitsPerInch * 1.017; }

void PaintOnce(CPartPages& pages, CScorePainter& painter) {
    painter.ResetLayout(4);
    pages.RegisterWithPainter(painter);
    painter.FinishLayout();
    CRecordingDC dc;
    for (int32_t p = 0; p < pages.GetPageCount(); ++p) {
        painter.BeginPaint(&dc, false, false);
        PreparePageForDrawing(painter, *pages.GetPage(p), nullptr);
        DrawPage(painter, *pages.GetPage(p), nullptr, nullptr);
        painter.EndPaint();
    }
}

// The set merges a line drawn in several pieces and sorts the rows from the top. The rows are
// appended, so `stave` must come in fresh; on false it is left untouched.
bool StaveOf(CLayoutStaffEntry& entry, const CLayoutLine& line, CScorePainter& painter, CRecordingDC& dc,
             int thickness, double minWidth, TTruthStave& stave) {
    dc.ClearCalls();
    PrepareEntryForDrawing(painter, entry, nullptr, line.GetColumns());
    DrawEntry(painter, entry, nullptr, nullptr);
    std::set<int64_t> tops;
    double left = 1e9, right = -1e9;
    for (const TDcCall& call : dc.CallsNamed("Rectangle")) {
        if (call.args.size() != 4) continue;
        if (call.args[3] - call.args[1] != thickness || call.args[2] - call.args[0] < minWidth) continue;
        tops.insert(call.args[1]);
        left = std::min(left, double(call.args[0]));
        right = std::max(right, double(call.args[2]));
    }
    if (tops.empty()) return false;
    stave.left = stave.systemLeft = left;
    stave.right = right;
    stave.lineCount = int(tops.size());
    // Centre of the pixel rows: top 100 with thickness 3 gives 101, with thickness 2 gives 100.5.
    for (int64_t top : tops) stave.lineY.push_back(top + (thickness - 1) / 2.0);
    return true;
}

void InkOf(const QImage& image, TGeneratedPage& page) {
    page.width = image.width();
    page.height = image.height();
    page.ink.assign(size_t(page.width) * page.height, 0);
    for (int y = 0; y < page.height; ++y) {
        // The cast needs 32-bit pixels, which PaintedPage's RGB32 image has.
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uint8_t* ink = &page.ink[size_t(y) * page.width];
        for (int x = 0; x < page.width; ++x) ink[x] = qGray(row[x]) < 128 ? 1 : 0;
    }
}

QImage& PaintedImage() {
    thread_local QImage image;
    return image;
}

TGeneratedPage PaintedPage(const std::string& kind, int dpi, CScorePainter& painter, CLayoutPage& layoutPage) {
    QImage& image = PaintedImage();
    constexpr int32_t kSpace = 640;  // 0.07 inch
    TGeneratedPage page;
    page.kind = kind;
    page.dpi = dpi;
    page.space = kSpace * ZoomOf(dpi) / 100;
    // StaveOf compares heights with this value exactly, so it comes from the painter's own
    // scaling.
    page.thickness = std::max(1, painter.Scale(91));
    const QSize size(int(int64_t{CPageFormat().width} * dpi / CPageFormat::kUnitsPerInch),
                     int(int64_t{CPageFormat().height} * dpi / CPageFormat::kUnitsPerInch));
    if (image.size() != size || image.format() != QImage::Format_RGB32) image = QImage(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    CQtDC dc(image);
    painter.BeginPaint(&dc, false, false);
    PreparePageForDrawing(painter, layoutPage, nullptr);
    DrawPage(painter, layoutPage, nullptr, nullptr);
    painter.EndPaint();
    InkOf(image, page);
    return page;
}

}  // namespace omrpages
