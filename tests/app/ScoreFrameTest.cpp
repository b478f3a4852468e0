// The score window: split in rows or columns with the image pane on top or on the right and the
// score view's object kept, the View Panes commands and their checks, halves on resizing, the first
// window maximised, and window titles with numbers and suffixes.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <deque>

#include "app/frames/MainFrame.h"
#include "app/frames/ScoreFrame.h"
#include "app/jobs/ProgressJob.h"
#include "dialogs/CheckedMessageBox.h"
#include "platform/qt/DocTemplate.h"
#include "platform/qt/View.h"
#include "tests/app/AppTestSupport.h"

namespace {

// Starts the application, opens a sample score and drives its frame's splitter, partly by direct
// calls and partly by commands sent through the main frame, then reads back widget order, pane
// counts, sizes, menu checks and titles. Each test calls Start() before OpenFrame(), because
// OpenFrame() works on the running application. The score view fetched before a split is compared
// by pointer afterwards, which shows that the same object survives being moved between panes.
class ScoreFrameTest : public qvtest::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        g_bDirectJobCall = true;
    }
    void TearDown() override {
        // The flag is a global and outlives the fixture, so it is cleared here to keep it from
        // reaching tests that run later in the same process.
        g_bDirectJobCall = false;
        AppTest::TearDown();
    }
    // Gives null when the document does not open, has no view, or its first view sits in another
    // kind of frame, so callers assert on the result before using it. Pending events run before
    // the frame is looked up, so that tests start from a window that has had time to lay itself
    // out.
    CEMFFrame* OpenFrame(const std::string& name = "score.enf") {
        CDocument* document = m_app->OpenDocumentFile(Sample(name));
        if (document == nullptr || document->GetViews().empty()) return nullptr;
        qvtest::ProcessFor(30);
        return dynamic_cast<CEMFFrame*>(document->GetViews().front()->GetParentFrame());
    }
};

TEST_F(ScoreFrameTest, SplittingKeepsTheScoreViewAndPutsTheImagePaneOnTopOrOnTheRight) {
    ASSERT_TRUE(Start());
    CEMFFrame* frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isMaximized());
    CEMFSplitter& splitter = frame->GetSplitter();
    CView* score = splitter.GetScorePane();
    ASSERT_NE(score, nullptr);
    EXPECT_EQ(score->GetPaneCount(), 1);
    ASSERT_TRUE(splitter.Split(100));
    EXPECT_EQ(splitter.GetScorePane(), score);
    EXPECT_EQ(splitter.widget(1), score);  // below the image pane
    EXPECT_EQ(score->GetPaneCount(), 2);
    EXPECT_EQ(score->GetPaneIndex(), 1);
    CView* image = splitter.GetImagePane();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetPaneIndex(), 0);
    EXPECT_EQ(image->GetDocument(), score->GetDocument());
    // A second split is refused rather than adding a third pane.
    EXPECT_FALSE(splitter.Split(50));  // already split

    m_app->GetMainFrame()->ExecuteCommand(CEMFFrame::kCmdSplitColumns);
    EXPECT_EQ(splitter.orientation(), Qt::Horizontal);
    EXPECT_EQ(splitter.widget(0), score);
    EXPECT_EQ(splitter.widget(1), image);  // on the right
    // The pane index does not follow the position on screen: in columns the score is widget 0, yet
    // its index stays 1, as it was in rows.
    EXPECT_EQ(score->GetPaneIndex(), 1);
    EXPECT_TRUE(m_app->GetMainFrame()->UpdateCommand(CEMFFrame::kCmdSplitColumns).IsChecked());
    m_app->GetMainFrame()->ExecuteCommand(CEMFFrame::kCmdSplitRows);
    EXPECT_EQ(splitter.widget(0), image);
    EXPECT_EQ(splitter.widget(1), score);
}

