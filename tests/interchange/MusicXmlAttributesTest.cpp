/*
 * Pins down what the MusicXML importer makes of attributes, barlines, print hints and page
 * defaults, by running small files through TImport and comparing the model with fixed numbers. The
 * expected event positions share one scheme: a measure is 32768 wide, one division's share of it
 * is cut to a whole number, and an event stands one short of the end of its duration. Page and
 * staff lengths are in score units, 360 to the millimetre. Tests that look at lines and pages
 * import with a layout attached; for the others the bare model is enough.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "layout/PartPages.h"
#include "platform/core/MessageBox.h"
#include "score/containers/PageTemplates.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "tests/interchange/ImportTestSupport.h"

namespace qvtest {
namespace {

// Unlike FirstMeasure this writes no divisions, time or clef of its own, so those set earlier in
// the part stay in force. Without attributes the whole element is left out.
std::string Measure(const std::string& content, const std::string& attributes = "") {
    return "<measure>" + (attributes.empty() ? "" : "<attributes>" + attributes + "</attributes>") + content +
           "</measure>";
}

// A measure can share the key of an earlier one, so a key that is not null does not prove that the
// file wrote one here. Only the key's first user counts as its owner.
const CKeySignatureChunk* OwnKey(const CMeasure* measure) {
    const CKeySignatureChunk* key = measure->GetKeySignature();
    return key != nullptr && key->IsFirstUser(measure) ? key : nullptr;
}

// An empty list means that no clef was made, which is how a test sees a sign and line the importer
// has no kind for.
std::vector<int32_t> ClefKinds(const TImport& in, int column, int staff = 0) {
    std::vector<int32_t> kinds;
    for (auto* clef : in.Chunks<CClefChunk>(column, staff)) kinds.push_back(clef->GetKind());
    return kinds;
}

// The zero ends the reading of its attributes element, so the key and the 2/4 behind it are both
// dropped. Had the 2/4 been taken, a quarter would be 32768 / 2 = 16384 wide and the notes would
// stand at 16383 and 32767.
TEST(MusicXmlAttributes, DivisionsBelowOneStopTheAttributes) {
    TImport in(OnePart(FirstMeasure(Note("C", 5, 4, "", "whole")) +
                       Measure(Note("C", 5, 1) + Note("C", 5, 1),
                               "<divisions>0</divisions><key><fifths>2</fifths></key><time><beats>2</beats>"
                               "<beat-type>4</beat-type></time>")));
    ASSERT_TRUE(in.ok);
    EXPECT_EQ(OwnKey(in.Measure(1)), nullptr);
    // Divisions 1 in 4/4 still: the unit stays 8192.
    EXPECT_EQ(in.EventPositions(1), (std::vector<int32_t>{8191, 16383}));
}

// The sign chooses the kind, 0x80 for sharps and 0x20 for flats, and the size gives the count,
// held to at most 7: -11 becomes seven flats. Zero has a key too, with a count of 0 and the flats'
// kind.
TEST(MusicXmlAttributes, KeysBySignedFifths) {
    const struct {
        int fifths;
        uint8_t count;
        uint8_t kind;
    } cases[] = {{-3, 3, 0x20}, {0, 0, 0x20}, {2, 2, 0x80}, {7, 7, 0x80}, {-11, 7, 0x20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fifths);
        TImport in(OnePart(FirstMeasure("", 1, 4, 4, "<key><fifths>" + std::to_string(c.fifths) + "</fifths></key>")));
        const CKeySignatureChunk* key = OwnKey(in.Measure(0));
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->GetCount(), c.count);
        EXPECT_EQ(key->GetKind(), c.kind);
    }
}

// Both score-parts become staves of one CPart and share its columns, so column 0 has one signature
// for both, the 4/4 of P1. The notes of P2 are still placed by their own 3/4: a quarter is 32768 /
// 3 = 10922 wide, which gives 10921, 21843 and 32765.
TEST(MusicXmlAttributes, TheFirstTimeSignatureOfAColumnIsShownAndEachPartPlacesByItsOwn) {
    const std::string list = "<part-list><score-part id=\"P1\"><part-name>A</part-name></score-part>"
                             "<score-part id=\"P2\"><part-name>B</part-name></score-part></part-list>";
    const std::string three = "<note><pitch><step>C</step><octave>5</octave></pitch><duration>1</duration>"
                              "<type>quarter</type></note>";
    TImport in("<score-partwise>" + list + "<part id=\"P1\">" + FirstMeasure(Note("C", 5, 4, "", "whole")) +
               "</part><part id=\"P2\">" + FirstMeasure(three + three + three, 1, 3, 4) + "</part></score-partwise>");
    ASSERT_TRUE(in.ok);
    int32_t beats = 0;
    int32_t type = 0;
    in.Manager()->GetSystem(0)->GetTimeSignature()->GetSignature(beats, type);
    EXPECT_EQ(beats, 4);
    EXPECT_EQ(type, 4);
    EXPECT_EQ(in.EventPositions(0, 1), (std::vector<int32_t>{10921, 21843, 32765}));
}

// A common or cut symbol over 4/4 or 2/2 shows the signature as C or alla breve; over any other
// count, or with another symbol, the numbers stay. The measure lasts as the counts say.
TEST(MusicXmlAttributes, CommonAndCutTimeSymbols) {
    // A beatValue of 0 marks a signature drawn as a symbol. The symbol's name need not fit the
    // count, so common over 2/2 gives 0 as well, while cut over 3/4 keeps the number 4.
    const struct {
        const char* symbol;
        int beats;
        int type;
        int32_t beatValue;
    } cases[] = {
        {"common", 4, 4, 0}, {"cut", 2, 2, 0}, {"common", 2, 2, 0},          {"cut", 3, 4, 4},
        {"", 4, 4, 4},       {"normal", 2, 2, 2}, {"single-number", 4, 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.symbol) + " " + std::to_string(c.beats) + "/" + std::to_string(c.type));
        // The empty case leaves the attribute out altogether instead of writing one without a
        // value.
        const std::string symbol = *c.symbol != 0 ? " symbol=\"" + std::string(c.symbol) + "\"" : "";
        TImport in(OnePart("<measure><attributes><divisions>1</divisions><time" + symbol + "><beats>" +
                           std::to_string(c.beats) + "</beats><beat-type>" + std::to_string(c.type) +
                           "</beat-type></time></attributes>" + Note("C", 5, 1) + "</measure>"));
        ASSERT_TRUE(in.ok);
        const CTimeSignatureChunk* time = in.Manager()->GetSystem(0)->GetTimeSignature();
        ASSERT_NE(time, nullptr);
        EXPECT_EQ(time->GetNumerator(), c.beats);
        EXPECT_EQ(time->GetBeatValue(), c.beatValue);
        int32_t beats = 0;
        int32_t type = 0;
        // The true signature must survive the symbol: the beat value is 0 for both 4/4 and 2/2,
        // yet the type has to come back as 4 or 2.
        time->GetSignature(beats, type);
        EXPECT_EQ(beats, c.beats);
        EXPECT_EQ(type, c.type);
    }
}

// Beats joined by plus signs add up over their one type, so 2+2+3 over 8 is 7/8. Several pairs are
// first brought to a common type: 2/4 and 3/8 are four and three eighths, again 7/8, while 3+2 and
// 1 over 4 stay quarters and make 6/4.
TEST(MusicXmlAttributes, CompositeTimeSignaturesHoldTheirSum) {
    const struct {
        const char* time;
        int32_t beats;
        int32_t type;
    } cases[] = {
        {"<beats>3+2</beats><beat-type>8</beat-type>", 5, 8},
        {"<beats>2+2+3</beats><beat-type>8</beat-type>", 7, 8},
        {"<beats>2</beats><beat-type>4</beat-type><beats>3</beats><beat-type>8</beat-type>", 7, 8},
        {"<beats>3+2</beats><beat-type>4</beat-type><beats>1</beats><beat-type>4</beat-type>", 6, 4},
        {"<beats>6</beats><beat-type>8</beat-type>", 6, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        TImport in(OnePart("<measure><attributes><divisions>2</divisions><time>" + std::string(c.time) +
                           "</time></attributes>" + Note("C", 5, 1, "", "eighth") + "</measure>"));
        ASSERT_TRUE(in.ok);
        int32_t beats = 0;
        int32_t type = 0;
        in.Manager()->GetSystem(0)->GetTimeSignature()->GetSignature(beats, type);
        EXPECT_EQ(beats, c.beats);
        EXPECT_EQ(type, c.type);
    }
    // 3+2 eighths: five eighths fill the measure.
    std::string eighths;
    // With divisions 2 an eighth lasts one division. Its width is 32768 / 5 = 6553, so the events
    // start at 6552 and go on in steps of 6553 to 32764; the 3 units lost by cutting stay at the
    // end of the measure.
    for (int i = 0; i < 5; ++i) eighths += Note("C", 5, 1, "", "eighth");
    TImport in(OnePart("<measure><attributes><divisions>2</divisions><time><beats>3+2</beats><beat-type>8</beat-type>"
                       "</time></attributes>" + eighths + "</measure>"));
    ASSERT_TRUE(in.ok);
    EXPECT_EQ(in.EventPositions(0), (std::vector<int32_t>{6552, 13105, 19658, 26211, 32764}));
}

// The key stands in the file before the element that asks for two staves, yet the second staff
// must end up with a key too. OwnKey demands that this staff's measure is the key's first user, so
// a key merely shared with staff 1 would not pass.
TEST(MusicXmlAttributes, TwoStavesMakeTheSecondAfterTheFirstWithItsKey) {
    TImport in(OnePart(FirstMeasure("", 1, 4, 4, "<key><fifths>-2</fifths></key><staves>2</staves>")));
    ASSERT_TRUE(in.ok);
    ASSERT_EQ(in.Staves(), 2);
    const CKeySignatureChunk* key = OwnKey(in.Measure(0, 1));
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetCount(), 2);
    EXPECT_EQ(key->GetKind(), 0x20);
}

// Every measure after a key takes it until the next key of its staff: a second key in one measure
// replaces the first for the measures after it too, and the measures a shorter part leaves empty
// keep the key that part wrote last.
TEST(MusicXmlAttributes, KeysReachTheLaterMeasuresOfTheirStaff) {
    const std::string whole = Note("C", 5, 4, "", "whole");
    // Passed as content, each key comes in an attributes element of its own behind the one with
    // divisions and time, so a measure can hold several keys between its notes.
    const std::string key = "<attributes><key><fifths>2</fifths></key></attributes>";
    const std::string flats = "<attributes><key><fifths>-3</fifths></key></attributes>";
    const struct {
        const char* name;
        std::string file;
        // Counted over the whole file: the second part's only staff is number 1 here, because both
        // parts land in the same staff manager.
        int staff;
        // The signed fifths of each measure's key in force, and the measure that writes it.
        std::vector<std::pair<int, int>> keys;
    } cases[] = {
        {"two keys in one measure",
         OnePart(FirstMeasure(key + Note("C", 5, 2, "", "half") + flats + Note("C", 5, 2, "", "half")) +
                 Measure(whole) + Measure(whole)),
         0, {{-3, 0}, {-3, 0}, {-3, 0}}},
        {"a shorter part's empty measures",
         "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><part-list><score-part id=\"A\"><part-name>A"
         "</part-name></score-part><score-part id=\"B\"><part-name>B</part-name></score-part></part-list>"
         "<part id=\"A\">" + FirstMeasure(key + whole) + Measure(flats + whole) + Measure(whole) + "</part>"
         "<part id=\"B\">" + FirstMeasure(flats + whole) + "</part></score-partwise>",
         1, {{-3, 0}, {-3, 0}, {-3, 0}}},
        {"the longer part's change",
         "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><part-list><score-part id=\"A\"><part-name>A"
         "</part-name></score-part><score-part id=\"B\"><part-name>B</part-name></score-part></part-list>"
         "<part id=\"A\">" + FirstMeasure(key + whole) + Measure(flats + whole) + Measure(whole) + "</part>"
         "<part id=\"B\">" + FirstMeasure(flats + whole) + "</part></score-partwise>",
         0, {{2, 0}, {-3, 1}, {-3, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TImport in(c.file);
        ASSERT_TRUE(in.ok);
        for (size_t column = 0; column < c.keys.size(); ++column) {
            SCOPED_TRACE(column);
            const CMeasure* measure = in.Measure(int(column), c.staff);
            const CKeySignatureChunk* inForce = measure->GetKeySignature();
            ASSERT_NE(inForce, nullptr);
            // Count and kind are folded back into the file's signed number, sharps above zero and
            // flats below, so that one comparison covers both.
            const int fifths = inForce->GetKind() == CKeySignatureChunk::kSharps ? inForce->GetCount() : -inForce->GetCount();
            EXPECT_EQ(fifths, c.keys[column].first);
            // An equal key is not enough, it must be traced to the measure that wrote it. In the
            // last case the second and third columns both have -3 and both name column 1 as first
            // user, while column 0 keeps its own 2.
            EXPECT_EQ(inForce->GetFirstUser(), in.Measure(c.keys[column].second, c.staff));
        }
    }
}

// The number picks a single staff, a key without one goes to both. Each key comes before the
// staves element, so the key for staff 2 is written ahead of the element that makes that staff.
TEST(MusicXmlAttributes, ANumberedKeyIsItsStaffsAlone) {
    // {attributes, fifths count and kind of staff 1's own key (count -1: none), of staff 2's}
    const struct {
        const char* attributes;
        int count1;
        uint8_t kind1;
        int count2;
        uint8_t kind2;
    } cases[] = {
        {"<key number=\"2\"><fifths>-3</fifths></key><staves>2</staves>", -1, 0, 3, 0x20},
        {"<key number=\"1\"><fifths>2</fifths></key><key number=\"2\"><fifths>-3</fifths></key><staves>2</staves>",
         2, 0x80, 3, 0x20},
        {"<key number=\"1\"><fifths>2</fifths></key><staves>2</staves>", 2, 0x80, -1, 0},
        {"<key><fifths>1</fifths></key><staves>2</staves>", 1, 0x80, 1, 0x80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        TImport in(OnePart(FirstMeasure("", 1, 4, 4, c.attributes)));
        ASSERT_TRUE(in.ok);
        ASSERT_EQ(in.Staves(), 2);
        for (int staff = 0; staff < 2; ++staff) {
            SCOPED_TRACE(staff);
            const int count = staff == 0 ? c.count1 : c.count2;
            const CKeySignatureChunk* key = OwnKey(in.Measure(0, staff));
            // A staff the file gives no key may have none of its own or one without accidentals;
            // the test accepts either.
            if (count < 0) {
                EXPECT_TRUE(key == nullptr || key->GetCount() == 0);
                continue;
            }
            ASSERT_NE(key, nullptr);
            EXPECT_EQ(key->GetCount(), count);
            EXPECT_EQ(key->GetKind(), staff == 0 ? c.kind1 : c.kind2);
        }
    }
}

TEST(MusicXmlAttributes, ClefsBySignAndLine) {
    const struct {
        const char* clef;
        std::vector<int32_t> kinds;
    } cases[] = {
        {"<sign>F</sign><line>4</line>", {2}},
        {"<sign>C</sign><line>3</line>", {4}},
        {"<sign>C</sign><line>4</line>", {5}},
        {"<sign>C</sign>", {3}},  // line 2 when absent
        {"<sign>TAB</sign><line>5</line>", {11}},
        {"<sign>percussion</sign>", {10}},
        {"<sign>F</sign>", {}},  // an F clef on line 2: no kind
        {"<sign>G</sign><line>1</line>", {}},
        {"<sign>none</sign>", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clef);
        // The measure is written out by hand because FirstMeasure would add its G clef to the
        // list.
        TImport in(OnePart("<measure><attributes><divisions>1</divisions><clef>" + std::string(c.clef) +
                           "</clef></attributes></measure>"));
        ASSERT_TRUE(in.ok);
        EXPECT_EQ(ClefKinds(in, 0), c.kinds);
    }
}

// A tablature clef after the start of a staff of heads leaves them under the clef before, so that
// they keep their pitches; at the start it makes a tablature staff.
TEST(MusicXmlAttributes, ATablatureClefAfterTheStartOfARegularStaffKeepsItsHeadsPitched) {
    const std::string tab = "<attributes><clef><sign>TAB</sign><line>5</line></clef></attributes>";
    TImport in(OnePart(FirstMeasure(Note("C", 4, 4, "", "whole")) + "<measure>" + tab + Note("E", 4, 4, "", "whole") +
                       "</measure>"));
    ASSERT_TRUE(in.ok);
    EXPECT_EQ(ClefKinds(in, 1), std::vector<int32_t>{});
    ASSERT_EQ(in.Stems(1).size(), 1u);
    // 64 is E4, the pitch the file names, so the note still reads as an ordinary head.
    EXPECT_EQ(in.Stems(1)[0]->GetNoteAt(0)->GetMidiKey(true), 64);
    // The 12 characters cut off are the opening attributes tag. What remains, the clef and the
    // closing tag, completes the element opened here, so divisions and clef arrive together before
    // any note.
    TImport first(OnePart("<measure><attributes><divisions>1</divisions>" + tab.substr(12) + "</measure>"));
    ASSERT_TRUE(first.ok);
    EXPECT_TRUE(first.Staff(0)->IsTablatureStaff());
}

TEST(MusicXmlAttributes, AClefInsideTheMeasureStandsBetweenTheNotesBeforeAndAfterIt) {
    // Quarters at 8191, 16383, 24575, 32767; the bass clef at offset 2 comes after the second, before
    // the grace note and the third: each C4 sounds as written under the clef in force at its event.
    const std::string grace =
        "<note><grace/><pitch><step>C</step><octave>4</octave></pitch><type>eighth</type></note>";
    // The grace note has no duration, so it takes no time from the four quarters; only its place
    // in the file puts it behind the clef.
    TImport in(OnePart(FirstMeasure(Note("C", 4, 1) + Note("C", 4, 1) +
                                    "<attributes><clef><sign>F</sign><line>4</line></clef></attributes>" + grace +
                                    Note("C", 4, 1) + Note("C", 4, 1))));
    ASSERT_TRUE(in.ok);
    const auto clefs = in.Chunks<CClefChunk>(0);
    ASSERT_EQ(clefs.size(), 2u);
    // Two quarters come before the clef, so it stands at 2 * 8192 = 16384, one past the second
    // note's 16383. The first entry of the list is the G clef that FirstMeasure writes.
    EXPECT_EQ(clefs[1]->GetPosition(), 16384);
    std::vector<int> keys;
    for (CStemChunk* stem : in.Stems(0)) keys.push_back(stem->GetNoteAt(0)->GetMidiKey(true));
    // Five stems, the grace note among them, all give 60 for C4, although the clef changes after
    // the second. A head placed for one clef and read under the other would give a different key.
    EXPECT_EQ(keys, (std::vector<int>{60, 60, 60, 60, 60}));
}

TEST(MusicXmlAttributes, AClefAfterABackupKeepsThePitchesOfTheNotesReadBeforeIt) {
    // Voice 1 under the treble clef, then back to offset 2 for a bass clef and voice 2: the clef stands
    // at offset 2, and voice 1's later C4s sound as written under it, as does voice 2's C3.
    const std::string voice1 = Note("C", 4, 1, "<voice>1</voice>") + Note("C", 4, 1, "<voice>1</voice>") +
                               Note("C", 4, 1, "<voice>1</voice>") + Note("C", 4, 1, "<voice>1</voice>");
    const std::string clef = "<attributes><clef><sign>F</sign><line>4</line></clef></attributes>";
    const std::string voice2 = Note("C", 3, 2, "<voice>2</voice>", "half");
    // Voice 1 ends at offset 4 and the backup goes back 2, so the clef is read after notes that
    // stand later in the measure than it does. The importer has to fit those heads to a clef it
    // had not met when it read them.
    TImport in(OnePart(FirstMeasure(voice1 + "<backup><duration>2</duration></backup>" + clef + voice2) +
                       Measure(Note("C", 3, 4, "", "whole"))));
    ASSERT_TRUE(in.ok);
    const auto clefs = in.Chunks<CClefChunk>(0);
    ASSERT_EQ(clefs.size(), 2u);
    EXPECT_EQ(clefs[1]->GetPosition(), 16384);
    std::vector<int> keys;
    for (CStemChunk* stem : in.Stems(0)) keys.push_back(stem->GetNoteAt(0)->GetMidiKey(true));
    // Stems come by event and voice slot, which mixes the two voices. Sorting leaves just the
    // pitches to compare: 48 for the C3 of voice 2 and 60 for each of voice 1's four C4.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<int>{48, 60, 60, 60, 60}));
    // The next measure goes on under the bass clef.
    ASSERT_EQ(in.Stems(1).size(), 1u);
    // This measure writes no clef, and its C3 must still sound as 48.
    EXPECT_EQ(in.Stems(1)[0]->GetNoteAt(0)->GetMidiKey(true), 48);
}

TEST(MusicXmlAttributes, AClefOfALaterStaffMakesTheStavesBeforeIt) {
    TImport in(OnePart("<measure><attributes><clef number=\"3\"><sign>F</sign><line>4</line></clef></attributes>"
                       "</measure>"));
    ASSERT_EQ(in.Staves(), 3);
    EXPECT_EQ(ClefKinds(in, 0, 2), (std::vector<int32_t>{2}));
}

// A number in the file must not make the part grow without bound. 101 is already past the limit,
// and the number is ignored as a whole instead of being cut down to the highest staff allowed.
TEST(MusicXmlAttributes, StaffNumbersBeyondThePartsLimitMakeNoStaves) {
    for (const char* attributes : {"<staves>5000</staves>", "<clef number=\"101\"><sign>G</sign><line>2</line></clef>"}) {
        SCOPED_TRACE(attributes);
        TImport in(OnePart(FirstMeasure("", 1, 4, 4, attributes)));
        ASSERT_TRUE(in.ok);
        EXPECT_EQ(in.Staves(), 1);
    }
    // A direction can name a staff as well, and a number this large must leave the part with its
    // single staff too.
    TImport direction(OnePart(FirstMeasure("<direction><direction-type><dynamics><f/></dynamics></direction-type>"
                                           "<staff>2000000</staff></direction>")));
    EXPECT_EQ(direction.Staves(), 1);
}

// Visibility and line count are carried on separately: measure 2 shows the staff again without
// naming lines and so keeps the one line set in measure 1.
TEST(MusicXmlAttributes, StaffDetailsHideStavesAndSetTheirLines) {
    TImport in(OnePart(FirstMeasure("", 1, 4, 4, "<staff-details print-object=\"no\"><staff-lines>1</staff-lines>"
                                               "</staff-details>") +
                       Measure("", "<staff-details print-object=\"yes\"/>")));
    EXPECT_FALSE(in.Measure(0)->IsVisible());
    EXPECT_EQ(in.Measure(0)->GetLineCount(), 1);
    EXPECT_TRUE(in.Measure(1)->IsVisible());
    EXPECT_EQ(in.Measure(1)->GetLineCount(), 1);
}

// The chromatic number is the one that counts, not the diatonic. All four voices take it, so it
// makes no difference which voice a note is in.
TEST(MusicXmlAttributes, TransposeSetsTheFirstStavesVoices) {
    TImport in(OnePart(FirstMeasure("", 1, 4, 4, "<transpose><diatonic>-1</diatonic><chromatic>-2</chromatic></transpose>")));
    for (int v = 0; v < 4; ++v) EXPECT_EQ(in.Staff(0)->GetVoiceInstrument(v).transposition, -2);
}

// The staff's instruments take the transposition its first notes are written in (a change before
// any note still sets it); every measure from a later change on holds its difference from that, and
// the file reads without a word.
TEST(MusicXmlAttributes, ATranspositionChangedAfterTheFirstNotesShiftsTheMeasuresFromIt) {
    // Leaving out the number gives an element meant for the whole part; with one it names a staff,
    // counted from 1.
    const auto transpose = [](int chromatic, const char* number = nullptr) {
        return std::string("<transpose") + (number != nullptr ? std::string(" number=\"") + number + "\"" : "") +
               "><chromatic>" + std::to_string(chromatic) + "</chromatic></transpose>";
    };
    const std::string note = Note("D", 5, 4, "", "whole");
    const std::string rest = "<note><rest/><duration>4</duration></note>";
    const struct {
        const char* name;
        std::string measures;
        // What the staff's instruments end up with. Only notes fix it: when rests alone come
        // before the change, the later -3 replaces the -2 and no measure needs a shift.
        int32_t transposition;
        // Each shift is the transposition in force less that of the staff: -3 against -2 is -1,
        // -14 against -2 is -12, and concert pitch, 0 against -2, is 2. A measure that says
        // nothing keeps the shift of the one before it.
        std::vector<int32_t> shifts;  // per measure
    } cases[] = {
        {"B-flat, then A after notes", FirstMeasure(note, 1, 4, 4, transpose(-2)) + Measure(note, transpose(-3)), -2, {0, -1}},
        {"a change after rests only", FirstMeasure(rest, 1, 4, 4, transpose(-2)) + Measure(note, transpose(-3)), -3, {0, 0}},
        {"the same again", FirstMeasure(note, 1, 4, 4, transpose(-2)) + Measure(note, transpose(-2)), -2, {0, 0}},
        {"changed and changed back", FirstMeasure(note, 1, 4, 4, transpose(-2)) + Measure(note, transpose(-3)) + Measure(note) +
                                         Measure(note, transpose(-2)) + Measure(note, transpose(-14)),
         -2, {0, -1, -1, 0, -12}},
        {"to concert pitch", FirstMeasure(note, 1, 4, 4, transpose(-2)) + Measure(note, transpose(0)), -2, {0, 2}},
        {"another staff's number", FirstMeasure(note, 1, 4, 4, transpose(-2)) + Measure(note, transpose(-3, "2")), -2, {0, 0}},
        {"its own number", FirstMeasure(note, 1, 4, 4, transpose(-2)) + Measure(note, transpose(-3, "1")), -2, {0, -1}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> shown;
        // The sink collects the text of each message box and replies with the default answer, so
        // the list can prove at the end that the import had nothing to say.
        const QvMessageBoxSink former = QvSetMessageBoxSink([&shown](unsigned, const std::string& text, unsigned flags) {
            shown.push_back(text);
            return QvDefaultMessageBoxAnswer(flags);
        });
        TImport in(OnePart(c.measures));
        // The former sink goes back before the first assertion: a failing ASSERT leaves the test
        // at once, and the sink set above refers to a list that dies with this pass of the loop.
        QvSetMessageBoxSink(former);
        ASSERT_TRUE(in.ok) << c.name;
        for (int v = 0; v < 4; ++v) EXPECT_EQ(in.Staff(0)->GetVoiceInstrument(v).transposition, c.transposition) << c.name;
        std::vector<int32_t> shifts;
        // The number of columns comes from the import itself, so a measure too many or too few
        // also fails the comparison.
        for (int column = 0; column < in.Columns(); ++column) shifts.push_back(in.Measure(column)->GetTranspositionShift());
        EXPECT_EQ(shifts, c.shifts) << c.name;
        EXPECT_EQ(shown, std::vector<std::string>{}) << c.name;
    }
}

// With start true this is the barline the column opens with, otherwise the one that ends it.
int32_t Kind(const TImport& in, int column, bool start) {
    return in.Manager()->GetSystem(column)->GetBarline(start)->GetKind();
}

// Plain is 1, double 2, light-heavy 3 and an end repeat 5. Styles with no kind of their own fall
// back, heavy-heavy to 2 and dashed to 1. A barline that names no location counts as the right
// one, and one in the middle leaves the end barline plain.
TEST(MusicXmlAttributes, BarlineStylesAndRepeats) {
    const struct {
        const char* barline;
        int32_t endKind;
    } cases[] = {
        {"<barline location=\"right\"><bar-style>light-heavy</bar-style></barline>", 3},
        {"<barline><bar-style>light-light</bar-style></barline>", 2},
        {"<barline><bar-style>heavy-heavy</bar-style></barline>", 2},
        {"<barline><bar-style>light-heavy</bar-style><repeat direction=\"backward\"/></barline>", 5},
        {"<barline location=\"middle\"><bar-style>light-heavy</bar-style></barline>", 1},
        // A repeat is a repeat whatever bar style the file gives it, or none.
        {"<barline><repeat direction=\"backward\"/></barline>", 5},
        {"<barline><bar-style>regular</bar-style><repeat direction=\"backward\"/></barline>", 5},
        {"<barline><bar-style>dashed</bar-style></barline>", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.barline);
        TImport in(OnePart(FirstMeasure(c.barline)));
        EXPECT_EQ(Kind(in, 0, false), c.endKind);
    }
}

// Kind 6 stands for both repeats at once. The end of column 0 and the start of column 1 are the
// same place in the music, so each must report it, whichever measure wrote its half.
TEST(MusicXmlAttributes, AnEndRepeatAndAStartRepeatMeetOnOneBarline) {
    TImport in(OnePart(FirstMeasure("<barline location=\"right\"><bar-style>light-heavy</bar-style>"
                                    "<repeat direction=\"backward\"/></barline>") +
                       Measure("<barline location=\"left\"><bar-style>heavy-light</bar-style>"
                               "<repeat direction=\"forward\" times=\"3\"/></barline>")));
    EXPECT_EQ(Kind(in, 0, false), 6);
    EXPECT_EQ(Kind(in, 1, true), 6);
    // The count written with the forward repeat has to survive the merging with the backward one.
    EXPECT_EQ(in.Manager()->GetSystem(1)->GetBarline(true)->GetParam(CBarlineChunk::kParamRepeatCount), 3);

    // The same two measures without bar styles: the repeat directions alone must lead to the same
    // kind and count.
    TImport unstyled(OnePart(FirstMeasure("<barline location=\"right\"><repeat direction=\"backward\"/></barline>") +
                             Measure("<barline location=\"left\"><repeat direction=\"forward\" times=\"3\"/></barline>")));
    EXPECT_EQ(Kind(unstyled, 1, true), 6);
    EXPECT_EQ(unstyled.Manager()->GetSystem(1)->GetBarline(true)->GetParam(CBarlineChunk::kParamRepeatCount), 3);
}

TEST(MusicXmlAttributes, EndingsStartOnLeftBarlinesAndCloseOnRightOnes) {
    // Measure 2 holds the ending the left barline starts; the right barline of measure 2 closes it
    // or not. Numbers the model has no ending for, and sides an ending cannot stand on, are left out.
    const struct {
        const char* left;
        const char* right;
        // One bit for each ending, number n at bit n - 1: "2,3" gives 0b110. The list with 32 sets
        // bits 0 and 31, which needs the cast to fit a signed value, while 33 and 0 have no bit
        // and drop out. A text with no number in it counts as ending 1.
        int32_t starts;
        // Stop and discontinue both close the ending. A start with no end leaves this false, and a
        // stop closes even when the left barline started nothing.
        bool closes;
    } cases[] = {
        {"<ending number=\"1\" type=\"start\"/>", "<ending number=\"1\" type=\"stop\"/>", 0b1, true},
        {"<ending number=\"1, 2\" type=\"start\"/>", "<ending number=\"1, 2\" type=\"discontinue\"/>", 0b11, true},
        {"<ending number=\"2,3\" type=\"start\"/>", "", 0b110, false},
        {"<ending number=\"1 32 33 0\" type=\"start\"/>", "", int32_t(0x80000001u), false},
        {"<ending number=\"1\" type=\"stop\"/>", "<ending number=\"1\" type=\"start\"/>", 0, false},
        {"<ending number=\"x\" type=\"start\"/>", "", 0b1, false},
        {"<bar-style>heavy-light</bar-style>", "<ending number=\"1\" type=\"stop\"/>", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.left) + " | " + c.right);
        // Cases with no right side write no right barline at all, so the end of the measure keeps
        // what it has by default.
        const std::string right = *c.right != 0 ? "<barline location=\"right\">" + std::string(c.right) + "</barline>" : "";
        TImport in(OnePart(FirstMeasure("") +
                           Measure("<barline location=\"left\">" + std::string(c.left) + "</barline>" + right) +
                           Measure("")));
        const CBarlineChunk* start = in.Manager()->GetSystem(1)->GetBarline(true);
        const CBarlineChunk* end = in.Manager()->GetSystem(1)->GetBarline(false);
        EXPECT_EQ(start->GetEndings(), c.starts);
        EXPECT_FALSE(start->GetEndingCloses());
        // The start barline carries the numbers and the end barline the closing, and neither may
        // show up on the other. The kind stays 1, since an ending alone does not alter how the
        // barline is drawn.
        EXPECT_EQ(end->GetEndingCloses(), c.closes);
        EXPECT_EQ(end->GetEndings(), 0);
        EXPECT_EQ(end->GetKind(), 1);
    }
}

// With the number left empty the importer has to count: the first ending becomes 1, bit 0, and the
// one that starts right after it becomes 2, bit 1.
TEST(MusicXmlAttributes, EndingsWithoutNumbersCountFromTheEndingTheyFollow) {
    const std::string first = "<barline location=\"left\"><ending number=\"\" type=\"start\"/></barline>"
                              "<barline location=\"right\"><bar-style>light-heavy</bar-style>"
                              "<ending number=\"\" type=\"stop\"/><repeat direction=\"backward\"/></barline>";
    const std::string second = "<barline location=\"left\"><ending number=\"\" type=\"start\"/></barline>"
                               "<barline location=\"right\"><ending number=\"\" type=\"discontinue\"/></barline>";
    TImport in(OnePart(FirstMeasure("") + Measure(first) + Measure(second) + Measure("")));
    EXPECT_EQ(in.Manager()->GetSystem(1)->GetBarline(true)->GetEndings(), 0b01);
    EXPECT_EQ(in.Manager()->GetSystem(2)->GetBarline(true)->GetEndings(), 0b10);
    // The stop was written on the right barline of the measure before. It is seen from this
    // column's start as well, so one barline can close the first ending and open the second.
    EXPECT_TRUE(in.Manager()->GetSystem(2)->GetBarline(true)->GetEndingCloses());
    EXPECT_TRUE(in.Manager()->GetSystem(3)->GetBarline(true)->GetEndingCloses());
    // The ending that closes on this barline and the one that opens behind it leave its end repeat
    // as it was.
    EXPECT_EQ(Kind(in, 1, false), CBarlineChunk::kEndRepeat);
}

// The choice is kept on the barline that opens the measure with the print element. Mode 1 is a new
// page and 2 a refused break; asking for a new system gives 0, the same as a print element that
// says nothing.
TEST(MusicXmlAttributes, PrintBreaks) {
    const struct {
        const char* print;
        int32_t mode;
    } cases[] = {{"<print new-page=\"yes\"/>", 1}, {"<print new-system=\"yes\"/>", 0},
                 {"<print new-system=\"no\"/>", 2}, {"<print new-page=\"no\" new-system=\"no\"/>", 2}, {"<print/>", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.print);
        TImport in(OnePart(FirstMeasure("") + Measure(c.print)));
        EXPECT_EQ(in.Manager()->GetSystem(1)->GetBarline(true)->GetParam(CBarlineChunk::kParamPageLayout), c.mode);
    }
}

// A one-part file with the defaults given, its measures each a whole-note C.
std::string WithDefaults(const std::string& defaults, int measures, const std::string& firstPrint = "") {
    std::string content;
    // The first measure is written separately, so the loop starts at 1: a count of 3 gives that
    // one and two more. The result has at least one measure whatever the count.
    for (int m = 1; m < measures; ++m) content += Measure(Note("C", 5, 4, "", "whole"));
    std::string xml = OnePart(FirstMeasure(firstPrint + Note("C", 5, 4, "", "whole")) + content);
    const std::string root = "<score-partwise version=\"3.1\">";
    // The defaults go in right behind the root tag, ahead of the part list. The text searched for
    // must match what OnePart writes to the letter, since replace throws when find comes back with
    // npos.
    return xml.replace(xml.find(root), root.size(), root + "<defaults>" + defaults + "</defaults>");
}

// 5 mm to 40 tenths: 45 score units a tenth.
const char* const kScaling = "<scaling><millimeters>5</millimeters><tenths>40</tenths></scaling>";

// With 45 units to a tenth, a height of 2200 is 99000, and a width of 1700.5 is 76522.5, rounded
// to 76523. Without a scaling, 40 tenths are 6 mm or 2160 units, so a tenth is 54 and a height of
// 1000 gives 54000.
TEST(MusicXmlDefaults, PageSizeAndMarginsFollowTheScaling) {
    const struct {
        const char* name;
        std::string defaults;
        // Mode 1 goes with one format for all pages, mode 3 with margins that differ between odd
        // and even pages.
        int32_t mode;
        // Size and margins are judged separately: side margins of 1000 tenths each do not fit a
        // width of 1700 and are dropped, while the page still becomes 76500 by 99000.
        CPageFormat odd;  // width, height, margins top bottom left right; the even page's for mode 3
        CPageFormat even;
    } cases[] = {
        {"both sides", std::string(kScaling) + "<page-layout><page-height>2200</page-height><page-width>1700.5"
                       "</page-width><page-margins type=\"both\"><left-margin>100</left-margin><right-margin>80"
                       "</right-margin><top-margin>120</top-margin><bottom-margin>100</bottom-margin></page-margins>"
                       "</page-layout>",
         1, {76523, 99000, 5400, 4500, 4500, 3600}, {76523, 99000, 5400, 4500, 4500, 3600}},
        {"odd and even", std::string(kScaling) + "<page-layout><page-height>2200</page-height><page-width>1700"
                         "</page-width><page-margins type=\"odd\"><left-margin>120</left-margin><right-margin>80"
                         "</right-margin><top-margin>100</top-margin><bottom-margin>100</bottom-margin></page-margins>"
                         "<page-margins type=\"even\"><left-margin>80</left-margin><right-margin>120</right-margin>"
                         "<top-margin>100</top-margin><bottom-margin>100</bottom-margin></page-margins></page-layout>",
         3, {76500, 99000, 4500, 4500, 5400, 3600}, {76500, 99000, 4500, 4500, 3600, 5400}},
        {"no scaling: 40 tenths are 6 mm", "<page-layout><page-height>1000</page-height><page-width>2000</page-width>"
                                           "</page-layout>",
         1, {108000, 54000, -1, -1, -1, -1}, {108000, 54000, -1, -1, -1, -1}},
        // Margins that leave no inch of the page keep the program's; a page of no size is none.
        {"margins wider than the page", std::string(kScaling) + "<page-layout><page-height>2200</page-height>"
                                        "<page-width>1700</page-width><page-margins><left-margin>1000</left-margin>"
                                        "<right-margin>1000</right-margin></page-margins></page-layout>",
         1, {76500, 99000, -1, -1, -1, -1}, {76500, 99000, -1, -1, -1, -1}},
        {"a page of no size", "<scaling><millimeters>x</millimeters><tenths>0</tenths></scaling><page-layout>"
                              "<page-height>0</page-height><page-width>-5</page-width></page-layout>",
         1, {-1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1}},
    };
    const CPageFormat program = CPageTemplates().GetDefaultFormat(CPageTemplates::kSlotCentred);
    const auto expect = [&program](const CPageFormat& got, const CPageFormat& want) {
        // A negative number in the table stands for the program's own value, so a case spells out
        // only what its file changes.
        const auto or_ = [](int32_t value, int32_t kept) { return value >= 0 ? value : kept; };
        EXPECT_EQ(got.width, or_(want.width, program.width));
        EXPECT_EQ(got.height, or_(want.height, program.height));
        EXPECT_EQ(got.topMargin, or_(want.topMargin, program.topMargin));
        EXPECT_EQ(got.bottomMargin, or_(want.bottomMargin, program.bottomMargin));
        EXPECT_EQ(got.leftMargin, or_(want.leftMargin, program.leftMargin));
        EXPECT_EQ(got.rightMargin, or_(want.rightMargin, program.rightMargin));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TImport in(WithDefaults(c.defaults, 1));
        ASSERT_TRUE(in.ok);
        const CPageTemplates& templates = in.Part()->GetPageTemplates();
        EXPECT_EQ(templates.layoutMode, c.mode);
        // Page indexes count from 0, so index 0 is the first page, an odd one, and index 1 an even
        // one.
        expect(templates.GetFormatForPage(0), c.odd);
        expect(templates.GetFormatForPage(1), c.even);
    }
}

// Ten tenths of the scaling are a staff space (40 tenths to 6 mm without one); a staff size is a
// percentage of it from its measure on.
TEST(MusicXmlDefaults, StaffSpaceFollowsTheScalingAndTheStaffSize) {
    // The percentage is passed as text, so that a case can also give 1e9 or something that is no
    // number.
    const auto sized = [](const char* percent) {
        return std::string("<staff-details><staff-size>") + percent + "</staff-size></staff-details>";
    };
    const struct {
        const char* name;
        std::string defaults;
        std::string first;   // attributes of measure 1
        std::string second;  // attributes of measure 2
        // Ten tenths at 45 units are 450; 80 percent of that is 360, and 50.5 percent is 227.25,
        // rounded to 227. Without a scaling the percentage is taken of 10 * 54 = 540, so 112
        // percent gives 604.8, rounded to 605.
        int32_t space1;
        // An extreme size is held within bounds instead of being dropped: 1e9 percent ends at
        // eight times the default, 0.001 percent at 61. Zero, or a text that is no number, is
        // ignored and leaves 450.
        int32_t space2;
    } cases[] = {
        {"no scaling keeps the program's space", "", "", "", CMeasure::kDefaultStartMargin, CMeasure::kDefaultStartMargin},
        {"5 mm to 40 tenths", kScaling, "", "", 450, 450},
        {"a staff size of 80", kScaling, sized("80"), "", 360, 360},
        {"a staff size from measure 2", kScaling, "", sized("50.5"), 450, 227},
        {"a staff size without scaling", "", sized("112"), "", 605, 605},
        {"a staff size beyond reason", kScaling, sized("1e9"), sized("0.001"), 8 * CMeasure::kDefaultStartMargin,
         61},
        {"a staff size of nothing", kScaling, sized("0"), sized("x"), 450, 450},
    };
    const std::string whole = Note("C", 5, 4, "", "whole");
    const std::string root = "<score-partwise version=\"3.1\">";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string xml = OnePart(FirstMeasure(whole, 1, 4, 4, c.first) +
                                  Measure(whole, c.second));
        // Spliced in here because WithDefaults takes no attributes for its measures. The first
        // case leaves the defaults element empty, which must read the same as no scaling.
        xml.replace(xml.find(root), root.size(), root + "<defaults>" + c.defaults + "</defaults>");
        TImport in(xml);
        ASSERT_TRUE(in.ok);
        EXPECT_EQ(in.Measure(0)->GetParam(CMeasure::kParamStartMargin), c.space1);
        // Measure 2 goes on with the size of measure 1 unless it has one of its own: 80 percent
        // set once gives 360 in both.
        EXPECT_EQ(in.Measure(1)->GetParam(CMeasure::kParamStartMargin), c.space2);
    }
}

// The defaults' system margins indent every line; the first line keeps its room for the names
// unless its own print gives margins. Lines stand as far apart as the defaults say.
TEST(MusicXmlDefaults, SystemMarginsAndDistancesPlaceEveryLine) {
    const std::string defaults = std::string(kScaling) +
                                 "<system-layout><system-margins><left-margin>60</left-margin><right-margin>20"
                                 "</right-margin></system-margins><system-distance>300</system-distance>"
                                 "<top-system-distance>250</top-system-distance></system-layout>";
    const std::string print = "<print><system-layout><system-margins><left-margin>140</left-margin>"
                              "<right-margin>10</right-margin></system-margins></system-layout></print>";
    {
        TImport in(WithDefaults(defaults, 3));
        // At 360 units to the millimetre 9144 is exactly one inch. That room for the names stands
        // in place of the 60 tenths, or 2700 units, which the later columns get. The right margin
        // has no such exception: 20 tenths are 900 everywhere.
        EXPECT_EQ(in.Manager()->GetSystem(0)->GetParam(CSystem::kParamLeftIndent), 9144);
        EXPECT_EQ(in.Manager()->GetSystem(0)->GetParam(CSystem::kParamRightIndent), 900);
        for (int c = 1; c < 3; ++c) {
            EXPECT_EQ(in.Manager()->GetSystem(c)->GetParam(CSystem::kParamLeftIndent), 2700);
            EXPECT_EQ(in.Manager()->GetSystem(c)->GetParam(CSystem::kParamRightIndent), 900);
        }
    }
    {
        TImport in(WithDefaults(defaults, 3, print));
        // The print element of the first measure beats both the defaults and the room for names:
        // 140 * 45 = 6300 on the left and 10 * 45 = 450 on the right. It does not reach the next
        // column, which is back at 2700.
        EXPECT_EQ(in.Manager()->GetSystem(0)->GetParam(CSystem::kParamLeftIndent), 6300);
        EXPECT_EQ(in.Manager()->GetSystem(0)->GetParam(CSystem::kParamRightIndent), 450);
        EXPECT_EQ(in.Manager()->GetSystem(1)->GetParam(CSystem::kParamLeftIndent), 2700);
    }
    // Forty measures make several lines: each stands 300 tenths below the one above, the first
    // 250 below the top margin.
    TImport in(TImport::TLaidOut{}, WithDefaults(defaults, 40));
    const CPartPages* pages = CPartPages::Of(in.Part());
    ASSERT_NE(pages, nullptr);
    const CLayoutPage* page = pages->GetPage(0);
    ASSERT_NE(page, nullptr);
    ASSERT_GE(page->GetLineCount(), 3);
    // Starting from the top margin makes the first gap the top system distance. After each line
    // this moves to the lower edge of its staff, from which the next system distance is counted.
    int32_t bottom = page->GetFormat().topMargin;
    for (int32_t n = 0; n < 3; ++n) {
        const CLayoutLine* line = page->GetLine(n);
        const CLayoutStaffEntry* entry = line->GetRegularStaffEntry(0);
        // That is 11250 units for the first line and 13500 for the ones after it, give or take one
        // tenth.
        EXPECT_NEAR(line->GetStaffTop(entry) - bottom, n == 0 ? 250 * 45 : 300 * 45, 45) << "line " << n;
        bottom = line->GetStaffTop(entry) + entry->GetHeight();
    }
}

// The system distance runs from a line's bottom staff line to the next line's top one and the
// bottom margin from the last line's: two lines that fit so share a page, however much room the
// program would leave under a staff.
TEST(MusicXmlDefaults, LinesThatFitTheMarginsShareAPage) {
    // 50 + 200 + 40 (a staff of four spaces) + 600 + 40 + 50 tenths: 980 of the page's 1000; the
    // page holds one measure a line.
    const std::string defaults = std::string(kScaling) +
                                 "<page-layout><page-height>1000</page-height><page-width>500</page-width>"
                                 "<page-margins><left-margin>50</left-margin><right-margin>50</right-margin>"
                                 "<top-margin>50</top-margin><bottom-margin>50</bottom-margin></page-margins>"
                                 "</page-layout><system-layout><system-distance>600</system-distance>"
                                 "<top-system-distance>200</top-system-distance></system-layout>";
    const std::string whole = Note("C", 5, 4, "", "whole");
    std::string xml = OnePart(FirstMeasure(whole) + Measure(whole));
    const std::string root = "<score-partwise version=\"3.1\">";
    xml.replace(xml.find(root), root.size(), root + "<defaults>" + defaults + "</defaults>");
    TImport in(TImport::TLaidOut{}, xml);
    ASSERT_TRUE(in.ok);
    const CPartPages* pages = CPartPages::Of(in.Part());
    ASSERT_NE(pages, nullptr);
    // Only 20 tenths of the page, 900 units, are left over, so a line that reserved more than that
    // under its staff would push the second one to another page.
    EXPECT_EQ(pages->GetPageCount(), 1);
    const CLayoutPage* page = pages->GetPage(0);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->GetLineCount(), 2);
    const CLayoutLine* first = page->GetLine(0);
    const CLayoutLine* second = page->GetLine(1);
    const int32_t firstTop = first->GetStaffTop(first->GetRegularStaffEntry(0));
    const int32_t secondTop = second->GetStaffTop(second->GetRegularStaffEntry(0));
    EXPECT_NEAR(firstTop - page->GetFormat().topMargin, 200 * 45, 45);
    // From top line to top line the staff's own height counts as well: 40 + 600 tenths at 45 units
    // are 28800.
    EXPECT_NEAR(secondTop - firstTop, (40 + 600) * 45, 45);
}

// The first line's part name stands in the room its indent leaves: from the page's left margin on,
// never out in the margin, with or without margins the file gives the line.
TEST(MusicXmlDefaults, PartNamesStandWithinTheMargins) {
    const std::string print = "<print><system-layout><system-margins><left-margin>140</left-margin>"
                              "<right-margin>10</right-margin></system-margins></system-layout></print>";
    // The empty string leaves the first line the room it gets by default; the other gives it an
    // indent of 140 tenths.
    for (const std::string& firstPrint : {std::string(), print}) {
        SCOPED_TRACE(firstPrint);
        TImport in(TImport::TLaidOut{}, WithDefaults(kScaling, 2, firstPrint));
        ASSERT_TRUE(in.ok);
        const CPartPages* pages = CPartPages::Of(in.Part());
        ASSERT_NE(pages, nullptr);
        const CLayoutLine* line = pages->GetPage(0)->GetLine(0);
        ASSERT_NE(line, nullptr);
        EXPECT_GE(line->GetPartNameOffset(), 0);
        // Zero is the page's left margin and the indent is where the staff begins, so the name has
        // to start between the two. With the print element that indent is 140 * 45 = 6300.
        EXPECT_LT(line->GetPartNameOffset(), in.Manager()->GetSystem(0)->GetParam(CSystem::kParamLeftIndent));
    }
}

// A line the file crowds with short measures shrinks them, but not the clef, key and time
// signature it opens with: the first measure's notes stand past the signature's right edge, spaced
// as the same notes in the next measure, on each line the file starts.
TEST(MusicXmlDefaults, ACrowdedLineKeepsItsFirstNotesPastTheTimeSignature) {
    const std::string defaults =
        "<scaling><millimeters>6</millimeters><tenths>40</tenths></scaling><page-layout><page-height>1862"
        "</page-height><page-width>1439</page-width><page-margins><left-margin>85</left-margin><right-margin>85"
        "</right-margin><top-margin>40</top-margin><bottom-margin>40</bottom-margin></page-margins></page-layout>";
    // The first measure sets divisions to 10, so a quarter lasts 10 and two of them fill the 2/4
    // measure.
    const std::string quarters = Note("C", 5, 10) + Note("C", 5, 10);
    for (const int perLine : {12, 15}) {
        SCOPED_TRACE(perLine);
        std::string measures = FirstMeasure(
            "<print><system-layout><system-margins><left-margin>101</left-margin><right-margin>0</right-margin>"
            "</system-margins></system-layout></print>" + quarters, 10, 2, 4);
        // Each later measure says whether a line starts there, so the line breaks do not depend on
        // what would fit: with 12 to a line, 24 measures are written and the one at index 12 opens
        // the second line.
        for (int m = 1; m < 2 * perLine; ++m)
            measures += Measure(std::string(m == perLine ? "<print new-system=\"yes\"/>" : "<print new-system=\"no\"/>") +
                                quarters);
        std::string xml = OnePart(measures);
        const std::string root = "<score-partwise version=\"3.1\">";
        xml.replace(xml.find(root), root.size(), root + "<defaults>" + defaults + "</defaults>");
        TImport in(TImport::TLaidOut{}, xml);
        ASSERT_TRUE(in.ok);
        const CPartPages* pages = CPartPages::Of(in.Part());
        ASSERT_NE(pages, nullptr);
        const CLayoutPage* page = pages->GetPage(0);
        ASSERT_NE(page, nullptr);
        ASSERT_GE(page->GetLineCount(), 2);
        for (int n = 0; n < 2; ++n) {
            const CLayoutLine* line = page->GetLine(n);
            // Must hold exactly, since the checks below compare a line's first measure with the
            // second one on the same line.
            ASSERT_EQ(line->GetColumns().size(), size_t(perLine)) << "line " << n;
            const TLayoutColumn& first = line->GetColumns()[0];
            // The column is looked up by its pointer: the second line opens in the middle of the
            // score, and the event accessors want an index into all columns.
            const int32_t column = in.Manager()->IndexOfSystem(first.column);
            const auto events = in.Events(column);
            ASSERT_EQ(events.size(), 2u);
            const auto next = in.Events(column + 1);
            ASSERT_EQ(next.size(), 2u);
            // The same music as the next measure, spaced as it is.
            EXPECT_GT(events[0]->GetX(), first.timeEnd) << "line " << n;
            // The opening measure's music starts after the signature and its neighbour's at the
            // content start, so each first note is measured from its own origin. Two units of
            // difference are allowed.
            EXPECT_NEAR(events[0]->GetX() - first.timeEnd, next[0]->GetX() - next[0]->GetMeasure()->GetContentStart(), 2)
                << "line " << n;
            // The distance between the two notes must match as well, or the opening measure would
            // have been squeezed more or less than the next.
            EXPECT_NEAR(events[1]->GetX() - events[0]->GetX(), next[1]->GetX() - next[0]->GetX(), 2) << "line " << n;
            // The room kept for the signature must not push the last note out of the column: it
            // still has to lie inside the width the layout gave it.
            EXPECT_LT(events[1]->GetX(), first.column->GetLaidOutWidth()) << "line " << n;
        }
    }
}

}  // namespace
}  // namespace qvtest
