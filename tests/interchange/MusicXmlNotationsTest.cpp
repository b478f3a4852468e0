/*
 * Builds small MusicXML scores as strings, imports each one and checks which beams, ties, slurs,
 * tuplets, lyrics, articulations, arpeggios, fermatas, tremolos, glissandos and trills come out.
 * The helpers here write the elements placed inside a note; OnePart and FirstMeasure wrap the
 * notes, and a TImport built from that text holds the result. Stems and Events take a measure
 * index and Spanners a staff index, both counted from zero. Tests share no state, so a failing
 * case can be read alone. Durations in the text count divisions of a quarter, so the notes and the
 * divisions passed to FirstMeasure have to be changed together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "score/symbols/marks/ArpeggioChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/spanners/GlissChunkData.h"
#include "score/symbols/spanners/LongTremoloChunkData.h"
#include "score/symbols/spanners/TrillChunkData.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "tests/interchange/ImportTestSupport.h"

namespace qvtest {
namespace {

// The duration is fixed at 1, which makes an eighth only in a measure of 2 divisions to the
// quarter. Callers therefore pass 2 to FirstMeasure; with 1 division the written type and the
// duration would disagree.
std::string Eighth(const std::string& step, const std::string& extra, int voice = 1) {
    return Note(step, 5, 1, "<voice>" + std::to_string(voice) + "</voice>" + extra, "eighth");
}

// The number is the beam's level, not an identity: 1 is the beam that groups the notes, 2 the
// second line that sixteenths add. Two voices can therefore both have a beam numbered 1 open at
// once.
std::string Beam(const char* text, int number = 1) {
    return "<beam number=\"" + std::to_string(number) + "\">" + text + "</beam>";
}

// One begin, six continues and one end make eight stems under a single beam. Each eighth lasts 1
// of 2 divisions, so the first voice fills the 4/4 measure with 8, and the backup of 8 returns to
// its start before voice 2 is written.
TEST(MusicXmlNotations, EightEighthsUnderOneBeam) {
    std::string notes = Eighth("C", Beam("begin"));
    for (int i = 0; i < 6; ++i) notes += Eighth("D", Beam("continue"));
    notes += Eighth("E", Beam("end"));
    // A second voice beamed at the same time keeps its own beam.
    std::string second = "<backup><duration>8</duration></backup>" + Eighth("A", Beam("begin"), 2) +
                         Eighth("A", Beam("end"), 2);
    TImport in(OnePart(FirstMeasure(notes + second, 2)));
    ASSERT_TRUE(in.ok);
    const auto beams = in.Spanners<CBeamChunkData>();
    // A begin in voice 2 that leaked into voice 1's beam would change this count or the sizes
    // below: 8 stems for the first voice and 2 for the second, in that order.
    ASSERT_EQ(beams.size(), 2u);
    EXPECT_EQ(beams[0]->GetStems().size(), 8u);
    EXPECT_EQ(beams[1]->GetStems().size(), 2u);
}

// The second begin arrives while the first beam is still open in the same voice. It neither
// restarts the beam nor drops the first stem: begin, begin, end gives one beam of three stems.
TEST(MusicXmlNotations, ABeginOnAnOpenBeamContinuesIt) {
    const std::string notes = Eighth("C", Beam("begin")) + Eighth("D", Beam("begin")) + Eighth("E", Beam("end"));
    TImport in(OnePart(FirstMeasure(notes, 2)));
    const auto beams = in.Spanners<CBeamChunkData>();
    ASSERT_EQ(beams.size(), 1u);
    EXPECT_EQ(beams[0]->GetStems().size(), 3u);
}

TEST(MusicXmlNotations, HooksOfSecondLevelBeams) {
    const struct {
        const char* text;
        // Side 0 is a partial beam pointing back to the previous stem, side 1 one pointing on to
        // the next.
        int32_t side;
    } cases[] = {{"backward hook", 0}, {"forward hook", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The first note opens levels 1 and 2; the second ends level 1 but carries a hook at level
        // 2. The hook belongs to the second note, so its side is read from stems[1].
        const std::string notes = Eighth("C", Beam("begin") + Beam("begin", 2)) +
                                  Eighth("D", Beam("end") + Beam(c.text, 2));
        TImport in(OnePart(FirstMeasure(notes, 2)));
        const auto stems = in.Stems(0);
        ASSERT_EQ(stems.size(), 2u);
        EXPECT_EQ(stems[1]->GetParam(CStemChunk::kParamPartialBeamSide), c.side);
        // Level-2 begin and end make no beam of their own.
        EXPECT_EQ(in.Spanners<CBeamChunkData>().size(), 1u);
    }
}

// Both heads of a chord start a tie and both heads of the next chord stop one. Each tie has to
// pick the head of its own pitch, since the stops come one after the other at the same time.
TEST(MusicXmlNotations, ChordTiesJoinHeadsOfTheSameWord) {
    const std::string start = "<tie type=\"start\"/>";
    const std::string stop = "<tie type=\"stop\"/>";
    TImport in(OnePart(FirstMeasure(Note("C", 5, 2, start, "half") + Note("E", 5, 2, "<chord/>" + start, "half") +
                                    Note("C", 5, 2, stop, "half") + Note("E", 5, 2, "<chord/>" + stop, "half"))));
    const auto stems = in.Stems(0);
    ASSERT_EQ(stems.size(), 2u);
    // Heads are compared by index: C5 to C5 and E5 to E5. Crossed ties would still be non-null,
    // which is why the target itself is checked and not just its presence.
    for (int h = 0; h < 2; ++h) {
        // The null check below is an assertion, so a missing tie ends the test at the head that
        // lacks it.
        CNoteChunk* from = stems[0]->GetNoteAt(h);
        ASSERT_NE(from->GetNextTiedNote(), nullptr);
        EXPECT_EQ(from->GetNextTiedNote(), stems[1]->GetNoteAt(h));
    }
}

// These notes have no tie elements, only tied elements inside their notations, so the joins
// checked here can come from nothing but the notation.
TEST(MusicXmlNotations, TiesWrittenOnlyAsTiedNotationsJoinTheirHeads) {
    // Writes a notations element holding one tied mark of the given type.
    const auto tied = [](const char* type) { return std::string("<notations><tied type=\"") + type + "\"/></notations>"; };
    // Start, continue, stop: one chain of three; let-ring sounds on but joins no head.
    TImport in(OnePart(FirstMeasure(Note("C", 5, 1, tied("start")) + Note("C", 5, 1, tied("continue")) +
                                    Note("C", 5, 1, tied("stop")) + Note("C", 5, 1, tied("let-ring"))) +
                       "<measure>" + Note("C", 5, 4, tied("stop"), "whole") + "</measure>"));
    ASSERT_TRUE(in.ok);
    const auto stems = in.Stems(0);
    ASSERT_EQ(stems.size(), 4u);
    // The continue on the second note does two jobs: it ends the tie from the first note and opens
    // the one to the third.
    EXPECT_EQ(stems[0]->GetNoteAt(0)->GetNextTiedNote(), stems[1]->GetNoteAt(0));
    EXPECT_EQ(stems[1]->GetNoteAt(0)->GetNextTiedNote(), stems[2]->GetNoteAt(0));
    EXPECT_EQ(stems[2]->GetNoteAt(0)->GetNextTiedNote(), nullptr);
    // The fourth note has the same pitch as the note after it, and that note carries a stop, yet
    // let-ring leaves nothing open for the stop to find.
    EXPECT_EQ(stems[3]->GetNoteAt(0)->GetNextTiedNote(), nullptr);
    ASSERT_EQ(in.Stems(1).size(), 1u);
    // The same missing join seen from the other end: the stop in the second measure must not reach
    // back past the let-ring note to an earlier C either.
    EXPECT_EQ(in.Stems(1)[0]->GetNoteAt(0)->GetPrevTiedNote(), nullptr);
}

// A tie whose stop the file leaves out joins the next note of its voice when that note has its
// pitch, as the tie is drawn; a note of another pitch between, or a rest, ends it.
TEST(MusicXmlNotations, ATieWithoutItsStopJoinsTheNextNoteOfItsPitch) {
    const std::string start = "<tie type=\"start\"/>";
    const std::string rest = "<note><rest/><duration>1</duration><voice>1</voice></note>";
    const struct {
        const char* name;
        std::string notes;
        // Its length is also the expected number of stems. The row with a rest has three entries
        // for four beats, because the rest makes no stem.
        std::vector<bool> tied;  // per quarter note: tied on to the next
    } cases[] = {
        {"next note", Note("C", 5, 1, start) + Note("C", 5, 1) + Note("D", 5, 1) + Note("D", 5, 1), {true, false, false, false}},
        {"another pitch between", Note("C", 5, 1, start) + Note("D", 5, 1) + Note("C", 5, 1) + Note("C", 5, 1), {false, false, false, false}},
        {"a rest between", Note("C", 5, 1, start) + rest + Note("C", 5, 1) + Note("C", 5, 1), {false, false, false}},
        {"a chain", Note("C", 5, 1, start) + Note("C", 5, 1, start) + Note("C", 5, 1, "<tie type=\"stop\"/>") + Note("C", 5, 1),
         {true, true, false, false}},
    };
    for (const auto& c : cases) {
        TImport in(OnePart(FirstMeasure(c.notes)));
        ASSERT_TRUE(in.ok) << c.name;
        const auto stems = in.Stems(0);
        // The loop below indexes c.tied by stem, so the sizes must match before it runs.
        ASSERT_EQ(stems.size(), c.tied.size()) << c.name;
        for (size_t i = 0; i < stems.size(); ++i) {
            const CNoteBaseChunk* next = stems[i]->GetNoteAt(0)->GetNextTiedNote();
            EXPECT_EQ(next != nullptr, c.tied[i]) << c.name << " note " << i;
            // A tie that exists must lead to the very next stem, not to a later one of the same
            // pitch. The bound keeps the last stem from looking past the end.
            if (next != nullptr && i + 1 < stems.size()) {
                EXPECT_EQ(next, stems[i + 1]->GetNoteAt(0)) << c.name;
            }
        }
    }
}

// Pitch, voice and time all fit here, and only the staff differs. The tie stays unjoined, so the
// staff is part of what a stop has to match.
TEST(MusicXmlNotations, ATieStopOnAnotherStaffDoesNotJoin) {
    TImport in(OnePart(FirstMeasure(Note("C", 5, 2, "<tie type=\"start\"/>", "half") +
                                        Note("C", 5, 2, "<tie type=\"stop\"/><staff>2</staff>", "half"),
                                    1, 4, 4, "<staves>2</staves>")));
    const auto stems = in.Stems(0);
    // One stem, not two: the second half note went to staff 2, while Stems looks at the first
    // staff here.
    ASSERT_EQ(stems.size(), 1u);
    EXPECT_EQ(stems[0]->GetNoteAt(0)->GetNextTiedNote(), nullptr);
}

// Returns a whole notations element with one slur in it, so a note that needs two slurs in one
// element has to spell them out. A null number or placement leaves the attribute out altogether,
// which is a different input from writing a default value.
std::string Slur(const char* type, const char* number = nullptr, const char* placement = nullptr) {
    std::string text = std::string("<notations><slur type=\"") + type + "\"";
    if (number != nullptr) text += std::string(" number=\"") + number + "\"";
    if (placement != nullptr) text += std::string(" placement=\"") + placement + "\"";
    return text + "/></notations>";
}

// Slur numbers run from 1 to 6, as MusicXML limits them. A slur without a number is still made,
// while 0 and 7 lie just outside the range and make none.
TEST(MusicXmlNotations, SlursByNumber) {
    const struct {
        const char* number;
        size_t slurs;
    } cases[] = {{nullptr, 1}, {"1", 1}, {"6", 1}, {"7", 0}, {"0", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number != nullptr ? c.number : "none");
        TImport in(OnePart(FirstMeasure(Note("C", 5, 1, Slur("start", c.number)) + Note("D", 5, 1) +
                                        Note("E", 5, 1, Slur("stop", c.number)))));
        const auto slurs = in.Spanners<CSlurChunkData>();
        ASSERT_EQ(slurs.size(), c.slurs);
        // With no slur expected there is nothing to index, so the anchor checks are skipped.
        if (c.slurs == 0) continue;
        // Anchors lie one unit outside the notes they cover, as the tests that compare with
        // EventPositions show. By that rule the first note is at 8191 and the third at 24575,
        // giving 8190 and 24576. A change in how a 4/4 measure is spaced on import would move
        // these two literals.
        EXPECT_EQ(slurs[0]->GetStartAnchor()->GetPosition(), 8190);
        EXPECT_EQ(slurs[0]->GetEndAnchor()->GetPosition(), 24576);
    }
}

// Chained slurs all use the same number, so a note in the middle has a stop and a start that
// cannot be told apart by number. In the order start then stop, the stop must close the earlier
// slur and not the one that has just opened on the same note.
TEST(MusicXmlNotations, ANoteEndsOneSlurAndStartsTheNext) {
    // Slurs of number 1 over notes 1-2, 2-3 and 3-4, the middle notes ending one and starting the
    // next, in either order within their notations.
    for (const bool stopFirst : {true, false}) {
        SCOPED_TRACE(stopFirst ? "stop first" : "start first");
        const std::string both = "<notations>" +
                                 std::string(stopFirst ? "<slur type=\"stop\"/><slur type=\"start\"/>"
                                                       : "<slur type=\"start\"/><slur type=\"stop\"/>") +
                                 "</notations>";
        TImport in(OnePart(FirstMeasure(Note("C", 5, 1, Slur("start", nullptr)) + Note("D", 5, 1, both) +
                                        Note("E", 5, 1, both) + Note("F", 5, 1, Slur("stop", nullptr)))));
        const auto slurs = in.Spanners<CSlurChunkData>();
        // Pairing a stop with the start on its own note would leave slurs of a single note, or too
        // few of them.
        ASSERT_EQ(slurs.size(), 3u);
        const auto positions = in.EventPositions(0);
        ASSERT_EQ(positions.size(), 4u);
        // Slur i runs from event i to event i + 1, with each end one unit outside. Slurs 0 and 1
        // therefore overlap by two units around the second note: one ends at its position + 1, the
        // other begins at its position - 1.
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(slurs[i]->GetStartAnchor()->GetPosition(), positions[i] - 1) << i;
            EXPECT_EQ(slurs[i]->GetEndAnchor()->GetPosition(), positions[i + 1] + 1) << i;
        }
    }
}

TEST(MusicXmlNotations, ASlurFromTheSecondVoiceToTheFirstIsKept) {
    // Voice 1 is written first and holds the slur's stop on beat 3; voice 2, after the backup,
    // starts it on beat 1. A stop later in time than no start, or in another measure, makes nothing.
    const std::string rest = "<note><rest/><duration>2</duration><voice>1</voice><type>half</type></note>";
    // The half rest fills beats 1 and 2, so A4 with the stop falls on beat 3 and G4 on beat 4.
    const std::string voice1 = rest + Note("A", 4, 1, "<voice>1</voice>" + Slur("stop")) + Note("G", 4, 1, "<voice>1</voice>");
    const std::string voice2 = Note("G", 4, 1, "<voice>2</voice>" + Slur("start", nullptr, "below")) +
                               Note("C", 4, 1, "<voice>2</voice>");
    // Moves back the whole 4/4 measure at 1 division to the quarter, so voice 2 begins on beat 1.
    const std::string backup = "<backup><duration>4</duration></backup>";
    TImport in(OnePart(FirstMeasure(voice1 + backup + voice2)));
    const auto slurs = in.Spanners<CSlurChunkData>();
    // In reading order the stop comes before its start, so the two can be paired only by their
    // place in time.
    ASSERT_EQ(slurs.size(), 1u);
    const auto positions = in.EventPositions(0);
    // The voices share the event on beat 1, where voice 1 rests. Beats 1, 2, 3 and 4 give four
    // events, so positions[2] is beat 3, where the slur ends.
    ASSERT_EQ(positions.size(), 4u);
    EXPECT_EQ(slurs[0]->GetStartAnchor()->GetPosition(), positions[0] - 1);
    EXPECT_EQ(slurs[0]->GetEndAnchor()->GetPosition(), positions[2] + 1);

    // Here the stop precedes the start both in the file and in time, and they stand in different
    // measures.
    TImport apart(OnePart(FirstMeasure(Note("C", 5, 4, Slur("stop"), "whole")) +
                          "<measure>" + Note("D", 5, 4, Slur("start"), "whole") + "</measure>"));
    EXPECT_TRUE(apart.Spanners<CSlurChunkData>().empty());
}

// A slur the file places nowhere lies above, except in a voice whose stems point down beside
// another voice of its staff: there it lies below, with its stems, clear of the upper voice.
TEST(MusicXmlNotations, TheSlurOfTheLowerOfTwoVoicesLiesBelow) {
    // Writes two half notes slurred together: E5 to D5 for voice 1, C4 to B3 for voice 2. The
    // start comes from the caller so that a case can give it a placement, while the stop is the
    // same in each case.
    const auto voice = [](int n, const char* stem, const std::string& startExtra) {
        const std::string tags = "<voice>" + std::to_string(n) + "</voice><stem>" + stem + "</stem>";
        return Note(n == 1 ? "E" : "C", n == 1 ? 5 : 4, 2, tags + startExtra, "half") +
               Note(n == 1 ? "D" : "B", n == 1 ? 5 : 3, 2, tags + Slur("stop"), "half");
    };
    const std::string backup = "<backup><duration>4</duration></backup>";
    const struct {
        const char* name;
        std::string measure;
        // Whether the slur on the voice with its stems down is expected below; a slur on stems
        // that point up is expected above in each row.
        bool lowerBelow;
    } cases[] = {
        {"two voices", voice(1, "up", Slur("start")) + backup + voice(2, "down", Slur("start")), true},
        {"the lower voice written first", voice(2, "down", Slur("start")) + backup + voice(1, "up", Slur("start")), true},
        {"placed above by the file", voice(1, "up", Slur("start")) + backup + voice(2, "down", Slur("start", nullptr, "above")),
         false},
        {"one voice with its stems down", voice(2, "down", Slur("start")), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TImport in(OnePart(FirstMeasure(c.measure)));
        const auto slurs = in.Spanners<CSlurChunkData>();
        // Without this check a case that made no slurs would pass, since the loop would have
        // nothing to look at.
        ASSERT_FALSE(slurs.empty());
        for (const CSlurChunkData* slur : slurs) {
            ASSERT_NE(slur->GetFirstMemberStem(), nullptr);
            // GetStemDirection is true for a stem that points down. Finding the lower voice by its
            // stem and not by list position lets the same check serve the row where that voice is
            // written first.
            const bool lower = slur->GetFirstMemberStem()->GetStemDirection();
            // In the row with two voices the upper slur gives false and the lower one true. In the
            // rows placed above by the file or with one voice only, lowerBelow is false, so each
            // slur has to lie above although the stems of one voice point down.
            EXPECT_EQ(slur->IsBelow(), lower && c.lowerBelow) << "voice " << slur->GetVoice();
        }
    }
}

// The start is on staff 2 and the stop on staff 1 in the next measure. The slur is kept by the
// staff of its start, and none is listed under the other staff.
TEST(MusicXmlNotations, ASlurStaysInTheStaffItStartedIn) {
    TImport in(OnePart(FirstMeasure(Note("C", 4, 4, Slur("start") + "<staff>2</staff>", "whole"), 1, 4, 4,
                                    "<staves>2</staves>") +
                       "<measure>" + Note("C", 5, 4, Slur("stop") + "<staff>1</staff>", "whole") + "</measure>"));
    ASSERT_EQ(in.Staves(), 2);
    EXPECT_TRUE(in.Spanners<CSlurChunkData>(0).empty());
    const auto slurs = in.Spanners<CSlurChunkData>(1);
    ASSERT_EQ(slurs.size(), 1u);
    // The end anchor must be in the second staff's second measure, not in the measure of staff 1
    // where the note with the stop stands.
    EXPECT_EQ(slurs[0]->GetEndAnchor()->GetMeasure(), in.Measure(1, 1));
}

// The time modification is on all three notes, but the tuplet start and stop are only on the outer
// two. The counts 3 and 2 come from the modification, since the tuplet elements carry none.
TEST(MusicXmlNotations, ATripletSpansItsMarkedNotes) {
    const std::string modification = "<time-modification><actual-notes>3</actual-notes><normal-notes>2"
                                     "</normal-notes></time-modification>";
    const std::string notes = Note("C", 5, 1, modification + "<notations><tuplet type=\"start\"/></notations>", "eighth") +
                              Note("D", 5, 1, modification, "eighth") +
                              Note("E", 5, 1, modification + "<notations><tuplet type=\"stop\"/></notations>", "eighth");
    // With 3 divisions to the quarter, each triplet eighth has a whole duration of 1.
    TImport in(OnePart(FirstMeasure(notes, 3)));
    const auto tuplets = in.Spanners<CTupletChunkData>();
    ASSERT_EQ(tuplets.size(), 1u);
    EXPECT_EQ(tuplets[0]->GetActualCount(), 3);
    EXPECT_EQ(tuplets[0]->GetNormalCount(), 2);
    const auto positions = in.EventPositions(0);
    ASSERT_EQ(positions.size(), 3u);
    // The tuplet's anchors follow the same rule as a slur's: one unit before the first member and
    // one after the last.
    EXPECT_EQ(tuplets[0]->GetStartAnchor()->GetPosition(), positions[0] - 1);
    EXPECT_EQ(tuplets[0]->GetEndAnchor()->GetPosition(), positions[2] + 1);
    // The three eighths take a quarter: a third of one each.
    for (CStemChunk* stem : in.Stems(0)) EXPECT_EQ(stem->GetDuration(true), 0x2A000 / 12);
}

// Number is text and not an integer so that a test can pass a name. More is placed after the text
// element, where an extend element belongs.
std::string Lyric(const char* text, const char* syllabic = "single", const char* number = "1",
                  const char* more = "") {
    return std::string("<lyric number=\"") + number + "\"><syllabic>" + syllabic + "</syllabic><text>" + text +
           "</text>" + more + "</lyric>";
}

// Collects one entry for each event of the first measure, in order. Verse counts from zero, so the
// file's lyric number 1 is verse 0.
std::vector<std::string> VerseTexts(const TImport& in, int verse) {
    std::vector<std::string> texts;
    for (auto* event : in.Events(0)) texts.push_back(event->GetLyric(verse).GetText());
    return texts;
}

// The extender stands on the first note only. The two notes after it have no lyric element, yet
// each gets an underscore as its text, until the fourth note brings a new syllable.
TEST(MusicXmlNotations, ExtendersRunUntilTheLineHasText) {
    TImport in(OnePart(FirstMeasure(Note("C", 5, 1, Lyric("la", "single", "1", "<extend/>")) + Note("D", 5, 1) +
                                    Note("E", 5, 1) + Note("F", 5, 1, Lyric("lu")))));
    EXPECT_EQ(VerseTexts(in, 0), (std::vector<std::string>{"la", "_", "_", "lu"}));
    const auto events = in.Events(0);
    EXPECT_EQ(events[1]->GetLyric(0).GetSeparator(), '_');
}

// The syllabic decides the separator: begin gives a hyphen because the word goes on, end gives a
// space because it is finished. Lyric number 2 goes to verse 1 and leaves verse 0 untouched.
TEST(MusicXmlNotations, LyricLinesAndSeparators) {
    TImport in(OnePart(FirstMeasure(Note("C", 5, 1, Lyric("Hal", "begin") + Lyric("Two", "single", "2")) +
                                    Note("D", 5, 1, Lyric("le", "end")))));
    const auto events = in.Events(0);
    EXPECT_EQ(events[0]->GetLyric(0).GetText(), "Hal");
    EXPECT_EQ(events[0]->GetLyric(0).GetSeparator(), '-');
    EXPECT_EQ(events[0]->GetLyric(1).GetText(), "Two");
    EXPECT_EQ(events[1]->GetLyric(0).GetSeparator(), ' ');
}

TEST(MusicXmlNotations, TwoVoicesOfAStaffKeepTheirLyricsOnLinesOfTheirOwn) {
    // Voice 1 sings verse 1 (and in one case verse 2 as well); voice 2's lyric lines, numbered as
    // the file numbers them, sing beside it at the same beats.
    const struct {
        const char* voice2Number;
        bool voice1SecondVerse;
        int voice2Line;
    } cases[] = {{"1", false, 1}, {"2", false, 1}, {"1", true, 2}, {"3", false, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("voice 2 number ") + c.voice2Number + (c.voice1SecondVerse ? ", voice 1 sings two" : ""));
        // Adds the second verse only in the case that asks for it, so both notes of voice 1 always
        // agree on how many verses there are.
        const auto upper = [&](const char* text, const char* second) {
            return Lyric(text) + (c.voice1SecondVerse ? Lyric(second, "single", "2") : "");
        };
        const std::string voice1 = Note("E", 5, 1, "<voice>1</voice>" + upper("This", "And")) +
                                   Note("F", 5, 1, "<voice>1</voice>" + upper("is", "so"));
        const std::string voice2 = Note("C", 4, 1, "<voice>2</voice>" + Lyric("Here", "single", c.voice2Number)) +
                                   Note("D", 4, 1, "<voice>2</voice>" + Lyric("we", "single", c.voice2Number));
        TImport in(OnePart(FirstMeasure(voice1 + "<backup><duration>2</duration></backup>" + voice2, 1, 2, 4)));
        // Two events for four notes: the voices share their beats, so both voices' words are
        // stored on the same events and would overwrite each other on one line.
        ASSERT_EQ(in.Events(0).size(), 2u);
        // Voice 1 must keep its own line whatever number voice 2 uses, which matters most in the
        // rows where both are numbered 1.
        EXPECT_EQ(VerseTexts(in, 0), (std::vector<std::string>{"This", "is"}));
        if (c.voice1SecondVerse) EXPECT_EQ(VerseTexts(in, 1), (std::vector<std::string>{"And", "so"}));
        EXPECT_EQ(VerseTexts(in, c.voice2Line), (std::vector<std::string>{"Here", "we"}));
    }
}

// MusicXML lets a lyric number be a name. One such as verse1 gives no line to put the text on, so
// it is left out, and the extender goes with it: otherwise the second note would gain an
// underscore on a line without words.
TEST(MusicXmlNotations, ALyricNamedRatherThanNumberedIsLeftOutWithItsExtender) {
    TImport in(OnePart(FirstMeasure(Note("C", 5, 1, Lyric("la", "single", "verse1", "<extend/>")) + Note("D", 5, 1))));
    for (auto* event : in.Events(0)) EXPECT_EQ(event->GetVerseCount(), 0);
}

// An articulation's value is its side: -1 above and 1 below. The accent has no placement and comes
// out above.
TEST(MusicXmlNotations, ArticulationsAboveAndBelow) {
    const std::string marks = "<notations><articulations><staccato placement=\"below\"/><accent/>"
                              "<strong-accent placement=\"above\"/><tenuto placement=\"below\"/></articulations>"
                              "</notations>";
    TImport in(OnePart(FirstMeasure(Note("C", 5, 4, marks, "whole"))));
    const auto stems = in.Stems(0);
    ASSERT_EQ(stems.size(), 1u);
    const CArticulationSet& set = stems[0]->GetArticulations();
    EXPECT_EQ(set.Get(CArticulationSet::kStaccato), 1);
    EXPECT_EQ(set.Get(CArticulationSet::kAccent), -1);
    // The strong-accent element of the file is the one stored under kSoftAccent.
    EXPECT_EQ(set.Get(CArticulationSet::kSoftAccent), -1);
    EXPECT_EQ(set.Get(CArticulationSet::kTenuto), 1);
}

// An arpeggio spreads the heads of the chord that carry <arpeggiate>, rolled down when it says so.
TEST(MusicXmlNotations, ArpeggiosSpreadTheHeadsThatCarryThem) {
    const std::string up = "<notations><arpeggiate/></notations>";
    const std::string down = "<notations><arpeggiate direction=\"down\"/></notations>";
    // Builds the whole-note chord C5, E5, G5 with separate notations for each head. The first head
    // comes from Note; the others carry a chord element, which keeps them at the same time as the
    // first.
    const auto chord = [](const std::string& c, const std::string& e, const std::string& g) {
        const auto tone = [](const char* step, const std::string& notations) {
            return "<note><chord/><pitch><step>" + std::string(step) + "</step><octave>5</octave></pitch><duration>4</duration>" +
                   notations + "<type>whole</type></note>";
        };
        return Note("C", 5, 4, c, "whole") + tone("E", e) + tone("G", g);
    };
    const struct {
        const char* name;
        std::string notes;
        bool made;
        // An arrow of 0 is expected for a plain arpeggiate, which names no direction.
        int32_t arrow;
        std::vector<bool> spread;  // C5, E5, G5
    } cases[] = {
        {"every head", chord(up, up, up), true, 0, {true, true, true}},
        {"rolled down", chord(down, down, down), true, CArpeggioChunk::kArrowDown, {true, true, true}},
        {"the upper two", chord("", up, up), true, 0, {false, true, true}},
        {"the outer two take the middle in", chord(up, "", up), true, 0, {true, true, true}},
        {"none", chord("", "", ""), false, 0, {false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TImport in(OnePart(FirstMeasure(c.notes)));
        ASSERT_TRUE(in.ok);
        const auto stems = in.Stems(0);
        ASSERT_EQ(stems.size(), 1u);
        const CArpeggioChunk* arpeggio = stems[0]->GetVerticalEvent()->GetArpeggio();
        // Checked as a condition because one row expects no arpeggio at all; the arrow is read
        // only when there is one.
        ASSERT_EQ(arpeggio != nullptr, c.made);
        if (arpeggio != nullptr) EXPECT_EQ(arpeggio->GetArrow(), c.arrow);
        std::vector<bool> spread;
        // Walks the heads in stem order, which the expected flags follow as C5, E5, G5. The spread
        // is one unbroken range: marks on C5 and G5 alone also put E5 in it, while marks on E5 and
        // G5 leave C5 out.
        for (CNoteChunk* head = stems[0]->GetFirstNote(); head != nullptr; head = stems[0]->GetNextNote(head)) {
            spread.push_back(head->IsInRange());
        }
        EXPECT_EQ(spread, c.spread);
    }
}

// A fermata goes above unless its type is inverted, and the same holds on a rest. The last row has
// no fermata and guards the value 0.
TEST(MusicXmlNotations, FermatasOverNotesAndRests) {
    const struct {
        const char* fermata;
        bool rest;
        int32_t value;  // -1 above, 1 below
    } cases[] = {{"<fermata/>", false, -1},
                 {"<fermata type=\"upright\">normal</fermata>", false, -1},
                 {"<fermata type=\"inverted\"/>", false, 1},
                 {"<fermata/>", true, -1},
                 {"<fermata type=\"inverted\"/>", true, 1},
                 {"", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fermata) + (c.rest ? " on a rest" : ""));
        // An empty fermata leaves out the notations element as well, so the last case is a plain
        // note and not one with an empty element.
        const std::string notations = *c.fermata != 0 ? "<notations>" + std::string(c.fermata) + "</notations>" : "";
        const std::string note = c.rest ? "<note><rest/><duration>4</duration><voice>1</voice><type>whole</type>" +
                                              notations + "</note>"
                                        : Note("C", 5, 4, notations, "whole");
        TImport in(OnePart(FirstMeasure(note)));
        const auto events = in.Events(0);
        ASSERT_EQ(events.size(), 1u);
        ASSERT_NE(events[0]->GetVoiceSlot(0), nullptr);
        // Read from the event's voice slot and not from a stem, because a rest has no stem but can
        // still carry a fermata.
        EXPECT_EQ(events[0]->GetVoiceSlot(0)->GetFermata(), c.value);
    }
}

}  // namespace
// Ornaments: a one-note tremolo's strokes mark its stem (on any tone of a chord); a two-note
// tremolo joins the stems that start and stop it.
TEST(MusicXmlNotations, TremolosOfOneAndTwoNotes) {
    const auto ornament = [](const std::string& text) { return "<notations><ornaments>" + text + "</ornaments></notations>"; };
    // The strokes are written on E5, the second tone of the chord, and have to reach the stem that
    // both tones share.
    const std::string chord = Note("C", 5, 2, "", "half") +
                              "<note><chord/><pitch><step>E</step><octave>5</octave></pitch><duration>2</duration><type>half</type>" +
                              ornament("<tremolo type=\"single\">3</tremolo>") + "</note>";
    // Two halves sharing a half note's time (2:1), as files write them; a pair without the
    // shared time is no tremolo.
    const std::string shared = "<time-modification><actual-notes>2</actual-notes><normal-notes>1</normal-notes></time-modification>";
    const std::string pair = Note("C", 5, 1, shared + ornament("<tremolo type=\"start\">2</tremolo>"), "half") +
                             Note("G", 5, 1, shared + ornament("<tremolo type=\"stop\">2</tremolo>"), "half");
    // Quarters that last a full quarter each: their start and stop marks pair up, but nothing
    // shows that they share time.
    const std::string unshared = Note("C", 5, 1, ornament("<tremolo type=\"start\">2</tremolo>")) +
                                 Note("G", 5, 1, ornament("<tremolo type=\"stop\">2</tremolo>"));
    // The first measure lasts 2 + 1 + 1 and the second 1 + 1 + 2, so both are full 4/4 measures.
    TImport in(OnePart(FirstMeasure(chord + pair) + "<measure>" + unshared + Note("C", 5, 2, "", "half") + "</measure>"));
    ASSERT_TRUE(in.ok);
    const auto stems = in.Stems(0);
    ASSERT_EQ(stems.size(), 3u);
    EXPECT_EQ(stems[0]->GetArticulations().Get(CArticulationSet::kTremolo), 3);
    // The strokes of a two-note tremolo belong to the joining object and not to the stem's own
    // articulations.
    EXPECT_EQ(stems[1]->GetArticulations().Get(CArticulationSet::kTremolo), 0);
    const auto tremolos = in.Spanners<CLongTremoloChunkData>();
    // Exactly one: the pair in the first measure. The unshared pair in the second measure would
    // make it two.
    ASSERT_EQ(tremolos.size(), 1u);
    EXPECT_EQ(tremolos[0]->GetFirstStem(), stems[1]);
    EXPECT_EQ(tremolos[0]->GetSecondStem(), stems[2]);
    EXPECT_EQ(tremolos[0]->GetStrokes(), 2);
    // Each sounds a quarter, filling the measure with the chord's half.
    EXPECT_EQ(stems[1]->GetDuration(false) + stems[2]->GetDuration(false), stems[0]->GetDuration(false));
    // The 2:1 time modification is used up by the tremolo, so no tuplet may be left on the stem.
    EXPECT_TRUE(stems[1]->GetTuplets().empty());
}

// The beams a file gives a two-note tremolo's quarters or halves are its strokes attached to the
// stems, left out of its count, and no beam; the beam of two eighths is theirs.
TEST(MusicXmlNotations, ATremolosBeamsOnLongNotesAreStrokes) {
    const std::string shared = "<time-modification><actual-notes>2</actual-notes><normal-notes>1</normal-notes></time-modification>";
    // Writes one note of a pair, with the 2:1 modification, its beams and its tremolo mark in one
    // string. The duration is passed in because it is half of what the type says: a half note at 4
    // divisions lasts 4, not 8.
    const auto member = [&shared](const char* step, int duration, const char* type, const char* tremolo,
                                  const std::string& beams, const char* strokes) {
        return Note(step, 5, duration,
                    shared + beams + "<notations><ornaments><tremolo type=\"" + tremolo + "\">" + strokes +
                        "</tremolo></ornaments></notations>",
                    type);
    };
    // Writes beams for levels 1 up to count, all of one kind. A count of 0 gives an empty string,
    // as the row without beams needs.
    const auto beams = [](int count, const char* kind) {
        std::string text;
        for (int n = 1; n <= count; ++n) text += "<beam number=\"" + std::to_string(n) + "\">" + kind + "</beam>";
        return text;
    };
    const struct {
        const char* name;
        int duration;  // of each note, divisions 4
        const char* type;
        int beams;
        const char* strokes;
        // Strokes written in the file plus the beams, where the beams count as strokes: 2 + 1 = 3
        // for the halves, 0 + 3 = 3 for the quarters, 2 + 0 = 2 for halves without beams. The
        // eighths keep their beam as a beam, so theirs stay at 2.
        int32_t want;
    } cases[] = {
        {"halves: one beam, two strokes", 4, "half", 1, "2", 3},
        {"quarters: three beams, no strokes", 2, "quarter", 3, "0", 3},
        {"halves without beams", 4, "half", 0, "2", 2},
        {"eighths: their own beam, two strokes", 1, "eighth", 1, "2", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pair = member("C", c.duration, c.type, "start", beams(c.beams, "begin"), c.strokes) +
                                 member("G", c.duration, c.type, "stop", beams(c.beams, "end"), c.strokes);
        TImport in(OnePart(FirstMeasure(pair, 4)));
        ASSERT_TRUE(in.ok);
        const auto tremolos = in.Spanners<CLongTremoloChunkData>();
        ASSERT_EQ(tremolos.size(), 1u);
        EXPECT_EQ(tremolos[0]->GetStrokes(), c.want);
        // Only the eighths are beamed; the strokes of the longer notes are the tremolo's own.
        EXPECT_EQ(tremolos[0]->GetFirstStem()->GetBeam() != nullptr, std::string(c.type) == "eighth");
    }
}

// The stems of an unbeamed two-note tremolo point one way, as a beam's do, by their mean distance
// from the middle line; stems the file directs keep their directions.
TEST(MusicXmlNotations, AnUnbeamedTremoloPairsStemsPointOneWay) {
    const std::string shared = "<time-modification><actual-notes>2</actual-notes><normal-notes>1</normal-notes></time-modification>";
    // The stem element is passed as text; an empty string leaves the direction to the importer.
    const auto member = [&shared](const char* step, int octave, const char* tremolo, const char* stem) {
        return Note(step, octave, 4,
                    std::string(stem) + shared + "<notations><ornaments><tremolo type=\"" + tremolo +
                        "\">3</tremolo></ornaments></notations>",
                    "half");
    };
    const struct {
        const char* name;
        const char* first;
        int firstOctave;
        const char* second;
        int secondOctave;
        const char* firstStem;
        const char* secondStem;
        // True means the stem points down. Counting steps from B4 on the middle line, A4 and C5
        // are -1 and 1, a mean of 0, which goes up. E4 and C6 are -4 and 8, a mean of 2, which
        // goes down. Taken note by note, E4 alone would have pointed up.
        bool firstDown;
        bool secondDown;
    } cases[] = {
        {"A4 and C5, as far from the middle: up", "A", 4, "C", 5, "", "", false, false},
        {"F4 and E5: up", "F", 4, "E", 5, "", "", false, false},
        {"E4 and C6: down", "E", 4, "C", 6, "", "", true, true},
        {"both above the middle: down", "C", 5, "G", 5, "", "", true, true},
        {"directed by the file", "A", 4, "C", 5, "<stem>up</stem>", "<stem>down</stem>", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pair = member(c.first, c.firstOctave, "start", c.firstStem) +
                                 member(c.second, c.secondOctave, "stop", c.secondStem);
        // At 4 divisions the pair takes 4 + 4 and the last half note 8, which fills the 16 of a
        // 4/4 measure.
        TImport in(OnePart(FirstMeasure(pair + Note("B", 4, 8, "", "half"), 4)));
        ASSERT_TRUE(in.ok);
        const auto tremolos = in.Spanners<CLongTremoloChunkData>();
        ASSERT_EQ(tremolos.size(), 1u);
        // Both stems are checked, since the last row expects them to differ: the file directs one
        // up and the other down.
        EXPECT_EQ(tremolos[0]->GetFirstStem()->GetStemDirection(), c.firstDown);
        EXPECT_EQ(tremolos[0]->GetSecondStem()->GetStemDirection(), c.secondDown);
    }
}

// A pair of quarters written at half their value by duration alone (no time modification), as some
// files do: a tremolo over one quarter's time, each stem written and sounding as a quarter's half.
TEST(MusicXmlNotations, ATremoloPairHalvedByItsDurationsAlone) {
    const auto ornament = [](const char* type) {
        return std::string("<notations><ornaments><tremolo type=\"") + type + "\">2</tremolo></ornaments></notations>";
    };
    // Divisions 2: the pair takes one quarter, a quarter and a half fill the measure.
    const std::string pair = Note("E", 4, 1, ornament("start")) + Note("D", 5, 1, ornament("stop"));
    // The durations are 1 + 1 + 2 + 4 = 8, a full measure at 2 divisions to the quarter. The plain
    // quarter in third place is the measure for the comparisons below.
    TImport in(OnePart(FirstMeasure(pair + Note("C", 5, 2) + Note("C", 5, 4, "", "half"), 2)));
    ASSERT_TRUE(in.ok);
    const auto stems = in.Stems(0);
    ASSERT_EQ(stems.size(), 4u);
    const auto tremolos = in.Spanners<CLongTremoloChunkData>();
    ASSERT_EQ(tremolos.size(), 1u);
    EXPECT_EQ(tremolos[0]->GetFirstStem(), stems[0]);
    EXPECT_EQ(tremolos[0]->GetSecondStem(), stems[1]);
    // The written value stays a quarter although the duration is halved, so the code must equal
    // that of the plain quarter.
    EXPECT_EQ(stems[0]->GetDurationCode(), stems[2]->GetDurationCode());
    // What the two stems last together is one quarter, so only their time is halved and not their
    // written value.
    EXPECT_EQ(stems[0]->GetDuration(false) + stems[1]->GetDuration(false), stems[2]->GetDuration(false));
    // The halving must not turn up as a tuplet, just as when the file states it as 2:1.
    EXPECT_TRUE(stems[0]->GetTuplets().empty());
}

// Two-note tremolos inside a triplet: the files write each note with the tremolo's 2:1 and the
// triplet's 3:2 in one 3:1 time modification. The pairs keep their strokes, under a 3:2 triplet.
TEST(MusicXmlNotations, TremoloPairsInsideATriplet) {
    // Each note has the same 3:1 modification, which is 2:1 times 3:2. The tuplet argument is
    // filled only for the first and last of the six notes, where the bracket starts and stops.
    const auto note = [](const char* step, const char* tremolo, const std::string& tuplet) {
        return Note(step, 5, 1,
                    "<time-modification><actual-notes>3</actual-notes><normal-notes>1</normal-notes></time-modification>"
                    "<notations>" + tuplet + "<ornaments><tremolo type=\"" + tremolo + "\">3</tremolo></ornaments></notations>");
    };
    const std::string notes = note("A", "start", "<tuplet number=\"1\" type=\"start\"/>") + note("C", "stop", "") +
                              note("G", "start", "") + note("D", "stop", "") + note("F", "start", "") +
                              note("E", "stop", "<tuplet number=\"1\" type=\"stop\"/>");
    // Divisions 3: each note a third of a quarter, the six two quarters; a half note after them.
    TImport in(OnePart(FirstMeasure(notes + Note("B", 4, 6, "", "half"), 3, 4, 4)));
    ASSERT_TRUE(in.ok);
    const auto stems = in.Stems(0);
    ASSERT_EQ(stems.size(), 7u);
    const auto tremolos = in.Spanners<CLongTremoloChunkData>();
    ASSERT_EQ(tremolos.size(), 3u);
    // Pairs follow one another without a gap: stems 0 and 1, 2 and 3, 4 and 5. A stop that reached
    // the wrong start would shift the later pairs.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(tremolos[i]->GetFirstStem(), stems[2 * i]) << i;
        EXPECT_EQ(tremolos[i]->GetSecondStem(), stems[2 * i + 1]) << i;
        EXPECT_EQ(tremolos[i]->GetStrokes(), 3) << i;
    }
    int64_t six = 0;
    for (size_t i = 0; i < 6; ++i) {
        ASSERT_EQ(stems[i]->GetTuplets().size(), 1u) << i;
        const CTupletChunkData* triplet = stems[i]->GetTuplets().front();
        // The tuplet shows 3:2 and not the file's 3:1, because the tremolo has taken the factor of
        // 2 out of it.
        EXPECT_EQ(triplet->GetActualCount(), 3) << i;
        EXPECT_EQ(triplet->GetNormalCount(), 2) << i;
        six += stems[i]->GetDuration(false);
    }
    // Six notes at a third of a quarter make two quarters, the same as the plain half note after
    // them.
    EXPECT_EQ(six, stems[6]->GetDuration(false));
}

// Glissandos and slides join the heads that start and stop them, by number; a stop without its
// start joins nothing.
TEST(MusicXmlNotations, GlissandosJoinTheirHeadsByNumber) {
    // Both glissando and slide elements can be written, since the two are expected to give the
    // same kind of object.
    const auto gliss = [](const char* name, const char* type, int number) {
        return std::string("<notations><") + name + " type=\"" + type + "\" number=\"" + std::to_string(number) + "\"/></notations>";
    };
    const std::string notes = Note("C", 5, 1, gliss("glissando", "start", 1)) + Note("G", 5, 1, gliss("glissando", "stop", 1)) +
                              Note("E", 5, 1, gliss("slide", "start", 2)) + Note("A", 4, 1, gliss("slide", "stop", 2)) +
                              Note("B", 4, 1, gliss("glissando", "stop", 3));
    // Five notes of 1 and a last one of 3 fill the 8 quarters of this measure.
    TImport in(OnePart(FirstMeasure(notes + Note("C", 5, 3, "", "half"), 1, 8, 4)));
    ASSERT_TRUE(in.ok);
    const auto glissandos = in.Spanners<CGlissChunkData>();
    // Two pairs are complete, numbers 1 and 2. The stop numbered 3 has no start and must not join
    // an earlier note.
    ASSERT_EQ(glissandos.size(), 2u);
    const auto stems = in.Stems(0);
    ASSERT_EQ(stems.size(), 6u);
    EXPECT_EQ(glissandos[0]->GetStartNote(), stems[0]->GetNoteAt(0));
    EXPECT_EQ(glissandos[0]->GetEndNote(), stems[1]->GetNoteAt(0));
    EXPECT_EQ(glissandos[1]->GetStartNote(), stems[2]->GetNoteAt(0));
    EXPECT_EQ(glissandos[1]->GetEndNote(), stems[3]->GetNoteAt(0));
    EXPECT_EQ(stems[4]->GetNoteAt(0)->GetGlissando(true), nullptr);
}

// A glissando crosses the barline to its stop; a two-note tremolo left open at a barline joins
// nothing, and a stop measures later does not reach back to it.
TEST(MusicXmlNotations, GlissandosCrossTheBarlineAndTremolosEndAtIt) {
    const std::string shared = "<time-modification><actual-notes>2</actual-notes><normal-notes>1</normal-notes></time-modification>";
    // Puts a glissando and a tremolo mark of the same type on one note, so both spanners meet the
    // same barline and only their own rules can make them end differently.
    const auto marks = [](const char* type) {
        return std::string("<notations><glissando type=\"") + type + "\" number=\"1\"/><ornaments><tremolo type=\"" + type +
               "\">2</tremolo></ornaments></notations>";
    };
    const std::string first = Note("C", 5, 2, "", "half") + Note("D", 5, 1, shared + marks("start"), "half") + Note("E", 5, 1);
    const std::string later = Note("G", 5, 1, shared + marks("stop"), "half") + Note("A", 5, 1) + Note("C", 5, 2, "", "half");
    // The later measure is used twice, so a second stop of both kinds comes after the first. The
    // glissando is already closed by then, and the second stop must not make another.
    TImport in(OnePart(FirstMeasure(first) + "<measure>" + later + "</measure><measure>" + later + "</measure>"));
    ASSERT_TRUE(in.ok);
    const auto glissandos = in.Spanners<CGlissChunkData>();
    ASSERT_EQ(glissandos.size(), 1u);
    const auto firstStems = in.Stems(0);
    const auto secondStems = in.Stems(1);
    ASSERT_EQ(firstStems.size(), 3u);
    ASSERT_EQ(secondStems.size(), 3u);
    EXPECT_EQ(glissandos[0]->GetStartNote(), firstStems[1]->GetNoteAt(0));
    // The stop lies on the first note of the second measure, directly after the barline.
    EXPECT_EQ(glissandos[0]->GetEndNote(), secondStems[0]->GetNoteAt(0));
    // The start in the first measure and both later stops leave no tremolo, although the notes
    // have the shared time that a pair needs.
    EXPECT_TRUE(in.Spanners<CLongTremoloChunkData>().empty());
}

// A trill sign covers its note; with a wavy line, every note of its voice up to the line's stop.
TEST(MusicXmlNotations, TrillsCoverTheirNoteOrTheirWavyLine) {
    const auto ornament = [](const std::string& text) { return "<notations><ornaments>" + text + "</ornaments></notations>"; };
    const std::string notes =
        Note("C", 5, 1, ornament("<trill-mark/><accidental-mark>sharp</accidental-mark>")) +
        Note("D", 5, 1, ornament("<trill-mark/><wavy-line type=\"start\" number=\"1\"/>")) + Note("E", 5, 1) +
        Note("F", 5, 1, ornament("<wavy-line type=\"stop\" number=\"1\"/>"));
    TImport in(OnePart(FirstMeasure(notes)));
    ASSERT_TRUE(in.ok);
    const auto trills = in.Spanners<CTrillChunkData>();
    ASSERT_EQ(trills.size(), 2u);
    const auto stems = in.Stems(0);
    ASSERT_EQ(stems.size(), 4u);
    // The first trill has no wavy line, so it covers C5 alone and does not run on into the next
    // note.
    EXPECT_EQ(trills[0]->GetMemberCount(), 1);
    EXPECT_EQ(trills[0]->GetMembers().First(), stems[0]);
    // The value stored for the sharp written in the accidental-mark beside the first trill.
    EXPECT_EQ(trills[0]->GetAccidental(), 128);
    // D5, E5 and F5. E5 has no mark of its own and is a member only because it lies between the
    // ends of the wavy line; F5, which carries the stop, is included.
    EXPECT_EQ(trills[1]->GetMemberCount(), 3);
    EXPECT_EQ(trills[1]->GetMembers().First(), stems[1]);
    EXPECT_EQ(trills[1]->GetMembers().Last(), stems[3]);
}

}  // namespace qvtest
