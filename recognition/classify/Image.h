#pragma once

#include <cstdint>
#include <memory>

#include "image/DibImage.h"

// A 1-bit bitmap read and written by coordinates counted from the top-left pixel. It owns one image
// record (rows bottom-up, padded to 4 bytes, leftmost pixel in the high bit). Which bit value is ink
// is the user's convention. Pixels outside the image read as 0 and ignore writes.
class CImage {
public:
    CImage();
    // A new copy of the whole record of `copy`.
    CImage(const CImage& copy);
    // A blank record of the given size (0 x 0 when either is negative or the record cannot be made).
    CImage(int32_t width, int32_t height);
    CImage& operator=(const CImage&) = delete;
    virtual ~CImage();

    // Takes over the record without copying; a null record gives 0 x 0.
    void Attach(std::unique_ptr<TDibImage> record);

    // Inline: the recognizers read glyphs a pixel at a time.
    int GetPixel(int32_t x, int32_t y) const {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
        return (RowOf(y)[x >> 3] >> (7 - (x & 7))) & 1;
    }
    void SetPixel(int32_t x, int32_t y, int on);
    // Row y counted from the top; null for an image without rows or a row outside it.
    uint8_t* GetRow(int32_t y) const {
        if (!m_record || y < 0 || y >= m_height) return nullptr;
        return RowOf(y);
    }
    // Byte distance from a row to the row below it (negative: rows are stored bottom-up).
    int32_t GetRowStep() const;
    // Copies every pixel of `source` to (x + i, y + j), clipped to this image.
    void Paste(int32_t x, int32_t y, const CImage& source);
    void Fill(int on);

    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    const TDibImage* GetRecord() const { return m_record.get(); }

private:
    // Row y of a record that has it (rows are stored bottom-up).
    uint8_t* RowOf(int32_t y) const { return m_record->topRow - int64_t(y) * m_record->stride; }

    std::unique_ptr<TDibImage> m_record;
    int32_t m_width = 0;
    int32_t m_height = 0;
};
