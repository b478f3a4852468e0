/*
 * Shows the current page of an image document at a chosen zoom, and prints the document or writes
 * it as a PDF. A change of zoom ends in OnUpdate, which renders the page into an image; the canvas
 * then copies from that image and hands mouse events back to the view. Printing and PDF share
 * PrintPages, which renders the pages afresh for the device. The tracker and the document's
 * floating image belong together: OnUpdate drops the floating image once the selection is gone.
 */
#include "image/views/ImageView.h"

#include <QBuffer>
#include <QDialog>
#include <QFrame>
#include <QMarginsF>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QSizeF>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "image/views/ImageDoc.h"
#include "image/views/ImageStatus.h"
#include "image/views/PageRender.h"
#include "platform/core/Files.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/qt/FileDialog.h"
#include "platform/qt/WinApp.h"

namespace {

constexpr unsigned kIdsPageStatus = 24695;
constexpr unsigned kIdsPrintFailed = 63642;
constexpr unsigned kIdsPdfNotWritten = 63643;
// The most bytes the zoomed page may take: beyond it the zoom steps down.
constexpr int64_t kMaxZoomedBytes = int64_t(256) << 20;

}  // namespace

// The surface the page is drawn on, as large as the zoomed page, inside the view's scroll area.
class CImageCanvas : public QWidget {
public:
    // Tracking delivers moves with no button held. The canvas takes no focus, so keys go to the
    // view, and it is declared opaque, so Qt does not clear it before painting.
    explicit CImageCanvas(CImageView& view) : m_view(view) {
        setMouseTracking(true);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        const QImage& page = m_view.GetPageImage();
        // The image already has the zoom, so the exposed part is copied one to one, from and to
        // the same rectangle.
        if (!page.isNull()) painter.drawImage(event->rect(), page, event->rect());
        m_view.PaintTools(painter);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        m_view.OnPointerMove(event->position().toPoint(), event->buttons());
    }
    void mousePressEvent(QMouseEvent* event) override {
        m_view.OnPointerPress(event->button(), event->position().toPoint());
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        m_view.OnPointerRelease(event->button(), event->position().toPoint());
    }

private:
    CImageView& m_view;
};

CImageView::CImageView() {
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Beside and below a page smaller than the window: the workspace colour.
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_canvas = new CImageCanvas(*this);
    m_canvas->resize(0, 0);
    m_scroll->setWidget(m_canvas);
    layout->addWidget(m_scroll);
    // Commands 40270 to 40281 map to zoom indexes 0 to 11; i is captured by value because the
    // handlers outlive the loop.
    for (int i = 0; i < kZoomCount; ++i) {
        OnCommand(kCmdZoomFirst + i, [this, i]() { SetZoomIndex(i); });
        OnUpdateCommand(kCmdZoomFirst + i, [this, i](CCmdUI& ui) {
            ui.Enable(true);
            ui.SetCheck(m_zoomIndex == i);
        });
    }
    for (int id = kCmdZoomOtherFirst; id <= kCmdZoomOtherLast; ++id) {
        OnCommand(id, []() {});
        OnUpdateCommand(id, [](CCmdUI& ui) { ui.Enable(false); });
    }
    OnCommand(kCmdRecognize, [this]() { OnRecognize(); });
    const auto selected = [this](CCmdUI& ui) {
        const CImageDoc* document = GetImageDocument();
        ui.Enable(document != nullptr && document->GetTool() == CImageDoc::kToolSelection && !NormalisedTracker().isEmpty());
    };
    OnCommand(kCmdCrop, [this]() { OnCrop(); });
    OnUpdateCommand(kCmdCrop, selected);
    OnCommand(kCmdCopy, [this]() { OnCopy(); });
    OnUpdateCommand(kCmdCopy, selected);
    OnCommand(kCmdCut, [this]() { OnCut(); });
    OnUpdateCommand(kCmdCut, selected);
    OnCommand(kCmdPaste, [this]() { OnPaste(); });
    OnUpdateCommand(kCmdPaste, [](CCmdUI& ui) { ui.Enable(CImageDoc::ClipboardHoldsPicture()); });
    OnCommand(kCmdDelete, [this]() { OnDeleteSelection(); });
    OnUpdateCommand(kCmdDelete, [](CCmdUI& ui) { ui.Enable(true); });
    OnCommand(kCmdSelectAll, [this]() { OnSelectAll(); });
    OnUpdateCommand(kCmdSelectAll, [](CCmdUI& ui) { ui.Enable(true); });
    OnCommand(kCmdCancel, [this]() { OnCancelSelection(); });
    OnCommand(kCmdFilePrint, [this]() { OnFilePrint(); });
    OnCommand(kCmdSaveAsPdf, [this]() { OnSaveAsPdf(); });
}

