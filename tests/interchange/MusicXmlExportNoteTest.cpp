/*
 * Checks the text the MusicXML export writes for single notes and rests: pitch, duration, voice,
 * accidentals, ties, ornaments, articulations, beams, tuplets, slurs and lyrics. The tests place
 * stems in a TExportScore, hang lines, beams or tuplets on them, and export only after that. Notes
 * then cuts the text into its note elements in document order, so an index into the result follows
 * the order of the stems and, within a chord, the notes from the lowest up. Spanning objects are
 * created over a range of positions and told to refresh or rebuild their members before the
 * export, whereas beams are given their stems one by one.
 */
#include <gtest/gtest.h>

#include "score/symbols/notes/ArticulationSet.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/notes/TabulatureNoteChunk.h"
#include "score/symbols/notes/TabulatureStemChunk.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/spanners/All8ChunkData.h"
#include "score/symbols/text/LyricSyllable.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "score/symbols/spanners/TrillChunkData.h"
#include "fixtures/interchange/MusicXmlExportTestSupport.h"

namespace qvtest {
namespace {

using V = std::vector<std::string>;

// The note elements of the document, each from its start tag to its end tag.
std::vector<std::string> Notes(const std::string& text) {
    std::vector<std::string> notes;
    for (size_t at = text.find("\r\n\t\t\t<note>"); at != std::string::npos; at = text.find("\r\n\t\t\t<note>", at + 1)) {
        const size_t end = text.find("\r\n\t\t\t</note>", at);
        // The end tag with its line break and three tabs is 12 characters long. The leading line
        // break stays in each piece, so tests can compare a whole element or require a match at
        // position 0.
        notes.push_back(text.substr(at, end + 12 - at));
    }
    return notes;
}

TEST(MusicXmlExportNoteTest, WritesAChordAsNotesWithLyricsOnTheFirst) {
    TExportScore score;
    // Note positions are diatonic steps up from the bottom line of the treble staff: 0 is E4, 2 is
    // G4 and 4 is B4.
    CStemChunk* stem = score.Stem(0, 0, 0x1000, 0, 3, {0, 2, 4});
    stem->GetNoteAt(0)->SetAccidental(CNoteChunk::kSharp);
    // The parenthesis is a flag combined with the accidental in the same code, and it comes out as
    // the parentheses attribute.
    stem->GetNoteAt(1)->SetAccidental(CNoteChunk::kNatural | CNoteChunk::kParenthesized);
    // The dot makes the half last three quarters, 60 at 20 divisions to the quarter.
    stem->SetDots(1);
    // The lyric belongs to the event and not to one note, so it must appear once for the whole
    // chord. A syllable that ends a word with none before it is written as "single".
    stem->GetVerticalEvent()->SetLyric(CLyricSyllable("Sing", CLyricSyllable::kWordEnd, 0), 0);
    const std::vector<std::string> notes = Notes(score.Export());
    // ASSERT stops the test here if the count is wrong, because the lines below index into the
    // vector and would read past its end.
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0],
              "\r\n\t\t\t<note>"
              "\r\n\t\t\t\t<pitch>"
              "\r\n\t\t\t\t\t<step>E</step>"
              "\r\n\t\t\t\t\t<alter>1</alter>"
              "\r\n\t\t\t\t\t<octave>4</octave>"
              "\r\n\t\t\t\t</pitch>"
              "\r\n\t\t\t\t<duration>60</duration>"
              "\r\n\t\t\t\t<voice>1</voice>"
              "\r\n\t\t\t\t<type>half</type>"
              "\r\n\t\t\t\t<dot/>"
              "\r\n\t\t\t\t<accidental parentheses=\"no\">sharp</accidental>"
              "\r\n\t\t\t\t<stem>up</stem>"
              "\r\n\t\t\t\t<lyric number=\"1\">"
              "\r\n\t\t\t\t\t<syllabic>single</syllabic>"
              "\r\n\t\t\t\t\t<text>Sing</text>"
              "\r\n\t\t\t\t</lyric>"
              "\r\n\t\t\t</note>");
    // A match at position 0 shows that the chord mark is the first child, ahead of the pitch.
    EXPECT_EQ(notes[1].find("\r\n\t\t\t<note>\r\n\t\t\t\t<chord/>\r\n\t\t\t\t<pitch>"), 0u);
    EXPECT_NE(notes[1].find("<accidental parentheses=\"yes\">natural</accidental>"), std::string::npos);
    EXPECT_EQ(CountOf(notes[1] + notes[2], "<chord/>"), 2);
    EXPECT_EQ(CountOf(notes[1] + notes[2], "<lyric"), 0);
}

