/*
 * Loads a generated test page, its picture from a TIFF and the true stave positions from a text
 * file beside it, and writes pictures of pages with found lines drawn over them. ReadGeneratedPage
 * fills the page record, and YAt then answers where a true line runs at a given x. In the other
 * direction WritePagePicture halves the page, colours the line points and hands the pixels to
 * WritePng. That writer needs no compression library: it stores the rows uncompressed and computes
 * both checksums with the helpers here.
 */
#include "tests/recognition/GeneratedPages.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

#include "image/DibImage.h"
#include "image/TiffFile.h"

namespace qvtest {

// Interpolates linearly between the sampled columns, which must ascend; left of the first or right
// of the last sample the end value holds. With samples y 100 at x 0 and y 110 at x 200, x 50 gives
// t 0.25 and y 102.5. A stave without samples gives 0.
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

// `name` is the path without extension. Staves are appended, so `page` must come in empty; when
// the text file cannot be read, the header and bits are already filled although the result is
// false.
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
    // The bits are copied because the image belongs to `pages`, which ends with this function.
    page.bits.assign(bits, bits + bytes);
    for (uint8_t& b : page.bits) b = uint8_t(~b);  // the library's pages have 1 black
    std::ifstream in(name + ".txt");
    std::string line, word;
    if (!std::getline(in, line)) {
        error = "cannot read " + name + ".txt";
        return false;
    }
    // Values are picked by position among their labels, so the order of words in the first line
    // matters; five words are passed over between the resolution and the angle.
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
            // A sample belongs to the stave line read last, whose line count says how many y
            // values follow the x.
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

// CRC-32 of the chunks, eight bytes a step: table k gives a byte's remainder k bytes further on.
uint32_t Crc(const uint8_t* data, size_t size, uint32_t crc = 0xFFFFFFFFu) {
    static const auto t = [] {
        std::array<std::array<uint32_t, 256>, 8> tables{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
            tables[0][n] = c;
        }
        // Each further table is the one before advanced by one zero byte.
        for (size_t k = 1; k < 8; ++k)
            for (size_t n = 0; n < 256; ++n)
                tables[k][n] = (tables[k - 1][n] >> 8) ^ tables[0][tables[k - 1][n] & 0xFF];
        return tables;
    }();
    const auto word = [](const uint8_t* p) {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    };
    // The running remainder is folded into the first four bytes. The first byte has seven more
    // behind it in the step, hence table 7, and the last has none, hence table 0.
    for (; size >= 8; data += 8, size -= 8) {
        const uint32_t low = word(data) ^ crc, high = word(data + 4);
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
              t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
    }
    for (; size > 0; --size) crc = t[0][(crc ^ *data++) & 0xFF] ^ (crc >> 8);
    // Returned without the final inversion, so that a chunk can be continued piece by piece; the
    // caller inverts once at the end.
    return crc;
}

// Adler-32's sums over `data`, 5552 bytes at a time: the second sum gains the first times the
// count plus every byte times its distance from the end, which fits 32 bits at that length.
void Adler(const uint8_t* data, size_t size, uint32_t& a, uint32_t& b) {
    while (size > 0) {
        const size_t n = std::min<size_t>(size, 5552);
        uint32_t sum = 0, weighted = 0;
        for (size_t i = 0; i < n; ++i) sum += data[i], weighted += uint32_t(n - i) * data[i];
        // From a 1 and b 0, the bytes 1 and 2 give sum 3 and weighted 4, so b becomes 0 + 2 * 1 +
        // 4 = 6 and a becomes 4. b must be updated first, as it needs the old a.
        b = uint32_t((b + uint64_t(n) * a + weighted) % 65521);
        a = (a + sum) % 65521;
        data += n, size -= n;
    }
}

// Big-endian, as PNG's numbers and the Adler-32 value are stored.
void Put32(uint8_t* out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out[k] = uint8_t(v >> (24 - 8 * k));
}

}  // namespace

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
    // The rows, each after its filter byte, as a zlib stream of stored blocks in the IDAT chunk,
    // written a block at a time: the chunk's length is known from the picture's size.
    constexpr size_t kBlock = 65535;
    const size_t rowBytes = size_t(width) * 3, rawSize = (rowBytes + 1) * size_t(height);
    const size_t blocks = std::max<size_t>(1, (rawSize + kBlock - 1) / kBlock);
    std::ofstream file(path, std::ios::binary);
    const auto write = [&](const uint8_t* p, size_t n) {
        file.write(reinterpret_cast<const char*>(p), std::streamsize(n));
    };
    uint8_t head[8 + 25 + 10] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                 0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    Put32(head + 16, uint32_t(width));
    Put32(head + 20, uint32_t(height));
    std::copy_n("\x08\x02\0\0\0", 5, head + 24);
    Put32(head + 29, Crc(head + 12, 17) ^ 0xFFFFFFFFu);
    // Two bytes of zlib header, five of header per block, the rows and four of Adler-32; the chunk
    // type is not counted. A 2 x 1 picture has 7 raw bytes in one block: 2 + 5 + 7 + 4 = 18.
    Put32(head + 33, uint32_t(2 + 5 * blocks + rawSize + 4));
    std::copy_n("IDAT\x78\x01", 6, head + 37);
    write(head, sizeof head);
    // The chunk's CRC covers its type and data but not its length, so it starts at "IDAT".
    uint32_t crc = Crc(head + 37, 6), a = 1, b = 0;
    std::vector<uint8_t> block(5 + kBlock);
    // Both outlive a block, since a row may be split between two blocks.
    size_t row = 0, done = 0;  // bytes of the row given, its filter byte first
    // An empty picture still gets one final block of length 0, matching the minimum of one in
    // `blocks`; the break below ends the loop then.
    for (size_t at = 0; at < rawSize || at == 0;) {
        const size_t n = std::min(kBlock, rawSize - at);
        block[0] = at + n == rawSize ? 1 : 0;
        // A stored block gives its length low byte first, then the complement of the length.
        block[1] = uint8_t(n), block[2] = uint8_t(n >> 8), block[3] = uint8_t(~n),
        block[4] = uint8_t(~n >> 8);
        uint8_t* data = block.data() + 5;
        for (size_t k = 0; k < n;) {
            if (done == 0) {
                data[k++] = 0;
                done = 1;
            } else {
                const size_t m = std::min(rowBytes + 1 - done, n - k);
                std::copy_n(rgb.data() + row * rowBytes + done - 1, m, data + k);
                k += m, done += m;
            }
            if (done == rowBytes + 1) done = 0, ++row;
        }
        Adler(data, n, a, b);
        crc = Crc(block.data(), 5 + n, crc);
        write(block.data(), 5 + n);
        if (n == 0) break;
        at += n;
    }
    uint8_t tail[8 + 12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'I', 'E', 'N', 'D'};
    Put32(tail, b << 16 | a);
    // The Adler-32 value is still chunk data, so the running CRC takes it in before the inversion.
    Put32(tail + 4, Crc(tail, 4, crc) ^ 0xFFFFFFFFu);
    Put32(tail + 16, Crc(tail + 12, 4) ^ 0xFFFFFFFFu);
    write(tail, sizeof tail);
    return bool(file);
}