TEST_F(ScoreFrameTest, DraggingAPaneAwayKeepsTheScoreView) {
    ASSERT_TRUE(Start());
    CEMFFrame* frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    // The first score window opens maximised, so it is restored before being given a fixed size.
    frame->showNormal();
    frame->resize(600, 500);
    qvtest::ProcessFor(30);
    CEMFSplitter& splitter = frame->GetSplitter();
    CView* score = splitter.GetScorePane();
    ASSERT_TRUE(splitter.Split(splitter.height() / 2));
    // The score pane (below) vanishes under the bar.
    splitter.DragSplitBar(splitter.height());
    qvtest::ProcessFor(30);
    EXPECT_EQ(splitter.GetPaneCount(), 1);
    EXPECT_EQ(splitter.GetScorePane(), score);
    EXPECT_EQ(score->GetPaneCount(), 1);
    EXPECT_EQ(score->GetPaneIndex(), 0);
    // The view made for the image pane has left the document too, and the score's index has gone
    // from 1 back to 0.
    EXPECT_EQ(score->GetDocument()->GetViews().size(), 1u);
}

TEST_F(ScoreFrameTest, ViewPanesCommandsAndTheirChecks) {
    ASSERT_TRUE(Start());
    CEMFFrame* frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    frame->showNormal();
    frame->resize(600, 500);
    qvtest::ProcessFor(30);
    CEMFSplitter& splitter = frame->GetSplitter();
    // Asks the main frame for the command's state on every call, so each check reflects the
    // arrangement at that moment.
    auto checked = [&](int id) { return m_app->GetMainFrame()->UpdateCommand(id).IsChecked(); };
    // Not split: ENF only.
    EXPECT_TRUE(checked(CEMFFrame::kCmdEnfOnly));
    m_app->GetMainFrame()->ExecuteCommand(CEMFFrame::kCmdEnfOnly);
    EXPECT_EQ(splitter.GetPaneCount(), 1);
    m_app->GetMainFrame()->ExecuteCommand(CEMFFrame::kCmdTiffAndEnf);
    EXPECT_TRUE(splitter.IsSplit());
    EXPECT_TRUE(checked(CEMFFrame::kCmdTiffAndEnf));
    EXPECT_FALSE(checked(CEMFFrame::kCmdTiffOnly));
    m_app->GetMainFrame()->ExecuteCommand(CEMFFrame::kCmdTiffOnly);
    // TIFF only keeps the frame split and gives the image pane over 80 percent of the area; the
    // resize below relies on both panes still being there.
    EXPECT_GT(splitter.Pane00AreaShare(), 0.8);
    EXPECT_TRUE(checked(CEMFFrame::kCmdTiffOnly));
    EXPECT_FALSE(checked(CEMFFrame::kCmdTiffAndEnf));
    // A resize divides the split frame into halves again.
    frame->resize(640, 520);
    qvtest::ProcessFor(30);
    // An odd length cannot be halved exactly: 501 pixels give 250 and 251, hence the tolerance of
    // one.
    EXPECT_LE(std::abs(splitter.sizes()[0] - splitter.sizes()[1]), 1);
    EXPECT_TRUE(checked(CEMFFrame::kCmdTiffAndEnf));
    m_app->GetMainFrame()->ExecuteCommand(CEMFFrame::kCmdEnfOnly);
    EXPECT_FALSE(splitter.IsSplit());
}

// The View menu's split items show the arrangement in force each time the menu opens: a check
// mark that no longer holds goes.
TEST_F(ScoreFrameTest, TheSplitScreenChecksFollowTheArrangement) {
    ASSERT_TRUE(Start());
    CEMFFrame* frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    CMainFrame& main = *m_app->GetMainFrame();
    QAction* rows = main.FindMenuAction(CEMFFrame::kCmdSplitRows);
    QAction* columns = main.FindMenuAction(CEMFFrame::kCmdSplitColumns);
    ASSERT_NE(rows, nullptr);
    ASSERT_NE(columns, nullptr);
    QMenu* menu = nullptr;
    // An action can belong to several objects, so the loop keeps the first one that is a menu and
    // passes over the rest.
    for (QObject* object : rows->associatedObjects()) menu = menu != nullptr ? menu : qobject_cast<QMenu*>(object);
    ASSERT_NE(menu, nullptr);
    // Command 0 means that nothing is executed: the first step reads the checks of the freshly
    // opened window, where rows is already checked although no split was made.
    const struct {
        int command;
        bool rows, columns;
    } steps[] = {{0, true, false},
                 {CEMFFrame::kCmdSplitColumns, false, true},
                 {CEMFFrame::kCmdSplitRows, true, false}};
    for (const auto& step : steps) {
        if (step.command != 0) main.ExecuteCommand(step.command);
        main.UpdateMenuNow(menu);
        EXPECT_EQ(rows->isChecked(), step.rows) << step.command;
        EXPECT_EQ(columns->isChecked(), step.columns) << step.command;
    }
}

