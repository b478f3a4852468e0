// The image document's editing commands: one undo step, invert, the rotations and deskew, Convert
// To B/W, tools, pen, selection mode and line width, and lifting and cropping a rectangle.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "image/DibRotate.h"
#include "image/DibThreshold.h"
#include "image/views/ImageDialogs.h"
#include "image/views/ImageDoc.h"
#include "image/views/ImageStatus.h"
#include "image/views/PageRender.h"
#include "platform/core/Clipboard.h"
#include "platform/qt/CmdTarget.h"

namespace {

// A null page counts as not bilevel, so callers that must tell a missing page from a grey one test
// the pointer themselves.
bool IsBilevelPage(const TDibImage* page) { return page != nullptr && GetDibBitCount(page) == 1; }

}  // namespace

// The update handlers decide from the document's state when they run whether an item is enabled or
// checked. The lambdas hold this document's pointer, so the registrations must not be run after it
// is destroyed.
void CImageDoc::RegisterEditCommands() {
    OnCommand(kCmdUndo, [this]() { OnUndo(); });
    OnUpdateCommand(kCmdUndo, [this](CCmdUI& ui) { ui.Enable(HasUndo()); });
    OnCommand(kCmdRedo, [this]() { OnRedo(); });
    OnUpdateCommand(kCmdRedo, [this](CCmdUI& ui) { ui.Enable(HasRedo()); });
    // Greyed out while an image floats: a clipped rotation of a grey page ends in CropToRect,
    // which would put the floating image in the page's place.
    const auto noFloating = [this](CCmdUI& ui) { ui.Enable(m_floating == nullptr); };
    OnCommand(kCmdInvert, [this]() { OnInvert(); });
    OnUpdateCommand(kCmdInvert, noFloating);
    for (const int command : {kCmdRotateAny, kCmdRotateLeft, kCmdRotateRight}) {
        OnCommand(command, [this, command]() { OnRotate(command); });
        OnUpdateCommand(command, noFloating);
    }
    OnCommand(kCmdConvertToBW, [this]() { OnConvertToBW(); });
    // The current page alone decides: with a bilevel page shown the command is off, even if other
    // pages are not bilevel.
    OnUpdateCommand(kCmdConvertToBW, [this](CCmdUI& ui) { ui.Enable(GetCurrentPage() != nullptr && !IsCurrentPageBilevel()); });
    // Ids 370 to 375 map to tools 0 to 5, so a new tool must keep the numbering without gaps. The
    // loop variables are captured by value because the handlers run long after the loop has ended.
    for (int tool = kToolNone; tool <= kToolZoom; ++tool) {
        const int command = kCmdToolBase + tool;
        OnCommand(command, [this, command]() { OnSelectTool(command); });
        OnUpdateCommand(command, [this, tool](CCmdUI& ui) { ui.SetCheck(m_tool == tool); });
    }
    OnCommand(kCmdPenBlack, [this]() { SetPenColour(kPenBlack); });
    OnUpdateCommand(kCmdPenBlack, [this](CCmdUI& ui) { ui.SetCheck(m_penColour == kPenBlack); });
    OnCommand(kCmdPenWhite, [this]() { SetPenColour(kPenWhite); });
    OnUpdateCommand(kCmdPenWhite, [this](CCmdUI& ui) { ui.SetCheck(m_penColour == kPenWhite); });
    // XOR with 0xFFFFFF swaps black and white: 0x000000 becomes 0xFFFFFF and the next toggle
    // brings it back.
    OnCommand(kCmdPenToggle, [this]() { SetPenColour(m_penColour ^ 0xFFFFFF); });
    OnUpdateCommand(kCmdPenToggle, [this](CCmdUI& ui) { ui.SetCheck(m_penColour != kPenBlack); });
    OnCommand(kCmdSelectionTransparent, [this]() { SetSelectionMode(kTransparent); });
    // Both selection modes are offered on a bilevel page only, since CommitFloating draws opaquely
    // on any other page whatever the mode is.
    OnUpdateCommand(kCmdSelectionTransparent, [this](CCmdUI& ui) {
        ui.Enable(IsCurrentPageBilevel());
        ui.SetCheck(m_selectionMode == kTransparent);
    });
    OnCommand(kCmdSelectionOpaque, [this]() { SetSelectionMode(kOpaque); });
    OnUpdateCommand(kCmdSelectionOpaque, [this](CCmdUI& ui) {
        ui.Enable(IsCurrentPageBilevel());
        ui.SetCheck(m_selectionMode == kOpaque);
    });
    // Eleven widths give the ids 950 to 960. The check mark compares widths and not indexes, so a
    // stored width that is not in the table checks no item.
    for (int i = 0; i < int(std::size(kLineWidths)); ++i) {
        const int command = kCmdLineWidthBase + i;
        OnCommand(command, [this, command]() { OnLineWidth(command); });
        OnUpdateCommand(command, [this, i](CCmdUI& ui) { ui.SetCheck(m_lineWidth == kLineWidths[i]); });
    }
}

