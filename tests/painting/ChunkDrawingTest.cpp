/*
 * Checks that score symbols, drawn through CScoreChunkDrawer, make the same device calls as the
 * painter's routines called by hand. A test builds a chunk, gives it a hit rectangle with Rect()
 * and draws it into dc; ExpectSameAs() then runs the direct calls into a second device and
 * compares the two recordings. Both sides share one painter and one stub staff, so Repaint() has
 * to come between two drawings in a test. Where nothing should be drawn, the test looks for an
 * empty recording instead.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "painting/GuitarChordChunkDrawer.h"
#include "painting/ScoreChunkDrawer.h"
#include "score/containers/ChunkHitRect.h"
#include "score/containers/HitArea.h"
#include "score/containers/HitRectPool.h"
#include "score/containers/LayoutStaff.h"
#include "edit/PropertyItem.h"
#include "edit/PropertySet.h"
#include "edit/UndoTransaction.h"
#include "score/containers/Measure.h"
#include "score/settings/PreferenceIds.h"
#include "score/symbols/marks/ArpeggioChunk.h"
#include "score/symbols/notes/ArticulationSet.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/text/GuitarChordChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/notes/TabulatureNoteChunk.h"
#include "score/symbols/notes/TabulatureStemChunk.h"
#include "score/symbols/text/TextChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/LongChunk.h"
#include "score/symbols/spanners/SpannerPainter.h"
#include "tests/painting/PainterTestSupport.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "fixtures/score/TestDocument.h"

namespace {

constexpr int kSpace = 200;  // the layout staff's space

// A staff position counted in steps from the bottom line, even steps being lines and odd ones
// spaces. Vertical positions are the same number times 256: 0x8800C00 is Own(12) * 256. The clef,
// key signature and ledger line routines take the steps from 0x8000 instead.
constexpr int32_t Own(int32_t step) { return 0x88000 + step; }

// A layout staff that only knows its staff space and whether it shows tablature.
class CStubStaff : public CLayoutStaff {
public:
    bool tablature = false;
    int32_t GetXOrigin() const override { return 0; }
    int32_t GetStaffSpace() const override { return kSpace; }
    bool IsTablature() const override { return tablature; }
    int32_t GetRightEnd() const override { return 20000; }
    // Knows no measure positions: it reports failure, yet still sets x so that a caller never
    // reads an unset value.
    bool FindMeasureX(const CMeasure*, int32_t& x) const override {
        x = 0;
        return false;
    }
    CMeasure* FindColumnAt(int32_t, int32_t& offset) const override {
        offset = 0;
        return nullptr;
    }
    CMeasure* GetFirstMeasure() const override { return first; }
    CMeasure* GetLastMeasure() const override { return last; }
    // The measures that begin and end the line. They stay null except in the barline tests, which
    // set them to tell the drawer where the line starts and stops.
    CMeasure* first = nullptr;
    CMeasure* last = nullptr;
    void ForgetRecord(int32_t) override {}
    void MoveSelectedRecords(int32_t, int32_t, int32_t, CUndoTransaction*) override {}
};

// A segment that draws one hairpin over its rectangle.
class CWedgeSegment : public CLongChunk {
public:
    CWedgeSegment() : CLongChunk(0x68617270, 1, nullptr) {}
    // The colour is selected before the hairpin and restored after it, which the spanner test
    // expects to see as a matching pair around the drawing call.
    void DrawWith(ISpannerPainter& painter, const TChunkHitRect& rect, uint32_t flags) const override {
        painter.SelectObjectColour(flags, 2);
        painter.DrawHairpin(rect.left, rect.left, rect.right, rect.right, true, 0x8800C00, 0x8800A00);
        painter.RestoreObjectColour();
    }
    int32_t GetCheckedTool() override { return 0; }
};

// Chunks draw through the drawer; the expected calls are the painter's routines called directly,
// at page x, with the values worked out by hand.
class ChunkDrawing : public qvtest::CPainterLineTest {
protected:
    // One line of one registered staff, the stub; the measure's running x is 5000.
    void SetUp() override {
        // The layout is built in a fixed order, page, staff row, finish, and must be complete
        // before Repaint() starts painting on it.
        painter.ResetLayout(4);
        painter.AddPage(qvtest::PainterPage(0), 20000, 30000, 0, 0, 0, 0, 0, 0, false);
        painter.AddStaffRow(0, &staff, 0, 1000, kSpace, 1000, 1, false, false, true, true, false, {}, 0x8008,
                            0x8000);
        painter.FinishLayout();
        Repaint();
    }
    // A fresh paint into the recording device.
    void Repaint() {
        // Points the painter back at dc, which ExpectSameAs() has left on another device, and
        // drops the calls of the previous case. The running x of 5000 is there to be noticed: a
        // drawer that added it to a rectangle's x would shift its arguments away from the expected
        // ones.
        painter.BeginPaint(&dc, false, false);
        painter.SetCurrentStaff(&staff);
        painter.SetRunningX(5000);
        dc.ClearCalls();
    }

    // Gives the chunk a laid-out place, as the layout would, and returns the pool's record, which
    // the caller must not free. Top and bottom are 0; tests that depend on a height set them
    // afterwards.
    TChunkHitRect* Rect(CChunk& chunk, int32_t left, int32_t right, int32_t anchor, uint32_t area = 0) {
        const int32_t index = pool.Allocate();
        TChunkHitRect* rect = pool.Get(index);
        rect->Fill(&chunk, left, 0, right, 0, anchor);
        rect->owner = &staff;
        rect->flags = area;
        return rect;
    }

    // The calls the drawing made against the calls of the direct painting.
    void ExpectSameAs(const std::function<void()>& direct, const std::string& label = "") {
        // The direct calls go to this local device, and the painter stays bound to it after the
        // return, so a test must call Repaint() before it draws again. The running x is 0 here,
        // which makes the x values in the expected calls page positions.
        CRecordingDC expectedDc;
        painter.BeginPaint(&expectedDc, false, false);
        painter.SetCurrentStaff(&staff);
        painter.SetRunningX(0);
        direct();
        const std::vector<TDcCall>& drawn = dc.GetCalls();
        const std::vector<TDcCall>& expected = expectedDc.GetCalls();
        // Guards against two empty recordings passing as equal. Equal sizes are then required
        // before the loop may index both lists. A failed assertion leaves this helper, but not the
        // test that called it.
        ASSERT_FALSE(expected.empty()) << label;
        ASSERT_EQ(drawn.size(), expected.size()) << label;
        for (size_t i = 0; i < drawn.size(); ++i) {
            EXPECT_EQ(drawn[i].name, expected[i].name) << label << " " << i;
            EXPECT_EQ(drawn[i].args, expected[i].args) << label << " " << i << " " << drawn[i].name;
            EXPECT_EQ(drawn[i].text, expected[i].text) << label << " " << i;
            // Name, arguments, text and text colour are compared; a difference in the pen alone
            // would go unnoticed.
            EXPECT_EQ(drawn[i].textColour, expected[i].textColour) << label << " " << i;
        }
    }

    CStubStaff staff;
    CHitRectPool pool;
    CScoreChunkDrawer drawer{painter};
};

TEST_F(ChunkDrawing, RestDrawsItsGlyphDotsAndFermataAtItsRectangle) {
    struct Case {
        int32_t code;
        int32_t dots;
        int32_t fermata;
        int dotX;     // past the right edge 3000
        int dotStep;  // above the position 0x88004
    };
    const Case cases[] = {
        {2, 2, 0, 3000 + kSpace * 3 / 4, Own(5)},  // whole to half: 3/4 of a space, the space above
        {4, 1, 0, 3000 + kSpace / 2, Own(5)},
        {7, 1, 0, 3000, Own(7)},  // the 32nd: no offset, three steps up
        {9, 1, -1, 3000 + kSpace / 4, Own(7)},
        {5, 0, 1, 0, 0},
    };
    // The dots start at the right edge plus an offset that depends on the rest's code: for code 2
    // that is 200 * 3 / 4 = 150, so 3150, for code 4 it is 100, so 3100, and for code 7 nothing.
    for (const Case& c : cases) {
        CRestChunk rest(1, c.code, c.dots);
        rest.SetFermata(c.fermata);
        Rect(rest, 2000, 3000, 2000);
        rest.Draw(drawer, rest.GetFirstHitRect(), 0, 0);
        ExpectSameAs(
            [&] {
                painter.SetObjectColor(0, -1, 0);
                painter.DrawRest(2000, c.code, Own(4));
                if (c.dots > 0) painter.DrawDots(c.dotX, c.dots, 1, &c.dotStep);
                if (c.fermata != 0) {
                    // The mark is centred between the edges, (2000 + 3000) / 2 = 2500. Dividing by
                    // 256 turns the rest's vertical extent into steps, which are then moved by 2
                    // at the top and 4 at the bottom.
                    painter.DrawArticulations(2500, rest.GetTopY(true) / 256 + 2, rest.GetBottomY(true) / 256 - 4,
                                              nullptr, c.fermata);
                }
                painter.RestoreObjectColor(1);
            },
            std::to_string(c.code));
        Repaint();
    }
}

TEST_F(ChunkDrawing, RestMarksAreaAndMissingRectangleDrawNothing) {
    CRestChunk rest(1, 4);
    rest.SetFermata(-1);
    rest.Draw(drawer, nullptr, 0, 0);  // never laid out
    // A rectangle for the marks area exists only to be hit; the fermata is drawn with the rest's
    // main rectangle, so this one adds nothing.
    TChunkHitRect* marks = Rect(rest, 2000, 3000, 2000, HitArea::kMarksAbove);
    rest.Draw(drawer, marks, 0, 0);
    EXPECT_TRUE(dc.GetCalls().empty());
}

TEST_F(ChunkDrawing, HiddenPreselectedRestTakesThoseColourFlags) {
    CRestChunk rest(1, 4);
    rest.SetHiddenFlag(true);
    rest.SetPreselected();
    Rect(rest, 2000, 3000, 2000);
    rest.Draw(drawer, rest.GetFirstHitRect(), 0x80, 0);
    ExpectSameAs([&] {
        // The caller's 0x80 is kept and the chunk adds its own state: 0x10 for hidden and 0x01 for
        // preselected, together 0x91.
        painter.SetObjectColor(0x91, -1, 0);
        painter.DrawRest(2000, 4, Own(4));
        painter.RestoreObjectColor(1);
    });
}

TEST_F(ChunkDrawing, ChordDrawsStemMarksHeadsAndDots) {
    // A dotted quarter chord, stem up, on the line 2 and the space 3: one head is displaced right,
    // so the dots move one more space right and the two heads dot one space.
    auto stem = std::make_unique<CStemChunk>(1, 4);
    stem->SetDots(1);
    stem->NewNote(10)->SetPitch(Own(2), true);
    // Steps 2 and 3 are neighbours, so the two heads would overlap on one side of the stem; that
    // is what forces one of them across.
    stem->NewNote(11)->SetPitch(Own(3), true);
    CArticulationSet marks;
    marks.Set(CArticulationSet::kStaccato, 1);
    stem->SetArticulations(marks);
    ASSERT_FALSE(stem->GetStemDirection());
    Rect(*stem, 1800, 2200, 2000);
    for (int32_t i = 0; i < 2; ++i) Rect(*stem->GetNoteAt(i), 1800, 2200, 2000);
    const CNoteChunk* low = stem->GetNoteAt(0);
    const CNoteChunk* high = stem->GetNoteAt(1);
    ASSERT_EQ(low->GetSide(), CNoteChunk::kLeftOfStem);
    ASSERT_EQ(high->GetSide(), CNoteChunk::kRightOfStem);

    // The last argument of 1 draws the children too, so this one call also produces the heads.
    stem->Draw(drawer, stem->GetFirstHitRect(), 0, 1);
    const int length = stem->GetEffectiveLength();
    ExpectSameAs([&] {
        painter.SetObjectColor(0, -1, 0);
        painter.DrawStem(2000, 4, Own(2), Own(3), length, false, 0, false);
        // Heads on both sides: the marks go right of the stem; the up stem lifts the upper limit.
        painter.DrawArticulations(2000 + kSpace * 9 / 16, Own(3) + length / 256 + 3, Own(2) - 3, &marks, 0);
        // A head left of the stem is aligned on its right edge at the stem, one right of it on its left.
        painter.SetObjectColor(0, -1, 0);
        painter.DrawNotehead(2000, 4, Own(2), true, 0);
        painter.RestoreObjectColor(1);
        painter.SetObjectColor(0, -1, 0);
        painter.DrawNotehead(2000, 4, Own(3), false, 0);
        painter.RestoreObjectColor(1);
        // The head on step 2 sits on a line, so its dot moves up to step 3, where the other head's
        // dot already is: one position is left. Its x is 2000 + 150 + 200 = 2350, the last 200 for
        // the displaced head.
        const int dot = Own(3);
        painter.DrawDots(2000 + kSpace * 3 / 4 + kSpace, 1, 1, &dot);
        // Closes the colour opened before the stem; the heads have their own pairs nested inside
        // it.
        painter.RestoreObjectColor(1);
    });
}

TEST_F(ChunkDrawing, HeadsAndAccidentalsByKindOfStem) {
    struct Case {
        int32_t code;
        bool grace;
    };
    for (const Case c : {Case{3, false}, Case{5, true}}) {
        CVerticalEventChunk event(5);
        event.SetGrace(c.grace);
        auto stem = std::make_unique<CStemChunk>(1, c.code);
        // The head learns from the stem's event whether it is a grace note, so the link has to
        // exist before drawing.
        stem->LinkVerticalEvent(&event);
        CNoteChunk* head = stem->NewNote(10);
        head->SetPitch(Own(-2), true);
        head->SetAccidental(3);
        head->SetAccidentalColumn(-4);
        head->SetParam(CNoteChunk::kParamHeadKind, 2);
        Rect(*head, 1800, 2000, 2000);
        TChunkHitRect* accidentalArea = Rect(*head, 1500, 1700, 1700, HitArea::kAccidental);
        dc.ClearCalls();
        // The accidental's rectangle draws nothing by itself: the accidental comes with the head's
        // rectangle, and drawing both would otherwise paint it twice.
        head->Draw(drawer, accidentalArea, 0, 0);
        EXPECT_TRUE(dc.GetCalls().empty());
        head->Draw(drawer, head->GetFirstHitRect(), 0, 0);
        // The accidental's offset is the column in quarters of this width, so column -4 is one
        // full width to the left: -225 for a plain head and -112 for a grace head, whose width is
        // half as large.
        const int width = c.grace ? kSpace * 9 / 16 : kSpace * 9 / 8;
        ExpectSameAs(
            [&] {
                painter.SetObjectColor(0, -1, 0);
                if (c.grace) {
                    painter.DrawAltNotehead(2000, Own(-2), true);
                    painter.DrawAltAccidental(width * -4 / 4, Own(-2), 3);
                } else {
                    painter.DrawNotehead(2000, c.code, Own(-2), true, 2);
                    painter.DrawAccidental(width * -4 / 4, Own(-2), 3);
                }
                painter.RestoreObjectColor(1);
            },
            c.grace ? "grace" : "plain");
        Repaint();
    }
}

TEST_F(ChunkDrawing, ClefsByKindAndPlace) {
    struct Case {
        int32_t kind;
        uint32_t area;  // bit 0: the line-start area
        int glyph;
        int position;
        bool small;
    };
    // At a line start, area 1, the clef has full size; elsewhere it is small. Kinds 2 and 9 both
    // stand on 0x8006.
    const Case cases[] = {
        {2, 1, 2, 0x8006, false},
        {4, 0, 4, 0x8004, true},
        {9, 0, 9, 0x8006, true},
        {12, 1, 1, 0x8002, false},  // outside the table: a treble clef
    };
    for (const Case& c : cases) {
        CClefChunk clef(1);
        clef.SetKind(c.kind);
        TChunkHitRect* rect = Rect(clef, 700, 1400, 700, c.area);
        dc.ClearCalls();
        clef.Draw(drawer, rect, 0, 0);
        ExpectSameAs(
            [&] {
                painter.SetObjectColor(0, -1, 0);
                painter.DrawClef(c.glyph, 700, c.position, c.small);
                painter.RestoreObjectColor(1);
            },
            std::to_string(c.kind));
        Repaint();
    }
}

TEST_F(ChunkDrawing, KeySignatureFollowsTheClefAndSkipsPercussionAndTablature) {
    CKeySignatureChunk key(1);
    key.SetKey(3, CKeySignatureChunk::kSharps, 0);
    TChunkHitRect* rect = Rect(key, 1500, 2100, 1500, 1);
    // The rectangle's value names the clef in force, and the steps of the accidentals follow from
    // it. Three sharps stand on steps 8, 5 and 9 under the treble clef and one step lower each, on
    // 7, 4 and 8, under the alto clef.
    rect->value = 1;  // treble
    key.Draw(drawer, rect, 0, 0);
    const int treble[] = {0x8008, 0x8005, 0x8009};
    ExpectSameAs([&] {
        painter.SetObjectColor(0, -1, 0);
        painter.DrawKeySignature(1500, CKeySignatureChunk::kSharps, 0, treble, 3, treble);
        painter.RestoreObjectColor(1);
    });

    Repaint();
    rect->value = 4;  // alto
    key.Draw(drawer, rect, 0, 0);
    const int alto[] = {0x8007, 0x8004, 0x8008};
    ExpectSameAs([&] {
        painter.SetObjectColor(0, -1, 0);
        painter.DrawKeySignature(1500, CKeySignatureChunk::kSharps, 0, alto, 3, alto);
        painter.RestoreObjectColor(1);
    });

    for (int32_t clef : {10, 11}) {
        Repaint();
        rect->value = clef;
        key.Draw(drawer, rect, 0, 0);
        EXPECT_TRUE(dc.GetCalls().empty()) << clef;
    }
}

TEST_F(ChunkDrawing, TimeSignatureCentresOnItsRectangleAndShrinksOnTablature) {
    CTimeSignatureChunk time(1);
    time.SetSignature(6, 8, 0);
    TChunkHitRect* rect = Rect(time, 1000, 1400, 1000);
    time.Draw(drawer, rect, 0, 0);
    ExpectSameAs([&] {
        painter.SetObjectColor(0, -1, 0);
        // The middle of the rectangle, (1000 + 1400) / 2 = 1200, and not its anchor at 1000.
        painter.DrawTimeSignature(1200, 6, 8, false);
        painter.RestoreObjectColor(1);
    });

    Repaint();
    staff.tablature = true;
    time.Draw(drawer, rect, 0, 0);
    ExpectSameAs([&] {
        painter.SetObjectColor(0, -1, 0);
        painter.DrawTimeSignature(1200, 6, 8, true);
        painter.RestoreObjectColor(1);
    });
}

TEST_F(ChunkDrawing, DynamicsDrawTheirWordOrTheirText) {
    CDynaSymbolChunk mark(1, 5);
    ASSERT_EQ(mark.GetVerticalPosition(), 0x8800C00);
    Rect(mark, 900, 1500, 1000);
    mark.Draw(drawer, mark.GetFirstHitRect(), 0, 0);
    ExpectSameAs([&] {
        painter.SetObjectColor(0, -1, 0);
        painter.DrawDynamic(1000, 0x8800C00, 5);
        painter.RestoreObjectColor(1);
    });

    Repaint();
    // Once set, the name replaces the word that belongs to mark 5, at the same place.
    mark.SetUncommonName("sub. p");
    mark.Draw(drawer, mark.GetFirstHitRect(), 0, 0);
    ExpectSameAs([&] {
        painter.SetObjectColor(0, -1, 0);
        painter.DrawDynamicString(1000, 0x8800C00, "sub. p");
        painter.RestoreObjectColor(1);
    });
}

TEST_F(ChunkDrawing, GuitarChordDrawsItsDiagramWithTheDocumentsChordSettings) {
    // Em7 in the long form, its name in bold Arial at 150 %, diagrams at 80 %, names in red.
    qvtest::CTestDocument doc;
    doc.SetPrefBool(kPrefChordLongNames, true);
    doc.SetPrefInt(kPrefChordScale, 80);
    doc.GetPreferences()->FindItemOf<CPropertyItem_string>(8197)->SetValue("Arial");
    doc.SetPrefBool(8200, true);
    doc.SetPrefInt(8201, 150);
    doc.SetPrefDword(8193, 0x0000FF);
    struct Case {
        uint8_t ownMode;
        int32_t appearance;
        int drawnMode;
    };
    // Own mode 0 takes the document's appearance. Any other own mode in the table wins over it and
    // is one higher than the mode drawn: 3 gives 2 and 4 gives 3.
    const Case cases[] = {
        {0, 0, 0},  // the document's appearance: name and fretboard
        {0, 1, 1},  // fretboard only
        {3, 0, 2},  // the symbol's own mode, name only
        {4, 0, 3},  // none
    };
    for (const Case& c : cases) {
        doc.SetPrefInt(kPrefChordAppearance, c.appearance);
        CGuitarChordChunk chord(1);
        chord.SetOwner(&doc);
        chord.SetChordName(3, 0, "m", "7", nullptr);
        chord.ClearFrets();  // an empty frame: drawn as six strings and five fret lines
        chord.SetString(1, 2, 0x10);
        chord.SetDisplayMode(c.ownMode);
        chord.SetPreselected();
        Rect(chord, 700, 1300, 1000);
        chord.Draw(drawer, chord.GetFirstHitRect(), 0x08, 0);
        // The drawer fills in a default frame for the drawing only; writing it back would change
        // the document by merely painting it.
        EXPECT_EQ(chord.GetChord().frame, 0) << "the stored frame stays";
        ExpectSameAs(
            [&] {
                TLogFont font;
                // The font depends on the document's appearance setting, even where the symbol's
                // own mode decides what is drawn.
                MakeChordFont(font, "Arial", true, false, 150, c.appearance);
                CGuitarChunkData record = chord.GetChord();
                CGuitarChordChunkDrawer diagram(record, "Emin7", font, 0x0000FF);
                diagram.SetUnitMode(CGuitarChordChunkDrawer::kUnitsCentimetres);
                // The caller's 0x08 joined with 0x01 for the preselected symbol.
                painter.SetObjectColor(0x09, -1, 0);
                painter.DrawGuitarChord(1000, CGuitarChordChunk::kDefaultVerticalPosition, 80, diagram, 0x09,
                                        c.drawnMode);
                painter.RestoreObjectColor(1);
            },
            std::to_string(c.drawnMode));
        // Both recordings went through DrawGuitarChord, so a mistake in that routine would show up
        // in both alike. These counts check the modes separately: frames come from Rectangle calls
        // and names from TextOut.
        if (c.drawnMode == 0) {
            EXPECT_GT(dc.CountCalls("Rectangle"), 0u);
        } else if (c.drawnMode == 1) {
            EXPECT_EQ(dc.CountCalls("TextOut"), 0u);
        } else if (c.drawnMode == 2) {
            EXPECT_EQ(dc.CountCalls("Rectangle"), 0u);
        }
        Repaint();
    }
    // Never laid out: nothing.
    CGuitarChordChunk loose(2);
    loose.Draw(drawer, nullptr, 0, 0);
    EXPECT_TRUE(dc.GetCalls().empty());
}

TEST_F(ChunkDrawing, BarlineKnowsItsPlaceOnTheLineAndItsNumberAndEndings) {
    // Three columns; the line shows columns 1 and 2: the barline between columns 0 and 1 opens the
    // line, the one between 1 and 2 stands inside it, and the line ends at the one after column 2.
    qvtest::TColumnScore score(1, 3);
    // Only the measures of columns 1 and 2 are on the line, so a barline whose right column is 1
    // counts as its start.
    staff.first = score.Measure(1, 0);
    staff.last = score.Measure(2, 0);
    struct Case {
        const char* name;
        int left;  // column index, -1 none
        int right;
        int32_t kind;
        int32_t endings;
        uint32_t record;
        int drawnKind;
        bool atStart;
        bool atEnd;
        int number;  // 0: none drawn
        uint32_t voltas;
        bool closes;
    };
    // In these cases a barline that draws an ending has no measure number beside it. At the line
    // start a repeat opening, kind 4, shows its number and not its endings, while kind 1 shows the
    // ending. Record flag 0x40 turns a plain barline into a repeat start and suppresses the
    // number.
    const Case cases[] = {
        {"inside", 1, 2, 6, 0, 0, 6, false, false, 7, 0, true},
        {"inside with an ending", 1, 2, 1, 0b101, 0, 1, false, false, 0, 0b101, true},
        {"line start opening a repeat", 0, 1, 4, 0b10, 0, 4, true, false, 7, 0, true},
        {"line start", 0, 1, 1, 0b10, 0, 1, true, false, 0, 0b10, true},
        {"line end", 2, -1, 5, 0, 0, 5, false, true, 0, 0, true},
        {"continued repeat", 0, 1, 1, 0, 0x40, 4, false, false, 0, 0, false},
        // The last ending, closing where nothing repeats or follows, is left open.
        {"the last ending's end", 1, 2, 1, 0, 0, 1, false, false, 7, 0, false},
    };
    for (const Case& c : cases) {
        CBarlineChunk barline(1);
        barline.SetLeftColumn(c.left >= 0 ? score.Column(c.left) : nullptr);
        barline.SetRightColumn(c.right >= 0 ? score.Column(c.right) : nullptr);
        barline.SetParam(CBarlineChunk::kParamKind, c.kind);
        barline.SetEndings(c.endings);
        // Set for all cases, so where the table expects false it is the drawer that decided to
        // leave the ending open.
        barline.SetEndingCloses(true);
        barline.SetMeasureNumber(7);
        TChunkHitRect* rect = Rect(barline, 3000, 3100, 3000, c.record);
        barline.Draw(drawer, rect, 0, 0);
        // Drawing moves the running x to the barline's 3000 and must put it back. This has to be
        // checked before ExpectSameAs(), which sets the running x itself.
        EXPECT_EQ(painter.GetRunningX(), 5000) << c.name;
        EXPECT_EQ(painter.GetCurrentStaffEntry(), &staff) << c.name;
        ExpectSameAs(
            [&] {
                painter.SetObjectColor(8, -1, 0);
                painter.SetRunningX(3000);
                painter.DrawBarline(c.drawnKind, c.atStart, c.atEnd);
                if (c.number != 0) painter.DrawMeasureNumber(c.number);
                painter.DrawVoltas(c.atStart, c.atEnd, c.voltas, c.closes);
                painter.RestoreObjectColor(1);
            },
            c.name);
        Repaint();
    }
}

// A key change right after a barline inside a line: the measure number stands above the key's
// accidentals (each glyph reaches about one and a half spaces above its step), where it would
// otherwise run into them; without a key there it keeps its place half a space above the staff.
TEST_F(ChunkDrawing, MeasureNumberClearsTheKeySignatureAfterItsBarline) {
    struct Case {
        const char* name;
        int count;
        uint8_t kind;
        int previousSharps;  // the key before, for the naturals that cancel it
        bool written;        // whether the measure after the barline writes a key
    };
    const Case cases[] = {
        {"three sharps", 3, CKeySignatureChunk::kSharps, 0, true},
        {"four flats", 4, CKeySignatureChunk::kFlats, 0, true},
        {"naturals cancelling four sharps", 0, CKeySignatureChunk::kSharps, 4, true},
        {"no key written", 0, CKeySignatureChunk::kSharps, 0, false},
    };
    for (const Case& c : cases) {
        qvtest::TColumnScore local(1, 3);
        staff.first = local.Measure(0, 0);
        staff.last = local.Measure(2, 0);
        CKeySignatureChunk* key = nullptr;
        if (c.written) {
            CKeySignatureChunk* before = CKeySignatureChunk::InsertKeySignature(nullptr, 40, local.Measure(1, 0));
            ASSERT_NE(before, nullptr) << c.name;
            before->SetKey(uint8_t(c.previousSharps), CKeySignatureChunk::kSharps, 0);
            key = CKeySignatureChunk::InsertKeySignature(nullptr, 41, local.Measure(2, 0));
            ASSERT_NE(key, nullptr) << c.name;
            // The new key has to find the one before it, because the naturals are derived from
            // that key: a count of 0 after four sharps draws four naturals.
            ASSERT_EQ(key->GetPreviousKey(), before) << c.name;
            key->SetKey(uint8_t(c.count), c.kind, 0);
            Rect(*key, 3100, 3900, 3100)->value = 1;  // under a treble clef
        }
        CBarlineChunk barline(1);
        barline.SetLeftColumn(local.Column(1));
        barline.SetRightColumn(local.Column(2));
        barline.SetMeasureNumber(7);
        barline.Draw(drawer, Rect(barline, 3000, 3100, 3000), 0, 0);
        std::vector<TDcCall> number;
        for (const TDcCall& call : dc.GetCalls()) {
            // The number is picked out by its text, as other glyphs may be written with TextOut as
            // well.
            if (call.name == "TextOut" && call.text == "7") number.push_back(call);
        }
        ASSERT_EQ(number.size(), 1u) << c.name;
        // Where the number stands without a key, and the device's staff space.
        Repaint();
        painter.DrawMeasureNumber(7);
        // The height of a number with no key near it, the reference for the checks below.
        const int64_t plain = dc.CallsNamed("TextOut").back().args[1];
        Repaint();
        // Two accidentals two steps apart lie one staff space apart. The lower one comes first and
        // y grows downwards, so the first y minus the second is the space in device units.
        painter.DrawKeySignature(0, CKeySignatureChunk::kSharps, 0, nullptr, 2, std::array<int, 2>{0x8000, 0x8002}.data());
        const int64_t space = dc.CallsNamed("TextOut")[0].args[1] - dc.CallsNamed("TextOut")[1].args[1];
        ASSERT_GT(space, 0);
        if (!c.written) {
            EXPECT_EQ(number[0].args[1], plain) << c.name;
        } else {
            Repaint();
            key->Draw(drawer, key->FindHitRect(&staff), 0, 0);
            // Height is read as the smallest y, so the search starts from the largest possible
            // value; still finding that value afterwards would mean that the key drew no glyph.
            int64_t highest = INT64_MAX;
            for (const TDcCall& call : dc.CallsNamed("TextOut")) highest = std::min(highest, call.args[1]);
            ASSERT_NE(highest, INT64_MAX) << c.name;
            // With a space of 20 and the highest glyph at y = 100 the number must lie between 40
            // and 70: at least one and a half spaces above the glyph, but not more than three.
            EXPECT_LE(number[0].args[1], highest - 3 * space / 2) << c.name;
            EXPECT_LT(number[0].args[1], plain) << c.name;
            EXPECT_GE(number[0].args[1], highest - 3 * space) << c.name;
        }
        Repaint();
    }
}

TEST_F(ChunkDrawing, BarlineDrawsOnceForTheLastStaffOfItsLine) {
    // A second staff below the stub closes the line: the stub's barline waits for it.
    CStubStaff lower;
    // Replaces the layout from SetUp() with two rows on one line, after which a fresh Repaint() is
    // needed.
    painter.ResetLayout(4);
    painter.AddPage(qvtest::PainterPage(0), 20000, 30000, 0, 0, 0, 0, 0, 0, false);
    painter.AddStaffRow(0, &staff, 0, 1000, kSpace, 1000, 2, false, true, true, false, false, {}, 0x8008, 0x8000);
    painter.AddStaffRow(1, &lower, 0, 1000, kSpace, 1000, 2, true, false, false, true, false, {}, 0x8008, 0x8000);
    painter.FinishLayout();
    Repaint();
    CBarlineChunk barline(1);
    TChunkHitRect* rect = Rect(barline, 3000, 3100, 3000);
    barline.Draw(drawer, rect, 0, 0);
    EXPECT_TRUE(dc.GetCalls().empty());
    // The same record now belongs to the lower staff. Its owner, not the painter's current staff,
    // tells the drawer that the line is complete.
    rect->owner = &lower;
    barline.Draw(drawer, rect, 0, 0);
    EXPECT_FALSE(dc.CallsNamed("Rectangle").empty());
}

TEST_F(ChunkDrawing, TablatureChordDrawsItsFretsThenItsRhythm) {
    auto stem = std::make_unique<CTabulatureStemChunk>(1, 5, 1);
    auto owned = std::make_unique<CTabulatureNoteChunk>(10);
    CTabulatureNoteChunk* note = owned.get();
    note->SetParam(CTabulatureNoteChunk::kParamString, 2);
    note->SetParam(CTabulatureNoteChunk::kParamFret, 7);
    ASSERT_TRUE(stem->AddTabNote(std::move(owned)));
    Rect(*stem, 1900, 2100, 2000);
    TChunkHitRect* head = Rect(*note, 1900, 2100, 2000);
    // In these records the top holds the smaller number although positions grow upwards, so the
    // bottom is the edge higher on the page.
    head->top = 0x8800000;
    head->bottom = 0x8800200;
    stem->Draw(drawer, stem->GetFirstHitRect(), 0, 1);
    ExpectSameAs([&] {
        // The stem opens its colour first and the note opens a second one inside it, which closes
        // before the rhythm is drawn.
        painter.SetObjectColor(0, -1, 0);
        painter.SetObjectColor(0, -1, 0);
        painter.DrawTabFretNumber(2000, note->GetStaffPosition(), 7);
        painter.RestoreObjectColor(1);
        painter.DrawTabRhythm(2000, 5, 1, false);
        painter.RestoreObjectColor(1);
    });

    // The note being typed into is boxed.
    Repaint();
    note->SetEditing(CTabulatureNoteChunk::kAppendDigits);
    note->Draw(drawer, head, 0, 0);
    ExpectSameAs([&] {
        // The box reaches 170 beyond the head's rectangle above and below, and is drawn before the
        // note's colour is set.
        painter.DrawTabFrame(1900, 0x8800200 + 170, 2100, 0x8800000 - 170);
        painter.SetObjectColor(0, -1, 0);
        painter.DrawTabFretNumber(2000, note->GetStaffPosition(), 7);
        painter.RestoreObjectColor(1);
    });
}

TEST_F(ChunkDrawing, MeasureHandsItsChordsLedgerLinesToTheDrawer) {
    // Heads two steps below and two steps above a five-line staff, both left of an up stem.
    qvtest::TColumnScore score(1, 1);
    // Has neither document nor history, so the insertions are not recorded as undo steps; it only
    // supplies new ids.
    CUndoTransaction direct(nullptr, nullptr, &score.doc.GetIdCounter());
    CMeasure* measure = score.Measure(0, 0);
    auto* event = CVerticalEventChunk::InsertInMeasure(&direct, measure, 0);
    auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, event, 0, 4));
    CNoteChunk::InsertOnStem(&direct, stem, Own(-4));
    CNoteChunk::InsertOnStem(&direct, stem, Own(10));
    ASSERT_FALSE(stem->GetStemDirection());
    Rect(*stem, 1800, 2200, 2000);
    measure->ForwardToEvents(drawer);
    ExpectSameAs([&] {
        // Own(-4) and Own(10) arrive counted from 0x8000, as 0x7FFC and 0x800A. Both heads are on
        // one side of the stem, so the other side has no line; the last two values are the staff's
        // bottom and top lines.
        painter.DrawLedgerLines(2000, 0x7FFC, 0x800A, CStemChunk::kNoLine, 0, 0, 0x8000, 0x8008);
    });
}

TEST_F(ChunkDrawing, TextDrawsInItsStyleAndFallsBackFromAMissingOne) {
    styles.Add(-12, "Times New Roman", 0x000011);
    styles.Add(-14, "Arial", 0x002200);
    struct Case {
        int32_t style;
        int32_t drawn;
    };
    // Two styles exist, 0 and 1. Style 1 is used as it is; 7 lies past the end and -3 below the
    // start, and both fall back to style 0, whose colour is then used too.
    for (const Case c : {Case{1, 1}, Case{7, 0}, Case{-3, 0}}) {
        CTextChunk text(1);
        text.SetText(CTextData("Dolce", c.style));
        Rect(text, 600, 1600, 600);
        text.Draw(drawer, text.GetFirstHitRect(), 0, 0);
        ExpectSameAs(
            [&] {
                painter.SetObjectColor(kColorKeep, -1, styles.GetStyleColour(c.drawn));
                painter.DrawTextBlock(600, text.GetVerticalPosition(), TTextBlock{{"Dolce"}, c.drawn});
                painter.RestoreObjectColor(1);
            },
            std::to_string(c.style));
        Repaint();
        // A text being edited is left to the editor.
        text.SetBeingEdited(true);
        text.Draw(drawer, text.GetFirstHitRect(), 0, 0);
        EXPECT_TRUE(dc.GetCalls().empty());
    }
}

TEST_F(ChunkDrawing, ArpeggioChainIsDrawnOnceByItsBottomFromTheTopEdge) {
    CArpeggioChunk top(1, 0);
    CArpeggioChunk bottom(2, CArpeggioChunk::kArrowDown);
    top.LinkBelow(&bottom, true);
    // Position 9 is the upper edge of the chain and -2 its lower edge, in steps: 0x8800900 and
    // 0x87FFE00. The inner edges, 2 and 6, do not appear in the expected call.
    TChunkHitRect* upper = Rect(top, 900, 1000, 1000);
    upper->top = 0x8800200;
    upper->bottom = 0x8800900;
    TChunkHitRect* lower = Rect(bottom, 900, 1000, 1000);
    lower->top = 0x87FFE00;
    lower->bottom = 0x8800600;

    top.Draw(drawer, upper, 0, 0);  // the top waits for the bottom
    EXPECT_TRUE(dc.GetCalls().empty());
    top.Draw(drawer, upper, 0, 1);  // with the children it hands the call down
    ExpectSameAs([&] {
        painter.SetObjectColor(0x08, -1, 0);
        // The arrow comes from the bottom symbol, the x from the anchor at 1000, and one line
        // covers the whole chain.
        painter.DrawArpeggio(1000, &staff, 0x8800900, &staff, 0x87FFE00, 1);
        painter.RestoreObjectColor(1);
    });
}

TEST_F(ChunkDrawing, SpannerSegmentDrawsThroughTheSpannerPainterAtPageX) {
    CWedgeSegment segment;
    TChunkHitRect* rect = Rect(segment, 1000, 4000, 1000);
    segment.Draw(drawer, rect, 0x01, 0);
    // The segment is painted at page x, so the drawer has to set the running x aside for it and
    // restore the 5000 afterwards.
    EXPECT_EQ(painter.GetRunningX(), 5000);
    ExpectSameAs([&] {
        // The 2 is the one CWedgeSegment passes to SelectObjectColour, carried through the adapter
        // unchanged along with the caller's flags.
        painter.SetObjectColor(0x01, 2, 0);
        painter.DrawHairpin(1000, 1000, 4000, 4000, true, 0x8800C00, 0x8800A00);
        painter.RestoreObjectColor(1);
    });
}

}  // namespace
