/*
 * Holds one page, moves it between files, other gears and the screen, and keeps its reduced copy
 * in step. Loading, zooming, fitting and rotating all set the display rectangle first and build
 * the copy second, because the copy takes its size from that rectangle. Paint draws the copy below
 * 100 percent under a plain copy operation and stretches the page itself in the other cases.
 * Copying, rotating and painting also carry the page's first two colours over to the image they
 * produce or draw.
 */
#include "image/Gear.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>

#include "image/DibRotate.h"
#include "image/DibThreshold.h"
#include "image/ImageFiles.h"

namespace {

constexpr int kUnreadable = -2010;
constexpr int kNoSuchPage = -2006;
constexpr int kZoomedThreshold = 20;

// The first two colour entries of an image (none for images without a table).
struct TTwoColours {
    TRgbQuad entries[2];
    bool held = false;
};

// Reads the entries only from images of 8 bits or fewer with at least two colours; for others, and
// for null, `held` stays false and GiveTwoColours then does nothing.
TTwoColours TwoColoursOf(const TDibImage* image) {
    TTwoColours colours;
    if (image && GetDibColorCount(GetDibHeader(image)) >= 2 && GetDibBitCount(image) <= 8) {
        std::memcpy(colours.entries, GetDibColors(image), sizeof colours.entries);
        colours.held = true;
    }
    return colours;
}

void GiveTwoColours(TDibImage* image, const TTwoColours& colours) {
    if (colours.held && image && GetDibColorCount(GetDibHeader(image)) >= 2 && GetDibBitCount(image) <= 8)
        std::memcpy(GetDibColors(image), colours.entries, sizeof colours.entries);
}

// Saturates instead of wrapping: 3000000000 becomes 2147483647.
int32_t Clamp32(int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// NaN is caught first because std::clamp would let it through, and converting it to an integer is
// undefined.
int32_t Clamp32(double value) {
    if (std::isnan(value)) return 0;
    return int32_t(std::clamp(value, double(INT32_MIN), double(INT32_MAX)));
}

// Widened before subtracting: a rectangle from -2000000000 to 2000000000 is 4000000000 wide, more
// than an int32_t holds.
int64_t Width64(const TRect& rect) { return int64_t(rect.right) - rect.left; }
int64_t Height64(const TRect& rect) { return int64_t(rect.bottom) - rect.top; }

}  // namespace

// The array is built on the first call. Each side is atomic by itself; the four do not change as
// one step.
std::array<std::atomic<double>, 4>& RequestedScanFrame() {
    static std::array<std::atomic<double>, 4> frame{-1.0, -1.0, -1.0, -1.0};
    return frame;
}

// The handle is the address of the m_image slot, not of the image in it, so it stays good when the
// page is replaced. It also ties the handle to this object, which must not be copied.
CGear::CGear() : m_handle(&m_image), m_firstColour(0) {
    for (std::atomic<double>& side : RequestedScanFrame()) side = -1.0;
}

CGear::~CGear() = default;

// The zoom and the rectangles' corners stay, so the next page loaded is shown at the same zoom and
// place.
int CGear::FreeImages() {
    m_image.reset();
    m_zoomed.reset();
    m_status = 0;
    return 0;
}

// A path that cannot be opened leaves the current page in place. Once the file opens, the old page
// is dropped, even if the new one then fails to decode.
int CGear::LoadImage(const std::string& path, int page, IThresholdAsker* askThreshold) {
    m_status = -1;
    if (path.empty() || !std::ifstream(path, std::ios::binary)) return -1;
    FreeImages();
    // The page alone: the others of a multi-page file are not decoded.
    int fileCode = 0, pages = 0;
    m_image = OpenImageFilePageBilevel(path, page, askThreshold, &fileCode, &pages);
    if (!m_image) {
        // A page count above 0 means the file itself was readable: page 5 of 3 gives kNoSuchPage,
        // while page 2 of 3 that fails to decode gives kUnreadable.
        m_status = pages > 0 && (page < 1 || page > pages) ? kNoSuchPage : kUnreadable;
        return m_status;
    }
    // Must precede MakeZoomedCopy: it also updates the display rectangle from the new page's size.
    Normalize();
    m_status = 0;
    MakeZoomedCopy();
    return m_status;
}

// The page is inverted in place for writing and inverted back at the end, so each path after the
// first inversion has to reach the second one.
int CGear::SaveImage(const std::string& path, int formatCode, int append) {
    m_status = -1;
    if (!m_image || path.empty()) return -1;
    InvertDibImage(m_image.get());
    std::unique_ptr<TDibImageList> pages;
    // Null when there is no TIFF to extend; the page is then written as a file of its own by the
    // branch below.
    if (append > 0) pages = OpenTiffFileBilevel(path, nullptr);
    if (pages) {
        // The file gets a copy; the gear keeps its page.
        TDibImage copy;
        if (CopyDibImage(&copy, m_image.get()) == 0 && PutInShell(pages.get(), &copy) == 0)
            m_status = SaveDibImageList(path, pages.get(), formatCode) == 0 ? 0 : -1;
    } else if (SaveDibImage(path, m_image.get(), formatCode) == 0) {
        m_status = 0;
    }
    InvertDibImage(m_image.get());
    return m_status;
}

// The copy is complete before m_image is replaced, so a failure keeps the old page and a gear can
// be given its own handle. The reduced copy is only dropped here; Paint builds a new one when it
// needs it.
int CGear::CopyFrom(TDibHandle handle) {
    m_status = -1;
    if (!IsDibHandleValid(handle)) return -1;
    const TDibImage* source = handle->get();
    auto copy = CopyDibRect(source, 0, 0, GetDibWidth(source), GetDibHeight(source));
    if (!copy) return -1;
    GiveTwoColours(copy.get(), TwoColoursOf(source));
    m_zoomed.reset();
    m_image = std::move(copy);
    m_status = 0;
    return 0;
}

// Zoom and rectangles come along so that the page shows at the same size and place; colours,
// raster operation and owner window stay this gear's own.
int CGear::CopyGear(CGear& other) {
    const int status = CopyFrom(other.GetHandle());
    m_zoom = other.m_zoom;
    m_displayRect = other.m_displayRect;
    m_imageRect = other.m_imageRect;
    return status;
}

int CGear::GetSize(int32_t* width, int32_t* height, int* bitCount) {
    if (!m_image) {
        m_status = -1;
        return -1;
    }
    if (width) *width = GetDibWidth(m_image.get());
    if (height) *height = GetDibHeight(m_image.get());
    if (bitCount) *bitCount = GetDibBitCount(m_image.get());
    m_status = 0;
    return 0;
}

// Without an image the result is 0 and `size` is left untouched.
int CGear::GetImageInfo(int32_t size[2]) {
    int bitCount = 0;
    GetSize(&size[0], &size[1], &bitCount);
    return bitCount;
}

bool CGear::IsBilevel() const {
    const TBitmapInfoHeader* header = GetBitmapInfoHeader();
    return header && header->biBitCount < 2 && header->biCompression == 0;
}

int CGear::GetRect(TRect* out) const {
    if (!m_image || !out) return -1;
    *out = m_displayRect;
    return 0;
}

// The zoom is derived from the width alone: a rectangle 850 wide on a page 1700 wide gives 50. The
// shifted sides are summed in 64 bits and saturated.
int CGear::SetDisplayRect(const TRect* rect, int32_t dx, int32_t dy) {
    if (!rect || rect->IsEmpty() || !m_image) return -1;
    m_displayRect = {Clamp32(int64_t(rect->left) + dx), Clamp32(int64_t(rect->top) + dy),
                     Clamp32(int64_t(rect->right) + dx), Clamp32(int64_t(rect->bottom) + dy)};
    m_zoom = int(std::min<int64_t>(Width64(m_displayRect) * 100 / GetDibWidth(m_image.get()), INT_MAX));
    return 0;
}

int CGear::SetZoom(int zoom) {
    if (!m_image) return -1;
    // An equal zoom is skipped only while a reduced copy exists; otherwise the rectangle and the
    // copy are worked out again.
    if (zoom == m_zoom && m_zoomed) return 0;
    m_zoom = zoom;
    // The top left corner stays fixed and the far sides move: a page 1700 wide at zoom 50 ends 850
    // to the right of `left`.
    m_displayRect.right = int32_t(m_displayRect.left + int64_t(GetDibWidth(m_image.get())) * zoom / 100);
    m_displayRect.bottom = int32_t(m_displayRect.top + int64_t(GetDibHeight(m_image.get())) * zoom / 100);
    MakeZoomedCopy();
    m_status = 0;
    return 0;
}

// Keeps both top left corners and recomputes the far sides; needed whenever the page's size may
// have changed, as after loading or rotating.
void CGear::UpdateRects() {
    if (!m_image) return;
    const int64_t width = GetDibWidth(m_image.get()), height = GetDibHeight(m_image.get());
    m_imageRect.right = int32_t(m_imageRect.left + width);
    m_imageRect.bottom = int32_t(m_imageRect.top + height);
    m_displayRect.right = int32_t(m_displayRect.left + width * m_zoom / 100);
    m_displayRect.bottom = int32_t(m_displayRect.top + height * m_zoom / 100);
}

void CGear::Normalize() {
    if (!m_image) return;
    NormalizeBilevelDib(m_handle, nullptr);
    UpdateRects();
}

// The old copy goes first, so at 100 and above none remains. The display rectangle must already
// match the zoom.
void CGear::MakeZoomedCopy() {
    m_zoomed.reset();
    if (m_image && m_zoom < 100)
        m_zoomed = ScaleDibBilevel(m_image.get(), m_displayRect.Width(), m_displayRect.Height(), kZoomedThreshold);
}

int CGear::FitToWindow(const TRect& client, TRect* out, int* zoomOut) {
    const int32_t cw = client.Width(), ch = client.Height();
    const int32_t w = GetDibWidth(m_image.get()), h = GetDibHeight(m_image.get());
    if (!m_image || cw <= 0 || ch <= 0 || w <= 0 || h <= 0) return -1;
    const double pageAspect = double(w) / h, windowAspect = double(cw) / ch;
    double m = 0;
    int32_t x = 0, y = 0;
    // The tighter direction sets the scale. A page of 1000 x 2000 in a window of 800 x 800 is
    // limited by height: m is 0.4, the page is 400 wide and x is (800 - 400) / 2 = 200.
    if (pageAspect < windowAspect) {
        m = double(ch) / h;
        x = int32_t(cw - w * m) / 2;
    } else {
        m = double(cw) / w;
        y = int32_t(ch - h * m) / 2;
    }
    m_displayRect = {0, 0, int32_t(w * m), int32_t(h * m)};
    m_displayRect.Offset(x, y);
    if (out) *out = m_displayRect;
    m_zoom = windowAspect > pageAspect ? int(int64_t(m_displayRect.Height()) * 100 / h)
                                       : int(int64_t(m_displayRect.Width()) * 100 / w);
    // Rounds the zoom by the tenths of a percent, up only from 6: m = 0.4578 gives 457, whose last
    // digit 7 turns 45 into 46. A fit just under full size can so reach 100 and get no reduced
    // copy.
    if (int64_t(m * 1000) % 10 > 5) ++m_zoom;
    if (zoomOut) *zoomOut = m_zoom;
    MakeZoomedCopy();
    return 0;
}

int CGear::Paint(CDC& dc, int zoom, bool keepInside) {
    if (!m_image) return -1;
    double xScale = zoom / 100.0, yScale = zoom / 100.0;
    // The scales come from the display rectangle, so the two directions may differ; any other zoom
    // value applies to both alike.
    if (zoom == -1) {
        xScale = double(Width64(m_displayRect)) / GetDibWidth(m_image.get());
        yScale = double(Height64(m_displayRect)) / GetDibHeight(m_image.get());
    }
    // A page shown no size at all (a window fitted to nothing) has nothing to draw.
    if (!(xScale > 0 && yScale > 0)) return 0;
    // The area to draw: the clip box within the surface, in logical units.
    TRect clip = dc.GetClipBox();
    const TRect surface = dc.GetSurfaceRect();
    const TPoint origin = dc.GetViewportOrg();
    // The surface's sides are shifted by the viewport origin to compare them with the clip box:
    // with an origin of 30, surface side 0 lies at -30.
    const int64_t clipLeft = std::max<int64_t>(clip.left, int64_t(surface.left) - origin.x);
    const int64_t clipTop = std::max<int64_t>(clip.top, int64_t(surface.top) - origin.y);
    const int64_t clipRight = std::min<int64_t>(clip.right, int64_t(surface.right) - origin.x);
    const int64_t clipBottom = std::min<int64_t>(clip.bottom, int64_t(surface.bottom) - origin.y);
    const int64_t clipWidth = clipRight - clipLeft, clipHeight = clipBottom - clipTop;
    const int effectiveZoom = zoom == -1 ? m_zoom : zoom;
    // Builds a copy dropped by CopyFrom. MakeZoomedCopy goes by m_zoom, so a `zoom` of 50 on a
    // gear at 100 still has none and the page is stretched.
    if (effectiveZoom < 100 && !m_zoomed) MakeZoomedCopy();
    TDibImage* source = m_image.get();
    // SetDIBitsToDevice takes no raster operation, so any other than kSrcCopy has to go through
    // StretchDIBits.
    if (m_zoomed && effectiveZoom < 100 && m_rop == kSrcCopy) {
        source = m_zoomed.get();
        // Repeated at each paint, so that a change to the page's colours shows in the copy too.
        GiveTwoColours(source, TwoColoursOf(m_image.get()));
    }
    const TBitmapInfoHeader* header = GetDibHeader(source);
    const int32_t sourceHeight = header->biHeight;
    const int32_t x = Clamp32(m_displayRect.left + clipLeft), y = Clamp32(m_displayRect.top + clipTop);
    if (source == m_zoomed.get()) {
        // Source rows count from the bottom of the image: in a copy 500 high, a clip ending at 300
        // starts at source row 200.
        int64_t sourceX = clipLeft, sourceY = sourceHeight - clipBottom;
        if (keepInside) {
            // Slides the source back inside the copy: a clip from 100 to 400 on a copy 350 wide
            // starts at 350 - 300 = 50. If the clip is larger than the copy, the start is negative
            // and becomes 0 below.
            if (header->biWidth < clipRight) sourceX = header->biWidth - clipWidth;
            if (header->biHeight < sourceHeight - clipTop) sourceY = header->biHeight - clipHeight;
            sourceX = std::max<int64_t>(sourceX, 0);
            sourceY = std::max<int64_t>(sourceY, 0);
        }
        dc.SetDIBitsToDevice(x, y, Clamp32(clipWidth), Clamp32(clipHeight), Clamp32(sourceX), Clamp32(sourceY), 0,
                             uint32_t(sourceHeight), GetDibBits(source), header, kDibRgbColors);
    } else {
        // The clip is divided by the scale to find its part of the page: at zoom 200, a clip from
        // 100 to 300 takes 100 source pixels from 50 on.
        dc.StretchDIBits(x, y, Clamp32(clipWidth), Clamp32(clipHeight), Clamp32(clipLeft / xScale),
                         Clamp32(sourceHeight - clipBottom / yScale), Clamp32(clipWidth / xScale),
                         Clamp32(clipHeight / yScale), GetDibBits(source), header, kDibRgbColors, m_rop);
    }
    m_status = 0;
    return 0;
}

// The colours are read before the handle's image is rotated and put back afterwards. The
// rectangles follow because rotation can change the page's size; on failure they and the reduced
// copy stay as they were.
int CGear::Rotate(double angle, int exact) {
    const TTwoColours colours = TwoColoursOf(m_image.get());
    const int status = RotateDibHandle(m_handle, angle, exact);
    if (status != 0) return status;
    GiveTwoColours(m_image.get(), colours);
    UpdateRects();
    MakeZoomedCopy();
    return 0;
}

// Only stores the values; -1 stands for the default, white for the first colour and 0 for the
// second.
int CGear::SetColors(int mode, int firstColour, int secondColour) {
    if (!m_image) return -1;
    m_secondColour = secondColour == -1 ? 0 : secondColour;
    m_firstColour = firstColour == -1 ? 0xFFFFFF : firstColour;
    m_colourMode = mode;
    return 0;
}

int CGear::SetOwnerWindow(int window) {
    m_ownerWindow = window;
    return 0;
}

int BoolFromInt(int value) { return value != 0 ? 1 : 0; }

void OffsetRectBy(TRect& rect, int32_t dx, int32_t dy) { rect.Offset(dx, dy); }
