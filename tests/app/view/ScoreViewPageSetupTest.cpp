// Page Setup through the print preview, the music centred only for a print job, and the image
// pane closed by the preview and back at its size afterwards.
#include "tests/app/view/ScoreViewFixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/frames/EMFSplitter.h"
#include "app/frames/ScoreFrame.h"
#include "dialogs/DocumentPageSetupDlg.h"
#include "score/containers/Part.h"
#include "score/ops/StepNames.h"

namespace {

using qvtest::ScoreViewTest;

std::string PageSizeOf(const std::string& path) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(("pdfinfo '" + path + "' 2>&1").c_str(), "r"), ::pclose);
    if (!pipe) return out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) {
        const std::string line = buffer;
        if (line.rfind("Page size:", 0) == 0) out = line.substr(line.find_first_not_of(' ', 10));
    }
    return out.substr(0, out.find(" pts"));
}

class PageSetupViewTest : public ScoreViewTest {
protected:
    // The dialog answered by a test: the layout chosen, then the button pressed.
    void AnswerPageSetup(const std::string& layout, int button) {
        auto previous = CDialog::SetModalHook([this, layout, button](CDialog& shown, int& result) {
            auto* dialog = dynamic_cast<CDialogDocumentPageSetup*>(&shown);
            if (dialog == nullptr) return false;
            ++m_dialogs;
            if (!dialog->Create(false)) return false;
            if (!layout.empty()) dialog->ChooseLayout(layout);
            dialog->ClickDlgButton(button);
            result = button == IDCANCEL ? IDCANCEL
                     : button == IDOK   ? IDOK
                                        : CDialogDocumentPageSetup::kResultApply;
            return true;
        });
        if (!m_hooked) m_previousHook = std::move(previous);
        m_hooked = true;
    }
    void TearDown() override {
        if (m_hooked) CDialog::SetModalHook(m_previousHook);
        ScoreViewTest::TearDown();
    }
    // The first part's pages as recognised ones of 8 x 10 inches.
    void MakePagesRecognised() {
        CPart* part = Document().GetScore()->GetPart(0);
        CPageTemplates templates = part->GetPageTemplates();
        templates.layoutMode = CDialogDocumentPageSetup::kFromRecognition;
        CPageFormat page;
        page.width = 8 * CPageFormat::kUnitsPerInch;
        page.height = 10 * CPageFormat::kUnitsPerInch;
        for (int i = 0; i < 4; ++i) templates.AddRecognizedPage(page);
        part->SetPageTemplates(templates);
        Document().GetScore()->UpdatePartLayout(nullptr);
        m_view->OnUpdate(nullptr, 0, nullptr);
    }

    CDialog::TModalHook m_previousHook;
    bool m_hooked = false;
    int m_dialogs = 0;
};

// OK applies the dialog as one "Page settings" step and returns to the main view; Apply applies
// it and stays in the preview; Cancel changes nothing.
TEST_F(PageSetupViewTest, OkReturnsApplyStaysAndCancelChangesNothing) {
    ASSERT_TRUE(Open());
    const struct {
        int button;
        bool inPreview;
        int32_t layout;
    } cases[] = {{IDOK, false, CDialogDocumentPageSetup::kFacing},
                 {CDialogDocumentPageSetup::kApply, true, CDialogDocumentPageSetup::kFacing},
                 {IDCANCEL, false, CDialogDocumentPageSetup::kLooseLeaf}};
    for (const auto& c : cases) {
        CPart* part = Document().GetScore()->GetPart(0);
        CPageTemplates templates = part->GetPageTemplates();
        templates.layoutMode = CDialogDocumentPageSetup::kLooseLeaf;
        part->SetPageTemplates(templates);
        CUndoHistory& history = Document().GetHistory();
        COperation* before = history.GetCurrent();
        AnswerPageSetup("Facing", c.button);
        m_view->OnCmdMsg(CQuavertine4View::kCmdPageSetup, nullptr);
        EXPECT_EQ(m_view->IsPrintPreview(), c.inPreview) << c.button;
        EXPECT_EQ(part->GetPageTemplates().layoutMode, c.layout) << c.button;
        if (c.button == IDCANCEL) {
            EXPECT_EQ(history.GetCurrent(), before);
        } else {
            ASSERT_NE(history.GetCurrent(), before);
            EXPECT_EQ(history.GetCurrent()->GetNameStringId(), kStepPageSettings);
        }
        if (m_view->IsPrintPreview()) m_view->OnCmdMsg(CQuavertine4View::kCmdReturnToMainView, nullptr);
    }
    EXPECT_EQ(m_dialogs, 3);
}

