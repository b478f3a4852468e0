#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "recognition/locate/LocContext.h"
#include "recognition/stems/NoteColumnRecognizer.h"
#include "tests/recognition/stems/HeadTestSupport.h"
#include "tests/recognition/stems/WholeNoteGlyph.h"
#include "tests/support/TestPaths.h"

namespace {

constexpr int kSpace = 22, kTop = 60;  // lines at 60, 82, 104, 126, 148

struct TPage {
    qvtest::THeadPage page{260, 260, kTop, kSpace, 2};
    TPage() { page.Lines(); }
    TRect Note(int left, int middle, bool filled = false) { return qvtest::StampWholeNote(page, left, middle, filled); }
    void Ledger(int left, int right, int y) { page.Line(left, right, y); }
};

// The blob the scanner cuts around a head: its columns, from the line or ledger line above it to
// the one below.
TRect Blob(const TRect& head) {
    return TRect{head.left, head.top - 3, head.right, head.bottom + 3};
}

TEST(NoteColumnRecognizerTest, FindsWholeNotesInSpacesOnLinesAndOnLedgerLines) {
    struct TCase {
        const char* name;
        int middle;  // the head's middle row
        int ledgers; // ledger lines drawn below the stave, 22 apart from row 170 (negative: above, from row 38)
        int position;
    } cases[] = {
        {"on the first ledger line above", 38, -1, 138},
        {"in the space above the first ledger line", 27, -1, 139},
        {"in the second space", 115, 0, 131},
        {"on the middle line", 104, 0, 132},
        {"in the space below the stave", 159, 0, 127},
        {"on the first ledger line below", 170, 1, 126},
        {"two ledger lines below", 192, 2, 124},
    };
    for (const TCase& c : cases) {
        TPage p;
        const TRect head = p.Note(100, c.middle);
        for (int k = 0; k < c.ledgers; ++k) p.Ledger(92, 154, 170 + kSpace * k);
        for (int k = 0; k < -c.ledgers; ++k) p.Ledger(92, 154, 38 - kSpace * k);
        p.page.Build();
        CLocContext context(p.page.image.get(), nullptr, nullptr);
        CNoteColumnRecognizer recognizer(*p.page.image, context);
        ASSERT_TRUE(recognizer.Recognize(Blob(head), 0, p.page.params)) << c.name;
        ASSERT_EQ(recognizer.GetHeadCount(), 1) << c.name;
        EXPECT_EQ(recognizer.GetHead(0).position, c.position) << c.name;
        const TRect found = recognizer.GetHead(0).rect;
        EXPECT_LE(std::abs(found.left - head.left), 3) << c.name;
        EXPECT_LE(std::abs(found.right - head.right), 3) << c.name;
    }
}

TEST(NoteColumnRecognizerTest, RefusesFilledHeadsLowBlobsAndMissingLedgerLines) {
    struct TCase {
        const char* name;
        int middle;
        bool filled;
        int ledgers;
        int blobRows;  // 0: the head's own blob
    } cases[] = {
        {"a filled head", 115, true, 0, 0},
        {"a blob lower than nine tenths of a space", 115, false, 0, 19},
        {"two ledger lines below drawn as one", 192, false, 1, 0},
    };
    for (const TCase& c : cases) {
        TPage p;
        const TRect head = p.Note(100, c.middle, c.filled);
        for (int k = 0; k < c.ledgers; ++k) p.Ledger(92, 154, 170 + kSpace * k);
        p.page.Build();
        CLocContext context(p.page.image.get(), nullptr, nullptr);
        CNoteColumnRecognizer recognizer(*p.page.image, context);
        TRect blob = Blob(head);
        if (c.blobRows > 0) blob = TRect{head.left, head.top, head.right, head.top + c.blobRows};
        EXPECT_FALSE(recognizer.Recognize(blob, 0, p.page.params)) << c.name;
        EXPECT_EQ(recognizer.GetHeadCount(), 0) << c.name;
    }
}

TEST(NoteColumnRecognizerTest, FindsBothHeadsOfASecondSideBySide) {
    TPage p;
    // The lower head left, the upper one a head's width to its right, a half space higher.
    const TRect lower = p.Note(80, 115);
    const TRect upper = p.Note(80 + (lower.right - lower.left) - 1, 104);
    p.page.Build();
    CLocContext context(p.page.image.get(), nullptr, nullptr);
    CNoteColumnRecognizer recognizer(*p.page.image, context);
    const TRect blob{lower.left, upper.top - 3, upper.right, lower.bottom + 3};
    ASSERT_TRUE(recognizer.Recognize(blob, 0, p.page.params));
    ASSERT_EQ(recognizer.GetHeadCount(), 2);
    const int a = recognizer.GetHead(0).position, b = recognizer.GetHead(1).position;
    EXPECT_EQ(std::min(a, b), 131);
    EXPECT_EQ(std::max(a, b), 132);
}

TEST(NoteColumnRecognizerTest, AStrokeStandingBeforeTheHeadInItsBlobIsLeftOut) {
    struct TCase {
        const char* name;
        int width, gap;  // the stroke's columns and the white columns between it and the head
    } cases[] = {
        {"a barline's width", 3, 4},
        {"a clef's last stroke", 8, 6},
    };
    for (const TCase& c : cases) {
        TPage p;
        const TRect head = p.Note(100, 115);
        p.page.Box(100 - c.gap - c.width, 82, 100 - c.gap, 148);
        p.page.Build();
        CLocContext context(p.page.image.get(), nullptr, nullptr);
        CNoteColumnRecognizer recognizer(*p.page.image, context);
        const TRect blob{100 - c.gap - c.width, head.top - 3, head.right, head.bottom + 3};
        ASSERT_TRUE(recognizer.Recognize(blob, 0, p.page.params)) << c.name;
        ASSERT_EQ(recognizer.GetHeadCount(), 1) << c.name;
        EXPECT_EQ(recognizer.GetHead(0).position, 131) << c.name;
        EXPECT_GE(recognizer.GetHead(0).rect.left, 100 - 2) << c.name;
    }
}

TEST(NoteColumnRecognizerTest, ADotOrASignsEndBesideTheHeadStaysOutOfIt) {
    struct TCase {
        const char* name;
        bool dot, signEnd;
    } cases[] = {
        {"a dot seven columns right of the head", true, false},
        {"a sign's end left and a dot right", true, true},
    };
    for (const TCase& c : cases) {
        TPage p;
        const TRect head = p.Note(100, 115);  // second space: 131
        TRect blob{head.left, head.top - 3, head.right, head.bottom + 3};
        if (c.dot) {
            p.page.Box(head.right + 7, 111, head.right + 16, 120);
            blob.right = head.right + 16;
        }
        if (c.signEnd) {
            p.page.Box(head.left - 22, 92, head.left - 19, 122);
            blob.left = head.left - 22;
        }
        p.page.Build();
        CLocContext context(p.page.image.get(), nullptr, nullptr);
        CNoteColumnRecognizer recognizer(*p.page.image, context);
        ASSERT_TRUE(recognizer.Recognize(blob, 0, p.page.params)) << c.name;
        ASSERT_EQ(recognizer.GetHeadCount(), 1) << c.name;
        EXPECT_EQ(recognizer.GetHead(0).position, 131) << c.name;
        EXPECT_LE(recognizer.GetHead(0).rect.right, head.right + 2) << c.name;
    }
}

// A whole note as LilyPond engraves it at 300 dpi (staff space 21) in a space: a wide hole, and
// the outline's top and bottom run into the staff lines.
const char* const kOpenWholeNote[] = {
    ".........########.......############..........",
    ".......#########..........############........",
    "......#########............############.......",
    ".....#########..............############......",
    "....##########...............############.....",
    "...###########...............#############....",
    "..############................############....",
    "..############................#############...",
    "..############.................############...",
    "..############.................############...",
    "..############.................############...",
    "..#############................###########....",
    "...############................###########....",
    "....############...............##########.....",
    ".....############.............##########......",
    "......############............#########.......",
    ".......############..........#########........",
    ".........############.......########..........",
};

TEST(NoteColumnRecognizerTest, AWholeNoteWhoseOutlineRunsIntoTheLinesStaysWhole) {
    qvtest::THeadPage page(260, 260, 60, 21, 3);  // lines at 60, 81, 102, 123, 144
    page.Lines();
    const int left = 100, top = 83;
    for (int r = 0; r < int(std::size(kOpenWholeNote)); ++r)
        for (int c = 0; kOpenWholeNote[r][c] != 0; ++c)
            if (kOpenWholeNote[r][c] == '#') page.Box(left + c, top + r, left + c + 1, top + r + 1);
    page.Build();
    CLocContext context(page.image.get(), nullptr, nullptr);
    CNoteColumnRecognizer recognizer(*page.image, context);
    ASSERT_TRUE(recognizer.Recognize(TRect{left + 2, 80, left + 44, 104}, 0, page.params));
    ASSERT_EQ(recognizer.GetHeadCount(), 1);
    EXPECT_EQ(recognizer.GetHead(0).position, 133);
    EXPECT_LE(recognizer.GetHead(0).rect.left, left + 4);
    EXPECT_GE(recognizer.GetHead(0).rect.right, left + 42);
}

// A whole note as LilyPond engraves it, read from a 300 dpi page: its hole leans, so that beside a
// line through the head the half hole is wide open toward the line, which closes it.
const char* const kLeaningWholeNote[] = {
    ".............###############............",
    ".........######################.........",
    ".......########.......############......",
    ".....#########..........############....",
    "....#########............############...",
    "...#########..............############..",
    "..##########...............############.",
    ".###########...............#############",
    "############................############",
    "############................############",
    "########################################",
    "########################################",
    "########################################",
    "#############................###########",
    ".############................###########",
    "..############...............##########.",
    "...############.............##########..",
    "....############............#########...",
    ".....############..........#########....",
    ".......############.......########......",
    ".........######################.........",
    ".............###############............",
};

TEST(NoteColumnRecognizerTest, ALeaningWholeNoteOnALineIsFound) {
    TPage p;
    const int left = 100, top = 94;  // its rows 10 to 12 on the middle line, 104
    for (int r = 0; r < int(std::size(kLeaningWholeNote)); ++r)
        for (int c = 0; kLeaningWholeNote[r][c] != 0; ++c)
            if (kLeaningWholeNote[r][c] == '#') p.page.Box(left + c, top + r, left + c + 1, top + r + 1);
    p.page.Build();
    CLocContext context(p.page.image.get(), nullptr, nullptr);
    CNoteColumnRecognizer recognizer(*p.page.image, context);
    ASSERT_TRUE(recognizer.Recognize(TRect{left, top - 3, left + 40, top + 25}, 0, p.page.params));
    ASSERT_EQ(recognizer.GetHeadCount(), 1);
    EXPECT_EQ(recognizer.GetHead(0).position, 132);
    EXPECT_LE(std::abs(recognizer.GetHead(0).rect.left - left), 3);
    EXPECT_LE(std::abs(recognizer.GetHead(0).rect.right - (left + 40)), 3);
}

// The top head of a whole-note chord on the first ledger line above the stave, cut from a drawn
// page at 300 dpi (the ledger line's middle on row 15, the top line 21 rows below it), in the blob
// the strip cut around it. The stave's table gives a spacing of 22 there, a row more than the
// lines' distance; the head is read on the ledger line, not a space lower.
const char* const kHeadOnLedgerLine[] = {
    "........................................................",
    "........................................................",
    "........................................................",
    "........................................................",
    "........................................................",
    "..........................#########.....................",
    ".....................###################................",
    "..................########....#############.............",
    "................########.........############...........",
    "..............#########............############.........",
    ".............##########.............############........",
    "............##########...............############.......",
    "...........###########...............#############......",
    "...........###########................############......",
    "....###############################################.....",
    "....###############################################.....",
    "....###############################################.....",
    "..........############.................############.....",
    "..........#############................############.....",
    "...........############................###########......",
    "...........#############...............###########......",
    "............############...............##########.......",
    ".............############.............##########........",
    "..............############............#########.........",
    "................############.........########...........",
    "..................#############....########.............",
    ".....................###################................",
    ".........................###########....................",
    "........................................................",
    "........................................................",
    "........................................................",
    "........................................................",
    "........................................................"
};

TEST(NoteColumnRecognizerTest, AHeadOnALedgerLineIsPlacedByTheLinesDistance) {
    qvtest::THeadPage page(260, 260, 60, 21, 3);  // lines at 60, 81, 102, 123, 144
    page.stave.spacing = 22;
    page.Lines();
    const int left = 100, top = 24;  // the ledger line on row 39
    for (int r = 0; r < int(std::size(kHeadOnLedgerLine)); ++r)
        for (int c = 0; kHeadOnLedgerLine[r][c] != 0; ++c)
            if (kHeadOnLedgerLine[r][c] == '#') page.Box(left + c, top + r, left + c + 1, top + r + 1);
    page.Build();
    CLocContext context(page.image.get(), nullptr, nullptr);
    CNoteColumnRecognizer recognizer(*page.image, context);
    ASSERT_TRUE(recognizer.Recognize(TRect{left + 4, top + 5, left + 52, top + 28}, 0, page.params));
    ASSERT_EQ(recognizer.GetHeadCount(), 1);
    EXPECT_EQ(recognizer.GetHead(0).position, 138);
}

// A whole note on the middle line cut from a poor 300 dpi scan (90 × 52, P1): the blurred line runs
// through the hole and leaves a half hole of eight rows above it and seven below. The lines of the
// cut-out lie on rows 5, 26 and 47, those of the page at 81, 102 and 123.
TEST(NoteColumnRecognizerTest, AWholeNoteWhoseHoleTheMiddleLineSplitsOnAPoorScanIsFound) {
    qvtest::THeadPage page(260, 260, 60, 21, 3);  // lines at 60, 81, 102, 123, 144
    page.Lines();
    const int left = 80, top = 76;
    ASSERT_TRUE(page.page.Paste(std::string(qvtest::kSourceDir) + "/tests/recognition/stems/middle-line-whole-note-cutout.pbm",
                                left, top, 90, 52, true));
    page.Build();
    CLocContext context(page.image.get(), nullptr, nullptr);
    CNoteColumnRecognizer recognizer(*page.image, context);
    // The head's outline in columns 23 to 65 of the cut-out, rows 15 to 38; the blob from line to line.
    ASSERT_TRUE(recognizer.Recognize(TRect{left + 21, top + 5, left + 68, top + 50}, 0, page.params));
    ASSERT_EQ(recognizer.GetHeadCount(), 1);
    EXPECT_EQ(recognizer.GetHead(0).position, 132);
    EXPECT_LE(std::abs(recognizer.GetHead(0).rect.left - (left + 23)), 3);
    EXPECT_LE(std::abs(recognizer.GetHead(0).rect.right - (left + 66)), 3);
}

}  // namespace
