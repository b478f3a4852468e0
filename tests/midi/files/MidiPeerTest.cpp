// Our MIDI files against another reader: mido (Debian python3-mido) reads what we write with the
// same facts as our model holds, and reads the files of the planetblupi-music-midi corpus with the
// same notes and tempos as our reader (and the same notes again in our format-1 save of them).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "midi/events/MidiChannelEvents.h"
#include "midi/files/MidiFileReader.h"
#include "midi/files/MidiFileWriter.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/events/MidiSysExEvents.h"
#include "tests/midi/MidiModelSupport.h"
#include "tests/midi/MidiTestSupport.h"
#include "tests/support/TestPaths.h"

namespace {

namespace fs = std::filesystem;

const char kPython[] = "/usr/bin/python3";
const char kCorpus[] = "/usr/share/planetblupi/music";

// The exit status of a trial import decides: Python exits with a nonzero status when mido is
// absent. The path is tested first, so no shell starts without an interpreter, and the import
// error is discarded.
bool HasMido() { return fs::exists(kPython) && std::system("/usr/bin/python3 -c 'import mido' 2>/dev/null") == 0; }

// The lines mido_summary.py prints for each file, from one start of the interpreter (each start
// imports mido anew).
std::vector<std::vector<std::string>> MidoSummaries(const std::vector<fs::path>& files, const char* mode) {
    // The mode and every path go on one shell command line; single quotes keep a path with spaces
    // as one argument.
    std::string command = std::string(kPython) + " " + qvtest::kSourceDir + "/tests/midi/mido_summary.py " + mode;
    for (const fs::path& file : files) command += " '" + file.string() + "'";
    std::vector<std::vector<std::string>> summaries;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return summaries;
    std::string line;
    // A line that begins with "file " opens a new summary and is not stored itself; later lines go
    // to the newest summary, and lines before the first header are dropped. The callers match
    // summaries to files by index, so they check the count first.
    const auto take = [&] {
        if (line.rfind("file ", 0) == 0) summaries.emplace_back();
        else if (!summaries.empty()) summaries.back().push_back(line);
        line.clear();
    };
    // The character stays an int until it is appended, so that EOF remains distinct from a byte
    // 0xFF.
    for (int c = std::fgetc(pipe); c != EOF; c = std::fgetc(pipe)) {
        if (c == '\n') take();
        else line += static_cast<char>(c);
    }
    // Output that ends without a newline still yields its last line.
    if (!line.empty()) take();
    // A nonzero exit adds one extra line to every summary, so the comparison fails even if the
    // lines printed before it were right.
    if (pclose(pipe) != 0)
        for (auto& summary : summaries) summary.push_back("mido failed");
    return summaries;
}

// The same facts of our model: every note head with its tied end.
std::vector<std::string> ModelSummary(const CMidi& root, bool full, int tracks) {
    // Both tables run from seven flats to seven sharps and are indexed by key + 7, so the key must
    // lie in -7..7. Key -3 in major gives index 4, "Eb"; key 2 in minor gives index 9, "Bm".
    static const char* const kMajor[] = {"Cb", "Gb", "Db", "Ab", "Eb", "Bb", "F", "C", "G", "D", "A", "E", "B", "F#", "C#"};
    static const char* const kMinor[] = {"Abm", "Ebm", "Bbm", "Fm", "Cm", "Gm", "Dm", "Am", "Em", "Bm", "F#m", "C#m", "G#m", "D#m", "A#m"};
    std::vector<std::string> lines = {"division " + std::to_string(root.GetTicksPerQuarter())};
    // The caller passes the track count because it depends on the format saved, not on the model
    // alone: format 0 puts everything in one track.
    if (full) lines.push_back("tracks " + std::to_string(tracks));
    for (CMidiTrack* track = root.GetFirstTrack(); track != nullptr; track = root.GetNextTrack(track)) {
        for (int m = 0; m < track->GetMeasureCount(); ++m) {
            for (const CMidiTrackEvent* event : qvtest::EventsOf(track->GetMeasure(m))) {
                const std::string at = std::to_string(event->GetAbsoluteTime());
                if (const auto* tempo = dynamic_cast<const CMidiTempo*>(event)) {
                    lines.push_back("tempo " + at + " " + std::to_string(tempo->GetTempo()));
                } else if (auto* note = const_cast<CMidiNote*>(dynamic_cast<const CMidiNote*>(event))) {
                    // A head tied to an earlier one is skipped, since the first head of the chain
                    // already reports the whole length. Heads that refuse CanEdit(false) are left
                    // out too.
                    if (note->GetTiePrevious() != nullptr || !note->CanEdit(false)) continue;
                    // The fields are channel, pitch, start, end and velocity. A head at tick 400
                    // with a tied duration of 300 is listed as ending at 700.
                    lines.push_back("note " + std::to_string(note->GetChannel()) + " " + std::to_string(note->GetPitch()) +
                                    " " + at + " " + std::to_string(event->GetAbsoluteTime() + note->GetTiedDuration(0)) +
                                    " " + std::to_string(note->GetVelocity()));
                } else if (!full) {
                    // Short summaries hold just the division, tempos and notes, so the remaining
                    // kinds are passed over.
                    continue;
                } else if (const auto* time = dynamic_cast<const CMidiTimeSignature*>(event)) {
                    int32_t numerator = 0, denominator = 0, clocks = 0, notated = 0;
                    time->GetSignature(numerator, denominator, clocks, notated);
                    lines.push_back("time " + at + " " + std::to_string(numerator) + "/" + std::to_string(denominator));
                } else if (const auto* key = dynamic_cast<const CMidiMetaKeySignature*>(event)) {
                    lines.push_back("key " + at + " " + (key->GetMode() == 1 ? kMinor : kMajor)[key->GetKey() + 7]);
                } else if (const auto* sysex = dynamic_cast<const CMidiSysExEvent*>(event)) {
                    std::vector<uint8_t> data = sysex->GetData();
                    // The closing 0xF7 marks the end of the message and is not payload, so data
                    // stored with or without it gives the same line.
                    if (!data.empty() && data.back() == 0xF7) data.pop_back();
                    lines.push_back("sysex " + qvtest::HexBytes(data));
                }
            }
        }
    }
    // The walk above goes track by track, an order that differs between formats. Sorting as text
    // removes it from the comparison; duplicates stay, so a doubled note still shows.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Creates an event with a fresh id from the root, gives it a tick counted from the start of the
// measure, and hands ownership to the measure. The returned pointer is only for setting further
// values. The instrument is ignored for types not derived from CMidiEvent.
template <class TEvent, class... TArgs>
TEvent* Add(CMidiMeasure* measure, int32_t tick, CMidiInstrument* instrument, TArgs... args) {
    auto event = std::make_unique<TEvent>(measure->GetTrack()->GetRoot()->NewObjectId(), args...);
    event->SetTimes(tick, tick);
    auto* added = static_cast<TEvent*>(measure->AddEvent(std::move(event)));
    if constexpr (std::is_base_of_v<CMidiEvent, TEvent>) added->SetInstrument(instrument);
    return added;
}

// Every kind of event mido reads: tempos, signatures, texts, controllers, programs, bends,
// pressures, system-exclusive data, notes tied over barlines and nested ones of one pitch (a file cannot tell crossing ones apart), drums.
void Fill(qvtest::TFakeDocument& doc) {
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 2, 4);
    CMidiInstrument* piano = doc.list.CreateInstrument();
    piano->SetChannel(0);
    piano->SetProgram(0);
    CMidiInstrument* drums = doc.list.CreateInstrument();
    // Channels count from 0, so 9 is the General MIDI percussion channel 10.
    drums->SetChannel(9);
    drums->SetProgram(0);
    CMidiMeasure* fixed = part->GetSystem(0)->GetMeasureSlot(0);
    // Texts, the SMPTE offset, controllers, programs, bends and pressures get no line in
    // ModelSummary; they are here so that the compared events must be read correctly from among
    // them.
    Add<CMidiTrackNameText>(fixed, 0, nullptr)->SetText("Conductor");
    Add<CMidiTempo>(fixed, 0, nullptr)->SetTempo(400000);
    Add<CMidiTempo>(part->GetSystem(2)->GetMeasureSlot(0), 240, nullptr)->SetTempo(650000);
    Add<CMidiMetaKeySignature>(fixed, 0, nullptr)->SetKey(-3);
    auto* minor = Add<CMidiMetaKeySignature>(part->GetSystem(3)->GetMeasureSlot(0), 0, nullptr);
    minor->SetKey(2);
    minor->SetMode(1);
    Add<CMidiTimeSignature>(fixed, 0, nullptr);
    Add<CMidiTimeSignature>(part->GetSystem(1)->GetMeasureSlot(0), 0, nullptr);
    part->GetSystem(1)->ApplyTimeSignature(6, 8, 24, 8);
    Add<CMidiMetaSMPTE>(fixed, 0, nullptr)->SetOffset(1, 2, 3, 4, 5);
    CMidiMeasure* first = part->GetSystem(0)->GetMeasureSlot(1);
    Add<CMidiProgramChange>(first, 0, piano)->SetProgram(0);
    auto* volume = Add<CMidiControlEvent>(first, 0, piano);
    volume->SetController(7);
    volume->SetCoarseValue(100);
    // The lowest value of the 14-bit bend range, -8192 to 8191.
    Add<CMidiPitchBend>(first, 10, piano)->SetValue(-8192);
    Add<CMidiChannelPressure>(first, 20, piano)->SetPressure(30);
    Add<CMidiKeyPressure>(first, 20, piano)->SetPitch(60);
    Add<CMidiSysExEvent>(first, 30, nullptr)->SetData({0x7E, 0x7F, 0x09, 0x01, 0xF7});
    Add<CMidiLyricText>(first, 40, nullptr)->SetText("la");
    // Each row is start, pitch, duration and velocity. The second note (50 to 100) lies inside the
    // first (0 to 150) at the same pitch; the third runs from 400 to 700, over the barline at 480;
    // the last has velocity 1, because a note-on with velocity 0 means note-off.
    for (const auto& [tick, pitch, duration, velocity] :
         std::vector<std::array<int32_t, 4>>{{0, 60, 150, 90}, {50, 60, 50, 70}, {400, 64, 300, 100}, {700, 67, 10, 1}}) {
        // Start 700 becomes tick 220 of the second system's measure.
        auto* note = Add<CMidiNote>(tick < 480 ? first : part->GetSystem(1)->GetMeasureSlot(1), tick % 480, piano);
        note->SetPitch(pitch);
        note->SetVelocity(velocity);
        part->GetTrack(1)->SetNoteDuration(note, duration);
    }
    for (int i = 0; i < 8; ++i) {
        auto* hit = Add<CMidiNote>(part->GetSystem(2)->GetMeasureSlot(2), i * 30, drums);
        // Pitches cycle through 36, 37 and 38, so one pitch returns after 90 ticks, long after its
        // 15-tick hit has ended.
        hit->SetPitch(36 + i % 3);
        part->GetTrack(2)->SetNoteDuration(hit, 15);
    }
    for (int t = 1; t < 3; ++t) part->GetTrack(t)->PlaceEndOfTrack(part->GetSystem(3)->GetEndTick());
}

bool Save(CMidi& root, const fs::path& path) {
    CMidiFileWriter writer(root);
    return writer.Save(false, path.string());
}

TEST(MidiPeer, MidoReadsOurFilesAsTheModelHoldsThem) {
    if (!HasMido()) GTEST_SKIP() << "python3-mido is not installed";
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("qv_midi_peer_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::vector<fs::path> files;
    std::vector<std::vector<std::string>> ours;
    // Each format gets a newly filled document, and the format number doubles as the index into
    // both result lists below.
    for (int format : {0, 1}) {
        qvtest::TFakeDocument doc;
        Fill(doc);
        doc.root.SetSmfFormat(format);
        files.push_back(folder / ("every_kind_" + std::to_string(format) + ".mid"));
        ASSERT_TRUE(Save(doc.root, files.back()));
        ours.push_back(ModelSummary(doc.root, true, format == 0 ? 1 : 3));
    }
    const std::vector<std::vector<std::string>> mido = MidoSummaries(files, "full");
    ASSERT_EQ(mido.size(), 2u);
    for (int format : {0, 1}) EXPECT_EQ(mido[size_t(format)], ours[size_t(format)]) << "format " << format;
    fs::remove_all(folder);
}

// Two comparisons share mido's reading of the original: our reader's model must equal it, and so
// must mido's reading of our format-1 save. The division line is part of each summary, so ticks
// per quarter must survive the save as well.
TEST(MidiPeer, CorpusFilesReadAsMidoReadsThemAndSaveTheSameNotes) {
    if (!HasMido()) GTEST_SKIP() << "python3-mido is not installed";
    if (!fs::is_directory(kCorpus)) GTEST_SKIP() << "planetblupi-music-midi is not installed";
    const fs::path folder = fs::temp_directory_path() / ("qv_midi_corpus_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::vector<fs::path> files, saved;
    // Directory order is unspecified, but files, mido and saved are all indexed in the order
    // collected here.
    for (const auto& entry : fs::directory_iterator(kCorpus))
        if (entry.path().extension() == ".mid") files.push_back(entry.path());
    const std::vector<std::vector<std::string>> mido = MidoSummaries(files, "notes");
    ASSERT_EQ(mido.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].string());
        qvtest::TFakeDocument doc;
        CMidiFileReader reader(files[i].string());
        ASSERT_TRUE(reader.ReadFile(doc.root)) << reader.GetError();
        EXPECT_EQ(ModelSummary(doc.root, false, 0), mido[i]);
        doc.root.SetSmfFormat(1);
        // Copies keep their file name but go to the temporary folder, so the installed corpus is
        // not written to.
        saved.push_back(folder / files[i].filename());
        ASSERT_TRUE(Save(doc.root, saved.back()));
    }
    const std::vector<std::vector<std::string>> again = MidoSummaries(saved, "notes");
    ASSERT_EQ(again.size(), saved.size());
    for (size_t i = 0; i < saved.size(); ++i) EXPECT_EQ(again[i], mido[i]) << saved[i].string();
    // The loops above would pass without checking anything on an empty list; the fixed count rules
    // that out.
    EXPECT_EQ(files.size(), 10u);
    fs::remove_all(folder);
}

}  // namespace
