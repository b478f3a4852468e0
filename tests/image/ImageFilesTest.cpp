/*
 * Saves small generated pages as TIFF or BMP files in temporary folders and checks what comes
 * back. Written TIFFs are inspected through libtiff, so compression and page count do not rest on
 * the project's own reader; pixels and file codes are compared through OpenImageFile. Refusals and
 * failed writes are checked by their status codes and by what is left on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "image/BmpFile.h"
#include "image/ImageFiles.h"
#include "image/TiffFile.h"
#include "tests/image/ImageTestSupport.h"

namespace {

using qvtest::Bytes;

// Pages and compression of a TIFF file through libtiff itself.
struct TTiffSummary {
    int pages = 0;
    uint16_t compression = 0;
    std::string software;
};

// A file that cannot be opened gives a summary with 0 pages, so a caller expecting pages fails on
// the count instead of crashing.
TTiffSummary Summarise(const std::string& path) {
    TTiffSummary summary;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff) return summary;
    // Read before the loop moves on, so the compression and software are those of the first page
    // only.
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &summary.compression);
    char* software = nullptr;
    // The text belongs to the open TIFF handle, so it is copied into the summary before TIFFClose.
    if (TIFFGetField(tiff, TIFFTAG_SOFTWARE, &software)) summary.software = software;
    do {
        // TIFFOpen has already loaded the first directory, so it is counted before the next is
        // asked for; three pages give 1, 2, 3 and then the read fails.
        ++summary.pages;
    } while (TIFFReadDirectory(tiff));
    TIFFClose(tiff);
    return summary;
}

std::unique_ptr<TDibImageList> ThreePages() {
    auto list = NewDibImageList();
    for (int i = 0; i < 3; ++i) {
        // Widths 40, 41 and 42 and seeds 1 to 3 make the pages differ, so a swapped or repeated
        // page shows in a pixel comparison.
        auto page = qvtest::NoisePicture(40 + i, 20, uint32_t(i + 1));
        PutInShell(list.get(), page.get());
    }
    return list;
}

TEST(ImageFilesTest, SaveCodesChooseTheFormat) {
    qvtest::TTempFolder folder("save-codes");
    auto list = ThreePages();
    struct TCase {
        int code;
        int status;
        // The value libtiff is expected to report, not the save code: code 40 expects 1 here.
        uint16_t compression;  // 0: not a TIFF
        bool bmp;
    };
    // Pairs of codes lead to the same compression: 1 and 40 give 1, 4 and 0x40028 give 4, 5 and
    // 0x80028 give 5, 32773 and 0x10028 give 32773. Codes 7 and 0 are refused with -4.
    const TCase cases[] = {
        {1, 0, 1, false},          {40, 0, 1, false},          {4, 0, 4, false},        {0x40028, 0, 4, false},
        {5, 0, 5, false},          {0x80028, 0, 5, false},     {32773, 0, 32773, false}, {0x10028, 0, 32773, false},
        {1024, 0, 0, true},        {7, -4, 0, false},          {0, -4, 0, false},
    };
    for (const TCase& c : cases) {
        // Each code gets its own file name, so the check that a refused code leaves no file cannot
        // be upset by an earlier case.
        const std::string path = folder.File("out-" + std::to_string(c.code));
        EXPECT_EQ(SaveDibImageList(path, list.get(), c.code), c.status) << c.code;
        if (c.compression) {
            const TTiffSummary summary = Summarise(path);
            EXPECT_EQ(summary.pages, 3) << c.code;
            EXPECT_EQ(summary.compression, c.compression) << c.code;
            EXPECT_EQ(summary.software, "KESTO");
        } else if (c.bmp) {
            int fileCode = 0;
            auto back = OpenImageFile(path, &fileCode);
            ASSERT_TRUE(back);
            EXPECT_EQ(fileCode, kFileCodeBmp);
            // The BMP keeps just one page of the three, and the next check shows that it is the
            // first.
            ASSERT_EQ(GetDibImageListCount(back.get()), 1);
            EXPECT_EQ(qvtest::Rows(GetDibImageListPage(back.get(), 0)), qvtest::Rows(GetDibImageListPage(list.get(), 0)));
        } else {
            EXPECT_FALSE(std::filesystem::exists(path)) << c.code;
        }
    }
}

TEST(ImageFilesTest, SaveDibImageWritesGroupFourUnlessCodeForty) {
    qvtest::TTempFolder folder("save-one");
    auto page = qvtest::NoisePicture(30, 10, 9);
    // The code matters only when it is 40: 5 and 1024, which choose LZW and BMP for a list, still
    // give a Group 4 TIFF here.
    for (const auto& [code, compression] : {std::pair{1, 4}, std::pair{40, 1}, std::pair{5, 4}, std::pair{1024, 4}}) {
        const std::string path = folder.File("one.tif");
        ASSERT_EQ(SaveDibImage(path, page.get(), code), 0);
        const TTiffSummary summary = Summarise(path);
        EXPECT_EQ(summary.pages, 1);
        EXPECT_EQ(summary.compression, compression) << code;
    }
}

TEST(ImageFilesTest, PagesThatCannotBeWrittenAreLeftOut) {
    qvtest::TTempFolder folder("save-mixed");
    auto list = NewDibImageList();
    auto first = qvtest::Picture({"#.", ".#"});
    TDibImage colour;
    // A 24-bit page between two 1-bit pages: Group 4 holds bilevel data only, so this page cannot
    // be stored with code 4.
    InitDibImage(&colour, 2, 2, kDibRgb24);
    auto last = qvtest::Picture({"##", ".."});
    PutInShell(list.get(), first.get());
    PutInShell(list.get(), &colour);
    PutInShell(list.get(), last.get());
    const std::string path = folder.File("mixed.tif");
    testing::internal::CaptureStderr();
    // Leaving a page out is not a failure: the status stays 0, and only the page count read back
    // tells.
    EXPECT_EQ(SaveDibImageList(path, list.get(), 4), 0);
    testing::internal::GetCapturedStderr();
    int fileCode = 0;
    auto back = OpenImageFile(path, &fileCode);
    ASSERT_TRUE(back);
    EXPECT_EQ(fileCode, 4);
    ASSERT_EQ(GetDibImageListCount(back.get()), 2);
    // The third picture is now at index 1, so the pages after the gap move up and keep their
    // order.
    EXPECT_EQ(qvtest::Rows(GetDibImageListPage(back.get(), 1)), (std::vector<std::string>{"##", ".."}));
}

TEST(ImageFilesTest, OpeningGivesTheFileCode) {
    qvtest::TTempFolder folder("open");
    auto list = ThreePages();
    ASSERT_EQ(SaveDibImageList(folder.File("three.tif"), list.get(), 4), 0);
    int fileCode = 0;
    auto pages = OpenImageFile(folder.File("three.tif"), &fileCode);
    ASSERT_TRUE(pages);
    EXPECT_EQ(fileCode, 4);
    EXPECT_EQ(GetDibImageListCount(pages.get()), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(qvtest::PixelBytes(GetDibImageListPage(pages.get(), i)),
                  qvtest::PixelBytes(GetDibImageListPage(list.get(), i)));

    // A compressed BMP: "BM", 40-byte header with biCompression 1.
    qvtest::TLeBytes rle;
    // The size adds up as 14 bytes of file header, 40 of info header and 8 of filling, 62 in all.
    // Pixel data starts at 58, which leaves 4 bytes after the headers for one palette entry.
    rle.U8('B').U8('M').U32(62).U16(0).U16(0).U32(58).U32(40).U32(1).U32(1).U16(1).U16(8).U32(1);
    rle.U32(4).U32(0).U32(0).U32(0).U32(0).Fill(8, 0);
    qvtest::WriteBytes(folder.File("rle.bmp"), rle.Get());
    fileCode = 0;
    EXPECT_EQ(OpenImageFile(folder.File("rle.bmp"), &fileCode), nullptr);
    // The code is set although no list is returned, which lets a caller tell a compressed BMP from
    // other failures.
    EXPECT_EQ(fileCode, kFileCodeCompressedBmp);
    // Starts at a value other than 0 so that the check below proves the count is reset.
    int count = 7;
    EXPECT_EQ(CountImageFilePages(folder.File("rle.bmp"), &count), kCompressedBmpPages);
    EXPECT_EQ(count, 0);

    qvtest::WriteBytes(folder.File("text.tif"), {'h', 'e', 'l', 'l', 'o', '!', '!', '!'});
    fileCode = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(OpenImageFile(folder.File("text.tif"), &fileCode), nullptr);
    testing::internal::GetCapturedStderr();
    // Bytes that are neither format still report kFileCodeBmp, so the code alone does not mean a
    // picture was read; the returned pointer decides.
    EXPECT_EQ(fileCode, kFileCodeBmp);
}

TEST(ImageFilesTest, CountingPages) {
    qvtest::TTempFolder folder("count");
    auto list = NewDibImageList();
    for (int i = 0; i < 5; ++i) {
        auto page = qvtest::NoisePicture(16, 8, uint32_t(i));
        PutInShell(list.get(), page.get());
    }
    ASSERT_EQ(SaveDibImageList(folder.File("five.tif"), list.get(), 32773), 0);
    int count = 0;
    EXPECT_EQ(CountImageFilePages(folder.File("five.tif"), &count), 0);
    EXPECT_EQ(count, 5);
    count = 9;
    testing::internal::CaptureStderr();
    // A missing file gives -1 and also clears the 9 left in count.
    EXPECT_EQ(CountImageFilePages(folder.File("missing.tif"), &count), -1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(count, 0);
}

TEST(ImageFilesTest, SaveDibImagesCopiesTheRecords) {
    qvtest::TTempFolder folder("save-records");
    auto a = qvtest::NoisePicture(9, 9, 1);
    // The largest value is 4 * 50 + 2 = 202, so no pixel wraps in its byte.
    auto b = qvtest::GreyImage(5, 3, [](int x, int y) { return x * 50 + y; });
    const TDibImage* records[] = {a.get(), b.get()};
    EXPECT_EQ(SaveDibImages(folder.File("two.tif"), records, 2, 5), 0);
    EXPECT_EQ(Summarise(folder.File("two.tif")).pages, 2);
    // The caller's record still has its pixels after the save, so it can be used again.
    EXPECT_NE(GetDibBits(a.get()), nullptr);
    // A null record array and an empty path are both turned down with -4, the status an unknown
    // save code gets.
    EXPECT_EQ(SaveDibImages(folder.File("none.tif"), nullptr, 2, 5), -4);
    EXPECT_EQ(SaveDibImages("", records, 2, 5), -4);
}

TEST(ImageFilesTest, AFailedWriteReportsFailureAndKeepsTheOldFile) {
    qvtest::TTempFolder folder("save-fails");
    auto small = qvtest::NoisePicture(16, 8, 3);
    // At one bit per pixel this is 250 bytes a row and 100,000 bytes in all; with half the pixels
    // set at random it hardly compresses, so it cannot fit in 16,384 bytes.
    auto big = qvtest::NoisePicture(2000, 400, 4, 50);
    auto grey = qvtest::GreyImage(600, 400, [](int x, int y) { return (x * 7 + y * 13) & 255; });
    auto list = NewDibImageList();
    TDibImage bigCopy;
    // The one-page cases go on using big, so the list is given a separate copy.
    ASSERT_EQ(CopyDibImage(&bigCopy, big.get()), 0);
    PutInShell(list.get(), &bigCopy);
    PutInShell(list.get(), grey.get());
    struct TCase {
        const char* what;
        int code;
        // True saves big alone through SaveDibImage; false saves the whole list through
        // SaveDibImageList.
        bool onePage;
        int status;
    };
    const TCase cases[] = {
        {"list none", 1, false, -5},  {"list g4", 4, false, -5},     {"list lzw", 5, false, -5},
        {"list packbits", 32773, false, -5}, {"bmp", kSaveBmp, false, -2}, {"page none", 40, true, -5},
        {"page g4", 4, true, -5},
    };
    for (const TCase& c : cases) {
        const std::string path = folder.File("old.img");
        const TDibImage* records[] = {small.get()};
        // The old file must be written before the limit is in force, and its bytes are kept for
        // the comparison after the failed save.
        ASSERT_EQ(SaveDibImages(path, records, 1, c.code == kSaveBmp ? kSaveBmp : 4), 0);
        const Bytes old = qvtest::ReadBytes(path);
        int status = 0;
        testing::internal::CaptureStderr();
        {
            // The inner block confines the limit to the save under test; left in force, it would
            // also apply to the files written by later cases.
            qvtest::TFileSizeLimit limit(16 * 1024);
            status = c.onePage ? SaveDibImage(path, big.get(), c.code) : SaveDibImageList(path, list.get(), c.code);
        }
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(qvtest::ReadBytes(path), old) << c.what;
        // The folder holds the old file and nothing else, so a failed save leaves no partial or
        // temporary file behind.
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"old.img"}) << c.what;
    }
}

}  // namespace
