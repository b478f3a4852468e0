#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/DibTypes.h"

namespace qvtest {

// A generated page's truth: per stave its facts and its lines' rows every 50 pixels.
struct TTruthStave {
    int system = 0;
    int lines = 0;
    double left = 0, right = 0, systemLeft = 0;
    std::vector<int> xs;
    std::vector<std::vector<double>> ys;  // per x, the lines' rows
    double YAt(int line, double x) const;  // interpolated between the 50-pixel columns
};

struct TGeneratedPageFile {
    TBitmapInfoHeader header{};
    std::vector<uint8_t> bits;  // bottom-up, a 0 bit black, as the recognition reads it
    int dpi = 0;
    double degrees = 0;
    std::vector<TTruthStave> staves;
};

// Reads NAME.tif and NAME.txt of the generated pages' folder; false when either is missing.
bool ReadGeneratedPage(const std::string& name, TGeneratedPageFile& page, std::string& error);

// A found line's pixel and the system it belongs to (its colour).
struct TDrawnLine {
    int x, y, system;
};
// The page at half size as RGB rows, the top left pixel of every two by two, black or white;
// `rgb` is resized to it.
void DrawHalfPage(const TGeneratedPageFile& page, std::vector<uint8_t>& rgb);
// The page at half size with the lines drawn over it, as a PNG.
bool WritePagePicture(const std::string& path, const TGeneratedPageFile& page, const std::vector<TDrawnLine>& lines);

// Writes an RGB picture as an uncompressed PNG.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);

}  // namespace qvtest
