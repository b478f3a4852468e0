#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "interchange/musicxml/MusicXmlReader.h"
#include "score/containers/DrumKitMaps.h"
#include "score/settings/PreferenceIds.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/TabulatureNoteChunk.h"
#include "score/symbols/notes/TabulatureStemChunk.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "tests/interchange/ImportTestSupport.h"

namespace qvtest {
namespace {

std::string Quarters(int count, const std::string& extra = "") {
    std::string text;
    for (int i = 0; i < count; ++i) text += Note("C", 5, 1, extra);
    return text;
}

TEST(MusicXmlNotes, QuartersStandAtTheEndOfTheirShareOfTheMeasure) {
    const struct {
        int divisions;
        int beats;
        int beatType;
        std::string notes;
        std::vector<int32_t> positions;
    } cases[] = {
        // Divisions 1 in 4/4: unit 8192.
        {1, 4, 4, Quarters(4), {8191, 16383, 24575, 32767}},
        // 3/8 with divisions 2: three divisions a measure, unit 10922.
        {2, 3, 8, Note("C", 5, 1, "", "eighth") + Note("C", 5, 1, "", "eighth") + Note("C", 5, 1, "", "eighth"),
         {10921, 21843, 32765}},
        // A measure of 40000 divisions: the unit would be 0, so the places scale by the length.
        {10000, 4, 4, Note("C", 5, 10000) + Note("C", 5, 10000) + Note("C", 5, 10000) + Note("C", 5, 10000),
         {0, 8191, 16383, 24575}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.divisions);
        TImport in(OnePart(FirstMeasure(c.notes, c.divisions, c.beats, c.beatType)));
        ASSERT_TRUE(in.ok);
        EXPECT_EQ(in.EventPositions(0), c.positions);
        for (auto* e : in.Events(0)) EXPECT_NE(dynamic_cast<CStemChunk*>(e->GetVoiceSlot(0)), nullptr);
    }
}

TEST(MusicXmlNotes, HugeTimeSignaturesAndDivisionsPlaceWithoutOverflow) {
    TImport in(OnePart(FirstMeasure(Quarters(2), 2000000000, 2000000000, 1)));
    ASSERT_TRUE(in.ok);
    // Both quarters fall on the measure's start and share its event.
    EXPECT_EQ(in.EventPositions(0), (std::vector<int32_t>{0}));
    EXPECT_EQ(in.Stems(0).size(), 2u);
}

TEST(MusicXmlNotes, GraceNotesStandJustAfterThePlaceBeforeThem) {
    const std::string grace = "<note><grace/><pitch><step>D</step><octave>5</octave></pitch><type>eighth</type></note>";
    TImport in(OnePart(FirstMeasure(Quarters(2) + grace + grace + Quarters(1))));
    ASSERT_TRUE(in.ok);
    EXPECT_EQ(in.EventPositions(0), (std::vector<int32_t>{8191, 16383, 16385, 16386, 24575}));
    const auto events = in.Events(0);
    EXPECT_TRUE(events[2]->IsGrace());
    EXPECT_TRUE(events[3]->IsGrace());
    EXPECT_FALSE(events[4]->IsGrace());
}

std::string GraceOn(const std::string& step, int octave, int staff) {
    return "<note><grace/><pitch><step>" + step + "</step><octave>" + std::to_string(octave) +
           "</octave></pitch><staff>" + std::to_string(staff) + "</staff><type>eighth</type></note>";
}

std::string OnStaff(int staff) { return "<staff>" + std::to_string(staff) + "</staff>"; }

const std::string kLowerRests = "<backup><duration>4</duration></backup><note><rest measure=\"yes\"/><duration>4</duration>"
                                "<staff>2</staff></note>";

// Grace notes lead into the next note of their staff or, where their staff holds none after them
// (it rests), into the note of the brace's other staff that follows them; notes that grace notes
// delay from one beat start together. Times in units of 0x2A000 a whole note; an eighth grace
// note sounds a third of its value, 7168.
TEST(MusicXmlNotes, GraceNotesLeadIntoTheNoteTheyPrecedeOnEitherStaffOfABrace) {
    constexpr int32_t kGrace = 7168;
    constexpr int32_t kHalf = 0x15000;
    const std::string twoStaves = "<staves>2</staves>";
    const std::string upperHalves = Note("E", 5, 2, OnStaff(1), "half");
    const struct {
        const char* name;
        std::string xml;
        int32_t placement;  // 1 before the beat, 0 on it
        std::vector<int32_t> upper, lower;
    } cases[] = {
        // The lower staff's graces before the upper staff's second half take their time from the first.
        {"into the upper staff, before the beat",
         OnePart(FirstMeasure(upperHalves + GraceOn("G", 5, 2) + GraceOn("A", 5, 2) + upperHalves + kLowerRests, 1, 4, 4,
                              twoStaves)),
         1, {0, kHalf}, {kHalf - 2 * kGrace, kHalf - kGrace}},
        {"into the upper staff, on the beat",
         OnePart(FirstMeasure(upperHalves + GraceOn("G", 5, 2) + GraceOn("A", 5, 2) + upperHalves + kLowerRests, 1, 4, 4,
                              twoStaves)),
         0, {0, kHalf + 2 * kGrace}, {kHalf, kHalf + kGrace}},
        // Without a note before them the graces sound on the beat; the upper note waits for the
        // lower staff's longer run, so the two notes of the beat still sound together.
        {"on both staves at once",
         OnePart(FirstMeasure(GraceOn("G", 5, 1) + Note("E", 5, 4, OnStaff(1), "whole") +
                                  "<backup><duration>4</duration></backup>" + GraceOn("G", 4, 2) + GraceOn("A", 4, 2) +
                                  Note("C", 4, 4, OnStaff(2), "whole"),
                              1, 4, 4, twoStaves)),
         1, {0, 2 * kGrace}, {0, kGrace, 2 * kGrace}},
        {"from a resting staff of the brace",
         OnePart(FirstMeasure(Note("E", 5, 4, OnStaff(1), "whole") + "<backup><duration>4</duration></backup>" +
                                  GraceOn("D", 4, 2) + "<note><rest measure=\"yes\"/><duration>4</duration><staff>2</staff></note>",
                              1, 4, 4, twoStaves)),
         0, {kGrace}, {0}},
    };
    for (const auto& c : cases) {
        // As read, and laid out as the program lays it out (the spacing moves the events apart).
        for (const bool laidOut : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (laidOut ? ", laid out" : ""));
            const auto in = laidOut ? std::make_unique<TImport>(TImport::TLaidOut{}, c.xml) : std::make_unique<TImport>(c.xml);
            ASSERT_TRUE(in->ok);
            ASSERT_EQ(in->Staves(), 2);
            IPropertiesOwner& doc = in->doc;
            if (doc.GetPrefInt(kPrefGracePlacement) == -1) doc.AddInt(kPrefGracePlacement, false, c.placement);
            doc.SetPrefInt(kPrefGracePlacement, c.placement);
            in->Score()->ComputeVoiceTimes();
            EXPECT_EQ(in->StemTimes(0, 0), c.upper);
            EXPECT_EQ(in->StemTimes(0, 1), c.lower);
            // Either staff timed again alone keeps what the other's grace notes do to it.
            for (int staff : {0, 1}) {
                in->Measure(0, staff)->ComputeVoiceTimes();
                EXPECT_EQ(in->StemTimes(0, 0), c.upper) << "after timing staff " << staff;
                EXPECT_EQ(in->StemTimes(0, 1), c.lower) << "after timing staff " << staff;
            }
        }
    }
}

// Staves of two parts are no brace: a grace note before another part's note does not delay it.
TEST(MusicXmlNotes, GraceNotesOfOnePartLeaveAnotherPartsNotesOnTheirBeat) {
    const std::string xml =
        "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><part-list><score-part id=\"P1\"><part-name>A</part-name>"
        "</score-part><score-part id=\"P2\"><part-name>B</part-name></score-part></part-list><part id=\"P1\">" +
        FirstMeasure(Note("E", 5, 4, "", "whole")) + "</part><part id=\"P2\">" +
        FirstMeasure(GraceOn("D", 4, 1) + "<note><rest measure=\"yes\"/><duration>4</duration></note>") +
        "</part></score-partwise>";
    TImport in(xml);
    ASSERT_TRUE(in.ok);
    ASSERT_EQ(in.Staves(), 2);
    IPropertiesOwner& doc = in.doc;
    if (doc.GetPrefInt(kPrefGracePlacement) == -1) doc.AddInt(kPrefGracePlacement, false, 0);
    doc.SetPrefInt(kPrefGracePlacement, 0);
    in.Score()->ComputeVoiceTimes();
    EXPECT_EQ(in.StemTimes(0, 0), (std::vector<int32_t>{0}));
    EXPECT_EQ(in.StemTimes(0, 1), (std::vector<int32_t>{0}));
}

TEST(MusicXmlNotes, ASecondVoiceAfterABackupJoinsTheSameEvents) {
    const std::string voice2 = "<voice>2</voice>";
    TImport in(OnePart(FirstMeasure(Quarters(4) + "<backup><duration>4</duration></backup>" +
                                    Note("E", 4, 2, voice2, "half") + Note("F", 4, 2, voice2, "half"))));
    ASSERT_TRUE(in.ok);
    EXPECT_EQ(in.EventPositions(0), (std::vector<int32_t>{8191, 16383, 24575, 32767}));
    const auto events = in.Events(0);
    ASSERT_NE(dynamic_cast<CStemChunk*>(events[0]->GetVoiceSlot(1)), nullptr);
    EXPECT_EQ(events[0]->GetVoiceSlot(1)->GetDurationCode(), 3);
    EXPECT_NE(dynamic_cast<CStemChunk*>(events[2]->GetVoiceSlot(1)), nullptr);
}

TEST(MusicXmlNotes, AChordIsOneStemWithAHeadPerNote) {
    TImport in(OnePart(FirstMeasure(Note("C", 4, 1) + Note("E", 4, 1, "<chord/>") + Note("G", 4, 1, "<chord/>") +
                                    Quarters(1))));
    ASSERT_TRUE(in.ok);
    const auto stems = in.Stems(0);
    ASSERT_EQ(stems.size(), 2u);
    EXPECT_EQ(stems[0]->GetNoteCount(), 3);
    std::vector<int> keys;
    for (int h = 0; h < 3; ++h) keys.push_back(stems[0]->GetNoteAt(h)->GetMidiKey(true));
    EXPECT_EQ(keys, (std::vector<int>{60, 64, 67}));
    // The offset advanced once.
    EXPECT_EQ(in.EventPositions(0), (std::vector<int32_t>{8191, 16383}));
}

TEST(MusicXmlNotes, VoiceSlotsFallBackToTheFirstFreeOne) {
    // A voice beyond four, a voice of 0, a negative one and one that is no number: the first free slot.
    for (const char* voice : {"7", "0", "-3", "x"}) {
        SCOPED_TRACE(voice);
        const std::string v = std::string("<voice>") + voice + "</voice>";
        TImport in(OnePart(FirstMeasure(Note("C", 5, 4, "<voice>1</voice>", "whole") +
                                        "<backup><duration>4</duration></backup>" + Note("E", 4, 4, v, "whole"))));
        ASSERT_TRUE(in.ok);
        const auto events = in.Events(0);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_NE(events[0]->GetVoiceSlot(0), nullptr);
        EXPECT_NE(events[0]->GetVoiceSlot(1), nullptr);
    }
}

TEST(MusicXmlNotes, ANoteWithoutTypeTakesItsValueFromTheDuration) {
    const struct {
        int divisions;
        int duration;
        int code;
        int dots;
    } cases[] = {{2, 3, 4, 1}, {4, 3, 5, 0}, {1, 8, 1, 0}, {1, 6, 2, 1}, {2, 7, 3, 2}, {4, 0, 9, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duration);
        const std::string note = "<note><pitch><step>C</step><octave>5</octave></pitch><duration>" +
                                 std::to_string(c.duration) + "</duration><dot/></note>";
        TImport in(OnePart(FirstMeasure(note, c.divisions)));
        const auto stems = in.Stems(0);
        ASSERT_EQ(stems.size(), 1u);
        EXPECT_EQ(stems[0]->GetDurationCode(), c.code);
        EXPECT_EQ(stems[0]->GetDots(), c.dots);
    }
}

TEST(MusicXmlNotes, StemDirectionSetsTheLengthsSign) {
    const std::string down = "<stem>down</stem>";
    const std::string grace = "<note><grace/><pitch><step>D</step><octave>5</octave></pitch><type>eighth</type>"
                              "<stem>down</stem></note>";
    TImport in(OnePart(FirstMeasure(grace + Note("C", 5, 1, down) + Note("C", 5, 1, "<stem>up</stem>"))));
    const auto stems = in.Stems(0);
    ASSERT_EQ(stems.size(), 3u);
    EXPECT_EQ(stems[0]->GetOwnStemLength(), -896);
    EXPECT_EQ(stems[1]->GetOwnStemLength(), -1792);
    EXPECT_EQ(stems[2]->GetOwnStemLength(), 1792);
}

TEST(MusicXmlNotes, AccidentalsByName) {
    const struct {
        const char* text;
        uint8_t code;
    } cases[] = {{"sharp", 0x80}, {"natural-sharp", 0x80}, {"flat", 0x20}, {"natural", 0x08},
                 {"double-sharp", 0xC0}, {"sharp-sharp", 0xC0}, {"flat-flat", 0x30}, {"quarter-sharp", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TImport in(OnePart(FirstMeasure(Note("C", 5, 4, std::string("<accidental>") + c.text + "</accidental>", "whole"))));
        const auto stems = in.Stems(0);
        ASSERT_EQ(stems.size(), 1u);
        EXPECT_EQ(stems[0]->GetNoteAt(0)->GetAccidental(), c.code);
    }
}

TEST(MusicXmlNotes, AnAlterationWithoutAccidentalGetsOne) {
    // F sharp written without its accidental, then the same F again, then F natural.
    const std::string sharp = "<note><pitch><step>F</step><alter>1</alter><octave>4</octave></pitch>"
                              "<duration>1</duration><type>quarter</type></note>";
    const std::string natural = "<note><pitch><step>F</step><octave>4</octave></pitch><duration>1</duration>"
                                "<type>quarter</type></note>";
    TImport in(OnePart(FirstMeasure(sharp + sharp + natural)));
    const auto stems = in.Stems(0);
    ASSERT_EQ(stems.size(), 3u);
    EXPECT_EQ(stems[0]->GetNoteAt(0)->GetAccidental(), CNoteChunk::kSharp);
    EXPECT_EQ(stems[1]->GetNoteAt(0)->GetAccidental(), 0);
    EXPECT_EQ(stems[2]->GetNoteAt(0)->GetAccidental(), CNoteChunk::kNatural);
    EXPECT_EQ(stems[1]->GetNoteAt(0)->GetMidiKey(true), 66);
    EXPECT_EQ(stems[2]->GetNoteAt(0)->GetMidiKey(true), 65);
}

TEST(MusicXmlNotes, AnAccidentalInParenthesesKeepsThemAndChangesNothingInForce) {
    // F sharp, F sharp again with a sharp in parentheses, F sharp without accidental; then G natural
    // with a natural in parentheses where G sharp sounds: it gets the sharp it needs.
    const auto note = [](const char* step, int alter, const std::string& accidental) {
        return std::string("<note><pitch><step>") + step + "</step><alter>" + std::to_string(alter) +
               "</alter><octave>4</octave></pitch><duration>1</duration><type>quarter</type>" + accidental + "</note>";
    };
    TImport in(OnePart(FirstMeasure(note("F", 1, "<accidental>sharp</accidental>") +
                                    note("F", 1, "<accidental parentheses=\"yes\">sharp</accidental>") +
                                    note("F", 1, "<accidental parentheses=\"no\"></accidental>") +
                                    note("G", 1, "<accidental parentheses=\"yes\">natural</accidental>"))));
    const auto stems = in.Stems(0);
    ASSERT_EQ(stems.size(), 4u);
    const std::vector<int> codes = {CNoteChunk::kSharp, CNoteChunk::kSharp | CNoteChunk::kParenthesized, 0, CNoteChunk::kSharp};
    const std::vector<int> keys = {66, 66, 66, 68};
    for (size_t i = 0; i < stems.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(stems[i]->GetNoteAt(0)->GetAccidental(), codes[i]);
        EXPECT_EQ(stems[i]->GetNoteAt(0)->GetMidiKey(true), keys[i]);
    }
}

TEST(MusicXmlNotes, RestsAndForwardsFillTheirVoice) {
    const std::string rest = "<note><rest/><duration>2</duration><voice>1</voice><type>half</type></note>";
    const std::string forward = "<forward><duration>1</duration><voice>2</voice></forward>";
    TImport in(OnePart(FirstMeasure(rest + Quarters(2) + "<backup><duration>4</duration></backup>" + forward +
                                    "<forward><duration>1</duration></forward>" +
                                    "<forward><duration>1</duration><voice>0</voice></forward>")));
    ASSERT_TRUE(in.ok);
    const auto events = in.Events(0);
    EXPECT_EQ(in.EventPositions(0), (std::vector<int32_t>{8191, 24575, 32767}));
    ASSERT_NE(dynamic_cast<CRestChunk*>(events[0]->GetVoiceSlot(0)), nullptr);
    EXPECT_EQ(events[0]->GetVoiceSlot(0)->GetDurationCode(), 3);
    EXPECT_NE(dynamic_cast<CRestChunk*>(events[0]->GetVoiceSlot(1)), nullptr);
    // A forward without voice leaves nothing; one of voice 0 a rest in the first free slot.
    EXPECT_NE(dynamic_cast<CRestChunk*>(events[1]->GetVoiceSlot(1)), nullptr);
}

TEST(MusicXmlNotes, AWholeBarRestIsAWholeRestInTheMiddleOfItsMeasure) {
    const struct {
        int divisions, beats, beatType;
        const char* rest;
    } cases[] = {
        {1, 4, 4, "<rest/><duration>4</duration><voice>1</voice>"},
        {8, 4, 4, "<rest/><duration>32</duration><voice>1</voice>"},
        {1, 4, 4, "<rest measure=\"yes\"/><duration>4</duration><voice>1</voice><type>whole</type>"},
        {2, 3, 4, "<rest measure=\"yes\"/><duration>6</duration><voice>1</voice>"},
        {1, 3, 4, "<rest/><duration>3</duration><voice>1</voice>"},
        {4, 6, 8, "<rest measure=\"yes\"/><duration>12</duration><voice>1</voice><type>half</type><dot/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rest);
        TImport in(TImport::TLaidOut{}, OnePart(FirstMeasure("", c.divisions, c.beats, c.beatType) +
                           "<measure><note>" + std::string(c.rest) + "</note></measure>"));
        ASSERT_TRUE(in.ok);
        const auto events = in.Events(1);
        ASSERT_EQ(events.size(), 1u);
        const CDurationChunk* rest = events[0]->GetVoiceSlot(0);
        ASSERT_NE(dynamic_cast<const CRestChunk*>(rest), nullptr);
        EXPECT_EQ(rest->GetDurationCode(), 2);
        EXPECT_EQ(rest->GetDots(), 0);
        EXPECT_EQ(events[0]->GetPosition(), 0x4000);
    }
}

// A rest called whole-bar that lasts other than its signature says (a measure without one, senza
// misura) keeps its own length: the measure plays as long as the file writes it.
TEST(MusicXmlNotes, AWholeBarRestOfAnotherLengthThanItsSignatureKeepsItsLength) {
    TImport in(OnePart(FirstMeasure("", 2, 4, 4) +
                       "<measure><note><rest measure=\"yes\"/><duration>6</duration><voice>1</voice></note></measure>"));
    ASSERT_TRUE(in.ok);
    const auto events = in.Events(1);
    ASSERT_EQ(events.size(), 1u);
    const CDurationChunk* rest = events[0]->GetVoiceSlot(0);
    ASSERT_NE(dynamic_cast<const CRestChunk*>(rest), nullptr);
    // A dotted half, not a whole rest.
    EXPECT_EQ(rest->GetDurationCode(), 3);
    EXPECT_EQ(rest->GetDots(), 1);
}

TEST(MusicXmlNotes, RestsBesideAnotherVoiceMoveOutOfItsWay) {
    // Staff positions: the bottom line of a five-line staff is 0x88000, a step is 1.
    const std::string quarterRest = "<note><rest/><duration>1</duration><voice>%</voice><type>quarter</type></note>";
    const auto rest = [&](int voice, const std::string& place = "") {
        std::string text = quarterRest;
        text.replace(text.find('%'), 1, std::to_string(voice));
        if (!place.empty()) text.replace(text.find("<rest/>"), 7, "<rest>" + place + "</rest>");
        return text;
    };
    const std::string backup = "<backup><duration>1</duration></backup>";
    const struct {
        const char* name;
        std::string notes;
        int32_t upper, lower;  // the positions of the rests in the first and second voice; 0 for a note
    } cases[] = {
        {"upper rest over a note", rest(1) + backup + Note("C", 4, 1, "<voice>2</voice>"), 0x88008, 0},
        {"lower rest under a note", Note("C", 5, 1, "<voice>1</voice>") + backup + rest(2), 0, 0x88000},
        {"two rests", rest(1) + backup + rest(2), 0x88008, 0x88000},
        {"rests the file places", rest(1, "<display-step>A</display-step><display-octave>5</display-octave>") + backup +
                                      rest(2, "<display-step>C</display-step><display-octave>4</display-octave>"),
         0x8800A, 0x87FFE},
        {"a rest alone", rest(1), 0x88004, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TImport in(OnePart(FirstMeasure(c.notes, 1, 1, 4)));
        ASSERT_TRUE(in.ok);
        const auto events = in.Events(0);
        ASSERT_EQ(events.size(), 1u);
        const int32_t expected[2] = {c.upper, c.lower};
        for (int v = 0; v < 2; ++v) {
            const auto* chunk = dynamic_cast<const CRestChunk*>(events[0]->GetVoiceSlot(v));
            if (expected[v] > 0) {
                ASSERT_NE(chunk, nullptr) << v;
                EXPECT_EQ(chunk->GetBasePitch(), expected[v]) << v;
            } else {
                EXPECT_EQ(chunk, nullptr) << v;
            }
        }
    }
    // A whole rest's place names the line it hangs from: D5, the fourth line, is its usual one.
    TImport whole(OnePart(FirstMeasure("<note><rest><display-step>D</display-step><display-octave>5</display-octave>"
                                       "</rest><duration>4</duration><voice>1</voice><type>whole</type></note>")));
    const auto* hanging = dynamic_cast<const CRestChunk*>(whole.Events(0).at(0)->GetVoiceSlot(0));
    ASSERT_NE(hanging, nullptr);
    EXPECT_EQ(hanging->GetBasePitch(), 0x88004);
}

TEST(MusicXmlNotes, BeamsMeetTheEndsOfTheirStems) {
    const auto eighth = [](const char* step, int octave, const char* beam, const char* stem) {
        return Note(step, octave, 1, std::string(*stem != 0 ? "<stem>" + std::string(stem) + "</stem>" : "") +
                                         "<beam number=\"1\">" + beam + "</beam>",
                    "eighth");
    };
    const struct {
        const char* name;
        std::string notes;
    } cases[] = {
        {"up, level", eighth("C", 5, "begin", "up") + eighth("C", 5, "end", "up")},
        {"up, rising", eighth("E", 4, "begin", "up") + eighth("G", 4, "continue", "up") + eighth("C", 5, "end", "up")},
        {"down, falling", eighth("A", 5, "begin", "down") + eighth("F", 5, "end", "down")},
        {"no stem directions", eighth("D", 5, "begin", "") + eighth("B", 4, "end", "")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TImport in(TImport::TLaidOut{}, OnePart(FirstMeasure(c.notes, 2, 2, 4)));
        ASSERT_TRUE(in.ok);
        const auto stems = in.Stems(0);
        ASSERT_GE(stems.size(), 2u);
        CBeamChunkData* beam = stems.front()->GetBeam();
        ASSERT_NE(beam, nullptr);
        EXPECT_EQ(stems.back()->GetBeam(), beam);
        // The drawn end of each outer stem is where the beam starts and ends.
        const auto end = [](const CStemChunk* stem) {
            const bool down = stem->GetStemDirection();
            return int64_t(down ? stem->GetBottomLine() : stem->GetTopLine()) * 256 + stem->GetStemLength();
        };
        EXPECT_EQ(end(stems.front()), beam->GetStartHeight());
        EXPECT_EQ(end(stems.back()), beam->GetEndHeight());
        // The shortest stem keeps its usual length: the beam lies where it ends, not far beyond.
        int32_t shortest = INT32_MAX;
        for (const CStemChunk* stem : stems) shortest = std::min(shortest, std::abs(stem->GetStemLength()));
        EXPECT_EQ(shortest, CStemChunk::kDefaultStemLength);
        // And the beam clears the heads: above them with stems up, below with stems down.
        for (const CStemChunk* stem : stems) {
            if (stem->GetStemDirection()) EXPECT_LT(end(stem), int64_t(stem->GetBottomLine()) * 256);
            else EXPECT_GT(end(stem), int64_t(stem->GetTopLine()) * 256);
        }
    }
}

TEST(MusicXmlNotes, PercussionNotesTakeTheirDrumKeys) {
    const std::string list =
        "<part-list><score-part id=\"P1\"><part-name>Drums</part-name>"
        "<score-instrument id=\"I1\"><instrument-name>Snare</instrument-name></score-instrument>"
        "<midi-instrument id=\"I1\"><midi-unpitched>38</midi-unpitched></midi-instrument></score-part></part-list>";
    const std::string measure =
        "<measure><attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
        "<clef><sign>percussion</sign></clef></attributes><note><unpitched><display-step>E</display-step>"
        "<display-octave>4</display-octave></unpitched><duration>4</duration><instrument id=\"I1\"/>"
        "<type>whole</type></note></measure>";
    TImport in("<score-partwise>" + list + "<part id=\"P1\">" + measure + "</part></score-partwise>");
    ASSERT_TRUE(in.ok);
    const auto stems = in.Stems(0);
    ASSERT_EQ(stems.size(), 1u);
    EXPECT_EQ(stems[0]->GetNoteAt(0)->GetPitch(), 0x88000);
    EXPECT_EQ(in.Staff(0)->GetDrumKits().GetKeyAt(5, 8), 37);
}

TEST(MusicXmlNotes, PercussionPositionsByLineCount) {
    EXPECT_EQ(CMusicXmlReader::PercussionPosition(5, 2, 4), 0x8000);
    EXPECT_EQ(CMusicXmlReader::PercussionPosition(5, 3, 5), 0x8008);
    EXPECT_EQ(CMusicXmlReader::PercussionPosition(1, 2, 4), 0x8004);
    EXPECT_EQ(CMusicXmlReader::PercussionPosition(2, 2, 4), 0x8006);
    EXPECT_EQ(CMusicXmlReader::PercussionPosition(4, 2, 4), 0x8001);
    EXPECT_EQ(CMusicXmlReader::PercussionPosition(6, 2, 4), 0x8002);
}

TEST(MusicXmlNotes, TablatureNotesSitOnTheirStringWithTheirFret) {
    const std::string measure =
        "<measure><attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
        "<clef><sign>TAB</sign><line>5</line></clef><staff-details><staff-lines>6</staff-lines></staff-details>"
        "</attributes>" + Note("G", 3, 4, "<notations><technical><string>3</string><fret>0</fret></technical>"
                                          "</notations>", "whole") + "</measure>";
    TImport in(OnePart(measure));
    ASSERT_TRUE(in.ok);
    const auto events = in.Events(0);
    ASSERT_EQ(events.size(), 1u);
    auto* stem = dynamic_cast<CTabulatureStemChunk*>(events[0]->GetVoiceSlot(0));
    ASSERT_NE(stem, nullptr);
    ASSERT_EQ(stem->GetTabNoteCount(), 1);
    EXPECT_EQ(stem->GetTabNotes()[0]->GetParam(5), 0);
    EXPECT_EQ(in.Measure(0)->GetLineCount(), 6);
}

// Tablature notes sound the staff's own tuning (line 1 the lowest string), in every measure; a
// pitch written without a string takes the string and fret that sound it.
TEST(MusicXmlNotes, TablatureNotesSoundTheStaffsTuning) {
    std::string tuning = "<staff-details><staff-lines>6</staff-lines>";
    const std::pair<const char*, int> strings[] = {{"D", 2}, {"A", 2}, {"D", 3}, {"F", 3}, {"A", 3}, {"E", 4}};
    for (int line = 1; line <= 6; ++line) {
        const auto& [step, octave] = strings[line - 1];
        tuning += "<staff-tuning line=\"" + std::to_string(line) + "\"><tuning-step>" + step + "</tuning-step>" +
                  (line == 4 ? "<tuning-alter>1</tuning-alter>" : "") + "<tuning-octave>" + std::to_string(octave) +
                  "</tuning-octave></staff-tuning>";
    }
    const auto fretted = [](const char* step, int octave, int string, int fret) {
        return Note(step, octave, 2, "<notations><technical><string>" + std::to_string(string) + "</string><fret>" +
                                          std::to_string(fret) + "</fret></technical></notations>", "half");
    };
    const std::string first = "<measure><attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
                              "<clef><sign>TAB</sign><line>5</line></clef>" + tuning + "</staff-details></attributes>" +
                              fretted("D", 2, 6, 0) + fretted("G", 3, 3, 1) + "</measure>";
    const std::string second = "<measure>" + fretted("F", 4, 1, 2) + Note("A", 3, 2, "", "half") + "</measure>";
    TImport in(OnePart(first + second));
    ASSERT_TRUE(in.ok);
    std::vector<int32_t> keys;
    for (int column = 0; column < 2; ++column) {
        for (CVerticalEventChunk* event : in.Events(column)) {
            auto* stem = dynamic_cast<CTabulatureStemChunk*>(event->GetVoiceSlot(0));
            ASSERT_NE(stem, nullptr);
            for (const auto& note : stem->GetTabNotes()) keys.push_back(note->GetMidiKey(true));
        }
    }
    EXPECT_EQ(keys, (std::vector<int32_t>{38, 55, 66, 57}));
}

// A long and a maxima last longer than a breve, the longest value the score holds: they become
// tied breves over their whole time (rests: breve rests), so that what follows keeps its time.
TEST(MusicXmlNotes, LongsAndMaximasBecomeTiedBreves) {
    constexpr int32_t kBreve = 0x54000;
    const struct {
        const char* type;
        int quarters;
    } cases[] = {{"long", 16}, {"maxima", 32}};
    for (const auto& c : cases) {
        const std::string chord = Note("C", 5, c.quarters, "", c.type) + Note("E", 5, c.quarters, "<chord/>", c.type);
        const std::string rest = "<note><rest/><duration>" + std::to_string(c.quarters) + "</duration><type>" + c.type + "</type></note>";
        TImport in(OnePart(FirstMeasure(chord, 1, c.quarters / 4, 1) + "<measure>" + rest + "</measure>" +
                           "<measure>" + Note("G", 4, 4, "", "whole") + "</measure>"));
        ASSERT_TRUE(in.ok) << c.type;
        const size_t breves = size_t(c.quarters / 8);
        const auto stems = in.Stems(0);
        ASSERT_EQ(stems.size(), breves) << c.type;
        for (size_t i = 0; i < breves; ++i) {
            EXPECT_EQ(stems[i]->GetDuration(), kBreve) << c.type;
            ASSERT_EQ(stems[i]->GetNoteCount(), 2) << c.type;
            EXPECT_EQ(in.StemTimes(0)[i], int32_t(i) * kBreve) << c.type;
            for (int32_t n = 0; n < 2; ++n) {
                EXPECT_EQ(stems[i]->GetNoteAt(n)->GetMidiKey(true), n == 0 ? 72 : 76) << c.type;
                EXPECT_EQ(stems[i]->GetNoteAt(n)->GetTie(0) != nullptr, i > 0) << c.type << " " << i;
            }
        }
        std::vector<CRestChunk*> rests;
        for (CVerticalEventChunk* event : in.Events(1)) {
            if (auto* r = dynamic_cast<CRestChunk*>(event->GetVoiceSlot(0)); r != nullptr) rests.push_back(r);
        }
        EXPECT_EQ(rests.size(), breves) << c.type;
        EXPECT_EQ(in.Measure(1)->GetContentDuration(), int32_t(breves) * kBreve) << c.type;
    }
}

// Notes whose time is modified without a tuplet mark make tuplets of their own, each closing once
// its notes fill the written length of its actual notes: every note keeps its time, in any voice.
TEST(MusicXmlNotes, UnmarkedTimeModificationsMakeTuplets) {
    const std::string triplet = "<time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes></time-modification>";
    for (const std::string voice : {"1", "2"}) {
        const std::string v = "<voice>" + voice + "</voice>";
        // A quarter, an eighth triplet and a quarter triplet; divisions 6.
        std::string notes = Note("C", 5, 6, v);
        for (const char* step : {"D", "E", "F"}) notes += Note(step, 5, 2, v + triplet, "eighth");
        for (const char* step : {"G", "A", "B"}) notes += Note(step, 5, 4, v + triplet, "quarter");
        TImport in(OnePart(FirstMeasure(notes, 6, 4, 4)));
        ASSERT_TRUE(in.ok) << voice;
        constexpr int32_t q = 43008;
        EXPECT_EQ(in.StemTimes(0), (std::vector<int32_t>{0, q, q + q / 3, q + 2 * q / 3, 2 * q, 2 * q + 2 * q / 3, 3 * q + q / 3}))
            << voice;
        EXPECT_EQ(in.Spanners<CTupletChunkData>().size(), 2u) << voice;
        EXPECT_EQ(in.Measure(0)->GetContentDuration(), 4 * q) << voice;
    }
}

// A marked tuplet of one staff leaves the unmarked tuplet notes of the other staff to tuplets of
// their own: both hands' triplets sound two thirds of their written length.
TEST(MusicXmlNotes, AnUnmarkedTripletUnderAMarkedOneOfTheOtherStaffKeepsItsTime) {
    const std::string triplet = "<time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes></time-modification>";
    const auto right = [&](const char* step, const std::string& mark) {
        return Note(step, 5, 2, "<voice>1</voice>" + triplet + "<staff>1</staff>" + mark, "eighth");
    };
    // Divisions 6. The right hand's bracketed triplet is still open while the left hand's
    // unbracketed one is read (as some programs write beat by beat).
    std::string notes = right("C", "<notations><tuplet type=\"start\"/></notations>") + right("D", "");
    notes += "<backup><duration>4</duration></backup>";
    for (const char* step : {"C", "D", "E"}) notes += Note(step, 3, 2, "<voice>5</voice>" + triplet + "<staff>2</staff>", "eighth");
    notes += "<backup><duration>2</duration></backup>" + right("E", "<notations><tuplet type=\"stop\"/></notations>");
    TImport in(OnePart(FirstMeasure(notes, 6, 1, 4, "<staves>2</staves>")));
    ASSERT_TRUE(in.ok);
    constexpr int32_t q = 43008;
    EXPECT_EQ(in.StemTimes(0, 1), (std::vector<int32_t>{0, q / 3, 2 * q / 3}));
    EXPECT_EQ(in.Measure(0, 1)->GetContentDuration(), q);
}

// Spacing the columns moves the notes: a tuplet keeps every one of its notes, so each sounds its
// tuplet length, the first and the last as well.
TEST(MusicXmlNotes, ATupletKeepsItsNotesWhenTheImportSpacesTheColumns) {
    const std::string triplet = "<time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes></time-modification>";
    std::string notes;
    const char* marks[] = {"<notations><tuplet type=\"start\"/></notations>", "", "<notations><tuplet type=\"stop\"/></notations>"};
    for (int i = 0; i < 3; ++i) notes += Note("C", 5, 2, triplet + marks[i], "eighth");
    notes += Note("D", 5, 3, "", "quarter") + Note("E", 5, 6, "", "half");
    TImport in(TImport::TLaidOut{}, OnePart(FirstMeasure(notes, 3, 4, 4)));
    ASSERT_TRUE(in.ok);
    const auto tuplets = in.Spanners<CTupletChunkData>();
    ASSERT_EQ(tuplets.size(), 1u);
    EXPECT_EQ(tuplets[0]->GetMemberCount(), 3);
    constexpr int32_t q = 43008;
    EXPECT_EQ(in.StemTimes(0), (std::vector<int32_t>{0, q / 3, 2 * q / 3, q, 2 * q}));
}

// Brackets over notes of every height: each stands above the highest stem end of its own notes
// (23a's four quarters in the time of one reach far above the staff) and no higher than it needs.
TEST(MusicXmlNotes, ATupletBracketStandsClearOfItsNotes) {
    const auto group = [](int actual, int normal, const char* step, int octave) {
        const std::string ratio = "<time-modification><actual-notes>" + std::to_string(actual) + "</actual-notes><normal-notes>" +
                                  std::to_string(normal) + "</normal-notes></time-modification>";
        std::string notes;
        for (int i = 0; i < actual; ++i) {
            const std::string mark = i == 0 ? "<notations><tuplet type=\"start\"/></notations>"
                                     : i + 1 == actual ? "<notations><tuplet type=\"stop\"/></notations>" : "";
            notes += Note(step, octave, 12 * normal / actual, ratio + mark, "quarter");
        }
        return notes;
    };
    const struct {
        const char* name;
        std::string notes;
    } cases[] = {
        {"four high quarters in one", group(4, 1, "C", 6) + Note("C", 5, 24, "", "half") + Note("C", 5, 12)},
        {"a low triplet", group(3, 2, "D", 4) + Note("C", 5, 24, "", "half")},
    };
    for (const auto& c : cases) {
        TImport in(TImport::TLaidOut{}, OnePart(FirstMeasure(c.notes, 12, 4, 4)));
        ASSERT_TRUE(in.ok) << c.name;
        const auto tuplets = in.Spanners<CTupletChunkData>();
        ASSERT_EQ(tuplets.size(), 1u) << c.name;
        int32_t top = INT32_MIN;
        for (const CDurationChunk* member : tuplets[0]->GetMembers()) top = std::max(top, member->GetTopY(false));
        ASSERT_GT(top, INT32_MIN) << c.name;
        for (int end = 0; end < 2; ++end) {
            EXPECT_GT(tuplets[0]->GetBracketHeight(end), top) << c.name;
            EXPECT_LE(tuplets[0]->GetBracketHeight(end), std::max(top + 3 * 256, 0x8800E00)) << c.name;
        }
    }
}

// Stems the file does not direct point as a musician writes them for one voice: up on and below
// the middle line, down above it, a beam's stems all one way by their mean; a stem the file
// directs keeps its direction, and so do two voices sharing the staff.
TEST(MusicXmlNotes, UndirectedStemsOfALoneVoicePointAwayFromTheMiddleLine) {
    const std::string begin = "<beam number=\"1\">begin</beam>";
    const std::string end = "<beam number=\"1\">end</beam>";
    TImport in(OnePart(FirstMeasure(Note("C", 4, 2) + Note("B", 4, 2) + Note("C", 6, 2) + Note("A", 5, 2, "<stem>up</stem>"), 2) +
                       "<measure number=\"2\">" + Note("D", 4, 1, begin, "eighth") + Note("F", 5, 1, end, "eighth") +
                       Note("G", 4, 1, begin, "eighth") + Note("E", 5, 1, end, "eighth") + Note("F", 5, 4, "", "half") + "</measure>" +
                       "<measure number=\"3\">" + Note("E", 5, 8, "<voice>1</voice>", "whole") +
                       "<backup><duration>8</duration></backup>" + Note("D", 4, 4, "<voice>2</voice>", "half") +
                       Note("E", 4, 4, "<voice>2</voice>", "half") + "</measure>"));
    ASSERT_TRUE(in.ok);
    const auto downs = [&](int column) {
        std::vector<bool> down;
        for (const CStemChunk* stem : in.Stems(column)) down.push_back(stem->GetStemDirection());
        return down;
    };
    EXPECT_EQ(downs(0), (std::vector<bool>{false, false, true, false}));
    // D4 and F5 lean below the middle, G4 and E5 above it.
    EXPECT_EQ(downs(1), (std::vector<bool>{false, false, true, true, true}));
    // The first half note of the second voice points down, as the voices' arrangement puts it,
    // though it lies below the middle line.
    const std::vector<CStemChunk*> shared = in.Stems(2);
    ASSERT_EQ(shared.size(), 3u);
    EXPECT_TRUE(shared[1]->GetStemDirection());
}

TEST(MusicXmlNotes, ANoteBeamedFromTheOtherStaffIsWrittenIntoTheBeamsStaff) {
    const std::string beam = "<beam number=\"1\">";
    TImport in(OnePart(FirstMeasure(Note("C", 5, 1, "<staff>1</staff>" + beam + "begin</beam>", "eighth") +
                                        Note("C", 3, 1, "<staff>2</staff>" + beam + "end</beam>", "eighth"),
                                    2, 4, 4, "<staves>2</staves>")));
    ASSERT_TRUE(in.ok);
    const auto stems = in.Stems(0);
    ASSERT_EQ(stems.size(), 2u);
    EXPECT_TRUE(in.Stems(0, 1).empty());
    // The lower note's head names the staff below.
    EXPECT_NE(stems[1]->GetNoteAt(0)->GetPitch() & 0x10000, 0);
    EXPECT_EQ(stems[1]->GetBeam(), stems[0]->GetBeam());
}

TEST(MusicXmlNotes, ANoteOnAStaffBeyondThePartsLimitIsLeftOut) {
    TImport in(OnePart(FirstMeasure(Note("C", 5, 1, "<staff>5000</staff>") + Quarters(1))));
    ASSERT_TRUE(in.ok);
    EXPECT_EQ(in.Staves(), 1);
    // The time went on: the next note stands and sounds on the second beat, the beat the left-out
    // note took held by a hidden rest.
    EXPECT_EQ(in.EventPositions(0), (std::vector<int32_t>{8191, 16383}));
    EXPECT_EQ(in.StemTimes(0), (std::vector<int32_t>{43008}));
    const CDurationChunk* rest = in.Events(0)[0]->GetVoiceSlot(0);
    ASSERT_NE(dynamic_cast<const CRestChunk*>(rest), nullptr);
    EXPECT_TRUE(rest->IsHidden());
}

// One voice of quarters wandering between two staves: on each staff its notes keep the beats they
// have in the file, the beats it spent on the other staff held by hidden rests.
TEST(MusicXmlNotes, AVoiceThatChangesStaffKeepsItsBeatsOnEachStaff) {
    constexpr int32_t kQuarter = 43008;
    const struct {
        const char* staves;  // the staff of each quarter, in order
        std::vector<int32_t> beats1, beats2;  // the beats (from 0) of the notes on staff 1 and 2
    } cases[] = {
        {"2211", {2, 3}, {0, 1}},
        {"1212", {0, 2}, {1, 3}},
        {"2221", {3}, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.staves);
        TImport in(OnePart(FirstMeasure(WanderingVoice(c.staves), 1, 4, 4, "<staves>2</staves>")));
        ASSERT_TRUE(in.ok);
        for (int staff = 0; staff < 2; ++staff) {
            std::vector<int32_t> beats;
            for (const int32_t time : in.StemTimes(0, staff)) beats.push_back(time / kQuarter);
            EXPECT_EQ(beats, staff == 0 ? c.beats1 : c.beats2) << "staff " << staff + 1;
            int shownRests = 0;
            for (CVerticalEventChunk* event : in.Events(0, staff)) {
                for (int v = 0; v < 4; ++v) {
                    const CDurationChunk* chunk = event->GetVoiceSlot(v);
                    if (dynamic_cast<const CRestChunk*>(chunk) != nullptr && !chunk->IsHidden()) ++shownRests;
                }
            }
            EXPECT_EQ(shownRests, 0) << "staff " << staff + 1;
        }
    }
}

}  // namespace
}  // namespace qvtest
