#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "recognition/locate/LocContext.h"
#include "recognition/locate/LocExc.h"
#include "recognition/stems/BeamManager.h"
#include "fixtures/recognition/RecognitionTestSupport.h"
#include "tests/recognition/locate/LocTestSupport.h"

namespace {

// Links as (stave, stem, end) triples.
std::vector<TBeamLink> Links(const CLocBeamPage& beam) {
    std::vector<TBeamLink> links;
    for (int32_t i = 0; i < beam.linkCount; ++i) links.push_back(beam.links[i]);
    return links;
}

CLocBeamPage Beam(CLocContext& context, int32_t x1, std::vector<TBeamLink> links) {
    CLocBeamPage beam(&context);
    beam.x1 = x1;
    beam.y1 = 100;
    beam.x2 = x1 + 50;
    beam.y2 = 104;
    for (const TBeamLink& link : links) EXPECT_TRUE(beam.AddStemLink(link.stave, link.stem, link.end));
    return beam;
}

// Stem chords at the given left edges on a stave (right to left, as a stave record keeps them),
// each with one line to the right at its bottom end when `lines`.
void Chords(CLocContext& context, int32_t stave, std::vector<int32_t> lefts, bool lines = true) {
    for (int32_t left : lefts) {
        CLocStem chord(&context);
        chord.stem = LocRect(left, 60, left + 2, 100);
        chord.ends[1].leftCount = chord.ends[1].rightCount = lines ? 1 : 0;
        chord.ends[1].edgeY = 100;
        chord.ends[1].innerLeft = chord.ends[1].innerRight = 106;
        chord.heads[0].Init(130, LocRect(left + 2, 95, left + 14, 105));
        chord.headCount = 1;
        chord.OrderHeads();
        CStaveRecord& record = context.GetStave(stave);
        record.InsertStem(record.Count(), chord);
    }
}

TEST(BeamManagerTest, RemovingAStemRenumbersItsStaveAndDropsEmptyBeams) {
    CLocContext context(nullptr, nullptr, nullptr);
    CLocMgrBeam& beams = context.Beams();
    beams.AddBeam(Beam(context, 10, {{0, 2, 1}, {0, 3, 1}, {0, 5, 1}, {1, 3, 0}}));
    beams.AddBeam(Beam(context, 20, {{0, 3, 0}}));
    beams.AddBeam(Beam(context, 30, {{1, 4, 0}, {1, 6, 0}}));
    beams.RemoveStem(0, 3);
    ASSERT_EQ(beams.GetBeamCount(), 2);
    EXPECT_EQ(Links(beams.GetBeam(0)), (std::vector<TBeamLink>{{0, 2, 1}, {0, 4, 1}, {1, 3, 0}}));
    EXPECT_EQ(beams.GetBeam(0).links[3].stave, -1);
    EXPECT_EQ(beams.GetBeam(0).links[3].stem, -1);
    EXPECT_EQ(Links(beams.GetBeam(1)), (std::vector<TBeamLink>{{1, 4, 0}, {1, 6, 0}}));
}

// After a chord is inserted at index 5: a split (flag 1) moves only the bottom-end link to chord 5
// along with the chord split off below it.
TEST(BeamManagerTest, InsertingAStemShiftsTheLinksBehindIt) {
    struct TCase {
        int32_t split;
        TBeamLink before, after;
    } cases[] = {
        {1, {0, 5, 1}, {0, 6, 1}}, {1, {0, 5, 0}, {0, 5, 0}}, {1, {0, 7, 0}, {0, 8, 0}}, {1, {0, 4, 1}, {0, 4, 1}},
        {1, {1, 5, 1}, {1, 5, 1}}, {0, {0, 5, 1}, {0, 6, 1}}, {0, {0, 5, 0}, {0, 6, 0}}, {0, {0, 4, 0}, {0, 4, 0}},
    };
    for (const TCase& c : cases) {
        CLocContext context(nullptr, nullptr, nullptr);
        context.Beams().AddBeam(Beam(context, 0, {c.before}));
        context.Beams().ShiftStemLinks(0, 5, c.split);
        EXPECT_EQ(Links(context.Beams().GetBeam(0)), std::vector<TBeamLink>{c.after})
            << "flag " << c.split << ", stave " << c.before.stave << " stem " << c.before.stem << " end "
            << c.before.end;
    }
}

TEST(BeamManagerTest, MainStaveHoldsTheMostLinksAndTheSideFollowsTheEnds) {
    struct TCase {
        const char* what;
        std::vector<TBeamLink> links;
        int32_t stave, side;
    } cases[] = {
        {"3 + 3, stave 2 first", {{2, 0, 1}, {3, 0, 1}, {3, 1, 1}, {2, 1, 1}, {2, 2, 1}, {3, 2, 1}}, 2, 1},
        {"3 + 3, stave 3 first", {{3, 0, 1}, {2, 0, 1}, {2, 1, 1}, {3, 1, 1}, {2, 2, 1}, {3, 2, 1}}, 3, 1},
        {"more on the later stave", {{2, 0, 0}, {3, 0, 0}, {3, 1, 0}}, 3, 0},
        {"two top, two bottom", {{0, 0, 0}, {0, 1, 1}, {0, 2, 0}, {0, 3, 1}}, 0, 1},
        {"three top, one bottom", {{0, 0, 0}, {0, 1, 1}, {0, 2, 0}, {0, 3, 0}}, 0, 0},
    };
    for (const TCase& c : cases) {
        CLocContext context(nullptr, nullptr, nullptr);
        const CLocBeamPage beam = Beam(context, 0, c.links);
        int32_t stave = -1, side = -1;
        EXPECT_EQ(beam.GetMainStave(stave, side), c.side) << c.what;
        EXPECT_EQ(stave, c.stave) << c.what;
        EXPECT_EQ(side, c.side) << c.what;
    }
    CLocContext context(nullptr, nullptr, nullptr);
    context.Beams().AddBeam(Beam(context, 0, {}));
    int32_t side = 0;
    EXPECT_THROW(context.Beams().GetBeamMainStave(0, side), CLocExc_NoStemsInBeam);
    EXPECT_EQ(context.Beams().GetBeamMainStave(1, side), -1);
    EXPECT_EQ(context.Beams().GetBeamLinkCount(-1), -1);
    int32_t point[2] = {};
    EXPECT_EQ(context.Beams().GetBeamEnd(0, point), 0);
    EXPECT_EQ(point[0], 50);
    EXPECT_EQ(point[1], 104);
    EXPECT_EQ(context.Beams().GetBeamStart(3, point), -1);
}

TEST(BeamManagerTest, LinksAreBoundedCheckedSortedAndMerged) {
    CLocContext context(nullptr, nullptr, nullptr);
    CLocBeamPage beam(&context);
    for (int32_t i = 0; i < 32; ++i) EXPECT_TRUE(beam.AddStemLink(0, i, 0));
    EXPECT_FALSE(beam.AddStemLink(0, 32, 0));
    EXPECT_EQ(beam.linkCount, 32);
    int32_t stave = 0, stem = 0, end = 0;
    try {
        beam.GetStemLink(32, stave, stem, end);
        ADD_FAILURE() << "link 32 read";
    } catch (const CLocExc_BadNumStem& e) {
        EXPECT_EQ(e.GetNumber(), 32);
    }
    EXPECT_THROW(beam.RemoveLink(-1), CLocExc_BadNumStem);
    EXPECT_THROW(beam.SetStemLink(32, 0, 0, 0), CLocExc_BadNumStem);

    CLocBeamPage sorted = Beam(context, 0, {{1, 2, 0}, {0, 3, 1}, {0, 7, 0}, {1, 9, 1}});
    sorted.SortLinks();
    EXPECT_EQ(Links(sorted), (std::vector<TBeamLink>{{0, 7, 0}, {0, 3, 1}, {1, 9, 1}, {1, 2, 0}}));
    const CLocBeamPage other = Beam(context, 0, {{0, 3, 0}, {2, 1, 1}, {0, 8, 0}});
    sorted.MergeLinks(other);
    EXPECT_EQ(Links(sorted),
              (std::vector<TBeamLink>{{0, 7, 0}, {0, 3, 1}, {1, 9, 1}, {1, 2, 0}, {2, 1, 1}, {0, 8, 0}}));
    EXPECT_TRUE(sorted.HasStemAtEnd(2, 1, 1));
    EXPECT_FALSE(sorted.HasStemAtEnd(2, 1, 0));

    // The manager keeps its beams by their left point.
    CLocMgrBeam& beams = context.Beams();
    for (int32_t x : {30, 10, 20, 10}) beams.AddBeam(Beam(context, x, {{0, x, 0}}));
    std::vector<int32_t> order;
    for (int i = 0; i < beams.GetBeamCount(); ++i) order.push_back(beams.GetBeam(i).links[0].stem);
    EXPECT_EQ(order, (std::vector<int32_t>{10, 10, 20, 30}));
    beams.RemoveAll();
    EXPECT_EQ(beams.GetBeamCount(), 0);
}

// Records the chords' stems too: "stem <x> <duration code> <the beam's number>".
struct TBeamStemEmitter : qvtest::TRecordingEmitter {
    bool AddStem(int, int32_t x, int32_t code, int32_t, bool, CBeamChunkData* beam) override {
        const long number = beam == nullptr ? -1 : long(reinterpret_cast<char*>(beam) - beamData);
        calls.push_back("stem " + std::to_string(x) + " " + std::to_string(code) + " " + std::to_string(number));
        return true;
    }
};

TEST(BeamManagerTest, EmittingWritesBeamsWithTwoOrMoreChordsThatHoldLines) {
    struct TCase {
        const char* what;
        std::vector<int32_t> missingStaves;
        std::vector<std::string> calls;
        int beamsLeft;
    } cases[] = {
        // The beam on stave 5 fails at its first chord; the last one, left with a single chord
        // that holds lines, writes nothing.
        {"every beam",
         {},
         {"stave 0", "beam 100 104", "stem 9 5 0", "stem 39 5 0", "stave 5", "stave 1", "beam 100 104", "stem 199 5 1",
          "stem 239 5 1", "stave 1"},
         3},
        // Only the beam whose stave the builder lacks is skipped; its chords are written later
        // without it.
        {"stave 0 missing",
         {0},
         {"stave 0", "stave 5", "stave 1", "beam 100 104", "stem 199 5 0", "stem 239 5 0", "stave 1"},
         3},
    };
    for (const TCase& c : cases) {
        CLocContext context(nullptr, nullptr, nullptr);
        std::vector<std::string> log;
        context.SetPassLog(&log);
        Chords(context, 0, {40, 10});
        Chords(context, 1, {240, 200, 300});
        context.GetStave(1).GetStem(2).ends[1] = TStemEnd();  // no lines: it leaves its beam
        CLocMgrBeam& beams = context.Beams();
        beams.AddBeam(Beam(context, 10, {{0, 1, 1}, {0, 0, 1}}));
        beams.AddBeam(Beam(context, 100, {{5, 0, 1}, {5, 1, 1}}));  // stave 5 has no record
        beams.AddBeam(Beam(context, 200, {{1, 1, 1}, {1, 0, 1}, {1, 2, 1}}));
        beams.AddBeam(Beam(context, 260, {{1, 2, 1}, {1, 0, 0}}));  // no chord with lines but one
        context.GetStave(1).GetStem(0).ends[0].leftCount = 2;
        TBeamStemEmitter emitter;
        emitter.missingStaves = c.missingStaves;
        beams.EmitAll(emitter, 0);
        EXPECT_EQ(emitter.calls, c.calls) << c.what;
        EXPECT_EQ(beams.GetBeamCount(), c.beamsLeft) << c.what;
        EXPECT_EQ(beams.GetBeamLinkCount(2), 2) << c.what;
        EXPECT_NE(std::find(log.begin(), log.end(), "caught CLocExc_BadNumStave(5)"), log.end()) << c.what;
        EXPECT_EQ(context.GetStave(0).GetStem(0).emitted, c.missingStaves.empty() ? 1 : 0) << c.what;
        // The single chord left of the last beam lost its counts at the linked end only.
        EXPECT_EQ(context.GetStave(1).GetStem(0).ends[0].leftCount, 0) << c.what;
        EXPECT_EQ(context.GetStave(1).GetStem(0).ends[1].leftCount, 1) << c.what;
        if (c.missingStaves.empty()) EXPECT_NE(beams.GetBeam(0).beamData, nullptr);
        else EXPECT_EQ(beams.GetBeam(0).beamData, nullptr);
    }
}

// A beam across three staves: a chord two staves from the main one keeps its own stave (a stem's
// heads reach its neighbouring staves only) and is written there with its value, outside the beam.
TEST(BeamManagerTest, AChordTwoStavesFromTheMainOneIsWrittenOnItsOwnStave) {
    struct TNoteEmitter : TBeamStemEmitter {
        void AddNote(int32_t position, int32_t, int32_t selector, const int32_t*) override {
            calls.push_back("note " + std::to_string(position) + " " + std::to_string(selector));
        }
    };
    struct TCase {
        const char* what;
        std::vector<TBeamLink> links;
        std::vector<std::string> calls;
    } cases[] = {
        {"two on stave 2, one on stave 0",
         {{2, 1, 1}, {0, 0, 1}, {2, 0, 1}},
         {"stave 2", "beam 100 104", "stem 99 5 0", "note 130 0", "stem 139 5 0", "note 130 0", "stave 0",
          "stem 99 5 -1", "note 130 0", "stave 2"}},
        {"one on each of staves 0 and 1: neighbours share the beam",
         {{1, 0, 1}, {0, 0, 1}},
         {"stave 1", "beam 100 104", "stem 99 5 0", "note 130 0", "stem 99 5 0", "note 130 -1"}},
    };
    for (const TCase& c : cases) {
        CLocContext context(nullptr, nullptr, nullptr);
        Chords(context, 0, {100});
        Chords(context, 1, {100});
        Chords(context, 2, {140, 100});
        context.Beams().AddBeam(Beam(context, 100, c.links));
        TNoteEmitter emitter;
        context.Beams().EmitAll(emitter, 0);
        EXPECT_EQ(emitter.calls, c.calls) << c.what;
    }
}

// A group joining chords of the staves above and below a stave (the beam drawn across the middle
// one) is written on the middle stave, which reaches both, so that the chords keep one voice; not
// when the middle stave has a chord of its own under the beam.
TEST(BeamManagerTest, AGroupJoiningStavesTwoApartIsWrittenOnTheStaveBetween) {
    struct TNoteEmitter : TBeamStemEmitter {
        void AddNote(int32_t, int32_t, int32_t selector, const int32_t*) override {
            calls.push_back("note " + std::to_string(selector));
        }
    };
    struct TCase {
        const char* what;
        std::vector<int32_t> middle;  // the chords of stave 1
        std::vector<std::string> calls;
    } cases[] = {
        {"an empty middle stave",
         {},
         {"stave 1", "beam 100 104", "stem 99 5 0", "note 1", "stem 139 5 0", "note 1", "stem 99 5 0", "note -1"}},
        {"a chord of the middle stave past the beam",
         {300},
         {"stave 1", "beam 100 104", "stem 99 5 0", "note 1", "stem 139 5 0", "note 1", "stem 99 5 0", "note -1"}},
        {"a chord of the middle stave under the beam",
         {120},
         {"stave 2", "beam 100 104", "stem 99 5 0", "note 0", "stem 139 5 0", "note 0", "stave 0", "stem 99 5 -1",
          "note 0", "stave 2"}},
    };
    for (const TCase& c : cases) {
        CLocContext context(nullptr, nullptr, nullptr);
        Chords(context, 0, {100});
        Chords(context, 1, c.middle);
        Chords(context, 2, {140, 100});
        context.Beams().AddBeam(Beam(context, 100, {{2, 1, 1}, {2, 0, 1}, {0, 0, 1}}));
        TNoteEmitter emitter;
        context.Beams().EmitAll(emitter, 0);
        EXPECT_EQ(emitter.calls, c.calls) << c.what;
    }
}

// Groups beamed across the same two staves in a row are written on one stave, so that the voice runs
// on, unless the other stave holds a chord of its own between them.
TEST(BeamManagerTest, CrossStaffGroupsInARowKeepToOneStave) {
    struct TNoteEmitter : TBeamStemEmitter {
        void AddNote(int32_t, int32_t, int32_t selector, const int32_t*) override {
            calls.push_back("note " + std::to_string(selector));
        }
    };
    struct TCase {
        const char* what;
        std::vector<int32_t> upper;  // the chords of stave 0, right to left
        std::vector<TBeamLink> first, second;
        std::vector<std::string> calls;
    } cases[] = {
        {"the second group follows the first",
         {340, 300, 100},
         {{1, 1, 1}, {0, 2, 1}},
         {{0, 1, 1}, {1, 0, 1}, {0, 0, 1}},
         {"stave 1", "beam 100 104", "stem 139 5 0", "note 0", "stem 99 5 0", "note -1", "stave 1", "beam 100 104",
          "stem 299 5 1", "note -1", "stem 319 5 1", "note 0", "stem 339 5 1", "note -1"}},
        {"a chord of the upper stave between them",
         {340, 300, 200, 100},
         {{1, 1, 1}, {0, 3, 1}},
         {{0, 1, 1}, {1, 0, 1}, {0, 0, 1}},
         {"stave 1", "beam 100 104", "stem 139 5 0", "note 0", "stem 99 5 0", "note -1", "stave 0", "beam 100 104",
          "stem 299 5 1", "note 0", "stem 319 5 1", "note 1", "stem 339 5 1", "note 0"}},
    };
    for (const TCase& c : cases) {
        CLocContext context(nullptr, nullptr, nullptr);
        Chords(context, 0, c.upper);
        Chords(context, 1, {320, 140});
        context.Beams().AddBeam(Beam(context, 100, c.first));
        context.Beams().AddBeam(Beam(context, 300, c.second));
        TNoteEmitter emitter;
        context.Beams().EmitAll(emitter, 0);
        EXPECT_EQ(emitter.calls, c.calls) << c.what;
    }
}

TEST(BeamManagerTest, PaintsTheBeamBetweenNeighbouringStems) {
    qvtest::TPageBitmap page(80, 160);
    page.Fill(0, 0, 80, 160);
    CSymbolMask mask;
    mask.Bind(page.bits.data(), &page.geometry, nullptr);
    CLocContext context(nullptr, nullptr, nullptr);
    Chords(context, 0, {40, 10});
    context.GetStave(0).Params().SetBeamThickness(9);
    // Listed right to left: painting orders them.
    context.Beams().AddBeam(Beam(context, 10, {{0, 0, 1}, {0, 1, 1}}));
    context.Beams().MarkInMask(mask);
    EXPECT_EQ(Links(context.Beams().GetBeam(0)), (std::vector<TBeamLink>{{0, 1, 1}, {0, 0, 1}}));
    const auto white = [&](int x, int y) {
        const uint8_t byte = page.bits[size_t(page.geometry.height - 1 - y) * page.geometry.stride + size_t(x >> 3)];
        return (byte & (0x80 >> (x & 7))) != 0;
    };
    // From the left stem's right edge to the right stem's left edge, 100 … 106 and 3 rows more.
    for (int y : {97, 103, 108}) EXPECT_TRUE(white(25, y)) << y;
    for (int y : {96, 110}) EXPECT_FALSE(white(25, y)) << y;
    EXPECT_FALSE(white(5, 103));
    EXPECT_FALSE(white(60, 103));
}

}  // namespace
