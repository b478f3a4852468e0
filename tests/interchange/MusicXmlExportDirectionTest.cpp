/*
 * Checks how marks attached to a measure come out as direction and harmony elements in exported
 * MusicXML. Apart from the number pool test, the tests put marks, and mostly notes, into the first
 * measure of a small TExportScore, export it to text and compare that text. Directions() cuts the
 * direction elements out and Frame() builds the expected ones, so these comparisons are exact down
 * to line breaks and tabs. Where the order against the notes matters, ChildSequence() reduces the
 * measure to a list with entries such as "note:10".
 */
#include <gtest/gtest.h>

#include <functional>

#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/text/GuitarChordChunk.h"
#include "score/symbols/marks/TempoMarkChunk.h"
#include "score/symbols/marks/TempoSymbolChunk.h"
#include "score/symbols/text/TextChunk.h"
#include "score/symbols/spanners/All8ChunkData.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "score/tables/ETextStyleMgr.h"
#include "fixtures/interchange/MusicXmlExportTestSupport.h"

namespace qvtest {
namespace {

// The direction elements of the document, each from its start tag to its end tag.
std::vector<std::string> Directions(const std::string& text) {
    std::vector<std::string> found;
    // The search text holds the line break and exactly three tabs, so a nested direction-type,
    // which stands one tab deeper, does not start a match.
    for (size_t at = text.find("\r\n\t\t\t<direction"); at != std::string::npos;
         at = text.find("\r\n\t\t\t<direction", at + 1)) {
        const size_t end = text.find("\r\n\t\t\t</direction>", at);
        // The closing text is 17 characters long (line break 2, tabs 3, tag 12), so adding 17
        // keeps the end tag in the piece. The cut then covers the same span that Frame() builds.
        found.push_back(text.substr(at, end + 17 - at));
    }
    return found;
}

// The content is pasted in as it is and must bring its own line breaks and its five tabs of
// indent. An empty offset leaves the whole offset element out.
std::string Frame(const std::string& placement, const std::string& content, const std::string& offset = "") {
    return "\r\n\t\t\t<direction placement=\"" + placement + "\">\r\n\t\t\t\t<direction-type>" + content +
           "\r\n\t\t\t\t</direction-type>" + (offset.empty() ? "" : "\r\n\t\t\t\t<offset>" + offset + "</offset>") +
           "\r\n\t\t\t\t<staff>1</staff>\r\n\t\t\t</direction>";
}

TEST(MusicXmlExportDirectionTest, PlacesDynamicsByTheirHeight) {
    struct TCase {
        int kind;
        int32_t word;
        std::string direction;
    };
    // The first two heights are one unit apart and pin the boundary: 0x08800600 is still below the
    // staff, 0x08800601 is above. The last case fixes the form of a dynamics element with nothing
    // in it, which has no inner line breaks.
    const TCase cases[] = {
        {7, 0x08800600, Frame("below", "\r\n\t\t\t\t\t<dynamics>\r\n\t\t\t\t\t\t<mf/>\r\n\t\t\t\t\t</dynamics>")},
        {7, 0x08800601, Frame("above", "\r\n\t\t\t\t\t<dynamics>\r\n\t\t\t\t\t\t<mf/>\r\n\t\t\t\t\t</dynamics>")},
        {15, 0x087FF900, Frame("below", "\r\n\t\t\t\t\t<dynamics>\r\n\t\t\t\t\t\t<fp/>\r\n\t\t\t\t\t</dynamics>")},
        {16, 0x087FF900, Frame("below", "\r\n\t\t\t\t\t<dynamics></dynamics>")},
    };
    for (const TCase& c : cases) {
        TExportScore score;
        CDynaSymbolChunk* mark = CDynaSymbolChunk::CreateDynamics(&score.direct, score.Measure(0), 5, 0x1000);
        ASSERT_NE(mark, nullptr);
        mark->SetKind(c.kind);
        mark->SetVerticalPositionRaw(c.word);
        // The whole list is compared, so an extra direction fails the case just as a wrong text
        // does.
        EXPECT_EQ(Directions(score.Export()), std::vector<std::string>{c.direction}) << c.kind << " " << c.word;
    }
}

// A mark at a note's own place sounds with that note: it is written before the note whichever of
// the two stands first in the measure's list, and a mark between two notes after the first.
TEST(MusicXmlExportDirectionTest, AMarkAtANotesPlaceComesBeforeTheNote) {
    using V = std::vector<std::string>;
    struct TCase {
        bool markFirst;
        int32_t position;
        V sequence;
    };
    // The notes stand at 0x1000 and 0x4000. A mark at 0x3000 lies between them and one at 0x4000
    // goes before the second note, so both give the same sequence. Each note lasts 10, and the
    // forward of 20 fills the rest of a measure of 40.
    const TCase cases[] = {
        {true, 0x1000, V{"print", "attributes", "attributes", "direction", "note:10", "note:10", "forward:20"}},
        {false, 0x1000, V{"print", "attributes", "attributes", "direction", "note:10", "note:10", "forward:20"}},
        {false, 0x3000, V{"print", "attributes", "attributes", "note:10", "direction", "note:10", "forward:20"}},
        {false, 0x4000, V{"print", "attributes", "attributes", "note:10", "direction", "note:10", "forward:20"}},
    };
    for (const TCase& c : cases) {
        TExportScore score;
        // An ASSERT inside a lambda leaves only the lambda, so after a failed creation the case
        // still goes on to export and compare.
        const auto mark = [&] {
            ASSERT_NE(CDynaSymbolChunk::CreateDynamics(&score.direct, score.Measure(0), 5, c.position), nullptr);
        };
        // Creating the mark before or after the stems changes the insertion order but not its
        // position; the first two cases differ in nothing else.
        if (c.markFirst) mark();
        score.Stem(0, 0, 0x1000, 0, 4, {2});
        score.Stem(0, 0, 0x4000, 0, 4, {2});
        if (!c.markFirst) mark();
        EXPECT_EQ(ChildSequence(MeasureText(score.Export(), 1)), c.sequence) << c.markFirst << " " << c.position;
    }
}

// A wedge starting just after a note, nearer to it than to the next, is that note's: it goes out
// after the note with an offset back to the note's start.
TEST(MusicXmlExportDirectionTest, AWedgeJustAfterANoteIsWrittenBackToItsStart) {
    TExportScore score;
    score.Stem(0, 0, 0x1000, 0, 4, {2});
    score.Stem(0, 0, 0x5000, 0, 4, {2});
    // The start at 0x1200 is 0x200 past the first note and 0x3E00 short of the second, so it
    // counts as the first note's.
    CHairpinChunkData* hairpin = CHairpinChunkData::CreateHairpin(&score.direct, score.Measure(0), 0x1200, score.Measure(0),
                                                                  0x5000, CDynamicsChunkData::kCrescendo);
    ASSERT_NE(hairpin, nullptr);
    hairpin->SetBasePosition(0x087FF000);
    const std::vector<std::string> directions = Directions(score.Export());
    ASSERT_FALSE(directions.empty());
    // The first note lasts 10, so once it has been written the offset must be -10 to get back to
    // its start.
    EXPECT_EQ(directions.front(), Frame("below", "\r\n\t\t\t\t\t<wedge type=\"crescendo\" number=\"1\"/>", "-10"));
}

TEST(MusicXmlExportDirectionTest, WritesWordsTempoAndWedges) {
    TExportScore score;
    score.Stem(0, 0, 0x1000, 0, 4, {2});
    score.Stem(0, 0, 0x5000, 0, 4, {2});
    auto* word = new CTempoSymbolChunk(uint32_t(score.doc.GetIdCounter().Next()), 1);
    word->SetKind(0);
    // The word at 0x0800 and the tempo at 0x0900 stand before the first note at 0x1000, so they
    // are expected in that order ahead of the wedge.
    word->SetPosition(0x0800);
    word->SetVerticalPositionRaw(0x08801000);
    // The measure takes ownership here, so the raw pointer must not be deleted afterwards.
    score.Measure(0)->AdoptChunk(std::unique_ptr<CMeasureChunk>(word));
    auto* tempo = new CTempoMarkChunk(uint32_t(score.doc.GetIdCounter().Next()));
    // A beat of 4 with one dot at 96 a minute is expected as a quarter, one beat-unit-dot and a
    // per-minute of 96.
    tempo->SetTempo(4, 1, 96, true);
    tempo->SetPosition(0x0900);
    score.Measure(0)->AdoptChunk(std::unique_ptr<CMeasureChunk>(tempo));
    // The tempo mark already belongs to the measure; the raw pointer is still usable because the
    // measure keeps the object alive.
    tempo->SetVerticalPositionRaw(0x08801000);
    CHairpinChunkData* hairpin = CHairpinChunkData::CreateHairpin(&score.direct, score.Measure(0), 0x1000, score.Measure(0),
                                                                  0x5000, CDynamicsChunkData::kCrescendo);
    ASSERT_NE(hairpin, nullptr);
    hairpin->SetBasePosition(0x087FF000);
    const std::vector<std::string> directions = Directions(score.Export());
    EXPECT_EQ(directions,
              (std::vector<std::string>{
                  Frame("above", "\r\n\t\t\t\t\t<words font-weight=\"bold\"></words>"),
                  Frame("above", "\r\n\t\t\t\t\t<metronome>\r\n\t\t\t\t\t\t<beat-unit>quarter</beat-unit>"
                                 "\r\n\t\t\t\t\t\t<beat-unit-dot/>\r\n\t\t\t\t\t\t<per-minute>96</per-minute>"
                                 "\r\n\t\t\t\t\t</metronome>"),
                  // Starting at the first event's place, the wedge is written before that event.
                  Frame("below", "\r\n\t\t\t\t\t<wedge type=\"crescendo\" number=\"1\"/>"),
                  Frame("below", "\r\n\t\t\t\t\t<wedge type=\"stop\" number=\"1\"/>"),
              }));
}

TEST(MusicXmlExportDirectionTest, NumberPoolsHandOutSixLevels) {
    TSpannerNumberPool pool;
    // The ids are only keys. The numbers handed out count up from 1, so ids 10 to 60 get 1 to 6.
    for (uint32_t id = 1; id <= 6; ++id) EXPECT_EQ(pool.Acquire(id * 10), int(id));
    // Zero stands for no number: the seventh id gets it while all six are taken, and releasing an
    // id that holds none returns it too.
    EXPECT_EQ(pool.Acquire(70), 0);
    EXPECT_EQ(pool.Release(70), 0);
    EXPECT_EQ(pool.Find(30), 3);
    // Releasing id 30 frees its number 3, the only free one at that point, so id 80 gets 3 and not
    // a seventh level.
    EXPECT_EQ(pool.Release(30), 3);
    EXPECT_EQ(pool.Acquire(80), 3);
}

// A spanner whose end lies in another score part stays open at the end of its document; the next
// document of the same writer numbers it afresh, so both documents are the same.
TEST(MusicXmlExportDirectionTest, ASpannerLeftOpenHoldsNoNumberInTheNextDocument) {
    struct TCase {
        const char* start;
        std::function<CLongChunkData*(TExportScore&, CMeasure*)> create;
    };
    // Each case pairs the start tag with a function that creates the spanner, so one loop serves
    // both kinds. An alta ottava has the type "down" because MusicXML names the shift of the
    // written notes from their sounding pitch.
    const TCase cases[] = {
        {"<wedge type=\"crescendo\" number=\"1\"/>",
         [](TExportScore& score, CMeasure* end) {
             return CHairpinChunkData::CreateHairpin(&score.direct, score.Measure(0), 0x1000, end, 0x3000,
                                                     CDynamicsChunkData::kCrescendo);
         }},
        {"<octave-shift type=\"down\" number=\"1\"/>",
         [](TExportScore& score, CMeasure* end) {
             return CAll8ChunkData::CreateOttava(&score.direct, score.Measure(0), 0x1000, end, 0x3000,
                                                 CAll8ChunkData::kAlta);
         }},
    };
    for (const TCase& c : cases) {
        TExportScore score;
        score.Stem(0, 0, 0x1000, 0, 4, {2});
        // The end measure belongs to a second score part, while document 0 covers the first, so no
        // stop is met in it.
        CMeasure* elsewhere = score.AddScorePart(1, 1)->GetSystem(0)->GetMeasure(0);
        ASSERT_NE(c.create(score, elsewhere), nullptr) << c.start;
        CMusicXmlWriter writer(score.Score(), "unused.xml");
        writer.SetEncodingDate("2026-01-02");
        std::string documents[2];
        // One writer fills a fresh text writer each time, so a difference between the documents
        // can only come from state kept in the writer. The fixed encoding date takes the calendar
        // out of the comparison.
        for (std::string& document : documents) {
            CXmlTextWriter xml;
            writer.BuildDocument(0, xml);
            document = xml.GetBytes();
        }
        EXPECT_EQ(CountOf(documents[0], c.start), 1) << c.start;
        EXPECT_EQ(CountOf(documents[0], "type=\"stop\""), 0) << c.start;
        // If the open spanner still held number 1, the second document would start it with number
        // 2 and differ.
        EXPECT_EQ(documents[1], documents[0]) << c.start;
    }
}

TEST(MusicXmlExportDirectionTest, WritesTextWithItsStyle) {
    struct TCase {
        int32_t style;
        std::string attributes;
    };
    const std::string plain = " font-family=\"Times\" font-style=\"normal\" font-size=\"12\" font-weight=\"bold\" color=\"#996633\"";
    const TCase cases[] = {
        {1, " font-family=\"Arial\" font-style=\"italic\" font-size=\"10\" font-weight=\"normal\" color=\"#000000\""},
        // A style outside the table is written as the first style.
        {7, plain},
        {-1, plain},
    };
    for (const TCase& c : cases) {
        TExportScore score;
        CETextStyleMgr& styles = score.Score()->GetTextStyles();
        // With two entries the valid styles are 0 and 1, so the cases 7 and -1 miss the table on
        // either side.
        styles.SetSize(2);
        tagETextStyle first;
        first.font.SetFaceName("Times");
        // The height is negative but the size is written without the sign, so -12 gives 12. Weight
        // 700 is written as bold and 400 as normal.
        first.font.height = -12;
        first.font.weight = 700;
        // Red is in the lowest byte: 0x00336699 has red 99, green 66 and blue 33 and is written as
        // #996633.
        first.colour = 0x00336699;
        styles.SetAt(0, first);
        tagETextStyle italic;
        italic.font.SetFaceName("Arial");
        italic.font.height = -10;
        italic.font.weight = 400;
        italic.font.italic = 1;
        styles.SetAt(1, italic);
        CTextChunk* text = CTextChunk::InsertText(&score.direct, score.Measure(0), 0x4000);
        ASSERT_NE(text, nullptr);
        CTextData data("", c.style);
        // Both lines go into one words element, joined by a carriage return reference, and the
        // angle brackets must come out escaped.
        data.SetLines({"Dolce", "e <cantabile>"});
        text->SetText(data);
        text->SetVerticalPositionRaw(0x08801000);
        // At 54 units to a tenth, the scale by which a page height of 5400 is written as 100.00,
        // the column is 100 tenths wide. The text is expected at half of that, 50.0000.
        score.Column(0)->SetWidth(5400);
        const std::vector<std::string> directions = Directions(score.Export());
        // An ASSERT, because the next check reads the first element and needs it to exist.
        ASSERT_EQ(directions.size(), 1u);
        EXPECT_EQ(directions[0], Frame("above", "\r\n\t\t\t\t\t<words relative-x=\"50.0000\" default-y=\"45.1111\"" +
                                                    c.attributes + ">Dolce&#xd;e &lt;cantabile&gt;</words>"))
            << c.style;
    }
}

TEST(MusicXmlExportDirectionTest, WritesChordSymbolsWithTheirFrame) {
    TExportScore score;
    score.Stem(0, 0, 0x1000, 0, 4, {2});
    score.Stem(0, 0, 0x3000, 0, 4, {2});
    auto* chord = new CGuitarChordChunk(uint32_t(score.doc.GetIdCounter().Next()));
    chord->SetOwner(&score.doc);
    chord->SetChordName(0x45, 0, "m", "7", nullptr);
    // The frame is edited in a local copy and takes effect only through SetChord. Reading it after
    // SetChordName keeps the name in the copy.
    CGuitarChunkData data = chord->GetChord();
    data.frame = 0x65;
    data.position = 1;
    const int frets[6] = {4, 6, 4, 4, 4, 4};
    // The frets run from string 6 down to string 1: index 0 is string 6 at fret 4, index 1 is
    // string 5 at fret 6. The marker is stored with each fret but must not show in the exported
    // number.
    for (int i = 0; i < 6; ++i) data.strings[size_t(i)] = uint16_t(frets[i] | CGuitarChunkData::kMarker);
    chord->SetChord(data);
    chord->SetPosition(0x3000);
    chord->SetVerticalPositionRaw(0x08800C00);
    score.Measure(0)->AdoptChunk(std::unique_ptr<CMeasureChunk>(chord));
    const std::string text = score.Export();
    std::string notes;
    // Builds the frame notes in the order of the output, from string 6 to string 1, so frets[6 -
    // string] reads the array from its start.
    for (int string = 6; string >= 1; --string) {
        notes += "\r\n\t\t\t\t\t<frame-note>\r\n\t\t\t\t\t\t<string>" + std::to_string(string) +
                 "</string>\r\n\t\t\t\t\t\t<fret>" + std::to_string(frets[6 - string]) +
                 "</fret>\r\n\t\t\t\t\t</frame-note>";
    }
    const std::string harmony = "\r\n\t\t\t<harmony default-y=\"72.4906\">"
                                "\r\n\t\t\t\t<root>"
                                "\r\n\t\t\t\t\t<root-step>G</root-step>"
                                "\r\n\t\t\t\t\t<root-alter>1</root-alter>"
                                "\r\n\t\t\t\t</root>"
                                "\r\n\t\t\t\t<kind text=\"min7\">minor-seventh</kind>"
                                "\r\n\t\t\t\t<frame default-y=\"61.2568\" valign=\"top\">"
                                "\r\n\t\t\t\t\t<frame-strings>6</frame-strings>"
                                // The frame byte counts the row above the nut: five rows are four frets.
                                "\r\n\t\t\t\t\t<frame-frets>4</frame-frets>" +
                                notes +
                                "\r\n\t\t\t\t</frame>"
                                "\r\n\t\t\t\t<offset>0</offset>"
                                "\r\n\t\t\t\t<staff>1</staff>"
                                "\r\n\t\t\t</harmony>";
    // The chord stands at the second event, so it comes right before that event's note.
    EXPECT_EQ(ChildSequence(MeasureText(text, 1)),
              (std::vector<std::string>{"print", "attributes", "attributes", "note:10", "harmony", "note:10",
                                        "forward:20"}));
    // On failure the harmony element that was really written is printed for comparison.
    EXPECT_NE(text.find(harmony), std::string::npos) << ElementText(text, "\r\n\t\t\t<harmony");
}

}  // namespace
}  // namespace qvtest
