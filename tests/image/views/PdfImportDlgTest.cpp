// A PDF opened as images: the existing-file question, the pages and resolution asked, the TIFF
// written beside the PDF and opened in a document of its own, and no document for the PDF.
#include "image/views/PdfImportDlg.h"

#include <gtest/gtest.h>

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <filesystem>
#include <memory>

#include "image/ImageFiles.h"
#include "image/views/ImageDoc.h"
#include "image/views/ImageView.h"
#include "platform/qt/DocTemplate.h"
#include "platform/qt/FileDialog.h"
#include "platform/qt/Frames.h"
#include "platform/qt/WinApp.h"
#include "tests/image/ImageTestSupport.h"
#include "tests/image/views/ImageViewsTestSupport.h"
#include "tests/support/SettingsSandbox.h"

namespace {

constexpr unsigned kIdsConversionFailed = 63044;

// A PDF of A6 pages, each with a black bar whose width grows with the page number.
void WritePdf(const std::string& path, int pages) {
    QPdfWriter writer(QString::fromStdString(path));
    writer.setPageSize(QPageSize(QPageSize::A6));
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int page = 1; page <= pages; ++page) {
        if (page > 1) writer.newPage();
        painter.fillRect(20, 20, 40 * page, 30, Qt::black);
    }
}

class TImageApp : public CWinApp {
public:
    TImageApp() : CWinApp("Test") {
        AddDocTemplate(std::make_unique<CDocTemplate>(
            "\nImage\nImage\nImage Files\n.tif\nImage.Document\nImage Document",
            []() { return std::make_unique<CImageDoc>(); }, []() { return new CImageFrame; },
            []() { return new CImageView; }));
        // The application's Recognize: what it is offered.
        OnCommand(CImageView::kCmdRecognize, [this]() { recognized.push_back(RecognitionImagePath()); });
    }
    std::vector<std::string> recognized;
    const std::vector<std::unique_ptr<CDocument>>& Documents() const { return GetDocTemplates().front()->GetDocuments(); }
};

class PdfImportTest : public SettingsSandbox {
protected:
    void SetUp() override {
        SettingsSandbox::SetUp();
        EnsureQtApplication();
    }
    void TearDown() override {
        m_app.CloseAllDocuments();
        SettingsSandbox::TearDown();
    }
    qvtest::TTempFolder m_folder{"pdf-import"};
    TImageApp m_app;
};

TEST_F(PdfImportTest, APdfOpensAsTheTiffOfThePagesChosen) {
    const std::string pdf = m_folder.File("Score.PDF");
    WritePdf(pdf, 3);
    qvtest::TModalAnswers answers;
    int pagesShown = 0;
    answers.Answer<CPdfPagesDlg>([&pagesShown](CPdfPagesDlg& dialog) {
        pagesShown = 1;
        EXPECT_EQ(dialog.GetDlgItemText(CPdfPagesDlg::kCountText), "The PDF file has 3 pages.");
        EXPECT_EQ(dialog.GetDlgItemText(CPdfPagesDlg::kDpi), "350");
        dialog.SetDlgItemText(CPdfPagesDlg::kFirst, "2");
        dialog.SetDlgItemText(CPdfPagesDlg::kLast, "3");
        dialog.SetDlgItemText(CPdfPagesDlg::kDpi, "144");
        dialog.ClickDlgButton(IDOK);
        return IDOK;
    });
    EXPECT_EQ(m_app.OpenDocumentFile(pdf), nullptr);
    EXPECT_EQ(pagesShown, 1);
    // Only the TIFF's document remains.
    ASSERT_EQ(m_app.Documents().size(), 1u);
    auto* document = dynamic_cast<CImageDoc*>(m_app.Documents().front().get());
    ASSERT_NE(document, nullptr);
    const std::string tiff = m_folder.File("Score.tif");
    EXPECT_EQ(document->GetPathName(), CDocument::CanonicalPath(tiff));
    ASSERT_EQ(document->GetPageCount(), 2);
    // A6 is 105 mm wide: 595 pixels at 144 dpi; grey pages.
    EXPECT_NEAR(GetDibWidth(document->GetPage(0)), 595, 1);
    EXPECT_EQ(GetDibXDpi(document->GetPage(0)), 144);
    EXPECT_EQ(GetDibPixelType(document->GetPage(0)), kDibGrey);
    // Page 2 of the PDF (an 80-point bar) is the first page: black at 80 points, white beyond 120.
    const TDibImage* first = document->GetPage(0);
    const int row = 35 * 2;
    EXPECT_LT(GetDibRow(first, row)[(20 + 70) * 2], 64);
    EXPECT_GT(GetDibRow(first, row)[(20 + 100) * 2], 192);
    // The converted file is LZW, which is not written back: Save asks a name, without a message,
    // with PackBits offered for the grey pages.
    EXPECT_EQ(document->GetSaveFormat(), 5);
    qvtest::TCaughtMessages messages;
    std::vector<int> offered;
    const TFileDialogHook previous = SetFileDialogHook([&offered](TFileDialogRequest& request) {
        offered.push_back(request.filterIndex);
        return false;
    });
    EXPECT_FALSE(document->DoFileSave());
    SetFileDialogHook(previous);
    EXPECT_EQ(offered, std::vector<int>{2});
    EXPECT_TRUE(messages.ids.empty());
}