// With "Center music on page" recognised pages print centred on their paper; afterwards the score
// is as it was and the centring is neither undoable nor redoable. Without it they print as they are.
TEST_F(PageSetupViewTest, MusicIsCentredOnlyForThePrintJob) {
    ASSERT_TRUE(Open());
    MakePagesRecognised();
    AnswerPageSetup({}, IDCANCEL);
    const struct {
        bool centre;
        const char* pageSize;
    } cases[] = {{true, "612 x 792"}, {false, "576 x 720"}};
    for (const auto& c : cases) {
        GetProgramPropertiesOwner().SetPrefBool(52, c.centre);
        const CPageTemplates templates = Document().GetScore()->GetPart(0)->GetPageTemplates();
        CUndoHistory& history = Document().GetHistory();
        COperation* before = history.GetCurrent();
        const std::string path = (m_dir / (std::string("centred-") + (c.centre ? "on" : "off") + ".pdf")).string();
        m_fileAnswers.push_back({path, 1});
        m_view->OnCmdMsg(CQuavertine4View::kCmdSaveAsPdf, nullptr);
        ASSERT_TRUE(std::filesystem::exists(path));
        EXPECT_TRUE(Document().GetScore()->GetPart(0)->GetPageTemplates() == templates);
        EXPECT_EQ(history.GetCurrent(), before);
        EXPECT_FALSE(history.CanRedo());
        EXPECT_FALSE(m_view->IsPrintPreview());
        const std::string size = PageSizeOf(path);
        if (size.empty()) GTEST_SKIP() << "pdfinfo is missing";
        EXPECT_EQ(size, c.pageSize) << c.centre;
    }
    EXPECT_EQ(m_dialogs, 0);
}

// The number of the first element of that name in a file; 0 when there is none.
double FirstValueOf(const std::string& path, const std::string& element) {
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = text.find("<" + element + ">");
    return at == std::string::npos ? 0.0 : std::strtod(text.c_str() + at + element.size() + 2, nullptr);
}

// The MusicXML export centres recognised pages the same way, for the export only.
TEST_F(PageSetupViewTest, TheMusicXmlExportCentresToo) {
    ASSERT_TRUE(Open());
    MakePagesRecognised();
    const struct {
        bool centre;
        double width;  // tenths of 1/9144 inch / 54
    } cases[] = {{true, 77724 / 54.0}, {false, 73152 / 54.0}};
    for (const auto& c : cases) {
        GetProgramPropertiesOwner().SetPrefBool(52, c.centre);
        const CPageTemplates templates = Document().GetScore()->GetPart(0)->GetPageTemplates();
        COperation* before = Document().GetHistory().GetCurrent();
        const std::string path = (m_dir / (std::string("export-") + (c.centre ? "on" : "off") + ".xml")).string();
        ASSERT_TRUE(Document().SaveByType(path, CQuavertine4Doc::kSaveMusicXml, true));
        ASSERT_TRUE(std::filesystem::exists(path));
        EXPECT_NEAR(FirstValueOf(path, "page-width"), c.width, 0.01) << c.centre;
        EXPECT_TRUE(Document().GetScore()->GetPart(0)->GetPageTemplates() == templates);
        EXPECT_EQ(Document().GetHistory().GetCurrent(), before);
        EXPECT_FALSE(Document().GetHistory().CanRedo());
    }
}

// Print Preview from the image pane works on the score pane and closes the image pane; Return to
// Main View brings it back at its old size.
TEST_F(PageSetupViewTest, ThePreviewClosesTheImagePaneAndReturnRestoresIt) {
    ASSERT_TRUE(Open());
    auto* frame = dynamic_cast<CEMFFrame*>(m_view->GetParentFrame());
    ASSERT_NE(frame, nullptr);
    // The panes share the frame: the view's size is no longer fixed.
    m_view->setMinimumSize(0, 0);
    m_view->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    CEMFSplitter& splitter = frame->GetSplitter();
    ASSERT_TRUE(splitter.Split(120));
    qvtest::ProcessFor(20);
    splitter.DragSplitBar(100);
    const int paneSize = splitter.sizes().value(0);
    ASSERT_GT(paneSize, 0);
    ASSERT_LT(paneSize, splitter.sizes().value(1) / 2);
    auto* image = dynamic_cast<CQuavertine4View*>(splitter.GetImagePane());
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(image->IsImagePane());

    image->OnCmdMsg(CQuavertine4View::kCmdPrintPreview, nullptr);
    qvtest::ProcessFor(20);
    EXPECT_TRUE(m_view->IsPrintPreview());
    EXPECT_FALSE(splitter.IsSplit());
    EXPECT_EQ(m_view->GetPaneCount(), 1);

    m_view->OnCmdMsg(CQuavertine4View::kCmdReturnToMainView, nullptr);
    qvtest::ProcessFor(20);
    EXPECT_FALSE(m_view->IsPrintPreview());
    ASSERT_TRUE(splitter.IsSplit());
    EXPECT_EQ(splitter.GetScorePane(), m_view);
    EXPECT_NEAR(splitter.sizes().value(0), paneSize, splitter.handleWidth());

    // A frame that was not split stays whole.
    splitter.DeleteImagePane();
    m_view->OnCmdMsg(CQuavertine4View::kCmdPrintPreview, nullptr);
    m_view->OnCmdMsg(CQuavertine4View::kCmdReturnToMainView, nullptr);
    qvtest::ProcessFor(20);
    EXPECT_FALSE(splitter.IsSplit());
}

}  // namespace
