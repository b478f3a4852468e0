// Recognition started from the program: the page files handed to the recognize command open in the
// Begin Recognition dialog; a recognized page becomes a score document named after it, with the
// page shown above the score; Cancel, a page at a low resolution, a page without staves and a
// damaged file each end without a document, and say why.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/Quavertine4Doc.h"
#include "app/frames/ZoomWnd.h"
#include "app/dialogs/TaskDlg.h"
#include "app/jobs/MultithreadProgressJob.h"
#include "app/shell/Quavertine4App.h"
#include "app/view/ScoreView.h"
#include "dialogs/AssociateDlg.h"
#include "dialogs/RecognitionDlg.h"
#include "dialogs/SummaryAfterRecogDlg.h"
#include "dialogs/UnifyScoreDlg.h"
#include "image/DibImage.h"
#include "image/TiffFile.h"
#include "image/views/ImageDoc.h"
#include "image/views/PdfImportDlg.h"
#include "image/views/PreviewWnd.h"
#include "platform/core/EnfWriter.h"
#include "platform/core/Files.h"
#include "recognition/driver/RecogJob.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/SaneTestBackend.h"
#include "tests/support/TestPaths.h"

namespace {

namespace fs = std::filesystem;

// A TIFF file of one blank 1-bit page of the size and resolution.
std::string BlankPage(const fs::path& path, int width, int height, int dpi) {
    auto file = CreateTiffFile(path.string());
    auto image = CreateBlankDibImage(height, width);
    SetDibXDpi(image.get(), dpi);
    SetDibYDpi(image.get(), dpi);
    EXPECT_EQ(WriteTiffPage(file.get(), image.get(), kTiffGroup4), 0);
    EXPECT_EQ(CloseTiffFile(file), 0);
    return path.string();
}

class RecognitionTest : public qvtest::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // Begin Recognition opens with the files handed over and begins at once; the warning
        // answers from its queue; the System Report opens the score; any other dialog runs.
        CDialog::SetModalHook([this](CDialog& dialog, int& result) {
            // The start page that start-up posts is closed at once.
            if (dynamic_cast<CTaskDlg*>(&dialog) != nullptr) {
                result = IDCANCEL;
                return true;
            }
            if (auto* begin = dynamic_cast<CRecognitionDlg*>(&dialog)) {
                ++beginDialogs;
                begin->Create(false);
                entries = begin->GetEntryCount();
                begin->ClickDlgButton(entries > 0 && beginAnswer == IDOK ? IDOK : IDCANCEL);
                result = entries > 0 ? beginAnswer : IDCANCEL;
                return true;
            }
            if (auto* warning = dynamic_cast<CRecognitionWarningDlg*>(&dialog)) {
                warning->Create(false);
                warnings.push_back(warning->GetDlgItemText(CRecognitionWarningDlg::kIdcText) + " [" +
                                   warning->GetDlgItemText(IDOK) + "/" + warning->GetDlgItemText(IDCANCEL) + "]");
                result = warningAnswer;
                return true;
            }
            if (auto* associate = dynamic_cast<CAssociateDlg*>(&dialog)) {
                associate->Create(false);
                rowsOffered = int(associate->GetPageImages().size());
                associate->AddImageFile(associateFile);
                associate->SelectImage(0);
                associate->ClickDlgButton(CAssociateDlg::kIdcAssociate);
                associate->ClickDlgButton(IDOK);
                result = IDOK;
                return true;
            }
            if (dynamic_cast<CUnifyScoreDlg*>(&dialog) != nullptr) {
                ++unifies;
                result = IDCANCEL;
                return true;
            }
            if (dynamic_cast<CSummaryAfterRecogDlg*>(&dialog) != nullptr) {
                ++reports;
                result = IDOK;
                return true;
            }
            if (auto* progress = dynamic_cast<CMultithreadProgressDlg*>(&dialog)) {
                workerRows = progress->GetDialogWorkerCount();
                // Cancel once a page is done: the pages done are not kept either.
                auto* job = dynamic_cast<CMultithreadProgressJob*>(progress);
                if (cancelRun && job != nullptr) {
                    auto* poll = new QTimer(QCoreApplication::instance());
                    QObject::connect(poll, &QTimer::timeout, poll, [job, poll]() {
                        if (CDialog::GetRunningModal() != job) return;
                        if (job->GetItemsDone() < 1) return;
                        job->ClickDlgButton(IDCANCEL);
                        poll->deleteLater();
                    });
                    poll->start(5);
                }
            }
            qvtest::WatchModalRun(dialog, 120000);
            return false;
        });
    }
    // A page of beamed groups with its truth, drawn by the generator.
    std::string GeneratedPage() {
        const std::string folder = (m_dir / "pages").string();
        fs::create_directories(folder);
        const std::string command =
            std::string("\"") + qvtest::kOmrPages + "\" \"" + folder + "\" beams-s7-clean 300 > /dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return folder + "/beams-s7-clean_300.tif";
    }
    bool Said(const std::string& words) const {
        for (const auto& message : m_messages)
            if (message.text.find(words) != std::string::npos) return true;
        return false;
    }

    int beginDialogs = 0;
    int beginAnswer = IDOK;
    int entries = 0;
    int warningAnswer = IDOK;
    int reports = 0;
    int unifies = 0;
    int workerRows = 0;
    bool cancelRun = false;
    std::vector<std::string> warnings;
    std::string associateFile;
    int rowsOffered = 0;
};

