#pragma once

#include <QImage>
#include <QPaintEvent>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <memory>
#include <string>

#include "image/DibImage.h"
#include "image/Gear.h"

// Shows a page reduced to fit the control: a grey-shaded thumbnail of a 1-bit page, a stretched
// copy of a grey or colour page, centred on the button-face colour. It also finds the rectangle
// that holds a page's content.
class CPreviewWnd : public QWidget {
public:
    explicit CPreviewWnd(QWidget* parent = nullptr);
    ~CPreviewWnd() override;

    // Page `page` (from 1) of a file; an empty path clears the preview. 1 when a page is shown.
    int ShowImageFile(const std::string& path, int page);
    // A display holder's page (normalised: ink is 0); with `fit` a fitted copy is kept for
    // GetContentRect. 1 when a page is shown.
    int ShowGear(CGear& gear, bool fit);
    // A page record (1-bit pages: 1 is black). 1 when a page is shown.
    int ShowImage(const TDibImage* record);
    // The content of the page last shown with fitting, in thumbnail coordinates; false when there
    // is none.
    bool GetContentRect(QRect* out);
    void SetHighlight(bool on);
    // A rubber band in thumbnail coordinates; an empty rectangle hides it.
    void SetBand(const QRect& band);

    const QImage& GetThumbnail() const { return m_thumbnail; }
    int GetReduction() const { return m_reduction; }
    // Where the thumbnail is drawn in the control.
    QPoint GetThumbnailOrigin() const;

    // The reduction that fits a w × h page into a cw × ch control: at least 1.
    static int Reduction(int w, int h, int cw, int ch);
    // The thumbnail of a 1-bit page reduced by d: per block of d × d page pixels the share of ink
    // bits (value `inkBit`), shaded so that the inkiest block is black and blocks without ink white.
    static QImage BuildThumbnail(const TDibImage* page, int d, int inkBit);
    // Narrows the rectangle (inclusive edges, page pixels of a normalised 1-bit page) to its content;
    // false when nothing is found (the rectangle stays) or nothing changed.
    static bool FindContentRect(QRect& rect, const TDibImage* page);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Clear();

    QImage m_thumbnail;
    int m_reduction = 1;
    bool m_fitted = false;
    bool m_highlight = false;
    QRect m_band;
    CGear m_ownGear;
};
