// Joining recognised page parts to a part and completing the part afterwards.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "score/containers/Measure.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/events/ControlEvChunk.h"
#include "fixtures/score/MeasureTestSupport.h"

namespace {

// A second part in the same document, standing for a recognised page.
struct TPagePart {
    // Owns the page's part; manager below is a plain pointer into it and is valid only as long as
    // the part lives.
    std::unique_ptr<CPart> part;
    CSystemManager* manager = nullptr;

    TPagePart(qvtest::TColumnScore& score, int staves, int columns) {
        // The id comes from the document's own counter, so the page's part does not share an id
        // with the part it is joined to.
        part = std::make_unique<CPart>(score.doc.GetIdCounter().Next());
        part->InitEmpty(score.doc.GetScore());
        manager = part->GetSystemManager();
        // Staves go in before columns. The tests rely on each column then holding one measure for
        // each staff.
        for (int i = 0; i < staves; ++i) manager->InsertStaffAt(0, 0, i);
        for (int i = 0; i < columns; ++i) manager->InsertSystemRaw(i, CSystem::kDefaultWidth, 1);
    }
};

TEST(PartJoinTest, MatchingStavesPairOneToOneAndTheSeamKeepsThePartsLastBarline) {
    qvtest::TColumnScore score(2, 3);
    TPagePart page(score, 2, 2);
    // GetBarline(false) is the right barline of a column and GetBarline(true) the left one.
    // Pointers to this barline and to a page measure are taken before the join, so that the checks
    // can tell moved objects from copies.
    CBarlineChunk* seam = score.Column(2)->GetBarline(false);
    // Puts an ending on the page's first left barline, which does not survive the join as an
    // object. Its ending has to be carried over to the seam.
    page.manager->GetSystem(0)->GetBarline(true)->SetEndings(2);
    const CMeasure* pageMeasure = page.manager->GetSystem(1)->GetMeasure(1);
    page.part->SetPageImage(0, "/nowhere/p1.tif", 1, {});
    score.part->SetPageImage(0, "/nowhere/p0.tif", 1, {});

    score.part->AppendPart(page.part.get(), false);
    ASSERT_EQ(score.manager->GetStaffCount(), 2);
    ASSERT_EQ(score.manager->GetSystemCount(), 5);
    // Column 3 is the first one from the page. Its left barline must be the very object that
    // closed the part's last column.
    EXPECT_EQ(score.Column(3)->GetBarline(true), seam);
    EXPECT_EQ(seam->GetRightColumn(), score.Column(3));
    EXPECT_EQ(seam->GetEndings(), 2);
    // Page column 1 lands at 3 + 1 = 4. The measure is the same object as before, now tied to the
    // part's staff 1 and counted as that staff's fifth measure.
    EXPECT_EQ(score.Column(4)->GetMeasure(1), pageMeasure);
    EXPECT_EQ(pageMeasure->GetStaff(), score.Staff(1));
    EXPECT_EQ(score.Staff(1)->GetMeasureCount(), 5);
    EXPECT_EQ(score.Staff(1)->GetMeasure(4), pageMeasure);
    EXPECT_EQ(score.Column(4)->GetSystemManager(), score.manager);
    // The numbering has to run on across the seam without starting again at the first page column.
    for (int c = 1; c < 5; ++c) EXPECT_EQ(score.Column(c)->GetMeasureNumber(), score.Column(0)->GetMeasureNumber() + c);
    EXPECT_EQ(page.manager->GetStaff(0)->GetMeasureCount(), 0);
    std::string path;
    int32_t pageIndex = 0;
    // The page's image 0 becomes image 1 of the part, after the part's own, and the page keeps
    // none.
    ASSERT_TRUE(score.part->GetPageImageInfo(1, path, pageIndex));
    EXPECT_EQ(path, "/nowhere/p1.tif");
    EXPECT_FALSE(page.part->HasPageImages());
}

TEST(PartJoinTest, OneStaffPairsWithTheTopOrTheBottomStaff) {
    for (const bool fromBottom : {false, true}) {
        SCOPED_TRACE(fromBottom);
        qvtest::TColumnScore score(2, 2);
        TPagePart page(score, 1, 3);
        const CMeasure* pageMeasure = page.manager->GetSystem(0)->GetMeasure(0);
        score.part->AppendPart(page.part.get(), fromBottom);
        ASSERT_EQ(score.manager->GetStaffCount(), 2);
        ASSERT_EQ(score.manager->GetSystemCount(), 5);
        // A page with one staff is matched to staff 0 counting from the top, or to staff 1
        // counting from the bottom, and 1 - paired is then the staff the page did not have.
        const int paired = fromBottom ? 1 : 0;
        EXPECT_EQ(score.Column(2)->GetMeasure(paired), pageMeasure);
        // The staff the page lacked got a measure in every page column.
        for (int c = 2; c < 5; ++c) {
            const CMeasure* made = score.Column(c)->GetMeasure(1 - paired);
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(made->GetStaff(), score.Staff(1 - paired));
        }
        // Both staves must end with 2 + 3 = 5 measures; a staff without measures in the page
        // columns would no longer line up with the columns.
        EXPECT_EQ(score.Staff(0)->GetMeasureCount(), 5);
        EXPECT_EQ(score.Staff(1)->GetMeasureCount(), 5);
    }
}

TEST(PartJoinTest, ClosedEndingsLeftUnnumberedPlayInTheFollowingPasses) {
    // A pass is one bit in a 32-bit mask, so 36 endings in a row go past the last bit and reach
    // the limit.
    qvtest::TColumnScore score(1, 36);
    for (int c = 0; c < 36; ++c) {
        CBarlineChunk* end = score.Column(c)->GetBarline(false);
        // The value 255 stands for an ending whose number is not known yet, and
        // AssignEndingNumbers replaces it. Consecutive closed endings get 1, 2, 4 and so on, one
        // bit further each time.
        end->SetEndings(255);
        end->SetEndingCloses(true);
    }
    score.manager->AssignEndingNumbers();
    EXPECT_EQ(score.Column(0)->GetBarline(false)->GetEndings(), 1);
    EXPECT_EQ(score.Column(1)->GetBarline(false)->GetEndings(), 2);
    EXPECT_EQ(score.Column(2)->GetBarline(false)->GetEndings(), 4);
    // Past bit 31 the number stays at the last pass the mask holds.
    EXPECT_EQ(static_cast<uint32_t>(score.Column(31)->GetBarline(false)->GetEndings()), 0x80000000u);
    EXPECT_EQ(static_cast<uint32_t>(score.Column(35)->GetBarline(false)->GetEndings()), 0x80000000u);
}

TEST(PartJoinTest, OpenEndingsAndNumberedOnesStay) {
    qvtest::TColumnScore score(1, 3);
    score.Column(0)->GetBarline(false)->SetEndings(255);  // an ending that does not close here
    score.Column(1)->GetBarline(false)->SetEndings(4);
    score.Column(1)->GetBarline(false)->SetEndingCloses(true);
    score.manager->AssignEndingNumbers();
    // The open ending loses its 255 and becomes the first pass. The 4 in the next column was set
    // as a number and is kept although that ending closes, and a barline without an ending stays
    // at 0.
    EXPECT_EQ(score.Column(0)->GetBarline(false)->GetEndings(), 1);
    EXPECT_EQ(score.Column(1)->GetBarline(false)->GetEndings(), 4);
    EXPECT_EQ(score.Column(2)->GetBarline(false)->GetEndings(), 0);
}

using qvtest::PanValues;

TEST(PartJoinTest, AGrandStaffGetsOppositePansAndABrace) {
    qvtest::TColumnScore score(2, 2);
    // Instrument indexes 0 and 1 on neighbouring staves mark the pair that SetupGrandStaves works
    // on.
    score.Staff(0)->SetInstrumentIndex(0);
    score.Staff(1)->SetInstrumentIndex(1);
    CUndoTransaction direct(&score.doc, nullptr, &score.doc.GetIdCounter());
    direct.Begin(0);
    score.part->SetupGrandStaves(&direct);
    direct.Commit();
    // The two pans lie 50 steps on either side of the middle value 64 (14 and 114), each
    // multiplied by 128. Only the first column gets them, so the measure in column 1 has none.
    EXPECT_EQ(PanValues(score.Measure(0, 0)), std::vector<int32_t>(4, 14 * 128));
    EXPECT_EQ(PanValues(score.Measure(0, 1)), std::vector<int32_t>(4, 114 * 128));
    EXPECT_TRUE(PanValues(score.Measure(1, 0)).empty());
    // The mask keeps just the bits under test. The upper staff must hold 0x300 and the lower one
    // 0x500, so the two ends of the brace differ.
    EXPECT_EQ(score.Staff(0)->GetBracketing() & 0x770u, 0x300u);
    EXPECT_EQ(score.Staff(1)->GetBracketing() & 0x770u, 0x500u);

    // Staves of other templates are left alone.
    qvtest::TColumnScore other(2, 1);
    other.Staff(0)->SetInstrumentIndex(3);
    other.part->SetupGrandStaves(nullptr);
    EXPECT_TRUE(PanValues(other.Measure(0, 0)).empty());
    EXPECT_EQ(other.Staff(0)->GetBracketing(), 7u);
}

}  // namespace
