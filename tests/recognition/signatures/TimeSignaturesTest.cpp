// The staves of a system vote on their time signatures; the winner becomes one item per stave.
#include <gtest/gtest.h>

#include "recognition/signatures/TimeSignatures.h"
#include "tests/recognition/signatures/TimeSignatureTestSupport.h"

using namespace qvtest;

TEST(TimeSignatureVoteTest, StavesOfASystemAgree) {
    struct TCase {
        std::vector<int16_t> codes;
        int result;
    } cases[] = {
        {{0x304, 0x304, 0x804}, 0x304},  // the majority's numerator and denominator
        {{0x804, 0x304}, 0x304},         // an eight as often voted as three is a three
        {{0x808, 0}, 0},                 // an eight needs three votes in a system of two
        {{0x808}, 0x808},                // ... but not on a stave of its own
        {{0x808, 0x808}, 0x808},
        {{0x304, 0x208, 0x608}, 0x608},  // each number votes apart; ties go to the larger
        {{0x902, 0x302}, 0x302},
        {{4, 4, 0}, 4},                  // a symbol on half of the staves
        {{2, 0, 0}, 0},
        {{4, 0x304, 4}, 4},
        {{4, 0x304, 0x304}, 0x304},
        {{0, 0, 0}, 0},
        {{}, 0},
    };
    for (const TCase& c : cases) {
        std::string text;
        std::vector<TTimeCode> codes;
        for (int16_t code : c.codes) {
            text += std::to_string(code) + " ";
            codes.push_back(TTimeCode::FromPacked(code));
        }
        EXPECT_EQ(VoteTimeSignature(codes.data(), int(codes.size())).Packed(), c.result) << text;
    }
}

namespace {

// A system of the fixture's staves with (top, bottom) drawn on each, 0 for none.
struct TSystemCase {
    std::vector<std::pair<int, int>> signatures;
    std::string items;  // stave:numerator/denominator x rectangles
    int code;           // every stave's time entry
};

void RunSystem(const TSystemCase& c) {
    const int n = int(c.signatures.size());
    TTimeFixture f(n, n);
    for (int k = 0; k < n; ++k)
        if (c.signatures[k].first != 0) f.DrawNumeric(k, c.signatures[k].first, c.signatures[k].second);
    f.Build();
    f.recognizer.TimeSignatureFinder().RecognizeTimeSignatures(0, *f.frame, f.table);
    EXPECT_EQ(f.Items(), c.items);
    for (int k = 0; k < n; ++k) {
        EXPECT_EQ(f.frame->time[k].Packed(), c.code) << k;
        const TShortRect& r = f.frame->signs[k][8];
        if (c.code != 0) {
            // Staves without a signature take the found one's columns.
            EXPECT_LE(r.left, 110) << k;
            EXPECT_GE(r.right, 130) << k;
        } else {
            // The zero-width mark at minus the clef's right edge.
            EXPECT_EQ(r.left, -90) << k;
            EXPECT_EQ(r.right, -90) << k;
        }
    }
}

}  // namespace

