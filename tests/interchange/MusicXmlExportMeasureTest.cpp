/*
 * Checks the text the MusicXML export writes for whole measures: line and page marks, attributes,
 * the order and length of notes, backups and forwards, and the extra measures of a multi-measure
 * rest. The tests build a small score in a TExportScore, finish editing it, call Export, and then
 * either search the whole text or cut out a measure by its number with MeasureText. ChildSequence
 * reduces a measure to its child elements with their durations, such as "note:20", while exact
 * nesting is checked by searching for unbroken runs of text. Those runs include line breaks and
 * tabs, so a change of indentation or element order in the writer makes them fail.
 */
#include <gtest/gtest.h>

#include "layout/PageLayoutServices.h"
#include "score/containers/PageTemplates.h"
#include "score/containers/System.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "fixtures/interchange/MusicXmlExportTestSupport.h"

namespace qvtest {
namespace {

using V = std::vector<std::string>;

// The numbers of the measures whose print element holds the attribute.
std::vector<int> MeasuresWithPrint(const std::string& text, const std::string& attribute) {
    std::vector<int> numbers;
    // The line break and two tabs tie the match to a start tag at measure depth, and the number
    // begins right after the opening quote.
    const std::string lead = "\r\n\t\t<measure number=\"";
    for (size_t at = text.find(lead); at != std::string::npos; at = text.find(lead, at + 1)) {
        // stoi stops at the closing quote, so the rest of the text after the number does no harm.
        const int number = std::stoi(text.substr(at + lead.size()));
        const std::string measure = MeasureText(text, number);
        const size_t print = measure.find("\r\n\t\t\t<print");
        // The search ends at the first '>' after the print tag begins, so an attribute counts only
        // if it stands in the print start tag itself and not in a child or a later element.
        if (print != std::string::npos &&
            measure.substr(print, measure.find('>', print) - print).find(attribute) != std::string::npos)
            numbers.push_back(number);
    }
    return numbers;
}

TEST(MusicXmlExportMeasureTest, MarksTheMeasuresThatBeginALineOrAPage) {
    // Fourteen measures three to a line (a narrow one between two wide ones): lines begin at 1, 4,
    // 7, 10 and 13; the page's height decides how many lines it holds.
    struct TCase {
        int32_t pageHeight;
        std::vector<int> newPages;
    };
    // With a height of 30000 a page holds two lines, so the lines at 1 and 4 share a page and new
    // pages begin at 7 and 13. With 40000 it holds four lines, 1 to 10, and only 13 begins a page.
    const TCase cases[] = {{30000, {7, 13}}, {40000, {13}}};
    for (const TCase& c : cases) {
        constexpr int kColumns = 14;
        TExportScore score(1, kColumns);
        // A line of three takes 12000 + 6000 + 12000 = 30000. A fourth measure would bring it to
        // 42000, past the page width of 40000, so each line breaks after three and the last one
        // holds just 13 and 14.
        for (int n = 0; n < kColumns; ++n) score.Column(n)->SetWidth(n % 3 == 1 ? 6000 : 12000);
        CPageLayoutServices services;
        CPageTemplates templates;
        CPageFormat format;
        format.width = 40000;
        format.height = c.pageHeight;
        templates.SetDefaultFormat(CPageTemplates::kSlotCentred, format);
        templates.layoutMode = 1;
        score.manager->GetPart()->SetPageTemplates(templates);
        score.Score()->AttachLayout(&services);
        score.manager->GetPart()->UpdateLayout();
        // Measures are found by number in the exported text, so numbering the columns 1 to 14 is
        // what lets the expected lists name them.
        for (int n = 0; n < kColumns; ++n) score.Column(n)->GetBarline(true)->SetMeasureNumber(n + 1);
        const std::string text = score.Export();
        // The services are declared after the score and are therefore destroyed before it.
        // Detaching them here, once the export is done, keeps the score from referring to an
        // object that is gone.
        score.Score()->AttachLayout(nullptr);
        // A measure that begins a page also begins a line, so 7 and 13 belong in this list as well
        // as in the page list.
        EXPECT_EQ(MeasuresWithPrint(text, "new-system=\"yes\""), (std::vector<int>{4, 7, 10, 13}))
            << c.pageHeight;
        EXPECT_EQ(MeasuresWithPrint(text, "new-page=\"yes\""), c.newPages) << c.pageHeight;
        // Measures inside a line say so explicitly rather than leaving the attribute out. These
        // nine, the four above and measure 1 make up the fourteen.
        EXPECT_EQ(MeasuresWithPrint(text, "new-system=\"no\""),
                  (std::vector<int>{2, 3, 5, 6, 8, 9, 11, 12, 14}))
            << c.pageHeight;
        // The first measure of the part begins its first page without either mark.
        EXPECT_NE(MeasureText(text, 1).find("\r\n\t\t\t<print>"), std::string::npos) << c.pageHeight;
    }
}

TEST(MusicXmlExportMeasureTest, WritesAMultiMeasureRestAsItsMeasures) {
    TExportScore score(2, 2);
    score.GrandStaff(0, 1);
    // One column stands for four measures: it is numbered 9 and covers 9 to 12, which is why the
    // next column is numbered 13.
    score.Column(0)->SetMultiRestCount(4);
    score.Column(0)->SetWidth(5400);
    score.Column(0)->GetBarline(true)->SetMeasureNumber(9);
    score.Column(1)->GetBarline(true)->SetMeasureNumber(13);
    const std::string text = score.Export();
    const std::string first = MeasureText(text, 9);
    // The rest is a single forward of 40, the length of a 4/4 measure at 10 divisions to the
    // quarter.
    EXPECT_EQ(ChildSequence(first), (V{"print", "attributes", "attributes", "forward:40"}));
    // The column's width of 5400 comes out as 100, so 54 score units make one written unit.
    EXPECT_NE(first.find("<measure number=\"9\" width=\"100\">"), std::string::npos);
    EXPECT_EQ(CountOf(first, "<multiple-rest>4</multiple-rest>"), 4);  // both staves, in both attributes
    EXPECT_NE(first.find("\r\n\t\t\t\t<measure-style number=\"2\">"
                         "\r\n\t\t\t\t\t<multiple-rest>4</multiple-rest>"
                         "\r\n\t\t\t\t</measure-style>"),
              std::string::npos);
    // The measures the rest stands for beyond its first have no column of their own. They are
    // written with a number and a full-length forward, without width, print or attributes; the
    // comparison is of the entire element, so anything extra fails.
    for (int number : {10, 11, 12}) {
        EXPECT_EQ(MeasureText(text, number), "\r\n\t\t<measure number=\"" + std::to_string(number) +
                                                 "\">"
                                                 "\r\n\t\t\t<forward>"
                                                 "\r\n\t\t\t\t<duration>40</duration>"
                                                 "\r\n\t\t\t</forward>"
                                                 "\r\n\t\t</measure>");
    }
    EXPECT_NE(MeasureText(text, 13), "");
    // MeasureText gives an empty string for a number that does not occur. This shows that the rest
    // was expanded to four measures and that the second column was not.
    EXPECT_EQ(MeasureText(text, 14), "");
}

TEST(MusicXmlExportMeasureTest, WritesALoneWholeRestAsAMeasureRest) {
    struct TCase {
        int code;
        int dots;
        int voices;
        V sequence;
    };
    // Code 2 is a whole rest and code 3 a half. A lone half rest lasts 20 and a forward of 20
    // fills the measure to 40. A dot raises the divisions to 20 to the quarter: the dotted whole
    // is then 6 x 20 = 120, and the backup of 40 returns to the measure's end at 80.
    const TCase cases[] = {
        {2, 0, 1, {"print", "attributes", "attributes", "note:40"}},
        // A dotted whole rest is a note; so is a whole rest beside a note of another voice.
        {2, 1, 1, {"print", "attributes", "attributes", "note:120", "backup:40"}},
        {2, 0, 2, {"print", "attributes", "attributes", "note:40", "backup:40", "note:10", "forward:30"}},
        {3, 0, 1, {"print", "attributes", "attributes", "note:20", "forward:20"}},
    };
    for (const TCase& c : cases) {
        TExportScore score;
        CRestChunk* rest = score.Rest(0, 0, 0x1000, 0, c.code);
        rest->SetDots(c.dots);
        // The second voice is a quarter at the same place as the rest. The writer goes back 40 to
        // the start, writes 10 and fills the remaining 30.
        if (c.voices == 2) score.Stem(0, 0, 0x1000, 1, 4, {2});
        EXPECT_EQ(ChildSequence(MeasureText(score.Export(), 1)), c.sequence) << c.code << " " << c.dots;
    }
}

TEST(MusicXmlExportMeasureTest, MovesBackAndForthBetweenVoicesAndStaves) {
    TExportScore score(2, 1);
    score.GrandStaff(0, 1);
    // Traced at 10 divisions to the quarter: the half of voice 0 ends at 20, the writer goes back
    // to 0 for the quarter of voice 1, which ends at 10, then forward to 20. There the second
    // quarters of both voices are written, each ending at 30, with a backup of 10 between them.
    // The second staff starts again from 0, ends at 10 and is filled to 40.
    score.Stem(0, 0, 0x1000, 0, 3, {2});
    score.Stem(0, 0, 0x1000, 1, 4, {0});
    score.Stem(0, 0, 0x3000, 0, 4, {3});
    score.Stem(0, 0, 0x5000, 1, 4, {1});
    score.Stem(0, 1, 0x1000, 0, 4, {2});
    const std::string text = score.Export();
    EXPECT_EQ(ChildSequence(MeasureText(text, 1)),
              (V{"print", "attributes", "attributes",
                 // first staff: a half and a quarter together, the next voice-0 note after the half
                 "note:20", "backup:20", "note:10", "forward:10", "note:10", "backup:10", "note:10",
                 // back to the start for the second staff, which leaves the measure early
                 "backup:30", "note:10", "forward:30"}));
    // The second staff's voices are numbered from 5.
    EXPECT_NE(text.find("<voice>5</voice>"), std::string::npos);
    // Voices count from 0 in the score and from 1 in the text, so voice 1 of the first staff is
    // written as 2.
    EXPECT_NE(text.find("<voice>2</voice>"), std::string::npos);
}

// Four quarters and four eighths in a 4/4 measure: the measure is written as long as its notes
// last, so no backup or forward passes its end and the second staff is filled to it.
TEST(MusicXmlExportMeasureTest, WritesAnOverfullMeasureAsLongAsItsNotes) {
    TExportScore score(2, 1);
    score.GrandStaff(0, 1);
    // The eighths make the divisions 20 to the quarter, so a 4/4 measure would last 80. The notes
    // last 4 x 20 + 4 x 10 = 120, so the second staff begins with a backup of 120, and after its
    // quarter of 20 a forward of 100 reaches the same end.
    for (int i = 0; i < 4; ++i) score.Stem(0, 0, 0x1000 * (i + 1), 0, 4, {i});
    for (int i = 0; i < 4; ++i) score.Stem(0, 0, 0x5000 + 0x800 * i, 0, 5, {i});
    score.Stem(0, 1, 0x1000, 0, 4, {0});
    EXPECT_EQ(ChildSequence(MeasureText(score.Export(), 1)),
              (V{"print", "attributes", "attributes", "note:20", "note:20", "note:20", "note:20", "note:10", "note:10",
                 "note:10", "note:10", "backup:120", "note:20", "forward:100"}));
}

TEST(MusicXmlExportMeasureTest, WritesKeyChangesWithTheirCancel) {
    using K = CKeySignatureChunk;
    struct TCase {
        int fromCount;
        int fromKind;
        int toCount;
        int toKind;
        std::string key;  // the key element of the second measure, empty for none
    };
    // The cancel holds only the accidentals that are dropped, with the sign that fifths uses:
    // three sharps to one drops 2, while two flats to one sharp drops both flats and gives -2.
    // Adding accidentals of the same kind cancels nothing, and setting the key already in force
    // writes no key at all.
    const TCase cases[] = {
        {3, K::kSharps, 1, K::kSharps, "<key>\r\n\t\t\t\t\t<cancel>2</cancel>\r\n\t\t\t\t\t<fifths>1</fifths>"},
        {2, K::kFlats, 1, K::kSharps, "<key>\r\n\t\t\t\t\t<cancel>-2</cancel>\r\n\t\t\t\t\t<fifths>1</fifths>"},
        {1, K::kSharps, 3, K::kSharps, "<key>\r\n\t\t\t\t\t<fifths>3</fifths>"},
        {0, 0, 2, K::kFlats, "<key>\r\n\t\t\t\t\t<fifths>-2</fifths>"},
        {2, K::kFlats, 2, K::kFlats, ""},
    };
    for (const TCase& c : cases) {
        TExportScore score(1, 2);
        // A count of 0 stands for a first measure whose key signature is never set.
        if (c.fromCount != 0) score.Measure(0)->SetKeySignature(&score.direct, c.fromCount, c.fromKind, false);
        score.Measure(1)->SetKeySignature(&score.direct, c.toCount, c.toKind, false);
        const std::string second = MeasureText(score.Export(), 2);
        if (c.key.empty()) {
            EXPECT_EQ(second.find("<key>"), std::string::npos) << second;
        } else {
            // The expected key must start and end exactly as given, so an unwanted cancel or a
            // further child after fifths also fails.
            EXPECT_NE(second.find("\r\n\t\t\t\t" + c.key + "\r\n\t\t\t\t</key>"), std::string::npos)
                << c.fromCount << " " << c.toCount << second;
        }
    }
}

TEST(MusicXmlExportMeasureTest, WritesTimeSymbolsAndTheFirstAttributes) {
    struct TCase {
        int beats;
        int value;
        std::string time;
    };
    // A value of 0 asks for a symbol in place of figures: two beats give cut time, written as 2/2,
    // and four give common time, written as 4/4. Any real value, as in 6/8, is written without a
    // symbol.
    const TCase cases[] = {
        {2, 0, "<time symbol=\"cut\">\r\n\t\t\t\t\t<beats>2</beats>\r\n\t\t\t\t\t<beat-type>2</beat-type>"},
        {4, 0, "<time symbol=\"common\">\r\n\t\t\t\t\t<beats>4</beats>\r\n\t\t\t\t\t<beat-type>4</beat-type>"},
        {6, 8, "<time>\r\n\t\t\t\t\t<beats>6</beats>\r\n\t\t\t\t\t<beat-type>8</beat-type>"},
    };
    for (const TCase& c : cases) {
        TExportScore score(1, 1);
        score.Column(0)->SetTimeSignature(&score.direct, c.beats, c.value);
        const std::string first = MeasureText(score.Export(), 1);
        EXPECT_NE(first.find(c.time), std::string::npos) << first;
    }
    TExportScore score(2, 1);
    score.GrandStaff(0, 1);
    score.Measure(0, 1)->ChangeStartClefKind(&score.direct, CClefChunk::kBassOctaveDown);
    // One unbroken run of text fixes the order of the children as well as their content:
    // divisions, key, time, staves, clefs, staff details. The second attributes element is written
    // even when it has nothing to hold, which is why the child sequences in the other tests list
    // attributes twice.
    EXPECT_NE(score.Export().find("\r\n\t\t\t<attributes>"
                                  "\r\n\t\t\t\t<divisions>10</divisions>"
                                  "\r\n\t\t\t\t<key>"
                                  "\r\n\t\t\t\t\t<fifths>0</fifths>"
                                  "\r\n\t\t\t\t</key>"
                                  "\r\n\t\t\t\t<time>"
                                  "\r\n\t\t\t\t\t<beats>4</beats>"
                                  "\r\n\t\t\t\t\t<beat-type>4</beat-type>"
                                  "\r\n\t\t\t\t</time>"
                                  "\r\n\t\t\t\t<staves>2</staves>"
                                  "\r\n\t\t\t\t<clef number=\"1\">"
                                  "\r\n\t\t\t\t\t<sign>G</sign>"
                                  "\r\n\t\t\t\t\t<line>2</line>"
                                  "\r\n\t\t\t\t</clef>"
                                  "\r\n\t\t\t\t<clef number=\"2\">"
                                  "\r\n\t\t\t\t\t<sign>F</sign>"
                                  "\r\n\t\t\t\t\t<line>4</line>"
                                  "\r\n\t\t\t\t\t<clef-octave-change>-1</clef-octave-change>"
                                  "\r\n\t\t\t\t</clef>"
                                  "\r\n\t\t\t\t<staff-details number=\"1\" print-object=\"yes\">"
                                  "\r\n\t\t\t\t\t<staff-size>112.78</staff-size>"
                                  "\r\n\t\t\t\t</staff-details>"
                                  "\r\n\t\t\t\t<staff-details number=\"2\" print-object=\"yes\">"
                                  "\r\n\t\t\t\t\t<staff-size>112.78</staff-size>"
                                  "\r\n\t\t\t\t</staff-details>"
                                  "\r\n\t\t\t</attributes>"
                                  "\r\n\t\t\t<attributes></attributes>"),
              std::string::npos);
}

TEST(MusicXmlExportMeasureTest, WritesTablatureTunings) {
    struct TCase {
        int lines;
        std::vector<std::pair<const char*, int>> tunings;
    };
    // No string pitch is set here, so these are the tunings the export falls back on, lowest
    // string first. The five-string row is not simply the six-string row without its top string:
    // each of its strings is also an octave lower.
    const TCase cases[] = {
        {6, {{"E", 3}, {"A", 3}, {"D", 4}, {"G", 4}, {"B", 4}, {"E", 5}}},
        {5, {{"E", 2}, {"A", 2}, {"D", 3}, {"G", 3}, {"B", 3}}},
    };
    for (const TCase& c : cases) {
        TExportScore score(1, 1);
        score.Measure(0)->ChangeStartClefKind(&score.direct, CClefChunk::kTablature);
        score.Measure(0)->SetLineCount(c.lines);
        std::string expected = "<staff-details number=\"1\" print-object=\"yes\">\r\n\t\t\t\t\t<staff-lines>" +
                               std::to_string(c.lines) + "</staff-lines>";
        for (size_t i = 0; i < c.tunings.size(); ++i) {
            // Line numbers start at 1 on the lowest string, so the index from 0 is raised by one.
            expected += "\r\n\t\t\t\t\t<staff-tuning line=\"" + std::to_string(i + 1) + "\">" +
                        "\r\n\t\t\t\t\t\t<tuning-step>" + c.tunings[i].first + "</tuning-step>" +
                        "\r\n\t\t\t\t\t\t<tuning-octave>" + std::to_string(c.tunings[i].second) + "</tuning-octave>" +
                        "\r\n\t\t\t\t\t</staff-tuning>";
        }
        const std::string text = score.Export();
        EXPECT_NE(text.find(expected), std::string::npos) << text;
        // The clef's line is 5 for either line count; it does not follow the number of strings.
        EXPECT_NE(text.find("<sign>TAB</sign>\r\n\t\t\t\t\t<line>5</line>"), std::string::npos);
    }
}

// A tablature clef's own tuning is written as it sounds, a black key as a sharp.
TEST(MusicXmlExportMeasureTest, WritesATablatureClefsOwnTuning) {
    TExportScore score(1, 1);
    score.Measure(0)->ChangeStartClefKind(&score.direct, CClefChunk::kTablature);
    score.Measure(0)->SetLineCount(6);
    // These are MIDI key numbers. 38 is 3 x 12 + 2, giving D in octave 3 - 1 = 2; 54 is 4 x 12 +
    // 6, giving F sharp in octave 3; 64 is 5 x 12 + 4, giving E in octave 4.
    const int32_t keys[6] = {38, 45, 50, 54, 57, 64};
    for (int i = 0; i < 6; ++i) score.Measure(0)->GetStartClef()->SetStringPitch(i, keys[i]);
    const std::string text = score.Export();
    const std::string line = "\r\n\t\t\t\t\t\t";
    // The lowest string, the highest string and the one black key are checked. A natural key must
    // go from step straight to octave, with no alter between them.
    for (const std::string& tuning :
         {"<tuning-step>D</tuning-step>" + line + "<tuning-octave>2</tuning-octave>",
          "<tuning-step>F</tuning-step>" + line + "<tuning-alter>1</tuning-alter>" + line + "<tuning-octave>3</tuning-octave>",
          "<tuning-step>E</tuning-step>" + line + "<tuning-octave>4</tuning-octave>"}) {
        EXPECT_NE(text.find(tuning), std::string::npos) << tuning;
    }
}

TEST(MusicXmlExportMeasureTest, WritesAMeasureRepeatAndClefChanges) {
    TExportScore score(1, 2);
    // The flag turns the measure into a repeat of the one before, and its content is then a plain
    // forward of 40.
    score.Measure(1)->SetRepeatLastFlag(true);
    CClefChunk::InsertClef(&score.direct, score.Measure(1), 0x4000, score.doc.GetIdCounter().Next())->SetKind(CClefChunk::kBass);
    const std::string second = MeasureText(score.Export(), 2);
    EXPECT_EQ(ChildSequence(second), (V{"print", "attributes", "attributes", "forward:40", "attributes"}));
    // The start of the repeat has an attributes element to itself, ahead of the one with the clef.
    // With a single staff the clef carries no number, unlike the clefs of a grand staff.
    EXPECT_NE(second.find("\r\n\t\t\t<attributes>"
                          "\r\n\t\t\t\t<measure-style number=\"1\">"
                          "\r\n\t\t\t\t\t<measure-repeat type=\"start\"></measure-repeat>"
                          "\r\n\t\t\t\t</measure-style>"
                          "\r\n\t\t\t</attributes>"
                          "\r\n\t\t\t<attributes>"
                          "\r\n\t\t\t\t<clef>"
                          "\r\n\t\t\t\t\t<sign>F</sign>"),
              std::string::npos)
        << second;
    EXPECT_NE(second.find("<measure-repeat type=\"stop\"></measure-repeat>"), std::string::npos);
}

}  // namespace
}  // namespace qvtest
