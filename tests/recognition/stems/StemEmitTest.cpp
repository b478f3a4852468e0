#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognition/locate/SymbolMask.h"
#include "recognition/stems/LocStem.h"
#include "score/symbols/notes/ArticulationSet.h"
#include "tests/recognition/locate/LocTestSupport.h"
#include "tests/recognition/stems/HeadTestSupport.h"

namespace {

// Records the stem-chord calls: "stem x code dots up", "param i v", "fermata v", "note position
// accidental selector left top right bottom", "length up top bottom"; the last articulations.
class TStemEmitter : public qvtest::TRecordingEmitter {
public:
    bool accept = true;
    CArticulationSet articulations;

    bool AddStem(int, int32_t x, int32_t code, int32_t dots, bool up, CBeamChunkData*) override {
        calls.push_back("stem " + Join({x, code, dots, up ? 1 : 0}));
        return accept;
    }
    void SetStemParam(int32_t index, int32_t value) override { calls.push_back("param " + Join({index, value})); }
    void SetStemArticulations(const CArticulationSet& a) override {
        articulations = a;
        calls.push_back("articulations");
    }
    void SetStemFermata(int32_t value) override { calls.push_back("fermata " + std::to_string(value)); }
    void AddNote(int32_t position, int32_t accidental, int32_t selector, const int32_t r[4]) override {
        calls.push_back("note " + Join({position, accidental, selector, r[0], r[1], r[2], r[3]}));
    }
    void SetStemLength(int, bool up, const int32_t r[4]) override {
        calls.push_back("length " + Join({up ? 1 : 0, r[1], r[3]}));
    }

private:
    static std::string Join(std::initializer_list<int32_t> values) {
        std::string text;
        for (int32_t v : values) text += (text.empty() ? "" : " ") + std::to_string(v);
        return text;
    }
};

// A filled chord on an up stem at x 100 … 102, rows 20 … 90, with one head left of it at 128.
CLocStem UpChord() {
    CLocStem chord;
    chord.stem = TRect{100, 20, 102, 90};
    chord.direction = 0;
    chord.filled = 1;
    TNoteHead& head = chord.GetHead(0);
    head.Init(128, TRect{76, 80, 101, 98});
    head.left = 1;
    head.filled = 1;
    chord.headCount = 1;
    chord.leftHeads = 1;
    chord.OrderHeads();
    return chord;
}

TEST(StemEmitTest, DurationCodes) {
    struct TCase {
        const char* name;
        int stemless, filled, left, right, flags;
        int32_t code;
    } cases[] = {
        {"stemless", 1, 1, 2, 1, 0, 2},
        {"hollow, lines at the end", 0, 0, 2, 1, 0, 3},
        {"two lines left, one right", 0, 1, 2, 1, 0, 6},
        {"one line right", 0, 1, 0, 1, 0, 5},
        {"no lines, two flags", 0, 1, 0, 0, 2, 6},
        {"quarter", 0, 1, 0, 0, 0, 4},
        {"six flags, clamped to the shortest code", 0, 1, 0, 0, 6, 9},
        {"six beam lines, clamped", 0, 1, 6, 0, 0, 9},
        {"five flags, a 128th", 0, 1, 0, 0, 5, 9},
    };
    for (const TCase& c : cases) {
        CLocStem chord = UpChord();
        chord.stemless = c.stemless;
        chord.filled = c.filled;
        chord.ends[0].leftCount = c.left;
        chord.ends[0].rightCount = c.right;
        chord.freeEndFlags = c.flags;
        EXPECT_EQ(chord.DurationCode(0), c.code) << c.name;
        TStemEmitter emitter;
        qvtest::THeadPage page(200, 200);
        page.Build();
        chord.EmitToScore(emitter, 0, page.params, 0, 0, nullptr);
        ASSERT_FALSE(emitter.calls.empty()) << c.name;
        EXPECT_EQ(emitter.calls[0], "stem 76 " + std::to_string(c.code) + " 0 1") << c.name;
    }
}

TEST(StemEmitTest, AnUpChordIsWrittenInOrder) {
    CLocStem chord = UpChord();
    chord.ends[0].leftCount = 2;
    chord.ends[0].rightCount = 1;
    chord.dotCount = 1;
    chord.marks = 0x10 | 0x20 | 0x400 | 0x4;
    TStemEmitter emitter;
    qvtest::THeadPage page(200, 200);
    page.Build();
    chord.EmitToScore(emitter, 0, page.params, 0, 0, nullptr);
    const std::vector<std::string> expected = {
        "stem 76 6 1 1", "param 5 0", "articulations", "fermata -1",
        // the note box reaches the stem's right; the stem runs from its tip to the head's centre
        "note 128 255 0 76 80 102 98", "length 1 20 89"};
    EXPECT_EQ(emitter.calls, expected);
    EXPECT_EQ(chord.emitted, 1);
    // 0x10 then 0x20: the accent below wins; staccato above.
    EXPECT_EQ(emitter.articulations.Get(CArticulationSet::kAccent), 1);
    EXPECT_EQ(emitter.articulations.Get(CArticulationSet::kStaccato), -1);
    EXPECT_EQ(emitter.articulations.Get(CArticulationSet::kTenuto), 0);
}

TEST(StemEmitTest, MarksBecomeArticulationBytes) {
    struct TCase {
        uint32_t marks;
        CArticulationSet::Index index;
        int value;
    } cases[] = {
        {0x1, CArticulationSet::kBowing, -2},     {0x2, CArticulationSet::kBowing, -1},
        {0x3, CArticulationSet::kBowing, -1},     {0x40, CArticulationSet::kSoftAccent, -1},
        {0x80, CArticulationSet::kSoftAccent, 1}, {0x100, CArticulationSet::kTenuto, -1},
        {0x200, CArticulationSet::kTenuto, 1},    {0x800, CArticulationSet::kStaccato, 1},
        {0x1000, CArticulationSet::kMordent, -1}, {0x8000, CArticulationSet::kInvertedMordent, 1},
    };
    for (const TCase& c : cases) {
        CLocStem chord = UpChord();
        chord.marks = c.marks;
        TStemEmitter emitter;
        qvtest::THeadPage page(200, 200);
        page.Build();
        chord.EmitToScore(emitter, 0, page.params, 0, 0, nullptr);
        EXPECT_EQ(emitter.articulations.Get(c.index), c.value) << std::hex << c.marks;
    }
}

// A down stem with a head right of it and a second left of it, one given to the stave below: the
// note boxes reach across the stem, the stem's length stops at the upper head's centre.
TEST(StemEmitTest, ADownChordsNotesReachAcrossTheStem) {
    CLocStem chord;
    chord.stem = TRect{100, 40, 102, 120};
    chord.direction = 1;
    chord.ends[1].rightCount = 1;
    chord.marks = 0x8;
    TNoteHead& right = chord.GetHead(1);
    right.Init(134, TRect{102, 32, 126, 48});
    TNoteHead& left = chord.GetHead(0);
    left.Init(133, TRect{77, 42, 101, 58});
    left.left = 1;
    left.accidental = 32;
    left.staveOffset = 1;
    chord.headCount = 2;
    chord.leftHeads = chord.rightHeads = 1;
    TStemEmitter emitter;
    qvtest::THeadPage page(200, 200);
    page.Build();
    chord.EmitToScore(emitter, 0, page.params, 0, 1, nullptr);
    const std::vector<std::string> expected = {"stem 77 5 0 0",  "param 5 1",
                                               "articulations",  "fermata 1",
                                               "note 134 255 0 100 32 126 48", "note 133 32 1 77 42 102 58",
                                               "length 0 50 120"};
    EXPECT_EQ(emitter.calls, expected);
    // A stave offset given by the caller overrides the heads' own.
    TStemEmitter other;
    chord.emitted = 0;
    chord.EmitToScore(other, 0, page.params, -1, 1, nullptr);
    EXPECT_EQ(other.calls[4], "note 134 255 -1 100 32 126 48");
}

TEST(StemEmitTest, NothingIsWrittenWithoutHeadsOrWithoutAStem) {
    CLocStem headless = UpChord();
    headless.headCount = 0;
    TStemEmitter emitter;
    qvtest::THeadPage page(200, 200);
    page.Build();
    headless.EmitToScore(emitter, 0, page.params, 0, 0, nullptr);
    EXPECT_TRUE(emitter.calls.empty());
    EXPECT_EQ(headless.emitted, 0);

    CLocStem chord = UpChord();
    emitter.accept = false;
    chord.EmitToScore(emitter, 0, page.params, 0, 0, nullptr);
    EXPECT_EQ(emitter.calls, std::vector<std::string>{"stem 76 4 0 1"});
    EXPECT_EQ(chord.emitted, 0);
}

// The mask erases the stem widened by its width and a quarter space, the heads snapped to the
// staff lines, and their accidentals; the second painting only the accidentals found later.
TEST(StemEmitTest, MaskPaintingAndTheLaterAccidentals) {
    for (int flag : {0, 1}) {
        qvtest::THeadPage page(200, 200, 60, 20);
        page.Box(0, 0, 200, 200).Build();
        CSymbolMask mask;
        mask.Bind(page.page.bits.data(), &page.page.geometry, nullptr);
        CLocStem chord = UpChord();
        chord.stem = TRect{100, 20, 102, 70};
        TNoteHead& head = chord.GetHead(0);
        head.rect = TRect{76, 62, 101, 79};  // 17 high: grown by 4 to 58 … 83, snapped to the lines 60 and 80
        head.accidental = 128;
        head.accidentalRect = TRect{60, 60, 70, 80};
        TNoteHead& second = chord.GetHead(1);
        second.Init(130, TRect{76, 100, 101, 116});
        second.left = 1;
        second.accidental = 32;
        second.accidentalRect = TRect{40, 98, 50, 118};
        second.accidentalPass = 1;
        chord.headCount = 2;
        chord.MarkInMask(mask, flag, page.params);
        auto erased = [&](int x, int y) { return page.Black(x, y) == 0; };
        EXPECT_EQ(erased(45, 100), true) << flag;             // the later accidental, both times
        EXPECT_EQ(erased(65, 70), flag == 0) << flag;         // the first accidental
        EXPECT_EQ(erased(98, 30), flag == 0) << flag;         // the stem, widened by 2
        EXPECT_EQ(erased(101, 16), flag == 0) << flag;        // and by a quarter space above
        EXPECT_FALSE(erased(101, 14)) << flag;
        EXPECT_EQ(erased(80, 60), flag == 0) << flag;         // the head grown by a quarter, then
        EXPECT_EQ(erased(80, 79), flag == 0) << flag;         // its ends snapped onto the lines
        EXPECT_FALSE(erased(80, 59)) << flag;
        EXPECT_FALSE(erased(80, 81)) << flag;
        EXPECT_FALSE(erased(96, 30)) << flag;
    }
}

}  // namespace