CImageView::~CImageView() = default;

CImageDoc* CImageView::GetImageDocument() const { return dynamic_cast<CImageDoc*>(GetDocument()); }

// The product is taken in 64 bits and truncated: a page 2550 wide at 33% gives 84150 / 100 = 841.
QRect CImageView::GetZoomedImageRect() const {
    CImageDoc* document = GetImageDocument();
    const TDibImage* page = document != nullptr ? document->GetCurrentPage() : nullptr;
    if (page == nullptr) return {};
    const int percent = GetZoomPercent();
    return QRect(0, 0, int(int64_t(GetDibWidth(page)) * percent / 100), int(int64_t(GetDibHeight(page)) * percent / 100));
}

QPoint CImageView::GetScrollPosition() const {
    return QPoint(m_scroll->horizontalScrollBar()->value(), m_scroll->verticalScrollBar()->value());
}

void CImageView::SetZoomIndex(int index) {
    if (index < 0 || index >= kZoomCount) return;
    m_zoomIndex = index;
    if (CDocument* document = GetDocument()) document->UpdateAllViews(nullptr);
    else OnUpdate(nullptr, 0, nullptr);
}

void CImageView::OnInitialUpdate() {
    CView::OnInitialUpdate();
    setFocus();
}

void CImageView::OnUpdate(CView*, long, void*) {
    CImageDoc* document = GetImageDocument();
    const TDibImage* page = document != nullptr ? document->GetCurrentPage() : nullptr;
    if (page == nullptr) return;
    // Another tool, or Escape, lets go of a floating selection without drawing it.
    if (document->GetTool() != CImageDoc::kToolSelection && !m_tracker.IsDragging()) m_tracker.SetRect(0, 0, 0, 0);
    // The document holds the floating image, but its place is the tracker's rectangle; with that
    // empty there is nowhere to put it. A drag in progress is spared, since its rectangle may
    // start as a single point.
    if (document->GetFloatingImage() != nullptr && m_tracker.IsEmpty() && !m_tracker.IsDragging()) document->DropFloating();
    QRect zoomed = GetZoomedImageRect();
    // A zoomed page too large to hold: one level less, down to the smallest.
    const int bits = GetDibBitCount(page) == 1 ? 1 : 8;
    // Pages that are not 1-bit are counted at 8 bits a pixel. A 5100 x 6600 grey page at 400%
    // needs 20400 x 26400 = 538560000 bytes, over the limit of 268435456, so it drops to 200% with
    // 134640000; a 1-bit page needs 67320000 and stays at 400%.
    while (m_zoomIndex > 0 && int64_t(zoomed.width()) * zoomed.height() * bits / 8 > kMaxZoomedBytes) {
        --m_zoomIndex;
        zoomed = GetZoomedImageRect();
    }
    // Small pages can truncate to nothing, as 10 pixels at 8% give 0, so each side is held to at
    // least 1.
    m_pageImage = RenderPageScaled(page, std::max(zoomed.width(), 1), std::max(zoomed.height(), 1));
    // A null image means the rendering failed; smaller levels are tried until one works or index 0
    // is reached.
    while (m_pageImage.isNull() && m_zoomIndex > 0) {
        --m_zoomIndex;
        zoomed = GetZoomedImageRect();
        m_pageImage = RenderPageScaled(page, std::max(zoomed.width(), 1), std::max(zoomed.height(), 1));
    }
    // The canvas size sets the scroll range, so it must follow the image; one arrow step is a
    // hundredth of the page, at least 1 pixel.
    m_canvas->resize(m_pageImage.size());
    m_scroll->horizontalScrollBar()->setSingleStep(std::max(m_pageImage.width() / 100, 1));
    m_scroll->verticalScrollBar()->setSingleStep(std::max(m_pageImage.height() / 100, 1));
    // Comes after the zoom loops, because the floating image must be drawn at the level they
    // settled on.
    RenderFloatingImage();
    ShowStatus();
    m_canvas->update();
    update();
}

