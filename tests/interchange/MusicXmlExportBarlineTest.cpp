/*
 * Checks the MusicXML text written around barlines: styles, repeats, numbered endings and jumps.
 * Each test that exports builds a small score without notes, sets features on its barline chunks,
 * exports it once all are set, and cuts the wanted measure out of the text. EndOf and StartOf then
 * reduce that measure to what follows or precedes its forward element, which is compared character
 * by character, line breaks and tabs included. One barline chunk between two measures can feed
 * both the right side of the earlier measure and the left side of the later one, so many tests
 * look at both.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <utility>

#include "score/symbols/marks/JumpChunk.h"
#include "fixtures/interchange/MusicXmlExportTestSupport.h"

namespace qvtest {
namespace {

using B = CBarlineChunk;

// The barline between the first and the second measure of a two-column score.
CBarlineChunk* Between(TExportScore& score) { return score.Column(0)->GetBarline(false); }

// The chunk takes its id from the document's own counter, and the barline becomes its owner. Jumps
// are added in call order, which lets the tests hold them unsorted.
void AddJump(TExportScore& score, CBarlineChunk* barline, int kind) {
    barline->AddJump(std::make_unique<CJumpChunk>(uint32_t(score.doc.GetIdCounter().Next()), kind));
}

// The text of the first measure after its last note or forward, and of the second before its first.
std::string EndOf(const std::string& measure) { return measure.substr(measure.find("</forward>") + 10); }
// The 25 is the length of the empty attributes element, so this suits only a measure that writes
// no attributes of its own. The cut ends before the line break that leads to the forward, which
// makes the result empty when the left side writes nothing.
std::string StartOf(const std::string& measure) {
    const size_t from = measure.find("<attributes></attributes>") + 25;
    return measure.substr(from, measure.find("\r\n\t\t\t<forward>") - from);
}

TEST(MusicXmlExportBarlineTest, WritesEachSideOfABarlineWithItsOwnFeatures) {
    // Both strings start with a line break because the cuts begin right after a closing tag.
    struct TCase {
        int kind;
        std::string right;  // what closes the first measure
        std::string left;   // what opens the second
    };
    // EndOf runs to the end of the measure, so its closing tag is there even when the right side
    // has no barline element. The rows with a right barline append this same text.
    const std::string noRight = "\r\n\t\t</measure>";
    // An end repeat or double bar belongs to the right side of the first measure, a start repeat
    // to the left side of the second. Kinds that combine two features write both elements, and a
    // single bar writes neither.
    const TCase cases[] = {
        {B::kEndStartRepeat,
         "\r\n\t\t\t<barline location=\"right\">"
         "\r\n\t\t\t\t<bar-style>light-heavy</bar-style>"
         "\r\n\t\t\t\t<repeat direction=\"backward\"/>"
         "\r\n\t\t\t</barline>" + noRight,
         "\r\n\t\t\t<barline location=\"left\">"
         "\r\n\t\t\t\t<bar-style>heavy-light</bar-style>"
         "\r\n\t\t\t\t<repeat direction=\"forward\"/>"
         "\r\n\t\t\t</barline>"},
        {B::kStartRepeat, noRight,
         "\r\n\t\t\t<barline location=\"left\">"
         "\r\n\t\t\t\t<bar-style>heavy-light</bar-style>"
         "\r\n\t\t\t\t<repeat direction=\"forward\"/>"
         "\r\n\t\t\t</barline>"},
        {B::kDouble,
         "\r\n\t\t\t<barline location=\"right\">"
         "\r\n\t\t\t\t<bar-style>light-light</bar-style>"
         "\r\n\t\t\t</barline>" + noRight,
         ""},
        {B::kEndRepeat,
         "\r\n\t\t\t<barline location=\"right\">"
         "\r\n\t\t\t\t<bar-style>light-heavy</bar-style>"
         "\r\n\t\t\t\t<repeat direction=\"backward\"/>"
         "\r\n\t\t\t</barline>" + noRight,
         ""},
        {B::kStartRepeatDoubleAtEnd,
         "\r\n\t\t\t<barline location=\"right\">"
         "\r\n\t\t\t\t<bar-style>light-light</bar-style>"
         "\r\n\t\t\t</barline>" + noRight,
         "\r\n\t\t\t<barline location=\"left\">"
         "\r\n\t\t\t\t<bar-style>heavy-light</bar-style>"
         "\r\n\t\t\t\t<repeat direction=\"forward\"/>"
         "\r\n\t\t\t</barline>"},
        {B::kSingle, noRight, ""},
    };
    for (const TCase& c : cases) {
        TExportScore score(1, 2);
        // The one chunk is changed before the export, and both measures are then read from the
        // same text.
        Between(score)->SetParam(B::kParamKind, c.kind);
        const std::string text = score.Export();
        EXPECT_EQ(EndOf(MeasureText(text, 1)), c.right) << c.kind;
        EXPECT_EQ(StartOf(MeasureText(text, 2)), c.left) << c.kind;
    }
}

TEST(MusicXmlExportBarlineTest, WritesFirstAndSecondEndings) {
    TExportScore score(1, 4);
    // Each bit of the mask stands for one ending number, the lowest bit for 1. GetBarline(true)
    // gives the barline on the left of a column, and column 1 is measure 2, so ending 1 starts
    // there.
    score.Column(1)->GetBarline(true)->SetEndings(0b01);
    // Bits 1 and 2 make the single ending "2, 3". The same barline also closes ending 1 and
    // carries the end repeat, so its features are split between the end of measure 2 and the start
    // of measure 3.
    score.Column(2)->GetBarline(true)->SetEndings(0b110);
    score.Column(2)->GetBarline(true)->SetEndingCloses(true);
    score.Column(2)->GetBarline(true)->SetParam(B::kParamKind, B::kEndRepeat);
    // This barline starts no ending and only closes the one before it, which is what gives measure
    // 3 its stop.
    score.Column(3)->GetBarline(true)->SetEndingCloses(true);
    const std::string text = score.Export();
    EXPECT_EQ(StartOf(MeasureText(text, 2)),
              "\r\n\t\t\t<barline location=\"left\">"
              "\r\n\t\t\t\t<ending number=\"1\" type=\"start\"></ending>"
              "\r\n\t\t\t</barline>");
    // The order of the children matters: MusicXML puts bar-style first, then ending, then repeat.
    EXPECT_EQ(EndOf(MeasureText(text, 2)),
              "\r\n\t\t\t<barline location=\"right\">"
              "\r\n\t\t\t\t<bar-style>light-heavy</bar-style>"
              "\r\n\t\t\t\t<ending number=\"1\" type=\"stop\"></ending>"
              "\r\n\t\t\t\t<repeat direction=\"backward\"/>"
              "\r\n\t\t\t</barline>"
              "\r\n\t\t</measure>");
    EXPECT_EQ(StartOf(MeasureText(text, 3)),
              "\r\n\t\t\t<barline location=\"left\">"
              "\r\n\t\t\t\t<ending number=\"2, 3\" type=\"start\"></ending>"
              "\r\n\t\t\t</barline>");
    // With a plain bar there is no bar-style, but the ending alone is enough to have the barline
    // element written.
    EXPECT_EQ(EndOf(MeasureText(text, 3)),
              "\r\n\t\t\t<barline location=\"right\">"
              "\r\n\t\t\t\t<ending number=\"2, 3\" type=\"stop\"></ending>"
              "\r\n\t\t\t</barline>"
              "\r\n\t\t</measure>");
    // Bits 0 and 2 give "1, 3". The second value has only bit 31 set, giving 31 + 1 = 32, so the
    // highest bit must be handled as unsigned.
    EXPECT_EQ(CMusicXmlWriter::FormatEndingNumbers(0b101), "1, 3");
    EXPECT_EQ(CMusicXmlWriter::FormatEndingNumbers(0x80000000u), "32");
}

// An ending that nothing closes covers its first measure only: it stops there, without a hook, and
// the ending after it starts on the next measure alike.
TEST(MusicXmlExportBarlineTest, AnEndingLeftOpenIsDiscontinuedAfterItsFirstMeasure) {
    TExportScore score(1, 4);
    // No barline here is marked as closing, in contrast to the test above. The start of ending 2
    // on the next barline does not count as a close for ending 1 either, so its type is still
    // discontinue.
    score.Column(1)->GetBarline(true)->SetEndings(0b01);
    score.Column(2)->GetBarline(true)->SetEndings(0b10);
    const std::string text = score.Export();
    EXPECT_EQ(EndOf(MeasureText(text, 2)),
              "\r\n\t\t\t<barline location=\"right\">"
              "\r\n\t\t\t\t<ending number=\"1\" type=\"discontinue\"></ending>"
              "\r\n\t\t\t</barline>"
              "\r\n\t\t</measure>");
    EXPECT_EQ(EndOf(MeasureText(text, 3)),
              "\r\n\t\t\t<barline location=\"right\">"
              "\r\n\t\t\t\t<ending number=\"2\" type=\"discontinue\"></ending>"
              "\r\n\t\t\t</barline>"
              "\r\n\t\t</measure>");
    // Ending 2 began in measure 3 and was ended there, so nothing may carry on into the last
    // measure.
    EXPECT_EQ(EndOf(MeasureText(text, 4)).find("<ending"), std::string::npos);
}

TEST(MusicXmlExportBarlineTest, WritesJumpWordsBeforeTheRightBarlineAndSignsAfterTheLeft) {
    TExportScore score(1, 2);
    CBarlineChunk* barline = Between(score);
    // A double bar makes the writer emit a right barline, without which the place of the words
    // before it could not be checked.
    barline->SetParam(B::kParamKind, B::kDouble);
    // The kinds are added out of order on purpose. Kinds 5 and 9 become the words Fine and To Coda
    // at the end of measure 1, 6 and 8 become the signs at the start of measure 2, and 10 leaves
    // no trace on either side.
    for (int kind : {9, 5, 8, 6, 10}) AddJump(score, barline, kind);
    const std::string text = score.Export();
    // The first piece has to be a std::string, as two plain character pointers cannot be joined
    // with +.
    const auto words = [](const char* text) {
        return std::string("\r\n\t\t\t<direction placement=\"above\">"
                           "\r\n\t\t\t\t<direction-type>"
                           "\r\n\t\t\t\t\t<words>") +
               text +
               "</words>"
               "\r\n\t\t\t\t</direction-type>"
               "\r\n\t\t\t</direction>";
    };
    const auto sign = [](const char* name) {
        return std::string("\r\n\t\t\t<direction placement=\"above\">"
                           "\r\n\t\t\t\t<direction-type>"
                           "\r\n\t\t\t\t\t<") +
               name +
               "/>"
               "\r\n\t\t\t\t</direction-type>"
               "\r\n\t\t\t</direction>";
    };
    EXPECT_EQ(EndOf(MeasureText(text, 1)), words("Fine") + words("To Coda") +
                                               "\r\n\t\t\t<barline location=\"right\">"
                                               "\r\n\t\t\t\t<bar-style>light-light</bar-style>"
                                               "\r\n\t\t\t</barline>"
                                               "\r\n\t\t</measure>");
    EXPECT_EQ(StartOf(MeasureText(text, 2)), sign("coda") + sign("segno"));
}

// Every word a jump is written with, in the order of the jump kinds whatever the order the barline
// holds them in; a jump of kind 10 writes nothing.
TEST(MusicXmlExportBarlineTest, WritesTheWordsOfEveryJumpInTheOrderOfTheirKinds) {
    // Rows must stay in ascending kind, since the expected text is built by walking the table
    // forwards. Kinds 6 and 8 are absent because they are written as signs in the next measure,
    // not as words.
    const std::pair<int, const char*> words[] = {{1, "D.C. al Coda"}, {2, "D.S. al Coda"}, {3, "D.C. al Fine"},
                                                 {4, "D.C. al Segno"}, {5, "Fine"}, {7, "D.S. al Fine"},
                                                 {9, "To Coda"}, {11, "D.C."}, {12, "D.S."}};
    TExportScore score(1, 2);
    CBarlineChunk* barline = Between(score);
    AddJump(score, barline, 10);
    // Walking backwards adds 12 first and 1 last, the reverse of the expected output, so a writer
    // that kept the held order would fail.
    for (auto it = std::rbegin(words); it != std::rend(words); ++it) AddJump(score, barline, it->first);
    std::string expected;
    for (const auto& [kind, text] : words) {
        expected += std::string("\r\n\t\t\t<direction placement=\"above\">"
                                "\r\n\t\t\t\t<direction-type>"
                                "\r\n\t\t\t\t\t<words>") +
                    text +
                    "</words>"
                    "\r\n\t\t\t\t</direction-type>"
                    "\r\n\t\t\t</direction>";
    }
    const std::string text = score.Export();
    // The barline keeps its default kind, so no barline element comes between the last words and
    // the end of the measure.
    EXPECT_EQ(EndOf(MeasureText(text, 1)), expected + "\r\n\t\t</measure>");
    EXPECT_EQ(StartOf(MeasureText(text, 2)), "");
}

}  // namespace
}  // namespace qvtest
