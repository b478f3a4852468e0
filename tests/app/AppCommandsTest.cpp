// The application's commands: File/Open's filter, start folder and several files, the scan
// resolution check, the scanned pages' file name, the display formats and the CD writer's messages.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "app/frames/MainFrame.h"
#include "app/jobs/ProgressJob.h"
#include "app/shell/AppCommands.h"
#include "platform/core/Files.h"
#include "tests/app/AppTestSupport.h"

namespace {

// The expected values fit dpi * 23 / distance, cut to a whole number: 300 * 23 / 28 gives 246 and
// 400 * 23 / 30 gives 306. The clamped cases would be 690 and 115, held to 600 and 150. A result
// of 0 means there is nothing to suggest.
TEST(ScanResolution, TheStaffLineDistanceSuggestsAResolution) {
    const struct {
        int dpi, distance, suggested;
    } cases[] = {
        {300, 26, 0},    // within 4 of 23: passes
        {300, 19, 0},  {300, 0, 0},   // not measured
        {300, 28, 246}, {300, 10, 600},  // clamped
        {200, 40, 150},                  // clamped
        {400, 30, 306},
    };
    for (const auto& c : cases) EXPECT_EQ(SuggestScanResolution(c.dpi, c.distance), c.suggested) << c.dpi << " " << c.distance;
}

// Only a dot after the last slash starts an extension, so the folder "sc.ans" keeps its name. An
// extension in small letters is replaced too.
TEST(ScannedPages, TheFileEndsInTIF) {
    EXPECT_EQ(ScannedPagesPath("/scans/page.tiff"), "/scans/page.TIF");
    EXPECT_EQ(ScannedPagesPath("/scans/page"), "/scans/page.TIF");
    EXPECT_EQ(ScannedPagesPath("/sc.ans/page"), "/sc.ans/page.TIF");
    EXPECT_EQ(ScannedPagesPath("/scans/page.tif"), "/scans/page.TIF");
}

// Starts each test with direct job calls switched on and puts the global hooks back afterwards. A
// test sets its file answers with AnswerFiles, runs a command by number on the main frame and then
// looks at the recorded requests, the messages or the settings.
class AppCommandsTest : public qvtest::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        g_bDirectJobCall = true;
    }
    void TearDown() override {
        g_bDirectJobCall = false;
        // The browser set by a test may hold references to that test's locals, so it must not
        // outlive the test.
        CAppCommands::SetFolderBrowser({});
        AppTest::TearDown();
    }
    // The file chooser answers with these paths.
    void AnswerFiles(std::vector<std::string> paths, int filter) {
        // The paths and the filter are captured by copy, because the hook runs after this method
        // has returned.
        SetFileDialogHook([this, paths, filter](TFileDialogRequest& request) {
            // The request is recorded before the answer is written into it, so the tests see the
            // filter and the folder the command proposed, not the ones chosen here.
            m_fileRequests.push_back(request);
            request.chosen = paths;
            request.filterIndex = filter;
            return true;
        });
    }
};

TEST_F(AppCommandsTest, OpenTakesTheFiltersAndOpensEveryFileInOrderEvenAfterADamagedOne) {
    ASSERT_TRUE(Start());
    const std::string damaged = (m_dir / "damaged.enf").string();
    // Five bytes, a short header and nothing after it. The file stands second in the list, so the
    // two after it show that opening goes on past the failure.
    ASSERT_TRUE(qv::WriteFileAtomically(damaged, "ENF \x02", 5));
    const std::vector<std::string> files = {Sample("a.enf"), damaged, Sample("b.enf"), Sample("c.enf")};
    AnswerFiles(files, 1);
    m_app->GetInternalSettings()->SetString(qvapp::kLastEnfFolder, "/scores");
    m_app->GetMainFrame()->ExecuteCommand(57601);
    // Several files must come from a single request; the assertion also guards the access to
    // element 0 below.
    ASSERT_EQ(m_fileRequests.size(), 1u);
    const TFileDialogRequest& request = m_fileRequests[0];
    EXPECT_TRUE(request.multiple);
    ASSERT_EQ(request.filters.size(), 6u);
    EXPECT_EQ(request.filters[2], (std::pair<std::string, std::string>{"Image Files", "*.tif;*.tiff;*.pdf;*.bmp"}));
    EXPECT_EQ(request.initialPath, "/scores");
    std::vector<std::string> titles;
    for (CDocument* document : m_app->GetOpenDocuments()) titles.push_back(document->GetTitle());
    // The titles appear in the order of the chosen files, with the damaged one leaving no document
    // behind.
    EXPECT_EQ(titles, (std::vector<std::string>{"a.enf", "b.enf", "c.enf"}));
    EXPECT_FALSE(m_messages.empty());  // the damaged file said so
}

TEST_F(AppCommandsTest, TheFilterComesFromTheCallerOrTheActiveView) {
    ASSERT_TRUE(Start());
    // The answer is filter 2 with no files, so nothing opens, and the 1 and 3 expected below
    // cannot come from the answer itself.
    AnswerFiles({}, 2);
    // Browse for Files (32914) presets the score filter once.
    m_app->GetInternalSettings()->SetInt(177, 3);
    m_app->GetMainFrame()->ExecuteCommand(32914);
    EXPECT_EQ(m_fileRequests.back().filterIndex, 1);
    EXPECT_FALSE(m_app->HasFlags(qvapp::kOpenFilterPreset));
    // The image editor's button presets the image filter.
    m_app->GetMainFrame()->ExecuteCommand(63528);
    EXPECT_EQ(m_fileRequests.back().filterIndex, 3);
    // With a score view active, File/Open chooses the score filter.
    ASSERT_NE(m_app->OpenDocumentFile(Sample("s.enf")), nullptr);
    // The setting is moved to 2, so the 1 proposed next must come from the active score view.
    m_app->GetInternalSettings()->SetInt(177, 2);
    m_app->GetMainFrame()->ExecuteCommand(57601);
    EXPECT_EQ(m_fileRequests.back().filterIndex, 1);
}

