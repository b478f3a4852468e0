#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/core/JobProgress.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/base/RecordTags.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/text/LyricSyllable.h"
#include "score/symbols/marks/TempoMarkChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/tables/InstrumentTemplateTable.h"
#include "tests/midi/convert/MidiToScoreSupport.h"

namespace {

using TNotes = std::vector<std::tuple<int32_t, int32_t, int32_t>>;
using qvtest::NoteTrack;
using qvtest::SmfBytes;

const std::vector<uint8_t> kConductor = {0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0, 0xFF, 0x2F, 0};

TEST(MidiToScore, AMelodyComesBackAsItWasPlayed) {
    // A quarter, two eighths, a dotted quarter, a note tied over the barline and a half, at 120 per
    // quarter.
    qvtest::TConverted converted(SmfBytes(1, 120, {kConductor, NoteTrack({{0, 60, 120}, {120, 62, 60}, {180, 64, 60},
                                                                          {240, 65, 180}, {420, 67, 300}, {720, 71, 240}})}));
    ASSERT_TRUE(converted.ok);
    ASSERT_EQ(converted.Score().GetPartCount(), 1);
    EXPECT_EQ(converted.Played(0, 0), (TNotes{{0, 120, 60}, {120, 60, 62}, {180, 60, 64}, {240, 180, 65}, {420, 300, 67}, {720, 240, 71}}));
}

// The messages of both lists, in tick order.
std::vector<std::pair<int, std::vector<uint8_t>>> Both(std::vector<std::pair<int, std::vector<uint8_t>>> a,
                                                       const std::vector<std::pair<int, std::vector<uint8_t>>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(MidiToScore, OverlapsChordsSwingAndPickupsAreWrittenByTheVoicesAllowed) {
    struct TCase {
        const char* name;
        std::vector<uint8_t> track;
        TMidiToScoreOptions options;
        TNotes played;
    };
    TMidiToScoreOptions twoVoices;
    twoVoices.maxVoiceIndex = 1;
    TMidiToScoreOptions eighths;
    eighths.noteOnGrid = eighths.noteOffGrid = 4;
    const TCase cases[] = {
        // One voice: the first note ends where the second starts; two voices keep both whole.
        {"overlap, one voice", NoteTrack({{0, 60, 240}, {120, 64, 240}}), {}, {{0, 120, 60}, {120, 240, 64}}},
        {"overlap, two voices", NoteTrack({{0, 60, 240}, {120, 64, 240}}), twoVoices, {{0, 240, 60}, {120, 240, 64}}},
        {"a chord", NoteTrack({{0, 60, 240}, {0, 64, 240}, {0, 67, 240}}), {}, {{0, 240, 60}, {0, 240, 64}, {0, 240, 67}}},
        // Long-short swing eighths straighten on the eighth grid.
        {"swing", NoteTrack({{0, 60, 80}, {80, 62, 40}, {120, 64, 80}, {200, 65, 40}}), eighths,
         {{0, 60, 60}, {60, 60, 62}, {120, 60, 64}, {180, 60, 65}}},
        // A pickup: rests fill the measure up to the upbeat, which is tied into the next.
        {"pickup", NoteTrack({{360, 67, 180}, {540, 72, 420}}), {}, {{360, 180, 67}, {540, 420, 72}}},
        // Notes a little off the grid are snapped to sixteenths.
        {"played loosely", NoteTrack({{3, 60, 115}, {118, 62, 125}}), {}, {{0, 120, 60}, {120, 120, 62}}},
    };
    for (const TCase& c : cases) {
        qvtest::TConverted converted(SmfBytes(1, 120, {kConductor, c.track}), c.options);
        ASSERT_TRUE(converted.ok) << c.name;
        EXPECT_EQ(converted.Played(0, 0), c.played) << c.name;
    }
}

// Notes overlapping more voices than allowed take further voices; what all four voices cannot
// hold is counted, never dropped unseen.
TEST(MidiToScore, NotesBeyondTheAllowedVoicesTakeFurtherVoicesOrAreCounted) {
    struct TCase {
        const char* name;
        std::vector<uint8_t> track;
        int32_t maxVoiceIndex;
        size_t played;
        int32_t leftOut;
    };
    const TCase cases[] = {
        {"three staggered in two voices", NoteTrack({{0, 60, 480}, {120, 64, 360}, {240, 67, 240}}), 1, 3, 0},
        {"four staggered in four voices", NoteTrack({{0, 60, 480}, {60, 62, 420}, {120, 64, 360}, {180, 67, 300}}), 3, 4, 0},
        {"five staggered", NoteTrack({{0, 60, 480}, {60, 62, 420}, {120, 64, 360}, {180, 67, 300}, {240, 71, 240}}), 3, 4, 1},
    };
    for (const TCase& c : cases) {
        qvtest::TReadMidi source(SmfBytes(1, 120, {kConductor, c.track}));
        ASSERT_TRUE(source.ok) << c.name;
        TMidiToScoreOptions options;
        options.maxVoiceIndex = c.maxVoiceIndex;
        PrepareMidiForScore(source.doc.root, options);
        qvtest::CTestDocument doc;
        doc.SetScore(std::make_unique<CScore>());
        CUndoTransaction& transaction = doc.GetTransaction();
        transaction.Begin(0);
        int32_t leftOut = -1;
        EXPECT_TRUE(ConvertMidiToScore(source.doc.root, *doc.GetScore(), transaction, c.maxVoiceIndex, nullptr, &leftOut))
            << c.name;
        transaction.Commit();
        EXPECT_EQ(leftOut, c.leftOut) << c.name;
        qvtest::TConverted converted(SmfBytes(1, 120, {kConductor, c.track}), options);
        ASSERT_TRUE(converted.ok) << c.name;
        std::set<int32_t> pitches;
        for (const auto& [tick, length, pitch] : converted.Played(0, 0)) pitches.insert(pitch);
        EXPECT_EQ(pitches.size(), c.played) << c.name;
    }
}

TEST(MidiToScore, TripletsKeepTheirPitchesAndStartWithinA128th) {
    // Without tuplets the score writes triplet eighths in 128ths: each pitch starts where it was
    // played, to the nearest 128th (3.75 ticks).
    TMidiToScoreOptions triplets;
    triplets.noteOnGrid = triplets.noteOffGrid = 5;
    qvtest::TConverted converted(SmfBytes(1, 120, {kConductor, NoteTrack({{0, 60, 40}, {40, 62, 40}, {80, 64, 40}, {120, 65, 120}})}),
                                 triplets);
    ASSERT_TRUE(converted.ok);
    std::vector<std::pair<int32_t, int32_t>> starts;  // pitch, first tick
    for (const auto& [tick, length, pitch] : converted.Played(0, 0)) {
        if (starts.empty() || starts.back().first != pitch) starts.emplace_back(pitch, tick);
    }
    ASSERT_EQ(starts.size(), 4u);
    const std::pair<int32_t, int32_t> expected[] = {{60, 0}, {62, 40}, {64, 80}, {65, 120}};
    for (size_t i = 0; i < starts.size(); ++i) {
        EXPECT_EQ(starts[i].first, expected[i].first);
        EXPECT_NEAR(starts[i].second, expected[i].second, 4) << i;
    }
}

// A head without an accidental sounds what the columns before it left in force, whichever voice
// wrote them, and what its own column leaves: each note keeps its pitch however the voices share
// the measure's accidentals.
TEST(MidiToScore, AccidentalsOfEveryVoiceAndColumnKeepEachPitch) {
    struct TCase {
        const char* name;
        std::vector<uint8_t> track;
        int32_t maxVoiceIndex;
    };
    const TCase cases[] = {
        // F and F# together, then F: the chord shows both accidentals.
        {"one step twice in a chord", NoteTrack({{0, 65, 240}, {0, 66, 240}, {240, 65, 240}}), 0},
        {"one step twice in two voices", NoteTrack({{0, 65, 480}, {0, 66, 240}, {240, 65, 240}}), 1},
        // An F# in one voice, then an F in the other (both orders of the voices).
        {"sharp in the shorter voice", NoteTrack({{0, 60, 240}, {0, 66, 120}, {240, 65, 240}}), 1},
        {"sharp in the longer voice", NoteTrack({{0, 60, 120}, {0, 66, 240}, {240, 65, 240}}), 1},
        {"flat then natural across voices", NoteTrack({{0, 70, 120}, {0, 62, 360}, {120, 71, 120}, {360, 70, 120}}), 1},
    };
    TMidiToScoreOptions options;
    for (const TCase& c : cases) {
        options.maxVoiceIndex = c.maxVoiceIndex;
        const std::vector<uint8_t> bytes = SmfBytes(1, 120, {kConductor, c.track});
        qvtest::TReadMidi source(bytes);
        ASSERT_TRUE(source.ok) << c.name;
        PrepareMidiForScore(source.doc.root, options);
        std::multiset<std::pair<int32_t, int32_t>> wanted;
        for (const auto& [tick, length, pitch] : qvtest::HeadNotes(source.Track(1))) {
            wanted.emplace(tick, pitch);
        }
        qvtest::TConverted converted(bytes, options);
        ASSERT_TRUE(converted.ok) << c.name;
        std::multiset<std::pair<int32_t, int32_t>> played;
        for (const auto& [tick, length, pitch] : converted.Played(0, 0)) played.emplace(tick, pitch);
        EXPECT_EQ(played, wanted) << c.name;
    }
}

TEST(MidiToScore, ClefsFollowTheMeanPitchWithHysteresis) {
    // Measure means 55, 65, 72, 52, 48: bass, bass, treble, treble, bass.
    qvtest::TConverted converted(SmfBytes(
        1, 120, {kConductor, NoteTrack({{0, 55, 480}, {480, 65, 480}, {960, 72, 480}, {1440, 52, 480}, {1920, 48, 480}})}));
    ASSERT_TRUE(converted.ok);
    CSystemManager* manager = converted.Score().GetPart(0)->GetSystemManager();
    std::vector<int32_t> kinds;
    for (int c = 0; c < 5; ++c) {
        const CClefChunk* clef = manager->GetSystem(c)->GetMeasure(0)->GetClefAt(0);
        kinds.push_back(clef != nullptr ? clef->GetKind() : 0);
    }
    EXPECT_EQ(kinds, (std::vector<int32_t>{CClefChunk::kBass, CClefChunk::kBass, CClefChunk::kTreble, CClefChunk::kTreble,
                                           CClefChunk::kBass}));
    EXPECT_EQ(converted.Played(0, 0), (TNotes{{0, 480, 55}, {480, 480, 65}, {960, 480, 72}, {1440, 480, 52}, {1920, 480, 48}}));
}

TEST(MidiToScore, DrumsOnChannelTenMakeAPercussionStaff) {
    qvtest::TConverted converted(SmfBytes(1, 120, {kConductor, NoteTrack({{0, 36, 120}, {120, 40, 120}}, 9),
                                                   NoteTrack({{0, 60, 480}})}));
    ASSERT_TRUE(converted.ok);
    CSystemManager* manager = converted.Score().GetPart(0)->GetSystemManager();
    ASSERT_EQ(manager->GetStaffCount(), 2);
    const CClefChunk* drums = manager->GetSystem(0)->GetMeasure(0)->GetClefAt(0);
    ASSERT_NE(drums, nullptr);
    EXPECT_EQ(drums->GetKind(), CClefChunk::kPercussion);
    EXPECT_EQ(manager->GetStaff(0)->GetVoiceInstrument(0).channel, 9);
    // Two drums take fewer lines than a full staff, and come back as they were played.
    EXPECT_LT(manager->GetSystem(0)->GetMeasure(0)->GetLineCount(), 5);
    EXPECT_EQ(converted.Played(0, 0), (TNotes{{0, 120, 36}, {120, 120, 40}}));
    EXPECT_EQ(manager->GetSystem(0)->GetMeasure(1)->GetClefAt(0)->GetKind(), CClefChunk::kTreble);
    EXPECT_EQ(converted.Played(0, 1), (TNotes{{0, 480, 60}}));
}

// A track whose name and program are those of one of the score's instrument templates takes the
// template: its name, and its transposition, by which notes, clef and key are written while the
// score still sounds what the file played. Any other track names its staff and plays its program;
// a track without a name leaves its staff without one, not with the first template's.
TEST(MidiToScore, ATrackTakesTheInstrumentTemplateOfItsNameAndProgram) {
    CInstrumentTemplateTable templates{CInstrumentTemplateTable::TEmpty{}};
    for (const auto& [name, program, transposition] : {std::tuple{"Piano", 0, 0},
                                                       {"Trumpet", 56, -2},
                                                       {"Tenor Sax", 66, -14},
                                                       {"French Horn", 60, -7},
                                                       {"Violin", 40, 0}}) {
        TInstrumentTemplate* entry = templates.GetTemplate(templates.AddTemplate());
        entry->SetName(name);
        entry->program = int16_t(program);
        entry->transposition = int16_t(transposition);
    }
    struct TCase {
        const char* track;
        int program;
        int channel;
        int pitch;  // sounding
        // The staff written:
        int32_t templateIndex;
        std::string name;
        int32_t clef;
        int32_t sharps;  // flats negative
        int32_t written;
    };
    const TCase cases[] = {
        {"Trumpet", 56, 0, 70, 1, "Trumpet", CClefChunk::kTreble, 1, 72},
        // Written a ninth above: a treble clef where the sound alone would ask for a bass clef.
        {"Tenor Sax", 66, 1, 50, 2, "Tenor Sax", CClefChunk::kTreble, 1, 64},
        {"French Horn", 60, 2, 65, 3, "French Horn", CClefChunk::kTreble, 0, 72},
        // A template's name with another program, and a template's name and program but not its case.
        {"Violin", 0, 3, 67, 0, "Violin", CClefChunk::kTreble, -1, 67},
        {"trumpet", 56, 4, 70, 0, "trumpet", CClefChunk::kTreble, -1, 70},
        {"Drums", 0, 9, 38, 0, "Drums", CClefChunk::kPercussion, -1, 38},
        // A track without a name takes no template's name: its staff is labelled with none.
        {"", 40, 5, 67, -1, "", CClefChunk::kTreble, -1, 67},
    };
    // The conductor holds the key of F for every track.
    std::vector<std::vector<uint8_t>> tracks = {qvtest::TimedTrack(
        {{0, qvtest::Meta(0x51, {0x07, 0xA1, 0x20})}, {0, qvtest::Meta(0x59, {0xFF, 0})}})};
    for (const TCase& c : cases) {
        auto messages = qvtest::NoteMessages({{0, c.pitch, 480}}, c.channel);
        messages.insert(messages.begin(), {0, {uint8_t(0xC0 | c.channel), uint8_t(c.program)}});
        if (*c.track != 0) messages.insert(messages.begin(), {0, qvtest::TextMeta(0x03, c.track)});
        tracks.push_back(qvtest::TimedTrack(messages));
    }
    std::vector<uint8_t> bytes = SmfBytes(1, 120, {});
    bytes[11] = uint8_t(tracks.size());
    for (const std::vector<uint8_t>& track : tracks) {
        const auto n = static_cast<uint32_t>(track.size());
        bytes.insert(bytes.end(),
                     {'M', 'T', 'r', 'k', uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
        bytes.insert(bytes.end(), track.begin(), track.end());
    }
    qvtest::TConverted converted(bytes, {}, &templates);
    ASSERT_TRUE(converted.ok);
    CSystemManager* manager = converted.Score().GetPart(0)->GetSystemManager();
    ASSERT_EQ(manager->GetStaffCount(), int(std::size(cases)));
    for (int s = 0; s < manager->GetStaffCount(); ++s) {
        const TCase& c = cases[s];
        SCOPED_TRACE(c.track);
        const CStaff* staff = manager->GetStaff(s);
        const CMeasure* measure = manager->GetSystem(0)->GetMeasure(s);
        EXPECT_EQ(staff->GetInstrumentIndex(), c.templateIndex);
        EXPECT_EQ(staff->GetName(), c.name);
        if (c.name.empty()) EXPECT_EQ(staff->GetAbbreviation(), "");
        EXPECT_EQ(measure->GetClefAt(0)->GetKind(), c.clef);
        const CKeySignatureChunk* key = measure->GetKeySignature();
        const int32_t count = key != nullptr ? key->GetCount() : 0;
        EXPECT_EQ(key != nullptr && key->GetKind() == 32 ? -count : count, c.sharps);
        std::vector<CVerticalEventChunk*> events;
        measure->CollectVerticalEvents(events);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events[0]->GetVoiceSlot(0)->GetFirstNote()->GetMidiKey(true), c.written);
        // The score plays the written note through the staff's instrument, which sounds the file's
        // pitch with the file's program.
        const CMidiTrack* played = converted.played.root.GetPart(0)->GetTrack(s + 1);
        ASSERT_NE(played->GetInstrument(), nullptr);
        const auto notes = qvtest::HeadNotes(const_cast<CMidiTrack*>(played));
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(std::get<2>(notes[0]) + played->GetInstrument()->GetTransposition(), c.pitch);
        EXPECT_EQ(played->GetInstrument()->GetProgram(), c.program);
        EXPECT_EQ(staff->GetVoiceInstrument(0).channel, c.channel);
        EXPECT_EQ(staff->GetVoiceInstrument(0).nativeSound, c.channel == 9 ? 1 : 0);
    }
}

TEST(MidiToScore, LyricsKeysTimeSignaturesAndTempoChangesReachTheScore) {
    // 3/4 with three flats and tempi 120 then 90 at beat 2 of measure 2; a word on each note.
    const std::vector<uint8_t> conductor =
        qvtest::TimedTrack({{0, qvtest::Meta(0x58, {3, 2, 24, 8})}, {0, qvtest::Meta(0x59, {0xFD, 0})},
                            {0, qvtest::Meta(0x51, {0x07, 0xA1, 0x20})}, {480, qvtest::Meta(0x51, {0x0A, 0x2C, 0x2A})}});
    const std::vector<uint8_t> voice = qvtest::TimedTrack(
        Both(qvtest::NoteMessages({{0, 63, 120}, {120, 65, 120}, {240, 67, 120}, {360, 68, 360}}),
             {{0, qvtest::TextMeta(0x05, "Hel")}, {120, qvtest::TextMeta(0x05, "lo ")}, {360, qvtest::TextMeta(0x05, "world ")}}));
    qvtest::TConverted converted(SmfBytes(1, 120, {conductor, voice}));
    ASSERT_TRUE(converted.ok);
    CSystemManager* manager = converted.Score().GetPart(0)->GetSystemManager();
    ASSERT_GE(manager->GetSystemCount(), 2);
    CMeasure* first = manager->GetSystem(0)->GetMeasure(0);
    ASSERT_NE(first->GetKeySignature(), nullptr);
    EXPECT_EQ(first->GetKeySignature()->GetCount(), 3);
    EXPECT_EQ(first->GetKeySignature()->GetKind(), 32);
    EXPECT_EQ(first->GetMeasureDuration(), manager->GetSystem(1)->GetMeasure(0)->GetMeasureDuration());
    std::vector<std::string> words;
    std::vector<int32_t> tempi;
    for (int c = 0; c < 2; ++c) {
        for (CMeasureChunk* chunk : manager->GetSystem(c)->GetMeasure(0)->GetChunks()) {
            if (auto* event = dynamic_cast<CVerticalEventChunk*>(chunk); event != nullptr && !event->GetLyric(0).GetText().empty()) {
                words.push_back(event->GetLyric(0).GetText() + event->GetLyric(0).GetSeparator());
            }
            if (auto* mark = dynamic_cast<CTempoMarkChunk*>(chunk)) tempi.push_back(mark->GetBeatsPerMinute());
        }
    }
    EXPECT_EQ(words, (std::vector<std::string>{"Hel-", "lo  ", "world  "}));
    EXPECT_EQ(tempi, (std::vector<int32_t>{120, 90}));
    EXPECT_EQ(converted.Played(0, 0), (TNotes{{0, 120, 63}, {120, 120, 65}, {240, 120, 67}, {360, 360, 68}}));
}

// A tempo change lands at its tick rounded down to 1/128 of a beat, as a share of its measure.
TEST(MidiToScore, ATempoMarkStandsAtItsTickRoundedDownToAStepOfTheBeat) {
    struct TCase {
        uint8_t numerator, denominatorPower;
        int32_t position;
    };
    // Tick 37 at 120 per quarter: 39/128 of a beat, which is a quarter of a 4/4 measure, a third of 3/4.
    for (const TCase& c : {TCase{4, 2, 2496}, TCase{3, 2, 3328}}) {
        const std::vector<uint8_t> conductor =
            qvtest::TimedTrack({{0, qvtest::Meta(0x58, {c.numerator, c.denominatorPower, 24, 8})},
                                {0, qvtest::Meta(0x51, {0x07, 0xA1, 0x20})},
                                {37, qvtest::Meta(0x51, {0x0A, 0x2C, 0x2A})}});
        TMidiToScoreOptions options;
        options.none = true;
        qvtest::TConverted converted(SmfBytes(1, 120, {conductor, NoteTrack({{0, 60, 120}})}), options);
        ASSERT_TRUE(converted.ok);
        std::vector<std::pair<int32_t, int32_t>> marks;
        for (CMeasureChunk* chunk :
             converted.Score().GetPart(0)->GetSystemManager()->GetSystem(0)->GetMeasure(0)->GetChunks()) {
            if (auto* mark = dynamic_cast<CTempoMarkChunk*>(chunk))
                marks.emplace_back(mark->GetPosition(), mark->GetBeatsPerMinute());
        }
        EXPECT_EQ(marks, (std::vector<std::pair<int32_t, int32_t>>{{0, 120}, {c.position, 90}}))
            << int(c.numerator);
    }
}

// The stems of the first measure, column by column and slot by slot, as pitch and direction:
// "72^" a stem up, "60v" a stem down.
std::vector<std::string> Stems(const CMeasure& measure) {
    std::vector<CVerticalEventChunk*> events;
    measure.CollectVerticalEvents(events);
    std::vector<std::string> stems;
    for (CVerticalEventChunk* event : events) {
        for (int32_t slot = 0; slot < 4; ++slot) {
            const auto* stem = dynamic_cast<const CStemChunk*>(event->GetVoiceSlot(slot));
            if (stem == nullptr || stem->GetFirstNote() == nullptr) continue;
            stems.push_back(std::to_string(stem->GetFirstNote()->GetMidiKey(true)) + (stem->GetStemDirection() ? "v" : "^"));
        }
    }
    return stems;
}

// Two voices on one staff: the upper voice takes the first slot with its stems up, the lower one
// the second slot with its stems down, whichever voice the notes were handed first. A voice alone
// stems by its pitches.
TEST(MidiToScore, TwoVoicesPartTheirStemsAndOneVoiceStemsByItsPitches) {
    struct TCase {
        const char* name;
        std::vector<uint8_t> track;
        int32_t maxVoiceIndex;
        std::vector<std::string> stems;
    };
    const TCase cases[] = {
        {"quarters over halves", NoteTrack({{0, 72, 120}, {120, 74, 120}, {240, 76, 120}, {360, 77, 120}, {0, 60, 240}, {240, 62, 240}}),
         1, {"72^", "60v", "74^", "76^", "62v", "77^"}},
        {"halves over quarters", NoteTrack({{0, 60, 120}, {120, 62, 120}, {240, 64, 120}, {360, 65, 120}, {0, 72, 240}, {240, 74, 240}}),
         1, {"72^", "60v", "62v", "74^", "64v", "65v"}},
        // Beamed eighths under a half note keep their stems down under the beam.
        {"eighths under halves", NoteTrack({{0, 72, 240}, {240, 74, 240}, {0, 60, 60}, {60, 62, 60}, {120, 64, 60}, {180, 65, 60}, {240, 64, 120}, {360, 62, 120}}),
         1, {"72^", "60v", "62v", "64v", "65v", "74^", "64v", "62v"}},
        // One voice stems by its pitches: down above the middle line (B4), up below it; a beam of
        // a beat's eighths by the sum of its notes' distances from the middle (E4 and G5: down).
        {"one voice", NoteTrack({{0, 60, 120}, {120, 74, 120}, {240, 64, 120}, {360, 77, 120}}), 0, {"60^", "74v", "64^", "77v"}},
        {"one voice beamed", NoteTrack({{0, 72, 60}, {60, 74, 60}, {120, 76, 60}, {180, 77, 60}, {240, 60, 60}, {300, 62, 60}, {360, 64, 60}, {420, 79, 60}}),
         0, {"72v", "74v", "76v", "77v", "60^", "62^", "64v", "79v"}},
    };
    for (const TCase& c : cases) {
        TMidiToScoreOptions options;
        options.maxVoiceIndex = c.maxVoiceIndex;
        qvtest::TConverted converted(SmfBytes(1, 120, {kConductor, c.track}), options);
        ASSERT_TRUE(converted.ok) << c.name;
        EXPECT_EQ(Stems(*converted.Score().GetPart(0)->GetSystemManager()->GetSystem(0)->GetMeasure(0)), c.stems) << c.name;
    }
}

// The stems of voice 0 of a measure by their beams: "(" opens a beam, "-" continues it, ")" ends
// it, "." stands alone (a quarter, or an eighth left flagged).
std::string BeamPattern(const CMeasure& measure) {
    std::vector<CVerticalEventChunk*> events;
    measure.CollectVerticalEvents(events);
    std::string pattern;
    for (CVerticalEventChunk* event : events) {
        const CDurationChunk* stem = event->GetVoiceSlot(0);
        if (stem == nullptr || stem->GetTag() != kStemTag) continue;
        const CBeamChunkData* beam = stem->GetBeam();
        pattern += beam == nullptr ? '.' : beam->GetFirstStem() == stem ? '(' : beam->GetLastStem() == stem ? ')' : '-';
    }
    return pattern;
}

TEST(MidiToScore, EighthsAreBeamedByTheBeatGroupsOfTheirTimeSignature) {
    struct TCase {
        const char* name;
        std::vector<uint8_t> conductor;
        std::vector<uint8_t> track;
        const char* beams;
    };
    const TCase cases[] = {
        // 4/4 at 120 per quarter: four eighths, a quarter, two eighths; beamed by quarters.
        {"4/4", kConductor,
         {0, 0x90, 64, 100, 60, 0x80, 64, 0, 0, 0x90, 65, 100, 60, 0x80, 65, 0, 0, 0x90, 67, 100, 60, 0x80, 67, 0,
          0, 0x90, 69, 100, 60, 0x80, 69, 0, 0, 0x90, 71, 100, 120, 0x80, 71, 0, 0, 0x90, 72, 100, 60, 0x80, 72, 0,
          0, 0x90, 74, 100, 60, 0x80, 74, 0, 0, 0xFF, 0x2F, 0},
         "()().()"},
        // 6/8: six eighths in two groups of three, the third of the second group a sixteenth pair.
        {"6/8", {0, 0xFF, 0x58, 4, 6, 3, 24, 8, 0, 0xFF, 0x2F, 0},
         {0, 0x90, 72, 100, 60, 0x80, 72, 0, 0, 0x90, 71, 100, 60, 0x80, 71, 0, 0, 0x90, 69, 100, 60, 0x80, 69, 0,
          0, 0x90, 67, 100, 60, 0x80, 67, 0, 0, 0x90, 65, 100, 60, 0x80, 65, 0, 0, 0x90, 64, 100, 30, 0x80, 64, 0,
          0, 0x90, 62, 100, 30, 0x80, 62, 0, 0, 0xFF, 0x2F, 0},
         "(-)(--)"},
    };
    for (const TCase& c : cases) {
        qvtest::TConverted converted(SmfBytes(1, 120, {c.conductor, c.track}));
        ASSERT_TRUE(converted.ok) << c.name;
        const CMeasure* measure = converted.Score().GetPart(0)->GetSystemManager()->GetSystem(0)->GetMeasure(0);
        EXPECT_EQ(BeamPattern(*measure), c.beams) << c.name;
    }
}

// Notes played much shorter than the grid (drum hits, staccato) are written one grid step long
// wherever their end would snap onto their start: a drum track of such hits was left empty.
TEST(MidiToScore, NotesShorterThanHalfTheGridKeepOneStepOfIt) {
    struct TCase {
        const char* name;
        TMidiToScoreOptions options;
        TNotes played;
    };
    TMidiToScoreOptions shorten;
    shorten.offMode = 1;
    shorten.rounding = 0;
    const TCase cases[] = {
        {"note-offs", {}, {{0, 30, 36}, {120, 30, 42}, {240, 30, 36}, {360, 120, 38}}},
        {"durations shortened", shorten, {{0, 30, 36}, {120, 30, 42}, {240, 30, 36}, {360, 120, 38}}},
    };
    // Channel 10 at 120 per quarter: hits of 5 and 10 ticks on the beats, a last one of a quarter.
    const std::vector<uint8_t> drums = {0, 0x99, 36, 100, 5, 0x89, 36, 0, 115, 0x99, 42, 100, 10, 0x89, 42, 0,
                                        110, 0x99, 36, 100, 5, 0x89, 36, 0, 115, 0x99, 38, 100, 120, 0x89, 38, 0,
                                        0, 0xFF, 0x2F, 0};
    for (const TCase& c : cases) {
        qvtest::TConverted converted(SmfBytes(1, 120, {kConductor, drums}), c.options);
        ASSERT_TRUE(converted.ok) << c.name;
        EXPECT_EQ(converted.Played(0, 0), c.played) << c.name;
    }
}

TEST(MidiToScore, EachMidiPartGoesInFrontOfThoseBefore) {
    qvtest::TConverted converted(SmfBytes(2, 120, {NoteTrack({{0, 60, 480}}), NoteTrack({{0, 72, 480}})}));
    ASSERT_TRUE(converted.ok);
    ASSERT_EQ(converted.Score().GetPartCount(), 2);
    EXPECT_EQ(converted.Played(0, 0), (TNotes{{0, 480, 72}}));
    EXPECT_EQ(converted.Played(1, 0), (TNotes{{0, 480, 60}}));
}

// Each part ends with a final barline; the barlines between its columns stay single.
TEST(MidiToScore, ThePiecesLastColumnEndsWithAFinalBarline) {
    qvtest::TConverted converted(SmfBytes(
        2, 120, {NoteTrack({{0, 60, 480}, {480, 62, 480}, {960, 64, 480}}), NoteTrack({{0, 72, 480}})}));
    ASSERT_TRUE(converted.ok);
    std::vector<std::vector<int32_t>> kinds;
    for (int p = 0; p < converted.Score().GetPartCount(); ++p) {
        CSystemManager* manager = converted.Score().GetPart(p)->GetSystemManager();
        kinds.emplace_back();
        for (int c = 0; c < manager->GetSystemCount(); ++c)
            kinds.back().push_back(manager->GetSystem(c)->GetBarline(false)->GetKind());
    }
    EXPECT_EQ(kinds, (std::vector<std::vector<int32_t>>{
                         {CBarlineChunk::kFinal},
                         {CBarlineChunk::kSingle, CBarlineChunk::kSingle, CBarlineChunk::kFinal}}));
}

// Every converted column carries the line settings (staff margin, left indent, right indent, part
// name offset, extra space); the first column of a part opens its first line further indented.
TEST(MidiToScore, EveryColumnTakesTheLineSettingsAndTheFirstIsIndentedFurther) {
    qvtest::TConverted converted(SmfBytes(
        2, 120, {NoteTrack({{0, 60, 480}, {480, 62, 480}, {960, 64, 480}}), NoteTrack({{0, 72, 480}})}));
    ASSERT_TRUE(converted.ok);
    using TParams = std::vector<int32_t>;
    std::vector<std::vector<TParams>> params;
    for (int p = 0; p < converted.Score().GetPartCount(); ++p) {
        CSystemManager* manager = converted.Score().GetPart(p)->GetSystemManager();
        params.emplace_back();
        for (int c = 0; c < manager->GetSystemCount(); ++c) {
            params.back().emplace_back();
            for (int32_t n = 0; n < CSystem::kLineParamCount; ++n)
                params.back().back().push_back(manager->GetSystem(c)->GetParam(n));
        }
    }
    const TParams first = {304, 6705, 0, -1524, 0};
    const TParams later = {304, 2133, 0, -1524, 0};
    EXPECT_EQ(params, (std::vector<std::vector<TParams>>{{first}, {first, later, later}}));
}

TEST(MidiToScore, ATrackWithoutNotesLeavesItsStaffHidden) {
    qvtest::TConverted converted(SmfBytes(1, 120, {kConductor, NoteTrack({{0, 60, 480}}),
                                                   qvtest::TimedTrack({{0, {0xC0, 5}}})}));
    ASSERT_TRUE(converted.ok);
    CSystemManager* manager = converted.Score().GetPart(0)->GetSystemManager();
    ASSERT_EQ(manager->GetStaffCount(), 2);
    EXPECT_TRUE(manager->GetSystem(0)->GetMeasure(0)->IsVisible());
    EXPECT_FALSE(manager->GetSystem(0)->GetMeasure(1)->IsVisible());
}

// A format 1 file of one track at 1 tick per quarter (4/4 measures of 4 ticks): a padding text,
// so that the reader's allowance for a file of its size reaches the measures, and a note at the
// tick the three bytes of the delta give.
std::vector<uint8_t> LateNoteFile(std::vector<uint8_t> delta) {
    std::vector<uint8_t> events = {0, 0xFF, 0x01, 0x87, 0x68};  // a text of 1000 bytes
    events.insert(events.end(), 1000, ' ');
    events.insert(events.end(), delta.begin(), delta.end());
    events.insert(events.end(), {0x90, 60, 100, 1, 0x80, 60, 0, 0, 0xFF, 0x2F, 0});
    return SmfBytes(1, 1, {events});
}

TEST(MidiToScore, AModelOfMoreColumnsThanTheLimitIsRefusedBeforeAnythingIsMade) {
    struct TCase {
        std::vector<uint8_t> delta;
        int32_t systems;
        unsigned refusal;
    } cases[] = {{{0x82, 0xB8, 0x3C}, kMaxMidiToScoreColumns, 0},                            // tick 39,996
                 {{0x82, 0xB8, 0x40}, kMaxMidiToScoreColumns + 1, kIdsMidiTooLongForScore}};  // tick 40,000
    for (const TCase& c : cases) {
        qvtest::TReadMidi source(LateNoteFile(c.delta));
        ASSERT_TRUE(source.ok);
        ASSERT_EQ(source.doc.root.GetPart(0)->GetSystemCount(), c.systems);
        EXPECT_EQ(MidiToScoreRefusal(source.doc.root), c.refusal) << c.systems;
    }
    qvtest::TConverted refused(LateNoteFile(cases[1].delta));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.Score().GetPartCount(), 0);
}

// Asks to stop once the conversion stepped past the given number of parts (the steps of the
// outermost range).
class CCancelAfterParts : public IProgressJob {
public:
    explicit CCancelAfterParts(int parts) : m_parts(parts) {}
    void SetText(const std::string&) override {}
    void OpenRange(int32_t) override { ++m_depth; }
    void Step() override { m_steps += m_depth == 1 ? 1 : 0; }
    void CloseRange() override { --m_depth; }
    bool Run(const std::function<bool()>& work) override { return work(); }
    bool IsCancelRequested() const override { return m_steps >= m_parts; }

private:
    int m_parts;
    int m_depth = 0;
    int m_steps = 0;
};

// The share of the work done, as the progress bar shows it: each range divides the step it opens
// in; every step's share is recorded.
class CProgressShares : public IProgressJob {
public:
    void SetText(const std::string&) override {}
    void OpenRange(int32_t steps) override {
        m_ranges.push_back({Share(), m_ranges.empty() ? 1.0 : m_ranges.back().width / std::max(m_ranges.back().steps, 1), steps, 0});
    }
    void Step() override {
        if (m_ranges.empty()) return;
        ++m_ranges.back().position;
        shares.push_back(Share());
    }
    void CloseRange() override { m_ranges.pop_back(); }
    bool Run(const std::function<bool()>& work) override { return work(); }

    std::vector<double> shares;

private:
    struct TRange {
        double offset, width;
        int32_t steps, position;
    };
    double Share() const {
        if (m_ranges.empty()) return shares.empty() ? 0.0 : shares.back();
        const TRange& range = m_ranges.back();
        return range.offset + range.width * range.position / std::max(range.steps, 1);
    }
    std::vector<TRange> m_ranges;
};

// A file of one part moves the bar measure by measure, never back, to its end.
TEST(MidiToScore, TheProgressOfOnePartMovesMeasureByMeasure) {
    struct TCase {
        const char* name;
        std::vector<uint8_t> file;
        size_t moves;  // at least this many distinct shares below the end
    };
    const TCase cases[] = {
        {"one track of four measures", SmfBytes(1, 120, {kConductor, NoteTrack({{0, 60, 480}, {480, 62, 480}, {960, 64, 480}, {1440, 65, 480}})}), 4},
        {"two tracks", SmfBytes(1, 120, {kConductor, NoteTrack({{0, 60, 960}}), NoteTrack({{0, 48, 960}})}), 4},
    };
    for (const TCase& c : cases) {
        qvtest::TReadMidi source(c.file);
        ASSERT_TRUE(source.ok) << c.name;
        PrepareMidiForScore(source.doc.root, {});
        qvtest::CTestDocument doc;
        doc.SetScore(std::make_unique<CScore>());
        CProgressShares progress;
        CUndoTransaction& transaction = doc.GetTransaction();
        transaction.Begin(0);
        EXPECT_TRUE(ConvertMidiToScore(source.doc.root, *doc.GetScore(), transaction, 0, &progress)) << c.name;
        transaction.Commit();
        ASSERT_FALSE(progress.shares.empty()) << c.name;
        EXPECT_TRUE(std::is_sorted(progress.shares.begin(), progress.shares.end())) << c.name;
        EXPECT_DOUBLE_EQ(progress.shares.back(), 1.0) << c.name;
        const std::set<double> below(progress.shares.begin(), progress.shares.end());
        EXPECT_GE(std::count_if(below.begin(), below.end(), [](double share) { return share > 0.0 && share < 1.0; }),
                  static_cast<long>(c.moves))
            << c.name;
    }
}

TEST(MidiToScore, ACancelledConversionLeavesNoneOfItsParts) {
    // Three parts of two measures: the first converted whole, the second stopped after a measure.
    qvtest::TReadMidi source(SmfBytes(2, 120, {NoteTrack({{0, 60, 960}}), NoteTrack({{0, 62, 960}}),
                                               NoteTrack({{0, 64, 960}})}));
    ASSERT_TRUE(source.ok);
    qvtest::CTestDocument doc;
    doc.SetScore(std::make_unique<CScore>());
    PrepareMidiForScore(source.doc.root, {});
    CCancelAfterParts progress(1);
    CUndoTransaction& transaction = doc.GetTransaction();
    transaction.Begin(0);
    EXPECT_FALSE(ConvertMidiToScore(source.doc.root, *doc.GetScore(), transaction, 0, &progress));
    transaction.Commit();
    EXPECT_EQ(doc.GetScore()->GetPartCount(), 0);
}

}  // namespace
