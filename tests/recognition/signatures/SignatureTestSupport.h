#pragma once

#include <memory>
#include <string>
#include <vector>

#include "recognition/driver/PageRecognizer.h"
#include "fixtures/recognition/RecognitionTestSupport.h"
#include "tests/recognition/builder/BuilderTestSupport.h"

namespace qvtest {

// A hand-drawn page for the signature tests: draw into `bitmap`, then Ready() builds the run lists
// and makes stave 0 current. Staves are set in `table` before.
struct TSignaturePage {
    TPageBitmap bitmap;
    TBitmapInfoHeader header{};
    CPageRecognizer recognizer;
    std::unique_ptr<TStaveTable> table = std::make_unique<TStaveTable>();

    TSignaturePage(int width, int height, int dpi = 300) : bitmap(width, height) {
        header.biWidth = width;
        header.biHeight = height;
        header.biBitCount = 1;
        header.biXPelsPerMeter = header.biYPelsPerMeter = int32_t(dpi * 10000.0 / 254.0 + 0.5);
        *table = {};
    }
    // Five (or n) lines `spacing` apart from y, `thickness` thick, drawn from x0 to x1.
    void DrawStave(int k, int x0, int x1, int y, int spacing, int thickness = 2, int lines = 5) {
        SetStave(table->records[k], x0, x1, y, lines, spacing);
        table->records[k].lineThickness = thickness;
        table->staveCount = std::max(table->staveCount, k + 1);
        for (int l = 0; l < lines; ++l) bitmap.Fill(x0, y + l * spacing, x1, y + l * spacing + thickness);
    }
    void Ready(int k = 0) {
        recognizer.SetPage(header);
        recognizer.BuildPageLists(bitmap.bits.data());
        recognizer.SelectStave(*table, k);
    }
};

inline std::string RectText(const TShortRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// Scratch rows of `capacity` values with guard words behind each.
struct TScratchRows {
    static constexpr int kGuard = 16;
    int capacity;
    std::vector<std::vector<int16_t>> storage;
    int16_t* rows[kScratchRows] = {};

    explicit TScratchRows(int values) : capacity(values) {
        for (int r = 0; r < kScratchRows; ++r) {
            storage.emplace_back(size_t(values + kGuard), int16_t(0x5A5A));
            std::fill(storage[r].begin(), storage[r].begin() + values, int16_t(0));
            rows[r] = storage[r].data();
            rows[r][0] = rows[r][1] = 4;
        }
    }
    bool GuardsIntact() const {
        for (const auto& row : storage)
            for (int i = capacity; i < capacity + kGuard; ++i)
                if (row[size_t(i)] != 0x5A5A) return false;
        return true;
    }
    // Entries of row r from its batch index (or from 4): {a, b, c, d} each.
    std::vector<std::vector<int>> Entries(int r, bool batchOnly = true) const {
        std::vector<std::vector<int>> out;
        for (int i = batchOnly ? rows[r][1] : 4; i + 4 <= rows[r][0]; i += 4)
            out.push_back({rows[r][i], rows[r][i + 1], rows[r][i + 2], rows[r][i + 3]});
        return out;
    }
};

}  // namespace qvtest
