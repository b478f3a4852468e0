#include "tests/recognition/GeneratedPages.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

#include "image/DibImage.h"
#include "image/TiffFile.h"

namespace qvtest {

double TTruthStave::YAt(int line, double x) const {
    if (xs.empty()) return 0;
    if (x <= xs.front() || xs.size() == 1) return ys.front()[size_t(line)];
    for (size_t k = 1; k < xs.size(); ++k)
        if (x <= xs[k]) {
            const double t = (x - xs[k - 1]) / (xs[k] - xs[k - 1]);
            return ys[k - 1][size_t(line)] + t * (ys[k][size_t(line)] - ys[k - 1][size_t(line)]);
        }
    return ys.back()[size_t(line)];
}

bool ReadGeneratedPage(const std::string& name, TGeneratedPageFile& page, std::string& error) {
    auto file = OpenTiffFile(name + ".tif");
    auto pages = file ? ReadTiffPages(file.get()) : nullptr;
    if (!pages || pages->count < 1) {
        error = "cannot read " + name + ".tif (run the omrpages fixture first)";
        return false;
    }
    const TDibImage* image = pages->pages[0].get();
    page.header = *GetDibHeader(image);
    const size_t bytes = size_t(GetDibStride(image)) * size_t(GetDibHeight(image));
    const uint8_t* bits = GetDibBits(image);
    page.bits.assign(bits, bits + bytes);
    for (uint8_t& b : page.bits) b = uint8_t(~b);  // the library's pages have 1 black
    std::ifstream in(name + ".txt");
    std::string line, word;
    if (!std::getline(in, line)) {
        error = "cannot read " + name + ".txt";
        return false;
    }
    std::istringstream head(line);
    std::string kind;
    head >> word >> kind >> word >> page.dpi >> word >> word >> word >> word >> word >> page.degrees;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        fields >> word;
        if (word == "stave") {
            TTruthStave s;
            fields >> word >> word >> s.system >> word >> s.lines >> word >> s.left >> word >> s.right >> word >>
                s.systemLeft;
            page.staves.push_back(s);
        } else if (word == "at" && !page.staves.empty()) {
            TTruthStave& s = page.staves.back();
            int x = 0;
            fields >> x;
            s.xs.push_back(x);
            s.ys.emplace_back(size_t(s.lines));
            for (double& y : s.ys.back()) fields >> y;
        }
    }
    return true;
}

namespace {

uint32_t Crc(const uint8_t* data, size_t size, uint32_t crc = 0xFFFFFFFFu) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
            t[n] = c;
        }
        return t;
    }();
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

// A chunk is opened with room for its length and type, filled at the end of `out`, then closed.
size_t OpenChunk(std::vector<uint8_t>& out) {
    const size_t start = out.size();
    out.resize(start + 8);
    return start;
}

void CloseChunk(std::vector<uint8_t>& out, size_t start, const char* type) {
    const uint32_t size = uint32_t(out.size() - start - 8);
    for (int k = 0; k < 4; ++k) out[start + size_t(k)] = uint8_t(size >> (24 - 8 * k));
    std::copy_n(type, 4, &out[start + 4]);
    Put32(out, Crc(&out[start + 4], size + 4) ^ 0xFFFFFFFFu);
}

}  // namespace

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
    // The rows, each after its filter byte, as a zlib stream of stored blocks in the IDAT chunk.
    const size_t rowBytes = size_t(width) * 3, rawSize = (rowBytes + 1) * size_t(height);
    std::vector<uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.reserve(rawSize + rawSize / 65535 * 5 + 128);
    size_t chunk = OpenChunk(out);
    Put32(out, uint32_t(width));
    Put32(out, uint32_t(height));
    out.insert(out.end(), {8, 2, 0, 0, 0});
    CloseChunk(out, chunk, "IHDR");
    chunk = OpenChunk(out);
    out.push_back(0x78);
    out.push_back(0x01);
    uint32_t a = 1, b = 0;
    size_t row = 0, column = 0, pending = 0;  // column 0: the row's filter byte
    for (size_t at = 0; at < rawSize || at == 0;) {
        const size_t n = std::min<size_t>(65535, rawSize - at);
        out.push_back(at + n == rawSize ? 1 : 0);
        out.push_back(uint8_t(n));
        out.push_back(uint8_t(n >> 8));
        out.push_back(uint8_t(~n));
        out.push_back(uint8_t(~n >> 8));
        // Written in place: a push_back per byte was most of the time of this function.
        const size_t start = out.size();
        out.resize(start + n);
        uint8_t* block = out.data() + start;
        for (const size_t end = at + n; at < end; ++at) {
            const uint8_t byte = column == 0 ? 0 : rgb[row * rowBytes + column - 1];
            if (++column > rowBytes) column = 0, ++row;
            *block++ = byte;
            a += byte;
            b += a;
            if (++pending == 5552) a %= 65521, b %= 65521, pending = 0;
        }
        if (n == 0) break;
    }
    Put32(out, (b % 65521) << 16 | a % 65521);
    CloseChunk(out, chunk, "IDAT");
    CloseChunk(out, OpenChunk(out), "IEND");
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    return bool(file);
}

bool WritePagePicture(const std::string& path, const TGeneratedPageFile& page, const std::vector<TDrawnLine>& lines) {
    static const uint8_t kColours[][3] = {{230, 0, 0}, {0, 160, 0}, {200, 0, 200}, {230, 130, 0}, {0, 150, 200}};
    const int width = page.header.biWidth, height = page.header.biHeight, stride = ((width + 31) >> 3) & ~3;
    const int w = width / 2, h = height / 2;
    std::vector<uint8_t> rgb(size_t(w) * h * 3, 255);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = &page.bits[size_t(height - 1 - 2 * y) * stride];
        for (int x = 0; x < w; ++x)
            if (!(row[(2 * x) >> 3] & (0x80 >> ((2 * x) & 7)))) std::fill_n(&rgb[(size_t(y) * w + x) * 3], 3, uint8_t(0));
    }
    for (const TDrawnLine& l : lines) {
        const int x = l.x / 2, y = l.y / 2;
        if (x >= 0 && y >= 0 && x < w && y < h) std::copy_n(kColours[l.system % 5], 3, &rgb[(size_t(y) * w + x) * 3]);
    }
    return WritePng(path, w, h, rgb);
}

}  // namespace qvtest
