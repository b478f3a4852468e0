#pragma once

#include <QFocusEvent>
#include <QImage>
#include <QKeyEvent>
#include <QPoint>
#include <QRect>
#include <QScrollArea>

#include <array>
#include <string>

#include "platform/qt/Frames.h"
#include "platform/qt/View.h"

class CImageDoc;
class CImageCanvas;
class QPagedPaintDevice;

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

    int m_zoomIndex = kDefaultZoomIndex;
    QScrollArea* m_scroll = nullptr;
    CImageCanvas* m_canvas = nullptr;
    QImage m_pageImage;
    bool m_forwardingRecognize = false;
};