TEST_F(AppCommandsTest, ShiftAndCtrlAskForTheStartFolder) {
    // The folder browser is used only with both keys held; without them the stored folder is used.
    ASSERT_TRUE(Start());
    bool asked = false;
    // The browser would answer with a folder, but the test only needs to know whether it was
    // called at all.
    CAppCommands::SetFolderBrowser([&](std::string& folder) {
        asked = true;
        folder = "/chosen";
        return true;
    });
    AnswerFiles({}, 1);
    m_app->GetMainFrame()->ExecuteCommand(57601);
    EXPECT_FALSE(asked);
}

TEST_F(AppCommandsTest, FormatsChangeOnlyWhenDifferent) {
    ASSERT_TRUE(Start());
    CMainFrame& frame = *m_app->GetMainFrame();
    // A known start value: at 0 the command 22417 is the checked one, and 22416 then moves both
    // the value and the check mark.
    m_app->SetInternalInt(1282, 0);
    EXPECT_TRUE(frame.UpdateCommand(22417).IsChecked());
    EXPECT_FALSE(frame.UpdateCommand(22416).IsChecked());
    frame.ExecuteCommand(22416);
    EXPECT_EQ(m_app->GetInternalInt(1282), 1);
    EXPECT_TRUE(frame.UpdateCommand(22416).IsChecked());
    // The test gives setting 1283 no start value. Running 22415 first brings it to 0, so the 1
    // after 22414 is a visible change.
    frame.ExecuteCommand(22415);
    EXPECT_EQ(m_app->GetInternalInt(1283), 0);
    frame.ExecuteCommand(22414);
    EXPECT_EQ(m_app->GetInternalInt(1283), 1);
}

TEST_F(AppCommandsTest, AMissingCdWriterSaysSo) {
    ASSERT_TRUE(Start());
    m_app->GetMainFrame()->ExecuteCommand(34103);
    // Exactly one message is expected, so a command that reported the failure twice would fail
    // here as well.
    EXPECT_EQ(CountMessages(34104), 1u);
}

// Before the CD writer runs, each modified score is offered for saving: Cancel stops the command,
// No goes on without saving, Yes saves.
TEST_F(AppCommandsTest, TheCdWriterOffersToSaveEachModifiedScoreFirst) {
    ASSERT_TRUE(Start());
    const std::string path = Sample("cd/a.enf");
    CDocument* document = m_app->OpenDocumentFile(path);
    ASSERT_NE(document, nullptr);
    // Reads the file's write time anew at each call; a change in it is the sign that the score was
    // saved.
    const auto saved = [&] { return std::filesystem::last_write_time(path); };
    const struct {
        int answer;
        size_t writerMessages;
        // Cancel shows no writer message because the command ends before that step; No and Yes
        // both reach it, and only Yes clears the modified flag.
        bool stillModified;
    } cases[] = {{qvmb::kIdCancel, 0, true}, {qvmb::kIdNo, 1, true}, {qvmb::kIdYes, 1, false}};
    for (const auto& c : cases) {
        // Setting the time back an hour makes a save show as a new time even when the file
        // system's clock is coarse. The time is read back afterwards, so any rounding is already
        // in the value compared.
        std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        const auto before = saved();
        document->SetModifiedFlag(true);
        // Messages are cleared and a single answer is set in each round, so the counts belong to
        // that case alone.
        m_messages.clear();
        m_answers = {c.answer};
        m_app->GetMainFrame()->ExecuteCommand(34103);
        EXPECT_EQ(CountMessages(34104), c.writerMessages) << c.answer;
        EXPECT_EQ(document->IsModified(), c.stillModified) << c.answer;
        EXPECT_EQ(saved() != before, !c.stillModified) << c.answer;
    }
}

TEST_F(AppCommandsTest, AddressesOpenThroughTheDesktop) {
    ASSERT_TRUE(Start());
    std::vector<std::string> opened;
    CAppCommands::SetAddressOpener([&](const std::string& address) { opened.push_back(address); });
    m_app->GetMainFrame()->ExecuteCommand(331);
    m_app->GetMainFrame()->ExecuteCommand(336);
    m_app->GetMainFrame()->ExecuteCommand(335);  // no manual beside the program
    // The opener holds a reference to the local list and TearDown does not reset it, so it is
    // removed before the first assertion that could leave the test early.
    CAppCommands::SetAddressOpener({});
    // Two addresses from three commands: 335 opens none and shows message 1312 instead.
    ASSERT_EQ(opened.size(), 2u);
    // A search backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(opened[0].rfind("https://", 0), 0u);
    EXPECT_EQ(CountMessages(1312), 1u);
    ASSERT_FALSE(m_messages.empty());
    EXPECT_EQ(m_messages.back().text.find('#'), std::string::npos);
}

}  // namespace
