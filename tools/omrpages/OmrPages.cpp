// Writes generated score pages with their truth for the recognition tests:
//   omrpages FOLDER            every page kind at 200, 300 and 400 dpi, and the grand staff page
//                              rotated by -1.5, -0.5, 0.5 and 1.5 degrees at 300 dpi
//   omrpages FOLDER KIND DPI [DEGREES]
// Each page is FOLDER/NAME.tif (1 bit, Group 4) beside FOLDER/NAME.txt.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "image/DibImage.h"
#include "image/TiffFile.h"
#include "tools/omrpages/PageDrawing.h"

namespace {

std::string PageName(const std::string& kind, int dpi, double degrees) {
    std::string name = kind + "_" + std::to_string(dpi);
    if (degrees != 0) {
        char text[32];
        std::snprintf(text, sizeof text, "_r%+.1f", degrees);
        name += text;
    }
    return name;
}

bool WritePage(const std::string& folder, const std::string& kind, int dpi, double degrees) {
    const omrpages::TGeneratedPage page = omrpages::DrawPage(kind, dpi, degrees);
    if (page.width == 0) {
        std::fprintf(stderr, "omrpages: unknown page kind %s\n", kind.c_str());
        return false;
    }
    auto image = CreateBlankDibImage(page.height, page.width);
    if (!image) return false;
    for (int y = 0; y < page.height; ++y) {
        uint8_t* row = GetDibRow(image.get(), y);
        for (int x = 0; x < page.width; ++x)
            if (page.ink[size_t(y) * page.width + x]) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
    SetDibXDpi(image.get(), dpi);
    SetDibYDpi(image.get(), dpi);
    const std::string name = folder + "/" + PageName(kind, dpi, degrees);
    if (SaveTiffImage(name + ".tif", image.get(), kTiffGroup4) != 0) {
        std::fprintf(stderr, "omrpages: cannot write %s.tif\n", name.c_str());
        return false;
    }
    std::ofstream truth(name + ".txt", std::ios::binary);
    truth << omrpages::TruthText(page);
    return bool(truth);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: omrpages FOLDER [KIND DPI [DEGREES]]\n");
        return 2;
    }
    const std::string folder = argv[1];
    if (argc >= 4) return WritePage(folder, argv[2], std::atoi(argv[3]), argc == 5 ? std::atof(argv[4]) : 0) ? 0 : 1;
    bool ok = true;
    for (const std::string& kind : omrpages::PageKinds())
        for (int dpi : {200, 300, 400}) ok = WritePage(folder, kind, dpi, 0) && ok;
    for (double degrees : {-1.5, -0.5, 0.5, 1.5}) ok = WritePage(folder, "grand", 300, degrees) && ok;
    return ok ? 0 : 1;
}
