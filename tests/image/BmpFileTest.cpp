/*
 * Checks reading and writing of BMP files against bytes built field by field. Bmp turns a layout
 * into a file image, Load reads it from memory, and the pages are compared as rows of '#' and '.',
 * top row first. The reading tests cover palette order, row order, refused files and thresholding
 * to two levels. The saving tests compare the written bytes, then read the file back.
 */
#include <gtest/gtest.h>

#include "image/BmpFile.h"
#include "image/DibThreshold.h"
#include "tests/image/ImageTestSupport.h"

namespace {

using qvtest::Bytes;
using qvtest::TLeBytes;

// The defaults describe a picture of 4 by 2 pixels at one bit each. BMP rows are padded to four
// bytes, so such a layout needs 8 bytes in rows; table and rows are left for the test to fill.
struct TBmpLayout {
    int32_t width = 4;
    int32_t height = 2;
    int bitCount = 1;
    uint32_t compression = 0;
    Bytes table;
    Bytes rows;  // as stored, bottom-up unless the height is negative
    int64_t sizeDelta = 0;  // added to bfSize
};

// A BMP written field by field.
Bytes Bmp(const TBmpLayout& s) {
    // The pixels start after the 14-byte file header, the 40-byte info header and the colour
    // table. With two table entries of four bytes each that is 62.
    const uint32_t offBits = 14 + 40 + uint32_t(s.table.size());
    TLeBytes b;
    b.U8('B').U8('M').U32(uint32_t(offBits + s.rows.size() + s.sizeDelta)).U16(0).U16(0).U32(offBits);
    // A negative height passes through the cast as its two's complement bits, which is how a
    // top-down BMP stores it.
    b.U32(40).U32(uint32_t(s.width)).U32(uint32_t(s.height)).U16(1).U16(uint32_t(s.bitCount)).U32(s.compression);
    // 11811 pixels per metre is 300 dpi. The last two zeros leave the colour count open, which in
    // a BMP means the full table for the bit depth.
    b.U32(uint32_t(s.rows.size())).U32(11811).U32(11811).U32(0).U32(0);
    return b.Append(s.table).Append(s.rows).Get();
}

const Bytes kBlackFirst = {0, 0, 0, 0, 255, 255, 255, 0};
const Bytes kWhiteFirst = {255, 255, 255, 0, 0, 0, 0, 0};

// Entry i is the grey i, or 255 - i when inverted, so index 40 stands for 40 or for 215. The
// fourth byte of an entry is reserved.
Bytes GreyRamp(bool inverted) {
    Bytes table;
    for (int i = 0; i < 256; ++i) {
        const uint8_t v = uint8_t(inverted ? 255 - i : i);
        table.insert(table.end(), {v, v, v, 0});
    }
    return table;
}

// Low byte first, whatever the machine's own order and without needing alignment. Four bytes must
// be readable at p.
uint32_t Read32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

std::unique_ptr<TDibImageList> Load(const Bytes& bytes, int* code) { return LoadBmpMemory(bytes.data(), bytes.size(), code); }

TEST(BmpFileTest, OneBitPagesReadWithBlackAsOneWhicheverEntryIsBlack) {
    // Top row: pixels 0 and 3 black. Bottom row: pixel 1 black.
    TBmpLayout paint;  // entry 0 black: black pixels are 0 bits
    paint.table = kBlackFirst;
    // The bottom row is stored first. 0xB0 begins 1011, so pixel 1 is the 0 bit and black; 0x60
    // begins 0110, so pixels 0 and 3 are black.
    paint.rows = {0xB0, 0, 0, 0, 0x60, 0, 0, 0};
    TBmpLayout library;  // entry 0 white
    library.table = kWhiteFirst;
    // The same picture with the bits the other way round: 0100 for the bottom row and 1001 for the
    // top.
    library.rows = {0x40, 0, 0, 0, 0x90, 0, 0, 0};
    for (const TBmpLayout& layout : {paint, library}) {
        int code = 0;
        auto list = Load(Bmp(layout), &code);
        ASSERT_TRUE(list);
        EXPECT_EQ(code, kFileCodeBmp);
        const TDibImage* page = GetDibImageListPage(list.get(), 0);
        EXPECT_EQ(qvtest::Rows(page), (std::vector<std::string>{"#..#", ".#.."}));
        // Entry 0 is white after loading in both cases, so a page stored with black first has had
        // its bits and its table turned together.
        EXPECT_EQ(GetDibColors(page)[0].rgbRed, 255);
        EXPECT_EQ(GetDibHeader(page)->biXPelsPerMeter, 11811);
        // Turning whole bytes would make 0x60 into 0x9F and set bits beyond the fourth pixel.
        // Those unused bits have to end as 0.
        EXPECT_TRUE(qvtest::PaddingIs(page, 0));
    }
}

TEST(BmpFileTest, EightBitValuesAreGreyLevelsWhicheverWayThePaletteRuns) {
    struct TCase {
        bool inverted;
        uint8_t expected;
    };
    for (const TCase& c : {TCase{false, 40}, TCase{true, 215}}) {
        TBmpLayout layout;
        layout.width = 2;
        layout.height = 1;
        layout.bitCount = 8;
        layout.table = GreyRamp(c.inverted);
        // Two pixels and two padding bytes. Through the inverted table index 40 becomes 255 - 40 =
        // 215 and 200 becomes 55, so the page holds grey levels, not palette indexes.
        layout.rows = {40, 200, 0, 0};
        auto list = Load(Bmp(layout), nullptr);
        ASSERT_TRUE(list);
        const TDibImage* page = GetDibImageListPage(list.get(), 0);
        EXPECT_EQ(GetDibPixelType(page), kDibGrey);
        EXPECT_EQ(GetDibRow(page, 0)[0], c.expected) << c.inverted;
        EXPECT_EQ(GetDibRow(page, 0)[1], c.inverted ? 55 : 200);
    }
}

TEST(BmpFileTest, RefusedFiles) {
    TBmpLayout good;
    good.table = kWhiteFirst;
    good.rows = Bytes(8, 0);
    // The base layout has to load, because each case below starts as a copy of it; otherwise a
    // refusal would prove nothing about the changed field.
    ASSERT_TRUE(Load(Bmp(good), nullptr));

    struct TCase {
        const char* what;
        TBmpLayout layout;
        int code;
    };
    std::vector<TCase> cases;
    TBmpLayout rle = good;
    rle.bitCount = 8;
    rle.compression = 1;
    // A compressed file gets its own code, so a caller can tell it from a damaged one.
    cases.push_back({"RLE8", rle, kFileCodeCompressedBmp});
    TBmpLayout longer = good;
    // The header now claims one byte more than the file has.
    longer.sizeDelta = 1;
    cases.push_back({"bfSize beyond the file", longer, kFileCodeBmp});
    TBmpLayout shortRows = good;
    // Two rows of four bytes need 8, so one byte is missing. The size in the header still agrees
    // with the file, which leaves the pixel count as the only fault.
    shortRows.rows = Bytes(7, 0);
    cases.push_back({"fewer pixel bytes than rows", shortRows, kFileCodeBmp});
    TBmpLayout zero = good;
    zero.width = 0;
    cases.push_back({"zero width", zero, kFileCodeBmp});
    TBmpLayout noRows = good;
    noRows.height = 0;
    cases.push_back({"zero height", noRows, kFileCodeBmp});
    TBmpLayout huge = good;
    // Rounding this width up to a whole row, or multiplying it by the height, passes the range of
    // 32 bits. The size check must not wrap round to a small number.
    huge.width = 0x7FFFFFFF;
    huge.height = 0x7FFFFFFF;
    cases.push_back({"huge size", huge, kFileCodeBmp});
    TBmpLayout depth = good;
    depth.bitCount = 2;
    cases.push_back({"two bits", depth, kFileCodeBmp});
    for (const TCase& c : cases) {
        int code = 0;
        EXPECT_EQ(Load(Bmp(c.layout), &code), nullptr) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
    }
    Bytes truncated = Bmp(good);
    // 30 bytes end inside the info header, which covers bytes 14 to 53.
    truncated.resize(30);
    EXPECT_EQ(Load(truncated, nullptr), nullptr);
    Bytes notBmp = Bmp(good);
    notBmp[0] = 'X';
    EXPECT_EQ(Load(notBmp, nullptr), nullptr);
}

TEST(BmpFileTest, TopDownRowsAreTurnedUpright) {
    TBmpLayout layout;
    layout.height = -2;
    layout.table = kWhiteFirst;
    // 0x80 sets pixel 0 and 0x10 sets pixel 3. The page must report height 2, not -2, and show the
    // first stored row on top.
    layout.rows = {0x80, 0, 0, 0, 0x10, 0, 0, 0};  // top row first
    auto list = Load(Bmp(layout), nullptr);
    ASSERT_TRUE(list);
    const TDibImage* page = GetDibImageListPage(list.get(), 0);
    EXPECT_EQ(GetDibHeight(page), 2);
    EXPECT_EQ(qvtest::Rows(page), (std::vector<std::string>{"#...", "...#"}));
}

TEST(BmpFileTest, BilevelReadingThresholdsGreyAndRefusesColour) {
    qvtest::TTempFolder folder("bmp-bilevel");
    TBmpLayout grey;
    grey.width = 4;
    grey.height = 1;
    grey.bitCount = 8;
    grey.table = GreyRamp(false);
    grey.rows = {10, 10, 250, 250};
    qvtest::WriteBytes(folder.File("grey.bmp"), Bmp(grey));
    auto list = LoadBmpFileBilevel(folder.File("grey.bmp"), nullptr);
    ASSERT_TRUE(list);
    EXPECT_EQ(qvtest::Rows(GetDibImageListPage(list.get(), 0)), (std::vector<std::string>{"##.."}));

    TBmpLayout colour;
    colour.width = 1;
    colour.height = 1;
    colour.bitCount = 24;
    // One pixel of three bytes and one of padding; 24-bit pixels need no colour table. The same
    // file is refused by the bilevel reader and accepted by LoadBmpFile, so the refusal is about
    // colour, not about the bytes.
    colour.rows = {1, 2, 3, 0};
    qvtest::WriteBytes(folder.File("colour.bmp"), Bmp(colour));
    EXPECT_EQ(LoadBmpFileBilevel(folder.File("colour.bmp"), nullptr), nullptr);
    auto asIs = LoadBmpFile(folder.File("colour.bmp"), nullptr);
    ASSERT_TRUE(asIs);
    EXPECT_EQ(GetDibPixelType(GetDibImageListPage(asIs.get(), 0)), kDibRgb24);
    EXPECT_EQ(LoadBmpFile(folder.File("missing.bmp"), nullptr), nullptr);
}

TEST(BmpFileTest, SavingWritesThePixelsOfPageZeroAfterTheTable) {
    qvtest::TTempFolder folder("bmp-save");
    auto list = NewDibImageList();
    auto first = qvtest::Picture({"#...#", ".#..."});
    SetDibXDpi(first.get(), 300);
    PutInShell(list.get(), first.get());
    for (int i = 0; i < 2; ++i) {
        // The extra pages are fully black, so pixels taken from a page other than the first would
        // show at once.
        auto other = qvtest::Picture({"#####", "#####"});
        PutInShell(list.get(), other.get());
    }
    const std::string path = folder.File("page.bmp");
    ASSERT_EQ(SaveBmpFile(path, list.get()), 0);
    const Bytes bytes = qvtest::ReadBytes(path);
    // The size 70 is 62 bytes of headers and table plus two rows of four. Only the horizontal
    // resolution was set, to 300 dpi or 11811; the vertical 7874 is 200 dpi. White is entry 0, so
    // black is a 1 bit: the bottom row ".#..." is 0x40 and the top row "#...#" is 0x88.
    const Bytes expected = TLeBytes()
                               .U8('B').U8('M').U32(70).U16(0).U16(0).U32(62)
                               .U32(40).U32(5).U32(2).U16(1).U16(1).U32(0).U32(8).U32(11811).U32(7874).U32(2).U32(2)
                               .Append(kWhiteFirst)
                               .Append({0x40, 0, 0, 0, 0x88, 0, 0, 0})
                               .Get();
    EXPECT_EQ(bytes, expected);
    auto back = LoadBmpFile(path, nullptr);
    ASSERT_TRUE(back);
    EXPECT_EQ(GetDibImageListCount(back.get()), 1);
    EXPECT_EQ(qvtest::Rows(GetDibImageListPage(back.get(), 0)), (std::vector<std::string>{"#...#", ".#..."}));

    auto empty = NewDibImageList();
    // A list without pages and a path that can't be opened both give -2, whereas success is 0.
    EXPECT_EQ(SaveBmpFile(folder.File("empty.bmp"), empty.get()), -2);
    EXPECT_EQ(SaveBmpFile(folder.File("no-folder/page.bmp"), list.get()), -2);
}

TEST(BmpFileTest, ResolutionsRoundTripExactly) {
    qvtest::TTempFolder folder("bmp-dpi");
    struct TCase {
        int dpi;
        uint32_t pelsPerMetre;
    };
    // The stored value is dpi / 0.0254, rounded: 72 gives 2834.6, stored as 2835. The way back
    // must round too, because 11811 * 0.0254 is 299.9994 and cutting it off would give 299.
    const TCase cases[] = {{72, 2835}, {96, 3780}, {150, 5906}, {200, 7874}, {300, 11811}, {400, 15748}, {600, 23622}};
    for (const TCase& c : cases) {
        auto list = NewDibImageList();
        auto page = qvtest::Picture({"#..#"});
        SetDibXDpi(page.get(), c.dpi);
        SetDibYDpi(page.get(), c.dpi);
        PutInShell(list.get(), page.get());
        const std::string path = folder.File("page.bmp");
        ASSERT_EQ(SaveBmpFile(path, list.get()), 0);
        const Bytes bytes = qvtest::ReadBytes(path);
        // The reads below touch bytes 38 to 45, the horizontal and the vertical resolution, so a
        // shorter file has to stop the test here.
        ASSERT_GE(bytes.size(), 46u);
        EXPECT_EQ(Read32(bytes.data() + 38), c.pelsPerMetre) << c.dpi;
        EXPECT_EQ(Read32(bytes.data() + 42), c.pelsPerMetre) << c.dpi;
        auto back = LoadBmpFile(path, nullptr);
        ASSERT_TRUE(back);
        EXPECT_EQ(GetDibXDpi(GetDibImageListPage(back.get(), 0)), c.dpi);
        EXPECT_EQ(GetDibYDpi(GetDibImageListPage(back.get(), 0)), c.dpi);
    }
}

}  // namespace