void CImageView::ShowStatus() {
    ShowZoomStatus();
    ShowPageStatus();
    if (CImageDoc* document = GetImageDocument(); document != nullptr && document->GetCurrentPage() != nullptr)
        ShowSizeStatus(GetDibWidth(document->GetCurrentPage()), GetDibHeight(document->GetCurrentPage()), false);
}

void CImageView::ShowZoomStatus() { SetImageStatusPane(qvimgstatus::kZoomPane, std::to_string(GetZoomPercent()) + "%"); }

void CImageView::ShowPageStatus() {
    CImageDoc* document = GetImageDocument();
    if (document == nullptr) return;
    char text[32];
    // The page index counts from 0 and the display from 1; snprintf cuts a long text to the 32
    // bytes.
    std::snprintf(text, sizeof text, QvLoadString(kIdsPageStatus).c_str(), document->GetCurrentPageIndex() + 1,
                  document->GetPageCount());
    SetImageStatusPane(qvimgstatus::kPagePane, text);
}

void CImageView::ShowPositionStatus(int x, int y) {
    SetImageStatusPane(qvimgstatus::kPositionPane, std::to_string(x) + "," + std::to_string(y));
}

void CImageView::ShowSizeStatus(int w, int h, bool absolute) {
    if (absolute) {
        w = std::abs(w);
        h = std::abs(h);
    }
    SetImageStatusPane(qvimgstatus::kSizePane, std::to_string(w) + "x" + std::to_string(h));
}

void CImageView::OnPointerAt(QPoint point) {
    // Back to image pixels, rounded toward zero: canvas x 100 at 33% gives 10000 / 33 = 303.
    const int percent = GetZoomPercent();
    ShowPositionStatus(point.x() * 100 / percent, point.y() * 100 / percent);
}

void CImageView::CenterOnPoint(int x, int y) {
    CImageDoc* document = GetImageDocument();
    if (document == nullptr || document->GetCurrentPage() == nullptr) return;
    const int percent = GetZoomPercent();
    const QSize client = m_scroll->viewport()->size();
    // The scroll bar holds the value to its range, so a point near an edge ends up off centre.
    // Image x 1000 at 50% is canvas x 500; in a window 800 wide the bar goes to 100.
    m_scroll->horizontalScrollBar()->setValue(int(int64_t(x) * percent / 100) - client.width() / 2);
    m_scroll->verticalScrollBar()->setValue(int(int64_t(y) * percent / 100) - client.height() / 2);
}

bool CImageView::OnCmdMsg(int id, CCmdUI* ui) {
    // While Recognize goes on to the application, the view lets it pass.
    if (id == kCmdRecognize && m_forwardingRecognize) return false;
    return CView::OnCmdMsg(id, ui);
}

void CImageView::OnRecognize() {
    CImageDoc* document = GetImageDocument();
    if (document == nullptr) return;
    document->SaveModified();
    // The path is handed over through shared state that is filled just for the length of this
    // call. It is read after SaveModified, so a name given while saving is the one used.
    RecognitionImagePath() = document->GetPathName();
    // Without this flag the command sent to the frame could come back to this view's own handler
    // and recurse.
    m_forwardingRecognize = true;
    CWinApp* app = CWinApp::Get();
    CMDIFrameWnd* frame = app != nullptr ? app->GetMainWnd() : nullptr;
    if (frame != nullptr) frame->ExecuteCommand(kCmdRecognize);
    else if (app != nullptr) app->OnCmdMsg(kCmdRecognize, nullptr);
    m_forwardingRecognize = false;
    RecognitionImagePath().clear();
}

