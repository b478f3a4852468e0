// Moving the editor's current line, page and part, and scrolling the view to the current line.
#include "tests/app/view/ScoreViewFixture.h"

#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/SystemManager.h"

namespace {

using qvtest::ScoreViewTest;

class ScoreViewNavigation : public ScoreViewTest {
protected:
    // Where the editor stands: part, page of the score, line.
    std::vector<int> Place() {
        return {Editor().GetCurrentPartNumber(), Editor().GetCurrentPageIndex(), Editor().GetCurrentLineIndex()};
    }
    std::vector<int> Place(int page, int line) {
        const CLayoutPage* at = Editor().GetPage(page);
        return {at != nullptr && at->GetPart() != nullptr ? at->GetPart()->GetIndex() : -1, page, line};
    }
    int LineCount(int page) { return Editor().GetPage(page)->GetLineCount(); }
    // The score of three parts, each a copy of the sample's part of several pages.
    void OpenThreeParts() {
        ASSERT_TRUE(Open("", 3));
        CScore* score = m_view->GetScore();
        for (int copy = 0; copy < 2; ++copy) {
            std::unique_ptr<CScore> clone =
                score->Clone(score->GetDocument(), &Document().GetIdCounter(), score->GetPart(0));
            ASSERT_NE(clone, nullptr);
            score->AppendPart(clone->TakePartAt(0));
        }
        score->RenumberParts();
        score->UpdatePartLayout(nullptr);
        Editor().EnsureSynced();
        ASSERT_EQ(Editor().GetPartCount(), 3);
        ASSERT_GT(Editor().GetPageCount(), 3);
    }
    int FirstPageOfPart(int part) {
        for (int i = 0; i < Editor().GetPageCount(); ++i) {
            if (Editor().GetPage(i)->GetPart()->GetIndex() == part) return i;
        }
        return -1;
    }
};

// Lines and pages: Previous Line from a page's line 0 lands on the previous page's last line; the
// moves at the score's ends are refused and move nothing, not even the view.
TEST_F(ScoreViewNavigation, LinesAndPagesStepAcrossPagesAndStopAtTheEnds) {
    ASSERT_TRUE(Open("", 3));
    Editor().EnsureSynced();
    const int pages = Editor().GetPageCount();
    ASSERT_GT(pages, 1);
    ASSERT_GT(LineCount(0), 1);

    EXPECT_FALSE(Editor().HasPrevLine());
    EXPECT_FALSE(Editor().HasPrevPage());
    EXPECT_TRUE(Editor().HasNextLine());
    const TPoint before = m_view->GetScrollPosition();
    EXPECT_FALSE(Editor().PrevLine());
    EXPECT_FALSE(Editor().PrevPageOfScore());
    EXPECT_EQ(Place(), Place(0, 0));
    EXPECT_EQ(m_view->GetScrollPosition().y, before.y);

    EXPECT_TRUE(Editor().NextLine());
    EXPECT_EQ(Place(), Place(0, 1));
    EXPECT_TRUE(Editor().HasPrevLine());
    EXPECT_TRUE(Editor().NextPageOfScore());
    EXPECT_EQ(Place(), Place(1, 0));
    EXPECT_TRUE(Editor().HasPrevPage());
    EXPECT_TRUE(Editor().PrevLine());
    EXPECT_EQ(Place(), Place(0, LineCount(0) - 1));
    EXPECT_TRUE(Editor().NextLine());
    EXPECT_EQ(Place(), Place(1, 0));
    EXPECT_TRUE(Editor().PrevPageOfScore());
    EXPECT_EQ(Place(), Place(0, 0));

    // The last line of the last page.
    while (Editor().NextPageOfScore()) {}
    EXPECT_EQ(Editor().GetCurrentPageIndex(), pages - 1);
    EXPECT_FALSE(Editor().HasNextPage());
    while (Editor().NextLine()) {}
    EXPECT_EQ(Place(), Place(pages - 1, LineCount(pages - 1) - 1));
    EXPECT_FALSE(Editor().HasNextLine());
    const TPoint atEnd = m_view->GetScrollPosition();
    EXPECT_FALSE(Editor().NextLine());
    EXPECT_FALSE(Editor().NextPageOfScore());
    EXPECT_EQ(m_view->GetScrollPosition().y, atEnd.y);
    // A single part: no part moves.
    EXPECT_FALSE(Editor().HasNextPart());
    EXPECT_FALSE(Editor().NextPart());
    EXPECT_FALSE(Editor().PrevPart());
}

// Parts: Next Part goes to the next part's first page, Previous Part from any page of part 2 to the
// last page of part 1; at the first and the last part they are refused.
TEST_F(ScoreViewNavigation, PartsGoToTheNextFirstPageAndThePreviousLastPage) {
    OpenThreeParts();
    const int first1 = FirstPageOfPart(1);
    const int first2 = FirstPageOfPart(2);
    ASSERT_GT(first1, 1);
    ASSERT_GT(first2, first1 + 1);

    EXPECT_FALSE(Editor().HasPrevPart());
    EXPECT_FALSE(Editor().PrevPart());
    EXPECT_TRUE(Editor().NextPart());
    EXPECT_EQ(Place(), Place(first1, 0));
    EXPECT_TRUE(Editor().HasPrevPage());
    EXPECT_TRUE(Editor().NextPart());
    EXPECT_EQ(Place(), Place(first2, 0));
    EXPECT_FALSE(Editor().HasNextPart());
    EXPECT_FALSE(Editor().NextPart());
    EXPECT_EQ(Place(), Place(first2, 0));

    for (const int page : {first2, first2 + 1}) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(Editor().GoTo(1, page + 1));
        EXPECT_TRUE(Editor().PrevPart());
        EXPECT_EQ(Place(), Place(first2 - 1, 0));
        EXPECT_EQ(Editor().GetCurrentPartNumber(), 1);
    }
    // Next Page from part 0's last page crosses into part 1.
    ASSERT_TRUE(Editor().GoTo(1, first1));
    EXPECT_TRUE(Editor().HasNextPage());
    EXPECT_TRUE(Editor().NextPageOfScore());
    EXPECT_EQ(Place(), Place(first1, 0));
}

