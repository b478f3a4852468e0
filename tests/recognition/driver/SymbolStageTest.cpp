/*
 * Checks the symbol stage of the page recognizer: the order of its passes, its progress steps, and
 * how it deals with cancelling, exceptions and odd staves. Most tests build a fixture, install a
 * probe that is called with the name of each pass, and plant results or inspect the context from
 * there, since the context is empty again once the run ends. Afterwards they compare the log, the
 * step counts and the clefs in the score. The last three tests call the measure start and head
 * width helpers directly, without a page.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "fixtures/recognition/signatures/EngravedClefChange.h"
#include "recognition/locate/LocExc.h"
#include "tests/recognition/driver/StageTestSupport.h"

namespace {

using qvtest::TStageFixture;
using TLog = std::vector<std::string>;

bool Has(const TLog& log, const std::string& entry) { return std::find(log.begin(), log.end(), entry) != log.end(); }

// The log with runs of one entry written once.
TLog Runs(const TLog& log) {
    // Merges neighbours only: A A B A becomes A B A, so a pass that comes back later is still
    // listed again. Calls for several staves in a row count as one entry.
    TLog runs;
    for (const std::string& entry : log)
        if (runs.empty() || runs.back() != entry) runs.push_back(entry);
    return runs;
}

TEST(SymbolStageTest, PassesRunInOrderWithFifteenSteps) {
    for (const bool text : {false, true}) {
        // Three staves at two per system give a full system and one with a single stave, so the
        // expected log shows both the per-stave and the per-system repeats.
        TStageFixture f(3, 2);
        IPropertiesOwner settings;
        settings.CreateInternalSettings(false);
        settings.AddBool(kOptionText, false, text);
        f.recognizer.SetSettings(&settings);
        EXPECT_EQ(f.Run(), 1);
        TLog expected = {"RecognizeStaveClef", "RecognizeKeySignature", "RecognizeTimeSignatures",
                         // a stave without barlines is one measure up to its right end; then the
                         // chord diagrams above the stave
                         "RecognizeMeasureClef", "FindChordDiagrams", "GetStaveBands", "RecognizeMeasureClef",
                         "FindChordDiagrams", "GetStaveBands", "RecognizeMeasureClef", "FindChordDiagrams",
                         // its bands (one entry with those of the first system's stave), the bands of
                         // each system's first stave
                         "GetStaveBands", "CollectStaveStrokes", "GetStaveBands", "CollectStaveStrokes",
                         "ScanFreeSymbols",
                         // per stave: measures with their stems, multi-measure rests
                         "GetMeasureBands", "PrepareStaveScan", "CMultiMeasureRestFinder::Bind", "GetMeasureBands",
                         "PrepareStaveScan", "CMultiMeasureRestFinder::Bind", "GetMeasureBands",
                         "PrepareStaveScan", "CMultiMeasureRestFinder::Bind",
                         "ShareCrossStaveStems", "DetectStemEnds", "FindBeams", "RecognizeNoteHeads", "ResolveStems",
                         "RemoveHeadlessStems", "SplitChords", "ResolveStemPairs", "ResolveCrossStaffChords",
                         "CountMinorityBeamLines", "RemoveFalseStems", "FindGraceNotes", "ReadTablature",
                         "FindStaffText", "MarkRecognized", "RescanFreeSymbols", "FindLongSymbols",
                         "CLongSymbols::Find", "DropMarksInWords", "EmitToScore", "EmitStemChords",
                         "EmitArpeggios", "CLongSymbols::EmitToScore", "EmitStaffText", "EmitTabNotes",
                         "CTextRecognizer::EmitText", "EmitGuitarChords"};
        // Page text is read before any symbol pass, so its entry leads the log; the rest of the
        // order is the same with and without text.
        if (text) expected.insert(expected.begin(), "CTextRecognizer::RecognizePage");
        EXPECT_EQ(Runs(f.log), expected) << text;
        // With text the staff text finder steps through the three staves in a range of its own.
        EXPECT_EQ(f.progress.ranges, text ? std::vector<int32_t>({15, 3}) : std::vector<int32_t>({15})) << text;
        EXPECT_EQ(f.progress.steps, text ? 15 + 3 : 15);
        EXPECT_EQ(f.progress.closed, f.progress.opened);
        // The run must release its staves from the context, or a next page would start with those
        // of this one.
        EXPECT_EQ(f.recognizer.LocContext().CountStaves(), 0);
    }
}

// With no staves the run returns 0 before it opens a progress range or allocates staves in the
// context.
TEST(SymbolStageTest, APageWithoutStavesDoesNothing) {
    TStageFixture f(0, 1);
    EXPECT_EQ(f.Run(), 0);
    EXPECT_TRUE(f.log.empty());
    EXPECT_EQ(f.progress.opened, 0);
    EXPECT_EQ(f.recognizer.LocContext().AllocatedStaves(), 0);
    EXPECT_EQ(f.ClefChunks(), 0);
}

TEST(SymbolStageTest, LocatedSymbolsReachTheScoreOnlyWhenThePageEnds) {
    for (const bool cancel : {false, true}) {
        TStageFixture f(2, 2);
        // The clef is planted in the same pass that raises the cancel flag, so in the cancelled
        // run a located symbol is waiting when the stage gives up. It must be dropped, not
        // written: the score stays without clefs and the context list ends empty in both runs.
        f.recognizer.LocContext().SetPassProbe([&](const std::string& name) {
            if (name != "ScanFreeSymbols") return;
            f.AddClef(0);
            f.progress.cancel = cancel;
        });
        EXPECT_EQ(f.Run(), cancel ? 0 : 1);
        EXPECT_EQ(Has(f.log, "ShareCrossStaveStems"), !cancel);
        EXPECT_EQ(Has(f.log, "EmitToScore"), !cancel);
        EXPECT_EQ(f.ClefChunks(), cancel ? 0 : 1);
        // The cancelled run stops after 7 of its 15 steps, yet must still close the range it
        // opened.
        EXPECT_EQ(f.progress.steps, cancel ? 7 : 15);
        EXPECT_EQ(f.progress.closed, 1);
        EXPECT_EQ(f.recognizer.LocContext().Clefs().GetCount(), 0);
        EXPECT_EQ(f.recognizer.LocContext().CountStaves(), 0);
    }
}

// Whatever a stand-in pass throws ends that pass only: the page completes with the other items.
TEST(SymbolStageTest, NoLocalizerExceptionEndsThePage) {
    const std::vector<std::function<void()>> kinds = {
        [] { throw CLocExc(); },
        [] { throw CLocExc_BadNum(7); },
        [] { throw CLocExc_BadNumStem(256); },
        [] { throw CLocExc_NoEmptyStem(); },
        [] { throw CLocExc_BadStaveParams(); },
        [] { throw CLocExc_BadStaveParamsTrBufNum(11); },
        [] { throw CLocExc_BadStaveParamsTrBuf(); },
        [] { throw CLocExc_BadStaveParamsCut(); },
        [] { throw CLocExc_NoStemsInBeam(); },
        [] { throw CLocExc_BadNumStave(64); },
        [] { throw CLocExc_NoMemory(); },
        [] { throw CLocExc_BadNumNote(16); },
        [] { throw CLocExc_NoEmptyNote(); },
        [] { throw CLocExc_NoTakenNote(); },
        [] { throw CLocExc_NoEmptyNoteTry(); },
        [] { throw CLocExc_NotRecognizedBeam(); },
        [] { throw CLocExc_BadRect(1, 2, 3, 4); },
    };
    const std::vector<std::string> passes = {
        "RecognizeStaveClef", "RecognizeKeySignature", "RecognizeTimeSignatures", "GetMeasureBands",
        "GetStaveBands", "ScanFreeSymbols", "CMultiMeasureRestFinder::Bind", "ShareCrossStaveStems",
        "DetectStemEnds", "FindBeams", "RecognizeNoteHeads", "ResolveStems", "RemoveHeadlessStems", "SplitChords",
        "ResolveStemPairs", "ResolveCrossStaffChords", "CountMinorityBeamLines", "RemoveFalseStems",
        "FindGraceNotes", "ReadTablature", "FindStaffText", "MarkRecognized", "RescanFreeSymbols",
        "FindLongSymbols", "CLongSymbols::Find", "DropMarksInWords", "EmitStemChords", "EmitArpeggios",
        "CLongSymbols::EmitToScore", "EmitStaffText", "EmitTabNotes", "CTextRecognizer::EmitText",
        "EmitGuitarChords"};
    // One page, recognized once for every pass, each time with another kind.
    TStageFixture f(2, 2);
    for (size_t p = 0; p < passes.size(); ++p) {
        {
            // There are 33 passes and 17 kinds, so the kinds wrap around and each is used at least
            // once. For example p = 20 gives k = 3: FindStaffText throws CLocExc_NoEmptyStem.
            const size_t k = p % kinds.size();
            f.log.clear();
            // The fixture is shared by all rounds, so log and progress are reset here. The score
            // is not: its clefs add up, which is why the count before the run is taken and the
            // check below asks for one more.
            f.progress = {};
            const int clefs = f.ClefChunks();
            std::string text;
            // Throws the kind once outside the recognizer to learn its text, which the log must
            // repeat after "caught ". Each kind has to derive from CLocExc, or it would escape
            // this handler and end the test.
            try {
                kinds[k]();
            } catch (const CLocExc& e) {
                text = e.GetText();
            }
            f.recognizer.LocContext().SetPassProbe([&](const std::string& name) {
                // The clef is added before the throw, so it is there even in the round where
                // ScanFreeSymbols itself fails.
                if (name == "ScanFreeSymbols") f.AddClef(1);
                if (name == passes[p]) kinds[k]();
            });
            EXPECT_EQ(f.Run(), 1) << passes[p] << " " << text;
            EXPECT_TRUE(Has(f.log, "caught " + text)) << passes[p] << " " << text;
            // Shows that the run got to its last pass. In the final round that pass is the one
            // that throws, and its name must be in the log all the same.
            EXPECT_TRUE(Has(f.log, "EmitGuitarChords")) << passes[p];
            EXPECT_EQ(f.ClefChunks(), clefs + 1) << passes[p] << " " << text;
            EXPECT_EQ(f.progress.steps, 15) << passes[p];
        }
    }
}

TEST(SymbolStageTest, StavesWithOneLineSampleAreSkipped) {
    TStageFixture f(3, 3);
    // One sample gives no line to follow across the page. The stave keeps its place in the context
    // with invalid parameters, so stave 2 is still found at index 2 and the count stays 3.
    f.table.records[1].sampleCount = 1;
    bool checked = false;
    f.recognizer.LocContext().SetPassProbe([&](const std::string& name) {
        if (name != "ShareCrossStaveStems") return;
        CLocContext& context = f.recognizer.LocContext();
        EXPECT_EQ(context.CountStaves(), 3);
        EXPECT_TRUE(context.GetStave(0).Params().IsValid());
        EXPECT_FALSE(context.GetStave(1).Params().IsValid());
        EXPECT_TRUE(context.GetStave(2).Params().IsValid());
        // Four gaps of 20 pixels between five lines.
        EXPECT_EQ(context.GetStave(2).Params().Height(), 80);
        checked = true;
    });
    EXPECT_EQ(f.Run(), 1);
    // The expectations above sit in the probe; without this flag the test would pass even if the
    // probe never reached them.
    EXPECT_TRUE(checked);
    EXPECT_TRUE(Has(f.log, "stave 1 skipped: fewer than two line samples"));
}

// The frames of the measure columns: codes carried from the stave start, the key being the latest
// nonzero one (0 when negative), a key change refused from column 2 on clears the key and time, and
// only a five-line stave is searched for a clef change. Stave 1 has six lines.
TEST(SymbolStageTest, FramesCarryTheSignaturesAcrossTheColumns) {
    TStageFixture f(2, 2);
    SetStave(f.table.records[1], 50, 550, 160, 6, 20);
    for (int k = 0; k < 2; ++k) {
        TBarlineList& list = f.recognizer.Barlines()->lists[k];
        // The count includes slot 0, which holds no barline here: 4 means records 1 to 3.
        list.Count() = 4;
        list.Word(2) = 1;
        const int xs[] = {60, 250, 400};
        for (int j = 1; j < 4; ++j)
            list.records[j] = {int16_t(xs[j - 1]), int16_t(40 + 120 * k), int16_t(xs[j - 1] + 3), int16_t(120 + 120 * k), 2};
    }
    bool filled = false;
    bool checked = false;
    f.recognizer.LocContext().SetPassProbe([&](const std::string& name) {
        TSignatureFrame* frames = f.recognizer.Frames();
        // The pass can be entered more than once, and the flag limits the planting to the first
        // time. Frame 0 holds the signatures at the stave starts, from which the columns take
        // theirs.
        if (name == "RecognizeTimeSignatures" && !filled) {
            // What the clef, key and time recognizers would have found at the stave starts.
            filled = true;
            const int16_t keys[2] = {0x103, -1};
            for (int k = 0; k < 2; ++k) {
                frames[0].clef[k] = int16_t(k + 1);
                frames[0].key[k] = keys[k];
                frames[0].time[k] = TTimeCode::Common();
                // Slot 8 is the time signature. Its right edge, 120, replaces the right edge 63 of
                // the first barline record as the start of the first measure.
                frames[0].signs[k][8] = {100, 40, 120, 120};
            }
        }
        if (name != "ScanFreeSymbols") return;
        checked = true;
        ASSERT_EQ(f.recognizer.FrameCount(), 4 + 3);
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(f.recognizer.Barlines()->lists[k].records[1].right, 120);  // the signatures' end
            EXPECT_EQ(f.recognizer.Barlines()->lists[k].Word(3), 2);             // the line at 60 opens the stave
            for (int m = 1; m <= 4; ++m) {
                const TSignatureFrame& frame = frames[m];
                EXPECT_EQ(frame.clef[k], k + 1) << k << " " << m;
                EXPECT_EQ(frame.key[k], m == 1 && k == 0 ? 0x103 : 0) << k << " " << m;
                EXPECT_EQ(frame.time[k], m == 1 ? TTimeCode::Common() : TTimeCode()) << k << " " << m;
            }
            // Column 1 starts at the signatures' end, columns 2 and 3 at the right edges of the
            // barlines, 250 + 3 and 400 + 3, and column 4 at the stave's right end, 550.
            const int starts[] = {120, 253, 403, 550};
            for (int m = 1; m <= 4; ++m) {
                EXPECT_EQ(frames[m].signs[k][0].left, starts[m - 1]) << k << " " << m;
                EXPECT_EQ(frames[m].signs[k][0].right, starts[m - 1] + f.recognizer.SmallUnit()) << k << " " << m;
            }
        }
    });
    EXPECT_EQ(f.Run(), 1);
    EXPECT_TRUE(checked);
    // Columns 2 to 4: a key change is looked for on both staves, a clef change on the five-line one.
    EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "RecognizeKeyChange"), 6);
    EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "RecognizeMeasureClef"), 3);
}

// A treble clef right behind the key change that opens a bass stave's second measure, the last sharp
// touching it (cut from a clean scan), is found as a clef change.
TEST(SymbolStageTest, AClefChangeTouchingTheKeyChangeBeforeItIsFound) {
    TStageFixture f(1, 1);
    constexpr int kLeft = 240, kTop = 20;
    const auto& cut = qvtest::kTwoSharpsThenTrebleClef;
    SetStave(f.table.records[0], 50, 550, kTop + 19, 5, 21);
    f.table.records[0].lineThickness = 2;
    for (int y = 0; y < int(std::size(cut)); ++y) {
        const std::string row = cut[y];
        // A row of the cut without a blank pixel is part of a stave line. It is drawn from 50 to
        // 550, so that the lines run on at both sides of the cut.
        if (row.find('.') == std::string::npos) f.bitmap.Fill(50, kTop + y, 550, kTop + y + 1);
        for (size_t x = 0; x < row.size(); ++x)
            if (row[x] == '#') f.bitmap.Set(kLeft + int(x), kTop + y, true);
    }
    const int xs[] = {50, kLeft + 7, 470};
    // Draws the first and last barline only; the middle one, at 247, lies inside the pasted cut.
    for (int x : {xs[0], xs[2]}) f.bitmap.Fill(x, kTop + 19, x + 3, kTop + 104);
    // The constructor built the page lists from the bitmap while it was still blank, so they have
    // to be built again after drawing.
    f.recognizer.BuildPageLists(f.bitmap.bits.data());
    *f.recognizer.StaveTable() = f.table;  // the key change reads its lines there
    TBarlineList& list = f.recognizer.Barlines()->lists[0];
    list.Count() = 4;
    list.Word(2) = 1;
    for (int j = 1; j < 4; ++j)
        list.records[j] = {int16_t(xs[j - 1]), int16_t(kTop + 19), int16_t(xs[j - 1] + 3), int16_t(kTop + 103),
                           kBarlineThin};
    bool filled = false, checked = false;
    f.recognizer.LocContext().SetPassProbe([&](const std::string& name) {
        TSignatureFrame* frames = f.recognizer.Frames();
        if (name == "RecognizeTimeSignatures" && !filled) {
            filled = true;
            frames[0].clef[0] = 2;  // the bass clef opening the stave
        }
        if (name != "ScanFreeSymbols") return;
        checked = true;
        // The low byte is the number of signs, the high byte their kind: 0x102 is the two sharps
        // of the cut, as 0x203 is three flats in the test below.
        EXPECT_EQ(frames[2].key[0], 0x102);  // read at the barline that closes column 2
        EXPECT_EQ(frames[3].clef[0], 1);
        const CLocMgrClef& clefs = f.recognizer.LocContext().Clefs();
        int inner = 0;
        for (int i = 0; i < clefs.GetCount(); ++i) {
            // Other clefs in the list, such as one at the stave start, do not count. The single
            // match must lie between x 298 and 350, behind the sharps.
            if (clefs.GetItem(i).value != 129) continue;
            ++inner;
            EXPECT_GE(clefs.GetItem(i).rect[0], kLeft + 58);
            EXPECT_LE(clefs.GetItem(i).rect[2], kLeft + 110);
        }
        EXPECT_EQ(inner, 1);
    });
    EXPECT_EQ(f.Run(), 1);
    EXPECT_TRUE(checked);
}

// Each system gets one common start, the largest right edge among the signs of its staves. In
// system {0, 1} the time signature at 210 beats the clefs at 180 and 120, so both staves start at
// 210.
TEST(SymbolStageTest, FirstMeasuresStartBehindTheWidestSignatureOfTheirSystem) {
    auto frame = std::make_unique<TSignatureFrame>();
    *frame = {};
    frame->signs[0][0].right = 180;  // clef only
    frame->signs[1][0].right = 120;
    frame->signs[1][8].right = 210;  // time signature
    frame->key[2] = 0x203;           // three flats
    frame->signs[2][0].right = 100;
    // Key signs occupy the slots after the clef, so the third flat is in slot 3. Its edge at 150
    // lies beyond the clef's 100 and decides the start of this system.
    frame->signs[2][3].right = 150;
    // The negative edge must be ignored; taken by its size it would still lose to 150, but it must
    // not count as a sign.
    frame->signs[2][8].right = -140;  // a marker, not a time signature
    auto barlines = std::make_unique<TBarlineTable>();
    barlines->Clear();
    SetFirstMeasureStarts(*frame, {{0, 1}, {2}}, *barlines);
    EXPECT_EQ(barlines->lists[0].records[1].right, 210);
    EXPECT_EQ(barlines->lists[1].records[1].right, 210);
    EXPECT_EQ(barlines->lists[2].records[1].right, 150);
}

TEST(SymbolStageTest, FirstMeasureIndexFollowsTheFirstBarline) {
    TStaveRecord stave{};
    SetStave(stave, 100, 900, 40, 5, 20);
    struct TCase {
        int barlineX;  // 0: no barline
        int first;
    } cases[] = {{120, 2}, {110, 2}, {121, 1}, {400, 1}, {0, 1}};
    for (const TCase& c : cases) {
        TBarlineList list{};
        // A count of 1 covers slot 0 alone, which means no barlines.
        list.Count() = 1;
        if (c.barlineX != 0) {
            list.Count() = 2;
            list.records[1] = {int16_t(c.barlineX), 40, int16_t(c.barlineX + 3), 120, kBarlineThin};
        }
        EXPECT_EQ(FirstMeasureIndex(stave, list), c.first) << c.barlineX;
    }
}

TEST(SymbolStageTest, HeadWidthSeeds) {
    struct TCase {
        int lines, spacing;
        int filled, hollow;
    } cases[] = {
        {5, 20, ((80 + 16) >> 5) + ((80 + 2) >> 2), ((80 + 8) >> 4) + ((80 + 2) >> 2)},  // 23, 25
        {1, 20, 20 + 10, 20 + 5},
        {2, 15, 15 + 8, 15 + 4},
    };
    for (const TCase& c : cases) {
        TStaveRecord stave{};
        SetStave(stave, 100, 900, 40, c.lines, c.spacing);
        int filled = 0, hollow = 0;
        HeadWidthSeeds(stave, filled, hollow);
        EXPECT_EQ(filled, c.filled) << c.lines;
        EXPECT_EQ(hollow, c.hollow) << c.lines;
    }
}

}  // namespace
