// Select All, Select entire part and Go To in the score view.
#include "tests/app/view/ScoreViewFixture.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/palettes/PaletteManager.h"
#include "dialogs/GotoDlg.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "platform/core/Files.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"

namespace {

using qvtest::ScoreViewTest;

class ScoreViewSelectGoTo : public ScoreViewTest {
protected:
    void SetUp() override {
        ScoreViewTest::SetUp();
        g_PaletteManager.Reset();
        CGotoDlg::ResetLastTarget();
    }
    void TearDown() override {
        CDialog::SetModalHook({});
        g_PaletteManager.Reset();
        ScoreViewTest::TearDown();
    }
    const CSystemManager& Manager() { return *Editor().GetCurrentPart()->GetSystemManager(); }
    // The measures of the part whose whole-measure selection mark is set, staff by staff.
    std::vector<int> MarkedPerStaff() {
        std::vector<int> marked;
        for (int s = 0; s < Manager().GetStaffCount(); ++s) {
            const CStaff* staff = Manager().GetStaff(s);
            int n = 0;
            for (int c = 0; c < staff->GetMeasureCount(); ++c) n += staff->GetMeasure(c)->IsFlagA() ? 1 : 0;
            marked.push_back(n);
        }
        return marked;
    }
    // Go To answered as the user would: the target's radio, the number typed, the new-view box, OK.
    // Records the range the dialog showed for the target.
    void AnswerGoTo(int target, const std::string& typed, bool newView = false, bool ok = true) {
        CDialog::SetModalHook([=, this](CDialog& dialog, int& result) {
            auto* goTo = dynamic_cast<CGotoDlg*>(&dialog);
            if (goTo == nullptr || !goTo->Create(false)) return false;
            goTo->ClickDlgButton(CGotoDlg::kFirstRadio + target);
            m_shownRange = goTo->GetDlgItemText(CGotoDlg::kRange);
            goTo->SetDlgItemText(CGotoDlg::kValue, typed);
            goTo->CheckDlgButton(CGotoDlg::kNewView, newView);
            goTo->ClickDlgButton(ok ? IDOK : IDCANCEL);
            result = ok ? IDOK : IDCANCEL;
            return true;
        });
    }