// Scroll To Current Line: without the visible rectangle the line's start goes to the top left; with
// it a line in view keeps its place, and a line out of view comes in with a sixth of the spare
// height above it.
TEST_F(ScoreViewNavigation, ScrollToCurrentLineKeepsAVisibleLine) {
    ASSERT_TRUE(Open("", 3));
    Editor().EnsureSynced();
    CScorePainter& painter = Editor().GetPainter();
    const CLayoutLine* line = Editor().GetCurrentLine();
    ASSERT_NE(line, nullptr);
    const TPoint start = painter.GetStaffGuideOrigin(line->GetFirstStaffEntry());

    Editor().ScrollToCurrentLine(0, nullptr);
    EXPECT_EQ(m_view->GetScrollPosition().y, start.y);

    // In view, inside the visible x range: no scroll.
    m_view->ScrollToPoint(0, start.y - 20, 2, true);
    const TPoint shown = m_view->GetScrollPosition();
    TRect visible = Editor().GetVisibleRect();
    Editor().ScrollToCurrentLine(0, &visible);
    EXPECT_EQ(m_view->GetScrollPosition().y, shown.y);
    EXPECT_EQ(m_view->GetScrollPosition().x, shown.x);

    // Out of view below: the line comes in with (H - L) / 6 above it.
    ASSERT_TRUE(Editor().GoTo(1, 2));
    line = Editor().GetCurrentLine();
    const int top = painter.GetStaffGuideOrigin(line->GetFirstStaffEntry()).y;
    const int bottom =
        painter.GetStaffGuideOrigin(line->GetLastStaffEntry()).y + 2 * painter.GetStaffHeight(line->GetLastStaffEntry());
    m_view->ScrollToPoint(0, 0, 2, true);
    visible = Editor().GetVisibleRect();
    ASSERT_GT(top, visible.bottom);
    const int height = visible.bottom - visible.top;
    ASSERT_GT(height, bottom - top);
    Editor().ScrollToCurrentLine(0, &visible);
    EXPECT_EQ(m_view->GetScrollPosition().y, top - (height - (bottom - top)) / 6);
}

