#pragma once

#include <cstdint>
#include <vector>

#include "recognition/rle/RleImage.h"

struct TStaveTable;

// Erases located symbols straight in the page's 1-bit bitmap (bottom-up rows, a set bit is
// background) and draws the staff lines back afterwards from thin protected bands along them.
class CSymbolMask {
public:
    struct TBand {
        int32_t left, top, right, bottom;  // right exclusive, bottom inclusive
    };

    CSymbolMask() = default;
    // The page's bitmap and geometry; the run-length image is rebuilt from the bitmap on request.
    void Bind(uint8_t* bits, const TPageGeometry* geometry, CRleImage* rle);
    // Bands along the first five lines of every stave, each segment between two line samples cut
    // into 2^level segments.
    void Build(const TStaveTable& table, int level);
    void Release();

    void PaintRect(const int32_t rect[4]);
    void PaintRow(int32_t row, int32_t left, int32_t right);
    void PaintQuad(int32_t x1, int32_t top1, int32_t bottom1, int32_t x2, int32_t top2, int32_t bottom2);
    // Columns [a, b) of image row `row` (from the top) to background, or to ink.
    void SetRowSpan(int32_t row, int32_t a, int32_t b);
    void ClearRowSpan(int32_t row, int32_t a, int32_t b);
    void RestoreStaffBands();
    int RebuildRuns();
    std::vector<uint8_t> CopyPageBitmap() const;
    // Exchanges the page's rows with `bitmap` (of the page's size).
    void SwapPageBitmap(std::vector<uint8_t>& bitmap);

    bool IsBuilt() const { return m_built != 0; }
    const std::vector<TBand>& Bands() const { return m_bands; }

private:
    void BuildBands(const TStaveTable& table, int level);
    bool RowSpan(int32_t row, int32_t& a, int32_t& b, uint8_t*& line) const;

    int32_t m_built = 0;
    uint8_t* m_bits = nullptr;
    const TPageGeometry* m_geometry = nullptr;
    CRleImage* m_rle = nullptr;
    std::vector<TBand> m_bands;
};
