// File/Scan Music/Acquire in the program: without a scanner it says so; with SANE's test scanner
// a page scanned through the Scan dialog opens in an image window.
#include "app/shell/ScanCommands.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <memory>
#include <string>

#include "app/shell/Quavertine4App.h"
#include "dialogs/ScanAcquire.h"
#include "dialogs/ScanDialogs.h"
#include "dialogs/RecognitionDlg.h"
#include "dialogs/ScanDlg.h"
#include "image/TiffFile.h"
#include "image/views/ImageDoc.h"
#include "tests/app/AppTestSupport.h"
#include "tests/dialogs/ScanTestBackends.h"
#include "tests/support/SaneTestBackend.h"

// A namespace of its own: the tests of this folder compile in unity batches.
namespace qvscancommands {
namespace {

class ScanCommandsTest : public qvtest::AppTest {
protected:
    void TearDown() override {
        TWAIN_SetBackendFactory({});
        AppTest::TearDown();
    }
};

TEST_F(ScanCommandsTest, WithoutAScannerAcquireSaysSoAndOpensNothing) {
    qvtest::CSaneTestBackend noScanner({}, false);
    ASSERT_TRUE(Start());
    m_messages.clear();
    OnAcquireCommand(*m_app);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].text.rfind("No scanner was found.", 0), 0u) << m_messages[0].text;
    EXPECT_TRUE(m_app->GetOpenDocuments().empty());
}

// Final Scan, Finish, then Open Pages in Image Editor: one grey page at the dialog's resolution.
TEST_F(ScanCommandsTest, AScannedPageOpensInAnImageWindow) {
    qvtest::CSaneTestBackend sane;
    TWAIN_SetBackendFactory([]() { return std::make_unique<qvtest::COptionsBackend>(std::map<std::string, std::string>{{"test-picture", "Grid"}}); });
    ASSERT_TRUE(Start());
    m_app->SetInternalInt(CScanDlg::kSettingResolution, 150);
    m_messages.clear();
    int postScanAsked = 0;
    CDialog::SetModalHook([&postScanAsked](CDialog& dialog, int& result) {
        if (auto* scan = dynamic_cast<CScanDlg*>(&dialog)) {
            QTimer::singleShot(0, [scan]() { scan->ClickDlgButton(CScanDlg::kFinalScan); });
            return false;
        }
        result = IDCANCEL;
        if (dynamic_cast<CScanNextPage*>(&dialog) != nullptr) result = CScanNextPage::kFinish;
        if (dynamic_cast<CPostScanDlg*>(&dialog) != nullptr) result = CPostScanDlg::kOpenPages, ++postScanAsked;
        return true;
    });
    OnAcquireCommand(*m_app);
    EXPECT_EQ(postScanAsked, 1);
    ASSERT_EQ(m_app->GetOpenDocuments().size(), 1u);
    auto* images = dynamic_cast<CImageDoc*>(m_app->GetOpenDocuments()[0]);
    ASSERT_NE(images, nullptr);
    ASSERT_EQ(images->GetPageCount(), 1);
    EXPECT_NEAR(GetDibWidth(images->GetPage(0)), 1181, 1);
    EXPECT_EQ(GetDibXDpi(images->GetPage(0)), 150);
    EXPECT_TRUE(images->IsModified());
    EXPECT_TRUE(m_messages.empty());
}

// Final Scan, Finish, then Save As and Begin Recognition: the page is saved where the user says,
// and recognition begins with that file.
TEST_F(ScanCommandsTest, AScannedPageSavedGoesToRecognition) {
    qvtest::CSaneTestBackend sane;
    TWAIN_SetBackendFactory([]() { return std::make_unique<qvtest::COptionsBackend>(std::map<std::string, std::string>{{"test-picture", "Grid"}}); });
    ASSERT_TRUE(Start());
    m_app->SetInternalInt(CScanDlg::kSettingResolution, 150);
    const std::string saved = (m_dir / "scanned.tif").string();
    m_fileAnswers.push_back({saved, 1});
    m_messages.clear();
    std::vector<std::string> recognized;
    CDialog::SetModalHook([&recognized](CDialog& dialog, int& result) {
        if (auto* scan = dynamic_cast<CScanDlg*>(&dialog)) {
            QTimer::singleShot(0, [scan]() { scan->ClickDlgButton(CScanDlg::kFinalScan); });
            return false;
        }
        result = IDCANCEL;
        if (dynamic_cast<CScanNextPage*>(&dialog) != nullptr) result = CScanNextPage::kFinish;
        if (dynamic_cast<CPostScanDlg*>(&dialog) != nullptr) result = IDOK;
        // Recognition begins with the files it was handed; the test stops there.
        if (auto* begin = dynamic_cast<CRecognitionDlg*>(&dialog)) {
            begin->Create(false);
            for (int i = 0; i < begin->GetEntryCount(); ++i) recognized.push_back(begin->GetEntryText(i));
            begin->ClickDlgButton(IDCANCEL);
        }
        return true;
    });
    OnAcquireCommand(*m_app);
    ASSERT_EQ(m_fileRequests.size(), 1u) << "Save As was asked once";
    ASSERT_EQ(recognized.size(), 1u);
    EXPECT_NE(recognized[0].find("scanned.tif"), std::string::npos) << recognized[0];
    // The file holds the scanned page.
    auto file = OpenTiffFile(saved);
    ASSERT_NE(file, nullptr);
    TDibImage page;
    ASSERT_EQ(ReadTiffPage(file.get(), &page), 0);
    EXPECT_NEAR(GetDibWidth(&page), 1181, 1);
    EXPECT_EQ(GetDibXDpi(&page), 150);
    CloseTiffFile(file);
    EXPECT_TRUE(m_messages.empty());
}

}  // namespace
}  // namespace qvscancommands
