/*
 * Tests the list of scanned page images a part keeps: how it is stored, how files are found, how
 * pictures are scaled and drawn, and which library loads them. A fake library stands in for the
 * real one and records the paths it is asked to open, so a test can tell loading from merely
 * keeping a name. Scores reach that library through their host, while tests of the bare list pass
 * it in directly. Page numbers are counted from 0 in the list and from 1 where a part or score is
 * given one.
 */
#include "score/containers/PageImageList.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/core/EnfWriter.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/ScoreHost.h"
#include "fixtures/support/ByteFixture.h"

namespace {

namespace fs = std::filesystem;
using qvtest::Bytes;
using qvtest::TBytes;

// A string item as the writer stores it: encoding byte 3 (UTF-8), length, bytes.
TBytes& Utf8(TBytes& bytes, const std::string& text) {
    // The length is the number of bytes, not of characters, and has to fit in 16 bits. Returning
    // the buffer lets the caller append the page number in the same expression.
    bytes.U8(3).U16(static_cast<uint32_t>(text.size()));
    for (char c : text) bytes.U8(static_cast<uint8_t>(c));
    return bytes;
}

// An image library whose every file has two pages of 8 x 4 pixels at 300 dpi.
class CFakeFile : public IPageImageFile {
public:
    int32_t GetPageCount() const override { return 2; }
    std::unique_ptr<CMonoBitmap> CopyPage(int32_t, int32_t& pixelsPerMetre) override {
        // 11811 pixels per metre times 0.0254 is 299.9994, so the resolution is compared with that
        // product and not with a round 300.
        pixelsPerMetre = 11811;
        return std::make_unique<CMonoBitmap>(8, 4);
    }
};

// Opening succeeds for any path, so this fake never reports a missing file; the list itself must
// notice that a file is not on disk before asking. The recorded paths show what was asked for and
// in which order.
class CFakeLibrary : public IPageImageLibrary {
public:
    std::unique_ptr<IPageImageFile> Open(const std::string& path) override {
        opened.push_back(path);
        return std::make_unique<CFakeFile>();
    }
    std::vector<std::string> opened;
};

class CFakeHost : public IScoreHost {
public:
    // The library is only borrowed, so it has to outlive the host; the tests declare it first.
    explicit CFakeHost(IPageImageLibrary* library) : m_library(library) {}
    IPageImageLibrary* GetPageImageLibrary() override { return m_library; }

private:
    IPageImageLibrary* m_library;
};

class PageImageListTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = fs::temp_directory_path() / ("qv_pages_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        fs::remove_all(m_dir);
    }
    // Ends in a slash because the list is given folders in that form.
    std::string Folder() const { return m_dir.string() + "/"; }
    std::string Touch(const std::string& name) {
        // The text is arbitrary: the file only has to exist, since the fake library never reads
        // it.
        std::ofstream(m_dir / name) << "image";
        return (m_dir / name).string();
    }

    fs::path m_dir;
    CFakeLibrary m_library;
};

