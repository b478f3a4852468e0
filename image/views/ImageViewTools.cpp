// The image view's pointer tools: the selection with its floating image, lines, brush strokes, the
// deskew line and the zoom clicks; and the selection commands.
#include <QCursor>
#include <QColor>
#include <QPainter>
#include <QPen>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "image/views/ImageDoc.h"
#include "image/views/ImageStatus.h"
#include "image/views/ImageView.h"
#include "image/views/PageRender.h"
#include "platform/core/MessageBox.h"

namespace {

// Shown by OnPaste when the paste fails although the clipboard does hold a picture.
constexpr const char* kCannotPaste = "The clipboard holds a picture that cannot be read; nothing was pasted.";

}  // namespace

// Turns a view coordinate into an image coordinate at the current zoom, with the fraction dropped:
// at 25 %, 10 becomes 40; at 400 %, 7 becomes 1. The product is taken in 64 bits so that a large
// coordinate does not overflow before the division. The zoom percentage must not be zero.
int CImageView::ToImage(int value) const { return int(int64_t(value) * 100 / GetZoomPercent()); }

QRect CImageView::ToImage(const QRect& rect) const {
    // QRect holds its last column and row, so the past-last edges are converted and then stepped
    // back by one. At 25 %, columns 0 to 9 become 0 to 39; converting 9 directly would end at 36
    // and lose three columns. At 400 %, columns 0 to 2 cover no whole image pixel and give an
    // empty width.
    QRect image(QPoint(ToImage(rect.left()), ToImage(rect.top())), QPoint(ToImage(rect.right() + 1) - 1, ToImage(rect.bottom() + 1) - 1));
    // An edge on or past the zoomed page's edge is the page's own edge: the zoom's rounding leaves
    // out none of the page's last columns and rows.
    const CImageDoc* document = GetImageDocument();
    const TDibImage* page = document != nullptr ? document->GetCurrentPage() : nullptr;
    const QRect zoomed = GetZoomedImageRect();
    if (page != nullptr && !zoomed.isEmpty()) {
        // With a page 1003 pixels wide shown 250 wide at 25 %, the plain conversion ends at column
        // 999; this moves the end to 1002. The maximum only ever widens the result, so a rectangle
        // reaching past the page is not cut back here.
        if (rect.right() + 1 >= zoomed.width()) image.setRight(std::max(image.right(), GetDibWidth(page) - 1));
        if (rect.bottom() + 1 >= zoomed.height()) image.setBottom(std::max(image.bottom(), GetDibHeight(page) - 1));
    }
    return image;
}

// The frame as a QRect. The drag is ended on a copy, so painting and the status bar can read the
// frame in mid-drag while m_tracker goes on dragging. The tracker's right and bottom are past-last
// edges, hence the minus one; an empty tracker gives a null rectangle.
QRect CImageView::NormalisedTracker() const {
    TImageTracker copy = m_tracker;
    copy.EndDrag(true);
    return copy.IsEmpty() ? QRect() : QRect(QPoint(copy.left, copy.top), QPoint(copy.right - 1, copy.bottom - 1));
}

// Keeps m_floatingImage, the zoomed picture that PaintTools draws, in step with the document's
// floating image. It depends on the zoom, so it has to be built again when either changes. With
// nothing floating it becomes a null image, which PaintTools takes to mean a plain frame.
void CImageView::RenderFloatingImage() {
    const CImageDoc* document = GetImageDocument();
    const TDibImage* floating = document != nullptr ? document->GetFloatingImage() : nullptr;
    if (floating == nullptr) {
        m_floatingImage = QImage();
        return;
    }
    const int percent = GetZoomPercent();
    // At least one pixel each way: an image 3 pixels wide at 10 % would otherwise come to width 0,
    // which RenderPageScaled answers with a null image.
    m_floatingImage = RenderPageScaled(floating, std::max(int(int64_t(GetDibWidth(floating)) * percent / 100), 1),
                                       std::max(int(int64_t(GetDibHeight(floating)) * percent / 100), 1));
}

