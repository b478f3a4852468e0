/*
 * Turns a page into a reduced QImage and paints it centred in the widget. The Show calls first
 * drop the old thumbnail, then pick a whole-number reduction from the control's current size,
 * build the new image and ask for a repaint. 1-bit pages go through block counting, deeper ones
 * through a full-size RGB copy that Qt scales. With fitting, ShowGear also keeps its own copy of
 * the page, which GetContentRect later searches at full resolution before dividing by the
 * reduction.
 */
#include "image/views/PreviewWnd.h"

#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QPoint>
#include <QRgb>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1, shifted right by 5.
int Bit(const uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// A grey or colour page as a QImage of its own size.
QImage PageImage(const TDibImage* record) {
    const TBitmapInfoHeader* header = GetDibHeader(record);
    if (header == nullptr) return {};
    const int w = GetDibWidth(record), h = GetDibHeight(record);
    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull()) return {};
    const TRgbQuad* colours = GetDibColors(record);
    const int bits = header->biBitCount;
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = GetDibRow(record, y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Direct-colour pixels lie in memory as blue, green, red, hence the reversed offsets.
            if (bits == 24) out[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
            else if (bits == 32) out[x] = qRgb(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
            else {
                // At 4 bits the even pixel is the high half of the byte. Without a colour table
                // the index itself serves as the grey value.
                const int index = bits == 8 ? row[x] : bits == 4 ? (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15 : Bit(row, x);
                const TRgbQuad c = colours != nullptr ? colours[index] : TRgbQuad{};
                out[x] = colours != nullptr ? qRgb(c.rgbRed, c.rgbGreen, c.rgbBlue) : qRgb(index, index, index);
            }
        }
    }
    return image;
}

}  // namespace

CPreviewWnd::CPreviewWnd(QWidget* parent) : QWidget(parent) {}

CPreviewWnd::~CPreviewWnd() { m_ownGear.FreeImages(); }

int CPreviewWnd::Reduction(int w, int h, int cw, int ch) {
    // A control not laid out yet may have no size; at least 1 keeps the divisions below defined.
    cw = std::max(cw, 1);
    ch = std::max(ch, 1);
    // The truncated quotient can be one step too small, so the loop corrects it: 1000 × 500 in 300
    // × 300 starts at 3, but 1000 / 3 = 333 is still too wide, and 4 gives 250 × 125.
    int d = std::max({w / cw, h / ch, 1});
    while (w / d > cw || h / d > ch) ++d;
    return d;
}

QImage CPreviewWnd::BuildThumbnail(const TDibImage* page, int d, int inkBit) {
    const int w = GetDibWidth(page), h = GetDibHeight(page);
    // Only whole blocks count: a remainder at the right or bottom edge is dropped, and a page
    // narrower or lower than d gives a null image.
    const int tw = w / d, th = h / d;
    if (tw < 1 || th < 1) return {};
    std::vector<int> levels(size_t(tw) * size_t(th), 0);
    int largest = 0;
    for (int ty = 0; ty < th; ++ty) {
        for (int tx = 0; tx < tw; ++tx) {
            int ink = 0;
            for (int y = ty * d; y < std::min((ty + 1) * d, h); ++y) {
                const uint8_t* row = GetDibRow(page, y);
                for (int x = tx * d; x < std::min((tx + 1) * d, w); ++x) ink += Bit(row, x) == inkBit;
            }
            const int level = ink * 255 / (d * d);
            levels[size_t(ty) * size_t(tw) + size_t(tx)] = level;
            largest = std::max(largest, level);
        }
    }
    QImage thumbnail(tw, th, QImage::Format_Grayscale8);
    for (int ty = 0; ty < th; ++ty) {
        uint8_t* out = thumbnail.scanLine(ty);
        for (int tx = 0; tx < tw; ++tx) {
            // A page without ink is painted white here, which also avoids dividing by zero below.
            if (largest == 0) {
                out[tx] = 255;
                continue;
            }
            // The squared share darkens thin strokes that a linear scale would leave faint: a
            // block with half the largest level has share 0.5 and becomes 255 - 191 = 64, not 128.
            const double share = 1.0 - double(levels[size_t(ty) * size_t(tw) + size_t(tx)]) / largest;
            out[tx] = uint8_t(255 - int((1.0 - share * share) * 255));
        }
    }
    return thumbnail;
}

void CPreviewWnd::Clear() {
    m_thumbnail = QImage();
    m_reduction = 1;
}

int CPreviewWnd::ShowImageFile(const std::string& path, int page) {
    if (path.empty()) {
        Clear();
        update();
        return 0;
    }
    CGear gear;
    gear.LoadImage(path, page, nullptr);
    gear.SetColors(0, -1, -1);
    // No fitted copy is kept. The thumbnail owns its pixels, so the local holder can go at return.
    return ShowGear(gear, false);
}

int CPreviewWnd::ShowGear(CGear& gear, bool fit) {
    Clear();
    const TDibImage* image = gear.GetImage();
    if (fit && image != nullptr) {
        m_ownGear.FreeImages();
        m_ownGear.CopyGear(gear);
        m_fitted = true;
    }
    if (image == nullptr || GetDibHeader(image) == nullptr) {
        update();
        return 0;
    }
    m_reduction = Reduction(GetDibWidth(image), GetDibHeight(image), width(), height());
    m_thumbnail = BuildThumbnail(image, m_reduction, 0);
    update();
    return 1;
}

int CPreviewWnd::ShowImage(const TDibImage* record) {
    Clear();
    if (record == nullptr || GetDibHeader(record) == nullptr) {
        update();
        return 0;
    }
    const int w = GetDibWidth(record), h = GetDibHeight(record);
    m_reduction = Reduction(w, h, width(), height());
    if (GetDibBitCount(record) == 1) {
        m_thumbnail = BuildThumbnail(record, m_reduction, 1);
    } else {
        const QImage page = PageImage(record);
        if (!page.isNull())
            m_thumbnail = page.scaled(w / m_reduction, h / m_reduction, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    update();
    return m_thumbnail.isNull() ? 0 : 1;
}

// Works on fractions of set bits, so nearly blank and nearly solid areas, such as a dark scan
// edge, both fail as content. Columns are tested in bands of 8 pixels, rows singly.
bool CPreviewWnd::FindContentRect(QRect& rect, const TDibImage* page) {
    const int left = rect.left(), top = rect.top(), right = rect.right(), bottom = rect.bottom();
    if (right <= left || bottom <= top) return false;
    const auto isContent = [](double fraction) { return fraction > 0.005 && fraction < 0.995; };
    int firstBand = -1, lastBand = -1, band = 0;
    for (int x = left; x < right; x += 8, ++band) {
        const int end = std::min(x + 8, right);
        int64_t ones = 0;
        for (int y = top; y < bottom; ++y) {
            const uint8_t* row = GetDibRow(page, y);
            for (int i = x; i < end; ++i) ones += Bit(row, i);
        }
        if (isContent(double(ones) / (double(end - x) * (bottom - top)))) {
            if (firstBand < 0) firstBand = band;
            lastBand = band;
        }
    }
    const auto rowIsContent = [&](int y) {
        const uint8_t* row = GetDibRow(page, y);
        int ones = 0;
        for (int x = left; x < right; ++x) ones += Bit(row, x);
        return isContent(double(ones) / (right - left));
    };
    int newTop = 0, newBottom = 0;
    for (int y = top, run = 0; y < bottom; ++y) {
        run = rowIsContent(y) ? run + 1 : 0;
        // Seven content rows in a row are needed, so specks and thin lines don't count. The edge
        // is the seventh row: content starting at row 100 gives a top of 106.
        if (run == 7) {
            newTop = y;
            break;
        }
    }
    for (int y = bottom - 1, run = 0; y > top; --y) {
        run = rowIsContent(y) ? run + 1 : 0;
        if (run == 7) {
            newBottom = y;
            break;
        }
    }
    const int newLeft = firstBand >= 0 ? left + 8 * firstBand : 0;
    // This is the left side of the last content band, so content within a single band yields no
    // width and the search fails.
    const int newRight = lastBand >= 0 ? left + 8 * lastBand : 0;
    if (newRight <= newLeft || newBottom <= newTop) return false;
    const QRect found(QPoint(newLeft, newTop), QPoint(newRight, newBottom));
    const bool changed = found != rect;
    rect = found;
    return changed;
}

bool CPreviewWnd::GetContentRect(QRect* out) {
    *out = QRect();
    const TDibImage* page = m_ownGear.GetImage();
    if (!m_fitted || page == nullptr || GetDibHeader(page) == nullptr || GetDibBitCount(page) != 1) return false;
    const int w = GetDibWidth(page), h = GetDibHeight(page);
    QRect rect(QPoint(0, 0), QPoint(w - 1, h - 1));
    // A second pass measures the fractions inside the narrowed rectangle, where blank margins no
    // longer dilute them. If nothing is found, the rectangle stays the whole page.
    if (FindContentRect(rect, page)) FindContentRect(rect, page);
    // A margin of 1/32 of the shorter side makes up for edges found slightly inside the content.
    // For a 2400 × 3200 page it is 75, so a left edge of 200 at reduction 10 becomes 125 / 10 =
    // 12.
    const int b = std::min(w / 32, h / 32);
    const int d = std::max(m_reduction, 1);
    const QRect result(QPoint(std::max(rect.left() - b, 0) / d, std::max(rect.top() - b, 0) / d),
                       QPoint(std::min(rect.right() + b, w - 1) / d, std::min(rect.bottom() + b, h - 1) / d));
    if (result.right() <= result.left() || result.bottom() <= result.top()) return false;
    *out = result;
    return true;
}

void CPreviewWnd::SetHighlight(bool on) {
    m_highlight = on;
    update();
}

void CPreviewWnd::SetBand(const QRect& band) {
    // A band dragged up or left has negative extents, which paintEvent would take for empty;
    // normalizing keeps it visible.
    m_band = band.normalized();
    update();
}

// Follows the current widget size, while the thumbnail keeps the size it was built with; resizing
// only moves it.
QPoint CPreviewWnd::GetThumbnailOrigin() const {
    return QPoint((width() - m_thumbnail.width()) / 2, (height() - m_thumbnail.height()) / 2);
}

void CPreviewWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    if (m_thumbnail.isNull()) return;
    const QPoint origin = GetThumbnailOrigin();
    painter.drawImage(origin, m_thumbnail);
    if (m_highlight) {
        // This mode inverts what is already painted and ignores the brush colour, so the thumbnail
        // must be drawn first. The band, inverted last, still stands out on a highlighted page.
        painter.setCompositionMode(QPainter::RasterOp_NotDestination);
        painter.fillRect(QRect(origin, m_thumbnail.size()), Qt::black);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    if (!m_band.isEmpty()) {
        painter.setCompositionMode(QPainter::RasterOp_NotDestination);
        painter.setPen(QPen(Qt::black, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(m_band.translated(origin));
    }
}
