#include <gtest/gtest.h>

#include "recognition/locate/FreeNoteLocator.h"
#include "recognition/locate/LocContext.h"
#include "recognition/locate/StaveRecord.h"
#include "recognition/stems/LocStem.h"
#include "recognition/stems/NoteColumnRecognizer.h"
#include "tests/recognition/stems/HeadTestSupport.h"
#include "tests/recognition/stems/WholeNoteGlyph.h"

namespace {

constexpr int kSpace = 22, kTop = 60;  // lines at 60, 82, 104, 126, 148: 128 is the bottom line

// A page with one stave whose record the context holds; a hollow oval head per call.
struct TLocatorPage {
    qvtest::THeadPage page{400, 240, kTop, kSpace, 2};
    std::unique_ptr<CLocContext> context;
    TLocatorPage() { page.Lines(); }
    // An engraved whole note, its left column at x and middle row at y; its box.
    TRect Whole(int x, int y) { return qvtest::StampWholeNote(page, x, y); }
    void Build() {
        page.Build();
        context = std::make_unique<CLocContext>(page.image.get(), nullptr, nullptr);
        context->GetStave(0).Params().Set(&page.stave, page.size, 24, 24, false);
        context->GetStave(0).Params().SetTransferBuffer(page.rows.data());
    }
};

TEST(FreeNoteLocatorTest, HeadsOfLaterBlobsJoinTheChordOfTheirColumn) {
    TLocatorPage p;
    const TRect low = p.Whole(80, 137);    // bottom space: 129
    const TRect high = p.Whole(80, 93);    // third space: 133
    const TRect other = p.Whole(250, 115); // second space: 131, far to the right
    p.Build();
    CFreeNoteLocator locator(*p.context);
    ASSERT_EQ(locator.StaveCount(), 1);
    CNoteColumnRecognizer recognizer(*p.page.image, *p.context);
    CStaveParams& params = p.context->GetStave(0).Params();
    for (const TRect& head : {low, high, high, other}) {
        ASSERT_TRUE(recognizer.Recognize(TRect{head.left, head.top - 3, head.right, head.bottom + 3}, 0, params));
        EXPECT_TRUE(locator.AddHeadColumn(0, recognizer));
    }
    const auto& chords = locator.Chords(0);
    ASSERT_EQ(chords.size(), 2u);
    // The second blob of the column joined the first chord; the same head read again added nothing.
    ASSERT_EQ(chords[0]->headCount, 2);
    EXPECT_EQ(chords[0]->OrderedHead(0)->position, 133);
    EXPECT_EQ(chords[0]->OrderedHead(1)->position, 129);
    EXPECT_EQ(chords[1]->headCount, 1);
    EXPECT_EQ(chords[1]->GetHead(0).position, 131);
    // A stave without a list takes nothing.
    EXPECT_FALSE(locator.AddHeadColumn(1, recognizer));
}

TEST(FreeNoteLocatorTest, CommittedChordsStandInTheStaveRecordRightToLeft) {
    TLocatorPage p;
    p.Whole(80, 137);
    p.Whole(250, 115);
    p.Build();
    p.context->GetStave(0).InsertStem(0, [&] {
        CLocStem chord(p.context.get());
        chord.AddHead(130, TRect{170, 119, 190, 133});
        return chord;
    }());
    EXPECT_EQ(LocateStemlessNotes(*p.context), 2);
    CStaveRecord& record = p.context->GetStave(0);
    ASSERT_EQ(record.Count(), 3);
    EXPECT_EQ(record.GetStem(0).GetHead(0).position, 131);
    EXPECT_EQ(record.GetStem(1).GetHead(0).position, 130);
    EXPECT_EQ(record.GetStem(2).GetHead(0).position, 129);
    EXPECT_EQ(record.GetStem(2).stemless, 1);
    EXPECT_EQ(record.GetStem(2).DurationCode(0), 2);
}

// An office scan's lines are three rows thick but for a column where noise thinned them to two,
// here one a little before the whole note and one a little after it: the floor of plain lines
// dropped for two spaces either side of each, every column between rose over it, and the head's
// blob grew wider than five spaces and was dropped (a tied whole note after a barline was lost).
TEST(FreeNoteLocatorTest, AWholeNoteBetweenThinnedLineColumnsIsFound) {
    TLocatorPage p;
    for (int l = 0; l < 5; ++l) p.page.Box(0, kTop + kSpace * l + 2, 400, kTop + kSpace * l + 3);
    const int left = 180;
    for (const int x : {left - 15, left + 57})
        for (int l = 0; l < 5; ++l) p.page.Clear(x, kTop + kSpace * l + 2, x + 1, kTop + kSpace * l + 3);
    const TRect head = p.Whole(left, 115);
    ASSERT_LT(head.right + 15, left + 58);
    p.Build();
    EXPECT_EQ(LocateStemlessNotes(*p.context), 1);
    CStaveRecord& record = p.context->GetStave(0);
    ASSERT_EQ(record.Count(), 1);
    EXPECT_EQ(record.GetStem(0).GetHead(0).position, 131);
    EXPECT_EQ(record.GetStem(0).stemless, 1);
}

TEST(FreeNoteLocatorTest, AHeadReadOnALineAndInTheSpaceBesideItKeepsTheSpace) {
    struct TCase {
        const char* name;
        int leftGap;  // between the two left edges
        int heads;
        int kept;     // the position that stays first in order
    } cases[] = {
        {"one head read twice", 1, 1, 131},
        {"two heads a quarter of a head apart", 3, 2, 132},
    };
    for (const TCase& c : cases) {
        CLocStem chord;
        chord.AddHead(132, TRect{100, 80, 112, 92});
        chord.AddHead(131, TRect{100 + c.leftGap, 85, 112 + c.leftGap, 97});
        CFreeNoteLocator::RemoveDuplicateHeads(chord);
        ASSERT_EQ(chord.headCount, c.heads) << c.name;
        EXPECT_EQ(chord.OrderedHead(0)->position, c.kept) << c.name;
    }
}

}  // namespace
