/*
 * Imports small documents with harmony elements and checks the guitar chords that come out: name
 * parts, root and bass, position, display mode and fret frame. The string helpers build the XML,
 * Chords imports it in front of a whole note and returns the chords, and the tests compare their
 * fields. A harmony that cannot be read is expected to leave no chord at all, not a partial one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "score/symbols/text/GuitarChordChunk.h"
#include "tests/interchange/ImportTestSupport.h"

namespace qvtest {
namespace {

// The root is always C and the content follows it, so the content has to begin with the kind.
// Attributes are glued to the tag name and need their own leading space.
std::string Harmony(const std::string& content, const std::string& attributes = "") {
    return "<harmony" + attributes + "><root><root-step>C</root-step></root>" + content + "</harmony>";
}

// As in Harmony, the attributes of degree-alter need a leading space.
std::string Degree(int value, int alter, const char* type, const char* alterAttributes = "") {
    return "<degree><degree-value>" + std::to_string(value) + "</degree-value><degree-alter" + alterAttributes + ">" +
           std::to_string(alter) + "</degree-alter><degree-type>" + type + "</degree-type></degree>";
}

// The chords are raw pointers into the import, so each import is kept until the program ends. That
// lets a test hold the result of one call while it makes another, as the position test does.
std::vector<CGuitarChordChunk*> Chords(const std::string& harmonies) {
    static std::vector<std::unique_ptr<TImport>> keep;
    keep.push_back(std::make_unique<TImport>(OnePart(FirstMeasure(harmonies + Note("C", 5, 4, "", "whole")))));
    return keep.back()->Chunks<CGuitarChordChunk>(0);
}

TEST(MusicXmlHarmony, ChordNamesFromKindAndDegrees) {
    // An altered degree shows as b or #, or as + with plus-minus, and an added natural one as
    // "add". A subtracted degree leaves no text. The cut in the last case comes after nine
    // characters, the length that "(b9add13)" just reaches.
    const struct {
        std::string content;
        const char* quality;
        const char* number;
        const char* additions;
    } cases[] = {
        {"<kind>minor-seventh</kind>", "min", "7", ""},
        {"<kind>major</kind>", "", "", ""},
        {"<kind>major-ninth</kind>", "maj", "9", ""},
        {"<kind>suspended-fourth</kind>", "", "", "sus4"},
        {"<kind>dominant</kind>" + Degree(9, -1, "alter"), "", "7", "b9"},
        {"<kind parentheses-degrees=\"yes\">dominant</kind>" + Degree(9, -1, "alter"), "", "7", "(b9)"},
        {"<kind parentheses-degrees=\"yes\">dominant</kind>" + Degree(9, -1, "alter") + Degree(13, 0, "add"), "", "7",
         "(b9add13)"},
        {"<kind>dominant</kind>" + Degree(5, 1, "alter", " plus-minus=\"yes\""), "", "7", "+5"},
        {"<kind>dominant</kind>" + Degree(5, 0, "subtract"), "", "7", ""},
        // The (maj7) of the kind is no degree parenthesis; what no longer fits is cut.
        {"<kind parentheses-degrees=\"yes\">major-minor</kind>" + Degree(11, 1, "add") + Degree(13, 0, "add"), "min",
         "", "(maj7)(#1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        const auto chords = Chords(Harmony(c.content));
        ASSERT_EQ(chords.size(), 1u);
        const CGuitarChunkData& data = chords[0]->GetChord();
        // Roots count the letters from C as 1, so F is 4 and B is 7.
        EXPECT_EQ(data.root, 1);
        EXPECT_EQ(data.GetTonality(), c.quality);
        EXPECT_EQ(data.GetExtension(), c.number);
        EXPECT_EQ(data.GetAugmentation(), c.additions);
    }
}

// The text of the first major or minor kind tells how the score spells every chord's quality.
TEST(MusicXmlHarmony, KindTextSpellsTheQualities) {
    // In the third case "M7" comes first and settles the spelling, so the later "min" still gives
    // "Cm". In the fourth a dominant has no major or minor quality to spell, and "maj9" decides.
    const struct {
        std::string harmonies;
        std::vector<std::string> names;
    } cases[] = {
        {Harmony("<kind text=\"m\">minor</kind>"), {"Cm"}},
        {Harmony("<kind text=\"min7\">minor-seventh</kind>"), {"Cmin7"}},
        {Harmony("<kind text=\"M7\">major-seventh</kind>") + Harmony("<kind text=\"min\">minor</kind>"),
         {"CM7", "Cm"}},
        {Harmony("<kind text=\"7\">dominant</kind>") + Harmony("<kind text=\"maj9\">major-ninth</kind>"),
         {"C7", "Cmaj9"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.harmonies);
        std::vector<std::string> names;
        for (const CGuitarChordChunk* chord : Chords(c.harmonies)) names.push_back(chord->FormatName());
        EXPECT_EQ(names, c.names);
    }
}

// A sharp or flat is a flag on top of the letter number. The alter "1.0" sets no flag and leaves a
// plain E, while an unknown letter or an alter ahead of its step drops the whole chord.
TEST(MusicXmlHarmony, RootsAndBasses) {
    const struct {
        const char* root;
        size_t count;
        uint8_t field;
    } cases[] = {
        {"<root-step>F</root-step><root-alter>1</root-alter>", 1, 4 | CGuitarChunkData::kSharp},
        {"<root-step>B</root-step><root-alter>-1</root-alter>", 1, 7 | CGuitarChunkData::kFlat},
        {"<root-step>E</root-step><root-alter>1.0</root-alter>", 1, 3},
        {"<root-step>H</root-step>", 0, 0},
        {"<root-alter>1</root-alter><root-step>C</root-step>", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root);
        // Written out here because Harmony has a fixed C root. The bass uses the same coding as
        // the root: G is 5, plus the flat flag.
        const auto chords = Chords(std::string("<harmony><root>") + c.root + "</root><kind>major</kind><bass>"
                                   "<bass-step>G</bass-step><bass-alter>-1</bass-alter></bass></harmony>");
        ASSERT_EQ(chords.size(), c.count);
        // Without a chord there is no first element to look at.
        if (c.count == 0) continue;
        EXPECT_EQ(chords[0]->GetChord().root, c.field);
        EXPECT_EQ(chords[0]->GetChord().bass, 5 | CGuitarChunkData::kFlat);
    }
}

// Kinds are matched with their case, so "Major" is as unknown as "other".
TEST(MusicXmlHarmony, UnknownKindsDropTheChord) {
    for (const char* kind : {"none", "other", "Major"}) {
        SCOPED_TRACE(kind);
        EXPECT_TRUE(Chords(Harmony(std::string("<kind>") + kind + "</kind>")).empty());
    }
    // A known kind is not enough: without a root there is no chord either.
    EXPECT_TRUE(Chords("<harmony><kind>major</kind></harmony>").empty());
}

TEST(MusicXmlHarmony, TwoChordsAtOnePlaceSpreadBackwards) {
    const auto chords = Chords(Harmony("<kind>major</kind>") + Harmony("<kind>minor</kind>"));
    ASSERT_EQ(chords.size(), 2u);
    // One chord keeps the place at 8191 and the other moves back by 2048, to 6143.
    EXPECT_EQ(chords[0]->GetPosition(), 6143);
    EXPECT_EQ(chords[1]->GetPosition(), 8191);
    // Placed by the file's own offset, they stay.
    const auto kept = Chords(Harmony("<kind>major</kind>", " relative-x=\"5\"") +
                             Harmony("<kind>minor</kind>", " relative-x=\"5\""));
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0]->GetPosition(), 8191);
    EXPECT_EQ(kept[1]->GetPosition(), 8191);
}

TEST(MusicXmlHarmony, FrameDisplayModeAndVisibility) {
    // Only print-object "no" hides the chord. An explicit "yes" is not the same as leaving it out:
    // with print-frame "yes" it gives mode 1 instead of 2, while print-frame "no" gives 3 in
    // either case.
    const struct {
        const char* attributes;
        uint8_t mode;
        bool hidden;
    } cases[] = {
        {"", 0, false},
        {" print-frame=\"no\"", 3, false},
        {" print-frame=\"yes\"", 2, false},
        {" print-object=\"no\" print-frame=\"no\"", 3, true},
        {" print-object=\"no\"", 0, true},
        {" print-object=\"yes\"", 0, false},
        {" print-object=\"yes\" print-frame=\"no\"", 3, false},
        {" print-object=\"yes\" print-frame=\"yes\"", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        const auto chords = Chords(Harmony("<kind>major</kind>", c.attributes));
        ASSERT_EQ(chords.size(), 1u);
        EXPECT_EQ(chords[0]->GetDisplayMode(), c.mode);
        EXPECT_EQ(chords[0]->IsHidden(), c.hidden);
    }
}

// The extra elements go after the fret, which is where a barre belongs.
std::string FrameNote(int string, int fret, const std::string& more = "") {
    return "<frame-note><string>" + std::to_string(string) + "</string><fret>" + std::to_string(fret) + "</fret>" +
           more + "</frame-note>";
}

TEST(MusicXmlHarmony, FretboardFrames) {
    const auto chords = Chords(Harmony("<kind>major</kind><frame><frame-strings>6</frame-strings><frame-frets>4"
                                       "</frame-frets><first-fret>0</first-fret>" +
                                       FrameNote(6, 0) + FrameNote(1, 0) + "</frame>"));
    ASSERT_EQ(chords.size(), 1u);
    const CGuitarChunkData& data = chords[0]->GetChord();
    EXPECT_EQ(data.GetStringCount(), 6);
    // A frame of four frets reads back as five rows.
    EXPECT_EQ(data.GetRowCount(), 5);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // The array runs from string 6 at index 0 to string 1 at index 5. Those two are played
        // open, which is the marker with fret 0; the four strings without a frame note become
        // muted.
        const uint16_t want = (i == 0 || i == 5) ? CGuitarChunkData::kMarker : CGuitarChunkData::kMuted;
        EXPECT_EQ(data.strings[size_t(i)], want);
    }
}

TEST(MusicXmlHarmony, AFretBeyondTheFrameStopsIt) {
    const auto chords = Chords(Harmony("<kind>major</kind><frame><frame-strings>6</frame-strings><frame-frets>4"
                                       "</frame-frets>" + FrameNote(2, 1) + FrameNote(3, 5) + FrameNote(4, 1) +
                                       "</frame>"));
    ASSERT_EQ(chords.size(), 1u);
    const CGuitarChunkData& data = chords[0]->GetChord();
    // String 2 sits at index 6 - 2 = 4. Its note came before the one on fret 5, which the
    // four-fret frame cannot hold, so it stays.
    EXPECT_EQ(data.strings[4], CGuitarChunkData::kMarker | 1);
    // Nothing after the rejected note, and no muting of the unplayed strings.
    EXPECT_EQ(data.strings[2], 0);
    // String 6 has no note and would be muted had the frame been read to its end.
    EXPECT_EQ(data.strings[0], 0);
}

// Frets count from the frame's first fret; an open string stays open however high the frame
// starts, and the frame's last row holds a dot.
TEST(MusicXmlHarmony, FretsOfAFrameThatStartsHigher) {
    const struct {
        const char* name;
        int frets;
        int first;
        int notes[6];  // strings 6 to 1
        uint16_t want[6];  // by index: string 6 first
    } cases[] = {
        {"first fret 2, an open string and the fourth row", 4, 2, {0, 3, 5, 4, 5, 2}, {0, 2, 4, 3, 4, 1}},
        {"first fret 11, the fifth row of five", 5, 11, {11, 13, 15, 12, 11, 11}, {1, 3, 5, 2, 1, 1}},
        {"from the nut, the fourth row of four", 4, 0, {0, 3, 2, 0, 1, 4}, {0, 3, 2, 0, 1, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string notes;
        // Notes are listed from string 6 down, so notes and want share the same index.
        for (int s = 0; s < 6; ++s) notes += FrameNote(6 - s, c.notes[s]);
        // A first fret of 0 stands for a frame without the element, and the position fret is then
        // expected to be 0 as well.
        const std::string first = c.first != 0 ? "<first-fret>" + std::to_string(c.first) + "</first-fret>" : "";
        const auto chords = Chords(Harmony("<kind>major</kind><frame><frame-strings>6</frame-strings><frame-frets>" +
                                           std::to_string(c.frets) + "</frame-frets>" + first + notes + "</frame>"));
        ASSERT_EQ(chords.size(), 1u);
        const CGuitarChunkData& data = chords[0]->GetChord();
        EXPECT_EQ(data.GetPositionFret(), c.first);
        // The row is fret - first + 1 when a first fret is given: with first fret 2, fret 5 lands
        // in row 4. An open string keeps row 0, and from the nut the fret is the row.
        for (int i = 0; i < 6; ++i) EXPECT_EQ(data.strings[size_t(i)], CGuitarChunkData::kMarker | c.want[i]) << i;
    }
}

TEST(MusicXmlHarmony, Barres) {
    const auto chords = Chords(Harmony("<kind>major</kind><frame><frame-strings>6</frame-strings><frame-frets>5"
                                       "</frame-frets><first-fret>3</first-fret>" +
                                       FrameNote(6, 3, "<barre type=\"start\"/>") + FrameNote(1, 3, "<barre type=\"stop\"/>") +
                                       "</frame>"));
    ASSERT_EQ(chords.size(), 1u);
    const CGuitarChunkData& data = chords[0]->GetChord();
    EXPECT_EQ(data.GetPositionFret(), 3);
    // The barre is stored on the string where it starts, here string 6 at index 0.
    EXPECT_NE(data.strings[0] & CGuitarChunkData::kBarre, 0);
    // The end is held in four bits as an array index, not a string number: string 1 is index 5.
    EXPECT_EQ((data.strings[0] >> CGuitarChunkData::kBarreEndShift) & 0xF, 5);
}

}  // namespace
}  // namespace qvtest
