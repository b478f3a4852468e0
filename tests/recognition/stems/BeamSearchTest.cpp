#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "recognition/locate/LocContext.h"
#include "recognition/locate/LocExc.h"
#include "recognition/locate/StaveParams.h"
#include "recognition/stems/BeamManager.h"
#include "recognition/stems/LocStem.h"
#include "tests/recognition/stems/StemTestSupport.h"

namespace {

using qvtest::TPageBitmap;
using qvtest::TStemPage;

// A band from (x1, y1) to (x2, y2), `t` rows below its upper edge.
TStrokeTracer Band(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t t = 5, CLocContext* context = nullptr) {
    TStrokeTracer band(context);
    band.found = 1;
    band.x1 = x1, band.y1 = y1, band.x2 = x2, band.y2 = y2;
    band.thickness = t;
    band.lineCount = 1;
    band.slope = x2 != x1 ? double(y2 - y1) / double(x2 - x1) : 0.0;
    return band;
}

std::vector<TBeamLink> SearchedLinks(const CLocBeamPage& beam) {
    std::vector<TBeamLink> links;
    for (int32_t i = 0; i < beam.linkCount; ++i) links.push_back(beam.links[i]);
    return links;
}

// A 400 × 300 page with staves whose lines are listed, not drawn: the first from row 60, 10
// apart (H 40, line value 5, so a beam estimate of 5, a join tolerance of 6 and a crossing
// tolerance of 10). Stems are added as chords with the end strokes a case gives them.
struct TBeamPage {
    TStemPage page{400, 300};
    std::unique_ptr<CLocContext> context;
    uint16_t pageSize[2] = {400, 300};
    std::vector<int16_t> rows = std::vector<int16_t>(11 * 3000);
    int16_t* rowTable[11] = {};