// Makes the pixels inside the frame float. An image that floats already is kept and not lifted
// again. With erase the page loses the pixels, so the drag moves them; without it the page keeps
// them and the drag makes a copy.
bool CImageView::LiftFloating(bool erase) {
    CImageDoc* document = GetImageDocument();
    if (document == nullptr) return false;
    // The inside of the frame, in image pixels.
    const QRect inner = ToImage(QRect(QPoint(m_tracker.left + 1, m_tracker.top + 1), QPoint(m_tracker.right - 2, m_tracker.bottom - 2)));
    // The image position the drag starts from; OnPointerMove subtracts it to show how far the
    // floating image has gone.
    m_liftOrigin = inner.topLeft();
    if (document->GetFloatingImage() == nullptr &&
        !document->LiftSelection(inner.left(), inner.top(), inner.right() + 1, inner.bottom() + 1))
        return false;
    // Comes after the lift, because the erased pixels are the ones that were just picked up.
    if (erase) document->EraseRect(inner.left(), inner.top(), inner.right() + 1, inner.bottom() + 1);
    RenderFloatingImage();
    return true;
}

// Steps the zoom by one and keeps the clicked image point in the centre. OnPointerPress passes 1
// for the left button and -1 for the right.
void CImageView::Zoom(QPoint point, int step) {
    const int index = m_zoomIndex + step;
    // The right button stops at 10 %, the left at 400 %.
    if (index < 1 || index >= kZoomCount) return;
    CBusyStatus busy;
    // Taken before SetZoomIndex, because ToImage uses the current zoom and the click was made at
    // the old one.
    const int x = ToImage(point.x()), y = ToImage(point.y());
    SetZoomIndex(index);
    CenterOnPoint(x, y);
}

// Decides by button and by the part of the frame hit what a press starts. The left button moves
// the selected pixels, pulls a handle, or, outside the frame, puts a floating image down and
// begins a new frame. The right button drags a copy. Handles do nothing while an image floats, so
// its frame keeps its size. The caller has already checked that there is a document.
void CImageView::OnSelectionPress(Qt::MouseButton button, QPoint point) {
    CImageDoc* document = GetImageDocument();
    const bool floating = document->GetFloatingImage() != nullptr;
    const int hit = m_tracker.HitTest(point.x(), point.y());
    if (button == Qt::RightButton) {
        if (hit == TImageTracker::kMove) {
            // Lifted without erasing, so the page keeps its pixels. If an image floats already,
            // the right button just moves it.
            if (!floating) LiftFloating(false);
            m_tracker.BeginDrag(point.x(), point.y(), TImageTracker::kMove, 0);
        } else if (!floating) {
            // The drag is begun, but OnPointerMove does not follow the right button while nothing
            // floats, so the frame stays as it was.
            m_tracker.BeginDrag(point.x(), point.y(), hit, 0);
        }
        return;
    }
    if (hit == TImageTracker::kNone) {
        if (floating) {
            CBusyStatus busy;
            // Worked out from the old frame, before BeginDrag below replaces it. The frame lies
            // one view pixel outside the picture, so the picture goes down at the inner corner.
            const QRect inner = ToImage(QRect(QPoint(m_tracker.left + 1, m_tracker.top + 1), QPoint(m_tracker.right - 2, m_tracker.bottom - 2)));
            document->CommitFloating(inner.left(), inner.top());
            m_floatingImage = QImage();
        }
        document->UpdateAllViews(nullptr);
        m_tracker.BeginDrag(point.x(), point.y(), TImageTracker::kNone, 0);
    } else if (hit == TImageTracker::kMove) {
        if (!floating) {
            CBusyStatus busy;
            LiftFloating(true);
        }
        m_tracker.BeginDrag(point.x(), point.y(), TImageTracker::kMove, 0);
    } else if (!floating) {
        m_tracker.BeginDrag(point.x(), point.y(), hit, 0);
    }
}