// Both old copies are freed before the new one is made, so a failed copy leaves nothing to undo or
// redo rather than a step that belongs to an earlier edit. Call it before changing the page, since
// it copies the page as it is now.
bool CImageDoc::SaveUndo() {
    m_redo.reset();
    m_undo.reset();
    const TDibImage* page = GetCurrentPage();
    if (page == nullptr) return false;
    std::unique_ptr<TDibImage> copy = NewDibImage();
    // CopyDibImage reports success as 0; a partial copy is freed on return and does not reach
    // m_undo.
    if (copy == nullptr || CopyDibImage(copy.get(), page) != 0) return false;
    m_undo = std::move(copy);
    return true;
}

void CImageDoc::OnUndo() {
    TDibSlot* slot = GetCurrentPageSlot();
    if (slot == nullptr || m_undo == nullptr) return;
    // The edited page must move to m_redo before the old one takes the slot, or the assignment
    // would free it. The moves also leave m_undo null, so after an undo there is a redo copy and
    // no second undo.
    m_redo = std::move(*slot);
    *slot = std::move(m_undo);
    UpdateAllViews(nullptr);
}

void CImageDoc::OnRedo() {
    TDibSlot* slot = GetCurrentPageSlot();
    if (slot == nullptr || m_redo == nullptr) return;
    // The mirror of OnUndo: the page goes back to m_undo and m_redo ends up null, so the two
    // commands can alternate without copying any pixels.
    m_undo = std::move(*slot);
    *slot = std::move(m_redo);
    UpdateAllViews(nullptr);
}

void CImageDoc::OnInvert() {
    TDibImage* page = GetCurrentPage();
    if (page == nullptr) return;
    CBusyStatus busy;
    SaveUndo();  // without memory for the copy the page is still inverted, only not undoably
    // Inversion works in place, and the document counts as modified only when it succeeds.
    if (InvertDibImage(page) == 0) {
        SetModifiedFlag(true);
        UpdateAllViews(nullptr);
    }
    FallBackTool();
}

void CImageDoc::OnRotate(int command) {
    const TDibImage* page = GetCurrentPage();
    if (page == nullptr) return;
    double angle = 0;
    bool expand = true;
    const bool bilevel = IsBilevelPage(page);
    if (command == kCmdRotateAny) {
        CRotateDlg dialog;
        if (dialog.DoModal() != IDOK) return;
        // Fractions are cut towards zero: 12.7 turns by 12 degrees, and 0.9 becomes 0 and ends the
        // command below, before an undo copy is taken.
        angle = std::trunc(dialog.GetAngle());
        expand = dialog.GetMode() == CRotateDlg::kModeExpand;
    } else {
        // A bilevel page's angle goes to the library as it is, a grey page's negated: both kinds
        // turn the same way.
        const bool left = command == kCmdRotateLeft;
        // For a left turn a bilevel page gets 90, which RotateCurrentPage passes on unchanged; a
        // grey page gets -90, which it negates, so RotateDibImage sees 90 both times. A right turn
        // gives -90 in the same way.
        angle = (left == bilevel) ? 90 : -90;
        FallBackTool();
    }
    if (angle == 0) return;
    CBusyStatus busy;
    RotateCurrentPage(angle, expand, true);
}