// The editor reads the score's page list: a part taken out while the editor stands on its last page
// leaves the editor on the new last page at the next sync.
TEST_F(ScoreViewNavigation, APartTakenOutMovesTheEditorToTheNewLastPage) {
    OpenThreeParts();
    CScore* score = m_view->GetScore();
    ASSERT_EQ(Editor().GetPageCount(), score->GetPageListCount());
    for (int i = 0; i < Editor().GetPageCount(); ++i) EXPECT_EQ(Editor().GetPage(i), score->GetPageFromList(i));
    const int pages = Editor().GetPageCount();
    ASSERT_TRUE(Editor().GoTo(1, pages));
    ASSERT_EQ(Editor().GetCurrentPageIndex(), pages - 1);
    const int lastPartPages = score->GetPart(2)->GetPageCount();
    std::unique_ptr<CPart> taken = score->TakePartAt(2);
    Editor().EnsureSynced();
    EXPECT_EQ(Editor().GetPageCount(), pages - lastPartPages);
    EXPECT_EQ(Editor().GetCurrentPageIndex(), pages - lastPartPages - 1);
    EXPECT_EQ(Editor().GetCurrentPage(), score->GetPart(1)->GetLastPage());
    EXPECT_EQ(Editor().GetCurrentPartNumber(), 1);
}

// The voice tables: a row per staff of the part, or per staff entry of the current line at its
// staff's row, 1 for every voice the staff holds; every other value is cleared.
TEST_F(ScoreViewNavigation, VoiceTablesShowTheVoicesOfThePartAndTheLine) {
    ASSERT_TRUE(Open());
    Editor().EnsureSynced();
    CPart::TVoiceTable part;
    TVoiceUsage line;
    for (auto& row : part) row.fill(7);
    for (auto& row : line) row.fill(7);
    Editor().GetStaffVoiceTable(part);
    Editor().GetLineVoiceTable(line);
    const int staves = Editor().GetCurrentPart()->GetSystemManager()->GetStaffCount();
    ASSERT_GE(staves, 2);
    for (int s = 0; s < CPart::kMaxStaves; ++s) {
        for (int v = 0; v < 4; ++v) {
            SCOPED_TRACE(std::to_string(s) + "," + std::to_string(v));
            EXPECT_TRUE(part[size_t(s)][size_t(v)] == 0 || part[size_t(s)][size_t(v)] == 1);
            if (s >= staves) EXPECT_EQ(part[size_t(s)][size_t(v)], 0);
            // The whole part holds at least what its first line holds.
            EXPECT_GE(part[size_t(s)][size_t(v)], line[size_t(s)][size_t(v)]);
        }
    }
    // Every staff of the sample plays its first voice on the first line.
    for (int s = 0; s < staves; ++s) EXPECT_EQ(line[size_t(s)][0], 1);
}

// Image Information: the current page's scanned image, by the page's place in its part.
TEST_F(ScoreViewNavigation, ThePageImageIsTheCurrentPagesOwn) {
    ASSERT_TRUE(Open("", 3));
    Editor().EnsureSynced();
    ASSERT_GT(Editor().GetPageCount(), 1);
    std::string path;
    int32_t index = -1;
    EXPECT_FALSE(Editor().HasPageImage());
    EXPECT_FALSE(Editor().GetPageImageInfo(path, index));
    // The second page's image: page 3 of a file that is not there (the entry stays, unloaded).
    Editor().GetCurrentPart()->SetPageImage(1, (m_dir / "scan.tif").string(), 3, m_dir.string());
    EXPECT_FALSE(Editor().HasPageImage());
    ASSERT_TRUE(Editor().NextPageOfScore());
    EXPECT_TRUE(Editor().HasPageImage());
    ASSERT_TRUE(Editor().GetPageImageInfo(path, index));
    EXPECT_EQ(path, (m_dir / "scan.tif").string());
    EXPECT_EQ(index, 2);
}

// The rulers measure the page in view: after the view went to a later page, Ctrl+Home takes the
// view and the rulers' page back to the first.
TEST_F(ScoreViewNavigation, AScrollByTheKeysMakesThePageInViewTheRulersPage) {
    ASSERT_TRUE(Open("", 3));
    Editor().EnsureSynced();
    ASSERT_GT(Editor().GetPageCount(), 1);
    const TPoint first = Editor().GetPainter().GetPageOrigin(0);
    ASSERT_TRUE(Editor().NextPageOfScore());
    m_view->RenderClient();
    ASSERT_EQ(Editor().GetCurrentPageIndex(), 1);
    ASSERT_NE(m_view->GetRulerPageOrigin(), first);
    m_view->setFocus();
    QTest::keyClick(m_view, Qt::Key_Home, Qt::ControlModifier);
    qvtest::ProcessFor(20);
    EXPECT_EQ(m_view->GetScrollPosition().y, 0);
    EXPECT_EQ(Editor().GetCurrentPageIndex(), 0);
    EXPECT_EQ(m_view->GetRulerPageOrigin(), first);
}

}  // namespace
