#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/image/ImageTestSupport.h"
#include "tests/recognition/GeneratedPages.h"

namespace {

std::vector<uint8_t> WriteAndRead(const std::string& name, int width, int height,
                                  const std::vector<uint8_t>& rgb) {
    // A folder of this process's own: clones running their tests at once share the temp folder.
    const qvtest::TTempFolder folder("png");
    const std::string path = folder.File(name);
    EXPECT_TRUE(qvtest::WritePng(path, width, height, rgb));
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t Big32(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 |
           bytes[at + 3];
}

// Small pictures, whole files: the rows after their filter bytes in one stored block, with the
// chunks' CRCs and the stream's Adler sum worked out beforehand.
TEST(PngWriterTest, SmallPicturesGiveTheirBytes) {
    const struct {
        int width, height;
        std::vector<uint8_t> rgb, file;
    } cases[] = {
        {2,
         1,
         {255, 0, 0, 0, 0, 255},
         {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A,                                      // signature
          0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00,  // IHDR
          0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x7B, 0x40, 0xE8, 0xDD,                    //
          0x00, 0x00, 0x00, 0x12, 0x49, 0x44, 0x41, 0x54, 0x78, 0x01,                // IDAT, zlib head
          0x01, 0x07, 0x00, 0xF8, 0xFF,                                              // last block of 7
          0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF,                                  // filter, row
          0x07, 0x00, 0x01, 0xFF, 0x55, 0x36, 0xBA, 0xC7,                            // Adler, CRC
          0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82}},  // IEND
        {1,
         2,
         {10, 20, 30, 40, 50, 60},
         {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A,                                      //
          0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,  //
          0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0x16, 0xE3, 0x21, 0x70,                    //
          0x00, 0x00, 0x00, 0x13, 0x49, 0x44, 0x41, 0x54, 0x78, 0x01,                          //
          0x01, 0x08, 0x00, 0xF7, 0xFF,                                                        //
          0x00, 0x0A, 0x14, 0x1E, 0x00, 0x28, 0x32, 0x3C,                                      // two rows
          0x02, 0x74, 0x00, 0xD3, 0x4E, 0xE2, 0xC1, 0x9D,                                      //
          0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(WriteAndRead("qv_png_small.png", c.width, c.height, c.rgb), c.file);
    }
}

// Two rows of 65538 bytes and their filter bytes fill two full stored blocks and 8 bytes of a
// third; the rows run across the blocks' ends. All bytes 255 is the largest Adler sum; a
// repeating ramp catches bytes out of order.
TEST(PngWriterTest, RowsAcrossStoredBlocksKeepTheirChecksums) {
    const int width = 21846, height = 2;
    const struct {
        const char* name;
        bool ramp;
        uint32_t adler, crc;
    } cases[] = {{"all 255", false, 0x61DE21DF, 0x28791B84}, {"ramp", true, 0x4AB2FBC5, 0x2C48F559}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> rgb(size_t(width) * height * 3, 255);
        if (c.ramp)
            for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i % 251);
        const std::vector<uint8_t> file = WriteAndRead("qv_png_blocks.png", width, height, rgb);
        const size_t idat = 33, data = idat + 10, raw = 2 * 65539;
        ASSERT_EQ(file.size(), data + 3 * 5 + raw + 4 + 4 + 12);
        EXPECT_EQ(Big32(file, idat), 2 + 3 * 5 + raw + 4);
        const struct {
            size_t at;
            uint8_t head[5];
        } blocks[] = {{data, {0, 0xFF, 0xFF, 0, 0}},
                      {data + 5 + 65535, {0, 0xFF, 0xFF, 0, 0}},
                      {data + 2 * (5 + 65535), {1, 8, 0, 0xF7, 0xFF}}};
        for (const auto& b : blocks)
            EXPECT_EQ(
                std::vector<uint8_t>(file.begin() + ptrdiff_t(b.at), file.begin() + ptrdiff_t(b.at + 5)),
                std::vector<uint8_t>(b.head, b.head + 5))
                << "block at " << b.at;
        // The second row's filter byte, 65539 bytes in: the block's 65535 and 4 more.
        EXPECT_EQ(file[data + 5 + 65535 + 5 + 4], 0);
        EXPECT_EQ(Big32(file, file.size() - 20), c.adler);
        EXPECT_EQ(Big32(file, file.size() - 16), c.crc);
    }
}

}  // namespace
