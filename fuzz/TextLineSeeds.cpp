// Writes the seeds of fuzz_text_lines: small pages of glyph-like boxes (letters, ascenders,
// descenders, dotted letters, colons, umlauts and noise) in the target's input format.
//   fuzz_text_line_seeds <corpus folder>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A page holds one byte per pixel, 0 or 1, row by row, so pixel (x, y) is bits[y * width + x];
// Write packs them into single bits.
struct TPage {
    int width, height;
    std::vector<uint8_t> bits;
    std::vector<std::pair<int, int>> regions;
    TPage(int w, int h) : width(w), height(h), bits(size_t(w) * size_t(h), 0) {}
    // Boxes are cut off at the right and bottom edges only, so x and y must not be negative.
    void Box(int x, int y, int w, int h) {
        for (int j = y; j < y + h && j < height; ++j)
            for (int i = x; i < x + w && i < width; ++i) bits[size_t(j) * size_t(width) + size_t(i)] = 1;
    }
    // 'x' letter, 'l' ascender, 'p' descender, 'i' dotted, ':' colon, 'u' umlaut, '.' noise.
    void Text(const std::string& text, int left, int baseline) {
        int x = left;
        for (char ch : text) {
            // The baseline is the last row of a plain letter: at baseline 20 an 'x' fills rows 11
            // to 20, an 'l' rows 6 to 20 and a 'p' rows 11 to 24. The dot of an 'i' fills rows 6
            // to 8, two blank rows above its stem.
            const int top = baseline - 9;
            switch (ch) {
                case 'x': Box(x, top, 6, 10); break;
                case 'l': Box(x, baseline - 14, 3, 15); break;
                case 'p': Box(x, top, 6, 14); break;
                case 'i':
                    Box(x, top - 5, 3, 3);
                    Box(x, top, 3, 10);
                    break;
                case ':':
                    Box(x, top + 1, 3, 3);
                    Box(x, top + 7, 3, 3);
                    break;
                case 'u':
                    Box(x + 1, top - 6, 3, 3);
                    Box(x + 6, top - 6, 3, 3);
                    Box(x, top, 9, 10);
                    break;
                case '.': Box(x, baseline, 1, 2); break;
                default: break;
            }
            // The umlaut letter is 9 wide and the others at most 6, so the step leaves at least 3
            // blank columns. A space draws nothing but still moves on by 9.
            x += ch == 'u' ? 12 : 9;
        }
    }
    void Write(const std::string& path) const {
        // Sizes and region edges are 16-bit, low byte first, so a width of 160 becomes A0 00. The
        // region count has a single byte and must stay below 256.
        std::vector<uint8_t> out = {uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8),
                                    uint8_t(regions.size())};
        for (const auto& [top, bottom] : regions)
            out.insert(out.end(), {uint8_t(top), uint8_t(top >> 8), uint8_t(bottom), uint8_t(bottom >> 8)});
        uint8_t byte = 0;
        size_t n = 0;
        for (uint8_t b : bits) {
            byte = uint8_t(byte << 1 | b);
            // Bits are packed first pixel highest and run on across row ends: at width 60, the
            // second row starts in the middle of the eighth byte.
            if (++n % 8 == 0) {
                out.push_back(byte);
                byte = 0;
            }
        }
        // A last partial byte is moved up and filled with zeros; 3 leftover bits shift by 5.
        if (n % 8) out.push_back(uint8_t(byte << (8 - n % 8)));
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_text_line_seeds <corpus folder>\n");
        return 2;
    }
    // The folder must already exist, as opening an output stream does not create one.
    const std::string folder = argv[1];
    TPage paragraph(160, 90);
    paragraph.Text("xlpix lxxpl", 4, 20);
    paragraph.Text("pxl: xxi ux", 6, 50);
    paragraph.Text("ilx.xpx", 5, 80);
    paragraph.Write(folder + "/paragraph");
    TPage regions(120, 100);
    regions.Text("xlux", 3, 20);
    regions.Text("pi:x", 3, 60);
    regions.Text("lll", 3, 90);
    // The regions enclose the first two lines of text; the third, on rows 76 to 90, lies outside
    // both.
    regions.regions = {{5, 30}, {40, 70}};
    regions.Write(folder + "/regions");
    TPage accents(60, 40);
    accents.Text("uiu:", 2, 25);
    accents.Write(folder + "/accents");
    return 0;
}