    explicit TBeamPage(const std::function<void(TPageBitmap&)>& draw, std::vector<int> spacings = {10},
                       bool transferRows = true) {
        int top = 60;
        for (int spacing : spacings) {
            page.AddStave(top, spacing, 0, 400, false, 5, 5);
            top += 4 * spacing + 60;
        }
        if (draw) draw(page.page);
        page.Build();
        context = std::make_unique<CLocContext>(page.image.get(), nullptr, nullptr);
        for (int r = 0; r < 11; ++r) rowTable[r] = rows.data() + 3000 * r;
        for (size_t s = 0; s < spacings.size(); ++s) {
            CStaveParams& params = context->GetStave(int32_t(s)).Params();
            params.Set(&page.table->records[s], pageSize, 12, 14, false);
            if (transferRows && s == 0) params.SetTransferBuffer(rowTable);
            if (s > 0) params.SetTransferBuffer(rowTable);
        }
    }
    // A stem [left, left + 2) × [top, bottom) on the stave, with its end strokes; its index.
    int32_t Stem(int32_t stave, int32_t left, int32_t top, int32_t bottom, const TStrokeTracer* topBand = nullptr,
                 const TStrokeTracer* bottomBand = nullptr) {
        CLocStem chord(context.get());
        chord.stem = chord.firstRect = LocRect(left, top, left + 2, bottom);
        if (topBand) chord.tracers[0] = *topBand;
        if (bottomBand) chord.tracers[1] = *bottomBand;
        chord.tracers[0].context = chord.tracers[1].context = context.get();
        CStaveRecord& record = context->GetStave(stave);
        int32_t at = 0;
        while (at < record.Count() && record.GetStem(at).stem.left > left) ++at;
        record.InsertStem(at, chord);
        return at;
    }
    CLocMgrBeam& Beams() { return context->Beams(); }
    CStaveParams& Params(int32_t stave = 0) { return context->GetStave(stave).Params(); }
};

// A band's rows: its two points alone without a reach, also its line beyond them with one. The
// band's fitted slope (0.4 where its points give 0.25) puts the line 3 rows below y2 at x2.
TEST(BeamSearchTest, ABandsRowsAreItsPointsAndWithAReachItsLineBeyond) {
    TStrokeTracer band = Band(100, 50, 120, 55, 5);
    band.slope = 0.4;
    struct TCase {
        int32_t reach, thickness, top, bottom;
    } cases[] = {{0, 5, 50, 60}, {0, -5, 45, 55}, {10, 5, 47, 67}};
    for (const TCase& c : cases) {
        band.thickness = c.thickness;
        int32_t top = 0, bottom = 0;
        band.Rows(c.reach, top, bottom);
        EXPECT_EQ(top, c.top) << c.reach << " " << c.thickness;
        EXPECT_EQ(bottom, c.bottom) << c.reach << " " << c.thickness;
    }
}

TEST(BeamSearchTest, WithoutStemEndStrokesNothingChanges) {
    // Ink of a beam across two stems, but no strokes traced at their ends.
    TBeamPage p([](TPageBitmap& b) { b.Fill(100, 50, 162, 55); }, {10, 10});
    p.Stem(0, 100, 50, 150);
    p.Stem(0, 160, 50, 150);
    p.Params(0).AddBeamThicknessSample(7, 1);
    std::vector<std::string> log;
    p.context->SetPassLog(&log);
    p.Beams().FindBeams();
    EXPECT_EQ(log, std::vector<std::string>{"FindBeams"});
    EXPECT_EQ(p.Beams().GetBeamCount(), 0);
    // No thickness equalized, no stem moved.
    EXPECT_EQ(p.Params(0).BeamThickness(), 7);
    EXPECT_EQ(p.Params(1).BeamThickness(), 5);
    EXPECT_EQ(p.context->GetStem(0, 0).stem.top, 50);
}

// Band A (x 100 … 130, row 100, 5 rows) takes band B when the two are one beam.
TEST(BeamSearchTest, BandsJoinWhenTheyContinueEachOther) {
    // Short bands fail on the slope alone: A ends at 104, B runs (102, 100) to (106, 104).
    const auto steep = [](double slope) {
        TStrokeTracer b = Band(102, 100, 106, 104);
        b.slope = slope;
        return b;
    };
    struct TCase {
        const char* name;
        TStrokeTracer b;
        int gapColumns;  // columns 131 … 131 + n - 1 inked over the band's five rows
        int gapPixels;   // further pixels in the next column
        bool joins;
        int32_t aX2 = 130;
    } cases[] = {
        {"overlapping, level", Band(120, 101, 160, 101), 0, 0, true},
        {"short, slopes 0 and 0.85", steep(0.85), 0, 0, true, 104},
        {"short, slopes 0 and 0.95", steep(0.95), 0, 0, false, 104},
        {"12 rows lower", Band(120, 112, 160, 112), 0, 0, false},
        {"too thick", Band(120, 100, 160, 100, 12), 0, 0, false},
        // The gap rectangle runs over columns 130 … 139 (50 pixels): 31 must be ink.
        {"gap all ink", Band(140, 100, 170, 100), 9, 0, true},
        {"gap 31 of 50 ink", Band(140, 100, 170, 100), 5, 1, true},
        {"gap 30 of 50 ink", Band(140, 100, 170, 100), 5, 0, false},
        {"gap beyond the tolerance", Band(141, 100, 170, 100), 10, 0, false},
    };
    for (const TCase& c : cases) {
        TBeamPage p([&](TPageBitmap& b) {
            b.Fill(100, 100, 131, 105);
            b.Fill(131, 100, 131 + c.gapColumns, 105);
            b.Fill(131 + c.gapColumns, 100, 131 + c.gapColumns + 1, 100 + c.gapPixels);
            b.Fill(140, 100, 171, 105);
        });
        TStrokeTracer a = Band(100, 100, c.aX2, 100, 5, p.context.get());
        const TStrokeTracer before = a;
        EXPECT_EQ(a.Join(c.b, 10, p.Params()), c.joins) << c.name;
        if (!c.joins) {
            EXPECT_EQ((std::vector<int32_t>{a.x1, a.y1, a.x2, a.y2, a.thickness}),
                      (std::vector<int32_t>{before.x1, before.y1, before.x2, before.y2, before.thickness}))
                << c.name;
            continue;
        }
        EXPECT_EQ(a.x1, 100) << c.name;
        EXPECT_EQ(a.x2, c.b.x2) << c.name;
        EXPECT_EQ(a.y2, c.b.y2) << c.name;
        EXPECT_EQ(a.thickness, 5) << c.name;
    }
}

// A level beam over x 100 … 200 with its upper edge on row 100, five rows thick; stems of the
// stave (H 40) are tested against it.
TEST(BeamSearchTest, StemsCrossingABeamMeetItAtOneEnd) {
    struct TCase {
        const char* name;
        TRect stem;
        int32_t inkTop;   // the stem's ink starts here
        bool inkBeyond;   // the band's ink goes on over x 90 … 205
        int32_t linkEnd;  // the beam's one link is at this end
        bool crosses;
        int32_t end;
    } cases[] = {
        {"hanging from the beam", LocRect(150, 100, 152, 160), 100, false, 0, true, 0},
        {"rising to the beam", LocRect(150, 40, 152, 105), 40, false, 1, true, 1},
        {"through it, more below", LocRect(150, 60, 152, 150), 60, false, 0, true, 0},
        {"through it, more above", LocRect(150, 50, 152, 140), 50, false, 1, true, 1},
        {"three white rows short", LocRect(150, 108, 152, 170), 108, false, 0, true, 0},
        {"ink up to the beam above its rectangle", LocRect(150, 115, 152, 170), 105, false, 0, true, 0},
        {"ten white rows short", LocRect(150, 115, 152, 170), 115, false, 0, false, 0},
        {"past the right end, ink between", LocRect(206, 100, 208, 160), 100, true, 0, true, 0},
        {"before the left end, ink between", LocRect(92, 100, 94, 160), 100, true, 0, true, 0},
        {"past the right end, paper between", LocRect(206, 100, 208, 160), 100, false, 0, false, 0},
        {"past the end, against the beam's links", LocRect(206, 100, 208, 160), 100, true, 1, false, 0},
        {"beyond the tolerance", LocRect(211, 100, 213, 160), 100, true, 0, false, 0},
    };
    for (const TCase& c : cases) {
        TBeamPage p([&](TPageBitmap& b) {
            b.Fill(100, 100, 201, 105);
            if (c.inkBeyond) b.Fill(90, 100, 206, 105);
            b.Fill(c.stem.left, c.inkTop, c.stem.right, c.stem.bottom);
        });
        CLocBeamPage beam(p.context.get());
        beam.SetTracer(Band(100, 100, 200, 100, 5, p.context.get()));
        beam.AddStemLink(0, 5, c.linkEnd);
        int32_t end = -1;
        EXPECT_EQ(beam.TestCrossingStem(c.stem, 10, end, p.Params()), c.crosses) << c.name;
        if (c.crosses) EXPECT_EQ(end, c.end) << c.name;
    }
}

// Two staves (lines at rows 60 … 100 and 160 … 200, the gap's middle at row 130). Stave 1's beam
// (rows 120 … 124) hangs its stems' tops at x 100 and 140; a stem of stave 0 (heads at its top, row
// 95) comes down onto the beam at x 188, where the strokes traced along the beam stop. Past it, a
// stem of stave 1 at `last` rises to the beam's end. Within a head's width (12) the stave-1 stem
// takes the end, and the stave-0 stem, with its copy in stave 1 when it has one, leaves the beam;
// also when the stave-1 stem is near enough the end to be linked already as a crossing stem.
// Mirrored, the same happens at the beam's left end.
TEST(BeamSearchTest, AStemFromTheNeighbourStaveGivesTheBeamsEndToTheStemBeyondIt) {
    struct TCase {
        const char* name;
        int32_t last;  // left column of stave 1's last stem; 0 for none (the beam ends at the stave-0 stem)
        bool copied;   // the stave-0 stem also stands in stave 1
        bool handed;
        bool mirrored = false;
    } cases[] = {
        {"stem beyond", 200, false, true},
        {"stem beyond, the far stem in both staves", 200, true, true},
        {"stem beyond, within a crossing stem's reach of the end", 195, false, true},
        {"stem beyond, within a crossing stem's reach, the far stem in both staves", 195, true, true},
        {"stem beyond, more than a head's width", 205, false, false},
        {"no stem beyond", 0, false, false},
        {"stem beyond the left end", 200, false, true, true},
        {"stem beyond the left end, more than a head's width", 205, false, false, true},
        {"stem beyond the left end, within a crossing stem's reach of the end", 195, false, true, true},
    };
    for (const TCase& c : cases) {
        // Columns x … x2 - 1 of the drawing as they lie on the page.
        const auto left = [&](int32_t x, int32_t x2) { return c.mirrored ? 300 - x2 : x; };
        const auto stemAt = [&](int32_t x) { return left(x, x + 2); };
        TBeamPage p(
            [&](TPageBitmap& b) {
                const auto fill = [&](int32_t x, int32_t y, int32_t x2, int32_t y2) {
                    b.Fill(left(x, x2), y, left(x, x2) + x2 - x, y2);
                };
                fill(100, 120, c.last != 0 ? c.last + 2 : 190, 125);
                for (int x : {100, 140}) fill(x, 120, x + 2, 190);
                if (c.last != 0) fill(c.last, 120, c.last + 2, 190);
                fill(188, 95, 190, 121);
            },
            {10, 10});
        const auto band = [&](int32_t x1, int32_t x2) {
            return Band(left(x1, x2 + 1), 120, left(x1, x2 + 1) + x2 - x1, 120, 5, p.context.get());
        };
        const TStrokeTracer along = band(100, 187);
        const TStrokeTracer under = band(150, 188);
        p.Stem(0, stemAt(188), 95, 121, nullptr, &under);
        if (c.copied) p.Stem(1, stemAt(188), 95, 121, nullptr, &under);
        for (int x : {140, 100}) p.Stem(1, stemAt(x), 120, 190, &along);
        if (c.last != 0) p.Stem(1, stemAt(c.last), 120, 190);
        p.Beams().FindBeams();
        ASSERT_EQ(p.Beams().GetBeamCount(), 1) << c.name;
        const CLocBeamPage& beam = p.Beams().GetBeam(0);
        // The links as stave, stem's left column and end, left to right in each stave.
        std::vector<std::vector<int32_t>> links, expected;
        for (int32_t i = 0; i < beam.linkCount; ++i)
            links.push_back({beam.links[i].stave, beam.GetLinkedStem(i).stem.left, beam.links[i].end});
        expected = {{1, stemAt(100), 0}, {1, stemAt(140), 0}};
        if (c.handed) {
            expected.push_back({1, stemAt(c.last), 0});
            EXPECT_EQ(c.mirrored ? beam.x1 : beam.x2, c.mirrored ? stemAt(c.last) : c.last + 2) << c.name;
            const TStemEnd& far = p.context->GetStem(0, 0).ends[1];
            EXPECT_EQ(far.leftCount + far.rightCount, 0) << c.name;
        } else {
            expected.push_back({0, stemAt(188), 1});
            if (c.copied) expected.push_back({1, stemAt(188), 1});
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(links, expected) << c.name;
    }
}

// The page above with the stave-1 stem at x 200 beyond the stave-0 stem: a stem whose top end a
// second beam already holds does not take the first beam's end.
TEST(BeamSearchTest, AStemHeldByAnotherBeamDoesNotTakeTheEnd) {
    for (const bool held : {false, true}) {
        TBeamPage p(
            [](TPageBitmap& b) {
                b.Fill(100, 120, 202, 125);
                for (int x : {100, 140, 200}) b.Fill(x, 120, x + 2, 190);
                b.Fill(188, 95, 190, 121);
            },
            {10, 10});
        const int32_t far = p.Stem(0, 188, 95, 121);
        for (int x : {200, 140, 100}) p.Stem(1, x, 120, 190);
        CLocBeamPage beam(p.context.get()), next(p.context.get());
        beam.SetTracer(Band(100, 120, 188, 120, 5, p.context.get()));
        beam.AddStemLink(0, far, 1);
        beam.AddStemLink(1, 1, 0);
        beam.AddStemLink(1, 2, 0);
        p.Beams().AddBeam(beam);
        if (held) {
            next.SetTracer(Band(200, 150, 260, 150, 5, p.context.get()));
            next.AddStemLink(1, 0, 0);
            p.Beams().AddBeam(next);
        }
        std::vector<CLocMgrBeam::TStemAt> stems;
        for (int32_t s = 0; s < 2; ++s)
            for (int32_t j = 0; j < p.context->GetStave(s).Count(); ++j)
                stems.push_back({s, j, p.context->GetStem(s, j).stem});
        p.Beams().HandEndsToOwnSideStems(stems);
        const CLocBeamPage& first = p.Beams().GetBeam(0);
        EXPECT_EQ(first.HasStemAtEnd(1, 0, 0), !held) << held;
        EXPECT_EQ(first.HasStemAtEnd(0, far, 1), held) << held;
    }
}

// Stems at columns 100, 140, 180 and 220 from row 100 down to 170; a beam over their tops links the
// ones a case lists, and a short one at the bottom links the stems at 140 and 180. The short beam is
// dropped only when a beam of more links holds both its stems at their tops.
TEST(BeamSearchTest, AShortBeamAtTheOtherEndsOfStemsABeamHoldsIsDropped) {
    struct TCase {
        const char* name;
        std::vector<int32_t> topStems;  // stem indices, 0 the rightmost
        int32_t beams;
    } cases[] = {
        {"both stems held by a beam of four", {0, 1, 2, 3}, 1},
        {"one stem free at its top", {0, 2, 3}, 2},
        {"held by a beam of two", {1, 2}, 2},
    };
    for (const TCase& c : cases) {
        TBeamPage p(nullptr);
        for (int x : {100, 140, 180, 220}) p.Stem(0, x, 100, 170);
        CLocBeamPage top(p.context.get()), bottom(p.context.get());
        top.SetTracer(Band(100, 100, 222, 100, 5, p.context.get()));
        for (int32_t stem : c.topStems) top.AddStemLink(0, stem, 0);
        bottom.SetTracer(Band(140, 165, 182, 165, 5, p.context.get()));
        bottom.AddStemLink(0, 2, 1);
        bottom.AddStemLink(0, 1, 1);
        p.Beams().AddBeam(top);
        p.Beams().AddBeam(bottom);
        p.Beams().DropBeamsAtHeldStemsOtherEnds();
        ASSERT_EQ(p.Beams().GetBeamCount(), c.beams) << c.name;
        EXPECT_EQ(SearchedLinks(p.Beams().GetBeam(0)).size(), c.topStems.size()) << c.name;
    }
}

// Three stems at columns 100, 150 and 200 over rows 100 … 170, heads at the top, a beam of two
// lines under them (rows 165 … 170 and 130 … 135), each stem's stroke along the outer line. Two
// strokes of a sharp (x 165 and 175, rows 100 … 135) stand on the inner line, and their strokes
// trace it from the middle stem to the sharp. The middle stem crosses that line a little above its
// middle: it keeps its top at its head and only the beam's outer line holds it. Turned upside down
// (rows y … y2 to 270 - y2 … 270 - y), the same with the heads at the bottom.
TEST(BeamSearchTest, AStemHeldByItsOwnStrokeIsNotTakenAtItsOtherEndByALineItCrosses) {
    for (const bool turned : {false, true}) {
        // Rows [y, y2) of the drawing as the page's top row and the row past its bottom.
        const auto span = [&](int32_t y, int32_t y2) {
            return turned ? std::pair<int32_t, int32_t>{270 - y2, 270 - y} : std::pair<int32_t, int32_t>{y, y2};
        };
        TBeamPage p([&](TPageBitmap& b) {
            const auto fill = [&](int32_t x, int32_t y, int32_t x2, int32_t y2) {
                b.Fill(x, span(y, y2).first, x2, span(y, y2).second);
            };
            fill(100, 165, 202, 170);
            fill(100, 130, 202, 135);
            for (int x : {100, 150, 200}) fill(x, 100, x + 2, 170);
            for (int x : {165, 175}) fill(x, 100, x + 2, 135);
        });
        // A line five rows thick from drawing row y, traced from x1 to x2.
        const auto band = [&](int32_t x1, int32_t x2, int32_t y) {
            const int32_t top = span(y, y + 5).first;
            return Band(x1, top, x2, top, 5, p.context.get());
        };
        const TStrokeTracer outer = band(100, 201, 165);
        const TStrokeTracer inner[2] = {band(152, 176, 130), band(152, 177, 130)};
        // The stroke at the stem's end away from its head.
        const auto stem = [&](int32_t x, int32_t y, int32_t y2, const TStrokeTracer* stroke) {
            const auto [top, bottom] = span(y, y2);
            return turned ? p.Stem(0, x, top, bottom, stroke, nullptr) : p.Stem(0, x, top, bottom, nullptr, stroke);
        };
        for (int x : {100, 150, 200}) stem(x, 100, 170, &outer);
        stem(165, 100, 135, &inner[0]);
        stem(175, 100, 135, &inner[1]);
        p.Beams().FindBeams();
        // Stems right to left: 200, 175, 165, 150, 100.
        const int32_t middle = 3;
        ASSERT_EQ(p.context->GetStem(0, middle).stem.left, 150) << turned;
        const int32_t strokeEnd = turned ? 0 : 1;
        int32_t holding = 0;
        for (int32_t i = 0; i < p.Beams().GetBeamCount(); ++i) {
            const CLocBeamPage& beam = p.Beams().GetBeam(i);
            EXPECT_FALSE(beam.HasStemAtEnd(0, middle, 1 - strokeEnd)) << turned << " beam " << i;
            holding += beam.HasStemAtEnd(0, middle, strokeEnd) ? 1 : 0;
        }
        EXPECT_EQ(holding, 1) << turned;
        const TRect& r = p.context->GetStem(0, middle).stem;
        EXPECT_EQ(turned ? r.bottom : r.top, turned ? 170 : 100) << turned;
    }
}

// Four stems at columns 100, 140, 180 and 220 over rows 100 … 170 under a beam line (rows 100 …
// 105) that the strokes at the tops of three of them trace. The stem at 140 has no stroke at its top
// but one at its foot, along a short bar (rows 165 … 170, to column 182): the line crossing its top
// holds more stems by their own strokes than the bar does, so it still takes the stem there.
TEST(BeamSearchTest, ALineHoldingMoreStemsTakesAStemHeldAtItsOtherEnd) {
    TBeamPage p([](TPageBitmap& b) {
        b.Fill(100, 100, 222, 105);
        b.Fill(140, 165, 182, 170);
        for (int x : {100, 140, 180, 220}) b.Fill(x, 100, x + 2, 170);
    });
    const TStrokeTracer top = Band(100, 100, 221, 100, 5, p.context.get());
    const TStrokeTracer bar = Band(142, 165, 181, 165, 5, p.context.get());
    for (int x : {100, 180, 220}) p.Stem(0, x, 100, 170, &top, nullptr);
    p.Stem(0, 140, 100, 170, nullptr, &bar);
    p.Beams().FindBeams();
    // Stems right to left: 220, 180, 140, 100.
    ASSERT_EQ(p.context->GetStem(0, 2).stem.left, 140);
    bool atTop = false;
    for (int32_t i = 0; i < p.Beams().GetBeamCount(); ++i) atTop |= p.Beams().GetBeam(i).HasStemAtEnd(0, 2, 0);
    EXPECT_TRUE(atTop);
    EXPECT_EQ(p.context->GetStem(0, 2).stem.bottom, 170);
}

// Beams over stems of the stave (H 40) running down from row 100; the beam's band spans the
// stems. With one stem's end stroke the other stem is attached by crossing.
TEST(BeamSearchTest, ShortTwoStemBeamsAreDropped) {
    struct TCase {
        int32_t length;  // x2 - x1 after trimming to the stems
        bool bothStrokes;
        bool kept;
    } cases[] = {{20, false, false}, {21, false, true}, {14, true, false}, {15, true, true}};
    for (const TCase& c : cases) {
        const int32_t right = 100 + c.length - 1;  // the right stem's left column
        TBeamPage p([&](TPageBitmap& b) {
            b.Fill(100, 100, right + 2, 105);
            b.Fill(100, 100, 102, 170);
            b.Fill(right, 100, right + 2, 170);
        });
        const TStrokeTracer band = Band(100, 100, right + 1, 100, 5, p.context.get());
        p.Stem(0, 100, 100, 170, &band);
        p.Stem(0, right, 100, 170, c.bothStrokes ? &band : nullptr);
        p.Beams().FindBeams();
        ASSERT_EQ(p.Beams().GetBeamCount(), c.kept ? 1 : 0) << c.length << (c.bothStrokes ? " two strokes" : "");
        if (!c.kept) continue;
        const CLocBeamPage& beam = p.Beams().GetBeam(0);
        EXPECT_EQ(beam.x2 - beam.x1, c.length);
        EXPECT_EQ(SearchedLinks(beam), (std::vector<TBeamLink>{{0, 1, 0}, {0, 0, 0}}));
        EXPECT_EQ(beam.endStrokeLinks, c.bothStrokes ? 2 : 1);
    }
}

TEST(BeamSearchTest, ThreeStemsUnderOneDrawnBeamAreLinkedLeftToRight) {
    // Stems 40 apart from row 50 down to 150; the beam over rows 50 … 54 spans them, rising by 10.
    TBeamPage p([](TPageBitmap& b) {
        for (int x = 100; x < 182; ++x) {
            const int top = 50 - (x - 100) * 10 / 80;
            b.Fill(x, top, x + 1, top + 5);
        }
        for (int x : {100, 140, 180}) b.Fill(x, 50 - (x - 100) * 10 / 80, x + 2, 150);
    });
    for (int x : {100, 140, 180}) p.Stem(0, x, 50 - (x - 100) * 10 / 80, 150);
    CStaveRecord& record = p.context->GetStave(0);
    record.DetectAllEndStrokes();
    ASSERT_TRUE(record.GetStem(0).tracers[0].found);
    p.Beams().FindBeams();
    ASSERT_EQ(p.Beams().GetBeamCount(), 1);
    const CLocBeamPage& beam = p.Beams().GetBeam(0);
    EXPECT_EQ(SearchedLinks(beam), (std::vector<TBeamLink>{{0, 2, 0}, {0, 1, 0}, {0, 0, 0}}));
    EXPECT_NEAR(beam.slope, -0.125, 0.03);
    // Every stem reaches into the beam (its top within two rows of the drawn edge) and has a line
    // toward its neighbours.
    const int32_t counts[3][2] = {{1, 0}, {1, 1}, {0, 1}};  // stems right to left: left, right counts
    for (int32_t j = 0; j < 3; ++j) {
        const CLocStem& chord = p.context->GetStem(0, j);
        EXPECT_EQ(chord.ends[0].leftCount, counts[j][0]) << j;
        EXPECT_EQ(chord.ends[0].rightCount, counts[j][1]) << j;
        EXPECT_EQ(chord.ends[0].thickness, 5) << j;
        EXPECT_NEAR(chord.stem.top, 50 - (chord.stem.left - 100) * 10 / 80, 2) << j;
        EXPECT_EQ(chord.ends[1].leftCount + chord.ends[1].rightCount, 0) << j;
    }
}

// The beams are looked up by bands of rows 40 high (the stave's height): a level beam five rows
// thick over stems at x 100, 140 and 180. The outer stems have the beam's stroke at their tops,
// the middle one is attached by crossing, its top `gap` white rows below the beam. Wherever the
// band edges (rows 40, 80, 120) fall against the beam and the stem, the beam holds all three.
TEST(BeamSearchTest, ABeamIsFoundWhereverTheBandEdgesFall) {
    struct TCase {
        int32_t row;  // the beam's upper edge
        int32_t gap;
    } cases[] = {{38, 0}, {75, 0}, {72, 3}, {78, 2}, {118, 0}, {115, 3}};
    for (const TCase& c : cases) {
        TBeamPage p([&](TPageBitmap& b) {
            b.Fill(100, c.row, 182, c.row + 5);
            for (int x : {100, 180}) b.Fill(x, c.row, x + 2, c.row + 100);
            b.Fill(140, c.row + 5 + c.gap, 142, c.row + 100);
        });
        const TStrokeTracer left = Band(100, c.row, 150, c.row, 5, p.context.get());
        const TStrokeTracer right = Band(130, c.row, 181, c.row, 5, p.context.get());
        p.Stem(0, 100, c.row, c.row + 100, &left);
        p.Stem(0, 140, c.row + 5 + c.gap, c.row + 100);
        p.Stem(0, 180, c.row, c.row + 100, &right);
        p.Beams().FindBeams();
        ASSERT_EQ(p.Beams().GetBeamCount(), 1) << c.row;
        const CLocBeamPage& beam = p.Beams().GetBeam(0);
        EXPECT_EQ(SearchedLinks(beam), (std::vector<TBeamLink>{{0, 2, 0}, {0, 1, 0}, {0, 0, 0}})) << c.row;
        EXPECT_EQ(beam.endStrokeLinks, 2) << c.row;
    }
}

// 33 stems 11 columns apart under one level beam, each with its stroke, collected right to left:
// the first 32 fill one record, the 33rd stroke starts another.
TEST(BeamSearchTest, AFullBeamLeavesTheNextStrokeToANewRecord) {
    TBeamPage p(nullptr);
    std::vector<TStrokeTracer> strokes;
    for (int32_t i = 0; i < 33; ++i) {
        const int32_t x = 20 + 11 * i;
        strokes.push_back(Band(x - 6, 100, x + 8, 100, 5, p.context.get()));
        p.Stem(0, x, 100, 170, &strokes.back());
    }
    for (int32_t j = 0; j < 33; ++j) {
        p.Beams().CollectStemEnd(p.context->GetStem(0, j), p.Params(), 0, j);
        ASSERT_EQ(p.Beams().GetBeamCount(), j < 32 ? 1 : 2) << j;
    }
    const CLocBeamPage& full = p.Beams().GetBeam(1);
    EXPECT_EQ(full.linkCount, CLocBeamPage::kLinks);
    EXPECT_EQ(full.x1, 20 + 11 - 6);
    EXPECT_EQ(SearchedLinks(p.Beams().GetBeam(0)), (std::vector<TBeamLink>{{0, 32, 0}}));
}

TEST(BeamSearchTest, AStemInABeamThroughItsOtherEndStartsANewRecord) {
    TBeamPage p(nullptr);
    // A short stem whose top and bottom strokes lie close enough to join each other.
    const TStrokeTracer top = Band(100, 100, 140, 100, 5, p.context.get());
    const TStrokeTracer bottom = Band(100, 104, 140, 104, 5, p.context.get());
    ASSERT_TRUE(TStrokeTracer(top).Join(bottom, 6, p.Params()));
    const TStrokeTracer other = Band(120, 101, 160, 101, 5, p.context.get());
    const int32_t k = p.Stem(0, 158, 60, 101, nullptr, &other);
    const int32_t j = p.Stem(0, 100, 100, 109, &top, &bottom);
    ASSERT_EQ(k, 0);
    p.Beams().CollectStemEnd(p.context->GetStem(0, j), p.Params(), 0, j);
    ASSERT_EQ(p.Beams().GetBeamCount(), 2);
    EXPECT_EQ(SearchedLinks(p.Beams().GetBeam(0)), (std::vector<TBeamLink>{{0, 1, 0}}));
    EXPECT_EQ(SearchedLinks(p.Beams().GetBeam(1)), (std::vector<TBeamLink>{{0, 1, 1}}));
    // Another stem's stroke there joins the first record.
    p.Beams().CollectStemEnd(p.context->GetStem(0, k), p.Params(), 0, k);
    ASSERT_EQ(p.Beams().GetBeamCount(), 2);
    EXPECT_EQ(SearchedLinks(p.Beams().GetBeam(0)), (std::vector<TBeamLink>{{0, 1, 0}, {0, 0, 1}}));
    EXPECT_EQ(p.Beams().GetBeam(0).x2, 160);
}

// Two records (lines of one beam) share the ends of stems 0 and 1; record A lies above or below B.
// With `across`, stem 2 (A's at `end`) also meets B at its other end, as a stem through B's line
// is taken: the record farther from most of the stems' heads still stays.
TEST(BeamSearchTest, LinesOfOneBeamKeepTheRecordFarthestFromTheHeads) {
    struct TCase {
        const char* name;
        int32_t end;      // the stems meet both records at this end
        int32_t aRow;     // A's upper edge; B's is 100
        bool shared;
        bool removeA;
        bool across = false;
    } cases[] = {
        {"up stems, A above", 0, 92, true, false},
        {"up stems, A below", 0, 108, true, true},
        {"down stems, A above", 1, 92, true, true},
        {"down stems, A below", 1, 108, true, false},
        {"no shared stem end", 0, 92, false, false},
        {"up stems, one across B, A above", 0, 92, true, false, true},
        {"down stems, one across B, A above", 1, 92, true, true, true},
    };
    for (const TCase& c : cases) {
        TBeamPage p(nullptr);
        p.Stem(0, 100, 60, 160);
        p.Stem(0, 150, 60, 160);
        p.Stem(0, 190, 60, 160);
        CLocBeamPage a(p.context.get()), b(p.context.get());
        a.SetTracer(Band(110, c.aRow, 150, c.aRow, 5, p.context.get()));
        b.SetTracer(Band(100, 100, 160, 100, 5, p.context.get()));
        a.AddStemLink(0, 1, c.shared ? c.end : 1 - c.end);
        a.AddStemLink(0, 2, c.end);
        b.AddStemLink(0, 0, c.end);
        b.AddStemLink(0, 1, c.end);
        if (c.across) b.AddStemLink(0, 2, 1 - c.end);
        bool removeA = false;
        EXPECT_EQ(p.Beams().JoinBeamLines(a, b, removeA), c.shared) << c.name;
        if (!c.shared) continue;
        EXPECT_EQ(removeA, c.removeA) << c.name;
        // The one that stays holds the other's stem and reaches over all three stems.
        const CLocBeamPage& stay = removeA ? b : a;
        EXPECT_EQ(stay.linkCount, 3) << c.name;
        EXPECT_EQ(stay.x1, 100) << c.name;
        EXPECT_EQ(stay.x2, 192) << c.name;
    }
}

TEST(BeamSearchTest, StavesOfSimilarHeightShareOneBeamThickness) {
    struct TCase {
        int spacing1;
        int32_t thickness0, thickness1;
    } cases[] = {{11, 6, 6}, {12, 7, 5}, {9, 6, 6}, {8, 7, 5}};
    for (const TCase& c : cases) {
        // Stave 0 (H 40) measured 7, stave 1 (H 4 × spacing) kept its estimate, stave 2 like 0 measured 5.
        TBeamPage p(nullptr, {10, c.spacing1, 10});
        p.Params(0).AddBeamThicknessSample(7, 1);
        p.Params(0).AddBeamThicknessSample(7, 1);
        p.Params(2).AddBeamThicknessSample(5, 1);
        const int32_t estimate1 = p.Params(1).BeamThickness();
        p.Beams().EqualizeBeamThickness();
        EXPECT_EQ(p.Params(0).BeamThickness(), c.thickness0) << c.spacing1;
        EXPECT_EQ(p.Params(1).BeamThickness(), c.thickness0 == 6 ? 6 : estimate1) << c.spacing1;
        EXPECT_EQ(p.Params(2).BeamThickness(), c.thickness1) << c.spacing1;
    }
}

// A stem [100, 102) × [60, 160) at a beam's edge row 60 with d 5: a line on a side needs the beam
// 8 columns beyond the stem.
TEST(BeamSearchTest, AStemEndOnABeamNeedsTheBeamToReachPastIt) {
    struct TCase {
        const char* name;
        int32_t end, stemEnd, bx1, bx2;
        bool linked;
        int32_t left, right, edge, stemAfter;
    } cases[] = {
        {"reaching right", 0, 60, 100, 110, true, 0, 1, 60, 60},
        {"one column short", 0, 60, 100, 109, false, 0, 0, 60, 60},
        {"reaching left", 0, 60, 92, 101, true, 1, 0, 60, 60},
        {"both ways", 0, 60, 80, 120, true, 1, 1, 60, 60},
        {"stem top 4 below the edge", 0, 64, 80, 120, true, 1, 1, 62, 60},
        {"stem top 5 below the edge", 0, 65, 80, 120, true, 1, 1, 60, 60},
        {"bottom end", 1, 160, 80, 120, true, 1, 1, 62, 65},
    };
    for (const TCase& c : cases) {
        CLocStem chord;
        chord.stem = c.end == 0 ? LocRect(100, c.stemEnd, 102, 160) : LocRect(100, 20, 102, c.stemEnd);
        const int32_t y = c.end == 0 ? 60 : 160 - 2 * 5 + 2;  // bottom: tip at y + d = 157
        EXPECT_EQ(chord.SetEndFromBeam(y, c.bx1, c.bx2, 5, 0.1, c.end), c.linked) << c.name;
        const TStemEnd& e = chord.ends[c.end];
        EXPECT_EQ(e.leftCount, c.left) << c.name;
        EXPECT_EQ(e.rightCount, c.right) << c.name;
        if (!c.linked) {
            EXPECT_EQ(chord.stem.top, c.stemEnd) << c.name;
            continue;
        }
        if (c.end == 0) {
            EXPECT_EQ(e.edgeY, c.edge) << c.name;
            EXPECT_EQ(e.innerLeft, c.edge + 5) << c.name;
            EXPECT_EQ(chord.stem.top, c.stemAfter) << c.name;
        } else {
            // Tip 157, stem end 160: within 4, so halfway.
            EXPECT_EQ(e.edgeY, 158) << c.name;
            EXPECT_EQ(e.thickness, -5) << c.name;
            EXPECT_EQ(e.innerRight, 153) << c.name;
            EXPECT_EQ(chord.stem.bottom, 157) << c.name;
        }
        EXPECT_DOUBLE_EQ(e.slope, 0.1) << c.name;
    }
}

// The first stave's block has no transfer rows: the gap test of its stem past the beam's end
// throws. The stem of the second stave is still attached.
TEST(BeamSearchTest, AFailingStemLeavesTheOtherStemsToTheCrossingSearch) {
    TBeamPage p(
        [](TPageBitmap& b) {
            b.Fill(100, 170, 201, 175);
            b.Fill(201, 170, 212, 175);
            b.Fill(210, 100, 212, 175);
            b.Fill(100, 170, 102, 240);
            b.Fill(160, 170, 162, 240);
        },
        {10, 10}, false);
    // Stave 0's stem reaches down to the band from the right of its end; stave 1's stems hang from it.
    p.Stem(0, 210, 100, 175);
    const TStrokeTracer band = Band(100, 170, 200, 170, 5, p.context.get());
    p.Stem(1, 100, 170, 240, &band);
    p.Stem(1, 160, 170, 240);
    std::vector<std::string> log;
    p.context->SetPassLog(&log);
    p.Beams().FindBeams();
    EXPECT_NE(std::find(log.begin(), log.end(), "caught CLocExc_BadStaveParamsTrBuf"), log.end());
    ASSERT_EQ(p.Beams().GetBeamCount(), 1);
    EXPECT_TRUE(p.Beams().GetBeam(0).HasStemAtEnd(1, 0, 0));
    EXPECT_FALSE(p.Beams().GetBeam(0).HasStem(0, 0));
}

}  // namespace