// Starts the current tool's action. Tools that drag leave the pressed button in m_dragButton, by
// which OnPointerMove and OnPointerRelease know the drag; the zoom tool acts at once and returns.
void CImageView::OnPointerPress(Qt::MouseButton button, QPoint point) {
    CImageDoc* document = GetImageDocument();
    if (document == nullptr || document->GetCurrentPage() == nullptr) return;
    if (button != Qt::LeftButton && button != Qt::RightButton) return;
    // A right press during a drag is ignored, so it cannot take over the drag button halfway.
    if (m_dragButton != Qt::NoButton && button == Qt::RightButton) return;
    setFocus();
    switch (document->GetTool()) {
    case CImageDoc::kToolSelection: OnSelectionPress(button, point); break;
    case CImageDoc::kToolBrush:
    case CImageDoc::kToolLine:
    case CImageDoc::kToolDeskew:
        if (button != Qt::LeftButton) return;
        // The stroke is kept in image pixels, ready for DrawStrokeOnPage, and starts with the
        // pressed point, so a click without movement still leaves one point.
        if (document->GetTool() == CImageDoc::kToolBrush) m_stroke.assign(1, {ToImage(point.x()), ToImage(point.y())});
        // The old frame is cleared first, so that the press starts a new line and does not work on
        // what the selection left behind.
        m_tracker.SetRect(0, 0, 0, 0);
        m_tracker.BeginDrag(point.x(), point.y(), TImageTracker::kNone, 0);
        break;
    case CImageDoc::kToolZoom: Zoom(point, button == Qt::LeftButton ? 1 : -1); return;
    default: return;
    }
    // Remembered only if a drag began. A press on a handle while an image floats starts none, and
    // the moves after it count as plain hovering.
    if (m_tracker.IsDragging()) m_dragButton = button;
    m_canvas->update();
}

// Follows the drag for as long as its button is held. Without a drag, or once the button is found
// to be up, the move only goes to OnPointerAt.
void CImageView::OnPointerMove(QPoint point, Qt::MouseButtons buttons) {
    CImageDoc* document = GetImageDocument();
    UpdateCursor(point);
    if (document == nullptr || m_dragButton == Qt::NoButton || !(buttons & m_dragButton)) {
        OnPointerAt(point);
        return;
    }
    const bool right = m_dragButton == Qt::RightButton;
    switch (document->GetTool()) {
    case CImageDoc::kToolSelection:
        if (document->GetFloatingImage() != nullptr) {
            m_tracker.DragTo(point.x(), point.y());
            ShowPositionStatus(ToImage(point.x()), ToImage(point.y()));
            // For a floating image the size fields show the distance moved: an inner corner lifted
            // at image column 40 and now at 55 shows 15. It is negative to the left and upwards.
            ShowSizeStatus(ToImage(m_tracker.left + 1) - m_liftOrigin.x(), ToImage(m_tracker.top + 1) - m_liftOrigin.y(), true);
        } else if (!right) {
            m_tracker.DragTo(point.x(), point.y());
            // Normalised, so that a frame drawn up or to the left still shows its top left corner
            // and a positive size.
            const QRect rect = NormalisedTracker();
            if (!rect.isEmpty()) {
                ShowPositionStatus(ToImage(rect.left()), ToImage(rect.top()));
                ShowSizeStatus(ToImage(rect.width()), ToImage(rect.height()), true);
            }
        }
        break;
    case CImageDoc::kToolBrush:
        if (right) break;
        m_tracker.DragTo(point.x(), point.y());
        // Each move adds a point; the release joins them on the page in one go, under a single
        // undo step.
        m_stroke.emplace_back(ToImage(point.x()), ToImage(point.y()));
        ShowPositionStatus(ToImage(point.x()), ToImage(point.y()));
        break;
    case CImageDoc::kToolLine:
    case CImageDoc::kToolDeskew:
        if (right) break;
        m_tracker.DragTo(point.x(), point.y());
        if (m_tracker.right > m_tracker.left && m_tracker.bottom > m_tracker.top) {
            ShowPositionStatus(ToImage(m_tracker.left), ToImage(m_tracker.top));
            ShowSizeStatus(ToImage(point.x()), ToImage(point.y()), true);
        }
        break;
    default: break;
    }
    m_canvas->update();
}

