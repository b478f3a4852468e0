// Associate Image Files: the rows of the score's pages, the image entries of the files loaded, an
// association moving both selections on, and disassociation.
#include "dialogs/AssociateDlg.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QWidget>

#include <filesystem>
#include <string>
#include <vector>

#include "edit/PropertiesOwner.h"
#include "image/DibImage.h"
#include "image/TiffFile.h"
#include "platform/qt/WinApp.h"
#include "tests/support/SettingsSandbox.h"

namespace {

namespace fs = std::filesystem;

// Feeds image records and small TIFF files to the dialog, works its controls by their ids and
// reads back the texts and records that result. Page records and the part count are handed over
// before Create, which builds the rows, while image files are added afterwards. The settings
// object is shared between the fixture and its dialogs, so a choice taken over by OK can be read
// from it. The last test checks the arrow twice, first as plain rectangles and then as pixels of
// the window.
class CPreviewSetting : public IPropertiesOwner {
public:
    CPreviewSetting() {
        CreateInternalSettings(false);
        // Setting 96 goes with the preview box: a later test clears the box, presses OK and
        // expects false here.
        AddBool(96, false, true);
    }
};

class AssociateDlgTest : public SettingsSandbox {
protected:
    void SetUp() override {
        SettingsSandbox::SetUp();
        fs::create_directories(m_dir);
        // Qt needs its application object before any widget is made.
        EnsureQtApplication();
    }
    // Writes a file of blank pages and returns its path. The checks are EXPECT and not ASSERT,
    // because ASSERT can only be used in a function that returns void.
    std::string Tiff(const std::string& name, int pages) {
        const std::string path = (m_dir / name).string();
        auto file = CreateTiffFile(path);
        for (int i = 0; i < pages; ++i) {
            auto image = CreateBlankDibImage(40, 64);
            EXPECT_EQ(WriteTiffPage(file.get(), image.get(), kTiffGroup4), 0);
        }
        // Closed before the path is handed out, so the dialog reads a finished file.
        EXPECT_EQ(CloseTiffFile(file), 0);
        return path;
    }
    CPreviewSetting settings;
};

TEST_F(AssociateDlgTest, RowsNameTheirPageAndTheirPartWhenThereAreSeveral) {
    // The numbers in a record are the image's page, its page count, the part and the page within
    // the part, the last two from 0. So {"/s/one.tif", 1, 1, 1, 0} is named "part 2, page 1".
    const struct {
        int parts;
        std::vector<TImageRecord> rows;
        std::vector<std::string> names;
    } cases[] = {
        {1, {{"", 0, 0, 0, 0}, {"/s/scan.tif", 2, 3, 0, 1}, {"", 0, 0, 0, 2}}, {"page 1", "page 2", "page 3"}},
        {2, {{"", 0, 0, 0, 0}, {"/s/one.tif", 1, 1, 1, 0}}, {"part 1, page 1", "part 2, page 1"}},
    };
    for (const auto& c : cases) {
        CAssociateDlg dialog(&settings);
        dialog.SetPageImages(c.rows);
        dialog.SetPartCount(c.parts);
        ASSERT_TRUE(dialog.Create(false));
        for (size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(dialog.GetRowText(int(i), 0), c.names[i]);
        EXPECT_EQ(dialog.GetSelectedRow(), 0);
    }
    // The page is named only when the file has several: page 2 of 3 gets ", p. 2", page 1 of 1
    // gets nothing.
    EXPECT_EQ(CAssociateDlg::ImageText({"/s/scan.tif", 2, 3, 0, 1}), "scan.tif, p. 2");
    // A backslash separates folders too, whatever the platform.
    EXPECT_EQ(CAssociateDlg::ImageText({"C:\\s\\one.tif", 1, 1, 0, 0}), "one.tif");
}

TEST_F(AssociateDlgTest, AssociatingMovesToTheNextRowAndKeepsTheNextImageSelected) {
    CAssociateDlg dialog(&settings);
    dialog.SetPageImages({{"", 0, 0, 0, 0}, {"", 0, 0, 0, 1}, {"", 0, 0, 0, 2}});
    ASSERT_TRUE(dialog.Create(false));
    EXPECT_EQ(dialog.AddImageFile(Tiff("two.tif", 2)), 2);
    // A file that can't be read adds no entry, so the count below stays at 2.
    EXPECT_EQ(dialog.AddImageFile((m_dir / "missing.tif").string()), 0);
    ASSERT_EQ(dialog.GetImageCount(), 2);
    EXPECT_EQ(dialog.GetImageText(0), "two.tif, p. 1");
    EXPECT_EQ(dialog.GetImageText(1), "two.tif, p. 2");
    dialog.SelectImage(0);
    // The associated image leaves the list and the second one moves up to index 0. The image
    // selection therefore stays at 0 while the row selection goes from 0 to 1.
    dialog.ClickDlgButton(CAssociateDlg::kIdcAssociate);
    EXPECT_EQ(dialog.GetRowText(0, 1), "two.tif, p. 1");
    EXPECT_EQ(dialog.GetSelectedRow(), 1);
    ASSERT_EQ(dialog.GetImageCount(), 1);
    EXPECT_EQ(dialog.GetSelectedImage(), 0);
    EXPECT_EQ(dialog.GetImageText(0), "two.tif, p. 2");
    dialog.ClickDlgButton(CAssociateDlg::kIdcAssociate);
    EXPECT_EQ(dialog.GetRowText(1, 1), "two.tif, p. 2");
    // Nothing left to associate: nothing happens.
    dialog.ClickDlgButton(CAssociateDlg::kIdcAssociate);
    EXPECT_EQ(dialog.GetRowText(2, 1), "");
    dialog.CheckDlgButton(CAssociateDlg::kIdcShowPreview, false);
    dialog.ClickDlgButton(IDOK);
    const auto& rows = dialog.GetPageImages();
    EXPECT_EQ(rows[0].page, 1);
    EXPECT_EQ(rows[1].page, 2);
    EXPECT_EQ(rows[1].pageCount, 2);
    EXPECT_EQ(rows[1].pageIndex, 1);
    // A page count of 0 marks a row that has had no image, unlike a disassociated row, which keeps
    // its count.
    EXPECT_EQ(rows[2].pageCount, 0);
    EXPECT_FALSE(settings.GetInternalBool(96));
}

TEST_F(AssociateDlgTest, DisassociatingClearsEveryRowButKeepsItsPageCount) {
    CAssociateDlg dialog(&settings);
    dialog.SetPageImages({{"/s/a.tif", 1, 2, 0, 0}, {"/s/a.tif", 2, 2, 0, 1}});
    ASSERT_TRUE(dialog.Create(false));
    EXPECT_EQ(dialog.GetRowText(1, 1), "a.tif, p. 2");
    // One click clears both rows, not just the selected one.
    dialog.ClickDlgButton(CAssociateDlg::kIdcDisassociate);
    for (int row = 0; row < 2; ++row) EXPECT_EQ(dialog.GetRowText(row, 1), "");
    // The count stays: the caller clears each such page's image.
    for (const TImageRecord& row : dialog.GetPageImages()) {
        EXPECT_EQ(row.page, 0);
        EXPECT_TRUE(row.path.empty());
        EXPECT_EQ(row.pageCount, 2);
    }
}

// The arrow beside the Associate button comes from its right, over its top, and points down at it; it
// is drawn on the dialog.
TEST_F(AssociateDlgTest, AnArrowLeadsFromTheImagesOverTheAssociateButtonDownToIt) {
    const QRect button(100, 80, 60, 20);
    const std::vector<QRect> arrow = CAssociateDlg::AssociateArrow(button);
    // A point counts as drawn when at least one of the arrow's rectangles contains it.
    auto covered = [&](int x, int y) {
        for (const QRect& run : arrow)
            if (run.contains(x, y)) return true;
        return false;
    };
    // The button's middle is x = 100 + 60 / 2 = 130. The head is nine pixels wide in row 61, from
    // 126 to 134, and narrows to the single pixel 130 in row 70. The points marked false lie just
    // outside and catch an arrow that is too wide or too long.
    const struct {
        int x, y;
        bool drawn;
    } points[] = {
        {166, 90, true},   // 6 pixels right of the button, at its middle
        {166, 60, true},   // 20 pixels above its top
        {131, 60, true},   // the line over the button
        {130, 61, true},   // the head's widest row, from its middle
        {126, 61, true},   {125, 61, false}, {134, 61, true}, {135, 61, false},
        {130, 70, true},   // the tip, ten rows down
        {129, 70, false},  {130, 71, false},
        {166, 91, false},  {167, 75, false}, {129, 60, false},
    };
    for (const auto& p : points) EXPECT_EQ(covered(p.x, p.y), p.drawn) << p.x << "," << p.y;

    CAssociateDlg dialog(&settings);
    dialog.SetPageImages({TImageRecord{}});
    ASSERT_TRUE(dialog.Create(true));
    QWidget* window = dialog.GetWindow();
    QWidget* associate = dialog.GetDlgItem(CAssociateDlg::kIdcAssociate);
    // The grabbed image starts at the window's corner, so the button's place is converted to
    // window coordinates first.
    const QRect placed(associate->mapTo(window, QPoint(0, 0)), associate->size());
    const QImage shown = window->grab().toImage();
    const QColor ink = window->palette().windowText().color();
    // QRect::right() is x + width - 1, so for the button above this is 159 + 7 = 166, the upright
    // line.
    EXPECT_EQ(shown.pixelColor(placed.right() + 7, placed.center().y()), ink);
    // Twelve pixels above the top falls inside the head: 80 - 12 = 68, between rows 61 and 70.
    EXPECT_EQ(shown.pixelColor(placed.x() + placed.width() / 2, placed.y() - 12), ink);
    // Two pixels past the line there must be background; a window filled with the ink colour would
    // pass the other two checks.
    EXPECT_NE(shown.pixelColor(placed.right() + 9, placed.center().y()), ink);
}

}  // namespace