TEST_F(RecognitionTest, CancellingBeginRecognitionLeavesNoWindowAndClearsTheRequests) {
    ASSERT_TRUE(Start());
    beginAnswer = IDCANCEL;
    m_app->SetFlags(qvapp::kMidiToScoreNext | qvapp::kStructureNext | qvapp::kNewMidi);
    EXPECT_EQ(m_app->RecognizePageFiles({BlankPage(m_dir / "page.tif", 64, 64, 300)}), nullptr);
    EXPECT_EQ(beginDialogs, 1);
    EXPECT_EQ(entries, 1);
    EXPECT_TRUE(m_app->GetOpenDocuments().empty());
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(m_app->GetFlags(), qvapp::kNewMidi);
    // File > Recognize opens the dialog with an empty list; from an image window, with its file.
    m_app->GetMainWnd()->ExecuteCommand(qvapp::kCmdRecognize);
    EXPECT_EQ(beginDialogs, 2);
    EXPECT_EQ(entries, 0);
    RecognitionImagePath() = (m_dir / "page.tif").string();
    m_app->GetMainWnd()->ExecuteCommand(qvapp::kCmdRecognize);
    RecognitionImagePath().clear();
    EXPECT_EQ(beginDialogs, 3);
    EXPECT_EQ(entries, 1);
    EXPECT_TRUE(m_app->GetOpenDocuments().empty());
}