    std::string m_shownRange;
};

// Select All takes every measure of every staff as a measure selection whose band is the current
// page; Select entire part then keeps only the current staff's measures.
TEST_F(ScoreViewSelectGoTo, SelectAllThenTheCurrentStaffsMeasures) {
    ASSERT_TRUE(Open());
    Editor().EnsureSynced();
    ASSERT_EQ(Manager().GetStaffCount(), 2);
    const int columns = Manager().GetSystemCount();
    ASSERT_GT(columns, 2);

    m_view->OnCmdMsg(CQuavertine4View::kCmdSelectAll, nullptr);
    EXPECT_EQ(Editor().GetSelection().GetState(), 2);
    EXPECT_EQ(Editor().GetSelection().GetMeasures().size(), size_t(2 * columns));
    EXPECT_EQ(MarkedPerStaff(), (std::vector<int>{columns, columns}));
    const TRect band = Editor().GetSelection().GetBandCorners();
    const TRect page = Editor().GetPainter().GetPageRect(Editor().GetCurrentPageIndex());
    EXPECT_EQ(std::vector<int>({band.left, band.top, band.right, band.bottom}),
              std::vector<int>({page.left, page.top, page.right, page.bottom}));
    EXPECT_GT(page.Width(), 0);

    const CStaff* current = Editor().GetCurrentStaffEntry()->GetStaff();
    ASSERT_NE(current, nullptr);
    m_view->OnCmdMsg(CQuavertine4View::kCmdSelectEntirePart, nullptr);
    EXPECT_EQ(Editor().GetSelection().GetState(), 2);
    ASSERT_EQ(Editor().GetSelection().GetMeasures().size(), size_t(columns));
    for (const CMeasure* measure : Editor().GetSelection().GetMeasures()) EXPECT_EQ(measure->GetStaff(), current);
    std::vector<int> expected(2, 0);
    expected[size_t(current->GetIndex())] = columns;
    EXPECT_EQ(MarkedPerStaff(), expected);
    // Both survive the view's next drawing.
    m_view->RenderClient();
    EXPECT_EQ(MarkedPerStaff(), expected);
}

// Go To moves to a page of the score or to the line of a measure and scrolls there; Cancel leaves
// everything; the new-view box makes a second window of the document go instead.
TEST_F(ScoreViewSelectGoTo, GoToPageAndMeasure) {
    ASSERT_TRUE(Open("", 3));
    Editor().EnsureSynced();
    const int pages = Editor().GetPageCount();
    ASSERT_GT(pages, 1);

    AnswerGoTo(CGotoDlg::kPage, "2");
    m_view->OnCmdMsg(CQuavertine4View::kCmdGoTo, nullptr);
    EXPECT_EQ(m_shownRange, "1 ... " + std::to_string(pages));
    EXPECT_EQ(Editor().GetCurrentPageIndex(), 1);
    EXPECT_EQ(Editor().GetCurrentLineIndex(), 0);
    const int pageTwoScroll = m_view->GetScrollPosition().y;
    EXPECT_GT(pageTwoScroll, Editor().GetPainter().GetPageRect(0).bottom - kViewHeight);

    // The measure that starts the second line of page 1.
    const CLayoutLine* second = Editor().GetPage(0)->GetLine(1);
    ASSERT_NE(second, nullptr);
    const int measure = second->GetFirstColumnSystem()->GetMeasureNumber();
    AnswerGoTo(CGotoDlg::kMeasure, std::to_string(measure));
    m_view->OnCmdMsg(CQuavertine4View::kCmdGoTo, nullptr);
    EXPECT_EQ(m_shownRange, std::to_string(Manager().GetFirstMeasureNumber()) + " ... " +
                                std::to_string(Manager().GetLastMeasureNumber()));
    EXPECT_EQ(Editor().GetCurrentPageIndex(), 0);
    EXPECT_EQ(Editor().GetCurrentLineIndex(), 1);
    EXPECT_LT(m_view->GetScrollPosition().y, pageTwoScroll);

    AnswerGoTo(CGotoDlg::kPage, std::to_string(pages), false, false);
    m_view->OnCmdMsg(CQuavertine4View::kCmdGoTo, nullptr);
    EXPECT_EQ(Editor().GetCurrentPageIndex(), 0);
    EXPECT_EQ(Editor().GetCurrentLineIndex(), 1);

    const size_t views = Document().GetViews().size();
    AnswerGoTo(CGotoDlg::kPage, std::to_string(pages), true);
    m_view->OnCmdMsg(CQuavertine4View::kCmdGoTo, nullptr);
    ASSERT_EQ(Document().GetViews().size(), views + 1);
    auto* opened = dynamic_cast<CQuavertine4View*>(Document().GetViews().back());
    ASSERT_NE(opened, nullptr);
    ASSERT_NE(opened->GetEditor(), nullptr);
    EXPECT_EQ(opened->GetEditor()->GetCurrentPageIndex(), pages - 1);
    EXPECT_EQ(Editor().GetCurrentPageIndex(), 0);
}

}  // namespace

namespace {

using qvtest::ScoreViewTest;

std::vector<uint8_t> SavedScore(CQuavertine4Doc& document, const std::string& path) {
    std::vector<uint8_t> data;
    if (document.SaveScoreToFile(path)) qv::ReadWholeFile(path, data);
    return data;
}

// Select All, Delete and Undo give back the score the user had: it saves the same bytes.
TEST_F(ScoreViewTest, SelectAllDeleteAndUndoSaveTheScoreAsBefore) {
    std::vector<std::string> files = {Sample("undo/Sonatina.enf", "Sonatina.enf")};
    if (const char* more = std::getenv("QV_EXTRA_SCORES")) {
        for (const auto& entry : std::filesystem::directory_iterator(more)) {
            if (entry.path().extension() == ".xml") files.push_back(entry.path().string());
        }
    }
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(Open(file));
        Editor().EnsureSynced();
        const std::vector<uint8_t> before = SavedScore(Document(), (m_dir / "before.enf").string());
        ASSERT_FALSE(before.empty());
        m_view->OnCmdMsg(CQuavertine4View::kCmdSelectAll, nullptr);
        m_view->OnCmdMsg(CQuavertine4View::kCmdEditDelete, nullptr);
        EXPECT_NE(SavedScore(Document(), (m_dir / "deleted.enf").string()), before);
        m_view->OnCmdMsg(CQuavertine4View::kCmdUndo, nullptr);
        EXPECT_TRUE(SavedScore(Document(), (m_dir / "after.enf").string()) == before);
        Document().SetModifiedFlag(false);
        m_app->CloseAllDocuments();
    }
}

}  // namespace
