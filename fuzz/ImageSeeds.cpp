// Writes the seeds of the image targets with the image library's own writers:
//   fuzz_image_seeds <corpus folder>
// fills fuzz_bmp/ with BMP files, fuzz_tiff/ with TIFF files of every compression,
// fuzz_dib_global/ with packed DIBs taken from the library's records and fuzz_page_image/ with
// pages of staff lines at resolutions up to the recognition's limit and beyond it.
#include <cstdio>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/BmpFile.h"
#include "image/ImageFiles.h"
#include "image/TiffFile.h"

namespace {

// A small 1-bit page with a pattern, its grey counterpart and a colour one.
std::unique_ptr<TDibImage> Page(int type, int32_t width, int32_t height) {
    auto image = NewDibImage();
    InitDibImage(image.get(), height, width, type);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = GetDibRow(image.get(), y);
        for (int32_t i = 0; i < GetDibStride(image.get()); ++i) row[i] = uint8_t((y * 37 + i * 11) & 0xFF);
    }
    SetDibPadding(image.get(), 0);
    SetDibXDpi(image.get(), 300);
    SetDibYDpi(image.get(), 300);
    return image;
}

// A 1-bit page of two staves of five lines with a barline through both, at the given resolution.
std::unique_ptr<TDibImage> StaffPage(int dpi) {
    const int32_t width = 240, height = 120;
    auto image = CreateBlankDibImage(height, width);
    const auto fill = [&](int32_t left, int32_t top, int32_t right, int32_t bottom) {
        for (int32_t y = top; y < bottom; ++y)
            for (int32_t x = left; x < right; ++x) GetDibRow(image.get(), y)[x >> 3] |= uint8_t(0x80 >> (x & 7));
    };
    for (int stave = 0; stave < 2; ++stave)
        for (int line = 0; line < 5; ++line) fill(10, 20 + 50 * stave + 6 * line, 230, 21 + 50 * stave + 6 * line);
    fill(120, 20, 122, 95);
    SetDibXDpi(image.get(), dpi);
    SetDibYDpi(image.get(), dpi);
    return image;
}

// A fixed DateTime, so that the seeds come out the same every time.
std::time_t SeedClock() { return 1767600000; }

void Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_image_seeds <corpus folder>\n");
        return 2;
    }
    namespace fs = std::filesystem;
    SetTiffClock(SeedClock);
    const fs::path corpus = argv[1];
    for (const char* name : {"fuzz_bmp", "fuzz_tiff", "fuzz_dib_global", "fuzz_page_image"})
        fs::create_directories(corpus / name);

    struct TKind {
        const char* name;
        int type;
    };
    const TKind kinds[] = {{"bilevel", kDibBilevel}, {"grey", kDibGrey}, {"rgb", kDibRgb24}, {"rgb32", kDibRgb32}, {"grey4", kDibGrey4}};
    for (const TKind& kind : kinds) {
        auto list = NewDibImageList();
        auto page = Page(kind.type, 13, 5);
        // Packed DIB: header, table and rows as the record holds them.
        const TBitmapInfoHeader* header = GetDibHeader(page.get());
        const uint8_t* block = reinterpret_cast<const uint8_t*>(header);
        const size_t size = header->biSize + 4 * GetDibColorCount(header) + size_t(GetDibStride(page.get())) * 5;
        Write(corpus / "fuzz_dib_global" / (std::string(kind.name) + ".dib"), std::vector<uint8_t>(block, block + size));
        PutInShell(list.get(), page.get());
        SaveDibImageList((corpus / "fuzz_bmp" / (std::string(kind.name) + ".bmp")).string(), list.get(), kSaveBmp);
    }
    struct TForm {
        const char* name;
        int code;
    };
    for (const TForm& form : {TForm{"none", 1}, TForm{"group4", 4}, TForm{"lzw", 5}, TForm{"packbits", 32773}}) {
        auto list = NewDibImageList();
        auto bilevel = Page(kDibBilevel, 21, 9);
        auto grey = Page(kDibGrey, 7, 3);
        PutInShell(list.get(), bilevel.get());
        if (form.code != 4) PutInShell(list.get(), grey.get());
        SaveDibImageList((corpus / "fuzz_tiff" / (std::string(form.name) + ".tif")).string(), list.get(), form.code);
    }
    // Recognized pages: the first byte chooses the page and the staff finder (bit 7: the layout
    // analyzer), the rest is a Group 4 TIFF of a page tagged with the resolution.
    for (const int dpi : {300, 4800, 4801, 40000}) {
        auto list = NewDibImageList();
        auto page = StaffPage(dpi);
        PutInShell(list.get(), page.get());
        const fs::path tiff = corpus / "fuzz_page_image" / "page.tif";
        SaveDibImageList(tiff.string(), list.get(), 4);
        std::ifstream in(tiff, std::ios::binary);
        std::vector<uint8_t> bytes{0};
        bytes.insert(bytes.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        in.close();
        fs::remove(tiff);
        for (const uint8_t choice : {0x00, 0x80}) {
            bytes[0] = choice;
            Write(corpus / "fuzz_page_image" / ("staves_" + std::to_string(dpi) + "_dpi" + (choice ? "_layout" : "")),
                  bytes);
        }
    }
    return 0;
}