// In the program, the recognition dialogs show their pages in its page preview (a thumbnail that
// keeps thin lines), and a PDF added to them asks its pages and resolution as File > Open does.
TEST_F(RecognitionTest, TheRecognitionDialogsUseTheProgramsPreviewAndPdfImport) {
    ASSERT_TRUE(Start());
    const std::string page = BlankPage(m_dir / "page.tif", 640, 800, 300);
    CRecogList list;
    CRecognitionDlg begin(m_app.get(), &list);
    begin.SetPendingFiles({page});
    ASSERT_TRUE(begin.Create(false));
    auto* thumbnail = dynamic_cast<CPreviewWnd*>(begin.GetPreview()->GetControl());
    ASSERT_NE(thumbnail, nullptr);
    begin.SelectTab(CRecognitionDlg::kTabPreview);
    begin.SelectEntries({0});
    EXPECT_FALSE(thumbnail->GetThumbnail().isNull());
    EXPECT_GT(thumbnail->GetReduction(), 1);

    const std::string pdf = (m_dir / "score.pdf").string();
    {
        QPdfWriter writer(QString::fromStdString(pdf));
        QPainter painter(&writer);
        painter.drawLine(0, 0, 100, 100);
    }
    int pagesAsked = 0;
    CDialog::TModalHook previous = CDialog::SetModalHook([&](CDialog& dialog, int& result) {
        pagesAsked += dynamic_cast<CPdfPagesDlg*>(&dialog) != nullptr;
        result = IDCANCEL;
        return true;
    });
    EXPECT_EQ(begin.AddFile(pdf), 0);
    CAssociateDlg associate(m_app.get());
    ASSERT_TRUE(associate.Create(false));
    EXPECT_NE(dynamic_cast<CPreviewWnd*>(associate.GetPreview()->GetControl()), nullptr);
    CDialog::SetModalHook(previous);
    // Cancelled in the pages dialog: nothing is converted or added, and nothing more is said.
    EXPECT_EQ(pagesAsked, 1);
    EXPECT_FALSE(fs::exists(m_dir / "score.tif"));
    EXPECT_EQ(begin.GetEntryCount(), 1);
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(RecognitionTest, ARecognizedPageOpensAsAScoreNamedAfterItWithThePageAboveIt) {
    ASSERT_TRUE(Start());
    const std::string page = GeneratedPage();
    const int before = m_app->GetInternalInt(kSettingRecognitionCount);
    auto* document = dynamic_cast<CQuavertine4Doc*>(m_app->RecognizePageFiles({page}));
    ASSERT_NE(document, nullptr);
    EXPECT_GE(workerRows, 1);
    EXPECT_EQ(document->GetPathName(), CDocument::CanonicalPath(page + ".enf"));
    EXPECT_TRUE(document->IsRecognizedUnsaved());
    // Work not yet on disk: closing the window asks to save it.
    EXPECT_TRUE(document->IsModified());
    for (const std::string& recent : m_app->GetRecentFiles()) EXPECT_EQ(recent.find(".tif.enf"), std::string::npos);
    EXPECT_EQ(m_app->GetInternalInt(kSettingRecognitionCount), before + 1);
    EXPECT_EQ(document->GetRecognitionSummary()[0], 5);  // systems
    EXPECT_EQ(document->GetRecognitionSummary()[1], 1);  // pages
    const CScore* score = document->GetScore();
    ASSERT_NE(score, nullptr);
    ASSERT_EQ(score->GetPartCount(), 1);
    EXPECT_TRUE(score->HasPageImages());
    EXPECT_TRUE(score->AreAllPageImagesLoaded());
    // Two panes: the page image above the score.
    int imagePanes = 0;
    for (CView* view : document->GetViews())
        if (auto* pane = dynamic_cast<CQuavertine4View*>(view)) imagePanes += pane->IsImagePane() ? 1 : 0;
    EXPECT_EQ(imagePanes, 1);
    // The System Report follows once the view is up; the Save As after it is cancelled.
    EXPECT_TRUE(qvtest::ProcessUntil([&] { return document->IsAfterRecognitionDone(); }, 5000));
    EXPECT_EQ(reports, 1);
    // Unify Score follows the report by default.
    EXPECT_EQ(unifies, 1);
    EXPECT_TRUE(warnings.empty());
    EXPECT_TRUE(m_messages.empty()) << m_messages.front().text;

    // The scan view window takes the image pane's place at 50 %, and gives it back when hidden.
    CQuavertine4View* scorePane = nullptr;
    for (CView* view : document->GetViews())
        if (auto* pane = dynamic_cast<CQuavertine4View*>(view); pane != nullptr && !pane->IsImagePane()) scorePane = pane;
    ASSERT_NE(scorePane, nullptr);
    scorePane->OnScanViewCommand(CZoomWnd::kCmdZoom50);
    CZoomWnd& scan = CZoomWnd::Get();
    EXPECT_TRUE(scan.IsVisible());
    // A tool window of the main window: it stays above it and goes with it.
    EXPECT_EQ(scan.GetWindow()->parentWidget(), static_cast<QWidget*>(m_app->GetMainWnd()));
    EXPECT_TRUE(scan.GetWindow()->isWindow());
    EXPECT_EQ(scan.GetZoomPercent(), 50);
    EXPECT_EQ(scan.BringViewToFront(scorePane), 0);
    EXPECT_FALSE(scorePane->IsImagePane() || document->GetViews().size() != 1);
    scorePane->OnScanViewCommand(CZoomWnd::kCmdShow);
    EXPECT_FALSE(scan.IsVisible());
    EXPECT_TRUE(qvtest::ProcessUntil([&] { return document->GetViews().size() == 2; }, 3000));
}

TEST_F(RecognitionTest, CancelDuringTheRunLeavesNoHalfMadeDocument) {
    ASSERT_TRUE(Start());
    const std::string page = GeneratedPage();
    cancelRun = true;
    EXPECT_EQ(m_app->RecognizePageFiles({page, page, page, page, page, page, page, page, page, page}), nullptr);
    EXPECT_TRUE(m_app->GetOpenDocuments().empty());
    // Cancel is the user's: nothing more is said.
    EXPECT_TRUE(m_messages.empty()) << m_messages.front().text;
}

TEST_F(RecognitionTest, APageScannedAtALowResolutionAsksToScanAgain) {
    ASSERT_TRUE(Start());
    // Six inches wide at 100 dpi.
    const std::string page = BlankPage(m_dir / "low.tif", 600, 800, 100);
    const struct {
        int answer;
        const char* said;  // what follows the answer
    } cases[] = {{IDOK, "No scanner was found."}, {IDCANCEL, "no staves"}};
    // Rescan opens scanning, which finds no scanner: SANE sees none.
    qvtest::CSaneTestBackend noScanner({}, false);
    for (const auto& c : cases) {
        warnings.clear();
        m_messages.clear();
        warningAnswer = c.answer;
        EXPECT_EQ(m_app->RecognizePageFiles({page}), nullptr);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0],
                  "This image was scanned at original 100 dpi. It should probably be rescanned at a higher resolution. "
                  "Do you want to continue? [Rescan/Continue]");
        // Rescan starts scanning (posted); Continue recognizes the page, which has no staves.
        qvtest::ProcessFor(300);
        EXPECT_TRUE(Said(c.said)) << c.said;
        EXPECT_TRUE(m_app->GetOpenDocuments().empty());
    }
}

