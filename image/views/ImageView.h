#pragma once

#include <QFocusEvent>
#include <QImage>
#include <QKeyEvent>
#include <QPoint>
#include <QRect>
#include <QScrollArea>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "image/views/ImageTracker.h"

#include "platform/qt/Frames.h"
#include "platform/qt/View.h"

class CImageDoc;
class QPagedPaintDevice;
class QPainter;

// The image window: a frame that holds one image view; the first document window fills the main
// window.
class CImageFrame : public CMDIChildWnd {
public:
    CImageFrame() { resize(900, 700); }
    bool MaximizeWhenFirst() const override { return true; }
};

// Shows the image document's current page at one of twelve zoom levels, scrolled, with page,
// position, size and zoom in the main frame's status bar; prints the pages or writes them as a PDF
// file; File > Recognize starts a recognition of the document's file.
class CImageView : public CView {
public:
    static constexpr int kZoomCount = 12;
    static constexpr std::array<int, kZoomCount> kZoomPercents{8, 10, 12, 14, 16, 20, 25, 33, 50, 100, 200, 400};
    static constexpr int kCmdZoomFirst = 40270;
    // 800%, 1600%, Fit page width, Fit page height: not served here.
    static constexpr int kCmdZoomOtherFirst = 40282;
    static constexpr int kCmdZoomOtherLast = 40285;
    static constexpr int kCmdRecognize = 32863;
    static constexpr int kCmdFilePrint = 57607;
    static constexpr int kCmdSaveAsPdf = 34106;
    static constexpr int kDefaultZoomIndex = 7;
    static constexpr int kCmdCrop = 32805;
    static constexpr int kCmdCopy = 57634;
    static constexpr int kCmdCut = 57635;
    static constexpr int kCmdPaste = 57637;
    static constexpr int kCmdDelete = 57632;
    static constexpr int kCmdSelectAll = 57642;
    // Escape.
    static constexpr int kCmdCancel = 2;

    CImageView();
    ~CImageView() override;

    CImageDoc* GetImageDocument() const;
    int GetZoomIndex() const { return m_zoomIndex; }
    int GetZoomPercent() const { return kZoomPercents[size_t(m_zoomIndex)]; }
    // Sets the zoom level and updates every view of the document.
    void SetZoomIndex(int index);
    // The page at the zoom, as drawn.
    const QImage& GetPageImage() const { return m_pageImage; }
    // The zoomed size of the current page: (0, 0, trunc(z × width), trunc(z × height)).
    QRect GetZoomedImageRect() const;
    QPoint GetScrollPosition() const;
    // Brings a point of the page (image pixels) to the middle of the window.
    void CenterOnPoint(int x, int y);
    QScrollArea* GetScrollArea() const { return m_scroll; }

    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, long hint, void* object) override;
    bool OnCmdMsg(int id, CCmdUI* ui) override;

    void ShowZoomStatus();
    void ShowPageStatus();
    void ShowPositionStatus(int x, int y);
    void ShowSizeStatus(int w, int h, bool absolute);
    // The mouse over the page, in canvas pixels.
    void OnPointerAt(QPoint point);

    void OnRecognize();

    // The pointer tools, in canvas pixels (the zoomed page).
    void OnPointerPress(Qt::MouseButton button, QPoint point);
    void OnPointerMove(QPoint point, Qt::MouseButtons buttons);
    void OnPointerRelease(Qt::MouseButton button, QPoint point);
    // What the tools draw over the page: the floating selection, the selection frame and the line
    // or stroke being dragged.
    void PaintTools(QPainter& painter) const;
    const TImageTracker& GetTracker() const { return m_tracker; }
    // The selection commands.
    void OnCrop();
    void OnCopy();
    void OnCut();
    void OnPaste();
    void OnDeleteSelection();
    void OnSelectAll();
    void OnCancelSelection();
    // Drops the selection and any floating image (a page move).
    void ResetSelection();

    // Where a page goes on the printable rectangle: as large as fits with its own proportions,
    // centred.
    static QRect FitPageRect(QSize page, QRect printable);
    // The pages from and to (1-based, held to the document's pages) onto the device, one sheet each
    // (with sheetPerPage a sheet of the page's own size), each page as large as fits; false when
    // there is no page to print or the device refused one.
    bool PrintPages(QPagedPaintDevice& device, int from, int to, bool sheetPerPage);
    // File > Print: the print dialog with the range of the document's pages.
    void OnFilePrint();
    // Save as PDF: the file asked for, every page on a sheet of its own size (letter when its
    // resolution is not known).
    void OnSaveAsPdf();
    bool WritePdf(const std::string& path);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void ShowStatus();
    void OnSelectionPress(Qt::MouseButton button, QPoint point);
    void Zoom(QPoint point, int step);
    // Canvas pixels to image pixels and back, at the zoom.
    int ToImage(int value) const;
    QRect ToImage(const QRect& rect) const;
    QRect NormalisedTracker() const;
    // Lifts the selection's inside into the floating image; `erase` leaves white where it was.
    bool LiftFloating(bool erase);
    void RenderFloatingImage();
    void UpdateCursor(QPoint point);
    void CutOrDelete(bool cut);

    int m_zoomIndex = kDefaultZoomIndex;
    QScrollArea* m_scroll = nullptr;
    // The page's surface (a CImageCanvas, known to ImageView.cpp only): the tools need its QWidget side.
    QWidget* m_canvas = nullptr;
    QImage m_pageImage;
    bool m_forwardingRecognize = false;
    TImageTracker m_tracker;
    // The button that started the drag.
    Qt::MouseButton m_dragButton = Qt::NoButton;
    // A brush stroke's points, in image pixels.
    std::vector<std::pair<int, int>> m_stroke;
    // The floating image at the zoom, and the corner it was lifted from (image pixels).
    QImage m_floatingImage;
    QPoint m_liftOrigin;
};
