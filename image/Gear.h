#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <string>

#include "image/DibImage.h"
#include "platform/gdi/DeviceContext.h"

class IThresholdAsker;

// Holds one page image for display: the page, a 1-bit copy reduced to the display size while the
// zoom is below 100, the zoom and the rectangles the page is drawn in. Pages it loads are
// normalised (the majority of bits 1); files get them back with 1 = black. Used by one thread.
class CGear {
public:
    CGear();
    virtual ~CGear();
    CGear(const CGear&) = delete;
    CGear& operator=(const CGear&) = delete;

    int FreeImages();
    // Page `page` (from 1) of a BMP or TIFF file: -1 no file, -2010 not an image, -2006 no such page.
    int LoadImage(const std::string& path, int page, IThresholdAsker* askThreshold);
    // Writes the page (1 = black): appended to an existing TIFF when `append` is above 0.
    int SaveImage(const std::string& path, int formatCode, int append);
    int CopyFrom(TDibHandle handle);
    int CopyGear(CGear& other);

    int GetSize(int32_t* width, int32_t* height, int* bitCount);
    int GetImageInfo(int32_t size[2]);
    TBitmapInfoHeader* GetBitmapInfoHeader() const { return GetDibHeader(m_image.get()); }
    uint8_t* GetBits() const { return GetDibBits(m_image.get()); }
    bool IsBilevel() const;
    int GetRect(TRect* out) const;
    int SetDisplayRect(const TRect* rect, int32_t dx, int32_t dy);
    int SetZoom(int zoom);
    void UpdateRects();
    void Normalize();
    void MakeZoomedCopy();
    // Fits the page into a window's client rectangle, centred across the direction with room left.
    int FitToWindow(const TRect& client, TRect* out, int* zoomOut);
    // Draws the page; zoom -1 draws at the gear's own zoom and display rectangle.
    int Paint(CDC& dc, int zoom, bool keepInside);
    int Rotate(double angle, int exact);
    int SetColors(int mode, int firstColour, int secondColour);
    int SetOwnerWindow(int window);

    int GetStatus() const { return m_status; }
    int GetZoom() const { return m_zoom; }
    TDibHandle GetHandle() { return m_handle; }
    const TDibImage* GetImage() const { return m_image.get(); }
    const TDibImage* GetZoomedCopy() const { return m_zoomed.get(); }
    const TRect& GetDisplayRect() const { return m_displayRect; }
    const TRect& GetImageRect() const { return m_imageRect; }
    int GetFirstColour() const { return m_firstColour; }
    int GetSecondColour() const { return m_secondColour; }
    int GetColourMode() const { return m_colourMode; }
    uint32_t GetRasterOperation() const { return m_rop; }
    void SetRasterOperation(uint32_t rop) { m_rop = rop; }

private:
    int m_status = 0;
    int m_zoom = 100;
    TDibSlot m_image;
    std::unique_ptr<TDibImage> m_zoomed;
    TDibHandle m_handle;
    int m_secondColour = 0;
    int m_firstColour = 0;
    int m_colourMode = 0;
    TRect m_displayRect;
    TRect m_imageRect;
    int m_ownerWindow = 0;
    uint32_t m_rop = kSrcCopy;
};

// The scan frame requested of the scanner (left, top, right, bottom); every new gear resets it to
// -1 (none).
std::array<std::atomic<double>, 4>& RequestedScanFrame();

int BoolFromInt(int value);
void OffsetRectBy(TRect& rect, int32_t dx, int32_t dy);
