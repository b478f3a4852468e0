// The image document: opening pages and refusing files it cannot show, page moves and deletion,
// the save formats, and PDF files converted into a TIFF beside them.
#include "image/views/ImageDoc.h"

#include <gtest/gtest.h>

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <filesystem>
#include <memory>

#include "image/ImageFiles.h"
#include "image/views/ImageView.h"
#include "image/views/PdfImportDlg.h"
#include "platform/qt/FileDialog.h"
#include "platform/qt/DocTemplate.h"
#include "platform/qt/WinApp.h"
#include "tests/image/ImageTestSupport.h"
#include "tests/image/views/ImageViewsTestSupport.h"

namespace {

using qvtest::Bytes;
using qvtest::TTiffFixture;

// Drives CImageDoc against real files: small builders make TIFF and BMP bytes, the fixture writes
// them into a temporary folder, and the document opens, changes and saves them. Results are judged
// from the document's state, the ids of the messages raised and the page count of the file left on
// disk. A message catcher and TSaveAnswers reply for the user, and both must exist before the call
// under test. Where a later step depends on the document's path, the tests set it after opening.
constexpr unsigned kIdsFailedToOpen = 61704;
constexpr unsigned kIdsNotBilevelOrGrey = 63052;
constexpr unsigned kIdsCompressedBmp = 63057;
constexpr unsigned kIdsDamagedImage = 63060;
constexpr unsigned kIdsGreyAsGroup4 = 63058;
constexpr unsigned kIdsMultiPageBmp = 63059;
constexpr unsigned kIdsPagesLeftOut = 63061;
constexpr unsigned kIdsReplaceFile = 63650;

// A TIFF of `pages` bilevel pages of 8 × 4 pixels (white is zero); page i has i + 1 black rows.
Bytes BilevelTiff(int pages) {
    TTiffFixture tiff;
    for (int i = 0; i < pages; ++i) {
        Bytes strip(4, 0);
        // Eight 1-bit pixels fill one byte, so a row is one byte of the strip. The remainder keeps
        // y inside its four bytes and makes the pattern repeat: i = 0 blackens one row, i = 3 all
        // four, i = 4 one row again.
        for (int y = 0; y <= i % 4; ++y) strip[size_t(y)] = 0xFF;
        tiff.AddPage(8, 4, 1, 0, strip);
    }
    return tiff.Build();
}

Bytes GreyTiff() {
    TTiffFixture tiff;
    tiff.AddPage(4, 2, 8, 1, Bytes{0, 64, 128, 255, 255, 128, 64, 0});
    return tiff.Build();
}

// A BMP written field by field: 4 × 2 pixels.
Bytes Bmp(int bitCount, uint32_t compression) {
    const int colours = 1 << bitCount;
    const uint32_t offBits = 14 + 40 + uint32_t(colours) * 4;
    // BMP rows are padded to four bytes. Four pixels need 1, 2 or 4 bytes at 1, 4 and 8 bits, so
    // at these depths two rows take eight bytes.
    const Bytes rows(8, 0);
    qvtest::TLeBytes b;
    b.U8('B').U8('M').U32(uint32_t(offBits + rows.size())).U16(0).U16(0).U32(offBits);
    b.U32(40).U32(4).U32(2).U16(1).U16(uint32_t(bitCount)).U32(compression);
    b.U32(uint32_t(rows.size())).U32(11811).U32(11811).U32(0).U32(0);
    // Entries are stored blue, green, red, reserved. Blue rises while red falls and green stays 0,
    // so no entry is grey; two colours give pure red and pure blue. That makes the 4-bit file
    // neither bilevel nor grey.
    for (int i = 0; i < colours; ++i) b.U8(uint32_t(i * 255 / (colours - 1))).U8(0).U8(uint32_t(255 - i * 255 / (colours - 1))).U8(0);
    return b.Append(rows).Get();
}

class ImageDocTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureQtApplication(); }
    std::string Write(const std::string& name, const Bytes& bytes) {
        const std::string path = m_folder.File(name);
        qvtest::WriteBytes(path, bytes);
        return path;
    }
    qvtest::TTempFolder m_folder{"image-doc"};
};

