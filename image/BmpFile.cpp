/*
 * Reads uncompressed BMP files into a one-page image list and writes page 0 of a list back as a
 * BMP. Both file loaders read the whole file and hand it to LoadBmpMemory, which checks the
 * headers, puts the rows in bottom-up order and creates the image; the bilevel loader then
 * thresholds an 8-bit page. Saving assembles the file header and colour table in memory and writes
 * them with the image's own header and pixels to a temporary file that replaces the target.
 */
#include "image/BmpFile.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "image/DibThreshold.h"
#include "platform/core/ReplaceFile.h"

namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr size_t kInfoHeaderBytes = 40;

// Assembles the value low byte first, whatever the alignment of p or the byte order of the
// machine: 36 00 00 00 is 54.
uint32_t Read32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// An empty file succeeds with no bytes and is turned down later by the size test in LoadBmpMemory;
// a short read returns false.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    file.seekg(0, std::ios::end);
    const std::streamoff length = file.tellg();
    if (length < 0) return false;
    file.seekg(0);
    out.resize(size_t(length));
    return bool(file.read(reinterpret_cast<char*>(out.data()), length));
}

}  // namespace

std::unique_ptr<TDibImageList> LoadBmpMemory(const uint8_t* data, size_t size, int* fileCode) {
    // Set before any check, so a null result can still come with the code for BMP. The pointer
    // itself may be null.
    if (fileCode) *fileCode = kFileCodeBmp;
    if (!data || size < 8 || data[0] != 'B' || data[1] != 'M') return nullptr;
    if (size < kFileHeaderBytes + kInfoHeaderBytes) return nullptr;
    const uint32_t fileSize = Read32(data + 2);
    const uint32_t offBits = Read32(data + 10);
    // The size in the header may be smaller than the data, so trailing bytes are accepted; the
    // pixel offset must lie strictly inside it.
    if (size < fileSize || size < offBits || offBits >= size) return nullptr;
    TBitmapInfoHeader header;
    std::memcpy(&header, data + kFileHeaderBytes, kInfoHeaderBytes);
    if (header.biCompression != 0) {
        if (fileCode) *fileCode = kFileCodeCompressedBmp;
        return nullptr;
    }
    // The info header, then the colour table up to the pixels.
    if (header.biSize < kInfoHeaderBytes || uint64_t(kFileHeaderBytes) + header.biSize > offBits) return nullptr;
    // Cannot wrap, thanks to the test above. With pixels at 62 and a 40-byte header, 62 - 14 - 40
    // leaves 8 bytes, exactly two entries.
    const size_t tableBytes = offBits - kFileHeaderBytes - header.biSize;
    const TRgbQuad* table = nullptr;
    TRgbQuad entries[2];
    // Only the first two entries are handed on, whatever the depth; a shorter table is passed as
    // null.
    if (tableBytes >= sizeof entries) {
        std::memcpy(entries, data + kFileHeaderBytes + header.biSize, sizeof entries);
        table = entries;
    }
    // INT32_MIN is refused because the negation two lines below would overflow.
    if (header.biWidth <= 0 || header.biHeight == 0 || header.biHeight == INT32_MIN) return nullptr;
    const bool topDown = header.biHeight < 0;
    const int32_t height = topDown ? -header.biHeight : header.biHeight;
    const int64_t stride = DibRowBytes(header.biWidth, header.biBitCount);
    if (stride <= 0 || uint64_t(stride) * uint64_t(height) > size - offBits) return nullptr;
    const uint8_t* pixels = data + offBits;
    // Declared outside the branch because pixels may point into it until the image has been
    // created.
    std::vector<uint8_t> flipped;
    if (topDown) {
        // Rows are mirrored into bottom-up order: of three rows, row 0 goes to 2, row 1 stays and
        // row 2 goes to 0.
        flipped.resize(size_t(stride) * size_t(height));
        for (int32_t m = 0; m < height; ++m)
            std::memcpy(flipped.data() + int64_t(height - 1 - m) * stride, pixels + int64_t(m) * stride, size_t(stride));
        pixels = flipped.data();
    }
    // Only 40 header bytes were copied and the rows are now bottom-up, so the size and the
    // height's sign are brought into line with that.
    header.biSize = kInfoHeaderBytes;
    header.biHeight = height;
    std::unique_ptr<TDibImage> record = CreateDibImage(&header, table, pixels);
    if (!record) return nullptr;
    // 8-bit values become grey levels whichever end of the palette is dark.
    if (GetDibPixelType(record.get()) == kDibGrey) InvertDibImage(record.get());
    auto list = NewDibImageList();
    if (!list || PutInShell(list.get(), record.get()) != 0) return nullptr;
    return list;
}