TEST_F(PageImageListTest, BlockRoundTripsWithEmptySlots) {
    // No library: nothing loads, the names are kept all the same.
    CPageImageList list;
    EXPECT_FALSE(list.SetEntry(0, "C:\\scans\\a.tif", 2, {}, nullptr));
    // An empty path counts as success because there is nothing to load, while a named file without
    // a library gives false yet keeps its slot.
    EXPECT_TRUE(list.SetEntry(2, "", 0, {}, nullptr));
    EXPECT_FALSE(list.SetEntry(3, "b.tif", 0, {}, nullptr));
    ASSERT_EQ(list.GetSlotCount(), 4);

    TBytes expected;
    // The block starts with the number of slots, then has a path and a page number for each. Slot
    // 1, which was never set, and slot 2, set to an empty path, are stored alike, so both come
    // back as having no entry.
    expected.U16(4);
    Utf8(expected, "C:\\scans\\a.tif").U16(2);
    Utf8(expected, "").U16(0);
    Utf8(expected, "").U16(0);
    Utf8(expected, "b.tif").U16(0);
    CEnfWriter writer;
    list.Save(writer);
    EXPECT_EQ(writer.GetBuffer(), expected.Get());

    auto reader = qvtest::ReaderOver(expected);
    CPageImageList read;
    read.Load(*reader);
    EXPECT_FALSE(reader->HasFailed());
    EXPECT_EQ(read.GetSlotCount(), 4);
    std::string path;
    int32_t page = -1;
    ASSERT_TRUE(read.GetInfo(0, path, page));
    EXPECT_EQ(path, "C:\\scans\\a.tif");
    EXPECT_EQ(page, 2);
    EXPECT_FALSE(read.GetInfo(1, path, page));
    EXPECT_FALSE(read.GetInfo(2, path, page));
    EXPECT_FALSE(read.GetInfo(9, path, page));
    EXPECT_EQ(read.GetEntry(1), nullptr);
    EXPECT_FALSE(read.AreAllLoaded());
    EXPECT_TRUE(read.HasEntries());
}

TEST_F(PageImageListTest, AnImageMovedBesideTheScoreIsFoundThere) {
    const std::string beside = Touch("page1.tif");
    // The saved path may use either kind of separator, whichever system the score came from; only
    // the last part, page1.tif, is looked up in the score's folder.
    for (const std::string saved : {"C:\\Old Scans\\page1.tif", "/old/scans/page1.tif"}) {
        SCOPED_TRACE(saved);
        m_library.opened.clear();
        // The folder comes from the path of the score file being read.
        TBytes block;
        block.U16(1);
        Utf8(block, saved).U16(1);
        CEnfReader reader(Folder() + "score.enf");
        reader.InitFromBytes(block.Get());
        CPageImageList list;
        list.Load(reader);
        // Reading the block only collects names; files are opened by LoadAll, once the library and
        // the folder are known.
        EXPECT_TRUE(m_library.opened.empty());
        list.LoadAll(&m_library, FolderOfPath(reader.GetPath()));
        const CPageImage* entry = list.GetEntry(0);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->GetPath(), beside);
        EXPECT_TRUE(entry->IsLoaded());
        EXPECT_EQ(m_library.opened, std::vector<std::string>{beside});
        EXPECT_DOUBLE_EQ(entry->GetResolution(), 11811 * 0.0254);
    }
    // Not beside the score either: kept, not loaded, drawn as a placeholder of the page's size.
    CPageImageList list;
    EXPECT_FALSE(list.SetEntry(0, "/nowhere/page9.tif", 0, Folder(), &m_library));
    EXPECT_EQ(list.GetEntry(0)->GetPath(), "/nowhere/page9.tif");
    // The text shows the page counted from 1, so the stored page 0 appears as 1.
    EXPECT_EQ(list.GetEntry(0)->GetNotFoundText(), "\n Image not found.\n\n File: /nowhere/page9.tif\n page: 1");
    std::unique_ptr<CMonoBitmap> placeholder = list.MakePageBitmap(0, 1.0, 9144, 4572);
    ASSERT_NE(placeholder, nullptr);
    // At zoom 1 a pixel covers 100 page units, so 9144 becomes 91 and 4572 becomes 45, with
    // fractions dropped. The pixel at the left edge belongs to the frame, the one at 40, 20 to the
    // blank inside.
    EXPECT_EQ(placeholder->GetWidth(), 91);
    EXPECT_EQ(placeholder->GetHeight(), 45);
    EXPECT_TRUE(placeholder->GetPixel(0, 20));
    EXPECT_FALSE(placeholder->GetPixel(40, 20));
    EXPECT_EQ(list.MakePageBitmap(1, 1.0, 9144, 4572), nullptr);
}