TEST_F(ImageDocTest, OpeningShowsThePagesOrSaysWhyNot) {
    Bytes truncated = BilevelTiff(2);
    // Sixteen bytes leave eight after the TIFF header, fewer than the 18 that a directory of one
    // entry takes, so no complete directory can follow it.
    truncated.resize(16);
    // A valid little-endian header whose directory offset, 0x0000FFF0 or 65520, lies far beyond
    // the end of this eight-byte file.
    Bytes lostDirectory = {'I', 'I', 42, 0, 0xF0, 0xFF, 0, 0};
    // A message of 0 stands for none. Opening and warning are separate outcomes: forty.tif opens,
    // cut to kMaxPages, and still reports the pages left out.
    const struct {
        const char* name;
        Bytes bytes;
        bool opens;
        int pages;
        unsigned message;
    } cases[] = {
        {"two.tif", BilevelTiff(2), true, 2, 0},
        {"grey.tif", GreyTiff(), true, 1, 0},
        {"forty.tif", BilevelTiff(40), true, CImageDoc::kMaxPages, kIdsPagesLeftOut},
        {"one.bmp", Bmp(1, 0), true, 1, 0},
        {"truncated.tif", truncated, false, 0, kIdsDamagedImage},
        {"lost.tif", lostDirectory, false, 0, kIdsDamagedImage},
        {"text.tif", Bytes{'h', 'e', 'l', 'l', 'o'}, false, 0, kIdsDamagedImage},
        {"empty.tif", Bytes{}, false, 0, kIdsDamagedImage},
        {"rle.bmp", Bmp(8, 1), false, 0, kIdsCompressedBmp},
        {"four.bmp", Bmp(4, 0), false, 0, kIdsNotBilevelOrGrey},
    };
    for (const auto& c : cases) {
        const std::string path = Write(c.name, c.bytes);
        qvtest::TCaughtMessages messages;
        CImageDoc document;
        EXPECT_EQ(document.OnOpenDocument(path), c.opens) << c.name;
        EXPECT_EQ(document.GetPageCount(), c.pages) << c.name;
        EXPECT_EQ(messages.ids, c.message == 0 ? std::vector<unsigned>{} : std::vector<unsigned>{c.message}) << c.name;
        if (c.opens) {
            EXPECT_EQ(document.GetCurrentPageIndex(), 0);
            EXPECT_NE(document.GetCurrentPage(), nullptr);
        } else {
            EXPECT_EQ(document.GetCurrentPage(), nullptr);
        }
    }
    qvtest::TCaughtMessages messages;
    CImageDoc missing;
    EXPECT_FALSE(missing.OnOpenDocument(m_folder.File("missing.tif")));
    EXPECT_EQ(messages.ids, std::vector<unsigned>{kIdsFailedToOpen});
}

TEST_F(ImageDocTest, AGreyPageMakesTheSelectionOpaque) {
    CImageDoc document;
    ASSERT_TRUE(document.OnOpenDocument(Write("grey.tif", GreyTiff())));
    EXPECT_FALSE(document.IsCurrentPageBilevel());
    EXPECT_FALSE(document.AreAllPagesBilevel());
    EXPECT_EQ(document.GetSelectionRop(), CImageDoc::kOpaque);
    EXPECT_EQ(GetDibPixelType(document.GetCurrentPage()), kDibGrey);
}

