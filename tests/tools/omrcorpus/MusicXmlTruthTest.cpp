/*
 * Checks how MusicXML files become the text truth of engraved pages, along with the helpers around
 * that step, using small scores built from strings. Most tests write a fixture to the temporary
 * folder, read it into a TXmlScore with ReadMusicXml, and ask PageTruth for one page of a TLayout,
 * which lists the measures of each system, page by page. They then compare the whole text or the
 * lines of the kinds under test. Other tests cover the notes as played, lists of lines that an
 * engraver draws differently, and layouts taken from engraver output. Onsets count 384 to a
 * quarter note, and staves and measures count from 0 on a page.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tools/omrcorpus/MusicXmlTruth.h"

namespace {

using omrcorpus::TLayout;
using omrcorpus::TXmlScore;

// Binary mode keeps the line ends as given. The unnamed stream is destroyed at the end of its
// statement, so the file is flushed and closed before a test reads it. An existing file of the
// same name is overwritten, and removing the file is left to the caller.
std::string WriteFixture(const std::string& name, const std::string& text) {
    // The name is appended directly, which relies on TempDir() ending in a path separator.
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// A partwise score of the parts' measures (each the text inside <part>).
std::string Score(const std::vector<std::string>& parts) {
    // Part ids count from 0: the first text becomes part P0, the second P1. Tests that edit the
    // result search for these exact ids and for the <part-list> tag, so a change of the wording
    // here has to be followed there.
    std::string text = "<?xml version=\"1.0\"?>\n<score-partwise version=\"3.1\"><part-list>";
    for (size_t p = 0; p < parts.size(); ++p)
        text += "<score-part id=\"P" + std::to_string(p) + "\"><part-name>x</part-name></score-part>";
    text += "</part-list>";
    // The same index names the part in the list and in the body, which is what ties a part's
    // measures to its entry in the part list.
    for (size_t p = 0; p < parts.size(); ++p) text += "<part id=\"P" + std::to_string(p) + "\">" + parts[p] + "</part>";
    return text + "</score-partwise>\n";
}

// Builds one note from a pitch such as "C4", "F#4" or "Bb4". The text in `more` goes in front of
// the pitch, where <chord/>, <grace/>, <cue/>, ties, voices and staves are passed in. The result
// ends in the seven characters of "</note>", and several tests count on that to insert lyrics or
// notations just before the end.
std::string Note(const std::string& pitch, int duration, const std::string& type, const std::string& more = "") {
    // The first character is the step and the last one the octave, so the octave has to be a
    // single digit.
    std::string step = pitch.substr(0, 1), octave = pitch.substr(pitch.size() - 1), alter;
    // Three characters mean an accidental in the middle: "F#4" gives an alter of 1, and "Bb4"
    // gives -1. Any sign other than '#' counts as a flat.
    if (pitch.size() == 3) alter = "<alter>" + std::string(pitch[1] == '#' ? "1" : "-1") + "</alter>";
    return "<note>" + more + "<pitch><step>" + step + "</step>" + alter + "<octave>" + octave + "</octave></pitch><duration>" +
           std::to_string(duration) + "</duration><type>" + type + "</type></note>";
}

// With two divisions to the quarter, one division is 192 ticks and a full 3/4 measure lasts 6
// divisions. The backups in the tests that use these attributes are reckoned from that.
const char* kPianoAttributes =
    "<attributes><divisions>2</divisions><time><beats>3</beats><beat-type>4</beat-type></time><staves>2</staves>"
    "<clef number=\"1\"><sign>G</sign><line>2</line></clef><clef number=\"2\"><sign>F</sign><line>4</line></clef>"
    "</attributes>";

// Two measures of 3/4 for piano: the right hand's notes, a chord, a grace note and a hidden rest, a
// left hand after a backup with a dotted note, a rest and a cue note; then triplets over a
// measure rest, in divisions changed to 6.
std::string PianoScore() {
    // The right hand adds up to the 6 divisions that the backup takes back: C4 2, E4 nothing as a
    // chord note, the grace note 0, F#4 1, the hidden rest 1 and Bb4 2. F#4 therefore starts at
    // division 2 (384) and Bb4 at 4 (768). In the left hand the dotted quarter lasts 3, so the
    // rest stands at 576, and the cue note fills the last 2.
    std::string m1 = std::string("<measure number=\"1\">") + kPianoAttributes +
                     Note("C4", 2, "quarter", "") + Note("E4", 2, "quarter", "<chord/>") +
                     Note("D5", 0, "eighth", "<grace/>") + Note("F#4", 1, "eighth") +
                     "<note print-object=\"no\"><rest/><duration>1</duration><type>eighth</type></note>" +
                     Note("Bb4", 2, "quarter") + "<backup><duration>6</duration></backup>" +
                     "<note><pitch><step>C</step><octave>3</octave></pitch><duration>3</duration><type>quarter</type>"
                     "<dot/><staff>2</staff></note>"
                     "<note><rest/><duration>1</duration><type>eighth</type><staff>2</staff></note>"
                     "<note><cue/><pitch><step>G</step><octave>2</octave></pitch><duration>2</duration>"
                     "<type>quarter</type><staff>2</staff></note></measure>";
    std::string triplet = "<time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes></time-modification>";
    // From here a quarter is 6 divisions, so an eighth of a triplet is 2 divisions, or 128 ticks.
    // Onsets that kept using the first measure's divisions would come out three times too long.
    std::string m2 = "<measure number=\"2\"><attributes><divisions>6</divisions></attributes>";
    // Just the step letter of each string is used; the octave is written as 5 in the element
    // itself.
    for (const char* p : {"C5", "D5", "E5"})
        m2 += std::string("<note><pitch><step>") + p[0] + "</step><octave>5</octave></pitch><duration>2</duration>"
              "<type>eighth</type>" + triplet + "</note>";
    // The three triplet notes take 6 divisions and the half note 12, which makes the 18 of a 3/4
    // measure. The backup of 18 then returns to the start for the lower staff's measure rest.
    m2 += Note("G4", 12, "half") + "<backup><duration>18</duration></backup>"
          "<note><rest measure=\"yes\"/><duration>18</duration><staff>2</staff></note></measure>";
    return Score({m1 + m2});
}

// Compares the complete text of both pages, so a line too many fails as surely as a missing one.
// The fixture's grace note, hidden rest and cue note have no line in the expected text, yet the
// time they take still moves the notes behind them.
TEST(MusicXmlTruthTest, TheMeasuresHoldThePrintedNotesAndRestsWithTheirOnsets) {
    const std::string path = WriteFixture("piano.xml", PianoScore());
    TXmlScore score;
    std::string error;
    ASSERT_TRUE(omrcorpus::ReadMusicXml(path, score, error)) << error;
    // Grace notes, cue notes, hidden rests and a change of divisions must not be reported as
    // unusual notation.
    EXPECT_TRUE(score.unusual.empty());
    ASSERT_EQ(score.Staves(), 2);
    ASSERT_EQ(score.Measures(), 2);
    // One system a page: the truth of the second page numbers its measure 0 and its staves 0 and 1.
    const TLayout layout = {{1}, {1}};
    // The duration field is a code for the note value, not a length: 4 stands with the quarters
    // here and 5 with the eighths, while the dots have a field of their own. The dotted quarter C3
    // is thus "duration 4 dots 1", and the rest behind it has onset 576, which is 3 divisions of
    // 192.
    EXPECT_EQ(omrcorpus::PageTruth(score, layout, 0, "piano_p1"),
              "page piano_p1 dpi 300 staves 2 number 1 of 2 systems 1\n"
              "stave 0 system 0\nstave 1 system 0\n"
              "system 0 first 0 staves 2 measures 1\n"
              "note stave 0 measure 0 key 60 duration 4 dots 0 onset 0\n"
              "note stave 0 measure 0 key 64 duration 4 dots 0 onset 0\n"
              "note stave 0 measure 0 key 66 duration 5 dots 0 onset 384\n"
              "note stave 0 measure 0 key 70 duration 4 dots 0 onset 768\n"
              "note stave 1 measure 0 key 48 duration 4 dots 1 onset 0\n"
              "rest stave 1 measure 0 duration 5 dots 0 onset 576\n");
    // The triplet eighths are 128 ticks apart, a third of a quarter, and the half note follows at
    // 384. The measure rest is listed as a whole rest (duration 2) although the measure is 3/4.
    // These triplets have no tuplet notation, and the page has no tuplet line but a pitchonly line
    // for their staff and measure.
    EXPECT_EQ(omrcorpus::PageTruth(score, layout, 1, "piano_p2"),
              "page piano_p2 dpi 300 staves 2 number 2 of 2 systems 1\n"
              "stave 0 system 0\nstave 1 system 0\n"
              "system 0 first 0 staves 2 measures 1\n"
              "note stave 0 measure 0 key 72 duration 5 dots 0 onset 0\n"
              "note stave 0 measure 0 key 74 duration 5 dots 0 onset 128\n"
              "note stave 0 measure 0 key 76 duration 5 dots 0 onset 256\n"
              "note stave 0 measure 0 key 67 duration 3 dots 0 onset 384\n"
              "rest stave 1 measure 0 duration 2 dots 0 onset 0\n"
              "pitchonly stave 0 measure 0\n");
    // A layout that does not hold the score's measures gives no truth.
    EXPECT_EQ(omrcorpus::PageTruth(score, {{1}}, 0, "piano"), "");
    // The score has two measures. The layout before this one accounts for one of them and this one
    // for three, so both a shortfall and an excess give an empty text instead of a partial page.
    EXPECT_EQ(omrcorpus::PageTruth(score, {{1, 2}}, 0, "piano"), "");
    std::remove(path.c_str());
}

// Whole-measure rests: each is a whole rest in the truth; one whose file names the value filling the
// measure (a half in 2/4, a dotted half in 3/4) carries that value too, which an engraver may draw.
TEST(MusicXmlTruthTest, AMeasureRestKeepsTheValueItsFileNames) {
    // Builds a measure that is one measure rest. Two divisions to the quarter make its duration 2
    // * beats, so 2/4 lasts 4 and 3/4 lasts 6. Every measure states its own time signature, as the
    // tests switch from 2/4 to 3/4. `rest` holds the type and dots that the file names, and is
    // empty for none.
    const auto measure = [](int number, int beats, const std::string& rest) {
        return "<measure number=\"" + std::to_string(number) + "\"><attributes><divisions>2</divisions><time><beats>" +
               std::to_string(beats) + "</beats><beat-type>4</beat-type></time></attributes><note><rest measure=\"yes\"/>" +
               "<duration>" + std::to_string(2 * beats) + "</duration>" + rest + "</note></measure>";
    };
    // The first two measures name the value that fills them, a half in 2/4 and a dotted half in
    // 3/4. The others name a whole, nothing and a quarter, none of which lasts three quarters.
    const std::string part = measure(1, 2, "<type>half</type>") + measure(2, 3, "<type>half</type><dot/>") +
                             measure(3, 3, "<type>whole</type>") + measure(4, 3, "") +
                             measure(5, 3, "<type>quarter</type>");
    const std::string path = WriteFixture("measurerests.xml", Score({part}));
    TXmlScore score;
    std::string error;
    ASSERT_TRUE(omrcorpus::ReadMusicXml(path, score, error)) << error;
    std::remove(path.c_str());
    const std::string truth = omrcorpus::PageTruth(score, {{5}}, 0, "rests");
    // The five lines are searched as one block, which also checks their order and that nothing
    // stands between them. "written 3 0" is a half without dots and "written 3 1" a half with one
    // dot. The last three lines must break right after their onset, so a value that does not fill
    // the measure is not carried over.
    EXPECT_NE(truth.find("rest stave 0 measure 0 duration 2 dots 0 onset 0 written 3 0\n"
                         "rest stave 0 measure 1 duration 2 dots 0 onset 0 written 3 1\n"
                         "rest stave 0 measure 2 duration 2 dots 0 onset 0\n"
                         "rest stave 0 measure 3 duration 2 dots 0 onset 0\n"
                         "rest stave 0 measure 4 duration 2 dots 0 onset 0\n"),
              std::string::npos)
        << truth;
}

// Tuplets whose number is shown, with their number, and volta endings of the first part with
// their numbers (255 for none).
TEST(MusicXmlTruthTest, TupletsAndEndingsAreInTheTruth) {
    // Six divisions to the quarter make the 2/4 measure 12 long and can be split into three whole
    // parts for a triplet.
    const std::string attributes = "<attributes><divisions>6</divisions><time><beats>2</beats><beat-type>4</beat-type>"
                                   "</time><clef><sign>G</sign><line>2</line></clef></attributes>";
    // Writes a tuplet of `actual` notes with `start` in the notations of its first note; no stop
    // is written. The note length is a whole-number division: 6 / 3 is 2 divisions, and 6 / 5 is
    // 1, so the five notes together take 5 divisions.
    const auto tuplet = [](int actual, const std::string& start) {
        std::string notes;
        for (int k = 0; k < actual; ++k)
            notes += "<note><pitch><step>C</step><octave>5</octave></pitch><duration>" + std::to_string(6 / actual) +
                     "</duration><type>eighth</type><time-modification><actual-notes>" + std::to_string(actual) +
                     "</actual-notes><normal-notes>2</normal-notes></time-modification>" +
                     (k == 0 ? "<notations>" + start + "</notations>" : std::string()) + "</note>";
        return notes;
    };
    // An empty number is written as an empty attribute, which is how the test asks for an ending
    // without numbers.
    const auto ending = [](const std::string& number) {
        return "<barline location=\"left\"><ending number=\"" + number + "\" type=\"start\"/></barline>";
    };
    const std::string whole = "<note><rest measure=\"yes\"/><duration>12</duration></note>";
    // The first measure has one tuplet that shows its number and one that hides it with
    // show-number="none". The second has an ending for passes 1 and 2, a tuplet of five, and a
    // triplet with no tuplet element at all. The third opens an ending that names no number.
    const std::string top = "<measure number=\"1\">" + attributes + tuplet(3, "<tuplet type=\"start\"/>") +
                            tuplet(3, "<tuplet type=\"start\" show-number=\"none\"/>") + "</measure>" +
                            "<measure number=\"2\">" + ending("1, 2") + tuplet(5, "<tuplet type=\"start\"/>") +
                            tuplet(3, "") + "</measure>" + "<measure number=\"3\">" + ending("") + whole + "</measure>";
    // The second part has an ending "3" of its own in measure 2. No line may come from it, because
    // endings are taken from the first part.
    const std::string bottom = "<measure number=\"1\">" + attributes + whole + "</measure><measure number=\"2\">" +
                               ending("3") + whole + "</measure><measure number=\"3\">" + whole + "</measure>";
    const std::string path = WriteFixture("spanners.xml", Score({top, bottom}));
    TXmlScore score;
    std::string error;
    ASSERT_TRUE(omrcorpus::ReadMusicXml(path, score, error)) << error;
    std::remove(path.c_str());
    const std::string truth = omrcorpus::PageTruth(score, {{3}}, 0, "spanners");
    std::string lines;
    // Goes through the truth line by line and keeps the tuplet and ending lines in their order.
    // The loop depends on a newline at the end of the text: without it `end` would be npos, and
    // npos + 1 is 0, which starts the loop over.
    for (size_t at = 0; at < truth.size();) {
        const size_t end = truth.find('\n', at);
        const std::string line = truth.substr(at, end - at);
        // rfind with position 0 can match at the start of the line and nowhere else, so this is a
        // test for a prefix.
        if (line.rfind("tuplet", 0) == 0 || line.rfind("ending", 0) == 0) lines += line + "\n";
        at = end + 1;
    }
    // Of the four groups of tuplet notes two give a line: the one that hides its number and the
    // one without a tuplet element are missing. The ending "1, 2" comes out as the single number
    // 3, the unnumbered one as 255, and the second part's ending not at all.
    EXPECT_EQ(lines,
              "tuplet stave 0 measure 0 number 3\n"
              "tuplet stave 0 measure 1 number 5\n"
              "ending measure 1 numbers 3\n"
              "ending measure 2 numbers 255\n");
}

// Dynamics of directions (on their staff) and of notes, an arpeggiated chord once, a segno and a
// doubled coda once each, at their measures and onsets; a non-arpeggio bracket is no arpeggio.
TEST(MusicXmlTruthTest, DynamicsArpeggiosAndSignsAreInTheTruth) {
    // A direction has no duration. It stands at the time the notes before it have reached, so its
    // place between the notes in the text decides its onset.
    const auto direction = [](const std::string& type, int staff) {
        return "<direction><direction-type>" + type + "</direction-type><staff>" + std::to_string(staff) +
               "</staff></direction>";
    };
    const std::string arpeggio = "<notations><arpeggiate/></notations>";
    // The p comes before any note and stands at 0. The sfz follows a quarter of 2 divisions and
    // stands at 384, on the lower staff though the notes around it are on the upper one. After the
    // backup of 6 the dotted half starts at 0 again, and the fp in its notations takes the staff
    // and onset of that note.
    const std::string m1 = std::string("<measure number=\"1\">") + kPianoAttributes +
                           direction("<dynamics><p/></dynamics>", 1) + Note("C4", 2, "quarter") +
                           direction("<dynamics default-y=\"-80\"><sfz/></dynamics>", 2) +
                           Note("E4", 2, "quarter") + Note("G4", 2, "quarter", "<chord/>") +
                           Note("C5", 2, "quarter") + "<backup><duration>6</duration></backup>" +
                           "<note><pitch><step>C</step><octave>3</octave></pitch><duration>6</duration><type>half</type>"
                           "<dot/><staff>2</staff><notations><dynamics><fp/></dynamics></notations></note></measure>";
    // Both heads of the first chord carry an arpeggio sign, and two codas share one direction;
    // each pair must give one line. The chord lasts 2 divisions, which puts the coda at 384. The
    // half note's non-arpeggiate bracket must give nothing.
    const std::string m2 =
        "<measure number=\"2\">" + direction("<segno/>", 1) +
        "<note><pitch><step>C</step><octave>4</octave></pitch><duration>2</duration><type>quarter</type>" + arpeggio +
        "</note><note><chord/><pitch><step>E</step><octave>4</octave></pitch><duration>2</duration><type>quarter</type>" +
        arpeggio + "</note>" + direction("<coda/><coda/>", 1) +
        "<note><pitch><step>D</step><octave>4</octave></pitch><duration>4</duration><type>half</type>"
        "<notations><non-arpeggiate type=\"bottom\"/></notations></note>"
        "<backup><duration>6</duration></backup><note><rest measure=\"yes\"/><duration>6</duration><staff>2</staff>"
        "</note></measure>";
    const std::string path = WriteFixture("marks.xml", Score({m1 + m2}));
    TXmlScore score;
    std::string error;
    ASSERT_TRUE(omrcorpus::ReadMusicXml(path, score, error)) << error;
    std::remove(path.c_str());
    // The second page is asked for first, so its segno, arpeggio and coda come ahead of the first
    // page's dynamics in the joined text.
    const std::string truth = omrcorpus::PageTruth(score, {{1}, {1}}, 1, "marks") +
                              omrcorpus::PageTruth(score, {{1}, {1}}, 0, "marks");
    std::string lines;
    for (size_t at = 0; at < truth.size();) {
        const size_t end = truth.find('\n', at);
        const std::string line = truth.substr(at, end - at);
        for (const char* kind : {"dynamic ", "arpeggio ", "segno ", "coda "})
            if (line.rfind(kind, 0) == 0) lines += line + "\n";
        at = end + 1;
    }
    // Both pages hold a single measure, hence measure 0 throughout. The sfz at 384 is listed
    // before the fp at 0 because the lines keep the order of the file, in which the left hand
    // comes after the backup.
    EXPECT_EQ(lines,
              "segno stave 0 measure 0 onset 0\n"
              "arpeggio stave 0 measure 0 onset 0\n"
              "coda stave 0 measure 0 onset 384\n"
              "dynamic stave 0 measure 0 onset 0 kind p\n"
              "dynamic stave 1 measure 0 onset 384 kind sfz\n"
              "dynamic stave 1 measure 0 onset 0 kind fp\n");
}

// The signs "Ped." and its star (a change both) where the file draws signs, none for a pedal drawn
// as a line alone; a measure-repeat sign in each measure from its start to its stop, on the staff
// the style names or on every staff of the part.
TEST(MusicXmlTruthTest, PedalSignsAndMeasureRepeatsAreInTheTruth) {
    // Writes a pedal direction on the lower staff, stave 1 of the truth. `attributes` decides
    // whether the mark is a start, a change or a stop, and whether a line or a sign is drawn.
    const auto pedal = [](const std::string& attributes) {
        return "<direction><direction-type><pedal " + attributes + "/></direction-type><staff>2</staff></direction>";
    };
    // The argument has to finish the opening tag of measure-style itself. One that begins with ">"
    // names no staff and so applies to all staves of the part, while " number=\"2\">" limits it to
    // the second staff.
    const auto repeat = [](const std::string& attributes) {
        return "<attributes><measure-style" + attributes + "</measure-style></attributes>";
    };
    // Goes back over the full measure of 6 divisions and gives the lower staff a measure rest.
    const std::string bass = "<backup><duration>6</duration></backup><note><rest measure=\"yes\"/><duration>6</duration>"
                             "<staff>2</staff></note>";
    // The start names neither line nor sign and counts as a sign, at 0. The change asks for a sign
    // beside its line, at 384. The stop at 768 has a line alone and must leave no trace in the
    // truth.
    const std::string m1 = std::string("<measure number=\"1\">") + kPianoAttributes + pedal("type=\"start\"") +
                           Note("C4", 2, "quarter") + pedal("type=\"change\" line=\"yes\" sign=\"yes\"") +
                           Note("D4", 2, "quarter") + pedal("type=\"stop\" line=\"yes\"") + Note("E4", 2, "quarter") +
                           bass + "</measure>";
    const std::string rest = "<note><rest measure=\"yes\"/><duration>6</duration></note>" + bass;
    // The repeat begins on both staves here, as its style names no staff. The pedal stop has
    // line="no", so it is drawn as a sign and gives an "up" at onset 0.
    const std::string m2 = "<measure number=\"2\">" + repeat("><measure-repeat type=\"start\">1</measure-repeat>") +
                           pedal("type=\"stop\" line=\"no\"") + rest + "</measure>";
    // This stop is for staff 2 alone, so the upper staff goes on showing the sign through the
    // third measure.
    const std::string m3 = "<measure number=\"3\">" + repeat(" number=\"2\"><measure-repeat type=\"stop\"/>") + rest +
                           "</measure>";
    // The stop without a staff number ends what is left of the repeat. The measure of a stop no
    // longer shows the sign, so measure 3 of the page has no line.
    const std::string m4 = "<measure number=\"4\">" + repeat("><measure-repeat type=\"stop\"/>") + rest + "</measure>";
    const std::string path = WriteFixture("pedals.xml", Score({m1 + m2 + m3 + m4}));
    TXmlScore score;
    std::string error;
    ASSERT_TRUE(omrcorpus::ReadMusicXml(path, score, error)) << error;
    std::remove(path.c_str());
    const std::string truth = omrcorpus::PageTruth(score, {{4}}, 0, "pedals");
    std::string lines;
    for (size_t at = 0; at < truth.size();) {
        const size_t end = truth.find('\n', at);
        const std::string line = truth.substr(at, end - at);
        for (const char* kind : {"pedal ", "measure-repeat "})
            if (line.rfind(kind, 0) == 0) lines += line + "\n";
        at = end + 1;
    }
    // The change at 384 gives two lines, the "up" of the old pedal before the "down" of the new
    // one. The measure repeat is on both staves in measure 1 and on stave 0 alone in measure 2.
    EXPECT_EQ(lines,
              "pedal stave 1 measure 0 onset 0 kind down\n"
              "pedal stave 1 measure 0 onset 384 kind up\n"
              "pedal stave 1 measure 0 onset 384 kind down\n"
              "pedal stave 1 measure 1 onset 0 kind up\n"
              "measure-repeat stave 0 measure 1 onset 0\n"
              "measure-repeat stave 1 measure 1 onset 0\n"
              "measure-repeat stave 0 measure 2 onset 0\n");
}

// A tuplet's number is the one its bracket displays when the file names one, else its actual notes.
TEST(MusicXmlTruthTest, ATupletShowsTheNumberTheFileDisplays) {
    const std::string attributes = "<attributes><divisions>6</divisions><time><beats>2</beats><beat-type>4</beat-type>"
                                   "</time><clef><sign>G</sign><line>2</line></clef></attributes>";
    // `tuplet` is the element placed on the first of three notes written as 3 in the time of 2.
    // `line` is the expected truth line with its newline. The 7 in two of the cases differs from
    // the real count on purpose, to show which of the two numbers was used; a displayed normal
    // number must never take its place.
    struct TCase {
        const char* name;
        std::string tuplet;
        const char* line;
    } cases[] = {
        {"the actual notes", "<tuplet type=\"start\"/>", "tuplet stave 0 measure 0 number 3\n"},
        {"a number displayed",
         "<tuplet type=\"start\" show-number=\"actual\"><tuplet-actual><tuplet-number>7</tuplet-number>"
         "</tuplet-actual></tuplet>",
         "tuplet stave 0 measure 0 number 7\n"},
        {"both numbers displayed",
         "<tuplet type=\"start\" show-number=\"both\"><tuplet-actual><tuplet-number>7</tuplet-number></tuplet-actual>"
         "<tuplet-normal><tuplet-number>5</tuplet-number></tuplet-normal></tuplet>",
         "tuplet stave 0 measure 0 number 7\n"},
        {"only the normal number named",
         "<tuplet type=\"start\"><tuplet-normal><tuplet-number>2</tuplet-number></tuplet-normal></tuplet>",
         "tuplet stave 0 measure 0 number 3\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string notes;
        // The element goes into the notations of the first note; the others carry the time
        // modification alone. Three notes of 2 divisions make one quarter, and the rest added
        // below, 6 divisions long, completes the 2/4 measure.
        for (int k = 0; k < 3; ++k)
            notes += "<note><pitch><step>C</step><octave>5</octave></pitch><duration>2</duration><type>eighth</type>"
                     "<time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes>"
                     "</time-modification>" +
                     (k == 0 ? "<notations>" + c.tuplet + "</notations>" : std::string()) + "</note>";
        const std::string path = WriteFixture("shown.xml", Score({"<measure number=\"1\">" + attributes + notes +
                                                                  "<note><rest/><duration>6</duration><type>quarter</type>"
                                                                  "</note></measure>"}));
        TXmlScore score;
        std::string error;
        ASSERT_TRUE(omrcorpus::ReadMusicXml(path, score, error)) << error;
        std::remove(path.c_str());
        const std::string truth = omrcorpus::PageTruth(score, {{1}}, 0, "shown");
        const size_t at = truth.find("tuplet ");
        // Stops this test when there is no tuplet line, since substr with npos as its start would
        // throw.
        ASSERT_NE(at, std::string::npos) << truth;
        // The + 1 takes the newline into the comparison, so anything written after the number
        // would fail the case.
        EXPECT_EQ(truth.substr(at, truth.find('\n', at) + 1 - at), c.line);
    }
}

// Ties (drawn or sounding) join the next note of their key on the staff, slurs and wedges their stop of the same number,
// across measures and systems, listed as they end; what ends on another page is left out.
TEST(MusicXmlTruthTest, TiesSlursAndHairpinsJoinTheirEnds) {
    // A quarter is 2 divisions and the measure 4, so the second quarter of a measure starts at 384
    // and the measure ends at 768.
    const std::string attributes =
        "<attributes><divisions>2</divisions><time><beats>2</beats><beat-type>4</beat-type></time></attributes>";
    const auto wedge = [](const char* type) {
        return std::string("<direction><direction-type><wedge type=\"") + type +
               "\"/></direction-type><staff>1</staff></direction>";
    };
    // The crescendo is opened before the first note and closed after the second, hence 0 to 768.
    // The first C4 is tied to the second, which also starts slur 1 at 384.
    const std::string m1 = "<measure number=\"1\">" + attributes + wedge("crescendo") +
                           Note("C4", 2, "quarter", "<tie type=\"start\"/>") +
                           "<note><pitch><step>C</step><octave>4</octave></pitch><duration>2</duration>"
                           "<tie type=\"stop\"/><type>quarter</type><notations><slur type=\"start\" number=\"1\"/>"
                           "</notations></note>" +
                           wedge("stop") + "</measure>";
    // E4 opens a tie that has to reach over the measure line and, in the first layout, over the
    // break between two systems. G4 at 384 closes the slur from the measure before.
    const std::string m2 = "<measure number=\"2\">" + Note("E4", 2, "quarter", "<tie type=\"start\"/>") +
                           "<note><pitch><step>G</step><octave>4</octave></pitch><duration>2</duration>"
                           "<type>quarter</type><notations><slur type=\"stop\" number=\"1\"/></notations></note>"
                           "</measure>";
    // The E4 here has just the drawn element `tied` and no sounding `tie`, which must be enough to
    // end the tie from the second measure.
    const std::string m3 = "<measure number=\"3\">" + wedge("diminuendo") +
                           "<note><pitch><step>E</step><octave>4</octave></pitch><duration>4</duration>"
                           "<type>half</type><notations><tied type=\"stop\"/></notations></note>" +
                           wedge("stop") + "</measure>";
    const std::string path = WriteFixture("spanners.xml", Score({m1 + m2 + m3}));
    TXmlScore score;
    std::string error;
    ASSERT_TRUE(omrcorpus::ReadMusicXml(path, score, error)) << error;
    // Keeps the tie, slur and hairpin lines of a truth, newlines included, so that the same score
    // can be compared under two layouts.
    const auto spanners = [](const std::string& truth) {
        std::string lines;
        for (size_t at = 0; at < truth.size();) {
            const size_t end = truth.find('\n', at);
            const std::string line = truth.substr(at, end - at + 1);
            if (line.rfind("tie", 0) == 0 || line.rfind("slur", 0) == 0 || line.rfind("hairpin", 0) == 0) lines += line;
            at = end + 1;
        }
        return lines;
    };
    // Two systems on one page: the third measure is the second system's (stave 1).
    EXPECT_EQ(spanners(omrcorpus::PageTruth(score, {{2, 1}}, 0, "s")),
              "tie stave 0 measure 0 onset 0 key 60 endstave 0 endmeasure 0 endonset 384\n"
              "hairpin stave 0 kind 1 measure 0 onset 0 endmeasure 0 endonset 768\n"
              "slur stave 0 measure 0 onset 384 endstave 0 endmeasure 1 endonset 384\n"
              "tie stave 0 measure 1 onset 0 key 64 endstave 1 endmeasure 2 endonset 0\n"
              "hairpin stave 1 kind 2 measure 2 onset 0 endmeasure 2 endonset 768\n");
    // The tie into the third measure ends on the next page.
    EXPECT_EQ(spanners(omrcorpus::PageTruth(score, {{2}, {1}}, 0, "s")),
              "tie stave 0 measure 0 onset 0 key 60 endstave 0 endmeasure 0 endonset 384\n"
              "hairpin stave 0 kind 1 measure 0 onset 0 endmeasure 0 endonset 768\n"
              "slur stave 0 measure 0 onset 384 endstave 0 endmeasure 1 endonset 384\n");
    std::remove(path.c_str());
}

// Only the lines of the truth that begin with one of the words.
std::string LinesOf(const std::string& truth, const std::vector<std::string>& kinds) {
    // Returns the matching lines in the order of the truth, newlines included, and an empty text
    // when none match. As in the loops of the tests above, the text has to end in a newline for
    // the loop to finish.
    std::string lines;
    for (size_t at = 0; at < truth.size();) {
        const size_t end = truth.find('\n', at);
        const std::string line = truth.substr(at, end - at + 1);
        // The added space makes the word match as a whole, so "tie" does not pick up a longer word
        // that begins with the same letters.
        for (const std::string& kind : kinds)
            if (line.rfind(kind + " ", 0) == 0) lines += line;
        at = end + 1;
    }
    return lines;
}

// A chord symbol's frame is a diagram of its staff and measure: strings from the lowest, an open
// string "o", a string the frame leaves out "x", a fret as its row below the first fret shown.
TEST(MusicXmlTruthTest, ChordFramesAreDiagramsWithTheirFingering) {
    // Wraps a frame in a chord symbol. An empty `staff` leaves the staff unnamed, and the diagram
    // then belongs to the first staff of the part.
    const auto harmony = [](const std::string& staff, const std::string& frame) {
        return "<harmony><root><root-step>C</root-step></root><kind>major</kind>" + staff + "<frame>" + frame +
               "</frame></harmony>";
    };
    // Strings are numbered from the highest, 1, to the lowest, 6, and fret 0 is an open string.
    // `more` takes the ends of a barre.
    const auto note = [](int string, int fret, const std::string& more = "") {
        return "<frame-note><string>" + std::to_string(string) + "</string><fret>" + std::to_string(fret) + "</fret>" +
               more + "</frame-note>";
    };
    const std::string attributes = "<attributes><divisions>1</divisions><time><beats>2</beats><beat-type>4</beat-type>"
                                   "</time><staves>2</staves></attributes>";
    // An open C; at the second beat, on the lower staff, a barre chord from the third fret whose
    // fifth string is fingered on the technical notation's string element too.
    const std::string first = harmony("", "<frame-strings>6</frame-strings><frame-frets>4</frame-frets>" + note(5, 3) +
                                              note(4, 2) + note(3, 0) + note(2, 1) + note(1, 0));
    // Frets turn into rows by subtracting the first fret and adding one. With a first fret of 3,
    // the frets 3, 5, 5, 4, 3, 3 of strings 6 down to 1 become 1, 3, 3, 2, 1, 1. The frame before
    // this one names no first fret, so its rows are the frets themselves.
    const std::string second = harmony("<staff>2</staff>", "<frame-strings>6</frame-strings><frame-frets>4</frame-frets>"
                                                           "<first-fret>3</first-fret>" +
                                                               note(6, 3, "<barre type=\"start\"/>") + note(5, 5) +
                                                               note(4, 5) + note(3, 4) + note(2, 3) +
                                                               note(1, 3, "<barre type=\"stop\"/>"));
    // The second chord symbol stands behind a quarter note, which gives it the onset 384. The note
    // after it has a string and fret of its own, 5 and 7; they belong to the note and must not
    // change the diagram, whose fifth string stays at row 3.
    const std::string m1 = "<measure number=\"1\">" + attributes + first + Note("C4", 1, "quarter") + second +
                           "<note><pitch><step>E</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type>"
                           "<notations><technical><string>5</string><fret>7</fret></technical></notations></note>"
                           "</measure>";
    // No frame, or a frame of no strings: no diagram.
    const std::string m2 = "<measure number=\"2\"><harmony><root><root-step>D</root-step></root><kind>minor</kind>"
                           "</harmony>" + harmony("", "<frame-strings>0</frame-strings>") + Note("C4", 2, "half") +
                           "</measure>";
    const std::string path = WriteFixture("frames.xml", Score({m1 + m2}));
    TXmlScore score;
    std::string error;
    ASSERT_TRUE(omrcorpus::ReadMusicXml(path, score, error)) << error;
    std::remove(path.c_str());
    // Read directly from the score, because a diagram line of the truth does not show the onset
    // checked next. The assertion also guards the index 1 below.
    ASSERT_EQ(score.parts.front().measures.front().diagrams.size(), 2u);
    EXPECT_EQ(score.parts.front().measures.front().diagrams[1].onset, 384);
    // The page holds both measures, so the missing lines for measure 1 show that a chord symbol
    // without a frame, or with a frame of no strings, gives no diagram. String 6 of the open C is
    // not listed in its frame and becomes "x".
    EXPECT_EQ(LinesOf(omrcorpus::PageTruth(score, {{1, 1}}, 0, "frames"), {"diagram"}),
              "diagram stave 0 measure 0 fingering x,3,2,o,1,o\n"
              "diagram stave 1 measure 0 fingering 1,3,3,2,1,1\n");
}

// The lines an engraver draws otherwise replace the page's lines of their kinds, where the first of
// them stood; other engravers, files and kinds keep the file's truth.
TEST(MusicXmlTruthTest, APageDrawnOtherwiseTakesTheDrawnLines) {
    // An entry names the engraver, the file and the page, and then the truth line. The comment
    // line, the blank line and the remark behind the first entry must all be dropped, together
    // with the spaces in front of the remark.
    const std::string path = WriteFixture("drawn.txt",
                                          "# comment\n\n"
                                          "lilypond 45e 1 ending measure 1 numbers 1   # as drawn\n"
                                          "lilypond 45e 1 ending measure 6 numbers 3\n"
                                          "lilypond 45e 2 ending measure 0 numbers 2\n"
                                          "musescore 45e 1 ending measure 9 numbers 9\n"
                                          "lilypond 45f 1 ending measure 3 numbers 1\n");
    std::map<int, std::vector<std::string>> drawn;
    std::string error;
    // Of the five entries three are for this engraver and this file. They are collected by page
    // number, two for page 1 and one for page 2; the entries for the other engraver and for 45f
    // stay out.
    ASSERT_TRUE(omrcorpus::ReadDrawnOtherwise(path, "lilypond", "45e", drawn, error)) << error;
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[1], (std::vector<std::string>{"ending measure 1 numbers 1", "ending measure 6 numbers 3"}));
    EXPECT_EQ(drawn[2], (std::vector<std::string>{"ending measure 0 numbers 2"}));
    std::remove(path.c_str());
    // Three ending lines surround a tuplet line, so the test can tell whether the new lines go
    // where the first ending stood and whether a line of another kind keeps its place.
    const std::string truth = "page p dpi 300\nsystem 0 first 0 staves 1 measures 9\nending measure 1 numbers 255\n"
                              "ending measure 2 numbers 255\ntuplet stave 0 measure 4 number 3\nending measure 6 numbers 1\n";
    // The two drawn lines replace all three ending lines, so the numbers of old and new lines need
    // not agree. Both go in where "ending measure 1" stood, and the tuplet line now comes after
    // them although an ending followed it before.
    EXPECT_EQ(omrcorpus::DrawnTruth(truth, drawn[1]),
              "page p dpi 300\nsystem 0 first 0 staves 1 measures 9\nending measure 1 numbers 1\n"
              "ending measure 6 numbers 3\ntuplet stave 0 measure 4 number 3\n");
    // A kind the page lacks is added at its end.
    EXPECT_EQ(omrcorpus::DrawnTruth("page p dpi 300\n", drawn[2]), "page p dpi 300\nending measure 0 numbers 2\n");
    // With no drawn lines the text has to come back unchanged.
    EXPECT_EQ(omrcorpus::DrawnTruth(truth, {}), truth);
    // "tuplet none": the page draws none.
    EXPECT_EQ(omrcorpus::DrawnTruth(truth, {"tuplet none"}),
              "page p dpi 300\nsystem 0 first 0 staves 1 measures 9\nending measure 1 numbers 255\n"
              "ending measure 2 numbers 255\nending measure 6 numbers 1\n");
    // A line without its truth line, or a list that is not there, is an error.
    const std::string bad = WriteFixture("drawn-bad.txt", "lilypond 45e 1\n");
    // The entry stops after the page number. The error has to name the place in the list, and
    // ":1:" is its first line.
    EXPECT_FALSE(omrcorpus::ReadDrawnOtherwise(bad, "lilypond", "45e", drawn, error));
    EXPECT_NE(error.find(":1:"), std::string::npos) << error;
    std::remove(bad.c_str());
    // The file has just been removed, so the same path now stands for a list that does not exist.
    EXPECT_FALSE(omrcorpus::ReadDrawnOtherwise(bad, "lilypond", "45e", drawn, error));
}

// The corpus's own list reads, and every line it gives is a truth line of a page.
TEST(MusicXmlTruthTest, TheListOfPagesDrawnOtherwiseReads) {
    // Pairs the name of a file in the list with the text its entries must begin with.
    // QV_DRAWN_OTHERWISE is not defined in this source; it has to reach the compiler as the path
    // of the list.
    const std::pair<const char*, const char*> files[] = {{"45e-Repeats-Combination", "ending measure "},
                                                         {"45f-Repeats-InvalidEndings", "ending measure "},
                                                         {"33c-Spanners-Slurs", "slur stave "}};
    for (const auto& [file, start] : files) {
        SCOPED_TRACE(file);
        std::map<int, std::vector<std::string>> drawn;
        std::string error;
        ASSERT_TRUE(omrcorpus::ReadDrawnOtherwise(QV_DRAWN_OTHERWISE, "lilypond", file, drawn, error)) << error;
        // The files named here have entries for one page, and reading drawn[1] below takes it to
        // be page 1.
        ASSERT_EQ(drawn.size(), 1u);
        for (const std::string& line : drawn[1]) EXPECT_EQ(line.rfind(start, 0), 0u) << line;
    }
    // One map serves the three reads that follow. The counts of 10 and then 5 lines for page 1
    // hold only if a read replaces what the one before it left in the map.
    std::map<int, std::vector<std::string>> drawn;
    std::string error;
    ASSERT_TRUE(omrcorpus::ReadDrawnOtherwise(QV_DRAWN_OTHERWISE, "lilypond", "24g-GraceNote-Dynamics", drawn, error))
        << error;
    // The word "none" after a kind says that the page draws nothing of that kind, and one entry is
    // needed for each kind.
    EXPECT_EQ(drawn[1], (std::vector<std::string>{"hairpin none", "dynamic none"}));
    // MuseScore draws 23c's tuplets with their actual notes.
    ASSERT_TRUE(omrcorpus::ReadDrawnOtherwise(QV_DRAWN_OTHERWISE, "musescore", "23c-Tuplet-Display-NonStandard", drawn,
                                              error))
        << error;
    ASSERT_EQ(drawn[1].size(), 10u);
    // " number 3" is nine characters long, so this compares the end of the line and leaves staff
    // and measure open.
    for (const std::string& line : drawn[1]) EXPECT_EQ(line.substr(line.size() - 9), " number 3") << line;
    // MuseScore draws three of 71c's eight diagrams off their grid: the five on it are its truth.
    ASSERT_TRUE(omrcorpus::ReadDrawnOtherwise(QV_DRAWN_OTHERWISE, "musescore", "71c-ChordsFrets", drawn, error)) << error;
    ASSERT_EQ(drawn[1].size(), 5u);
    for (const std::string& line : drawn[1]) EXPECT_EQ(line.rfind("diagram stave 0 measure ", 0), 0u) << line;
}

// A tie start whose next note of that pitch says no stop is drawn to that note all the same, and a
// note that ends one tie and starts another ties on to the next.
TEST(MusicXmlTruthTest, ATieLeftOpenEndsOnTheNextNoteOfItsPitch) {
    const std::string attributes =
        "<attributes><divisions>2</divisions><time><beats>2</beats><beat-type>4</beat-type></time></attributes>";
    // This tie is opened but never closed in the file: the C5 of the second measure carries no
    // stop. The line expected for it ends in measure 1 all the same.
    const std::string m1 = "<measure number=\"1\">" + attributes + Note("C5", 4, "half", "<tie type=\"start\"/>") +
                           "</measure>";
    const std::string m2 = "<measure number=\"2\">" + Note("C5", 4, "half") + "</measure>";
    // The E5 carries a tie stop, but its pitch is not that of the open tie. It must neither close
    // the tie nor keep it from going on to the C5 of the next measure.
    const std::string m3 = "<measure number=\"3\">" + Note("C5", 2, "quarter", "<tie type=\"start\"/>") +
                           Note("E5", 2, "quarter", "<tie type=\"stop\"/>") + "</measure>";
    // The first C5 ends the tie from the measure before and begins another. The note has to be
    // handled as an end before it is handled as a start, or its new tie would be closed on itself.
    const std::string m4 = "<measure number=\"4\">" +
                           Note("C5", 2, "quarter", "<tie type=\"stop\"/><tie type=\"start\"/>") +
                           Note("C5", 2, "quarter", "<tie type=\"stop\"/>") + "</measure>";
    const std::string path = WriteFixture("ties-left-open.xml", Score({m1 + m2 + m3 + m4}));
    TXmlScore score;
    std::string error;
    ASSERT_TRUE(omrcorpus::ReadMusicXml(path, score, error)) << error;
    // Three ties come out for three starts. The second runs from measure 2 to measure 3 past the
    // E5, and the third joins the two quarters of measure 3, at 0 and 384.
    EXPECT_EQ(LinesOf(omrcorpus::PageTruth(score, {{4}}, 0, "s"), {"tie"}),
              "tie stave 0 measure 0 onset 0 key 72 endstave 0 endmeasure 1 endonset 0\n"
              "tie stave 0 measure 2 onset 0 key 72 endstave 0 endmeasure 3 endonset 0\n"
              "tie stave 0 measure 3 onset 0 key 72 endstave 0 endmeasure 3 endonset 384\n");
    std::remove(path.c_str());
}

// Both hands open slur 1 on their first note (the file's own order: the right hand's slur closes
// before the left hand's opens): each slur ends on its own staff.
TEST(MusicXmlTruthTest, ASlurNumberOpenOnBothStavesClosesOnEach) {
    // Every slur built here has the number 1, so the staff is what tells the two hands' slurs
    // apart.
    const auto slurred = [](const char* step, int octave, int staff, const char* type) {
        return std::string("<note><pitch><step>") + step + "</step><octave>" + std::to_string(octave) +
               "</octave></pitch><duration>2</duration><type>quarter</type><staff>" + std::to_string(staff) +
               "</staff><notations><slur type=\"" + type + "\" number=\"1\"/></notations></note>";
    };
    // The upper staff plays two quarters, and the backup of 4 divisions returns to the start for
    // the lower one. There the slur opens on G2 at 0, passes over A2 and closes on B2 at division
    // 4, which is 768.
    const std::string m1 = std::string("<measure number=\"1\">") + kPianoAttributes + slurred("G", 4, 1, "start") +
                           slurred("F", 4, 1, "stop") + "<backup><duration>4</duration></backup>" +
                           slurred("G", 2, 2, "start") +
                           "<note><pitch><step>A</step><octave>2</octave></pitch><duration>2</duration>"
                           "<type>quarter</type><staff>2</staff></note>" +
                           slurred("B", 2, 2, "stop") + "</measure>";
    const std::string path = WriteFixture("slurs-both-staves.xml", Score({m1}));
    TXmlScore score;
    std::string error;
    ASSERT_TRUE(omrcorpus::ReadMusicXml(path, score, error)) << error;
    // The two ends differ, 384 above and 768 below, so slurs that were closed on the wrong staff
    // would show in the lines.
    EXPECT_EQ(LinesOf(omrcorpus::PageTruth(score, {{1}}, 0, "s"), {"slur"}),
              "slur stave 0 measure 0 onset 0 endstave 0 endmeasure 0 endonset 384\n"
              "slur stave 1 measure 0 onset 0 endstave 1 endmeasure 0 endonset 768\n");
    std::remove(path.c_str());
}

// Two voices of a staff each sing their verse 1 over notes at one onset; the staff's lyric lines
// hold one syllable each, so the second voice's words are its second line. The other staff's
// voice keeps its verse 1.
TEST(MusicXmlTruthTest, ASecondVoiceOfAStaffSingsOnTheNextFreeLyricLine) {
    // Sings one note as long as the 3/4 measure. Voice and staff go in front of the pitch through
    // Note's last argument, and the lyric is put in afterwards.
    const auto sung = [](const std::string& voice, const std::string& staff, const std::string& number,
                         const std::string& text) {
        std::string note = Note("C4", 6, "half", "<voice>" + voice + "</voice><staff>" + staff + "</staff>");
        // "</note>" has seven characters, so this position is just inside the end of the note.
        note.insert(note.size() - 7, "<lyric number=\"" + number + "\"><syllabic>single</syllabic><text>" + text +
                                         "</text></lyric>");
        return note;
    };
    const std::string back = "<backup><duration>6</duration></backup>";
    // Both backups return to the start of the measure, so the three voices sing at onset 0. The
    // first two share the upper staff and both number their verse 1.
    const std::string m1 = std::string("<measure number=\"1\">") + kPianoAttributes + sung("1", "1", "1", "high") +
                           back + sung("2", "1", "1", "low") + back + sung("5", "2", "1", "bass") + "</measure>";
    const std::string path = WriteFixture("voice-verses.xml", Score({m1}));
    TXmlScore score;
    std::string error;
    ASSERT_TRUE(omrcorpus::ReadMusicXml(path, score, error)) << error;
    EXPECT_EQ(LinesOf(omrcorpus::PageTruth(score, {{1}}, 0, "v"), {"lyric"}),
              "lyric stave 0 measure 0 onset 0 verse 1 hyphen 0 text high\n"
              "lyric stave 0 measure 0 onset 0 verse 2 hyphen 0 text low\n"
              "lyric stave 1 measure 0 onset 0 verse 1 hyphen 0 text bass\n");
    std::remove(path.c_str());
}

// Follows the printed words of a score into the truth: syllables with their verse and hyphen, a
// direction's words, and the titles of each page. A second file without credits then shows where
// its titles come from instead.
TEST(MusicXmlTruthTest, LyricsDirectionsAndTitlesAreInTheTruth) {
    const std::string attributes =
        "<attributes><divisions>1</divisions><time><beats>2</beats><beat-type>4</beat-type></time></attributes>";
    // The text is passed as finished elements, not as plain words, so that one syllable can hold
    // two texts with an elision between them.
    const auto lyric = [](const char* number, const char* syllabic, const std::string& text) {
        return std::string("<lyric number=\"") + number + "\"><syllabic>" + syllabic + "</syllabic>" + text + "</lyric>";
    };
    // Verses named "1" and "iij" (the second the part names), an elision, a grace note's syllable
    // (not printed as a note's), a two-line direction.
    std::string n1 = Note("C4", 1, "quarter");
    // "begin" says that the word goes on, which gives hyphen 1 in the truth, while "single" gives
    // 0. The verse number in front of the syllable, "1.Tra", belongs to the printed text and is
    // kept.
    n1.insert(n1.size() - 7, lyric("1", "begin", "<text>1.Tra</text>") + lyric("iij", "single", "<text>Oh</text>"));
    std::string grace = Note("D4", 0, "eighth", "<grace/>");
    grace.insert(grace.size() - 7, lyric("1", "single", "<text>x</text>"));
    std::string n2 = Note("E4", 1, "quarter");
    // The elision joins the two texts with a space, "la o". As the end of its word the syllable
    // has hyphen 0, and the quarter before it puts it at 384; the grace note between them takes no
    // time.
    n2.insert(n2.size() - 7, lyric("1", "end", "<text>la</text><elision/><text>o</text>") +
                                 lyric("iij", "single", "<text>yes!</text>"));
    // The line break and the spaces inside the words count as one space, so the expected text is
    // "poco rit.".
    const std::string m1Notes = "<measure number=\"1\">" + attributes +
                                "<direction><direction-type><words>poco\n   rit.</words></direction-type>"
                                "</direction>" + n1 + grace + n2 + "</measure>";
    const std::string m2 = "<measure number=\"2\">" + Note("G4", 2, "half") + "</measure>";
    const std::string credits =
        "<credit page=\"1\"><credit-words>The\n Title</credit-words></credit>"
        "<credit page=\"2\"><credit-words>Page two</credit-words></credit>";
    std::string text = Score({m1Notes + m2});
    // Score writes no credits, so they are inserted in front of the part list.
    text.insert(text.find("<part-list>"), credits);
    const std::string path = WriteFixture("texts.xml", text);
    TXmlScore score;
    std::string error;
    ASSERT_TRUE(omrcorpus::ReadMusicXml(path, score, error)) << error;
    // The verse named "iij" is listed as verse 2. The syllable "x" of the grace note has no line.
    // The title's line break becomes a single space, and the credit of page 2 stays off this page.
    EXPECT_EQ(LinesOf(omrcorpus::PageTruth(score, {{1}, {1}}, 0, "t"), {"lyric", "direction", "title"}),
              "lyric stave 0 measure 0 onset 0 verse 1 hyphen 1 text 1.Tra\n"
              "lyric stave 0 measure 0 onset 0 verse 2 hyphen 0 text Oh\n"
              "lyric stave 0 measure 0 onset 384 verse 1 hyphen 0 text la o\n"
              "lyric stave 0 measure 0 onset 384 verse 2 hyphen 0 text yes!\n"
              "direction stave 0 measure 0 text poco rit.\n"
              "title text The Title\n");
    // Page index 1 takes the credits of page 2. The lyrics of the first measure must not appear
    // again.
    EXPECT_EQ(LinesOf(omrcorpus::PageTruth(score, {{1}, {1}}, 1, "t"), {"lyric", "title"}), "title text Page two\n");
    std::remove(path.c_str());

    // Without credits the engravers print the titles and the composer on the first page.
    std::string plain = Score({m2});
    // The work title is there but empty, so no line comes from it and the movement title is used.
    // The composer is printed as well, the rights are not.
    plain.insert(plain.find("<part-list>"),
                 "<work><work-title></work-title></work><movement-title>Empty work title</movement-title>"
                 "<identification><creator type=\"composer\">A. Name</creator><rights>Free</rights></identification>");
    const std::string plainPath = WriteFixture("titles.xml", plain);
    // The same score object is filled a second time. The exact comparison below would fail if the
    // credits of the first file were still in it.
    ASSERT_TRUE(omrcorpus::ReadMusicXml(plainPath, score, error)) << error;
    EXPECT_EQ(LinesOf(omrcorpus::PageTruth(score, {{1}}, 0, "t"), {"title"}),
              "title text Empty work title\ntitle text A. Name\n");
    std::remove(plainPath.c_str());
}

// Gives one unusual notation to an otherwise plain score in each case and checks the first reason
// that is reported. The file still reads successfully: unusual notation is noted in the score, and
// failure is kept for files that cannot be parsed or opened.
TEST(MusicXmlTruthTest, FilesOfUnusualNotationSayWhy) {
    const std::string quarter = "<attributes><divisions>1</divisions><time><beats>2</beats><beat-type>4</beat-type></time></attributes>";
    // Builds three measures of 2/4. `first` goes behind the attributes of the opening measure, and
    // `inner`, when given, replaces the half note of the middle one, so a case can alter either
    // place alone.
    const auto measures = [&](const std::string& first, const std::string& inner = "") {
        std::string text = "<measure>" + quarter + first + Note("C4", 1, "quarter") + Note("D4", 1, "quarter") + "</measure>";
        text += "<measure>" + (inner.empty() ? Note("E4", 2, "half") : inner) + "</measure>";
        // One quarter in 2/4, and still the "ordinary" case expects no reason. The same quarter in
        // the middle measure is reported, so the closing measure is treated more leniently.
        return text + "<measure>" + Note("F4", 1, "quarter") + "</measure>";  // a short closing measure
    };
    // An empty `why` expects a score with nothing unusual. The cases that need an extra note write
    // it as a grace note of duration 0, so that it does not also upset the length of its measure
    // and add a second reason.
    struct TCase {
        std::string name, part, why;
    } cases[] = {
        {"ordinary", measures(""), ""},
        {"microtones",
         measures("", "<note><pitch><step>E</step><alter>0.5</alter><octave>4</octave></pitch><duration>2</duration>"
                      "<type>half</type></note>"),
         "microtones"},
        {"tablature", measures("<attributes><clef><sign>TAB</sign></clef></attributes>"), "tablature"},
        {"percussion", measures("<note><grace/><unpitched><display-step>C</display-step><display-octave>4</display-octave></unpitched><duration>0</duration></note>"),
         "unpitched notes (percussion)"},
        {"multi-measure rests", measures("<attributes><measure-style><multiple-rest>2</multiple-rest></measure-style></attributes>"),
         "multi-measure rests"},
        {"octave lines", measures("<direction><direction-type><octave-shift type=\"down\" size=\"8\"/></direction-type></direction>"),
         "octave lines"},
        {"note heads", measures("<note><grace/><pitch><step>C</step><octave>4</octave></pitch><duration>0</duration><notehead>x</notehead></note>"),
         "note heads of other shapes"},
        {"staff lines", measures("<attributes><staff-details><staff-lines>1</staff-lines></staff-details></attributes>"),
         "staves of other line counts"},
        {"an incomplete inner measure", measures("", Note("E4", 1, "quarter")),
         "measures shorter or longer than their time signature"},
    };
    for (const TCase& c : cases) {
        const std::string path = WriteFixture("unusual.xml", Score({c.part}));
        TXmlScore score;
        std::string error;
        ASSERT_TRUE(omrcorpus::ReadMusicXml(path, score, error)) << c.name << ": " << error;
        // Compares the first reason, and an empty list counts as "".
        EXPECT_EQ(score.unusual.empty() ? "" : score.unusual.front(), c.why) << c.name;
        std::remove(path.c_str());
    }
    // Parts of different lengths; a file that is no MusicXML.
    const std::string parts = WriteFixture("parts.xml", Score({measures(""), "<measure>" + quarter + "</measure>"}));
    TXmlScore score;
    std::string error;
    ASSERT_TRUE(omrcorpus::ReadMusicXml(parts, score, error)) << error;
    // The first part has three measures and the second has one.
    EXPECT_EQ(score.unusual.front(), "parts of different measure counts");
    // </part> closes while <measure> is still open. The words "mismatched tag" looked for below
    // are those of the XML parser.
    const std::string broken = WriteFixture("broken.xml", "<score-partwise><part><measure></part>");
    EXPECT_FALSE(omrcorpus::ReadMusicXml(broken, score, error));
    EXPECT_NE(error.find("mismatched tag"), std::string::npos) << error;
    // A path without a file must be reported through the return value, like a file that does not
    // parse.
    EXPECT_FALSE(omrcorpus::ReadMusicXml(::testing::TempDir() + "no such file.xml", score, error));
    std::remove(parts.c_str());
    std::remove(broken.c_str());
}

// A file left out for notation that keeps its five-line staves and its measures as written is
// still scored by its marks (its pages say `marks-only`); one without marks, or whose staves or
// measures are drawn otherwise, is not.
TEST(MusicXmlTruthTest, AFileLeftOutIsScoredByItsMarksWhereItsStavesAndMeasuresStand) {
    const std::string quarter = "<attributes><divisions>1</divisions><time><beats>2</beats><beat-type>4</beat-type></time></attributes>";
    const std::string ped = "<direction><direction-type><pedal type=\"start\"/></direction-type></direction>";
    const std::string octave = "<direction><direction-type><octave-shift type=\"down\" size=\"8\"/></direction-type></direction>";
    // `readable` is the answer expected of MarksReadable, and `marksOnly` tells whether the page
    // has a line "marks-only". They are separate: octave lines without any mark make the page
    // marks-only, but leave nothing to score it by.
    struct TCase {
        const char* name;
        std::string first;
        bool readable, marksOnly;
    } cases[] = {
        {"ordinary, with a pedal", ped, false, false},
        {"octave lines and a pedal", octave + ped, true, true},
        {"octave lines, no mark", octave, false, true},
        {"multi-measure rests and a pedal",
         "<attributes><measure-style><multiple-rest>2</multiple-rest></measure-style></attributes>" + ped, false, true},
        {"one-line staff and a pedal", "<attributes><staff-details><staff-lines>1</staff-lines></staff-details></attributes>" + ped,
         false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The extra elements take no time, so the two quarters and the half note fill their 2/4
        // measures and the notation in `first` is all that can set the file apart.
        const std::string part = "<measure>" + quarter + c.first + Note("C4", 1, "quarter") + Note("D4", 1, "quarter") +
                                 "</measure><measure>" + Note("E4", 2, "half") + "</measure>";
        const std::string path = WriteFixture("marks.xml", Score({part}));
        TXmlScore score;
        std::string error;
        ASSERT_TRUE(omrcorpus::ReadMusicXml(path, score, error)) << error;
        std::remove(path.c_str());
        // The ordinary score has a pedal and still expects false, because a file that is not left
        // out does not need to be scored by its marks.
        EXPECT_EQ(omrcorpus::MarksReadable(score), c.readable);
        const std::string truth = omrcorpus::PageTruth(score, {{2}}, 0, "marks");
        // The newlines on both sides make sure that a whole line is found, not a part of some
        // other line.
        EXPECT_EQ(truth.find("\nmarks-only\n") != std::string::npos, c.marksOnly) << truth;
        // Even a marks-only page keeps its note lines, here that of the half note in the second
        // measure.
        EXPECT_NE(truth.find("note stave 0 measure 1"), std::string::npos) << truth;
    }
}

// A staff showing the measure-repeat sign prints none of the notes the file writes for it (they
// are there to be played); the other staff and the measure after the sign print theirs.
TEST(MusicXmlTruthTest, AStaffShowingAMeasureRepeatPrintsNoNotes) {
    const std::string bass = "<backup><duration>6</duration></backup><note><pitch><step>C</step><octave>3</octave></pitch>"
                             "<duration>6</duration><type>half</type><dot/><staff>2</staff></note>";
    // Three quarters fill the 3/4 measure. The same notes are written in all three measures, so it
    // is the repeat sign alone that makes the counts differ.
    const std::string notes = Note("C4", 2, "quarter") + Note("D4", 2, "quarter") + Note("E4", 2, "quarter");
    const std::string m1 = std::string("<measure number=\"1\">") + kPianoAttributes + notes + bass + "</measure>";
    // The sign starts on staff 1 in this measure, and its stop is in the next one, so it covers
    // just the middle measure of the upper staff.
    const std::string m2 = "<measure number=\"2\"><attributes><measure-style number=\"1\"><measure-repeat type=\"start\">1"
                           "</measure-repeat></measure-style></attributes>" + notes + bass + "</measure>";
    const std::string m3 = "<measure number=\"3\"><attributes><measure-style number=\"1\"><measure-repeat type=\"stop\"/>"
                           "</measure-style></attributes>" + notes + bass + "</measure>";
    const std::string path = WriteFixture("repeats.xml", Score({m1 + m2 + m3}));
    TXmlScore score;
    std::string error;
    ASSERT_TRUE(omrcorpus::ReadMusicXml(path, score, error)) << error;
    std::remove(path.c_str());
    // Counts events by staff and measure. An entry is created when a note is first counted, so a
    // measure without notes is missing from the map instead of being there with 0.
    std::map<int, int> upper, lower;  // notes by measure
    for (int m = 0; m < 3; ++m)
        for (const omrcorpus::TXmlEvent& e : score.parts[0].measures[size_t(m)].events) ++(e.staff == 0 ? upper : lower)[m];
    // Measure 1 is absent from the upper staff, and its three notes are back in measure 2. The
    // lower staff keeps its one note in every measure.
    EXPECT_EQ(upper, (std::map<int, int>{{0, 3}, {2, 3}}));
    EXPECT_EQ(lower, (std::map<int, int>{{0, 1}, {1, 1}, {2, 1}}));
    // The staff shows the repeat sign itself, so the measure holds that one mark in place of the
    // notes.
    ASSERT_EQ(score.parts[0].measures[1].marks.size(), 1u);
    EXPECT_EQ(score.parts[0].measures[1].marks[0].kind, "measure-repeat");
}

// A chord whose notes the file puts on two staves carries the staves it spans on each note; a
// chord on one staff and the notes after it do not.
TEST(MusicXmlTruthTest, AChordSpreadOverStavesNamesTheStavesItSpans) {
    const auto on = [](int staff) { return "<staff>" + std::to_string(staff) + "</staff>"; };
    // The first chord is C5, G4 and C3, still on one staff at this point. The second is E4 with
    // C4; it stays on the upper staff and serves as the counterexample.
    const std::string m1 = std::string("<measure number=\"1\">") + kPianoAttributes +
                           Note("C5", 2, "quarter", "") + Note("G4", 2, "quarter", "<chord/>") +
                           Note("C3", 2, "quarter", "<chord/>") + Note("E4", 4, "half", "") +
                           Note("C4", 4, "half", "<chord/>") + "</measure>";
    // The inner search finds C3, the one note in octave 3, and the outer one the end of that same
    // note. The 27 is the length of the text "<type>quarter</type></note>", which is written again
    // with the staff in between.
    std::string fixed = m1;
    // Note() puts <staff> nowhere: the third head of the first chord goes to the lower staff.
    fixed.replace(fixed.find("<type>quarter</type></note>", fixed.find("<octave>3</octave>")), 27,
                  "<type>quarter</type>" + on(2) + "</note>");
    const std::string path = WriteFixture("spread.xml", Score({fixed}));
    TXmlScore score;
    std::string error;
    ASSERT_TRUE(omrcorpus::ReadMusicXml(path, score, error)) << error;
    std::remove(path.c_str());
    // "chord 0 1" names the first and last stave of the spread chord, on its lower head as well as
    // on the two upper ones. C3 is listed on stave 1, where it is drawn. The half notes at 384
    // carry no such ending.
    EXPECT_EQ(omrcorpus::PageTruth(score, {{1}}, 0, "spread"),
              "page spread dpi 300 staves 2 number 1 of 1 systems 1\n"
              "stave 0 system 0\nstave 1 system 0\n"
              "system 0 first 0 staves 2 measures 1\n"
              "note stave 0 measure 0 key 72 duration 4 dots 0 onset 0 chord 0 1\n"
              "note stave 0 measure 0 key 67 duration 4 dots 0 onset 0 chord 0 1\n"
              "note stave 1 measure 0 key 48 duration 4 dots 0 onset 0 chord 0 1\n"
              "note stave 0 measure 0 key 64 duration 3 dots 0 onset 384\n"
              "note stave 0 measure 0 key 60 duration 3 dots 0 onset 384\n");
}

// Covers the two sources of a layout, the system lines in an engraver's log and a file of measure
// positions, and then the text form in which a layout is stored and read back.
TEST(MusicXmlTruthTest, TheEngraversTellTheirSystems) {
    // `measures` is the measure count of the score, which the log alone does not always settle. In
    // a system line `last` is the measure where the next system begins: 1 to 5 is four measures, 5
    // to 9 four and 9 to 12 three, eleven in all. A closing line "first 3 last 3" still gets the
    // one measure left over, 3 less the 2 before it.
    struct TCase {
        const char* name;
        std::string log;
        int measures;
        TLayout layout;  // empty: refused
    } cases[] = {
        {"two pages", "Drawing systems...\nqv-system page 1 first 1 last 5\nqv-system page 1 first 5 last 9\n"
                      "qv-system page 2 first 9 last 12\n",
         11, {{4, 4}, {3}}},
        {"a pickup is a measure", "qv-system page 1 first 0 last 3\nqv-system page 1 first 3 last 5\n", 5, {{3, 2}}},
        {"a short closing measure", "qv-system page 1 first 1 last 3\nqv-system page 1 first 3 last 3\n", 3, {{2, 1}}},
        {"no system", "Success: compilation successfully completed\n", 3, {}},
        {"more systems than measures", "qv-system page 1 first 1 last 3\nqv-system page 1 first 3 last 5\n", 2, {}},
    };
    for (const TCase& c : cases) {
        TLayout layout;
        std::string error;
        const bool ok = omrcorpus::LayoutOfSystemLines(c.log, c.measures, layout, error);
        // An empty expected layout means that the log must be refused: one has no system line, and
        // in the other the first system already uses up both measures.
        EXPECT_EQ(ok, !c.layout.empty()) << c.name << ": " << error;
        if (ok) EXPECT_EQ(layout, c.layout) << c.name;
    }
    // Measures with the same y on the same page form a system. Elements 0 and 1 share 5667.32,
    // element 2 lies lower and starts the second system, and element 3 has the first y again but
    // on another page, so it begins a new page instead of joining the first system.
    const std::string mpos = WriteFixture(
        "page.mpos",
        "<?xml version=\"1.0\"?><score><elements>"
        "<element id=\"0\" x=\"1417\" y=\"5667.32\" sx=\"9305\" sy=\"1000\" page=\"0\"/>"
        "<element id=\"1\" x=\"10723\" y=\"5667.32\" sx=\"9008\" sy=\"1000\" page=\"0\"/>"
        "<element id=\"2\" x=\"1417\" y=\"9000\" sx=\"9305\" sy=\"1000\" page=\"0\"/>"
        "<element id=\"3\" x=\"1417\" y=\"5667.32\" sx=\"9305\" sy=\"1000\" page=\"1\"/>"
        "</elements><events/></score>");
    TLayout layout;
    std::string error;
    ASSERT_TRUE(omrcorpus::LayoutOfMeasurePositions(mpos, layout, error)) << error;
    EXPECT_EQ(layout, (TLayout{{2, 1}, {1}}));
    // Writes the layout as text and reads it back. The comparison shows that the breaks between
    // systems and between pages both survive.
    const std::string path = WriteFixture("layout.txt", omrcorpus::LayoutText(layout));
    TLayout read;
    ASSERT_TRUE(omrcorpus::ReadLayout(path, read, error)) << error;
    EXPECT_EQ(read, layout);
    std::remove(mpos.c_str());
    std::remove(path.c_str());
}


// The played notes of a fixture, one line "KEY ONSET TICKS" each (onsets in quarters of 384),
// with " grace", " unpitched", " microtone LOW HIGH" or " ornament LOW HIGH FROM TO".
std::string PlayedOf(const std::string& name, const std::string& text) {
    // Reads the fixture and turns each played note into a line. The fixture can go as soon as it
    // is read, because PlayedNotes works on the score in memory.
    const std::string path = WriteFixture(name, text);
    TXmlScore score;
    std::string error;
    // gtest's ASSERT macros need a function that returns void. With EXPECT a failed read is
    // recorded, and the test then goes on to compare whatever the score holds.
    EXPECT_TRUE(omrcorpus::ReadMusicXml(path, score, error)) << error;
    std::remove(path.c_str());
    std::string lines;
    for (const omrcorpus::TXmlPlayed& n : omrcorpus::PlayedNotes(score)) {
        lines += std::to_string(n.key) + " " + std::to_string(n.onset) + " " + std::to_string(n.ticks);
        // A word is added for a flag that is set and left out otherwise, so comparing the lines
        // also checks that no note has a flag it should not have.
        if (n.grace) lines += " grace";
        if (n.unpitched) lines += " unpitched";
        if (n.microtone) lines += " microtone " + std::to_string(n.low) + " " + std::to_string(n.high);
        // `low` and `high` are the range of keys an ornament may sound, while `from` and `to` are
        // the ticks between which it does.
        if (n.ornamented)
            lines += " ornament " + std::to_string(n.low) + " " + std::to_string(n.high) + " " + std::to_string(n.from) +
                     " " + std::to_string(n.to);
        lines += "\n";
    }
    return lines;
}

// The measures a score of one whole note each plays, in order: the octave-4 keys C D E F G A B C5
// name measures 1 to 8.
TEST(MusicXmlTruthTest, RepeatsAndEndingsPlayTheirMeasuresInOrder) {
    // `marks` has one text for each written measure, and its size sets the length of the score.
    // `played` lists those measures in the order they sound, with a number for every time one is
    // heard.
    struct TCase {
        const char* name;
        std::vector<std::string> marks;  // per measure, the barline elements inside it
        std::vector<int> played;         // measures, from 1
    };
    const std::string forward = "<barline location=\"left\"><repeat direction=\"forward\"/></barline>";
    const std::string backward = "<barline location=\"right\"><repeat direction=\"backward\"/></barline>";
    // `repeat` is placed inside the same barline as the ending, as a first ending that closes and
    // jumps back needs both in one element.
    const auto ending = [](const char* number, const char* type, const std::string& repeat = "") {
        return std::string("<barline><ending number=\"") + number + "\" type=\"" + type + "\"/>" + repeat + "</barline>";
    };
    const std::string back = "<repeat direction=\"backward\"/>";
    // In the nested case the first pass plays 1 and 2, then 3 twice for its own repeat, then 4,
    // which jumps back to 1. The second pass skips measures 2 to 4, the first ending, and plays 5
    // twice, then 6 and 7. In the case of two sections the second backward repeat names no start
    // and returns to measure 3, just after the repeat before it.
    const std::vector<TCase> cases = {
        {"no repeat", {"", "", ""}, {1, 2, 3}},
        {"a repeat from the start, three times",
         {"", "<barline><repeat direction=\"backward\" times=\"3\"/></barline>", ""},
         {1, 2, 1, 2, 1, 2, 3}},
        {"a repeated section", {"", forward, backward, ""}, {1, 2, 3, 2, 3, 4}},
        {"first and second endings", {forward, ending("1", "start") + ending("1", "stop", back), ending("2", "start"),
                                      ending("2", "discontinue")},
         {1, 2, 1, 3, 4}},
        {"two sections one after the other", {"", backward, "", backward}, {1, 2, 1, 2, 3, 4, 3, 4}},
        // A repeat inside the first ending plays twice, within the pass it is on.
        {"a repeat nested in the first ending",
         {"", ending("1", "start"), forward + backward, ending("1", "stop", back), forward + ending("2", "start") + backward,
          ending("2", "discontinue"), ""},
         {1, 2, 3, 3, 4, 1, 5, 5, 6, 7}},
    };
    // The eighth letter is a C again and gets octave 5 below, so that eight measures have eight
    // different keys.
    const char* steps = "CDEFGABC";
    for (const TCase& c : cases) {
        std::string part;
        for (size_t m = 0; m < c.marks.size(); ++m) {
            part += "<measure number=\"" + std::to_string(m + 1) + "\">";
            if (m == 0) part += "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time></attributes>";
            part += Note(std::string(1, steps[m]) + (m == 7 ? "5" : "4"), 4, "whole") + c.marks[m] + "</measure>";
        }
        std::string expected;
        // Counts time as played, not as written: a repeated measure gets a new onset each time. A
        // whole note in 4/4 lasts 4 * 384 = 1536 ticks.
        int onset = 0;
        for (const int m : c.played) {
            static const int kKeys[] = {60, 62, 64, 65, 67, 69, 71, 72};
            expected += std::to_string(kKeys[m - 1]) + " " + std::to_string(onset) + " 1536\n";
            onset += 1536;
        }
        EXPECT_EQ(PlayedOf("repeats.xml", Score({part})), expected) << c.name;
    }
}

// Notes sound at the part's transposition, tied notes as one, hidden ones too and cue notes not;
// a grace note stands at the note it precedes; an unpitched note plays its instrument's key, or
// any where the file names none; a microtone lies between keys.
TEST(MusicXmlTruthTest, NotesPlayAsTheFileSoundsThem) {
    // The first part sounds 14 semitones lower than written, an octave and two semitones, so C5
    // goes from key 72 to 58. With two divisions to the quarter, the tied notes of 4 and 2
    // divisions last 1152 ticks together. The second part has one division to the quarter and no
    // transposition; its first note names an instrument and its second one does not.
    std::string text = Score({std::string("<measure number=\"1\"><attributes><divisions>2</divisions>"
                                          "<time><beats>4</beats><beat-type>4</beat-type></time>"
                                          "<transpose><chromatic>-2</chromatic><octave-change>-1</octave-change></transpose>"
                                          "</attributes>") +
                              Note("C5", 4, "half", "<tie type=\"start\"/>") + "<note print-object=\"no\"><pitch><step>C</step>"
                              "<octave>5</octave></pitch><duration>2</duration><type>quarter</type><tie type=\"stop\"/></note>" +
                              Note("E5", 0, "eighth", "<grace/>") + Note("D5", 2, "quarter") + "</measure>"
                              "<measure number=\"2\">" + Note("G4", 8, "whole", "<cue/>") + "<backup><duration>8</duration></backup>" +
                              "<note><pitch><step>D</step><alter>-0.5</alter><octave>4</octave></pitch><duration>8</duration>"
                              "<type>whole</type></note></measure>",
                              "<measure number=\"1\"><attributes><divisions>1</divisions></attributes>"
                              "<note><unpitched><display-step>E</display-step><display-octave>4</display-octave></unpitched>"
                              "<duration>2</duration><instrument id=\"P1-I2\"/><type>half</type></note>"
                              "<note><unpitched><display-step>F</display-step><display-octave>5</display-octave></unpitched>"
                              "<duration>2</duration><type>half</type></note></measure>"
                              "<measure number=\"2\"><note><rest/><duration>4</duration></note></measure>"});
    // Gives instrument P1-I2 a key of its own. MusicXML counts midi-unpitched from 1, so 39 stands
    // for key 38.
    const std::string instruments = "<score-part id=\"P1\"><part-name>x</part-name><midi-instrument id=\"P1-I2\">"
                                    "<midi-unpitched>39</midi-unpitched></midi-instrument></score-part>";
    // The length is taken from the same text that Score writes for this part, so both have to stay
    // alike for the replacement to fit.
    text.replace(text.find("<score-part id=\"P1\">"), std::string("<score-part id=\"P1\"><part-name>x</part-name></score-part>").size(),
                 instruments);
    // Notes of both parts are merged by onset, and by key where onsets agree. The cue note G4 is
    // missing. F5, which names no instrument, is marked unpitched with its drawn key 77. The last
    // note is 62 - 0.5 - 14 = 47.5, listed as key 47 with a range from 46 to 49.
    EXPECT_EQ(PlayedOf("sounds.xml", text),
              "38 0 768\n"             // the instrument's key
              "58 0 1152\n"            // C5 a major ninth down, tied over a hidden quarter
              "77 768 768 unpitched\n"  // no key named: where it is drawn
              "60 1152 384\n"
              "62 1152 0 grace\n"
              "47 1536 1536 microtone 46 49\n");  // D4 a quarter-tone flat, a ninth down: 47.5
}

// A trill sounds within three semitones of its notes to its wavy line's end; a two-note tremolo
// between chords sounds their keys over both; a glissando the keys between its ends.
TEST(MusicXmlTruthTest, OrnamentsSayWhichNotesTheyPlay) {
    const auto notations = [](const std::string& inside) { return "<notations>" + inside + "</notations>"; };
    const std::string pair = "<time-modification><actual-notes>2</actual-notes><normal-notes>1</normal-notes></time-modification>";
    // Builds one head of a tremolo chord. The closing tag of the note is replaced by the time
    // modification, the tremolo and the tag again, since Note has no place for elements after the
    // type.
    const auto tremolo = [&](const std::string& pitch, const char* type, bool chord) {
        std::string note = Note(pitch, 2, "half", chord ? "<chord/>" : "");
        return note.replace(note.find("</note>"), 7, pair + notations(std::string("<ornaments><tremolo type=\"") + type +
                                                                       "\">2</tremolo></ornaments>") + "</note>");
    };
    std::string m1 = "<measure number=\"1\"><attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type>"
                     "</time></attributes>";
    // The wavy line starts on this G4 and goes on over the A4, which has no ornament of its own.
    std::string trill = Note("G4", 1, "quarter");
    trill.replace(trill.find("</note>"), 7, notations("<ornaments><trill-mark/><wavy-line type=\"start\"/></ornaments>") + "</note>");
    std::string under = Note("A4", 1, "quarter");
    // The stop stands on a grace note. It takes no time, so the line ends at 768, where the two
    // quarters before it end.
    std::string end = Note("B4", 0, "eighth", "<grace/>");
    end.replace(end.find("</note>"), 7, notations("<ornaments><wavy-line type=\"stop\"/></ornaments>") + "</note>");
    m1 += trill + under + end + Note("C5", 2, "half") + "</measure>";
    // Two chords of two notes, C4 with E4 and G4 with B4, each lasting half of the measure. They
    // have to be taken as one tremolo from 1536 to 3072.
    const std::string m2 = "<measure number=\"2\">" + tremolo("C4", "start", false) + tremolo("E4", "start", true) +
                           tremolo("G4", "stop", false) + tremolo("B4", "stop", true) + "</measure>";
    std::string from = Note("C4", 2, "half");
    from.replace(from.find("</note>"), 7, notations("<glissando type=\"start\"/>") + "</note>");
    std::string to = Note("C5", 2, "half");
    to.replace(to.find("</note>"), 7, notations("<glissando type=\"stop\"/>") + "</note>");
    const std::string m3 = "<measure number=\"3\">" + from + to + "</measure>";
    // The trill covers keys 64 to 72: three below its G4 (67) and three above the A4 (69) under
    // the line. The four tremolo notes share the range 60 to 71, from the lowest to the highest
    // key of both chords. The glissando spans 60 to 72 and ends at 3841, one tick past the onset
    // of its last note at 3840.
    EXPECT_EQ(PlayedOf("ornaments.xml", Score({m1 + m2 + m3})),
              "67 0 384 ornament 64 72 0 768\n"
              "69 384 384\n"
              "71 768 0 grace\n"
              "72 768 768\n"
              "60 1536 768 ornament 60 71 1536 3072\n"
              "64 1536 768 ornament 60 71 1536 3072\n"
              "67 2304 768 ornament 60 71 1536 3072\n"
              "71 2304 768 ornament 60 71 1536 3072\n"
              "60 3072 768 ornament 60 72 3072 3841\n"
              "72 3840 768\n");
}

}  // namespace