QRect CImageView::FitPageRect(QSize page, QRect printable) {
    if (page.isEmpty() || printable.isEmpty()) return {};
    // Relatively wider than the page: the page fills the height; otherwise the width.
    QSize fitted;
    // Cross-multiplied so no fraction is lost: page 2550 x 3300 on 2400 x 3000 compares 7920000
    // with 7650000, so the height is filled, the width is 2550 * 3000 / 3300 = 2318, and x moves
    // in by (2400 - 2318) / 2 = 41.
    if (int64_t(printable.width()) * page.height() > int64_t(printable.height()) * page.width())
        fitted = QSize(int(int64_t(page.width()) * printable.height() / page.height()), printable.height());
    else
        fitted = QSize(printable.width(), int(int64_t(page.height()) * printable.width() / page.width()));
    return QRect(printable.x() + (printable.width() - fitted.width()) / 2,
                 printable.y() + (printable.height() - fitted.height()) / 2, fitted.width(), fitted.height());
}

namespace {

// A sheet as large as the page at its resolution; letter when the resolution is not known.
QPageSize SheetOf(const TDibImage* page) {
    const int dpiX = page != nullptr ? GetDibXDpi(page) : 0;
    const int dpiY = page != nullptr ? GetDibYDpi(page) : 0;
    // A null page has dpi 0 and stops here before its size is asked.
    if (dpiX < 1 || dpiY < 1 || GetDibWidth(page) <= 0 || GetDibHeight(page) <= 0) return QPageSize(QPageSize::Letter);
    // A PDF sheet is at most 200 inches a side: a page whose resolution tag would make it larger
    // (a tag of 1 dpi) is taken at 300 dpi, and Letter holds a page still too large for that.
    constexpr double kMaxInches = 200.0;
    double width = double(GetDibWidth(page)) / dpiX;
    double height = double(GetDibHeight(page)) / dpiY;
    // 2550 pixels tagged 1 dpi would be 2550 inches; at 300 dpi they become 8.5. Both sides are
    // recomputed even when one alone is too large.
    if (width > kMaxInches || height > kMaxInches) {
        width = GetDibWidth(page) / 300.0;
        height = GetDibHeight(page) / 300.0;
        if (width > kMaxInches || height > kMaxInches) return QPageSize(QPageSize::Letter);
    }
    // Points are 1/72 inch: 2550 x 3300 at 300 dpi gives 612 x 792. ExactMatch keeps Qt from
    // replacing the size by a similar standard sheet.
    return QPageSize(QSizeF(width * 72.0, height * 72.0), QPageSize::Point, QString(), QPageSize::ExactMatch);
}

}  // namespace

bool CImageView::PrintPages(QPagedPaintDevice& device, int from, int to, bool sheetPerPage) {
    CImageDoc* document = GetImageDocument();
    if (document == nullptr) return false;
    // A range wholly outside the document becomes empty here and fails; 0 to 99 on a 5-page
    // document becomes 1 to 5.
    from = std::max(from, 1);
    to = std::min(to, document->GetPageCount());
    if (from > to) return false;
    QPainter painter;
    bool ok = true;
    for (int number = from; number <= to && ok; ++number) {
        const TDibImage* page = document->GetPage(number - 1);
        if (sheetPerPage) {
            // The sheet size applies to the next page begun, so it is set before begin or newPage.
            // Margins are set once, before the first, so that a page can cover its whole sheet.
            if (!painter.isActive()) device.setPageMargins(QMarginsF(0, 0, 0, 0));
            device.setPageSize(SheetOf(page));
        }
        // The begin call already opens the first sheet; calling newPage for it too would leave a
        // blank one in front.
        if (painter.isActive()) ok = device.newPage();
        else ok = painter.begin(&device);
        // A page that cannot be drawn leaves its sheet empty.
        if (!ok || page == nullptr || GetDibWidth(page) <= 0 || GetDibHeight(page) <= 0) continue;
        const QRect place =
            FitPageRect(QSize(GetDibWidth(page), GetDibHeight(page)), QRect(0, 0, device.width(), device.height()));
        // Enlarged by the device, reduced here so that thin lines stay.
        const QImage drawn = RenderPageScaled(page, std::min(place.width(), GetDibWidth(page)),
                                              std::min(place.height(), GetDibHeight(page)));
        // A failed rendering ends the run, unlike a missing or empty page, which is skipped; the
        // painter is still closed below.
        if (drawn.isNull()) ok = false;
        else painter.drawImage(place, drawn);
    }
    if (painter.isActive()) painter.end();
    return ok;
}