TEST_F(ImageDocTest, PagesMoveAndDeleteAsTheirCommandsAllow) {
    CImageDoc document;
    ASSERT_TRUE(document.OnOpenDocument(Write("three.tif", BilevelTiff(3))));
    // Passing a CCmdUI asks for the command's state, while a null pointer, as used below, runs it.
    // Checking the return value keeps a command that nothing handles from passing for a disabled
    // one.
    const auto enabled = [&document](int id) {
        CCmdUI ui(id);
        EXPECT_TRUE(document.OnCmdMsg(id, &ui));
        return ui.IsEnabled();
    };
    EXPECT_FALSE(enabled(CImageDoc::kCmdPreviousPage));
    EXPECT_TRUE(enabled(CImageDoc::kCmdNextPage));
    EXPECT_TRUE(enabled(CImageDoc::kCmdDeletePage));
    EXPECT_TRUE(enabled(CImageDoc::kCmdImageInformation));
    document.OnCmdMsg(CImageDoc::kCmdNextPage, nullptr);
    document.OnCmdMsg(CImageDoc::kCmdNextPage, nullptr);
    EXPECT_EQ(document.GetCurrentPageIndex(), 2);
    EXPECT_FALSE(enabled(CImageDoc::kCmdNextPage));
    document.OnNextPage();
    EXPECT_EQ(document.GetCurrentPageIndex(), 2);
    // Kept as an address, so the check after the deletion shows that the middle page is still the
    // same object.
    const TDibImage* second = document.GetPage(1);
    // Deleting the current last page makes the first page current.
    document.OnDeletePage();
    EXPECT_EQ(document.GetPageCount(), 2);
    EXPECT_EQ(document.GetCurrentPageIndex(), 0);
    EXPECT_EQ(document.GetPage(1), second);
    EXPECT_TRUE(document.IsModified());
    document.OnNextPage();
    document.OnDeletePage();
    EXPECT_EQ(document.GetPageCount(), 1);
    EXPECT_FALSE(enabled(CImageDoc::kCmdDeletePage));
    // Called directly, past the disabled command: the method itself refuses to delete the sole
    // remaining page.
    document.OnDeletePage();
    EXPECT_EQ(document.GetPageCount(), 1);
    EXPECT_EQ(document.GetPage(1), nullptr);
    EXPECT_FALSE(document.SetCurrentPage(1));
}

TEST_F(ImageDocTest, TheRecognitionSourceIsTheFileAndItsCurrentPage) {
    CImageDoc empty;
    // Page numbers in the source start at 1, so index 1 is reported as 2 below and 0 is free to
    // mean a document without pages.
    EXPECT_EQ(empty.GetRecognitionSource().currentPage, 0);
    CImageDoc document;
    const std::string path = Write("two.tif", BilevelTiff(2));
    ASSERT_TRUE(document.OnOpenDocument(path));
    document.SetPathName(path, false);
    document.OnNextPage();
    const CImageDoc::TRecognitionSource source = document.GetRecognitionSource();
    EXPECT_EQ(source.path, CDocument::CanonicalPath(path));
    EXPECT_EQ(source.currentPage, 2);
    EXPECT_EQ(source.pageCount, 2);
}

// Answers the save dialogs in turn: each answer is a file type (1 to 4) and a name, or 0 to cancel.
class TSaveAnswers {
public:
    // The hook captures this, so the object must stay where it was built while the hook is
    // installed. Since the destructor puts back the displaced hook, overlapping objects must be
    // destroyed in the reverse of the order they were built.
    explicit TSaveAnswers(std::vector<std::pair<int, std::string>> answers) : m_answers(std::move(answers)) {
        m_previous = SetFileDialogHook([this](TFileDialogRequest& request) {
            // Recorded before the answer overwrites it, and for cancelled requests too, so the
            // size of preselected is the number of times the dialog was asked for.
            preselected.push_back(request.filterIndex);
            // Running out of answers cancels like a type of 0, which ends a save that keeps
            // asking. Cancelling does not advance m_next, so later requests are cancelled as well.
            if (m_next >= m_answers.size() || m_answers[m_next].first == 0) return false;
            request.filterIndex = m_answers[m_next].first;
            request.chosen = {m_answers[m_next].second};
            ++m_next;
            return true;
        });
    }
    ~TSaveAnswers() { SetFileDialogHook(m_previous); }
    std::vector<int> preselected;

private:
    std::vector<std::pair<int, std::string>> m_answers;
    size_t m_next = 0;
    TFileDialogHook m_previous;
};

