#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "recognition/locate/LocContext.h"
#include "recognition/locate/LocMgr.h"
#include "fixtures/recognition/signatures/EngravedKeyChanges.h"
#include "fixtures/recognition/signatures/SignGlyphs.h"
#include "tests/recognition/signatures/SignatureTestSupport.h"
#include "fixtures/recognition/signatures/TimePainter.h"

namespace {

using qvtest::TStavePage;
constexpr int kSpace = TStavePage::kSpace;

struct TSign {
    char kind;  // '#' sharp, 'b' flat, 'n' natural
    int code;   // position code of its centre (a flat's bowl)
};

// Draws signs 25 pixels apart from x.
void DrawSigns(TStavePage& page, int x, const std::vector<TSign>& signs) {
    for (const TSign& s : signs) {
        const int y = page.Row(s.code);
        if (s.kind == '#') qvtest::DrawSharp(page.bitmap, x, y, kSpace);
        else if (s.kind == 'b') qvtest::DrawFlat(page.bitmap, x, y, kSpace);
        else qvtest::DrawNatural(page.bitmap, x, y, kSpace);
        x += 25;
    }
}

// The search behind a clef whose box ends at x 60.
TEST(KeySignaturesTest, KeysAtTheStaveStart) {
    struct TCase {
        const char* what;
        int clef;
        std::vector<TSign> signs;
        int key;
    } cases[] = {
        {"treble, three sharps", 1, {{'#', 0x88}, {'#', 0x85}, {'#', 0x89}}, 0x103},
        {"treble, two flats", 1, {{'b', 0x84}, {'b', 0x87}}, 0x202},
        {"bass, four flats", 2, {{'b', 0x82}, {'b', 0x85}, {'b', 0x81}, {'b', 0x84}}, 0x204},
        {"treble, seven flats, the last on the top line", 1,
         {{'b', 0x84}, {'b', 0x87}, {'b', 0x83}, {'b', 0x86}, {'b', 0x82}, {'b', 0x85}, {'b', 0x88}}, 0x207},
        {"treble, seven flats, the last in the first space", 1,
         {{'b', 0x84}, {'b', 0x87}, {'b', 0x83}, {'b', 0x86}, {'b', 0x82}, {'b', 0x85}, {'b', 0x81}}, 0x207},
        {"alto, two sharps, the first an octave low", 4, {{'#', 0x80}, {'#', 0x84}}, 0x102},
        {"treble, the same signs: no octave retry", 1, {{'#', 0x80}, {'#', 0x84}}, 0},
        {"no clef: no tables", 0, {{'#', 0x88}, {'#', 0x85}}, 0},
        {"percussion: no tables", 10, {{'#', 0x88}, {'#', 0x85}}, 0},
        {"an empty stave", 1, {}, 0},
    };
    for (const TCase& c : cases) {
        TStavePage page(400, 240);
        DrawSigns(page, 70, c.signs);
        CPageRecognizer& r = page.Ready();
        TShortRect rects[8] = {};
        rects[0] = {30, 80, 60, 160};
        const int key = r.KeySignatureFinder().RecognizeKeySignatureOn(1, c.clef, rects, page.Stave(), page.Span());
        EXPECT_EQ(key, c.key) << c.what;
        if (key == 0) {
            EXPECT_EQ(rects[0], (TShortRect{30, 80, 60, 160})) << c.what << ": the clef's box is kept";
            continue;
        }
        for (int i = 0; i < (key & 0xFF); ++i) {
            EXPECT_GE(rects[i].left, 70 + 25 * i - 4) << c.what << " " << i;
            EXPECT_LE(rects[i].right, 70 + 25 * i + kSpace + 4) << c.what << " " << i;
        }
    }
}

// The guard of the key scan on figures standing where an accidental might: a common-time C with a
// heavy back, digits, and bar lines running on to the staves above and below (a thin one, a thick one
// before a thin one); accidentals are no time signature. The shape guard of the time-signature
// search refuses all bar lines.
TEST(KeySignaturesTest, TimeSignatureAndBarlineGuards) {
    struct TCase {
        const char* what;
        int guard;  // -1: any nonzero code (its caller tests nothing else)
        int shape;
    } cases[] = {
        {"common time", 4, 1028},
        {"three four", -1, 1028},
        {"thin barline", 2, 0},
        {"thick and thin barline", 2, 0},
        {"double barline: two like bars are neither figure", 0, 0},
        {"sharp on the top line", 0, 1028},
        {"sharp on the middle line", 0, 1028},
        {"flat on the middle line", 0, 1028},
    };
    for (const TCase& c : cases) {
        TStavePage page(200, 240);
        const std::string what = c.what;
        TShortRect box{100, 80, 120, 160};
        if (what == "common time") {
            // A C from line 2 to line 4: an 8-pixel back, 3-pixel arcs.
            page.bitmap.Fill(100, 102, 108, 138);
            page.bitmap.Fill(100, 99, 124, 102);
            page.bitmap.Fill(100, 138, 124, 141);
            box = {100, 99, 124, 141};
        } else if (what == "three four") {
            qvtest::DrawTimeNumber(page.bitmap, 3, 114, 80);
            qvtest::DrawTimeNumber(page.bitmap, 4, 114, 120);
            box = {100, 80, 128, 160};
        } else if (what == "thin barline") {
            page.bitmap.Fill(104, 30, 107, 210);
            box = {102, 80, 108, 160};
        } else if (what == "thick and thin barline") {
            page.bitmap.Fill(104, 30, 114, 210);
            page.bitmap.Fill(119, 30, 122, 210);
        } else if (what.rfind("double barline", 0) == 0) {
            page.bitmap.Fill(104, 30, 107, 210);
            page.bitmap.Fill(112, 30, 115, 210);
        } else if (what == "sharp on the top line") {
            qvtest::DrawSharp(page.bitmap, 100, page.Row(0x88), kSpace);
            box = {100, int16_t(page.Row(0x88) - 32), 120, int16_t(page.Row(0x88) + 32)};
        } else if (what == "sharp on the middle line") {
            qvtest::DrawSharp(page.bitmap, 100, page.Row(0x84), kSpace);
            box = {100, int16_t(page.Row(0x84) - 32), 120, int16_t(page.Row(0x84) + 32)};
        } else {
            const int w = qvtest::DrawFlat(page.bitmap, 100, page.Row(0x84), kSpace);
            box = {100, int16_t(page.Row(0x84) - 20), int16_t(100 + w), int16_t(page.Row(0x84) + 20)};
        }
        CPageRecognizer& r = page.Ready();
        const int guard = r.KeySignatureFinder().DetectTimeSignatureAt(box, page.Span(), page.Stave());
        if (c.guard < 0) EXPECT_NE(guard, 0) << c.what;
        else EXPECT_EQ(guard, c.guard) << c.what;
        EXPECT_EQ(r.TimeSignatureFinder().CheckTimeSignatureShape(box, page.Stave()), c.shape) << c.what;
    }
}

// At the stave start a key sign found more than a space (H / 4) right of the one before it is
// tested for a time signature, and one standing there drops the whole key: two flats (treble),
// the second `apart` pixels right of the first, a time signature `gap` pixels behind the second.
// A single flat is always tested. Inside the stave the key is kept.
TEST(KeySignaturesTest, AKeyRunningIntoATimeSignatureIsDroppedAtTheStaveStart) {
    enum { kNone, kCut, kSixEight };
    struct TCase {
        const char* what;
        int flats, apart, time, gap, mode;
        int key;
    } cases[] = {
        {"cut time against the second flat, 21 apart", 2, 21, kCut, 0, 1, 0},
        {"6/8 behind the second flat, 25 apart", 2, 25, kSixEight, 2, 1, 0},
        {"6/8 behind a single flat", 1, 0, kSixEight, 2, 1, 0},
        {"the flats a space apart", 2, 20, kCut, 0, 1, 0x202},
        {"cut time 4 pixels behind", 2, 25, kCut, 4, 1, 0x202},
        {"6/8 6 pixels behind", 2, 25, kSixEight, 6, 1, 0x202},
        {"no time signature", 2, 25, kNone, 0, 1, 0x202},
        {"inside the stave", 2, 25, kCut, 0, 0, 0x202},
        {"inside the stave, 6/8", 2, 25, kSixEight, 2, 0, 0x202},
    };
    for (const TCase& c : cases) {
        TStavePage page(400, 240);
        qvtest::DrawFlat(page.bitmap, 70, page.Row(0x84), kSpace);
        if (c.flats == 2) qvtest::DrawFlat(page.bitmap, 70 + c.apart, page.Row(0x87), kSpace);
        const int behind = 70 + (c.flats == 2 ? c.apart : 0) + qvtest::FlatWidth(kSpace) + c.gap;
        if (c.time == kCut) qvtest::DrawTimeSymbol(page.bitmap, behind + 19, page.top, true);
        if (c.time == kSixEight) {
            qvtest::DrawTimeNumber(page.bitmap, 6, behind + 14, page.top);
            qvtest::DrawTimeNumber(page.bitmap, 8, behind + 14, page.top + 2 * kSpace);
        }
        CPageRecognizer& r = page.Ready();
        TShortRect rects[8] = {};
        rects[0] = {30, 80, 60, 160};
        EXPECT_EQ(r.KeySignatureFinder().RecognizeKeySignatureOn(c.mode, 1, rects, page.Stave(), page.Span()),
                  c.key)
            << c.what;
    }
}

// Whether a key change is taken, against the key before it.
TEST(KeySignaturesTest, KeyChangeDecisions) {
    struct TCase {
        const char* what;
        int old, r, naturals;
        bool recounted;
        int decision;
    } cases[] = {
        {"more sharps", 0x102, 0x104, 0, false, 1},
        {"sharps after no key", 0, 0x103, 0, false, 1},
        {"fewer sharps: look for naturals first", 0x104, 0x102, 0, false, -1},
        {"fewer sharps and still no naturals", 0x104, 0x102, 0, true, 1},
        {"fewer sharps behind two naturals", 0x104, 0x102, 2, true, 1},
        {"fewer flats without naturals", 0x205, 0x203, 0, true, 1},
        {"flats after sharps without naturals", 0x103, 0x202, 0, false, 1},
        {"sharps after flats without naturals", 0x203, 0x102, 0, false, 1},
        {"fewer flats after more sharps", 0x104, 0x201, 0, false, 1},
        {"flats after sharps, all cancelled", 0x103, 0x202, 3, false, 1},
        {"flats after sharps, some cancelled", 0x103, 0x202, 2, false, 1},
        {"the same key again", 0x103, 0x103, 0, false, 1},
        {"to C: every sharp cancelled", 0x102, 0, 2, false, 1},
        {"to C: naturals short of the old key", 0x103, 0, 2, false, 0},
        {"to C: naturals without a key before", 0, 0, 2, false, 0},
        {"nothing found", 0x103, 0, 0, false, 0},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CKeySignatureFinder::DecideKeyChange(c.old, c.r, c.naturals, c.recounted), c.decision) << c.what;
}

// A key change inside a stave right behind the barline that opens its measure: the barline, within
// a unit left of where the scan starts, closed the flat's window before it opened.
TEST(KeySignaturesTest, AKeyChangeRightBehindTheBarlineIsRead) {
    struct TCase {
        int gap;  // pixels from the barline's right edge to the first flat
        std::vector<TSign> signs;
        int key;
    } cases[] = {{4, {{'b', 0x84}}, 0x201}, {2, {{'b', 0x84}, {'b', 0x87}}, 0x202}, {10, {{'b', 0x84}}, 0x201}};
    for (const TCase& c : cases) {
        TStavePage page(400, 240);
        const int x = 200;  // the barline's right edge, where the measure starts
        page.bitmap.Fill(x - 4, page.Row(0x88), x, page.Row(0x80) + 2);
        DrawSigns(page, x + c.gap, c.signs);
        CPageRecognizer& r = page.Ready();
        TShortRect rects[8] = {};
        rects[0] = {int16_t(x), int16_t(page.Row(0x88)), int16_t(x), int16_t(page.Row(0x80))};
        EXPECT_EQ(r.KeySignatureFinder().RecognizeKeySignatureOn(0, 1, rects, page.Stave(), page.Span()),
                  c.key)
            << c.gap;
        EXPECT_GE(rects[0].left, x) << c.gap;
    }
}

// Two sharps (treble) cancelled by two naturals at a measure start: a key item with count 0 and a
// trash rectangle over the naturals; the measure's key entry is minus the naturals. The column
// analysis' list may hold a segment above the stave between the natural's two strokes, or the two
// strokes joined into one segment (as on a turned page).
TEST(KeySignaturesTest, AChangeToNoKeyCancelsWithNaturals) {
    enum { kStrokes, kAbove, kJoined };
    for (const int list : {kStrokes, kAbove, kJoined}) {
        SCOPED_TRACE(list == kAbove ? "a segment above the stave between the strokes"
                     : list == kJoined ? "the strokes joined"
                                       : "the strokes alone");
        TStavePage page(400, 240);
        const int x = 200;  // the measure starts here
        DrawSigns(page, x + 10, {{'n', 0x88}, {'n', 0x85}});
        CPageRecognizer& r = page.Ready();
        // The column analysis' symbol list: the first natural's two strokes as segments, each
        // followed by its column entry.
        const int y = page.Row(0x88);
        std::vector<int16_t> symbols = {0, 4, 0, 0};
        if (list == kJoined) {
            symbols.insert(symbols.end(), {int16_t(x + 10), 14, 56, int16_t(y), int16_t(x + 10), 14, 80, 120});
        } else {
            symbols.insert(symbols.end(), {int16_t(x + 10), 2, 40, int16_t(y - 8), int16_t(x + 10), 2, 80, 120});
            if (list == kAbove)
                symbols.insert(symbols.end(), {int16_t(x + 20), 4, 12, int16_t(y - 60), int16_t(x + 20), 4, 80, 120});
            symbols.insert(symbols.end(), {int16_t(x + 22), 2, 40, int16_t(y + 8), int16_t(x + 22), 2, 80, 120});
        }
        symbols[0] = int16_t(symbols.size());
        auto frame = std::make_unique<TSignatureFrame>();
        frame->clef[0] = 1;
        frame->key[0] = 0x102;
        EXPECT_EQ(r.KeySignatureFinder().RecognizeKeyChangeOn(0, x, *frame, symbols.data()), 1);
        EXPECT_EQ(frame->key[0], -2);
        CLocContext& context = r.LocContext();
        ASSERT_EQ(context.KeySignatures().GetCount(), 1);
        const auto& item = static_cast<const TLocKeySignData&>(context.KeySignatures().GetItem(0));
        EXPECT_EQ(item.count, 0);
        EXPECT_EQ(item.value, 0);
        ASSERT_EQ(context.Trash().GetCount(), 1);
        const TLocMgrData& trash = context.Trash().GetItem(0);
        EXPECT_EQ(trash.rect[0], x + 10);
        EXPECT_GE(trash.rect[2], x + 35 + 12);
        EXPECT_LE(trash.rect[2], x + 35 + 15);
        EXPECT_EQ(frame->signs[0][8].left, trash.rect[0]) << "the measure's symbols begin after the naturals";
    }
}

// A key change without naturals, the column analysis' list holding the first sign's strokes joined
// into one box: the naturals are looked for by column profiles at the old key's positions, where
// the new key's signs stand, and none is found. The signs are the new key, more or fewer, of the old
// kind or the other.
TEST(KeySignaturesTest, AKeyChangeWithoutNaturalsIsReadPastTheNaturalSearch) {
    struct TCase {
        const char* what;
        int old;
        std::vector<TSign> signs;
        int key, result;
    } cases[] = {
        {"two sharps to three", 0x102, {{'#', 0x88}, {'#', 0x85}, {'#', 0x89}}, 0x103, 1},
        {"one sharp to four", 0x101, {{'#', 0x88}, {'#', 0x85}, {'#', 0x89}, {'#', 0x86}}, 0x104, 1},
        {"two flats to three", 0x202, {{'b', 0x84}, {'b', 0x87}, {'b', 0x83}}, 0x203, 1},
        {"four sharps to two", 0x104, {{'#', 0x88}, {'#', 0x85}}, 0x102, 1},
        {"five flats to three", 0x205, {{'b', 0x84}, {'b', 0x87}, {'b', 0x83}}, 0x203, 1},
        {"three sharps to five flats", 0x103, {{'b', 0x84}, {'b', 0x87}, {'b', 0x83}, {'b', 0x86}, {'b', 0x82}}, 0x205, 1},
        {"three flats to two sharps", 0x203, {{'#', 0x88}, {'#', 0x85}}, 0x102, 1},
        {"two sharps to two flats", 0x102, {{'b', 0x84}, {'b', 0x87}}, 0x202, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TStavePage page(400, 240);
        const int x = 200;  // the measure starts here
        DrawSigns(page, x + 10, c.signs);
        CPageRecognizer& r = page.Ready();
        const std::vector<int16_t> symbols = {12, 4, 0, 0, int16_t(x + 10), 14, 56, int16_t(page.Row(c.signs[0].code)),
                                              int16_t(x + 10), 14, 80, 120};
        auto frame = std::make_unique<TSignatureFrame>();
        frame->clef[0] = 1;
        frame->key[0] = int16_t(c.old);
        EXPECT_EQ(r.KeySignatureFinder().RecognizeKeyChangeOn(0, x, *frame, symbols.data()), c.result);
        EXPECT_EQ(frame->key[0], c.key);
        EXPECT_EQ(r.LocContext().Trash().GetCount(), 0);
        EXPECT_EQ(r.LocContext().KeySignatures().GetCount(), c.result);
    }
}

}  // namespace

namespace {

// A key change at the start of a measure that cancels the old key (treble clef): its naturals set
// as the music font engraves them, 21 pixels apart on lines 3 pixels thick, read through the
// measure's own column analysis, and the new key's flats four pixels after the last natural (a C
// clef's naturals also an octave off its key table, as the key scan reads them). Every count of
// sharps and flats is taken whole: the key entry becomes the new key, or minus the count
// for C, and the trash box covers every natural.
TEST(KeySignaturesTest, AKeyChangeCancelsEveryAccidentalOfTheOldKey) {
    const int sharps[] = {0x88, 0x85, 0x89, 0x86, 0x83, 0x87, 0x84};
    const int flats[] = {0x84, 0x87, 0x83, 0x86, 0x82, 0x85, 0x88};
    // A C clef on the second line: its low flats stand an octave up.
    const int mezzoFlats[] = {0x88, 0x84, 0x87, 0x83, 0x86, 0x82, 0x85};
    struct TCase {
        int old, flatsAfter;
        int clef = 1;
    } cases[] = {{0x101, 0}, {0x102, 0}, {0x103, 0},    {0x107, 0}, {0x201, 0},
                 {0x202, 0}, {0x203, 0}, {0x207, 0},    {0x102, 3}, {0x104, 2},
                 {0x205, 0, 3}};
    for (const TCase& c : cases) {
        const int count = c.old & 0xFF;
        SCOPED_TRACE(std::to_string(count) + ((c.old & 0x200) ? " flats" : " sharps") + " to " +
                     std::to_string(c.flatsAfter) + " flats, clef " + std::to_string(c.clef));
        qvtest::TSignaturePage page(420, 300);
        page.DrawStave(0, 20, 400, 100, 20, 3);
        page.table->records[0].lineThickness = 15;  // the column-ink level of the five lines
        const int start = 40, x0 = start + 12, step = 21;
        for (int i = 0; i < count; ++i) {
            const int code = c.clef == 3 ? mezzoFlats[i] : (c.old & 0x200) ? flats[i] : sharps[i];
            qvtest::DrawEngravedNatural(page.bitmap, x0 + step * i, 181 - (code - 0x80) * 10);
        }
        int x = x0 + step * (count - 1) + 15 + 4;
        for (int i = 0; i < c.flatsAfter; ++i) x += qvtest::DrawFlat(page.bitmap, x, 181 - (flats[i] - 0x80) * 10, 20) + 5;
        page.Ready();
        CPageRecognizer& r = page.recognizer;
        *r.StaveTable() = *page.table;
        r.SelectStave(*r.StaveTable(), 0);
        TBarlineList list{};
        list.Count() = 1;
        list.Word(2) = 1;
        TMeasureBands bands{};
        ASSERT_EQ(r.GetMeasureBands(1, bands, list), 1);
        qvtest::TScratchRows rows(kScratchRowValues);
        ASSERT_EQ(r.AnalyzeMeasureColumns(rows.rows, rows.capacity, bands), 1);
        auto frame = std::make_unique<TSignatureFrame>();
        frame->clef[0] = int16_t(c.clef);
        frame->key[0] = int16_t(c.old);
        EXPECT_EQ(r.KeySignatureFinder().RecognizeKeyChangeOn(0, start, *frame, rows.rows[0]), 1);
        EXPECT_EQ(frame->key[0], c.flatsAfter > 0 ? 0x200 | c.flatsAfter : -count);
        ASSERT_EQ(r.LocContext().Trash().GetCount(), 1);
        const TLocMgrData& trash = r.LocContext().Trash().GetItem(0);
        EXPECT_LE(trash.rect[0], x0 + 1);
        EXPECT_GE(trash.rect[2], x0 + step * (count - 1) + 15);
        EXPECT_LE(trash.rect[2], x0 + step * (count - 1) + 19);
    }
}

// Key changes cut from a clean scan of a MuseScore page, none with cancelling naturals: a change
// between sharps and flats and one to fewer flats are the new key, read through the measure's own
// column analysis, and nothing goes to the trash.
TEST(KeySignaturesTest, EngravedKeyChangesWithoutNaturalsAreTheNewKey) {
    struct TCase {
        const char* what;
        const char* const* cut;
        int rows, start;  // start: the column right of the barline
        int old, key;
    } cases[] = {
        {"three sharps to five flats", qvtest::kThreeSharpsToFiveFlats, int(std::size(qvtest::kThreeSharpsToFiveFlats)), 6,
         0x103, 0x205},
        {"five flats to three", qvtest::kFiveFlatsToThree, int(std::size(qvtest::kFiveFlatsToThree)), 7, 0x205, 0x203},
        {"three flats to two sharps", qvtest::kThreeFlatsToTwoSharps, int(std::size(qvtest::kThreeFlatsToTwoSharps)), 6,
         0x203, 0x102},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        constexpr int kLeft = 100, kTop = 40, kWidth = 360;
        qvtest::TSignaturePage page(kWidth, 220);
        TStaveRecord& stave = page.table->records[0];
        SetStave(stave, 20, kWidth - 20, kTop + 35, 5, 21);
        stave.lineThickness = 9;  // the column ink of the five lines
        page.table->staveCount = 1;
        for (int y = 0; y < c.rows; ++y) {
            const std::string row = c.cut[y];
            // The staff lines run on across the page.
            if (row.find('.') == std::string::npos) page.bitmap.Fill(20, kTop + y, kWidth - 20, kTop + y + 1);
            for (size_t x = 0; x < row.size(); ++x)
                if (row[x] == '#') page.bitmap.Set(kLeft + int(x), kTop + y, true);
        }
        page.Ready();
        CPageRecognizer& r = page.recognizer;
        *r.StaveTable() = *page.table;
        r.SelectStave(*r.StaveTable(), 0);
        TBarlineList list{};
        list.Count() = 1;
        list.Word(2) = 1;
        TMeasureBands bands{};
        ASSERT_EQ(r.GetMeasureBands(1, bands, list), 1);
        qvtest::TScratchRows rows(kScratchRowValues);
        ASSERT_EQ(r.AnalyzeMeasureColumns(rows.rows, rows.capacity, bands), 1);
        auto frame = std::make_unique<TSignatureFrame>();
        frame->clef[0] = 1;
        frame->key[0] = int16_t(c.old);
        EXPECT_EQ(r.KeySignatureFinder().RecognizeKeyChangeOn(0, kLeft + c.start, *frame, rows.rows[0]), 1);
        EXPECT_EQ(frame->key[0], c.key);
        ASSERT_EQ(r.LocContext().KeySignatures().GetCount(), 1);
        const auto& item = static_cast<const TLocKeySignData&>(r.LocContext().KeySignatures().GetItem(0));
        EXPECT_EQ(item.count, c.key & 0xFF);
        EXPECT_EQ(item.flats != 0, (c.key & 0x200) != 0);
        EXPECT_EQ(r.LocContext().Trash().GetCount(), 0);
    }
}

// A flat whose bowl begins a column or two right of the eighth of the stave height that the bowl's
// walk starts at, as the pixels of a turned page fall: the walk starts where the bowl does, up to
// H / 32 columns further (H = 80: columns 10 to 12).
TEST(KeySignaturesTest, AFlatWhoseBowlBeginsLateIsFound) {
    struct TCase {
        int bowl;  // the bowl's right side from the stem's left edge
        bool found;
    };
    for (const TCase& c : {TCase{8, true}, TCase{10, true}, TCase{11, true}, TCase{12, true}, TCase{14, false}}) {
        TStavePage page(300, 240);
        const int x = 100, y = page.Row(0x87);
        // A stem 3 wide from two spaces above the bowl's middle to half a space below it; the bowl's
        // top 2 rows thick, its side a stroke 5 wide, curving back to the stem's foot in a stroke 3
        // wide below a quarter space under the middle.
        page.bitmap.Fill(x, y - 2 * kSpace, x + 3, y + kSpace / 2);
        for (int r = -kSpace / 2; r < kSpace / 2; ++r) {
            const int right = r <= kSpace / 4 ? x + c.bowl + 5 : x + 3 + (c.bowl + 2) * (kSpace / 2 - r) / (kSpace / 4);
            const int stroke = r <= kSpace / 4 ? 5 : 3;
            page.bitmap.Fill(r < -kSpace / 2 + 2 ? x + 3 : std::max(x + 3, right - stroke), y + r, right, y + r + 1);
        }
        CPageRecognizer& r = page.Ready();
        // The window a key scan gives a sign after the one before.
        TShortRect window{int16_t(x - 3), int16_t(page.Row(0x88)), int16_t(x + 27), int16_t(page.Row(0x80))};
        const int score = r.KeySignatureFinder().FindKeyFlatAt(window, 0x87, page.Span(), page.Stave());
        EXPECT_EQ(score > 0, c.found) << c.bowl << ": " << score;
        if (score > 0) EXPECT_EQ(window.left, x) << c.bowl;
        if (score > 0) EXPECT_EQ(window.right, x + c.bowl + 5) << c.bowl;
    }
}

// The end of the sign in front (a C clef's bulb, past its box) in the unit a flat's window is
// widened by on the left: columns falling from the window's edge or a blank column after it, rising
// a row or two where the scan is noisy, the first within an eighth of the stave height (10 rows) of
// the flat's stem (30 rows in the band around the bowl). They are not the stem; a stem standing on
// the window's edge still is, the tallest column there or a little lower than the next flat's stem,
// its bowl not blank.
TEST(KeySignaturesTest, TheSignInFrontIsNoFlatStem) {
    struct TCase {
        const char* what;
        std::vector<int> tail;  // heights of the columns from x 60, centred on the bowl's row
        int flat;               // the flat's stem
        int next = 0;           // the stem of a flat a space lower, its stem through the whole band
    } cases[] = {
        {"no sign in front", {}, 84},
        {"a bulb falling from just under the stem's height", {28, 25, 22, 18, 12}, 84},
        {"a noisy bulb", {28, 25, 26, 18}, 84},
        {"a bulb a column from the edge", {0, 28, 25, 22, 18}, 84},
        {"a low bulb", {14, 11, 8, 6, 6}, 84},
        {"the flat's stem on the window's edge", {}, 60},
        {"the flat's stem on the window's edge, a taller stem behind", {}, 60, 90},
    };
    for (const TCase& c : cases) {
        TStavePage page(300, 240);
        const int y = page.Row(0x83);
        for (size_t i = 0; i < c.tail.size(); ++i) {
            const int h = c.tail[i], x = 60 + int(i);
            page.bitmap.Fill(x, y - h / 2, x + 1, y + h - h / 2);
        }
        qvtest::DrawFlat(page.bitmap, c.flat, y, kSpace);
        if (c.next != 0) qvtest::DrawFlat(page.bitmap, c.next, y + kSpace, kSpace);
        CPageRecognizer& r = page.Ready();
        // The window of the first flat behind an alto clef whose box ends at x 60: a unit further
        // right, a stave height wide.
        TShortRect window{64, int16_t(page.Row(0x88)), 144, int16_t(page.Row(0x80))};
        const int score = r.KeySignatureFinder().FindKeyFlatAt(window, 0x83, page.Span(), page.Stave());
        EXPECT_GT(score, 0) << c.what;
        EXPECT_EQ(window.left, c.flat) << c.what;
    }
}

}  // namespace

// What follows a system's last barline (right edge at x 300) up to the stave's right end: a
// courtesy key that reaches the end, or the room of a measure.
TEST(KeySignaturesTest, OnlyACourtesyKeyReachingTheStaveEndIsCourtesy) {
    struct TCase {
        const char* what;
        std::vector<TSign> signs;
        int room;  // pixels from the last sign's right edge to the stave's end
        bool courtesy;
    } cases[] = {
        {"three sharps to the end", {{'#', 0x88}, {'#', 0x85}, {'#', 0x89}}, 10, true},
        {"two flats to the end", {{'b', 0x84}, {'b', 0x87}}, 8, true},
        {"three sharps, then a measure's room", {{'#', 0x88}, {'#', 0x85}, {'#', 0x89}}, 120, false},
        {"nothing", {}, 60, false},
    };
    for (const TCase& c : cases) {
        const int x = 300;
        const int end = c.signs.empty() ? x : x + 4 + 25 * int(c.signs.size() - 1) + kSpace;
        TStavePage page(end + c.room + 20, 240);
        page.bitmap.Fill(x - 4, page.Row(0x88), x, page.Row(0x80) + 2);
        DrawSigns(page, x + 4, c.signs);
        CPageRecognizer& r = page.Ready();
        EXPECT_EQ(r.KeySignatureFinder().CourtesyOnlyAt(0, x, 1), c.courtesy) << c.what;
    }
}