TEST_F(PdfImportTest, AnExistingTiffIsUsedOrConvertedAgainAsAsked) {
    const std::string pdf = m_folder.File("score.pdf");
    WritePdf(pdf, 2);
    const std::string tiff = m_folder.File("score.tif");
    qvtest::WriteBytes(tiff, qvtest::Bytes{'o', 'l', 'd'});
    const struct {
        int choice;  // -1: Cancel
        bool pagesCancelled;
        bool result;
        bool keptOld;
    } cases[] = {{-1, false, false, true},
                 {CPdfToTiffFileExistDlg::kUseFile, false, true, true},
                 // The old file stays until a new conversion replaces it.
                 {CPdfToTiffFileExistDlg::kConvertAgain, true, false, true},
                 {CPdfToTiffFileExistDlg::kConvertAgain, false, true, false}};
    for (const auto& c : cases) {
        qvtest::TModalAnswers answers;
        int pagesAsked = 0;
        answers.Answer<CPdfToTiffFileExistDlg>([&c, &tiff](CPdfToTiffFileExistDlg& dialog) {
            EXPECT_EQ(dialog.GetDlgItemText(CPdfToTiffFileExistDlg::kPath), tiff);
            EXPECT_TRUE(dialog.IsDlgButtonChecked(CPdfToTiffFileExistDlg::kFirstRadio));
            if (c.choice < 0) return IDCANCEL;
            dialog.ClickDlgButton(CPdfToTiffFileExistDlg::kFirstRadio + c.choice);
            dialog.ClickDlgButton(IDOK);
            EXPECT_EQ(dialog.GetChoice(), c.choice);
            return IDOK;
        });
        answers.Answer<CPdfPagesDlg>([&c, &pagesAsked](CPdfPagesDlg& dialog) {
            ++pagesAsked;
            dialog.SetDlgItemText(CPdfPagesDlg::kDpi, "72");
            dialog.ClickDlgButton(IDOK);
            return c.pagesCancelled ? IDCANCEL : IDOK;
        });
        EXPECT_EQ(ImportPdfAsTiff(pdf, tiff), c.result) << c.choice;
        EXPECT_EQ(pagesAsked, c.choice == CPdfToTiffFileExistDlg::kConvertAgain ? 1 : 0);
        EXPECT_EQ(qvtest::ReadBytes(tiff) == (qvtest::Bytes{'o', 'l', 'd'}), c.keptOld) << c.choice;
    }
    int count = 0;
    EXPECT_EQ(CountImageFilePages(tiff, &count), 0);
    EXPECT_EQ(count, 2);
}