TEST_F(ImageDocTest, SaveAsAsksAgainUntilTheTypeSuitsThePages) {
    CImageDoc grey;
    ASSERT_TRUE(grey.OnOpenDocument(Write("grey.tif", GreyTiff())));
    qvtest::TCaughtMessages messages;
    // Group 4 is refused for a grey page; the name typed with ".bmp" under a TIFF type gets ".TIF".
    TSaveAnswers answers({{3, m_folder.File("first.tif")}, {2, m_folder.File("saved.bmp")}});
    // The empty path makes DoSave ask. The refused first answer brings the dialog back, so one
    // call uses up both answers.
    ASSERT_TRUE(grey.DoSave({}, true));
    EXPECT_EQ(messages.ids, std::vector<unsigned>{kIdsGreyAsGroup4});
    // PackBits is preselected for grey pages, then the type chosen last.
    EXPECT_EQ(answers.preselected, (std::vector<int>{2, 3}));
    EXPECT_EQ(grey.GetPathName(), CDocument::CanonicalPath(m_folder.File("saved.TIF")));
    EXPECT_EQ(grey.GetSaveFormat(), CImageDoc::kFormatTiffPackBits);
    // A second document knows nothing of the choice made above, so the format it reports comes
    // from the file. PackBits is lossless, so the pixels must match exactly.
    CImageDoc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(m_folder.File("saved.TIF")));
    EXPECT_EQ(reopened.GetSaveFormat(), CImageDoc::kFormatTiffPackBits);
    EXPECT_TRUE(qvtest::PixelBytes(reopened.GetCurrentPage()) == qvtest::PixelBytes(grey.GetCurrentPage()));
}

TEST_F(ImageDocTest, SeveralPagesAreNotSavedAsABitmap) {
    CImageDoc pages;
    const std::string path = Write("two.tif", BilevelTiff(2));
    ASSERT_TRUE(pages.OnOpenDocument(path));
    pages.SetPathName(path, false);
    qvtest::TCaughtMessages messages;
    TSaveAnswers answers({{4, m_folder.File("two.bmp")}, {0, {}}});
    EXPECT_FALSE(pages.DoSave({}, true));
    EXPECT_EQ(messages.ids, std::vector<unsigned>{kIdsMultiPageBmp});
    // Group 4 is preselected for bilevel pages.
    EXPECT_EQ(answers.preselected.front(), 3);
    EXPECT_FALSE(std::filesystem::exists(m_folder.File("two.BMP")));
    EXPECT_EQ(pages.GetPathName(), CDocument::CanonicalPath(path));
    // Save keeps the file's own uncompressed form and writes both pages back.
    pages.OnDeletePage();
    messages.ids.clear();
    // The dialog hook is still in place and stopped at its cancelling answer, so a save that asked
    // for a name would return false. Two pages less the deleted one leave a count of 1.
    ASSERT_TRUE(pages.DoFileSave());
    EXPECT_TRUE(messages.ids.empty());
    EXPECT_FALSE(pages.IsModified());
    int count = 0;
    EXPECT_EQ(CountImageFilePages(path, &count), 0);
    EXPECT_EQ(count, 1);
}