TEST_F(ScoreFrameTest, TitlesNumberTheWindowsOfADocumentAndEndWithTheSuffix) {
    ASSERT_TRUE(Start());
    CEMFFrame* first = OpenFrame("Title.enf");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->ComposeTitle(), "Title.enf");
    CDocument* document = first->GetActiveDocument();
    // The second frame comes from the document's own template, so both windows show one document.
    // A lone window carries no number; once the second is added, the first one's title gains ":1"
    // as well.
    auto* second = dynamic_cast<CEMFFrame*>(document->GetDocTemplate()->CreateNewFrame(document));
    ASSERT_NE(second, nullptr);
    m_app->GetMainFrame()->AddChild(second);
    EXPECT_EQ(first->ComposeTitle(), "Title.enf:1");
    EXPECT_EQ(second->ComposeTitle(), "Title.enf:2");
    second->SetTitleSuffix(" : Image");
    EXPECT_EQ(second->windowTitle().toStdString(), "Title.enf:2 : Image");
}


// Close Overlay asks (setting 1809) whether overlay stays the default: the answer goes to preference
// 73, a ticked check box stops the question; the overlay goes back to rows either way.
TEST_F(ScoreFrameTest, CloseOverlayAsksWhetherOverlayStaysTheDefault) {
    ASSERT_TRUE(Start());
    CEMFFrame* frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    struct TAnswer {
        int button;
        int check;
    };
    std::deque<TAnswer> answers;
    int asked = 0;
    CDialog::SetModalHook([&](CDialog& dialog, int& result) {
        auto* box = dynamic_cast<CCheckedMessageBox*>(&dialog);
        // Other dialogs, and a question with no answer queued, are left to run as usual and are
        // not counted in asked.
        if (box == nullptr || answers.empty()) return false;
        ++asked;
        EXPECT_EQ(box->GetCaption(), "Overlay");
        box->SetCheckState(answers.front().check);
        result = answers.front().button;
        answers.pop_front();
        return true;
    });
    // Yes unticked leaves preference 73 on and setting 1809 on; No unticked turns only 73 off; Yes
    // ticked turns 73 on and 1809 off. The ticked case has to come last, because the part after
    // the loop needs 1809 off.
    const struct {
        TAnswer answer;
        bool keepOverlay;
        bool askAgain;
    } cases[] = {{{CCheckedMessageBox::kIdYes, 0}, true, true}, {{CCheckedMessageBox::kIdNo, 0}, false, true},
                 {{CCheckedMessageBox::kIdYes, 1}, true, false}};
    for (const auto& c : cases) {
        m_app->SetInternalBool(1809, true);
        answers = {c.answer};
        asked = 0;
        frame->GetSplitter().SetArrangement(CEMFSplitter::kOverlay);
        m_app->GetMainFrame()->ExecuteCommand(CEMFFrame::kCmdCloseOverlay);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(m_app->GetPrefBool(73), c.keepOverlay);
        EXPECT_EQ(m_app->GetInternalBool(1809), c.askAgain);
        EXPECT_EQ(frame->GetSplitter().GetArrangement(), CEMFSplitter::kRows);
    }
    // Once the check box was ticked the overlay closes without a question.
    answers = {{CCheckedMessageBox::kIdNo, 0}};
    asked = 0;
    frame->GetSplitter().SetArrangement(CEMFSplitter::kOverlay);
    m_app->GetMainFrame()->ExecuteCommand(CEMFFrame::kCmdCloseOverlay);
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(m_app->GetPrefBool(73));
    EXPECT_EQ(frame->GetSplitter().GetArrangement(), CEMFSplitter::kRows);
    // The hook holds references to answers and asked, so it is removed before these locals go out
    // of scope.
    CDialog::SetModalHook({});
}

}  // namespace