// Finishes the drag. Only the release of the button that began it counts. The line, brush and
// deskew tools change the page here and clear the tracker; the selection tool keeps its frame for
// the commands that follow.
void CImageView::OnPointerRelease(Qt::MouseButton button, QPoint point) {
    CImageDoc* document = GetImageDocument();
    if (document == nullptr || button != m_dragButton) return;
    m_dragButton = Qt::NoButton;
    if (button == Qt::RightButton) {
        // A copy dragged with the right button goes on floating after the release; a later left
        // press outside the frame puts it down.
        m_tracker.EndDrag(true);
        m_canvas->update();
        return;
    }
    // Takes in the release point, which may differ from the last move reported.
    m_tracker.DragTo(point.x(), point.y());
    switch (document->GetTool()) {
    case CImageDoc::kToolSelection:
        m_tracker.EndDrag(true);
        if (document->GetFloatingImage() == nullptr) {
            // Held to the page and one pixel around it.
            const QRect page = GetZoomedImageRect().adjusted(-1, -1, 1, 1);
            // The extra pixel lets the inside of the frame reach the page's edge. For a zoomed
            // page on columns 0 to 799 the frame is held to -1 and 801, so its border lies on -1
            // and 800 and its inside is 0 to 799. The frame of a floating image is not held, so it
            // may hang over the edge.
            m_tracker.SetRect(std::max(m_tracker.left, page.left()), std::max(m_tracker.top, page.top()),
                              std::min(m_tracker.right, page.right() + 1), std::min(m_tracker.bottom, page.bottom() + 1));
            if (!m_tracker.IsEmpty()) ShowPositionStatus(ToImage(m_tracker.left), ToImage(m_tracker.top));
        }
        break;
    case CImageDoc::kToolLine: {
        CBusyStatus busy;
        // The other tools end their drag with true; the line passes false, because its two ends
        // are read from the tracker just below.
        m_tracker.EndDrag(false);
        // The undo copy comes before the drawing; if it cannot be made, the page is left as it is.
        if (document->SaveUndo())
            document->DrawLineOnPage(ToImage(m_tracker.left), ToImage(m_tracker.top), ToImage(m_tracker.right),
                                     ToImage(m_tracker.bottom), document->GetLineWidth(), document->GetPenColor());
        m_tracker.SetRect(0, 0, 0, 0);
        break;
    }
    case CImageDoc::kToolBrush: {
        CBusyStatus busy;
        m_tracker.EndDrag(true);
        if (document->SaveUndo()) document->DrawStrokeOnPage(m_stroke, document->GetLineWidth(), document->GetPenColor());
        // Cleared whether or not the stroke was drawn, so that its points do not outlive the drag.
        m_stroke.clear();
        m_tracker.SetRect(0, 0, 0, 0);
        break;
    }
    case CImageDoc::kToolDeskew: {
        CBusyStatus busy;
        // Copied because the tracker is cleared before the line is used. The ends are passed in
        // view pixels, not image pixels as for the line tool; the zoom scales both directions
        // alike, so the slope is the same.
        const TImageTracker line = m_tracker;
        m_tracker.SetRect(0, 0, 0, 0);
        document->DeskewByLine(line.left, line.top, line.right, line.bottom);
        break;
    }
    default: m_tracker.EndDrag(true); break;
    }
    m_canvas->update();
}

