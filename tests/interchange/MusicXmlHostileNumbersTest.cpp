/*
 * Feeds the importer numbers at and beyond the ends of the 32-bit range. The first test calls the
 * number helpers directly; the others wrap the values in small documents, import them, and check
 * either the stored values or just that the import succeeds.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "interchange/musicxml/MusicXmlValues.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "tests/interchange/ImportTestSupport.h"

namespace qvtest {
namespace {

// Atoi skips leading space, stops at the first character that is no digit and gives 0 when there
// is none. Its limit is 2^30 in both directions, half the 32-bit range, so a small offset added
// later cannot overflow.
TEST(MusicXmlNumbers, NumbersAreClampedWhereTheyEnter) {
    const struct {
        const char* text;
        int32_t want;
    } cases[] = {{"12", 12},
                 {" -7x", -7},
                 {"x", 0},
                 {"1073741824", 1073741824},
                 {"1073741825", 1073741824},
                 {"2147483647", 1073741824},
                 {"-2147483648", -1073741824},
                 {"99999999999999999999999", 1073741824}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(qvxml::Atoi(c.text), c.want);
    }
    // The clamp has to happen while the value is still a double, since converting one outside the
    // int range is undefined. NaN needs its own care because every ordering comparison with it is
    // false.
    EXPECT_EQ(qvxml::ClampToInt(2.7e9, 0, 127), 127);
    EXPECT_EQ(qvxml::ClampToInt(-1e300, 0, 127), 0);
    EXPECT_EQ(qvxml::ClampToInt(std::numeric_limits<double>::quiet_NaN(), 0, 127), 0);
}

// The MIDI elements are inserted as they are. The shared id I1 ties them to the score instrument,
// and the single note gives the part some content.
std::string Instrument(const std::string& midi) {
    return "<score-partwise><part-list><score-part id=\"P1\"><part-name>P</part-name>"
           "<score-instrument id=\"I1\"><instrument-name>x</instrument-name></score-instrument>"
           "<midi-instrument id=\"I1\">" + midi + "</midi-instrument></score-part></part-list>"
           "<part id=\"P1\">" + FirstMeasure(Note("C", 4, 1)) + "</part></score-partwise>";
}

TEST(MusicXmlNumbers, ExtremeInstrumentValuesEndInTheMidiRange) {
    const struct {
        const char* midi;
        int channel, program, volume, pan;
    } cases[] = {
        {"<midi-channel>-2147483648</midi-channel><midi-program>-2147483648</midi-program>"
         "<volume>2147483647</volume><pan>2147483647</pan>", 0, 0, 127, 127},
        {"<midi-channel>2147483647</midi-channel><midi-program>2147483647</midi-program>"
         "<volume>-2147483648</volume><pan>-2147483648</pan>", 15, 127, 0, 0},
        // Only the leading digits count: 1 and -1.
        {"<volume>1e308</volume><pan>-1e308</pan>", 0, 0, 1, 62},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.midi);
        TImport in(Instrument(c.midi));
        ASSERT_TRUE(in.ok);
        const auto& voice = in.Staff(0)->GetVoiceInstrument(0);
        // Channels are held from 0, so the upper end is 15 for MIDI channel 16. The last case
        // names neither channel nor program, and both read as 0.
        EXPECT_EQ(voice.channel, c.channel);
        EXPECT_EQ(voice.program, c.program);
        EXPECT_EQ(voice.volume, c.volume);
        EXPECT_EQ(voice.pan, c.pan);
    }
}

// Files whose numbers sit at the ends of the 32-bit range import without overflow (the sanitizer
// build reports any) and keep their ordinary notes.
TEST(MusicXmlNumbers, ExtremeNumbersInEveryReaderImport) {
    const std::string big = "2147483647";
    const std::string low = "-2147483648";
    // Each entry is measure content that puts an extreme value into a different element: notes,
    // grace notes, forwards, wedges, frames, degrees, tuplets, lyrics and time modifications.
    const std::string cases[] = {
        Note("C", 4, 1, "<voice>" + big + "</voice>"),
        Note("C", 4, 1, "<voice>" + low + "</voice>"),
        "<note><grace/><pitch><step>D</step><octave>4</octave></pitch><voice>" + big +
            "</voice><type>eighth</type><beam number=\"1\">begin</beam></note>" + Note("C", 4, 1),
        Note("C", 4, 1, "<voice>1</voice><staff>" + low + "</staff>"),
        "<forward><duration>1</duration><voice>" + low + "</voice><staff>" + low + "</staff></forward>",
        "<forward><duration>1</duration><voice>" + big + "</voice><staff>" + big + "</staff></forward>",
        "<direction><direction-type><wedge type=\"crescendo\" number=\"" + low + "\"/></direction-type><staff>" +
            low + "</staff></direction>",
        "<harmony><root><root-step>C</root-step></root><kind>major</kind><frame><frame-strings>6</frame-strings>"
        "<frame-frets>" + big + "</frame-frets><frame-note><string>" + low + "</string><fret>" + big +
            "</fret></frame-note></frame><staff>" + low + "</staff></harmony>",
        "<harmony><root><root-step>C</root-step></root><kind>major</kind><degree><degree-value>" + big +
            "</degree-value><degree-alter>" + low + "</degree-alter><degree-type>add</degree-type></degree></harmony>",
        Note("C", 4, 1, "<notations><tuplet type=\"start\" number=\"" + low + "\"/><slur type=\"start\" number=\"" +
                            big + "\"/></notations><lyric number=\"" + big + "\"><text>a</text></lyric>"),
        "<note><pitch><step>C</step><alter>1e300</alter><octave>" + big + "</octave></pitch><duration>" + big +
            "</duration><type>quarter</type><time-modification><actual-notes>" + big +
            "</actual-notes><normal-notes>" + low + "</normal-notes></time-modification></note>",
    };
    for (const std::string& content : cases) {
        SCOPED_TRACE(content);
        // Some entries hold no note of their own, so an ordinary one follows each. Only the
        // success of the import is checked here, not the values it stored.
        TImport in(OnePart(FirstMeasure(content + Note("E", 4, 1))));
        EXPECT_TRUE(in.ok);
    }
    // Here the measure's own three numbers are extreme, each 2^30, the largest value Atoi returns.
    TImport huge(OnePart(FirstMeasure(Note("C", 4, 1), 1073741824, 1073741824, 1073741824)));
    EXPECT_TRUE(huge.ok);
}

TEST(MusicXmlNumbers, ADirectionVoiceBelowOneIsForAllVoices) {
    // The wanted values fit (voice - 1) modulo 4, with -1 for anything below 1: voice 6 gives 5 %
    // 4 = 1. The largest number is first clamped to 1073741824, and 1073741823 % 4 is 3; unclamped
    // it would give 2. The text "x" reads as 0 and so means all voices.
    const struct {
        const char* voice;
        int32_t want;
    } cases[] = {{"1", 0}, {"6", 1}, {"0", -1}, {"-5", -1}, {"x", -1}, {"-2147483648", -1}, {"2147483647", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.voice);
        const std::string voice = std::string("<voice>") + c.voice + "</voice>";
        // Start and stop carry the same voice, and two notes lie between them to give the wedge a
        // length.
        TImport in(OnePart(FirstMeasure("<direction><direction-type><wedge type=\"crescendo\"/></direction-type>" +
                                        voice + "</direction>" + Note("C", 5, 1) + Note("C", 5, 1) +
                                        "<direction><direction-type><wedge type=\"stop\"/></direction-type>" + voice +
                                        "</direction>")));
        const auto hairpins = in.Spanners<CHairpinChunkData>();
        // A single hairpin shows that the stop found its start.
        ASSERT_EQ(hairpins.size(), 1u);
        EXPECT_EQ(hairpins[0]->GetVoice(), c.want);
    }
}

}  // namespace
}  // namespace qvtest
