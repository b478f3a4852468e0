/*
 * Opens an image file by counting its pages, then decodes a page each time one is asked for,
 * keeping only the path and the count in between. CopyPage copies the decoded rows into a bitmap
 * of its own, counts the set bits and inverts the page when they are the majority. A file or page
 * that can't be read comes back as a null pointer.
 */
#include "app/document/PageImageLibrary.h"

#include <algorithm>
#include <bit>

#include "image/DibImage.h"
#include "image/ImageFiles.h"

namespace {

class CImageFilePages : public IPageImageFile {
public:
    CImageFilePages(std::string path, int32_t count) : m_path(std::move(path)), m_count(count) {}
    int32_t GetPageCount() const override { return m_count; }

    std::unique_ptr<CMonoBitmap> CopyPage(int32_t index, int32_t& pixelsPerMetre) override {
        int code = 0;
        int pages = 0;
        // The index counts from 0 while the image reader counts from 1, so index 0 asks for page
        // 1.
        std::unique_ptr<TDibImage> page = OpenImageFilePageBilevel(m_path, index + 1, nullptr, &code, &pages);
        if (!page) return nullptr;
        const int32_t width = GetDibWidth(page.get());
        const int32_t height = GetDibHeight(page.get());
        if (width <= 0 || height <= 0) return nullptr;
        auto bitmap = std::make_unique<CMonoBitmap>(width, height);
        // Rounded up to whole bytes: 17 pixels take 3. Only these bytes are copied, because the
        // two bitmaps may pad their rows differently.
        const int32_t bytes = (width + 7) / 8;
        const int32_t stride = bitmap->GetStride();
        std::vector<uint8_t>& bits = bitmap->GetBits();
        uint64_t set = 0;
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* row = GetDibRow(page.get(), y);
            std::copy_n(row, bytes, bits.begin() + ptrdiff_t(y) * stride);
            // The pad bits after the last pixel are left clear.
            if (width % 8 != 0) bits[size_t(y) * stride + bytes - 1] &= uint8_t(0xFF << (8 - width % 8));
            for (int32_t b = 0; b < bytes; ++b) set += std::popcount(bits[size_t(y) * stride + b]);
        }
        // A page of music is mostly paper: the set bits are made the minority, which is the ink.
        if (set * 2 > uint64_t(width) * uint64_t(height)) {
            for (int32_t y = 0; y < height; ++y) {
                for (int32_t b = 0; b < bytes; ++b) bits[size_t(y) * stride + b] = uint8_t(~bits[size_t(y) * stride + b]);
                // Inverting has set the pad bits, so they are cleared again; at width 17 the mask
                // 0x80 keeps one pixel.
                if (width % 8 != 0) bits[size_t(y) * stride + bytes - 1] &= uint8_t(0xFF << (8 - width % 8));
            }
        }
        const TBitmapInfoHeader* header = GetDibHeader(page.get());
        pixelsPerMetre = header != nullptr ? header->biXPelsPerMeter : 0;
        return bitmap;
    }

private:
    std::string m_path;
    int32_t m_count;
};

}  // namespace

std::unique_ptr<IPageImageFile> CImageFilePageLibrary::Open(const std::string& path) {
    int count = 0;
    if (CountImageFilePages(path, &count) != 0 || count < 1) return nullptr;
    return std::make_unique<CImageFilePages>(path, count);
}
