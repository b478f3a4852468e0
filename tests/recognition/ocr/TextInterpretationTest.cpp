#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "recognition/ocr/TextInterpretation.h"
#include "score/tables/GuitarChunkData.h"

namespace {

TEST(TextInterpretationTest, ChordNamesAreReadIntoTheChordRecord) {
    constexpr uint8_t kSharp = CGuitarChunkData::kSharp, kFlat = CGuitarChunkData::kFlat;
    struct TCase {
        const char* text;
        bool parses;
        uint8_t root, bass;
        const char *tonality, *extension, *augmentation;
    } const cases[] = {
        {"Cmaj7", true, 1, 0, "M", "7", ""},
        {"Bbm7(b5)", true, 7 | kFlat, 0, "m", "7", "(b5)"},
        {"F#7/A#", true, 4 | kSharp, 6 | kSharp, "", "7", ""},
        {"C/E", true, 1, 3, "", "", ""},
        {"c", true, 1, 0, "", "", ""},
        {"H7", false, 0, 0, "", "", ""},
        {"Dsus", true, 2, 0, "", "", "sus"},
        {"C7x", true, 1, 0, "", "7", ""},
        {"C7xy", false, 1, 0, "", "7", ""},
        {"B%", true, 7 | kFlat, 0, "", "", ""},
        {"Gm7(b9", true, 5, 0, "m", "7", "(b9)"},
        {"Al3", true, 6, 0, "", "13", ""},  // "l" reads as "1"
        {"E m", true, 3, 0, "m", "", ""},
        {"Bright", false, 7, 0, "", "", ""},
    };
    for (const TCase& c : cases) {
        CGuitarChunkData chord;
        EXPECT_EQ(ParseChordSymbol(c.text, chord), c.parses) << c.text;
        if (!c.parses) continue;
        EXPECT_EQ(chord.root, c.root) << c.text;
        EXPECT_EQ(chord.bass, c.bass) << c.text;
        EXPECT_EQ(chord.GetTonality(), c.tonality) << c.text;
        EXPECT_EQ(chord.GetExtension(), c.extension) << c.text;
        EXPECT_EQ(chord.GetAugmentation(), c.augmentation) << c.text;
    }
}

TEST(TextInterpretationTest, ExpressionsAreLookedUpExactlyOrInAnyCase) {
    using K = EExpressionKind;
    struct TCase {
        const char* text;
        bool found;
        K kind;
        int32_t value;
        const char* display;
    } const cases[] = {
        {"P", true, K::Dynamics, 5, ""},
        {"F", false, K::Dynamics, 0, ""},
        {"f", true, K::Dynamics, 8, ""},
        {"Cresc.", false, K::Crescendo, 0, ""},
        {"cresc,", true, K::Crescendo, 1, "cresc."},
        {"D.S. al Coda", true, K::Jump, 2, ""},
        {"D.C", true, K::Jump, 11, ""},  // second pass: "DC"
        {" poco  rit. ", true, K::Accelerando, 9, "poco rit."},
        {"Alle~gro", true, K::Tempo, 5, ""},
        {"8va", true, K::OctaveLine, 5, ""},
        {"tr", true, K::Trill, 0, ""},
        {"TR", false, K::Trill, 0, ""},
        {"Bright", false, K::Tempo, 0, ""},
    };
    for (const TCase& c : cases) {
        const auto found = LookupExpression(c.text);
        ASSERT_EQ(found.has_value(), c.found) << c.text;
        if (!found) continue;
        EXPECT_EQ(found->kind, c.kind) << c.text;
        EXPECT_EQ(found->value, c.value) << c.text;
        EXPECT_EQ(found->display, c.display) << c.text;
    }
}

TEST(TextInterpretationTest, ALyricWordFindsTheEventUnderIt) {
    const std::vector<std::pair<int32_t, int32_t>> events = {{100, 120}, {200, 220}, {300, 320}};
    struct TCase {
        int32_t left, right;
        int event;
    } const cases[] = {
        {95, 125, 0},    // centre on the first head
        {180, 260, 1},   // quarter point on the second (centre 220 too)
        {150, 260, 1},   // centre 205
        {225, 330, 2},   // centre 277 between heads: the third's centre lies within
        {400, 450, -1},  // right of every event
        {130, 190, -1},  // between heads, over none
    };
    for (const TCase& c : cases) EXPECT_EQ(FindLyricEvent(events, c.left, c.right), c.event) << c.left;
    EXPECT_EQ(FindLyricEvent({}, 0, 10), -1);
}

// A word under no note and the next word, centred together on a head, share it (an elision around
// a whole note, two words of one syllable); a gap wider than allowed, a word ending in a hyphen, a
// verse number or a pair centred on no head keeps them apart.
TEST(TextInterpretationTest, WordsAroundAHeadInTheirGapShareIt) {
    const std::vector<std::pair<int32_t, int32_t>> events = {{100, 140}, {400, 440}};
    auto piece = [](const char* text, int32_t left, int32_t right, char separator = ' ') {
        return TLyricPiece{text, left, right, separator, 0};
    };
    struct TCase {
        const char* name;
        std::vector<TLyricPiece> pieces;
        std::vector<int> events;
    } const cases[] = {
        {"elision", {piece("d", 70, 95), piece("e", 145, 165)}, {0, 0}},
        {"second word on the head", {piece("f", 70, 95), piece("gh", 125, 170)}, {0, 0}},
        {"gap too wide", {piece("d", 20, 45), piece("e", 145, 165)}, {-1, -1}},
        {"hyphen", {piece("d", 70, 95, '-'), piece("e", 145, 165)}, {-1, -1}},
        {"verse number", {piece("2.", 70, 95), piece("e", 145, 165)}, {-1, -1}},
        {"a word before the note's word", {piece("reh.", 0, 60), piece("12+bis", 80, 200)}, {0, 0}},
        {"centred on no head", {piece("d", 300, 395), piece("e", 405, 440)}, {-1, 1}},
    };
    for (const TCase& c : cases) EXPECT_EQ(FindLyricEvents(c.pieces, events, 60), c.events) << c.name;
}

// "ma" held over the next notes by its extender, as MuseScore sets it: the letters start under their
// note, the extender reaches past the next one, and the word's centre lies under that next note.
TEST(TextInterpretationTest, AHeldSyllableFindsTheNoteUnderItsLetters) {
    const std::vector<std::pair<int32_t, int32_t>> events = {{518, 542}, {578, 602}};
    auto glyph = [](const char* label, int32_t left, int32_t right, int32_t line) {
        COcrGuess g;
        g.label = label;
        g.left = left, g.right = right, g.top = 100, g.bottom = 120, g.lineNumber = line;
        g.status = COcrGuess::kAccepted;
        return g;
    };
    const COcrGlyphList glyphs = {glyph("m", 525, 545, 1), glyph("a", 546, 560, 1), glyph("_", 563, 645, 1),
                                  glyph("_", 530, 640, 2)};
    struct TCase {
        const char* label;
        int32_t right;
        int32_t lettersRight;
        int event;
    } const cases[] = {
        {"ma_", 645, 563, 0},  // held: its letters stand under the first note
        {"ma", 560, 560, 0},   // no extender: the word as read
        {"_", 645, 645, 1},    // an extender alone is no syllable to shorten
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
        COcrGuess word = glyph(c.label, c.label[0] == '_' ? 563 : 525, c.right, 1);
        const int32_t right = LyricLettersRight(glyphs, word);
        EXPECT_EQ(right, c.lettersRight);
        EXPECT_EQ(FindLyricEvent(events, word.left, right), c.event);
    }
}

// Registrations under an accordion's notes, read with letters for zeros and ones.
TEST(TextInterpretationTest, ANumberSyllableGetsItsDigitsBack) {
    const std::pair<const char*, const char*> cases[] = {
        {"O/O/1", "0/0/1"}, {"o/1/o", "0/1/0"}, {"1/O/O", "1/0/0"}, {"2.lO", "2.10"},
        {"O/I/O", "0/1/0"}, {"I/O/l", "1/0/1"},  // single characters parted by slashes, no digit left
        {"IO/O/I", "IO/O/I"}, {"I/O/", "I/O/"}, {"/O/I", "/O/I"},
        // No digit, or a letter no digit is mistaken for: a word.
        {"I/O", "I/O"}, {"lo", "lo"}, {"1/e", "1/e"}, {"Io/1a", "Io/1a"}};
    for (const auto& [read, mended] : cases) {
        std::string text = read;
        MendNumberSyllable(text);
        EXPECT_EQ(text, mended) << read;
    }
}

// A word read across two notes is parted where a capital follows a small letter, by the parts'
// share of its letters, only when they stand under different notes.
TEST(TextInterpretationTest, AJoinedLyricWordIsPartedUnderItsNotes) {
    const std::vector<std::pair<int32_t, int32_t>> notes = {{100, 130}, {200, 230}};
    struct TCase {
        const char* text;
        int32_t left, right;
        std::vector<std::string> words;
    } const cases[] = {
        {"ofVoice1", 100, 260, {"of", "Voice1"}},  // "of" ends at 140, over the first note
        {"ofVoice1", 180, 260, {"ofVoice1"}},      // both parts over the second note
        {"McDonald", 95, 140, {"McDonald"}},       // "Mc" (95..106) and the rest over the first note
        {"lisma", 100, 260, {"lisma"}},            // no capital
        {"aBcD", 60, 260, {"aBc", "D"}},           // "a" (60..110) under no note; "aBc" and "D" are not
    };
    for (const TCase& c : cases) {
        std::vector<TLyricPiece> words = {{c.text, c.left, c.right, '-', 0}};
        SplitJoinedLyricWords(words, notes);
        std::vector<std::string> texts;
        for (const TLyricPiece& w : words) texts.push_back(w.text);
        EXPECT_EQ(texts, c.words) << c.text << " " << c.left;
        EXPECT_EQ(words.back().separator, '-') << c.text;
        // Both parts, and their syllables, stay the line's word 0.
        for (const TLyricPiece& piece : LyricSyllables(words)) EXPECT_EQ(piece.word, 0u) << c.text;
    }
}

// A syllable set across several notes with no other syllable under them is parted between its
// syllables, a piece under each note, the pieces but the last going on with a hyphen.
TEST(TextInterpretationTest, ASyllableSetAcrossNotesIsPartedBetweenItsSyllables) {
    const std::vector<std::pair<int32_t, int32_t>> notes = {{100, 130}, {190, 220}, {250, 280}};
    struct TCase {
        std::vector<TLyricPiece> line;
        std::vector<std::string> syllables;
    } const cases[] = {
        {{{"TRALALI", 70, 300, ' ', 0}}, {"TRA-", "LA-", "LI"}},
        {{{"TRALA", 70, 234, '-', 0}, {"LI", 240, 290, ' ', 1}}, {"TRA-", "LA-", "LI"}},
        {{{"MANDALA", 70, 300, ' ', 0}}, {"MAN-", "DA-", "LA"}},  // between two consonants
        {{{"TRALALI", 70, 300, ' ', 0}, {"la", 195, 215, ' ', 1}}, {"TRALALI", "la"}},  // a note sung already
        {{{"strength", 70, 300, ' ', 0}}, {"strength"}},   // one syllable
        {{{"TRALALI", 95, 140, ' ', 0}}, {"TRALALI"}},     // under one note
        {{{"lisma_", 70, 300, ' ', 0}}, {"lisma_"}},       // held over the notes
    };
    // A long run of letters over many notes (a misread line) is left as read, at once.
    std::vector<std::pair<int32_t, int32_t>> many;
    for (int32_t x = 0; x < 4000; x += 100) many.emplace_back(x, x + 30);
    std::string run;
    for (int k = 0; k < 40; ++k) run += "la";
    std::vector<TLyricPiece> line = {{run, 0, 4000, ' ', 0}};
    SplitWordAcrossNotes(line, many);
    ASSERT_EQ(line.size(), 1u);
    EXPECT_EQ(line[0].text, run);
    for (const TCase& c : cases) {
        std::vector<TLyricPiece> pieces = c.line;
        SplitWordAcrossNotes(pieces, notes);
        std::vector<std::string> texts;
        for (const TLyricPiece& p : pieces) texts.push_back(p.text + (p.separator == '-' ? "-" : ""));
        EXPECT_EQ(texts, c.syllables) << c.line[0].text << " " << c.line[0].left << ".." << c.line[0].right;
        for (size_t i = 0; i + 1 < pieces.size(); ++i)
            if (pieces[i].word == pieces[i + 1].word) EXPECT_LE(pieces[i].right, pieces[i + 1].left);
    }
}

// A piece under no note close after a piece under a note is the rest of its word; a space's
// width apart, after a hyphen, before a piece with a note of its own, or with no letter or digit
// it stays apart.
TEST(TextInterpretationTest, APartedWordIsJoinedOntoItsNote) {
    const std::vector<std::pair<int32_t, int32_t>> notes = {{100, 130}, {300, 330}, {340, 380}};
    struct TCase {
        std::vector<TLyricPiece> line;
        std::vector<std::string> pieces;
    } const cases[] = {
        {{{"Verse", 60, 140, ' ', 0}, {"1A", 146, 180, ' ', 1}, {"la", 300, 330, ' ', 2}}, {"Verse1A", "la"}},
        {{{"Ver", 60, 120, ' ', 0}, {"se", 126, 150, '-', 1}, {"la", 300, 330, ' ', 2}}, {"Verse-", "la"}},
        {{{"b", 90, 110, ' ', 0}, {"c", 124, 140, ' ', 1}}, {"b", "c"}},                 // a space apart
        {{{"tra", 80, 140, '-', 0}, {"la", 146, 180, ' ', 1}}, {"tra-", "la"}},           // after a hyphen
        {{{"Verse", 60, 140, ' ', 0}, {"1A", 146, 180, ' ', 1}, {"1B", 186, 200, ' ', 2}}, {"Verse1A1B"}},
        {{{"la", 290, 320, ' ', 0}, {"ja", 326, 360, ' ', 1}}, {"la", "ja"}},             // its own note
        {{{"1.", 40, 60, ' ', 0}, {"Tra", 66, 140, ' ', 1}}, {"1.", "Tra"}},              // the first under no note
        {{{"la", 100, 130, ' ', 0}, {".", 134, 138, ' ', 1}}, {"la", "."}},
    };
    for (const TCase& c : cases) {
        std::vector<TLyricPiece> pieces = c.line;
        JoinPartedWords(pieces, notes, 8);
        std::vector<std::string> texts;
        for (const TLyricPiece& p : pieces) texts.push_back(p.text + (p.separator == '-' ? "-" : ""));
        EXPECT_EQ(texts, c.pieces) << c.line[0].text << " " << c.line[1].text;
        size_t words = 0;
        for (const TLyricPiece& p : pieces) words += p.words;
        EXPECT_EQ(words, c.line.size()) << c.line[0].text;
    }
}

// A list of verses before the first syllable goes on its text; a single verse's number, a list
// far off, under a note or before no sung piece stays apart.
TEST(TextInterpretationTest, AListOfVersesGoesOnTheFirstSyllable) {
    const std::vector<std::pair<int32_t, int32_t>> notes = {{100, 130}, {300, 330}};
    struct TCase {
        std::vector<TLyricPiece> line;
        std::vector<std::string> pieces;
    } const cases[] = {
        {{{"2.-4./5.", 20, 90, ' ', 0}, {"tra", 100, 130, '-', 1}, {"la", 300, 330, ' ', 2}},
         {"2.-4./5.\xA0tra", "la"}},
        {{{"6.,", 60, 85, ' ', 0}, {"7.TRA", 95, 140, ' ', 1}}, {"6.,\xA0" "7.TRA"}},
        {{{"2.", 60, 85, ' ', 0}, {"tra", 100, 130, ' ', 1}}, {"2.", "tra"}},          // one verse's number
        {{{"12.", 50, 85, ' ', 0}, {"tra", 100, 130, ' ', 1}}, {"12.", "tra"}},
        {{{"2.-4.", 0, 30, ' ', 0}, {"tra", 100, 130, ' ', 1}}, {"2.-4.", "tra"}},    // far off
        {{{"2.-4.", 105, 125, ' ', 0}, {"tra", 135, 160, ' ', 1}}, {"2.-4.", "tra"}}, // under a note
        {{{"2.-4.", 60, 85, ' ', 0}, {"tra", 160, 200, ' ', 1}}, {"2.-4.", "tra"}},   // tra under none
    };
    for (const TCase& c : cases) {
        std::vector<TLyricPiece> pieces = c.line;
        JoinVerseList(pieces, notes, 30);
        std::vector<std::string> texts;
        for (const TLyricPiece& p : pieces) texts.push_back(p.text);
        EXPECT_EQ(texts, c.pieces) << c.line[0].text << " " << c.line[0].left;
        EXPECT_EQ(pieces[0].word, 0u);
        EXPECT_EQ(pieces.back().word + pieces.back().words, c.line.size()) << c.line[0].text;
    }
}

TEST(TextInterpretationTest, LettersAndDigits) {
    EXPECT_TRUE(HasLetter("(a)"));
    EXPECT_FALSE(HasLetter("1897."));
    EXPECT_TRUE(HasLetterOrDigit("1897."));
    EXPECT_FALSE(HasLetterOrDigit("-.,"));
}

}  // namespace