// Bilevel and grey pages take different routes, and their angle signs differ. The expanded bilevel
// case and both grey cases use RotateDibImage, while clipping a bilevel page uses the shear
// rotation. With saveUndo false the caller has already taken the undo copy.
bool CImageDoc::RotateCurrentPage(double angle, bool expand, bool saveUndo) {
    TDibImage* page = GetCurrentPage();
    if (page == nullptr) return false;
    CBusyStatus busy;
    if (saveUndo) SaveUndo();
    bool ok = true;
    if (IsBilevelPage(page)) {
        if (expand) {
            ok = RotateDibImage(page, angle) == 0;
        } else {
            // The shear rotation works on set bits as black: the page is turned inside out around it.
            InvertDibImage(page);
            ShearRotateDib(page, -angle, 1);
            InvertDibImage(page);
        }
    } else {
        // The size is read before turning, because RotateDibImage changes the page in place and
        // the crop below needs the old measurements.
        const int width = GetDibWidth(page);
        const int height = GetDibHeight(page);
        ok = RotateDibImage(page, -angle) == 0;
        if (ok && !expand) {
            // Half the growth is cut from each side to keep the middle: a page 100 wide that
            // becomes 140 gives dx = 20 and keeps columns 20 to 119.
            const int dx = (GetDibWidth(page) - width) / 2;
            const int dy = (GetDibHeight(page) - height) / 2;
            // CropToRect puts a new image in the slot and frees the old one, so the page pointer
            // must not be used after this call. It gets false for saveUndo, or the half-turned
            // page would replace the undo copy.
            ok = CropToRect(dx, dy, width + dx, height + dy, false);
        }
    }
    SetModifiedFlag(true);
    UpdateAllViews(nullptr);
    return ok;
}

bool CImageDoc::DeskewByLine(int x1, int y1, int x2, int y2) {
    // A level line needs no turn, and an upright one would divide by zero in the slope below. The
    // views are still updated, although the page stays as it was.
    if (x1 == x2 || y1 == y2) {
        UpdateAllViews(nullptr);
        return false;
    }
    // The slope is the same whichever end was drawn first. A line from (100, 200) to (1100, 250)
    // gives atan(0.05), about 2.86 degrees.
    const double degrees = std::atan(double(y2 - y1) / double(x2 - x1)) * 180.0 / std::numbers::pi;
    // Unlike OnInvert, this gives up when the page cannot be copied. The rotation is then told not
    // to take a second copy.
    if (!SaveUndo()) return false;
    // The 2.86 degrees of the example become -357.14, and both clipping routes of
    // RotateCurrentPage negate that to 357.14, the same turn as -2.86.
    const bool ok = RotateCurrentPage(degrees - 360.0, false, false);
    SetModifiedFlag(true);
    UpdateAllViews(nullptr);
    return ok;
}