TEST(TimeSignatureSystemTest, TheSystemsVoteIsEveryStavesSignature) {
    const TSystemCase cases[] = {
        {{{3, 4}, {3, 4}, {8, 4}}, "0:3/4x3", 0x304},
        {{{8, 4}, {3, 4}}, "0:3/4x2", 0x304},
        {{{3, 4}, {0, 0}, {3, 4}}, "0:3/4x3", 0x304},
        {{{8, 8}, {0, 0}}, "", 0},
        {{{12, 8}}, "0:12/8x1", 0xC08},
        {{{3, 4}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, "", 0},  // fewer than a quarter of the staves
    };
    for (const TSystemCase& c : cases) {
        SCOPED_TRACE(c.items);
        RunSystem(c);
    }
}

// Symbols: (0, 4) for common and (0, 2) for cut time.
TEST(TimeSignatureSystemTest, SymbolsBecomeBeatlessItems) {
    for (const bool cut : {false, true}) {
        TTimeFixture f(2, 2);
        for (int k = 0; k < 2; ++k) DrawTimeSymbol(f.bitmap, 120, TTimeFixture::Top(k), cut);
        f.Build();
        f.recognizer.TimeSignatureFinder().RecognizeTimeSignatures(0, *f.frame, f.table);
        EXPECT_EQ(f.Items(), cut ? "0:0/2x2" : "0:0/4x2");
        EXPECT_EQ(f.frame->time[1], cut ? TTimeCode::Cut() : TTimeCode::Common());
    }
}

// A stave half the usual size for the page's resolution (its spaces of 20 pixels on a 600 dpi
// page, as a small staff size engraves them at 300 dpi) reads its common time C as well.
TEST(TimeSignatureSystemTest, CommonTimeOnASmallStaveIsFound) {
    TTimeFixture f(1, 1);
    DrawTimeSymbol(f.bitmap, 120, TTimeFixture::Top(0), false);
    f.header.biXPelsPerMeter = f.header.biYPelsPerMeter = 23622;
    f.Build();
    f.recognizer.TimeSignatureFinder().RecognizeTimeSignatures(0, *f.frame, f.table);
    EXPECT_EQ(f.Items(), "0:0/4x1");
    EXPECT_EQ(f.frame->time[0], TTimeCode::Common());
}

// Without agreement block [8] marks where each stave's preamble ends: the last key accidental's
// right edge, or minus the clef's; each system is decided on its own.
TEST(TimeSignatureSystemTest, WithoutASignatureTheMarkEndsTheKey) {
    TTimeFixture f(6, 5);
    f.DrawNumeric(2, 3, 4, 150);
    f.DrawNumeric(5, 2, 4, 150);
    f.frame->key[1] = 0x202;  // two flats
    f.frame->signs[1][1] = {92, 200, 100, 250};
    f.frame->signs[1][2] = {102, 200, 110, 250};
    f.Build();
    f.recognizer.TimeSignatureFinder().RecognizeTimeSignatures(0, *f.frame, f.table);
    EXPECT_EQ(f.Items(), "5:2/4x1");
    for (int k = 0; k < 5; ++k) {
        const int x = k == 1 ? 110 : -90;
        EXPECT_EQ(f.frame->signs[k][8].left, x) << k;
        EXPECT_EQ(f.frame->signs[k][8].right, x) << k;
        EXPECT_EQ(f.frame->time[k], TTimeCode()) << k;
    }
    EXPECT_EQ(f.frame->time[5], TTimeCode::Numeric(2, 4));
}

// The signatures of a system stand one above the other: a stave whose key is narrower than its
// neighbour's is searched again from the signature found there, beyond the reach of the search
// from its own clef (an 8/8 needs both staves' votes in a system of two).
TEST(TimeSignatureSystemTest, AStaveIsSearchedAgainUnderASignatureFoundInItsSystem) {
    TTimeFixture f(2, 2);
    f.DrawNumeric(0, 8, 8, 330);
    f.DrawNumeric(1, 8, 8, 330);
    f.frame->key[0] = 0x101;
    f.frame->signs[0][1] = {280, 50, 300, 150};
    f.Build();
    f.recognizer.TimeSignatureFinder().RecognizeTimeSignatures(0, *f.frame, f.table);
    EXPECT_EQ(f.Items(), "0:8/8x2");
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(f.frame->time[k], TTimeCode::Numeric(8, 8)) << k;
        EXPECT_LE(f.frame->signs[k][8].left, 320) << k;
        EXPECT_GE(f.frame->signs[k][8].right, 340) << k;
    }
}

// In a later measure column the search starts at the column's start even where the key's
// rectangles are still the stave start's.
TEST(TimeSignatureSystemTest, ALaterColumnIsSearchedFromItsStart) {
    TTimeFixture f;
    f.DrawNumeric(0, 3, 4);       // at the stave start
    f.DrawNumeric(0, 2, 4, 330);  // behind the barline at 300
    f.bitmap.Fill(300, TTimeFixture::Top(0), 303, TTimeFixture::Top(0) + 82);
    f.frame->key[0] = 0x101;
    f.frame->signs[0][1] = {92, 50, 100, 150};
    f.frame->signs[0][0] = {300, 60, 304, 141};
    f.Build();
    f.recognizer.TimeSignatureFinder().RecognizeTimeSignatures(0, *f.frame, f.table);
    EXPECT_EQ(f.Items(), "0:2/4x1");
    EXPECT_GE(f.frame->signs[0][8].left, 304);
}