std::unique_ptr<TDibImageList> LoadBmpFile(const std::string& path, int* fileCode) {
    std::vector<uint8_t> bytes;
    // When the file cannot be read, the file code keeps whatever value the caller gave it.
    if (!ReadWholeFile(path, bytes)) return nullptr;
    return LoadBmpMemory(bytes.data(), bytes.size(), fileCode);
}

std::unique_ptr<TDibImageList> LoadBmpFileBilevel(const std::string& path, int* fileCode) {
    auto list = LoadBmpFile(path, fileCode);
    if (!list) return nullptr;
    TDibImage* page = GetDibImageListPage(list.get(), 0);
    const int bitCount = GetDibBitCount(page);
    if (bitCount == 1) return list;
    // Thresholding changes the page in place and runs only for 8 bits; a nonzero result from it
    // counts as failure.
    if (bitCount != 8 || ThresholdPage(page) != 0) return nullptr;
    return list;
}

int SaveBmpFile(const std::string& path, const TDibImageList* list) {
    if (GetDibImageListCount(list) < 1) return -2;
    const TDibImage* page = GetDibImageListPage(list, 0);
    const TBitmapInfoHeader* header = GetDibHeader(page);
    if (!header) return -2;
    // Four bytes for each of 2^bits colours: 8 bytes at 1 bit, 1024 at 8 bits, and no table above
    // that.
    const uint32_t tableBytes = header->biBitCount <= 8 ? 4u << header->biBitCount : 0;
    const uint64_t pixelBytes = uint64_t(DibRowBytes(header->biWidth, header->biBitCount)) * uint32_t(header->biHeight);
    // With a 40-byte info header this gives 62 for a 1-bit page and 1078 for an 8-bit one.
    const uint32_t offBits = header->biSize + tableBytes + kFileHeaderBytes;
    std::vector<uint8_t> head;
    head.reserve(kFileHeaderBytes);
    // Stored low byte first, this gives the letters B and M that the loader tests for.
    Put16(head, 0x4D42);
    Put32(head, uint32_t(offBits + pixelBytes));
    Put16(head, 0);
    Put16(head, 0);
    Put32(head, offBits);
    // The colour table as the record holds it, completed with zeros to the full table length.
    std::vector<uint8_t> table(tableBytes, 0);
    const uint32_t held = std::min<uint32_t>(tableBytes, 4 * GetDibColorCount(header));
    if (held) std::memcpy(table.data(), GetDibColors(page), held);
    // Written beside the target and renamed over it, so a failed write leaves the old file.
    const bool written = ReplaceFileWith(path, [&](const std::string& temporary) {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file) return false;
        file.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
        file.write(reinterpret_cast<const char*>(header), std::streamsize(header->biSize));
        file.write(reinterpret_cast<const char*>(table.data()), std::streamsize(table.size()));
        file.write(reinterpret_cast<const char*>(GetDibBits(page)), std::streamsize(pixelBytes));
        // Closing flushes what is still buffered, so a write that fails only then still shows in
        // the result below.
        file.close();
        return bool(file);
    });
    return written ? 0 : -2;
}