// The octave written is the one the note sounds in: an ottava line over the stem moves it. Breves and
// whole notes have no stem to write.
TEST(MusicXmlExportNoteTest, WritesTheSoundingOctaveAndTheStemOfEachNote) {
    // 0 marks a case without a line, so it must differ from both ottava kinds used in the table.
    constexpr int32_t kNoOttava = 0;
    // The stem is the same written G4 in each case. An alta line makes it 5, a bassa line makes it
    // 3, and the codes for whole note and breve give a stem of "none" with or without a line.
    const struct {
        int code;
        int32_t ottava;
        const char* octave;
        const char* stem;
    } cases[] = {
        {4, kNoOttava, "<octave>4</octave>", "<stem>up</stem>"},
        {4, CAll8ChunkData::kAlta, "<octave>5</octave>", "<stem>up</stem>"},
        {4, CAll8ChunkData::kBassa, "<octave>3</octave>", "<stem>up</stem>"},
        {2, kNoOttava, "<octave>4</octave>", "<stem>none</stem>"},
        {1, CAll8ChunkData::kAlta, "<octave>5</octave>", "<stem>none</stem>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << ", ottava " << c.ottava);
        TExportScore score;
        score.Stem(0, 0, 0x1000, 0, c.code, {2});  // G4
        if (c.ottava != kNoOttava) {
            // The line runs from 0x0800 to 0x2000 and so encloses the stem at 0x1000.
            CAll8ChunkData* line =
                CAll8ChunkData::CreateOttava(&score.direct, score.Measure(0), 0x0800, score.Measure(0), 0x2000, c.ottava);
            ASSERT_NE(line, nullptr);
            line->RefreshMembers();
        }
        const std::vector<std::string> notes = Notes(score.Export());
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_NE(notes[0].find("<step>G</step>"), std::string::npos) << notes[0];
        EXPECT_NE(notes[0].find(c.octave), std::string::npos) << notes[0];
        EXPECT_NE(notes[0].find(c.stem), std::string::npos) << notes[0];
    }
}

// A tablature chord writes the pitches its frets sound, sharps as alterations, no accidental mark,
// no instrument and no stem.
TEST(MusicXmlExportNoteTest, WritesTablatureNotesAtTheKeysTheirFretsSound) {
    TExportScore score;
    // The clef is changed and the lines are set before any tablature stem goes in.
    ASSERT_NE(score.Measure(0)->ChangeStartClefKind(&score.direct, CClefChunk::kTablature), nullptr);
    score.Measure(0)->SetLineCount(6);
    // static_cast checks nothing at run time; the code relies on this insertion yielding a
    // tablature stem.
    auto* stem = static_cast<CTabulatureStemChunk*>(
        CTabulatureStemChunk::InsertInVoice(&score.direct, score.Event(0, 0, 0x1000), 0, 4));
    // Open strings E3 A3 D4 G4 B4 E5 from the lowest: fret 3 on the lowest string, fret 1 on the third.
    for (const auto& [string, fret] : {std::pair{0, 3}, std::pair{2, 1}}) {
        CTabulatureNoteChunk* note = CTabulatureNoteChunk::InsertOnStem(&score.direct, stem, string);
        note->SetParamUndoable(&score.direct, CTabulatureNoteChunk::kParamFret, fret);
    }
    const std::vector<std::string> notes = Notes(score.Export());
    ASSERT_EQ(notes.size(), 2u);
    const char* const pitches[] = {
        "<pitch>\r\n\t\t\t\t\t<step>G</step>\r\n\t\t\t\t\t<octave>3</octave>\r\n\t\t\t\t</pitch>",
        "<pitch>\r\n\t\t\t\t\t<step>D</step>\r\n\t\t\t\t\t<alter>1</alter>\r\n\t\t\t\t\t<octave>4</octave>\r\n\t\t\t\t</pitch>",
    };
    for (size_t i = 0; i < notes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(notes[i].find(pitches[i]), std::string::npos) << notes[i];
        EXPECT_NE(notes[i].find("<stem>none</stem>"), std::string::npos) << notes[i];
        // The alteration belongs to the pitch alone: the second note has an alter of 1, yet no
        // accidental may be printed for it.
        EXPECT_EQ(notes[i].find("<accidental"), std::string::npos) << notes[i];
        EXPECT_EQ(notes[i].find("<instrument"), std::string::npos) << notes[i];
    }
    EXPECT_EQ(notes[1].find("\r\n\t\t\t<note>\r\n\t\t\t\t<chord/>"), 0u);
}

TEST(MusicXmlExportNoteTest, WritesGraceBeforeChordAndNoDuration) {
    TExportScore score;
    CStemChunk* grace = score.Stem(0, 0, 0x0800, 0, 5, {2, 4});
    // Grace is a property of the event, so it applies to both notes of the chord at once.
    grace->GetVerticalEvent()->SetGrace(true);
    score.Stem(0, 0, 0x2000, 0, 4, {2});
    const std::string text = score.Export();
    const std::vector<std::string> notes = Notes(text);
    ASSERT_EQ(notes.size(), 3u);
    // The second note of the grace chord shows the order the writer keeps: grace, then chord, then
    // pitch, and voice directly after pitch where a duration would otherwise stand.
    EXPECT_EQ(notes[1],
              "\r\n\t\t\t<note>"
              "\r\n\t\t\t\t<grace slash=\"yes\"/>"
              "\r\n\t\t\t\t<chord/>"
              "\r\n\t\t\t\t<pitch>"
              "\r\n\t\t\t\t\t<step>B</step>"
              "\r\n\t\t\t\t\t<octave>4</octave>"
              "\r\n\t\t\t\t</pitch>"
              "\r\n\t\t\t\t<voice>1</voice>"
              "\r\n\t\t\t\t<type>eighth</type>"
              "\r\n\t\t\t\t<stem>up</stem>"
              "\r\n\t\t\t</note>");
    // The grace chord takes no time: the quarter follows at once, the measure is then filled.
    EXPECT_EQ(ChildSequence(MeasureText(text, 1)),
              (V{"print", "attributes", "attributes", "note", "note", "note:20", "forward:60"}));
}

// Beamed grace notes are written unslashed; they take no time and carry their beam.
TEST(MusicXmlExportNoteTest, BeamedGraceNotesAreUnslashed) {
    TExportScore score;
    CStemChunk* a = score.Stem(0, 0, 0x0800, 0, 5, {2});
    CStemChunk* b = score.Stem(0, 0, 0x0C00, 0, 5, {3});
    for (CStemChunk* grace : {a, b}) grace->GetVerticalEvent()->SetGrace(true);
    CBeamChunkData* beam = CBeamChunkData::CreateInStaff(&score.direct, score.Staff(0));
    // The beam starts out empty and takes its stems in this order, which gives the first grace
    // note "begin" and the second "end".
    for (CStemChunk* stem : {a, b}) beam->AddStem(stem);
    score.Stem(0, 0, 0x2000, 0, 4, {4});
    const std::vector<std::string> notes = Notes(score.Export());
    ASSERT_EQ(notes.size(), 3u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(notes[i].find("\r\n\t\t\t<note>\r\n\t\t\t\t<grace slash=\"no\"/>"), 0u) << notes[i];
        EXPECT_EQ(CountOf(notes[i], "<duration>"), 0) << notes[i];
    }
    EXPECT_NE(notes[0].find("<beam number=\"1\">begin</beam>"), std::string::npos) << notes[0];
    EXPECT_NE(notes[1].find("<beam number=\"1\">end</beam>"), std::string::npos) << notes[1];
    EXPECT_EQ(CountOf(notes[2], "<grace"), 0);
}

TEST(MusicXmlExportNoteTest, NumbersTiesThatOverlap) {
    TExportScore score(1, 2);
    // Two notes are tied over the barline from one chord to the next, so both ties are open at the
    // same time and need different numbers to be told apart.
    CStemChunk* last = score.Stem(0, 0, 0x6000, 0, 4, {0, 4});
    CStemChunk* next = score.Stem(1, 0, 0x1000, 0, 4, {0, 4});
    last->GetNoteAt(0)->TieToDefaultCurve(&score.direct, next->GetNoteAt(0), false);
    last->GetNoteAt(1)->TieToDefaultCurve(&score.direct, next->GetNoteAt(1), false);
    const std::vector<std::string> notes = Notes(score.Export());
    ASSERT_EQ(notes.size(), 4u);
    // MusicXML has two elements here: tie is for the sound and has no number, while tied is for
    // the drawn curve and carries the number.
    EXPECT_NE(notes[0].find("<tie type=\"start\"/>"), std::string::npos) << notes[0];
    EXPECT_NE(notes[0].find("\r\n\t\t\t\t<notations>"
                            "\r\n\t\t\t\t\t<tied type=\"start\" number=\"1\" orientation=\"under\"/>"
                            "\r\n\t\t\t\t</notations>"),
              std::string::npos) << notes[0];
    EXPECT_NE(notes[1].find("<tied type=\"start\" number=\"2\""), std::string::npos);
    EXPECT_NE(notes[2].find("<tie type=\"stop\"/>"), std::string::npos);
    // Each stop repeats the number of its own start, the lower note's tie 1 and the upper note's
    // tie 2.
    EXPECT_NE(notes[2].find("<tied type=\"stop\" number=\"1\""), std::string::npos);
    EXPECT_NE(notes[3].find("<tied type=\"stop\" number=\"2\""), std::string::npos);
}

TEST(MusicXmlExportNoteTest, WritesTrillsWithWavyLines) {
    struct TCase {
        int stems;
        V marks;  // per stem: the ornaments written
    };
    // The first stem carries the trill mark and the start of the wavy line, stems between carry
    // "continue" and the last carries "stop". A trill over one stem has nothing to extend to and
    // gets the mark alone.
    const TCase cases[] = {
        {3, {"<trill-mark/>|<wavy-line type=\"start\" number=\"1\"/>", "<wavy-line type=\"continue\" number=\"1\"/>",
             "<wavy-line type=\"stop\" number=\"1\"/>"}},
        {1, {"<trill-mark/>|"}},
    };
    for (const TCase& c : cases) {
        TExportScore score;
        for (int i = 0; i < c.stems; ++i) score.Stem(0, 0, 0x1000 + i * 0x2000, 0, 4, {2});
        // The end moves with the number of stems so that it lies just past the last one. For three
        // stems at 0x1000, 0x3000 and 0x5000 it is 0x1800 + 0x4000 = 0x5800; for one stem it is
        // 0x1800.
        CTrillChunkData* trill = CTrillChunkData::CreateTrill(&score.direct, score.Measure(0), 0x0800, score.Measure(0),
                                                              0x1800 + (c.stems - 1) * 0x2000);
        ASSERT_NE(trill, nullptr);
        trill->RefreshMembers();
        // The line must have picked up exactly the stems placed, otherwise the expected marks
        // below would not apply.
        ASSERT_EQ(trill->GetMembers().Count(), c.stems);
        const std::vector<std::string> notes = Notes(score.Export());
        for (int i = 0; i < c.stems; ++i) {
            std::string marks;
            const std::string& note = notes[size_t(i)];
            // The marks found are joined into one string for comparison, each tag copied up to its
            // '>'. A bar follows the trill mark only when the mark is present, so a middle stem
            // yields the wavy line alone.
            for (const char* mark : {"<trill-mark/>", "<wavy-line "}) {
                const size_t at = note.find(mark);
                if (at != std::string::npos) marks += note.substr(at, note.find('>', at) + 1 - at);
                if (std::string(mark) == "<trill-mark/>") marks += at != std::string::npos ? "|" : "";
            }
            EXPECT_EQ(marks, c.marks[size_t(i)]) << c.stems << " " << i;
        }
    }
}

TEST(MusicXmlExportNoteTest, WritesArticulationsByPlacementAndARestFermata) {
    using A = CArticulationSet;
    struct TCase {
        A::Index index;
        int value;
        std::string element;
    };
    // For staccato and the accents a value of 1 is written below and -1 above. The sign alone does
    // not decide the side, since the tenuto's -2 is written below.
    const TCase cases[] = {
        {A::kStaccato, 1, "<staccato placement=\"below\"/>"},
        {A::kStaccato, -1, "<staccato placement=\"above\"/>"},
        {A::kTenuto, -2, "<tenuto placement=\"below\"/>"},
        {A::kAccent, -1, "<accent placement=\"above\"/>"},
        {A::kSoftAccent, 1, "<strong-accent placement=\"below\"/>"},
    };
    for (const TCase& c : cases) {
        TExportScore score;
        CStemChunk* stem = score.Stem(0, 0, 0x1000, 0, 4, {2});
        // This is a local object, so the change reaches the stem only when the set is handed back
        // with SetArticulations.
        CArticulationSet set = stem->GetArticulations();
        set.Set(c.index, c.value);
        stem->SetArticulations(set);
        // The run goes from the opening to the closing notations tag, so the note may hold no
        // other articulation or notation.
        EXPECT_NE(score.Export().find("\r\n\t\t\t\t<notations>"
                                      "\r\n\t\t\t\t\t<articulations>"
                                      "\r\n\t\t\t\t\t\t" + c.element +
                                      "\r\n\t\t\t\t\t</articulations>"
                                      "\r\n\t\t\t\t</notations>"),
                  std::string::npos)
            << c.element;
    }
    TExportScore score;
    // A rest takes a fermata too, and the value -1 is written as "upright".
    score.Rest(0, 0, 0x1000, 0, 4)->SetFermata(-1);
    EXPECT_NE(score.Export().find("\r\n\t\t\t\t<rest/>"
                                  "\r\n\t\t\t\t<duration>10</duration>"
                                  "\r\n\t\t\t\t<voice>1</voice>"
                                  "\r\n\t\t\t\t<type>quarter</type>"
                                  "\r\n\t\t\t\t<notations>"
                                  "\r\n\t\t\t\t\t<fermata type=\"upright\"/>"
                                  "\r\n\t\t\t\t</notations>"),
              std::string::npos);
}

TEST(MusicXmlExportNoteTest, WritesBeamsTupletsAndSlurs) {
    TExportScore score;
    // The middle stem is a sixteenth between two eighths, so one group exercises both the shared
    // beam and a beam level that belongs to a single stem.
    CStemChunk* a = score.Stem(0, 0, 0x1000, 0, 5, {2});
    CStemChunk* b = score.Stem(0, 0, 0x2000, 0, 6, {3});
    CStemChunk* c = score.Stem(0, 0, 0x3000, 0, 5, {4});
    CBeamChunkData* beam = CBeamChunkData::CreateInStaff(&score.direct, score.Staff(0));
    for (CStemChunk* stem : {a, b, c}) beam->AddStem(stem);
    // The tuplet and the slur below both run from 0x0800 to 0x3800, enclosing the three stems at
    // 0x1000, 0x2000 and 0x3000.
    CTupletChunkData* tuplet = CTupletChunkData::CreateTuplet(&score.direct, score.Measure(0), 0x0800, score.Measure(0), 0x3800);
    ASSERT_NE(tuplet, nullptr);
    tuplet->SetRatio(3, 2, "3");
    tuplet->RebuildMembers();
    CSlurChunkData* slur = CSlurChunkData::CreateSlur(&score.direct, score.Measure(0), 0x0800, score.Measure(0), 0x3800);
    ASSERT_NE(slur, nullptr);
    slur->RefreshMembers();
    const std::string text = score.Export();
    const std::vector<std::string> notes = Notes(text);
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_NE(text.find("<divisions>120</divisions>"), std::string::npos);
    // At 120 divisions a plain eighth is 60, and three in the time of two makes it 60 x 2 / 3 =
    // 40. The sixteenth becomes 30 x 2 / 3 = 20, so the lengths stay whole numbers.
    EXPECT_NE(notes[0].find("\r\n\t\t\t\t<duration>40</duration>"), std::string::npos);
    EXPECT_NE(notes[0].find("\r\n\t\t\t\t<time-modification>"
                            "\r\n\t\t\t\t\t<actual-notes>3</actual-notes>"
                            "\r\n\t\t\t\t\t<normal-notes>2</normal-notes>"
                            "\r\n\t\t\t\t</time-modification>"),
              std::string::npos);
    // The slur is written before the tuplet although the tuplet was created first, so the order
    // comes from the writer and not from the score.
    EXPECT_NE(notes[0].find("<beam number=\"1\">begin</beam>\r\n\t\t\t\t<notations>"
                            "\r\n\t\t\t\t\t<slur type=\"start\" number=\"1\"></slur>"
                            "\r\n\t\t\t\t\t<tuplet type=\"start\" number=\"1\"></tuplet>"),
              std::string::npos)
        << notes[0];
    // The first level runs on through the sixteenth. The second level has no neighbour to join on
    // either side, so it becomes a hook.
    EXPECT_NE(notes[1].find("<beam number=\"1\">continue</beam>\r\n\t\t\t\t<beam number=\"2\">forward hook</beam>"),
              std::string::npos)
        << notes[1];
    EXPECT_NE(notes[2].find("<beam number=\"1\">end</beam>"), std::string::npos);
    EXPECT_NE(notes[2].find("<slur type=\"stop\" number=\"1\"></slur>"), std::string::npos);
    EXPECT_NE(notes[2].find("<tuplet type=\"stop\" number=\"1\"></tuplet>"), std::string::npos);
}

// A beam keeps the voice of the staff it starts on; a later document of the same writer takes the
// beam as it is then, not as the writer met it before.
TEST(MusicXmlExportNoteTest, ABeamTakesItsVoiceAfreshInEachDocumentOfOneWriter) {
    TExportScore score(2);
    score.GrandStaff(0, 1);
    // The first stem is on the upper staff and the other two are on the lower, so the beam starts
    // on the upper staff and crosses over.
    CStemChunk* a = score.Stem(0, 0, 0x1000, 0, 5, {2});
    CStemChunk* b = score.Stem(0, 1, 0x2000, 0, 5, {2});
    CStemChunk* c = score.Stem(0, 1, 0x3000, 0, 5, {2});
    CBeamChunkData* beam = CBeamChunkData::CreateInStaff(&score.direct, score.Staff(0));
    for (CStemChunk* stem : {a, b, c}) beam->AddStem(stem);
    // The writer is made by hand, without Export, because the test needs one writer to build two
    // documents.
    CMusicXmlWriter writer(score.Score(), "unused.xml");
    // The last check compares whole documents, so the encoding date set here has to agree with the
    // one in the text from Export.
    writer.SetEncodingDate("2026-01-02");
    // Each call builds into a new text writer, hands the full text back through its parameter and
    // returns the voice of each note. The 7 skips the length of the opening voice tag.
    const auto voices = [&writer](std::string& text) {
        CXmlTextWriter xml;
        writer.BuildDocument(0, xml);
        text = xml.GetBytes();
        V found;
        for (const std::string& note : Notes(text)) {
            const size_t at = note.find("<voice>") + 7;
            found.push_back(note.substr(at, note.find('<', at) - at));
        }
        return found;
    };
    std::string text;
    // All three stems take voice 1 from the staff where the beam starts, including the two on the
    // lower staff.
    EXPECT_EQ(voices(text), (V{"1", "1", "1"}));
    // Without its first stem the beam starts on the lower staff, whose voices are numbered from 5.
    // The detached stem stays on the upper staff and keeps voice 1.
    beam->DetachStem(a);
    EXPECT_EQ(voices(text), (V{"1", "5", "5"}));
    // The reused writer must give the same text as a separate export of the same score, so nothing
    // from its first document may linger.
    EXPECT_EQ(text, score.Export());
}

TEST(MusicXmlExportNoteTest, WritesHyphenatedLyricsAndExtenders) {
    TExportScore score;
    // Each pair is a syllable and the character that ends it: a hyphen carries the word on, a
    // space closes it. The underscore stands for a held note rather than for a text of its own.
    const char* syllables[][2] = {{"Hal", "-"}, {"le", "-"}, {"lu", " "}, {"_", " "}, {"jah", " "}};
    for (int i = 0; i < 5; ++i) {
        CStemChunk* stem = score.Stem(0, 0, 0x0800 + i * 0x1000, 0, 6, {2});
        stem->GetVerticalEvent()->SetLyric(CLyricSyllable(syllables[i][0], syllables[i][1][0], 0), 0);
    }
    const std::vector<std::string> notes = Notes(score.Export());
    ASSERT_EQ(notes.size(), 5u);
    // Returns the lyric element from its start to the end of its closing tag, which is 8
    // characters long, or an empty string when the note has none.
    const auto lyric = [](const std::string& note) {
        const size_t at = note.find("<lyric");
        return at == std::string::npos ? std::string() : note.substr(at, note.find("</lyric>") + 8 - at);
    };
    EXPECT_EQ(lyric(notes[0]),
              "<lyric number=\"1\">\r\n\t\t\t\t\t<syllabic>begin</syllabic>\r\n\t\t\t\t\t<text>Hal</text>\r\n\t\t\t\t</lyric>");
    EXPECT_NE(lyric(notes[1]).find("<syllabic>middle</syllabic>"), std::string::npos);
    // The underscore on the next note shows up here, as an extend on the syllable being held, and
    // that next note writes no lyric.
    EXPECT_EQ(lyric(notes[2]),
              "<lyric number=\"1\">\r\n\t\t\t\t\t<syllabic>end</syllabic>\r\n\t\t\t\t\t<text>lu</text>"
              "\r\n\t\t\t\t\t<extend/>\r\n\t\t\t\t</lyric>");
    EXPECT_EQ(lyric(notes[3]), "");
    // The word before it was closed by a space, so this syllable stands alone and is "single" and
    // not "end".
    EXPECT_NE(lyric(notes[4]).find("<syllabic>single</syllabic>"), std::string::npos);
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// Durations of the element name in the document, in order.
std::vector<int64_t> Durations(const std::string& text, const std::string& element) {
    std::vector<int64_t> values;
    // The closing bracket is part of the match, so a search for "note" does not stop at
    // "notations".
    const std::string open = "<" + element + ">";
    for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
        // The first duration after the start tag is taken, even if it lies in a later element.
        // Each element searched for must therefore have a duration of its own, which a grace note
        // does not.
        const size_t d = text.find("<duration>", at);
        // The 10 skips the opening duration tag, and stoll stops at the closing one.
        values.push_back(std::stoll(text.substr(d + 10)));
    }
    return values;
}

TEST(MusicXmlExportNoteTest, TupletsWhoseCommonMultipleExceeds32BitsGiveValidDurations) {
    // 3 x 5 x ... x 29 is above 2^31, 3 x 5 x ... x 53 above 2^63: the divisions are capped and
    // every measure still adds up.
    const std::vector<std::vector<int>> countLists = {{3, 5, 7, 11, 13, 17, 19, 23, 29},
                                                      {3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53}};
    for (const std::vector<int>& counts : countLists) {
        SCOPED_TRACE(counts.size());
        const int tupletMeasures = int(counts.size());
        // One measure more than there are tuplets, so that the last measure stays plain and can be
        // checked exactly.
        TExportScore score(1, tupletMeasures + 1);
        for (int c = 0; c < tupletMeasures; ++c) {
            score.Stem(c, 0, 0x1000, 0, 3, {2});
            score.Stem(c, 0, 0x5000, 0, 3, {4});
            CTupletChunkData* tuplet =
                CTupletChunkData::CreateTuplet(&score.direct, score.Measure(c), 0x0800, score.Measure(c), 0x5800);
            ASSERT_NE(tuplet, nullptr);
            // Each measure has a different prime count against 2, so the common multiple grows
            // with every measure.
            tuplet->SetRatio(counts[size_t(c)], 2, std::to_string(counts[size_t(c)]));
            tuplet->RebuildMembers();
        }
        score.Stem(tupletMeasures, 0, 0x1000, 0, 3, {2});
        score.Stem(tupletMeasures, 0, 0x5000, 0, 3, {4});
        const std::string text = score.Export();
        const int64_t divisions = std::stoll(text.substr(text.find("<divisions>") + 11));
        // Both lists must end at the cap, whether their product passes 32 bits or 64.
        EXPECT_EQ(divisions, CMusicXmlWriter::kMaxDivisions);
        // Even 4 x 255 = 1020 quarters at the cap must fit in a signed 32-bit number, which holds
        // the cap to 2105376 at most.
        EXPECT_LE(divisions * 4 * 255, int64_t(INT32_MAX));
        for (int64_t d : Durations(text, "note")) {
            // Capped divisions cannot represent each tuplet length exactly. Whatever the rounding,
            // a note must still get a positive length.
            EXPECT_GE(d, 1);
            EXPECT_LE(d, int64_t(INT32_MAX));
        }
        // The plain measure: two half notes filling it exactly.
        const std::string last = MeasureText(text, tupletMeasures + 1);
        EXPECT_EQ(Durations(last, "note"), (std::vector<int64_t>{2 * divisions, 2 * divisions}));
        // The two halves add up to four quarters, so neither a forward to fill the measure nor a
        // backup may appear.
        EXPECT_EQ(CountOf(last, "<forward>") + CountOf(last, "<backup>"), 0);
    }
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

TEST(MusicXmlExportNoteTest, AnAccidentalCodeWithoutAValueWritesNoAccidental) {
    // An accidental element must hold a value; codes the export does not know write none.
    for (uint8_t code : {uint8_t(16), uint8_t(64), uint8_t(CNoteChunk::kParenthesized), uint8_t(255)}) {
        SCOPED_TRACE(int(code));
        TExportScore score;
        // The codes include the parenthesis flag with no accidental beside it, and 255, in which
        // that flag is set along with all the other bits.
        score.Stem(0, 0, 0x1000, 0, 3, {0})->GetNoteAt(0)->SetAccidental(code);
        const std::vector<std::string> notes = Notes(score.Export());
        ASSERT_EQ(notes.size(), 1u);
        // The tag is counted without its closing bracket, so an element with a parentheses
        // attribute would be found as well.
        EXPECT_EQ(CountOf(notes[0], "<accidental"), 0);
    }
}

}  // namespace
}  // namespace qvtest