void DrawHalfPage(const TGeneratedPageFile& page, std::vector<uint8_t>& rgb) {
    const int width = page.header.biWidth, height = page.header.biHeight, stride = ((width + 31) >> 3) & ~3;
    const int w = width / 2, h = height / 2;
    rgb.resize(size_t(w) * size_t(h) * 3);
    uint8_t* out = rgb.data();
    for (int y = 0; y < h; ++y) {
        // Rows are stored bottom up, each padded to four bytes: a width of 2100 has a stride of
        // 264. Only even rows and columns of the page are taken, without averaging.
        const uint8_t* row = &page.bits[size_t(height - 1 - 2 * y) * size_t(stride)];
        for (int x = 0; x < w; ++x, out += 3) {
            // Four pixels of the picture to a byte of the page: the bits 7, 5, 3 and 1.
            const uint8_t grey = (row[x >> 2] << (2 * (x & 3))) & 0x80 ? 255 : 0;
            out[0] = out[1] = out[2] = grey;
        }
    }
}

bool WritePagePicture(const std::string& path, const TGeneratedPageFile& page,
                      const std::vector<TDrawnLine>& lines) {
    static const uint8_t kColours[][3] = {
        {230, 0, 0}, {0, 160, 0}, {200, 0, 200}, {230, 130, 0}, {0, 150, 200}};
    // Leftovers of an earlier picture cannot show, as DrawHalfPage sizes the buffer and overwrites
    // every pixel.
    thread_local std::vector<uint8_t> rgb;  // kept: a page's picture is megabytes
    DrawHalfPage(page, rgb);
    const int w = page.header.biWidth / 2, h = page.header.biHeight / 2;
    for (const TDrawnLine& l : lines) {
        const int x = l.x / 2, y = l.y / 2;
        if (x >= 0 && y >= 0 && x < w && y < h)
            std::copy_n(kColours[l.system % 5], 3, &rgb[(size_t(y) * w + x) * 3]);
    }
    return WritePng(path, w, h, rgb);
}

}  // namespace qvtest
