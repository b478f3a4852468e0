#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/Quavertine4Doc.h"
#include "app/shell/Quavertine4App.h"
#include "platform/core/Files.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TestPaths.h"

namespace {

using qvtest::AppTest;

// One channel message of a Standard MIDI File: its tick, status nibble, channel and first data byte.
struct TMessage {
    int tick;
    int kind;
    int channel;
    int data;
};

// The channel messages of every track of a Standard MIDI File, read by hand.
std::vector<TMessage> ReadMessages(const std::string& path) {
    std::vector<uint8_t> bytes;
    qv::ReadWholeFile(path, bytes);
    std::vector<TMessage> messages;
    size_t at = 14;
    while (at + 8 <= bytes.size()) {
        const size_t length = size_t(bytes[at + 4]) << 24 | size_t(bytes[at + 5]) << 16 | size_t(bytes[at + 6]) << 8 | bytes[at + 7];
        size_t p = at + 8;
        const size_t end = std::min(bytes.size(), p + length);
        int tick = 0;
        int running = 0;
        while (p < end) {
            int delta = 0;
            while (p < end && (bytes[p] & 0x80) != 0) delta = delta << 7 | (bytes[p++] & 0x7F);
            if (p < end) delta = delta << 7 | bytes[p++];
            tick += delta;
            if (p >= end) break;
            int status = bytes[p];
            if (status & 0x80) ++p; else status = running;
            if (status == 0xFF) {
                p += 1;
                int size = 0;
                while (p < end && (bytes[p] & 0x80) != 0) size = size << 7 | (bytes[p++] & 0x7F);
                if (p < end) size = size << 7 | bytes[p++];
                p += size_t(size);
                continue;
            }
            running = status;
            const int kind = status & 0xF0;
            const int data = p < end ? bytes[p] : -1;
            p += kind == 0xC0 || kind == 0xD0 ? 1 : 2;
            if (kind == 0x90 && p - 1 < end && bytes[p - 1] == 0) continue;  // a note-off
            messages.push_back({tick, kind, status & 0x0F, data});
        }
        at = at + 8 + length;
    }
    return messages;
}

// (channel, key) of every note-on.
std::multiset<std::pair<int, int>> NotesOf(const std::vector<TMessage>& messages) {
    std::multiset<std::pair<int, int>> notes;
    for (const TMessage& m : messages) {
        if (m.kind == 0x90) notes.insert({m.channel, m.data});
    }
    return notes;
}

// (channel, program) of every program change.
std::set<std::pair<int, int>> ProgramsOf(const std::vector<TMessage>& messages) {
    std::set<std::pair<int, int>> programs;
    for (const TMessage& m : messages) {
        if (m.kind == 0xC0) programs.insert({m.channel, m.data});
    }
    return programs;
}

// A part: its id, the attributes of its first measure and its measures of 4/4.
std::string Part(const std::string& id, const std::string& attributes,
                 const std::vector<std::string>& measures) {
    std::string text = "<part id=\"" + id + "\">";
    for (size_t m = 0; m < measures.size(); ++m) {
        text += "<measure number=\"" + std::to_string(m + 1) + "\">";
        if (m == 0) text += "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time>" + attributes + "</attributes>";
        text += measures[m] + "</measure>";
    }
    return text + "</part>";
}

// The part list's entry: a MIDI instrument with the channel and program (1-based as MusicXML
// writes them) when the channel is not 0.
std::string ScorePart(const std::string& id, int channel, int program) {
    std::string text = "<score-part id=\"" + id + "\"><part-name>" + id + "</part-name><score-instrument id=\"" + id +
                       "-I1\"><instrument-name>" + id + "</instrument-name></score-instrument>";
    if (channel > 0) {
        text += "<midi-instrument id=\"" + id + "-I1\"><midi-channel>" + std::to_string(channel) + "</midi-channel>";
        if (program > 0) text += "<midi-program>" + std::to_string(program) + "</midi-program>";
        text += "</midi-instrument>";
    }
    return text + "</score-part>";
}

std::string Note(const char* step, int octave, int alter = 0) {
    std::string text = std::string("<note><pitch><step>") + step + "</step>";
    if (alter != 0) text += "<alter>" + std::to_string(alter) + "</alter>";
    return text + "<octave>" + std::to_string(octave) + "</octave></pitch><duration>4</duration><type>whole</type></note>";
}

std::string Score(const std::string& partList, const std::string& parts) {
    return "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><part-list>" + partList + "</part-list>" + parts +
           "</score-partwise>";
}

class MusicXmlSoundTest : public AppTest {
protected:
    // The file written, opened as a score and saved as a MIDI file of format 1; its messages.
    std::vector<TMessage> SaveAsMidi(const std::string& xml) {
        const std::string in = (m_dir / "in" / "Score.xml").string();
        std::filesystem::create_directories(m_dir / "in");
        std::ofstream(in) << xml;
        const std::string out = (m_dir / "in" / "Score.mid").string();
        std::filesystem::remove(out);
        EXPECT_EQ(m_app->SaveScoreFileAsMidi(in, out), 1);
        return ReadMessages(out);
    }
};

// Each part plays on its own channel with its own program, set before its first note.
TEST_F(MusicXmlSoundTest, PartsPlayOnTheirChannelsWithTheirPrograms) {
    ASSERT_TRUE(Start());
    const std::string clef = "<clef><sign>G</sign><line>2</line></clef>";
    const auto messages = SaveAsMidi(Score(ScorePart("P1", 1, 41) + ScorePart("P2", 3, 72),
                                           Part("P1", clef, {Note("C", 5)}) + Part("P2", clef, {Note("E", 4)})));
    EXPECT_EQ(NotesOf(messages), (std::multiset<std::pair<int, int>>{{0, 72}, {2, 64}}));
    EXPECT_EQ(ProgramsOf(messages), (std::set<std::pair<int, int>>{{0, 40}, {2, 71}}));
    for (const TMessage& note : messages) {
        if (note.kind != 0x90) continue;
        bool before = false;
        for (const TMessage& m : messages) before |= m.kind == 0xC0 && m.channel == note.channel && m.tick <= note.tick;
        EXPECT_TRUE(before) << note.channel;
    }
}

// A part for which the file names no channel plays on one of its own, the first that no part
// names, leaving out the drum channel: P1 and P3 name instruments without channels, P2 names
// channel 3 and P4 no instrument at all; P5, braced with P4 as one instrument's staves, shares its
// channel; the unpitched part stays on the drum channel.
TEST_F(MusicXmlSoundTest, PartsWithoutAChannelPlayOnChannelsOfTheirOwn) {
    ASSERT_TRUE(Start());
    const std::string clef = "<clef><sign>G</sign><line>2</line></clef>";
    const std::string bare = "<part-group number=\"1\" type=\"start\"><group-symbol>brace</group-symbol></part-group>"
                             "<score-part id=\"P4\"><part-name>P4</part-name></score-part>" + ScorePart("P5", 0, 0) +
                             "<part-group number=\"1\" type=\"stop\"/>";
    const std::string drums = "<score-part id=\"D\"><part-name>Drums</part-name></score-part>";
    const std::string beat = "<note><unpitched><display-step>C</display-step><display-octave>5</display-octave></unpitched>"
                             "<duration>4</duration><type>whole</type></note>";
    const auto messages = SaveAsMidi(
        Score(ScorePart("P1", 0, 0) + ScorePart("P2", 3, 0) + ScorePart("P3", 0, 0) + bare + drums,
              Part("P1", clef, {Note("C", 5)}) + Part("P2", clef, {Note("D", 5)}) + Part("P3", clef, {Note("E", 5)}) +
                  Part("P4", clef, {Note("F", 5)}) + Part("P5", clef, {Note("A", 4)}) +
                  Part("D", "<clef><sign>percussion</sign></clef>", {beat})));
    std::multiset<std::pair<int, int>> pitched;
    int drumNotes = 0;
    for (const auto& [channel, key] : NotesOf(messages)) {
        if (channel == 9) ++drumNotes;
        else pitched.insert({channel, key});
    }
    EXPECT_EQ(pitched, (std::multiset<std::pair<int, int>>{{0, 72}, {2, 74}, {1, 76}, {3, 77}, {3, 69}}));
    EXPECT_EQ(drumNotes, 1);
}

// Unpitched notes under a percussion clef play on the drum channel (10) with their instrument's
// key.
TEST_F(MusicXmlSoundTest, PercussionPlaysOnTheDrumChannel) {
    ASSERT_TRUE(Start());
    const std::string drums =
        "<score-part id=\"D\"><part-name>Drums</part-name><score-instrument id=\"D-I38\"><instrument-name>Snare</instrument-name>"
        "</score-instrument><midi-instrument id=\"D-I38\"><midi-channel>10</midi-channel><midi-unpitched>39</midi-unpitched>"
        "</midi-instrument></score-part>";
    const std::string snare = "<note><unpitched><display-step>C</display-step><display-octave>5</display-octave></unpitched>"
                              "<duration>4</duration><instrument id=\"D-I38\"/><type>whole</type></note>";
    const auto messages =
        SaveAsMidi(Score(ScorePart("P1", 1, 1) + drums,
                         Part("P1", "<clef><sign>G</sign><line>2</line></clef>", {Note("G", 4)}) +
                             Part("D", "<clef><sign>percussion</sign></clef>", {snare})));
    EXPECT_EQ(NotesOf(messages), (std::multiset<std::pair<int, int>>{{0, 67}, {9, 38}}));
    // The drum channel keeps the standard kit.
    EXPECT_EQ(ProgramsOf(messages), (std::set<std::pair<int, int>>{{0, 0}, {9, 0}}));
}

// The texts of the track name events of a Standard MIDI File, in file order.
std::vector<std::string> TrackNamesOf(const std::string& path) {
    std::vector<uint8_t> bytes;
    qv::ReadWholeFile(path, bytes);
    std::vector<std::string> names;
    for (size_t p = 0; p + 3 < bytes.size(); ++p) {
        if (bytes[p] != 0xFF || bytes[p + 1] != 0x03 || bytes[p + 2] >= 0x80) continue;
        const size_t length = bytes[p + 2];
        if (p + 3 + length <= bytes.size()) names.emplace_back(bytes.begin() + long(p + 3), bytes.begin() + long(p + 3 + length));
    }
    return names;
}

// Every part names its MIDI track, with the name it shows or the one the file hides.
TEST_F(MusicXmlSoundTest, PartNamesNameTheirMidiTracks) {
    ASSERT_TRUE(Start());
    const std::string clef = "<clef><sign>G</sign><line>2</line></clef>";
    const std::string hidden = "<score-part id=\"P2\"><part-name print-object=\"no\">Viola</part-name></score-part>";
    SaveAsMidi(Score(ScorePart("P1", 1, 41) + hidden, Part("P1", clef, {Note("C", 5)}) + Part("P2", clef, {Note("E", 4)})));
    const auto names = TrackNamesOf((m_dir / "in" / "Score.mid").string());
    EXPECT_NE(std::find(names.begin(), names.end(), "P1"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Viola"), names.end());
    // Saved in the program's own format and opened again, the hidden name still names the track.
    auto* document = dynamic_cast<CQuavertine4Doc*>(m_app->OpenDocumentFile((m_dir / "in" / "Score.xml").string()));
    ASSERT_NE(document, nullptr);
    const std::string enf = (m_dir / "in" / "Score.enf").string();
    ASSERT_TRUE(document->SaveByType(enf, CQuavertine4Doc::kSaveEnf, false));
    document->OnCloseDocument();
    const std::string again = (m_dir / "in" / "Again.mid").string();
    ASSERT_EQ(m_app->SaveScoreFileAsMidi(enf, again), 1);
    const auto reopened = TrackNamesOf(again);
    EXPECT_NE(std::find(reopened.begin(), reopened.end(), "Viola"), reopened.end());
}

// A pitch written under a percussion clef on a pitched part sounds as written, on the part's
// channel, whatever line it is drawn on.
TEST_F(MusicXmlSoundTest, APitchUnderAPercussionClefSoundsAsWritten) {
    ASSERT_TRUE(Start());
    const std::string percussion = "<attributes><clef><sign>percussion</sign></clef></attributes>";
    const auto messages = SaveAsMidi(Score(ScorePart("P1", 1, 1), Part("P1", "<clef><sign>G</sign><line>2</line></clef>",
                                                                       {Note("G", 4), percussion + Note("C", 4),
                                                                        Note("D", 5, 1), Note("C", 4)})));
    EXPECT_EQ(NotesOf(messages), (std::multiset<std::pair<int, int>>{{0, 67}, {0, 60}, {0, 75}, {0, 60}}));
}

// A transposing part sounds at concert pitch: chromatic steps and octave changes, on every staff
// of the part.
TEST_F(MusicXmlSoundTest, TransposingPartsSoundAtConcertPitch) {
    ASSERT_TRUE(Start());
    const struct {
        const char* transpose;
        int sounding;  // of a written D5 (74)
    } cases[] = {
        {"<transpose><diatonic>-1</diatonic><chromatic>-2</chromatic></transpose>", 72},                         // B-flat clarinet
        {"<transpose><diatonic>-1</diatonic><chromatic>-2</chromatic><octave-change>-1</octave-change></transpose>", 60},  // tenor sax
        {"<transpose><chromatic>0</chromatic><octave-change>-1</octave-change></transpose>", 62},                 // guitar
        {"<transpose><diatonic>5</diatonic><chromatic>9</chromatic></transpose>", 83},                            // up a sixth
    };
    for (const auto& c : cases) {
        const auto messages = SaveAsMidi(Score(ScorePart("P1", 2, 72),
                                               Part("P1", std::string("<clef><sign>G</sign><line>2</line></clef>") + c.transpose,
                                                    {Note("D", 5), Note("D", 5)})));
        EXPECT_EQ(NotesOf(messages), (std::multiset<std::pair<int, int>>{{1, c.sounding}, {1, c.sounding}})) << c.transpose;
    }
    // Both staves of a piano-like part in B-flat.
    const std::string two = "<staves>2</staves><clef number=\"1\"><sign>G</sign><line>2</line></clef>"
                            "<clef number=\"2\"><sign>F</sign><line>4</line></clef>"
                            "<transpose><diatonic>-1</diatonic><chromatic>-2</chromatic></transpose>";
    const std::string notes = "<note><pitch><step>D</step><octave>5</octave></pitch><duration>4</duration><voice>1</voice>"
                              "<type>whole</type><staff>1</staff></note><backup><duration>4</duration></backup>"
                              "<note><pitch><step>D</step><octave>3</octave></pitch><duration>4</duration><voice>5</voice>"
                              "<type>whole</type><staff>2</staff></note>";
    const auto messages = SaveAsMidi(Score(ScorePart("P1", 1, 1), Part("P1", two, {notes})));
    EXPECT_EQ(NotesOf(messages), (std::multiset<std::pair<int, int>>{{0, 72}, {0, 48}}));
}

// A glissando plays every semitone between its notes; a one-note tremolo repeats its note.
TEST_F(MusicXmlSoundTest, GlissandosAndTremolosSoundAsWritten) {
    ASSERT_TRUE(Start());
    const std::string clef = "<clef><sign>G</sign><line>2</line></clef>";
    const auto half = [](const char* step, const std::string& notations) {
        return std::string("<note><pitch><step>") + step + "</step><octave>5</octave></pitch><duration>2</duration>"
               "<type>half</type><notations>" + notations + "</notations></note>";
    };
    const auto gliss = SaveAsMidi(Score(ScorePart("P1", 1, 1),
                                        Part("P1", clef, {half("C", "<glissando type=\"start\"/>") +
                                                          half("E", "<glissando type=\"stop\"/>")})));
    EXPECT_EQ(NotesOf(gliss), (std::multiset<std::pair<int, int>>{{0, 72}, {0, 73}, {0, 74}, {0, 75}, {0, 76}}));
    // Two strokes on a half note: eight sixteenths.
    const auto tremolo = SaveAsMidi(Score(ScorePart("P1", 1, 1),
                                          Part("P1", clef, {half("G", "<ornaments><tremolo>2</tremolo></ornaments>") +
                                                            half("G", "")})));
    EXPECT_EQ(NotesOf(tremolo).count({0, 79}), 9u);
}

// A trill alternates its note with the note above in thirty-second notes over every note it
// covers, as the columns are spaced: a trill sign alone covers its own note, a wavy line every
// note up to its stop.
TEST_F(MusicXmlSoundTest, TrillsAlternateOverTheNotesTheyCover) {
    ASSERT_TRUE(Start());
    const std::string clef = "<clef><sign>G</sign><line>2</line></clef>";
    const auto quarter = [](const std::string& ornaments) {
        return "<note><pitch><step>B</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type>" +
               (ornaments.empty() ? std::string() : "<notations><ornaments>" + ornaments + "</ornaments></notations>") +
               "</note>";
    };
    const std::string start = "<trill-mark/><wavy-line number=\"1\" type=\"start\"/>";
    const std::string stop = "<wavy-line number=\"1\" type=\"stop\"/>";
    const struct {
        const char* name;
        std::string measure;
        size_t b4;  // B4 struck
        size_t c5;  // C5 struck
    } cases[] = {
        {"a sign on the first note", quarter("<trill-mark/>") + quarter("") + quarter("") + quarter(""), 7, 4},
        {"a wavy line over two notes", quarter(start) + quarter(stop) + quarter("") + quarter(""), 10, 8},
        {"two wavy lines of one number", quarter(start) + quarter(stop) + quarter(start) + quarter(stop), 16, 16},
        // The grace notes that end the line are its turn, played once each.
        {"a wavy line ending on grace notes",
         quarter(start) + "<note><grace/><pitch><step>A</step><octave>4</octave></pitch><type>16th</type></note>"
                          "<note><grace/><pitch><step>B</step><octave>4</octave></pitch><type>16th</type>"
                          "<notations><ornaments>" + stop + "</ornaments></notations></note>" +
             quarter("") + quarter("") + quarter(""),
         8, 4},
    };
    for (const auto& c : cases) {
        const auto notes = NotesOf(SaveAsMidi(Score(ScorePart("P1", 1, 1), Part("P1", clef, {c.measure}))));
        EXPECT_EQ(notes.count({0, 71}), c.b4) << c.name;
        EXPECT_EQ(notes.count({0, 72}), c.c5) << c.name;
        EXPECT_EQ(notes.size() - notes.count({0, 69}), c.b4 + c.c5) << c.name;
    }
}

// A transposition changed after the first notes plays from its measure on: a B-flat part whose
// second measure names A and whose third names B-flat again plays its three D5s as C5, B4, C5,
// opened from the file, from the score saved and reopened, and from the score's own export.
TEST_F(MusicXmlSoundTest, ALaterTranspositionPlaysFromItsMeasure) {
    ASSERT_TRUE(Start());
    const std::string clef = "<clef><sign>G</sign><line>2</line></clef>";
    const auto to = [](int chromatic) {
        return "<attributes><transpose><chromatic>" + std::to_string(chromatic) + "</chromatic></transpose></attributes>";
    };
    const std::string xml = Score(ScorePart("P1", 1, 72), Part("P1", clef + "<transpose><chromatic>-2</chromatic></transpose>",
                                                                {Note("D", 5), to(-3) + Note("D", 5), to(-2) + Note("D", 5)}));
    const std::multiset<std::pair<int, int>> played{{0, 72}, {0, 71}, {0, 72}};
    EXPECT_EQ(NotesOf(SaveAsMidi(xml)), played);

    // The score saved as a score file and as MusicXML, each opened again and saved as MIDI.
    const std::string opened = (m_dir / "in" / "Score.xml").string();
    const struct {
        const char* name;
        unsigned type;
    } saves[] = {{"Score.enf", CQuavertine4Doc::kSaveEnf}, {"Again.xml", CQuavertine4Doc::kSaveMusicXml}};
    for (const auto& save : saves) {
        auto* document = dynamic_cast<CQuavertine4Doc*>(m_app->OpenDocumentFile(opened));
        ASSERT_NE(document, nullptr) << save.name;
        const std::string path = (m_dir / save.name).string();
        EXPECT_TRUE(document->SaveByType(path, save.type, true)) << save.name;
        document->OnCloseDocument();
        const std::string out = (m_dir / (std::string(save.name) + ".mid")).string();
        ASSERT_EQ(m_app->SaveScoreFileAsMidi(path, out), 1) << save.name;
        EXPECT_EQ(NotesOf(ReadMessages(out)), played) << save.name;
    }
}

// A measure of 4/4 holding a whole note and a quarter plays both and lasts five quarters: the
// next measure follows after them.
TEST_F(MusicXmlSoundTest, AnOverfullMeasurePlaysEveryNoteAndLastsUntilItEnds) {
    ASSERT_TRUE(Start());
    const std::string clef = "<clef><sign>G</sign><line>2</line></clef>";
    const std::string quarter = "<note><pitch><step>D</step><octave>5</octave></pitch><duration>1</duration><type>quarter</type></note>";
    std::vector<std::pair<int, int>> onsets;
    for (const TMessage& m : SaveAsMidi(Score(ScorePart("P1", 1, 1), Part("P1", clef, {Note("C", 5) + quarter, Note("E", 5)})))) {
        if (m.kind == 0x90) onsets.emplace_back(m.tick, m.data);
    }
    ASSERT_EQ(onsets.size(), 3u);
    const int quarterTicks = onsets[1].first / 4;
    EXPECT_GT(quarterTicks, 0);
    EXPECT_EQ(onsets, (std::vector<std::pair<int, int>>{{0, 72}, {4 * quarterTicks, 74}, {5 * quarterTicks, 76}}));
}

}  // namespace

// A pickup (a measure that does not count) and a measure written shorter than its signature play
// for as long as they are filled: the next measure follows at once, not after a silence that fills
// the signature. A rest that fills it is kept.
TEST_F(MusicXmlSoundTest, AShortMeasurePlaysForItsFilledLength) {
    ASSERT_TRUE(Start());
    const std::string quarter = "<note><pitch><step>C</step><octave>5</octave></pitch><duration>1</duration><type>quarter</type></note>";
    const std::string half = "<note><pitch><step>D</step><octave>5</octave></pitch><duration>2</duration><type>half</type></note>";
    const std::string rest = "<note><rest/><duration>3</duration><type>half</type><dot/></note>";
    const std::string attributes = "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
                                   "<clef><sign>G</sign><line>2</line></clef></attributes>";
    const struct {
        const char* name;
        std::string first;  // the attributes of the first measure follow its start tag
        int quartersToSecond;  // from the first note-on to the second
    } cases[] = {
        {"pickup", "<measure number=\"0\" implicit=\"yes\">" + attributes + quarter, 1},
        {"short measure", "<measure number=\"1\">" + attributes + quarter, 1},
        {"filled by a rest", "<measure number=\"1\">" + attributes + quarter + rest, 4},
    };
    for (const auto& c : cases) {
        const std::string part = "<part id=\"P1\">" + c.first + "</measure><measure number=\"2\">" + half + half + "</measure></part>";
        std::vector<int> ticks;
        for (const TMessage& m : SaveAsMidi(Score(ScorePart("P1", 1, 1), part))) {
            if (m.kind == 0x90) ticks.push_back(m.tick);
        }
        ASSERT_EQ(ticks.size(), 3u) << c.name;
        const int quarterTicks = (ticks[2] - ticks[1]) / 2;
        EXPECT_EQ(ticks[1] - ticks[0], c.quartersToSecond * quarterTicks) << c.name;
    }
}

// The suite's nested repeats play as a musician reads them: measures 1, 2, 3, 3, 4 (the first
// ending with its own repeat), back to 1, then 5, 5, 6, 7 (the second ending with its own); every
// measure holds one whole C5.
TEST_F(MusicXmlSoundTest, RepeatsNestedInEndingsPlayWithinTheirPass) {
    ASSERT_TRUE(Start());
    const std::string out = (m_dir / "45i.mid").string();
    ASSERT_EQ(m_app->SaveScoreFileAsMidi((std::filesystem::path(qvtest::kMusicXmlSuite) / "45i-Repeats-Nested.xml").string(), out), 1);
    std::vector<int> ticks;
    for (const TMessage& m : ReadMessages(out)) {
        if (m.kind == 0x90 && m.data == 72) ticks.push_back(m.tick);
    }
    ASSERT_EQ(ticks.size(), 10u);
    for (size_t i = 1; i < ticks.size(); ++i) EXPECT_EQ(ticks[i] - ticks[i - 1], ticks[1] - ticks[0]) << i;
}

// For scripts/musescore-check.sh: with QV_MUSICXML_MIDI_DIR set, every suite file (or every MusicXML
// and ENF file of QV_MUSICXML_MIDI_FROM) opened as a score and saved as a MIDI file there under its
// own name.
TEST_F(MusicXmlSoundTest, SuiteFilesSaveAsMidiForTheMuseScoreCheck) {
    const char* out = std::getenv("QV_MUSICXML_MIDI_DIR");
    if (out == nullptr) GTEST_SKIP() << "QV_MUSICXML_MIDI_DIR is not set";
    ASSERT_TRUE(Start());
    const char* from = std::getenv("QV_MUSICXML_MIDI_FROM");
    for (const auto& entry : std::filesystem::directory_iterator(from != nullptr ? from : qvtest::kMusicXmlSuite)) {
        if (entry.path().extension() != ".xml" && entry.path().extension() != ".enf") continue;
        const std::string midi = (std::filesystem::path(out) / entry.path().stem()).string() + ".mid";
        EXPECT_EQ(m_app->SaveScoreFileAsMidi(entry.path().string(), midi), 1) << entry.path();
        m_messages.clear();
    }
}
