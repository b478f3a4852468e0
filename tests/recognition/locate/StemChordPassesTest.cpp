#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "recognition/classify/SymbolClassifier.h"
#include "recognition/locate/LocContext.h"
#include "recognition/staves/StaveTable.h"
#include "tests/recognition/locate/LocTestSupport.h"
#include "tests/recognition/stems/HeadTestSupport.h"

namespace {

// Staves of five lines 20 apart (H = 80), level, from x 0 to 1000, and the chords put on them by
// hand: a head is 24 wide and 18 high, left or right of a stem 2 wide.
struct TChordStaves {
    std::unique_ptr<TStaveTable> table = std::make_unique<TStaveTable>();
    uint16_t pageSize[2] = {1200, 1600};
    CLocContext context{nullptr, nullptr, nullptr};
    std::vector<int32_t> tops;

    TChordStaves& Stave(int32_t top) {
        const int i = int(tops.size());
        tops.push_back(top);
        TStaveRecord& r = table->records[i];
        r = TStaveRecord{};
        r.spacing = 20;
        r.lineThickness = 6;
        r.leftX = 0;
        r.rightX = 1000;
        r.sampleCount = 2;
        for (int s = 0; s < 2; ++s) {
            r.samples[s].x = s * 1000;
            r.samples[s].lineCount = 5;
            for (int k = 0; k < 5; ++k) r.samples[s].y[k] = top + 20 * k;
        }
        context.GetStave(i).Params().Set(&r, pageSize, 24, 24, false);
        return *this;
    }
    int32_t RowOf(int stave, int position) const { return tops[size_t(stave)] + (136 - position) * 10; }

    struct THead {
        int position;
        bool left;
        bool hollow = false;
    };
    // A chord with its stem at x from row top to row bottom; up (0) or down (1).
    CLocStem& Chord(int stave, int32_t x, int32_t top, int32_t bottom, int direction, std::vector<THead> heads) {
        CLocStem chord(&context);
        chord.valid = 1;
        chord.stem = chord.firstRect = LocRect(x, top, x + 2, bottom);
        chord.direction = direction;
        for (const THead& h : heads) {
            TNoteHead& head = chord.heads[chord.headCount++];
            const int32_t y = RowOf(stave, h.position);
            head.Init(h.position, h.left ? LocRect(x - 24, y - 9, x, y + 9) : LocRect(x + 2, y - 9, x + 26, y + 9));
            head.left = h.left ? 1 : 0;
            head.filled = h.hollow ? 0 : 1;
        }
        chord.OrderHeads();
        chord.UpdateBounds(1);
        CStaveRecord& record = context.GetStave(stave);
        int32_t j = 0;
        while (j < record.Count() && record.GetStem(j).stem.left > x) ++j;
        record.InsertStem(j, chord);
        return record.GetStem(j);
    }