TEST_F(PageImageListTest, PagesOutsideTheFileStayNotLoaded) {
    const std::string file = Touch("two.tif");
    CPageImageList list;
    // The file has pages 0 and 1, so page 3 is not loaded, but the page count is known all the
    // same. Setting the slot again with page 1 replaces the failed entry.
    EXPECT_FALSE(list.SetEntry(0, file, 3, {}, &m_library));
    EXPECT_EQ(list.GetEntry(0)->GetPageCount(), 2);
    EXPECT_TRUE(list.SetEntry(0, file, 1, {}, &m_library));
    EXPECT_TRUE(list.AreAllLoaded());

    // Page numbers count from 1; page number 0 names no page.
    CFakeHost host(&m_library);
    CScore score;
    score.AttachHost(&host);
    score.AppendPart(std::make_unique<CPart>(1));
    CPart& part = *score.GetPart(0);
    // The part subtracts 1 from the page number, so 0 gives no valid page, while 2 below is stored
    // as 1.
    EXPECT_FALSE(part.SetPageImage(0, file, 0, {}));
    EXPECT_FALSE(part.AreAllPageImagesLoaded());
    EXPECT_TRUE(part.SetPageImage(1, file, 2, {}));
    std::string path;
    int32_t page = 0;
    ASSERT_TRUE(part.GetPageImageInfo(1, path, page));
    EXPECT_EQ(page, 1);
}

TEST_F(PageImageListTest, ScaleFollowsTheResolutionAndFitsLowOnesToThePage) {
    struct TCase {
        double resolution;
        int32_t width, height;          // pixels
        int32_t pageWidth, pageHeight;  // 1/9144 inch
        double scale;
    };
    const TCase cases[] = {
        {300.0, 2550, 3300, 77724, 100584, 30.48},
        {200.0, 1000, 1000, 9144, 18288, 45.72},  // at 200 dpi: not fitted
        {150.0, 1000, 1000, 9144, 18288, 9.144},  // fitted to the page width of one inch
        {0.0, 100, 100, 9144, 9144, 30.48},        // no resolution: 300 dpi
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.resolution);
        CPageImage image("p.tif", 0);
        image.SetPicture(std::make_unique<CMonoBitmap>(c.width, c.height), c.resolution);
        EXPECT_NEAR(image.GetScale(c.pageWidth, c.pageHeight), c.scale, 1e-9);
    }
    CPageImage letter("p.tif", 0);
    letter.SetPicture(std::make_unique<CMonoBitmap>(2550, 3300), 300.0);
    int32_t width = 0;
    int32_t height = 0;
    letter.GetDrawSize(100.0, 77724, 100584, width, height);
    // At zoom 100 one pixel stands for one page unit, so 2550 x 30.48 = 77724 and 3300 x 30.48 =
    // 100584 fill the page exactly.
    EXPECT_EQ(width, 77724);
    EXPECT_EQ(height, 100584);
}

TEST_F(PageImageListTest, DrawStretchesThePicture) {
    auto picture = std::make_unique<CMonoBitmap>(4, 2);
    picture->SetPixel(0, 0, true);
    picture->SetPixel(3, 1, true);
    CPageImage image("p.tif", 0);
    image.SetPicture(std::move(picture), 9144.0 / 2);  // two page units per pixel
    std::unique_ptr<CMonoBitmap> drawn = image.Draw(200.0, 0, 0);
    // Two units per pixel at zoom 200 make each source pixel a square of 4 by 4, so 4 by 2 becomes
    // 16 by 8. The pixel at 0, 0 covers 0 to 3 both ways, and the one at 3, 1 covers columns 12 to
    // 15 and rows 4 to 7; the checks sit on those borders.
    ASSERT_EQ(drawn->GetWidth(), 16);
    ASSERT_EQ(drawn->GetHeight(), 8);
    EXPECT_TRUE(drawn->GetPixel(3, 3));
    EXPECT_FALSE(drawn->GetPixel(4, 3));
    EXPECT_TRUE(drawn->GetPixel(12, 4));
    EXPECT_FALSE(drawn->GetPixel(12, 3));
}

