/*
 * Checks the bitmap records that hold an image as a header, a colour table and bottom-up rows. The
 * tests begin with a single record, its stride, type and resolution, then follow it through
 * copying, import from raw bits and packed DIBs, page lists and handles. Blocks change owner on
 * the way: a page list takes a page's block and empties the caller's record, or leaves it alone on
 * failure. Polarity changes too: imported 1-bit pixels come out with 1 for black, while handles
 * normalise them so that the ink is 0.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "image/DibImage.h"
#include "image/DibThreshold.h"
#include "tests/image/ImageTestSupport.h"

namespace {

using qvtest::Bytes;
using qvtest::TLeBytes;

TEST(DibImageTest, RecordsOfEachTypeHaveTheirDepthTableAndStride) {
    struct TCase {
        int type;
        int32_t width;
        int bitCount;
        int32_t stride;
        uint32_t colours;
        int readsAs;
    };
    // Stride is the row's bits rounded up to a multiple of 32: 33 one-bit pixels need 5 bytes and
    // take 8, and 5 pixels of 24 bits need 15 bytes and take 16. A new kDibPalette8 image starts
    // with a grey ramp, so it reads back as kDibGrey.
    const TCase cases[] = {
        {kDibBilevel, 1, 1, 4, 2, kDibBilevel},   {kDibBilevel, 33, 1, 8, 2, kDibBilevel},
        {kDibGrey, 5, 8, 8, 256, kDibGrey},       {kDibRgb24, 5, 24, 16, 0, kDibRgb24},
        {kDibPalette8, 3, 8, 4, 256, kDibGrey},   {kDibGrey4, 9, 4, 8, 16, kDibGrey4},
        {kDibRgb32, 2, 32, 8, 0, kDibRgb32},      {kDib16, 3, 16, 8, 256, kDib16},
    };
    for (const TCase& c : cases) {
        TDibImage image;
        // The height, 3, comes before the width, as it does in CreateBlankDibImage. Both are plain
        // integers, so swapping them still compiles.
        ASSERT_EQ(InitDibImage(&image, 3, c.width, c.type), 0) << c.type;
        const TBitmapInfoHeader* header = GetDibHeader(&image);
        EXPECT_EQ(header->biBitCount, c.bitCount) << c.type;
        EXPECT_EQ(GetDibStride(&image), c.stride) << c.type << " " << c.width;
        EXPECT_EQ(header->biSizeImage, uint32_t(c.stride * 3));
        EXPECT_EQ(header->biClrUsed, c.colours);
        EXPECT_EQ(GetDibPixelType(&image), c.readsAs) << c.type;
        EXPECT_EQ(GetDibXDpi(&image), 200);
        // 200 dpi divided by 0.0254 is 7874.02 pels per metre, stored as 7874.
        EXPECT_EQ(header->biXPelsPerMeter, 7874);
        // Row 0 is the top row, the last one in memory.
        EXPECT_EQ(GetDibRow(&image, 0), GetDibBits(&image) + 2 * c.stride);
    }
    TDibImage grey4;
    InitDibImage(&grey4, 1, 1, kDibGrey4);
    // Sixteen greys spread evenly from 0 to 255 lie 255 / 15 = 17 apart.
    EXPECT_EQ(GetDibColors(&grey4)[15].rgbRed, 255);
    EXPECT_EQ(GetDibColors(&grey4)[1].rgbGreen, 17);
}

TEST(DibImageTest, AnEightBitTableDifferingInOneEntryIsAPalette) {
    TDibImage image;
    InitDibImage(&image, 2, 2, kDibGrey);
    // Entry 77 of a grey ramp is 77, 77, 77. The type is worked out from the table as it stands,
    // so one blue value of 78 is enough to change it.
    GetDibColors(&image)[77].rgbBlue = 78;
    EXPECT_EQ(GetDibPixelType(&image), kDibPalette8);
}

TEST(DibImageTest, RefusedTypesAllocateNothing) {
    for (int type : {kDibRefused, 8, -1}) {
        TDibImage image;
        EXPECT_EQ(InitDibImage(&image, 10, 10, type), -4) << type;
        EXPECT_EQ(image.block, nullptr);
        // A record without a block answers with the same -4 that InitDibImage returned for the
        // type.
        EXPECT_EQ(GetDibPixelType(&image), -4);
    }
    // Sizes beyond the library's largest block fail as memory does.
    TDibImage huge;
    // The rows alone would take 300,000 bytes x 100,000 = 30,000,000,000 bytes, which does not fit
    // in 32 bits, so the size must not wrap round to a small allocation. The result is -1, not the
    // -4 of a refused type.
    EXPECT_EQ(InitDibImage(&huge, 100000, 100000, kDibRgb24), -1);
    EXPECT_EQ(huge.block, nullptr);
}

TEST(DibImageTest, EmptyAndNullRecordsAnswerNothing) {
    auto empty = NewDibImage();
    EXPECT_EQ(GetDibBits(empty.get()), nullptr);
    EXPECT_EQ(GetDibHeader(empty.get()), nullptr);
    EXPECT_EQ(GetDibBitCount(nullptr), 0);
    EXPECT_EQ(GetDibPixelType(nullptr), -4);
}

TEST(DibImageTest, DpiConvertsToTheNearestPelsPerMetreAndCopiesKeepTheDpi) {
    auto image = CreateBlankDibImage(4, 4);
    SetDibXDpi(image.get(), 300);
    EXPECT_EQ(GetDibHeader(image.get())->biXPelsPerMeter, 11811);
    EXPECT_EQ(GetDibXDpi(image.get()), 300);
    // 11800 pels per metre is 299.72 dpi: nearest 300.
    SetDibXPelsPerMeter(image.get(), 11800);
    SetDibYPelsPerMeter(image.get(), 11800);
    EXPECT_EQ(GetDibXDpi(image.get()), 300);
    // Sets the pixels 1010 in row 1, so a copy that came out blank would fail the comparison of
    // pixel bytes.
    GetDibRow(image.get(), 1)[0] = 0xA0;
    TDibImage copy;
    ASSERT_EQ(CopyDibImage(&copy, image.get()), 0);
    // The header is not copied byte for byte: the source was given 11800, which reads as 300 dpi,
    // and the copy gets the value that belongs to 300 dpi.
    EXPECT_EQ(GetDibHeader(&copy)->biXPelsPerMeter, 11811);
    EXPECT_EQ(GetDibHeader(&copy)->biYPelsPerMeter, 11811);
    EXPECT_EQ(qvtest::PixelBytes(&copy), qvtest::PixelBytes(image.get()));
    EXPECT_EQ(GetDibHandleResolution(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
}

TEST(DibImageTest, CreateDibImageKeepsTheLibraryTableAndInvertsADarkFirstEntry) {
    TBitmapInfoHeader header;
    header.biWidth = 9;
    header.biHeight = 2;
    header.biBitCount = 1;
    header.biXPelsPerMeter = 1234;
    // Rows with garbage in their padding.
    const uint8_t bits[8] = {0x80, 0x7F, 0xFF, 0xFF, 0x00, 0x80, 0x00, 0x00};
    const TRgbQuad darkFirst[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    // Nine pixels use the first byte of a row and the top bit of the second. In the row 0x80 0x7F
    // the ninth pixel is therefore 0, and the seven 1 bits after it are padding that has to be
    // cleared.
    auto plain = CreateDibImage(&header, nullptr, bits);
    auto inverted = CreateDibImage(&header, darkFirst, bits);
    ASSERT_TRUE(plain && inverted);
    EXPECT_EQ(GetDibHeader(plain.get())->biXPelsPerMeter, 1234);
    // Entry 0 came in black, so the pixels are flipped and entry 0 becomes white. Flipping just
    // one of the two would show the page as a negative.
    EXPECT_EQ(GetDibColors(inverted.get())[0].rgbRed, 255);
    // Bottom memory row is the image's row 1.
    EXPECT_EQ(qvtest::Rows(plain.get()), (std::vector<std::string>{"........#", "#........"}));
    EXPECT_EQ(qvtest::Rows(inverted.get()), (std::vector<std::string>{"########.", ".########"}));
    EXPECT_TRUE(qvtest::PaddingIs(plain.get(), 0));
    // Flipping whole bytes turns clear padding into 1 bits, so the padding has to be 0 after the
    // inversion, not just before it.
    EXPECT_TRUE(qvtest::PaddingIs(inverted.get(), 0));
    header.biBitCount = 2;
    EXPECT_EQ(CreateDibImage(&header, nullptr, bits), nullptr);
    EXPECT_EQ(CreateDibImage(nullptr, nullptr, bits), nullptr);
}

// A packed DIB: header, table and rows.
Bytes Packed(int32_t width, int32_t height, int bitCount, int32_t pelsPerMeter, const Bytes& table, const Bytes& rows) {
    TLeBytes b;
    // The header gives its own size, 40. A negative height keeps its bits through the cast, so a
    // reader sees a negative number and takes the rows as top-down. Image size and colours used
    // stay 0, which leaves the reader to derive them from the width, height and depth.
    b.U32(40).U32(uint32_t(width)).U32(uint32_t(height)).U16(1).U16(bitCount).U32(0).U32(0);
    b.U32(uint32_t(pelsPerMeter)).U32(uint32_t(pelsPerMeter)).U32(0).U32(0);
    return b.Append(table).Append(rows).Get();
}

TEST(DibImageTest, GlobalDibsTakeExactResolutionAndRefuseWhatTheyCannotHold) {
    // 24-bit: 11811 pels per metre is 300 dpi.
    const Bytes rgb = Packed(1, 1, 24, 11811, {}, {1, 2, 3, 0});
    auto colour = CreateDibImageFromGlobal(rgb.data(), rgb.size());
    ASSERT_TRUE(colour);
    EXPECT_EQ(GetDibPixelType(colour.get()), kDibRgb24);
    EXPECT_EQ(GetDibHeader(colour.get())->biXPelsPerMeter, 11811);
    EXPECT_EQ(GetDibXDpi(colour.get()), 300);

    const Bytes rgb32 = Packed(1, 1, 32, 0, {}, {1, 2, 3, 4});
    auto wide = CreateDibImageFromGlobal(rgb32.data(), rgb32.size());
    ASSERT_TRUE(wide);
    EXPECT_EQ(GetDibPixelType(wide.get()), kDibRgb32);
    EXPECT_EQ(GetDibHeader(wide.get())->biClrUsed, 0u);

    const Bytes sixteen = Packed(2, 1, 16, 0, {}, {1, 2, 3, 4});
    // InitDibImage makes kDib16 images, but a packed DIB of that depth is refused.
    EXPECT_EQ(CreateDibImageFromGlobal(sixteen.data(), sixteen.size()), nullptr);
    // Fewer bytes than the rows promise.
    EXPECT_EQ(CreateDibImageFromGlobal(rgb.data(), rgb.size() - 1), nullptr);
    // One byte short of the 40-byte header, so the length has to be checked before the header's
    // fields are relied on.
    EXPECT_EQ(CreateDibImageFromGlobal(rgb.data(), 39), nullptr);

    // 1-bit with a black entry 0 and rows top-down: pixels come out 1 = black, upright.
    const Bytes table = {0, 0, 0, 0, 255, 255, 255, 0};
    // 0x7F starts with the pixels 0, 1, 1, and flipping them for the black entry 0 gives 1, 0, 0.
    // With height 2 instead of -2 this row would come out at the bottom.
    const Bytes mono = Packed(3, -2, 1, 0, table, {0x7F, 0, 0, 0, 0xFF, 0, 0, 0});
    auto page = CreateDibImageFromGlobal(mono.data(), mono.size());
    ASSERT_TRUE(page);
    EXPECT_EQ(qvtest::Rows(page.get()), (std::vector<std::string>{"#..", "..."}));
    EXPECT_TRUE(qvtest::PaddingIs(page.get(), 0));
}

TEST(DibImageTest, PageListsGrowBy128Slots) {
    auto list = NewDibImageList();
    EXPECT_EQ(list->capacity, 0);
    for (int i = 0; i < 129; ++i) {
        auto page = CreateBlankDibImage(1, 1);
        // The address is read before the hand-over, because PutInShell empties the record. Finding
        // the same address in the list shows that the block was moved, not copied.
        uint8_t* bits = GetDibBits(page.get());
        ASSERT_EQ(PutInShell(list.get(), page.get()), 0);
        // The list took the block; the caller's record is left empty.
        EXPECT_EQ(GetDibBits(page.get()), nullptr);
        EXPECT_EQ(GetDibBits(GetDibImageListPage(list.get(), i)), bits);
        // The list grows when a page finds it full: the 1st page makes 128 slots, the 128th fills
        // the last of them, and the 129th brings the capacity to 256.
        if (i == 0 || i == 127) {
            EXPECT_EQ(list->capacity, 128);
        }
    }
    EXPECT_EQ(list->capacity, 256);
    EXPECT_EQ(GetDibImageListCount(list.get()), 129);
}

TEST(DibImageTest, AListThatCannotGrowReturnsAFailureAndKeepsTheRecord) {
    TDibImageList list;
    // With count equal to capacity the next page needs more slots, and the list is already at its
    // limit. The array below really has that many slots, so the fields agree with each other.
    list.capacity = list.count = kMaxDibListPages;
    list.pages.reset(new std::unique_ptr<TDibImage>[kMaxDibListPages]);
    auto page = CreateBlankDibImage(2, 2);
    testing::internal::CaptureStderr();
    EXPECT_EQ(PutInShell(&list, page.get()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "**** AddImage: Out of memory.\n");
    // After a failure the caller still owns the pixels.
    EXPECT_NE(GetDibBits(page.get()), nullptr);
    EXPECT_EQ(list.count, kMaxDibListPages);
}

TEST(DibImageTest, HandlesHoldNormalisedImagesAndSetResolutionByUnit) {
    std::unique_ptr<TDibSlot> handle;
    ASSERT_EQ(CreateDibHandle(3, 20, 0, nullptr, handle), 0);
    ASSERT_TRUE(IsDibHandleValid(handle.get()));
    // Blank: normalised to all 1 bits.
    EXPECT_EQ(GetSetBitFraction(handle->get()), 1.0);
    EXPECT_TRUE(IsDibHandleBlank(handle.get()));

    // Unit 3 takes the values as dots per inch, so 300 is stored as 11811, the same number
    // DpiToPelsPerMeterInt gives.
    EXPECT_EQ(SetDibHandleResolution(handle.get(), 300, 1, 300, 1, 3), 0);
    EXPECT_EQ(GetDibHeader(handle->get())->biXPelsPerMeter, 11811);
    EXPECT_EQ(GetDibHeader(handle->get())->biYPelsPerMeter, 11811);
    // Unit 2 stores the quotient as it is: 300 / 1 and 600 / 2 both become 300. The fraction
    // itself is not kept, so both axes read back as 300 / 1.
    EXPECT_EQ(SetDibHandleResolution(handle.get(), 300, 1, 600, 2, 2), 0);
    uint32_t xn = 0, xd = 0, yn = 0, yd = 0;
    int unit = 0;
    EXPECT_EQ(GetDibHandleResolution(handle.get(), &xn, &xd, &yn, &yd, &unit), 0);
    EXPECT_EQ((std::vector<uint32_t>{xn, xd, yn, yd, uint32_t(unit)}), (std::vector<uint32_t>{300, 1, 300, 1, 2}));
    // A zero denominator changes nothing.
    EXPECT_EQ(SetDibHandleResolution(handle.get(), 300, 0, 300, 0, 2), 0);
    EXPECT_EQ(GetDibHeader(handle->get())->biXPelsPerMeter, 300);
    // Resolutions beyond the header's range are held at its largest value.
    EXPECT_EQ(SetDibHandleResolution(handle.get(), 4'000'000'000u, 1, 60'000, 1, 3), 0);
    EXPECT_EQ(GetDibHeader(handle->get())->biXPelsPerMeter, INT32_MAX);
    // 60,000 / 0.0254 is 2362204.72: the fraction is dropped, not rounded up.
    EXPECT_EQ(GetDibHeader(handle->get())->biYPelsPerMeter, 2362204);
    EXPECT_EQ(SetDibHandleResolution(handle.get(), 4'000'000'000u, 1, 300, 1, 2), 0);
    EXPECT_EQ(GetDibHeader(handle->get())->biXPelsPerMeter, INT32_MAX);
    EXPECT_EQ(DpiToPelsPerMeterInt(300), 11811);
    TBitmapInfoHeader* header = nullptr;
    uint8_t* bits = nullptr;
    EXPECT_EQ(GetDibHandleHeader(handle.get(), &header), 0);
    EXPECT_EQ(GetDibHandleBits(handle.get(), &bits), 0);
    // The getters hand out pointers into the handle's own image, so writing through them changes
    // that image.
    EXPECT_EQ(header, GetDibHeader(handle->get()));
    EXPECT_EQ(bits, GetDibBits(handle->get()));
    EXPECT_EQ(InvertDibHandle(handle.get()), 0);
    EXPECT_EQ(GetSetBitFraction(handle->get()), 0.0);
    EXPECT_EQ(GetDibHandleBits(nullptr, &bits), -1);
    EXPECT_EQ(InvertDibHandle(nullptr), -1);

    // From a packed DIB: a 1-bit page with a black entry 0 whose first pixel is black. Read as 1 =
    // black, then normalised: the ink becomes the minority value 0.
    const Bytes packed = Packed(4, 1, 1, 0, {0, 0, 0, 0, 255, 255, 255, 0}, {0x70, 0, 0, 0});
    std::unique_ptr<TDibSlot> fromPacked;
    // The size comes from the packed header, not from the zeros. 0x70 starts with the pixels 0111,
    // which become 1000 because entry 0 is black, and normalising turns them back into 0111.
    ASSERT_EQ(CreateDibHandle(0, 0, 0, reinterpret_cast<const TBitmapInfoHeader*>(packed.data()), fromPacked), 0);
    EXPECT_EQ(qvtest::Rows(fromPacked->get()), (std::vector<std::string>{".###"}));
    // The handle is passed by reference and comes back null, so it can go straight to
    // IsDibHandleValid.
    EXPECT_EQ(DeleteDibHandle(fromPacked), 0);
    EXPECT_EQ(fromPacked, nullptr);
    EXPECT_FALSE(IsDibHandleValid(fromPacked.get()));
}

TEST(DibImageTest, MessagesAboveLevelOneAreNotWritten) {
    struct TCase {
        int level;
        const char* name;
        std::string expected;
    };
    const TCase cases[] = {
        {1, "Rotate", "**** Rotate: Image type not supported 7.\n"},
        {0, nullptr, "   * Image type not supported 7.\n"},
        {2, "Rotate", ""},
        {3, "Rotate", ""},
    };
    for (const TCase& c : cases) {
        // Each capture has to be closed by GetCapturedStderr before the next one starts, so every
        // case sees just its own output.
        testing::internal::CaptureStderr();
        PrintDibMessage(c.name, c.level, "Image type not supported %d", 7);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected) << c.level;
    }
}

}  // namespace