    // Every stave's chords, right to left: "u|d" then the head positions (h for a hollow head,
    // * when shared), stave by stave separated by " / ".
    std::string Text() {
        std::string text;
        for (int i = 0; i < int(tops.size()); ++i) {
            if (i > 0) text += " / ";
            CStaveRecord& record = context.GetStave(i);
            for (int32_t j = 0; j < record.Count(); ++j) {
                CLocStem& chord = record.GetStem(j);
                if (j > 0) text += " ";
                text += chord.direction == 0 ? "u" : "d";
                if (chord.shared) text += "*";
                for (int k = 0; k < chord.headCount; ++k) {
                    TNoteHead* head = chord.OrderedHead(k);
                    text += (k == 0 ? "" : ",") + std::to_string(head->position) + (head->filled ? "" : "h");
                }
            }
        }
        return text;
    }
};

struct TCase {
    const char* name;
    std::function<void(TChordStaves&)> draw;
    std::function<void(CLocContext&)> pass;
    const char* before;
    const char* after;
};

void Pairs(CLocContext& c) { c.ResolveStemPairs(); }
void Splits(CLocContext& c) { c.SplitChords(); }
void CrossStaff(CLocContext& c) {
    c.ShareCrossStaveStems();
    c.ResolveCrossStaffChords();
}

TEST(StemChordPassesTest, ChordsAreSettledAgainstTheirNeighbours) {
    const TCase cases[] = {
        // Two up chords of equal score claim one head: the left one keeps only its own side.
        {"equal up chords sharing a head",
         [](TChordStaves& p) {
             p.Chord(0, 200, 80, 155, 0, {{131, true}, {132, false}});
             p.Chord(0, 226, 70, 145, 0, {{132, true}});
         },
         Pairs, "u132 u132,131 / ", "u132 u131 / "},
        // The left chord's only head lies on the wrong side of its up stem: the chord goes.
        {"an up chord whose head is the neighbour's",
         [](TChordStaves& p) {
             p.Chord(0, 200, 70, 145, 0, {{132, false}});
             p.Chord(0, 226, 70, 145, 0, {{132, true}});
         },
         Pairs, "u132 u132 / ", "u132 / "},
        // Single heads of opposite stems contest one place: the shorter stem goes.
        {"opposite directions, the shorter stem dropped",
         [](TChordStaves& p) {
             p.Chord(0, 300, 90, 162, 0, {{130, true}});
             p.Chord(0, 274, 148, 215, 1, {{131, false}});
         },
         Pairs, "u130 d131 / ", "u130 / "},
        {"opposite directions, the longer stem kept",
         [](TChordStaves& p) {
             p.Chord(0, 300, 110, 162, 0, {{130, true}});
             p.Chord(0, 274, 148, 225, 1, {{131, false}});
         },
         Pairs, "u130 d131 / ", "d131 / "},
        // Two voices a third apart, the upper voice's head on the up stem: the engraved heads touch,
        // yet each is a note of its own and both stems stay.
        {"two voices a third apart keep both stems",
         [](TChordStaves& p) {
             CLocStem& up = p.Chord(0, 300, 45, 112, 0, {{135, true, true}});
             up.heads[0].rect.bottom += 4;
             up.UpdateBounds(1);
             CLocStem& down = p.Chord(0, 274, 128, 200, 1, {{133, false, true}});
             down.heads[0].rect.top -= 4;
             down.UpdateBounds(1);
         },
         Pairs, "u135h d133h / ", "u135h d133h / "},
        // A sharp of the right chord over the lower part of the left stem: what is left is shorter
        // than three quarters of the stave.
        {"a stem cut by a neighbour's sharp",
         [](TChordStaves& p) {
             CLocStem& right = p.Chord(0, 460, 60, 135, 0, {{134, true}});
             right.heads[0].accidental = 128;
             right.heads[0].accidentalRect = LocRect(392, 140, 414, 190);
             right.UpdateBounds(1);
             p.Chord(0, 400, 90, 162, 0, {{130, true}});
         },
         Pairs, "u134 u130 / ", "u134 / "},
        // The sharp over the tip of a long stem leaves more than three quarters: kept.
        {"a long stem cut at its tip",
         [](TChordStaves& p) {
             CLocStem& right = p.Chord(0, 460, 60, 135, 0, {{134, true}});
             right.heads[0].accidental = 128;
             right.heads[0].accidentalRect = LocRect(392, 30, 414, 60);
             right.UpdateBounds(1);
             p.Chord(0, 400, 40, 162, 0, {{130, true}});
         },
         Pairs, "u134 u130 / ", "u134 u130 / "},
        // A natural touching the head of a down stem on its left: its box takes in that head. The
        // head goes with a bare stroke; a stem with a beam line at its end keeps it.
        {"a head inside a neighbour's natural",
         [](TChordStaves& p) {
             CLocStem& right = p.Chord(0, 460, 60, 135, 0, {{134, true}});
             right.heads[0].accidental = 128;
             right.heads[0].accidentalRect = LocRect(405, 90, 440, 160);
             right.UpdateBounds(1);
             p.Chord(0, 400, 125, 205, 1, {{132, false}});
         },
         Pairs, "u134 d132 / ", "u134 / "},
        {"a beamed head inside a neighbour's natural",
         [](TChordStaves& p) {
             CLocStem& right = p.Chord(0, 460, 60, 135, 0, {{134, true}});
             right.heads[0].accidental = 128;
             right.heads[0].accidentalRect = LocRect(405, 90, 440, 160);
             right.UpdateBounds(1);
             p.Chord(0, 400, 125, 205, 1, {{132, false}}).ends[1].leftCount = 1;
         },
         Pairs, "u134 d132 / ", "u134 d132 / "},
        // An up stem just right of a flagged stem, its head against that stem: part of the flag.
        {"a stem in a neighbour's flag",
         [](TChordStaves& p) {
             p.Chord(0, 310, 95, 125, 0, {{134, true}});
             CLocStem& flagged = p.Chord(0, 300, 90, 162, 0, {{130, true}});
             flagged.freeEndFlags = 1;
             flagged.freeEndRect = LocRect(302, 90, 330, 130);
             flagged.UpdateBounds(1);
         },
         Pairs, "u134 u130 / ", "u130 / "},
        // A hollow head above and a filled one below on one stem line: two voices.
        {"filled and hollow heads split into two voices",
         [](TChordStaves& p) { p.Chord(0, 500, 20, 260, 0, {{136, true, true}, {128, false}}); }, Splits,
         "u136h,128 / ", "u136h d128 / "},
        // Stems in the gap between two staves (lines 100 … 180 and 300 … 380): copied to the stave
        // above, then kept by the stave whose quarter of the gap holds the head.
        {"a shared chord in the upper quarter of the gap",
         [](TChordStaves& p) { p.Chord(1, 600, 195, 290, 1, {{146, false}}); }, CrossStaff, " / d146",
         "d146 / "},
        {"a shared chord in the lower quarter of the gap",
         [](TChordStaves& p) { p.Chord(1, 600, 190, 285, 0, {{138, true}}); }, CrossStaff, " / u138",
         " / u138"},
        // A stem of the lower stave that does not reach the gap's upper half stays alone.
        {"a stem below the middle of the gap is not shared",
         [](TChordStaves& p) { p.Chord(1, 600, 250, 330, 0, {{133, true}}); }, CrossStaff, " / u133",
         " / u133"},
    };
    for (const TCase& c : cases) {
        TChordStaves page;
        page.Stave(100).Stave(300);
        c.draw(page);
        EXPECT_EQ(page.Text(), c.before) << c.name;
        c.pass(page.context);
        EXPECT_EQ(page.Text(), c.after) << c.name;
    }
}

TEST(StemChordPassesTest, FalseStemsAreRemovedAndKeptOnesTrimmedToTheirHeads) {
    const TCase cases[] = {
        {"a lone head just below the tip of an up stem",
         [](TChordStaves& p) { p.Chord(0, 300, 140, 300, 0, {{130, true}}); }, nullptr, "u130 / ", " / "},
        // Lines at its top make it an up stem, whatever side its head is on.
        {"a head on the wrong side of a stem with lines",
         [](TChordStaves& p) { p.Chord(0, 300, 90, 162, 0, {{130, false}}).ends[0].rightCount = 1; }, nullptr,
         "u130 / ", " / "},
        {"a head right of a stem without lines makes it a down stem",
         [](TChordStaves& p) { p.Chord(0, 300, 140, 230, 0, {{130, false}}); }, nullptr, "u130 / ", "d130 / "},
        {"a stem of three eighths of the stave", [](TChordStaves& p) { p.Chord(0, 300, 135, 165, 1, {{130, false}}); },
         nullptr, "d130 / ", " / "},
        {"filled and hollow heads keep the filled",
         [](TChordStaves& p) { p.Chord(0, 300, 60, 162, 0, {{130, true}, {132, true, true}}); }, nullptr,
         "u132h,130 / ", "u130 / "},
        {"a plain quarter", [](TChordStaves& p) { p.Chord(0, 300, 90, 175, 0, {{130, true}}); }, nullptr, "u130 / ",
         "u130 / "},
    };
    for (const TCase& c : cases) {
        TChordStaves page;
        page.Stave(100).Stave(300);
        c.draw(page);
        EXPECT_EQ(page.Text(), c.before) << c.name;
        page.context.RemoveFalseStems();
        EXPECT_EQ(page.Text(), c.after) << c.name;
    }
    // The kept up stem ends at its heads.
    TChordStaves page;
    page.Stave(100);
    page.Chord(0, 300, 90, 175, 0, {{130, true}});
    page.context.RemoveFalseStems();
    EXPECT_EQ(page.context.GetStave(0).GetStem(0).stem.bottom, 169);
}

TEST(StemChordPassesTest, DotsUnderAnotherSymbolAreTrimmed) {
    TChordStaves page;
    page.Stave(100);
    CLocStem& chord = page.Chord(0, 300, 90, 162, 0, {{130, true}, {132, true}});
    chord.heads[0].dots = 1;
    chord.heads[0].dotsRect = LocRect(310, 155, 316, 161);
    chord.heads[1].dots = 1;
    chord.heads[1].dotsRect = LocRect(310, 135, 316, 141);
    chord.UpdateChordDots();
    EXPECT_EQ(chord.dotCount, 1);
    EXPECT_EQ(chord.TrimDotsByRect(LocRect(400, 0, 500, 50)), 0);
    // One head's dot under another symbol: one head with a dot and one without, and a count
    // other than none needs strictly more heads.
    EXPECT_EQ(chord.TrimDotsByRect(LocRect(305, 150, 320, 165)), 1);
    EXPECT_EQ(chord.heads[0].dots, 0);
    EXPECT_EQ(chord.dotCount, 0);
    EXPECT_EQ(chord.TrimDotsByRect(LocRect(305, 130, 320, 145)), 0);
}

TEST(StemChordPassesTest, HeadsOnTheOtherStaveTakeItsOffsetAndPosition) {
    TChordStaves page;
    page.Stave(100).Stave(300);
    // A down stem of the upper stave reaching the lower one: a head on its bottom line (y 180) and
    // one in the lower stave's first space (y 310).
    CLocStem& upper = page.Chord(0, 600, 170, 320, 1, {{128, false}, {115, false}});
    CLocStem& lower = page.Chord(1, 600, 170, 320, 1, {{148, false}, {135, false}});
    upper.shared = lower.shared = 1;
    upper.AssignHeadsToStaves(lower, page.context.GetStave(1).Params(), 0);
    EXPECT_EQ(upper.shared, 0);
    TNoteHead& high = *upper.OrderedHead(0);
    TNoteHead& low = *upper.OrderedHead(1);
    EXPECT_EQ(high.position, 128);
    EXPECT_EQ(high.staveOffset, 0);
    EXPECT_EQ(low.position, 135);
    EXPECT_EQ(low.staveOffset, 1);
}

// The lower voice of a split finds no room in a full stave record: the chord stays whole.
TEST(StemChordPassesTest, ASplitWithoutRoomLeavesTheChordWhole) {
    TChordStaves page;
    page.Stave(100);
    page.Chord(0, 900, 20, 260, 0, {{136, true, true}, {128, false}});
    CStaveRecord& record = page.context.GetStave(0);
    while (record.Count() < CStaveRecord::kStems) record.InsertStem(record.Count(), CLocStem(&page.context));
    std::vector<std::string> log;
    page.context.SetPassLog(&log);
    page.context.SplitChords();
    EXPECT_EQ(record.Count(), CStaveRecord::kStems);
    EXPECT_EQ(record.GetStem(0).headCount, 2);
    EXPECT_EQ(record.GetStem(0).stem, LocRect(900, 20, 902, 260));
    EXPECT_NE(std::find(log.begin(), log.end(), "caught CLocExc_BadNumStem(1)"), log.end());
}

TEST(StemChordPassesTest, ChordsReachingIntoTheGapAreCopiedAndMarked) {
    TChordStaves page;
    page.Stave(100).Stave(300);
    page.Chord(1, 600, 195, 290, 1, {{146, false}});
    page.context.ShareCrossStaveStems();
    ASSERT_EQ(page.context.GetStave(0).Count(), 1);
    EXPECT_EQ(page.context.GetStave(0).GetStem(0).shared, 1);
    EXPECT_EQ(page.context.GetStave(1).GetStem(0).shared, 1);
    EXPECT_EQ(page.context.GetStave(0).GetStem(0).stem, page.context.GetStave(1).GetStem(0).stem);
}

TEST(StemChordPassesTest, OneStaveSkipsTheCrossStaffPass) {
    for (int staves : {1, 2}) {
        TChordStaves page;
        page.Stave(100);
        if (staves == 2) page.Stave(300);
        std::vector<std::string> log;
        page.context.SetPassLog(&log);
        page.context.ResolveStems();
        const bool ran = std::find(log.begin(), log.end(), "ResolveCrossStaffChords") != log.end();
        EXPECT_EQ(ran, staves == 2) << staves;
    }
}

// Counts the stems written.
struct TStemCounter : qvtest::TRecordingEmitter {
    std::vector<int32_t> stems;
    bool AddStem(int, int32_t x, int32_t, int32_t, bool, CBeamChunkData*) override {
        stems.push_back(x);
        return true;
    }
};

TEST(StemChordPassesTest, ChordsWrittenWithTheirBeamAreNotWrittenAgain) {
    TChordStaves page;
    page.Stave(100);
    page.Chord(0, 300, 90, 162, 0, {{130, true}});
    page.Chord(0, 200, 90, 162, 0, {{130, true}}).emitted = 1;
    TStemCounter emitter;
    page.context.EmitStemChords(emitter, 0);
    EXPECT_EQ(emitter.stems, (std::vector<int32_t>{300 - 24}));
    // A stave the builder cannot select writes nothing.
    TStemCounter missing;
    missing.missingStaves = {0};
    page.context.GetStave(0).GetStem(0).emitted = 0;
    page.context.EmitStemChords(missing, 0);
    EXPECT_TRUE(missing.stems.empty());
}

// On a drawn stave (lines 100 … 180, space 20, hollow heads 20 wide) a note whose stem (x 116 … 119,
// rows 108 … 148) and head (around row 150) stand where the grace search left of the next chord
// (bounds from x 130) looks: the search alone takes that stem, but the pass adds no grace note
// while the stave holds it as a chord of its own.
TEST(StemChordPassesTest, ANeighboursStemIsNoGraceNote) {
    qvtest::THeadPage page(260, 320, 100, 20);
    page.Lines();
    page.Box(116, 108, 119, 148);
    page.Head(108, 150, 7, 5, 0);
    page.Box(154, 90, 156, 150);
    page.Head(142, 150, 12, 8, 0);
    page.Build(24, 20);
    // The grace notes the pass adds, with the neighbour on the stave or without it.
    auto graceNotes = [&](bool withNeighbour) {
        CLocContext context(page.image.get(), nullptr, nullptr);
        CStaveParams& params = context.GetStave(0).Params();
        params.Set(&page.stave, page.size, 24, 20, false);
        params.SetTransferBuffer(page.rows.data());
        // A chord of one head left of its stem.
        auto chordOf = [&](const TRect& stem, int32_t position, const TRect& head) {
            CLocStem c(&context);
            c.valid = 1;
            c.stem = c.firstRect = stem;
            c.heads[0].Init(position, head);
            c.heads[0].left = 1;
            c.headCount = 1;
            c.OrderHeads();
            c.UpdateBounds(1);
            return c;
        };
        CLocStem chord = chordOf(LocRect(154, 90, 156, 150), 132, LocRect(130, 142, 154, 158));
        EXPECT_EQ(chord.bounds.left, 130);
        CLocStem neighbour = chordOf(LocRect(116, 108, 119, 148), 131, LocRect(101, 145, 116, 155));

        TSymbolModel yes;
        for (int j = 0; j < kSymbolClassCount; ++j) yes.bias[size_t(j)] = yes.labels[size_t(j)] == '1' ? -1.0 : 0.0;
        TRect rect;
        int32_t position = 0;
        EXPECT_EQ(chord.FindGraceNote(params, rect, position, &yes), 1);
        EXPECT_TRUE(rect.left <= 116 && rect.right >= 119);

        context.GetStave(0).InsertStem(0, chord);
        if (withNeighbour) context.GetStave(0).InsertStem(1, neighbour);
        context.FindGraceNotes();
        return context.GraceNotes().GetCount();
    };
    // The pass's own classifier takes the stem for a grace note when no chord of the stave owns it.
    ASSERT_EQ(graceNotes(false), 1);
    EXPECT_EQ(graceNotes(true), 0);
}

// The tails of a sixteenth's two flags (up stem x 100 … 102 from row 79, flags bending right to
// about x 120 as the painter draws them) hang where the grace search left of the next chord
// (bounds from x 136) looks, as long as a grace stem: the pass adds no grace note while the
// neighbour's flags are counted over them.
TEST(StemChordPassesTest, ANeighboursFlagTailIsNoGraceNote) {
    qvtest::THeadPage page(260, 320, 100, 20);
    page.Lines();
    page.Box(100, 79, 102, 152);
    page.Head(90, 152, 12, 8, 0);
    for (int start : {80, 98})
        for (int r = 0; r < 48; ++r) {
            const int left = r < 12 ? 102 : 103 + std::min(int(0.7 * (r - 12)), 13);
            const int right = r < 12 ? 103 + (2 * r) / 3 : left + 6;
            page.Box(left, start + r, right, start + r + 1);
        }
    page.Box(160, 90, 162, 150);
    page.Head(148, 150, 12, 8, 0);
    page.Build(24, 20);
    auto graceNotes = [&](bool flagsCounted) {
        CLocContext context(page.image.get(), nullptr, nullptr);
        CStaveParams& params = context.GetStave(0).Params();
        params.Set(&page.stave, page.size, 24, 20, false);
        params.SetTransferBuffer(page.rows.data());
        auto chordOf = [&](const TRect& stem, int32_t position, const TRect& head) {
            CLocStem c(&context);
            c.valid = 1;
            c.stem = c.firstRect = stem;
            c.heads[0].Init(position, head);
            c.heads[0].left = 1;
            c.headCount = 1;
            c.OrderHeads();
            return c;
        };
        CLocStem chord = chordOf(LocRect(160, 90, 162, 150), 132, LocRect(136, 142, 160, 158));
        chord.UpdateBounds(1);
        CLocStem sixteenth = chordOf(LocRect(100, 79, 102, 152), 132, LocRect(78, 144, 100, 160));
        if (flagsCounted) {
            sixteenth.freeEndFlags = 2;
            sixteenth.freeEndRect = LocRect(102, 79, 122, 146);
        }
        sixteenth.UpdateBounds(1);
        context.GetStave(0).InsertStem(0, chord);
        context.GetStave(0).InsertStem(1, sixteenth);
        context.FindGraceNotes();
        return context.GraceNotes().GetCount();
    };
    // The pass's own classifier takes the tails for a grace note when no chord counts them.
    ASSERT_EQ(graceNotes(false), 1);
    EXPECT_EQ(graceNotes(true), 0);
}

}  // namespace