// Draws the tool's passing marks over the page: the selection frame with its floating image, or
// the line or stroke being dragged. It changes neither the page nor the tracker.
void CImageView::PaintTools(QPainter& painter) const {
    const CImageDoc* document = GetImageDocument();
    if (document == nullptr) return;
    const bool selection = document->GetTool() == CImageDoc::kToolSelection;
    if (selection && !m_tracker.IsEmpty() && (m_tracker.IsDragging() || m_tracker.HasArea())) {
        const QRect frame = NormalisedTracker();
        if (!m_floatingImage.isNull()) {
            painter.save();
            // See-through pasting is shown only on bilevel pages; on others the floating image
            // covers what lies under it.
            const bool transparent = document->GetSelectionRop() == CImageDoc::kTransparent && document->IsCurrentPageBilevel();
            painter.fillRect(frame.adjusted(1, 1, -1, -1), Qt::white);
            if (transparent) {
                // The page is laid back over the white, and Darken then keeps the darker of the
                // two at each pixel: white in the floating image lets the page's black show, and
                // its own black stays black.
                painter.drawImage(frame.topLeft() + QPoint(1, 1), m_pageImage, frame.adjusted(1, 1, -1, -1));
                painter.setCompositionMode(QPainter::CompositionMode_Darken);
            }
            painter.drawImage(frame.topLeft() + QPoint(1, 1), m_floatingImage);
            painter.restore();
            // A solid frame marks a floating image, a dashed one a plain selection.
            painter.setPen(QPen(Qt::black, 0));
        } else {
            painter.setPen(QPen(Qt::black, 0, Qt::DashLine));
        }
        painter.setBrush(Qt::NoBrush);
        // A one-pixel pen draws the right and bottom sides one pixel beyond the rectangle's last
        // column and row, so the rectangle is made smaller by one to keep the border on the frame.
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
        return;
    }
    if (!m_tracker.IsDragging()) return;
    // The line width at the current zoom, rounded up and at least one pixel: width 3 at 25 % is
    // 0.75 and draws as 1, at 150 % it is 4.5 and draws as 5.
    const int width = std::max(1, int(std::ceil(document->GetLineWidth() * GetZoomPercent() / 100.0)));
    switch (document->GetTool()) {
    case CImageDoc::kToolLine:
        painter.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(m_tracker.left, m_tracker.top, m_tracker.right, m_tracker.bottom);
        break;
    case CImageDoc::kToolDeskew:
        painter.setPen(QPen(QColor(255, 0, 0), 1));
        painter.drawLine(m_tracker.left, m_tracker.top, m_tracker.right, m_tracker.bottom);
        break;
    case CImageDoc::kToolBrush: {
        const int grey = document->GetPenColor() == 0 ? 0 : 255;
        painter.setPen(QPen(QColor(grey, grey, grey), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const int percent = GetZoomPercent();
        // Starts at the second point, since each segment needs the one before it. The points are
        // image pixels and are scaled back to the view here.
        for (size_t i = 1; i < m_stroke.size(); ++i)
            painter.drawLine(m_stroke[i - 1].first * percent / 100, m_stroke[i - 1].second * percent / 100,
                             m_stroke[i].first * percent / 100, m_stroke[i].second * percent / 100);
        break;
    }
    default: break;
    }
}

// Shows what a press at this point would do. It runs on every move, dragging or not.
void CImageView::UpdateCursor(QPoint point) {
    const CImageDoc* document = GetImageDocument();
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (document != nullptr ? document->GetTool() : CImageDoc::kToolNone) {
    case CImageDoc::kToolSelection: {
        // Indexed by the tracker's hit code, so the order has to follow the tracker's constants; a
        // code outside the table leaves the arrow.
        static constexpr Qt::CursorShape kShapes[] = {Qt::ArrowCursor,    Qt::SizeAllCursor,  Qt::SizeHorCursor,
                                                      Qt::SizeHorCursor,  Qt::SizeVerCursor,  Qt::SizeVerCursor,
                                                      Qt::SizeFDiagCursor, Qt::SizeFDiagCursor, Qt::SizeBDiagCursor,
                                                      Qt::SizeBDiagCursor};
        const int hit = m_tracker.HitTest(point.x(), point.y());
        // While an image floats its handles are dead, so only the move cursor is offered.
        if (hit >= 0 && hit < int(std::size(kShapes)) && (hit == TImageTracker::kMove || document->GetFloatingImage() == nullptr))
            shape = kShapes[hit];
        break;
    }
    case CImageDoc::kToolLine:
    case CImageDoc::kToolBrush:
    case CImageDoc::kToolDeskew: shape = Qt::CrossCursor; break;
    case CImageDoc::kToolZoom: shape = Qt::PointingHandCursor; break;
    default: break;
    }
    m_canvas->setCursor(shape);
}

// Crops the page to the whole frame, border included. The rectangle is converted before the
// tracker is cleared, and the document is given past-last edges, hence the plus ones.
void CImageView::OnCrop() {
    CImageDoc* document = GetImageDocument();
    const QRect rect = NormalisedTracker();
    if (document == nullptr || rect.isEmpty()) return;
    CBusyStatus busy;
    const QRect image = ToImage(rect);
    m_tracker.SetRect(0, 0, 0, 0);
    m_floatingImage = QImage();
    document->CropToRect(image.left(), image.top(), image.right() + 1, image.bottom() + 1, true);
}

void CImageView::OnCopy() {
    CImageDoc* document = GetImageDocument();
    if (document == nullptr || m_tracker.IsEmpty() || document->GetTool() != CImageDoc::kToolSelection) return;
    CBusyStatus busy;
    // Ends any drag still going on, so that the frame being copied is settled.
    m_tracker.EndDrag(true);
    const QRect image = ToImage(NormalisedTracker());
    document->CopyToClipboard(image.left(), image.top(), image.right() + 1, image.bottom() + 1);
}

void CImageView::OnCut() { CutOrDelete(true); }

void CImageView::OnDeleteSelection() { CutOrDelete(false); }

// Pastes the clipboard's picture as a floating image and sets the frame round it. The undo copy is
// made first; without it nothing is pasted.
void CImageView::OnPaste() {
    CImageDoc* document = GetImageDocument();
    if (document == nullptr || document->GetCurrentPage() == nullptr) return;
    CBusyStatus busy;
    m_tracker.SetRect(0, 0, 0, 0);
    if (!document->SaveUndo()) return;
    if (!document->PasteFromClipboard()) {
        // Bytes under a picture's name that are no picture: said, not pasted.
        if (CImageDoc::ClipboardHoldsPicture()) QvMessageBox(0, kCannotPaste, qvmb::kIconWarning);
        m_canvas->update();
        return;
    }
    // At the top left corner of what is in sight, in its frame.
    const TDibImage* floating = document->GetFloatingImage();
    const QPoint at = GetScrollPosition();
    const int percent = GetZoomPercent();
    // The frame goes one pixel outside the picture, as elsewhere. Scrolled to column 100, a
    // picture 200 wide at 50 % covers columns 100 to 199, so left is 99 and right, past-last, is
    // 201.
    m_tracker.SetRect(at.x() - 1, at.y() - 1, at.x() + int(int64_t(GetDibWidth(floating)) * percent / 100) + 1,
                      at.y() + int(int64_t(GetDibHeight(floating)) * percent / 100) + 1);
    document->UpdateAllViews(nullptr);
}

// Shared by Cut and Delete, which differ only in the copy to the clipboard. A floating image is
// simply dropped; otherwise the page itself is erased, after an undo copy.
void CImageView::CutOrDelete(bool cut) {
    CImageDoc* document = GetImageDocument();
    if (document == nullptr || m_tracker.IsEmpty() || document->GetTool() != CImageDoc::kToolSelection) return;
    CBusyStatus busy;
    m_tracker.EndDrag(true);
    const QRect image = ToImage(NormalisedTracker());
    if (document->GetFloatingImage() != nullptr) {
        if (cut) document->CopyToClipboard(image.left(), image.top(), image.right() + 1, image.bottom() + 1);
        m_tracker.SetRect(0, 0, 0, 0);
        document->DropFloating();
    } else if (document->SaveUndo()) {
        // Copied before the erasing below, while the pixels are still on the page.
        if (cut) document->CopyToClipboard(image.left(), image.top(), image.right() + 1, image.bottom() + 1);
        // The inside of the frame goes, one view pixel in from each side.
        const QRect inner = ToImage(QRect(QPoint(m_tracker.left + 1, m_tracker.top + 1), QPoint(m_tracker.right - 2, m_tracker.bottom - 2)));
        m_tracker.SetRect(0, 0, 0, 0);
        document->EraseRect(inner.left(), inner.top(), inner.right() + 1, inner.bottom() + 1);
    }
    document->SetModifiedFlag(true);
    m_canvas->update();
}

// Frames the whole page by playing a drag from its corner to its far edges. The tool is set first,
// because the frame is shown and used only under the selection tool.
void CImageView::OnSelectAll() {
    CImageDoc* document = GetImageDocument();
    if (document == nullptr || document->GetCurrentPage() == nullptr) return;
    document->SetToolAndUpdate(CImageDoc::kToolSelection);
    const QRect page = GetZoomedImageRect();
    m_tracker.BeginDrag(0, 0, TImageTracker::kNone, 0);
    m_tracker.DragTo(page.width(), page.height());
    m_tracker.EndDrag(true);
    m_canvas->update();
}

// Gives up whatever drag is under way. With m_dragButton cleared, further moves count as hovering
// and the coming release is ignored; the collected stroke is thrown away undrawn.
void CImageView::OnCancelSelection() {
    if (!m_tracker.IsEmpty()) {
        m_tracker.EndDrag(true);
        m_tracker.SetRect(0, 0, 0, 0);
    }
    m_dragButton = Qt::NoButton;
    m_stroke.clear();
    OnUpdate(nullptr, 0, nullptr);
}

// Throws the selection away; a floating image is dropped, not put down on the page. The picture,
// the document's image and the frame go together, because painting looks at the first and the
// pointer code at the second.
void CImageView::ResetSelection() {
    m_floatingImage = QImage();
    if (CImageDoc* document = GetImageDocument()) document->DropFloating();
    m_tracker.SetRect(0, 0, 0, 0);
    m_canvas->update();
}