TEST_F(PageImageListTest, AppendListAndCacheSlots) {
    CPageImageList a;
    CPageImageList b;
    a.SetEntry(0, "a.tif", 0, {}, nullptr);
    b.SetEntry(1, "b.tif", 4, {}, nullptr);
    a.AppendFrom(b);
    EXPECT_EQ(a.GetSlotCount(), 3);
    // The entries move over: the source keeps its two slots but nothing in them. Its empty slot 0
    // comes along too, so b.tif ends up in slot 2.
    EXPECT_EQ(b.GetSlotCount(), 2);
    EXPECT_FALSE(b.HasEntries());
    std::vector<TPageImageRow> rows;
    a.ListInto(rows, 7);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].path, "a.tif");
    EXPECT_EQ(rows[1].path, "");
    EXPECT_EQ(rows[1].page, 0);
    EXPECT_EQ(rows[2].path, "b.tif");
    // Rows count pages from 1, so the stored 4 is listed as 5, and an empty slot shows 0. The page
    // count is -1 because the file was never opened.
    EXPECT_EQ(rows[2].page, 5);
    EXPECT_EQ(rows[2].pageCount, -1);
    EXPECT_EQ(rows[2].value, 7);
    EXPECT_EQ(rows[2].slot, 2);

    std::vector<std::unique_ptr<CMonoBitmap>> cache;
    cache.push_back(std::make_unique<CMonoBitmap>(1, 1));
    cache.push_back(std::make_unique<CMonoBitmap>(1, 1));
    a.ClearSlotsIn(cache);
    // The cache grows to the list's three slots. Bitmaps are dropped where the list has an entry,
    // while slot 1, empty in the list, keeps its bitmap.
    ASSERT_EQ(cache.size(), 3u);
    EXPECT_EQ(cache[0], nullptr);
    EXPECT_NE(cache[1], nullptr);
}

TEST_F(PageImageListTest, EachScoreLoadsThroughItsOwnHostsLibrary) {
    const std::string file = Touch("scan.tif");
    CFakeLibrary otherLibrary;
    CFakeHost host(&m_library);
    CFakeHost otherHost(&otherLibrary);
    CScore score;
    score.AttachHost(&host);
    score.AppendPart(std::make_unique<CPart>(1));
    CScore other;
    other.AttachHost(&otherHost);
    CScore hostless;

    score.SetPageImage(0, 0, file, 2, {});
    EXPECT_TRUE(score.GetPart(0)->AreAllPageImagesLoaded());
    EXPECT_EQ(m_library.opened, std::vector<std::string>{file});
    EXPECT_TRUE(otherLibrary.opened.empty());

    // A copy read into another score loads its pages through that score's host, or keeps only the
    // names in a score without one.
    m_library.opened.clear();
    std::unique_ptr<CPart> copy = score.GetPart(0)->CloneInto(&other);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->AreAllPageImagesLoaded());
    EXPECT_EQ(otherLibrary.opened, std::vector<std::string>{file});
    EXPECT_TRUE(m_library.opened.empty());

    std::unique_ptr<CPart> bare = score.GetPart(0)->CloneInto(&hostless);
    ASSERT_NE(bare, nullptr);
    EXPECT_TRUE(bare->HasPageImages());
    EXPECT_FALSE(bare->AreAllPageImagesLoaded());
    std::string path;
    int32_t page = -1;
    ASSERT_TRUE(bare->GetPageImageInfo(0, path, page));
    EXPECT_EQ(path, file);
    EXPECT_EQ(page, 1);
    EXPECT_TRUE(m_library.opened.empty());
    // Still the one path from the earlier copy: a score without a host must not fall back on a
    // library used before.
    EXPECT_EQ(otherLibrary.opened.size(), 1u);
}

}  // namespace