TEST_F(ImageDocTest, SaveNeverWritesAFileWithFewerPagesThanItHad) {
    const std::string path = Write("forty.tif", BilevelTiff(40));
    CImageDoc document;
    qvtest::TCaughtMessages messages;
    ASSERT_TRUE(document.OnOpenDocument(path));
    document.SetPathName(path, false);
    document.OnDeletePage();
    // Save asks for a name; cancelled, the file keeps its forty pages.
    TSaveAnswers cancelled(std::vector<std::pair<int, std::string>>{{0, {}}});
    EXPECT_FALSE(document.DoFileSave());
    EXPECT_EQ(cancelled.preselected.size(), 1u);
    int count = 0;
    EXPECT_EQ(CountImageFilePages(path, &count), 0);
    EXPECT_EQ(count, 40);
    // Under a new name the document is whole again, and Save writes to it.
    {
        // Displaces the cancelling hook for this block and hands it back at the closing brace.
        TSaveAnswers answers({{3, m_folder.File("first.tif")}});
        ASSERT_TRUE(document.DoFileSave());
    }
    EXPECT_EQ(CountImageFilePages(m_folder.File("first.tif"), &count), 0);
    EXPECT_EQ(count, CImageDoc::kMaxPages - 1);
    document.OnDeletePage();
    // Holds no answers, so a request would be recorded and cancelled; an empty preselected shows
    // that the save went straight to first.tif.
    TSaveAnswers none({});
    EXPECT_TRUE(document.DoFileSave());
    EXPECT_TRUE(none.preselected.empty());
    EXPECT_EQ(CountImageFilePages(m_folder.File("first.tif"), &count), 0);
    EXPECT_EQ(count, CImageDoc::kMaxPages - 2);
}

TEST_F(ImageDocTest, SaveAsAsksBeforeReplacingAFileTheDialogDidNotAskAbout) {
    CImageDoc document;
    ASSERT_TRUE(document.OnOpenDocument(Write("two.tif", BilevelTiff(2))));
    // Three pages against the document's two, so the count later tells which file is on disk: 3
    // means untouched, 2 replaced.
    const std::string existing = Write("page.TIF", BilevelTiff(3));
    std::vector<unsigned> asked;
    int answer = qvmb::kIdNo;
    const QvMessageBoxSink previous = QvSetMessageBoxSink([&](unsigned id, const std::string&, unsigned) {
        asked.push_back(id);
        return answer;
    });
    // "page.bmp" under a TIFF type becomes "page.TIF", which exists: asked, and No writes nothing.
    {
        TSaveAnswers answers({{1, m_folder.File("page.bmp")}});
        EXPECT_FALSE(document.DoSave({}, true));
    }
    EXPECT_EQ(asked, std::vector<unsigned>{kIdsReplaceFile});
    int count = 0;
    EXPECT_EQ(CountImageFilePages(existing, &count), 0);
    EXPECT_EQ(count, 3);
    // Yes replaces it.
    answer = qvmb::kIdYes;
    {
        TSaveAnswers answers({{1, m_folder.File("page.bmp")}});
        EXPECT_TRUE(document.DoSave({}, true));
    }
    EXPECT_EQ(CountImageFilePages(existing, &count), 0);
    EXPECT_EQ(count, 2);
    // A name whose extension names the type is written as chosen, without a second question (the
    // dialog asked about it) and without a file of another name beside it.
    asked.clear();
    {
        TSaveAnswers answers({{3, m_folder.File("chosen.tiff")}});
        EXPECT_TRUE(document.DoSave({}, true));
    }
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(document.GetPathName(), CDocument::CanonicalPath(m_folder.File("chosen.tiff")));
    EXPECT_FALSE(std::filesystem::exists(m_folder.File("chosen.TIF")));
    // The sink refers to locals of this test and must be taken out before they go.
    QvSetMessageBoxSink(previous);
}

TEST_F(ImageDocTest, AFailedWriteSaysSoAndKeepsTheDocumentAsItWas) {
    CImageDoc pages;
    const std::string path = Write("two.tif", BilevelTiff(2));
    ASSERT_TRUE(pages.OnOpenDocument(path));
    pages.SetPathName(path, false);
    // Makes the document modified first, so the later check shows that a failed save does not
    // clear the flag.
    pages.OnDeletePage();
    qvtest::TCaughtMessages messages;
    TSaveAnswers answers({{1, "/nonexistent-folder/x.tif"}});
    EXPECT_FALSE(pages.DoSave({}, true));
    EXPECT_EQ(messages.ids, std::vector<unsigned>{24680u});
    EXPECT_TRUE(pages.IsModified());
    EXPECT_EQ(pages.GetPathName(), CDocument::CanonicalPath(path));
}

}  // namespace