// Each round of the loop shows the dialog once: Preview swaps a converted page into the slot and
// asks again, OK converts for good, and anything else ends with the unconverted page back in
// place.
void CImageDoc::OnConvertToBW() {
    TDibSlot* slot = GetCurrentPageSlot();
    if (slot == nullptr || *slot == nullptr || IsBilevelPage(slot->get())) return;
    // The mask keeps the starting threshold within 0 to 255; later rounds start from the value
    // last set in the dialog.
    int threshold = ComputeAutoThreshold(slot->get()) & 0xFF;
    // While a preview is shown the unconverted page waits here.
    std::unique_ptr<TDibImage> unconverted;
    for (;;) {
        CThresholdDlg dialog;
        dialog.SetThreshold(threshold);
        if (GetPageCount() <= 1) dialog.HideAllPages();
        dialog.HideExplanation();
        const int result = dialog.DoModal();
        threshold = dialog.GetThreshold();
        const bool allPages = GetPageCount() > 1 && dialog.GetApplyToAllPages();
        const bool previewed = unconverted != nullptr;
        // The unconverted page goes back before the answer is looked at. Otherwise a second
        // preview would threshold the first one's black and white result, and SaveUndo would copy
        // the preview.
        if (previewed) *slot = std::move(unconverted);
        if (result == CThresholdDlg::kPreview) {
            CBusyStatus busy;
            std::unique_ptr<TDibImage> preview = NewDibImage();
            // The slot still holds the unconverted page here, so a failed preview loses nothing.
            if (preview == nullptr || BinarizeDib(preview.get(), slot->get(), threshold) != 0) return;
            unconverted = std::move(*slot);
            *slot = std::move(preview);
            UpdateAllViews(nullptr);
            continue;
        }
        if (result != IDOK) {
            if (previewed) UpdateAllViews(nullptr);
            return;
        }
        // Without an undo copy nothing is converted. The copy is of the current page.
        if (!SaveUndo()) return;
        CBusyStatus busy;
        const int current = m_current;
        // With three pages and all pages chosen this runs over indexes 0 to 2, otherwise over the
        // current index alone.
        for (int index = allPages ? 0 : current; index < (allPages ? GetPageCount() : current + 1); ++index) {
            TDibSlot& page = m_pages[size_t(index)];
            // Pages that are already bilevel are passed over, so a mixed document can be converted
            // in one go.
            if (IsBilevelPage(page.get())) continue;
            std::unique_ptr<TDibImage> bilevel = NewDibImage();
            if (bilevel == nullptr || BinarizeDib(bilevel.get(), page.get(), threshold) != 0) {
                // What was converted stays; the page that failed is shown.
                m_current = index;
                return;
            }
            page = std::move(bilevel);
        }
        m_current = current;
        SetModifiedFlag(true);
        UpdateAllViews(nullptr);
        FallBackTool();
        return;
    }
}

void CImageDoc::OnSelectTool(int command) {
    // Command 373 selects tool 3, the brush. There is no range check, so the id must be one of
    // those registered for the tools.
    m_tool = command - kCmdToolBase;
    UpdateAllViews(nullptr);
}

void CImageDoc::OnLineWidth(int command) {
    const int index = command - kCmdLineWidthBase;
    // The check keeps a foreign id from reading outside the table; id 956 has index 6 and sets
    // width 10.
    if (index < 0 || index >= int(std::size(kLineWidths))) return;
    m_lineWidth = kLineWidths[index];
    FallBackTool();
}

void CImageDoc::SetPenColour(uint32_t colour) {
    m_penColour = colour;
    FallBackTool();
}

void CImageDoc::SetSelectionMode(uint32_t mode) {
    m_selectionMode = mode;
    UpdateAllViews(nullptr);
}

// An image that was still floating is dropped without being drawn into the page; a caller that
// wants to keep it must call CommitFloating first.
bool CImageDoc::LiftSelection(int left, int top, int right, int bottom) {
    const TDibImage* page = GetCurrentPage();
    if (page == nullptr) return false;
    m_floating.reset();
    // The undo step is taken at the lift because EraseRect and CommitFloating take none: drawing
    // done with them afterwards is undone together, back to this page.
    SaveUndo();
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, GetDibWidth(page));
    bottom = std::min(bottom, GetDibHeight(page));
    // After clamping, -5 to 700 on a page 640 wide becomes 0 to 640. A rectangle wholly outside
    // the page turns empty or reversed here and leaves nothing floating.
    if (right > left && bottom > top) m_floating = CopyDibRect(page, left, top, right - left, bottom - top);
    SetModifiedFlag(true);
    UpdateAllViews(nullptr);
    return m_floating != nullptr;
}