TEST_F(RecognitionTest, APageWithoutStavesSaysSoAndMakesNoDocument) {
    ASSERT_TRUE(Start());
    EXPECT_EQ(m_app->RecognizePageFiles({BlankPage(m_dir / "blank.tif", 2550, 3300, 300)}), nullptr);
    EXPECT_TRUE(Said("Recognition failed for page blank.tif, p. 1"));
    EXPECT_TRUE(Said("no staves were found"));
    EXPECT_TRUE(m_app->GetOpenDocuments().empty());
}

TEST_F(RecognitionTest, ADamagedImageFileSaysSoAndMakesNoDocument) {
    ASSERT_TRUE(Start());
    const fs::path damaged = m_dir / "damaged.tif";
    std::ofstream(damaged, std::ios::binary) << std::string("II*\0\x08\0\0\0\x01\0\x00\x01\x03\0", 14);
    EXPECT_EQ(m_app->RecognizePageFiles({damaged.string()}), nullptr);
    EXPECT_EQ(entries, 0);
    EXPECT_TRUE(Said("unsupported format"));
    EXPECT_TRUE(Said(damaged.string()));
    EXPECT_TRUE(m_app->GetOpenDocuments().empty());
}

TEST_F(RecognitionTest, TheLargestPageOfAKnownResolutionIsMeasured) {
    ASSERT_TRUE(Start());
    const std::string letter = BlankPage(m_dir / "letter.tif", 2550, 3300, 300);
    const std::string coarse = BlankPage(m_dir / "coarse.tif", 1700, 2300, 100);
    std::unique_ptr<CRecogList> list = CQuavertine4Doc::RunRecognitionDialog({letter, coarse});
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), 3u);
    EXPECT_DOUBLE_EQ(list->GetMaxPageWidth(), 8.5);
    EXPECT_DOUBLE_EQ(list->GetMaxPageHeight(), 11.0);
}

TEST_F(RecognitionTest, AnImageAssociatedWithAPageOfAScoreOpensTheImagePane) {
    ASSERT_TRUE(Start());
    associateFile = BlankPage(m_dir / "scan.tif", 850, 1100, 100);
    auto* document = dynamic_cast<CQuavertine4Doc*>(m_app->OpenDocumentFile(Sample("plain.enf")));
    ASSERT_NE(document, nullptr);
    ASSERT_FALSE(document->GetScore()->HasPageImages());
    // The idle time keeps the file's pieces: the next autosave writes only what changed since.
    m_app->RunIdle();
    CQuavertine4View* view = nullptr;
    for (CView* each : document->GetViews()) view = view != nullptr ? view : dynamic_cast<CQuavertine4View*>(each);
    ASSERT_NE(view, nullptr);
    view->OnAssociateImageFiles();
    const CScore* score = document->GetScore();
    EXPECT_EQ(rowsOffered, score->GetPart(0)->GetPageCount());
    EXPECT_TRUE(score->HasPageImages());
    EXPECT_TRUE(score->AreAllPageImagesLoaded());
    EXPECT_TRUE(document->IsModified());
    // The autosave writes the part's record with its images: the whole score, byte for byte.
    ASSERT_TRUE(document->GetAutosave().Save());
    document->GetAutosave().WaitUntilStored();
    CEnfWriter whole;
    score->Save(whole, false);
    std::vector<uint8_t> autosaved;
    qv::ReadWholeFile(document->GetAutosave().GetFilePath(), autosaved);
    EXPECT_EQ(autosaved, whole.GetBuffer());
    int imagePanes = 0;
    for (CView* each : document->GetViews())
        if (auto* pane = dynamic_cast<CQuavertine4View*>(each)) imagePanes += pane->IsImagePane() ? 1 : 0;
    EXPECT_EQ(imagePanes, 1);
}

}  // namespace