void CImageView::OnFilePrint() {
    CImageDoc* document = GetImageDocument();
    if (document == nullptr || document->GetPageCount() < 1) return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setFromTo(1, document->GetPageCount());
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, document->GetPageCount());
    if (dialog.exec() != QDialog::Accepted) return;
    int from = printer.fromPage();
    int to = printer.toPage();
    // Qt gives 0 for both ends when no range was chosen, which means all pages.
    if (from == 0 && to == 0) {
        from = 1;
        to = document->GetPageCount();
    }
    if (!PrintPages(printer, from, to, false)) QvMessageBox(kIdsPrintFailed, {}, qvmb::kOk | qvmb::kIconError);
}

bool CImageView::WritePdf(const std::string& path) {
    CImageDoc* document = GetImageDocument();
    if (document == nullptr || document->GetPageCount() < 1) return false;
    // The PDF is built in memory and written only when complete, so a failed run leaves a file
    // already at the path untouched.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    bool ok = false;
    {
        // The writer lives in its own block so that it is finished with the buffer before the
        // bytes are read.
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("Quavertine"));
        writer.setResolution(300);
        ok = PrintPages(writer, 1, document->GetPageCount(), true);
    }
    const QByteArray& bytes = buffer.data();
    return ok && !bytes.isEmpty() && qv::WriteFileAtomically(path, bytes.constData(), size_t(bytes.size()));
}

void CImageView::OnSaveAsPdf() {
    CImageDoc* document = GetImageDocument();
    if (document == nullptr || document->GetPageCount() < 1) return;
    TFileDialogRequest request;
    request.save = true;
    request.defaultExtension = "pdf";
    std::string name = document->GetPathName();
    const size_t slash = name.find_last_of("/\\");
    const size_t dot = name.rfind('.');
    // The dot counts only after the last separator: scans.old/page keeps its name and becomes
    // scans.old/page.pdf, while scans/page.tif becomes scans/page.pdf.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
    request.initialPath = name.empty() ? std::string() : name + ".pdf";
    request.filters = {{"PDF File (*.pdf)", "*.pdf"}};
    if (!RunFileDialog(request) || request.chosen.empty()) return;
    if (!WritePdf(request.chosen.front())) QvMessageBox(kIdsPdfNotWritten, {}, qvmb::kOk | qvmb::kIconError);
}

void CImageView::keyPressEvent(QKeyEvent* event) {
    CImageDoc* document = GetImageDocument();
    if (document != nullptr && document->GetCurrentPage() != nullptr) {
        const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0;
        QScrollBar* horizontal = m_scroll->horizontalScrollBar();
        QScrollBar* vertical = m_scroll->verticalScrollBar();
        const auto scroll = [shift](QScrollBar* bar, int direction) {
            bar->setValue(bar->value() + direction * (shift ? bar->pageStep() : bar->singleStep()));
        };
        const bool keypad = (event->modifiers() & Qt::KeypadModifier) != 0;
        switch (event->key()) {
        case Qt::Key_Escape: OnCancelSelection(); break;
        case Qt::Key_Left: scroll(horizontal, -1); break;
        case Qt::Key_Right: scroll(horizontal, 1); break;
        case Qt::Key_Up: scroll(vertical, -1); break;
        case Qt::Key_Down: scroll(vertical, 1); break;
        case Qt::Key_Plus:
            if (keypad && m_zoomIndex < kZoomCount - 1) SetZoomIndex(m_zoomIndex + 1);
            break;
        case Qt::Key_Minus:
            if (keypad && m_zoomIndex > 0) SetZoomIndex(m_zoomIndex - 1);
            break;
        default: break;
        }
    }
    CView::keyPressEvent(event);
}

void CImageView::focusInEvent(QFocusEvent* event) {
    // Image windows share the main frame's one status bar, so the view taking focus writes its own
    // values again.
    ShowStatus();
    CView::focusInEvent(event);
}