bool CImageDoc::CropToRect(int left, int top, int right, int bottom, bool saveUndo) {
    TDibSlot* slot = GetCurrentPageSlot();
    if (slot == nullptr || *slot == nullptr || left == right || top == bottom) return false;
    if (saveUndo && !SaveUndo()) return false;
    // A floating image is taken over whole and the rectangle's position is then ignored, though an
    // empty rectangle has already been refused. The move also ends the floating state.
    std::unique_ptr<TDibImage> page = std::move(m_floating);
    if (page == nullptr) {
        const TDibImage* current = slot->get();
        left = std::max(left, 0);
        top = std::max(top, 0);
        right = std::min(right, GetDibWidth(current));
        bottom = std::min(bottom, GetDibHeight(current));
        if (right > left && bottom > top) page = CopyDibRect(current, left, top, right - left, bottom - top);
        if (page == nullptr) return false;
    }
    *slot = std::move(page);
    SetModifiedFlag(true);
    UpdateAllViews(nullptr);
    return true;
}

bool CImageDoc::DropFloating() {
    if (m_floating == nullptr) return false;
    m_floating.reset();
    UpdateAllViews(nullptr);
    return true;
}

// The shared path of all drawing: the page is rendered to a QImage, painted on and converted back.
// The slot is assigned last, so a failure on the way leaves the page as it was. Callers that want
// the change undoable call SaveUndo first.
bool CImageDoc::DrawOnPage(const std::function<void(QPainter&)>& draw) {
    TDibSlot* slot = GetCurrentPageSlot();
    if (slot == nullptr || *slot == nullptr) return false;
    QImage drawing = RenderPageForDrawing(slot->get());
    if (drawing.isNull()) return false;
    {
        // The inner block ends the painter before the image is converted; QPainter must be
        // finished with its device before the pixels are read.
        QPainter painter(&drawing);
        draw(painter);
    }
    // The old page is passed along as the model for the new one's depth.
    std::unique_ptr<TDibImage> page = PageFromDrawing(drawing, slot->get());
    if (page == nullptr) return false;
    *slot = std::move(page);
    SetModifiedFlag(true);
    UpdateAllViews(nullptr);
    return true;
}