// A PDF named as a TIFF is reported as a damaged image, never converted over itself.
TEST_F(PdfImportTest, APdfNamedAsATiffIsNotWrittenOver) {
    const std::string named = m_folder.File("odd.tif");
    WritePdf(named, 1);
    const qvtest::Bytes before = qvtest::ReadBytes(named);
    qvtest::TCaughtMessages messages;
    qvtest::TModalAnswers answers;
    answers.Answer<CPdfPagesDlg>([](CPdfPagesDlg&) { return IDOK; });
    EXPECT_EQ(m_app.OpenDocumentFile(named), nullptr);
    EXPECT_EQ(answers.asked, 0);
    EXPECT_EQ(messages.ids, std::vector<unsigned>{63060u});
    EXPECT_TRUE(qvtest::ReadBytes(named) == before);
    // Under a name of its own kind it converts.
    const std::string plain = m_folder.File("plain");
    WritePdf(plain, 1);
    EXPECT_TRUE(CImageDoc::IsPdfPath(plain));
    EXPECT_EQ(CImageDoc::TiffPathForPdf(plain), plain + ".tif");
}

TEST_F(PdfImportTest, AFailedConversionSaysSoAndOpensNothing) {
    const std::string pdf = m_folder.File("broken.pdf");
    qvtest::WriteBytes(pdf, qvtest::Bytes{'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n', 'x'});
    qvtest::TCaughtMessages messages;
    qvtest::TModalAnswers answers;
    answers.Answer<CPdfPagesDlg>([](CPdfPagesDlg&) { return IDOK; });
    EXPECT_EQ(m_app.OpenDocumentFile(pdf), nullptr);
    EXPECT_TRUE(m_app.Documents().empty());
    EXPECT_EQ(messages.ids, std::vector<unsigned>{kIdsConversionFailed});
    EXPECT_EQ(answers.asked, 0);
    EXPECT_FALSE(std::filesystem::exists(m_folder.File("broken.tif")));
}

TEST_F(PdfImportTest, RecognizeInTheImageWindowOffersItsFileToTheApplication) {
    auto frame = std::make_unique<CMDIFrameWnd>();
    ASSERT_TRUE(frame->LoadFrame("Test"));
    m_app.SetMainWnd(std::move(frame));
    const std::string tiff = m_folder.File("pages.tif");
    std::unique_ptr<TDibImage> page = qvtest::Picture({"#..", ".#.", "..#"});
    const TDibImage* pages[] = {page.get()};
    ASSERT_EQ(SaveDibImages(tiff, pages, 1, kSaveTiffNone), 0);
    auto* document = dynamic_cast<CImageDoc*>(m_app.OpenDocumentFile(tiff));
    ASSERT_NE(document, nullptr);
    document->SetModifiedFlag(true);
    qvtest::TCaughtMessages messages;
    // The toolbar's and the menu's Recognize reach the view first, which passes them on once.
    EXPECT_TRUE(m_app.GetMainWnd()->ExecuteCommand(CImageView::kCmdRecognize));
    EXPECT_EQ(m_app.recognized, std::vector<std::string>{CDocument::CanonicalPath(tiff)});
    // A modified document is offered for saving first.
    EXPECT_EQ(messages.ids.size(), 1u);
    EXPECT_TRUE(RecognitionImagePath().empty());
    m_app.CloseAllDocuments();
    m_app.DestroyMainWnd();
}

TEST(PdfPaths, TheTiffLiesBesideThePdf) {
    const struct {
        const char* pdf;
        const char* tiff;
    } cases[] = {{"/a/score.PDF", "/a/score.tif"}, {"/a/b.c/score", "/a/b.c/score.tif"}, {"/a/x.y.pdf", "/a/x.y.tif"},
                 {"/a/.pdf", "/a/.pdf.tif"}, {"/a/odd.tif", "/a/odd.tif.tif"}};
    for (const auto& c : cases) EXPECT_EQ(CImageDoc::TiffPathForPdf(c.pdf), c.tiff) << c.pdf;
}

}  // namespace