namespace {

QPen SolidPen(int width, uint32_t colour) {
    // Colour is reduced to two values: 0 draws black and any other colour white, so 0x0000FF also
    // draws white.
    const int grey = colour == 0 ? 0 : 255;
    return QPen(QColor(grey, grey, grey), std::max(width, 1), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

}  // namespace

bool CImageDoc::EraseRect(int left, int top, int right, int bottom) {
    if (right <= left || bottom <= top) return false;
    // QRect takes a width and height, so 10 to 20 fills columns 10 to 19 and leaves column 20
    // alone.
    return DrawOnPage([&](QPainter& painter) { painter.fillRect(QRect(left, top, right - left, bottom - top), Qt::white); });
}

bool CImageDoc::DrawLineOnPage(int x1, int y1, int x2, int y2, int width, uint32_t colour) {
    return DrawOnPage([&](QPainter& painter) {
        painter.setPen(SolidPen(width, colour));
        painter.drawLine(x1, y1, x2, y2);
    });
}

// The points are joined by separate lines, so the pen's round caps are what closes the corners
// between them.
bool CImageDoc::DrawStrokeOnPage(const std::vector<std::pair<int, int>>& points, int width, uint32_t colour) {
    if (points.empty()) return false;
    return DrawOnPage([&](QPainter& painter) {
        painter.setPen(SolidPen(width, colour));
        // A click without movement gives one point and no line, so it is drawn as a dot as wide as
        // the pen; the loop then does not run.
        if (points.size() == 1) painter.drawPoint(points[0].first, points[0].second);
        for (size_t i = 1; i < points.size(); ++i)
            painter.drawLine(points[i - 1].first, points[i - 1].second, points[i].first, points[i].second);
    });
}

bool CImageDoc::CommitFloating(int x, int y) {
    if (m_floating == nullptr) return false;
    const QImage floating = RenderPageForDrawing(m_floating.get());
    // Transparent drawing needs a bilevel page; on a grey page the image replaces what lies under
    // it.
    const bool transparent = m_selectionMode == kTransparent && IsCurrentPageBilevel();
    const bool drawn = !floating.isNull() && DrawOnPage([&](QPainter& painter) {
        // Darken keeps the darker of page and image: on black and white, the AND of the two.
        painter.setCompositionMode(transparent ? QPainter::CompositionMode_Darken : QPainter::CompositionMode_Source);
        painter.drawImage(x, y, floating);
    });
    // The image is dropped even when drawing failed, so a false result does not mean that it can
    // be committed again. DrawOnPage updated the views while it still floated, hence the second
    // update.
    m_floating.reset();
    UpdateAllViews(nullptr);
    return drawn;
}

namespace {

// The largest picture taken from the clipboard: as large as a page the library holds.
constexpr size_t kMaxClipboardBytes = size_t(kMaxDibBlockBytes);

// The picture another program or this one left on the clipboard, in the first of the formats it
// offers; empty when none.
QImage ClipboardPicture() {
    const IClipboard* clipboard = QvGetClipboard();
    if (clipboard == nullptr) return {};
    std::vector<uint8_t> bytes;
    for (const char* format : {CImageDoc::kClipboardBmp, CImageDoc::kClipboardPng}) {
        // Missing, empty and oversized data all move on to the next format, as does data that
        // fails to load, so a bad BMP does not hide a usable PNG.
        if (!clipboard->Get(format, bytes) || bytes.empty() || bytes.size() > kMaxClipboardBytes) continue;
        QImage picture;
        if (picture.loadFromData(bytes.data(), int(bytes.size()))) return picture;
    }
    return {};
}

}  // namespace

// This tests for data in either format without decoding it, so a paste can still fail after a true
// result.
bool CImageDoc::ClipboardHoldsPicture() {
    const IClipboard* clipboard = QvGetClipboard();
    std::vector<uint8_t> bytes;
    return clipboard != nullptr && (clipboard->Get(kClipboardBmp, bytes) || clipboard->Get(kClipboardPng, bytes));
}

bool CImageDoc::CopyToClipboard(int left, int top, int right, int bottom) {
    const TDibImage* page = GetCurrentPage();
    IClipboard* clipboard = QvGetClipboard();
    // The rectangle must not be empty even when a floating image is copied in its place.
    if (page == nullptr || clipboard == nullptr || left == right || top == bottom) return false;
    std::unique_ptr<TDibImage> piece;
    // image points either to the floating image, which stays with the document, or to the copy
    // owned by piece, which must live until the picture is rendered.
    const TDibImage* image = m_floating.get();
    if (image == nullptr) {
        left = std::max(left, 0);
        top = std::max(top, 0);
        right = std::min(right, GetDibWidth(page));
        bottom = std::min(bottom, GetDibHeight(page));
        if (right <= left || bottom <= top) return false;
        piece = CopyDibRect(page, left, top, right - left, bottom - top);
        image = piece.get();
    }
    const QImage picture = RenderPageForDrawing(image);
    if (picture.isNull()) return false;
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    // A 1-bit page goes as a black and white picture, a grey one as grey.
    const QImage out = GetDibBitCount(image) == 1 ? picture.convertToFormat(QImage::Format_Mono) : picture;
    if (!out.save(&buffer, "BMP")) return false;
    clipboard->Put(kClipboardBmp, std::vector<uint8_t>(bmp.begin(), bmp.end()), {});
    return true;
}

bool CImageDoc::PasteFromClipboard() {
    // The old floating image goes first, undrawn, so it is lost even when the clipboard turns out
    // to hold no picture. The views are updated for this drop and not again once the new image is
    // in place.
    m_floating.reset();
    UpdateAllViews(nullptr);
    const TDibImage* page = GetCurrentPage();
    if (page == nullptr) return false;
    const QImage picture = ClipboardPicture();
    if (picture.isNull()) return false;
    // The picture takes the page's depth: black and white on a 1-bit page, grey on any other.
    std::unique_ptr<TDibImage> floating = PageFromDrawing(picture.convertToFormat(QImage::Format_Grayscale8), page);
    if (floating == nullptr) return false;
    m_floating = std::move(floating);
    // The Selection tool is set directly, without the view update that OnSelectTool makes.
    m_tool = kToolSelection;
    return true;
}
