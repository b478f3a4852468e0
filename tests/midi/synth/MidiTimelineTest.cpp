#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "midi/instruments/MidiInstrument.h"
#include "midi/instruments/MidiInstrumentList.h"
#include "midi/model/Midi.h"
#include "midi/synth/MidiTimeline.h"
#include "midi/synth/WaveFileWriter.h"
#include "platform/audio/FluidSynthesizer.h"
#include "platform/core/Files.h"
#include "platform/core/JobProgress.h"
#include "tests/midi/ScoreToMidiSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Format 1, 96 ticks a quarter: a tempo track (120 bpm, 60 bpm from tick 192) and a piano track
// with running status, a system exclusive message and a text event in between.
const Bytes kTwoTracks = {
    'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 96,
    'M', 'T', 'r', 'k', 0, 0, 0, 19,
    0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,        // 500,000 µs a quarter
    0x81, 0x40, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,  // tick 192: 1,000,000
    0x00, 0xFF, 0x2F, 0x00,
    'M', 'T', 'r', 'k', 0, 0, 0, 27,
    0x00, 0xC0, 0x05,                                // program 6
    0x00, 0x90, 0x3C, 0x64,                          // tick 0: C on
    0x60, 0x3C, 0x00,                                // tick 96: off (running status)
    0x00, 0xF0, 0x02, 0x7E, 0xF7,                    // sysex, left out
    0x60, 0xFF, 0x01, 0x01, 'x',                     // tick 192: text, left out
    0x60, 0x40, 0x50,                                // tick 288: E on (running status)
    0x00, 0xFF, 0x2F, 0x00,
};

TEST(MidiTimeline, TracksMergeAndTempoChangesTime) {
    std::vector<TTimedMessage> timeline;
    ASSERT_TRUE(ReadMidiTimeline(kTwoTracks.data(), kTwoTracks.size(), timeline));
    const std::vector<TTimedMessage> expected = {
        {0, 0x05C0}, {0, 0x643C90}, {500000, 0x003C90}, {2000000, 0x504090}};
    EXPECT_EQ(timeline, expected);
}

// The first staff's B4 starts on the second beat where the second staff's B4 ends: the later
// track's note-off comes after the new note-on and would end it at once; one note-off ends the
// key, with the first staff's note. Overlapping notes end once too.
TEST(MidiTimeline, ANoteStruckWhereAnotherOfItsKeyEndsSoundsToItsOwnEnd) {
    struct TCase {
        const char* name;
        int32_t secondCode;
        std::vector<TTimedMessage> b4;
    };
    // 120 ticks a quarter at 500,000 µs; status and key of each B4 message.
    const TCase cases[] = {
        {"touching", 4, {{0, 0x4790}, {500000, 0x4790}, {1000000, 0x4780}}},
        {"overlapping", 3, {{0, 0x4790}, {500000, 0x4790}, {1000000, 0x4780}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TScoreMidi s(2, 1);
        s.AddStem(0, 0x1000, 4, {qvtest::StepWord(-7)});
        s.AddStem(0, 0x2000, 4, {qvtest::StepWord(0)});
        s.AddStem(0, 0x1000, c.secondCode, {qvtest::StepWord(0)}, 0, 1);
        s.Attach();
        std::vector<TTimedMessage> timeline;
        ASSERT_TRUE(BuildMidiTimeline(s.Root(), timeline));
        std::vector<TTimedMessage> b4;
        for (const TTimedMessage& m : timeline) {
            if ((m.message & 0xE0) == 0x80 && (m.message >> 8 & 0x7F) == 71) b4.push_back({m.micros, m.message & 0xFFFF});
        }
        EXPECT_EQ(b4, c.b4);
    }
}

// What the console silences is silent in the performance rendered to a WAVE file too: a muted
// staff strikes no note, and with one staff played solo only it sounds.
TEST(MidiTimeline, MutedAndNotSoloedInstrumentsStrikeNoNote) {
    struct TCase {
        const char* name;
        bool muteFirst;
        bool soloFirst;
        std::vector<int> keys;
    };
    const TCase cases[] = {
        {"all play", false, false, {59, 71}},
        {"first muted", true, false, {71}},
        {"first solo", false, true, {59}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TScoreMidi s(2, 1);
        s.AddStem(0, 0x1000, 4, {qvtest::StepWord(-7)});
        s.AddStem(0, 0x1000, 4, {qvtest::StepWord(0)}, 0, 1);
        s.Attach();
        // Each staff's instrument on a channel of its own, as the port manager places them.
        const CMidiInstrumentList* list = s.Root().GetInstrumentList();
        std::vector<CMidiInstrument*> used;
        for (int i = 0; i < list->GetCount(); ++i) {
            if (list->GetAt(i)->GetEventCount() > 0) used.push_back(list->GetAt(i));
        }
        ASSERT_EQ(used.size(), 2u);
        const CStaff* firstStaff = s.Score().GetPart(0)->GetSystemManager()->GetStaff(0);
        CMidiInstrument* first = used[0]->GetStaffBinding() == firstStaff ? used[0] : used[1];
        CMidiInstrument* second = first == used[0] ? used[1] : used[0];
        first->SetChannel(0);
        second->SetChannel(1);
        if (c.muteFirst) first->SetMute(true);
        if (c.soloFirst) first->SetSolo(true);
        std::vector<TTimedMessage> timeline;
        ASSERT_TRUE(BuildMidiTimeline(s.Root(), timeline));
        std::vector<int> keys;
        for (const TTimedMessage& m : timeline) {
            if ((m.message & 0xF0) == 0x90 && (m.message & 0x7F0000) != 0) keys.push_back(int(m.message >> 8 & 0x7F));
        }
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, c.keys);
    }
}

TEST(MidiTimeline, DamagedFilesAreRefused) {
    std::vector<TTimedMessage> timeline;
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"not a MIDI file", {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 1, 0, 1, 0, 96}},
        {"cut track", Bytes(kTwoTracks.begin(), kTwoTracks.end() - 6)},
        {"SMPTE division", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 0, 0xE7, 0x28}},
        {"data byte without status", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                                      'M', 'T', 'r', 'k', 0, 0, 0, 3, 0x00, 0x3C, 0x40}},
        {"system common message", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                                   'M', 'T', 'r', 'k', 0, 0, 0, 3, 0x00, 0xF3, 0x05}},
    };
    for (const auto& c : cases) EXPECT_FALSE(ReadMidiTimeline(c.bytes.data(), c.bytes.size(), timeline)) << c.what;
}

// The RMS of each 50 ms window of a rendered 16-bit stereo file.
std::vector<double> WindowRms(const Bytes& file) {
    std::vector<double> windows;
    const size_t window = 2205 * 4;
    for (size_t at = 44; at + window <= file.size(); at += window) {
        double sum = 0;
        for (size_t i = at; i < at + window; i += 2) {
            const double s = int16_t(file[i] | (file[i + 1] << 8)) / 32768.0;
            sum += s * s;
        }
        windows.push_back(std::sqrt(sum / (window / 2)));
    }
    return windows;
}

TEST(MidiTimeline, RenderSoundsWhereNotesPlayAndRepeatsExactly) {
    const std::string font = CFluidSynthesizer::FindSoundFont();
    ASSERT_FALSE(font.empty());
    const std::string base = (std::filesystem::temp_directory_path() / ("qv_render_" + std::to_string(::getpid()))).string();
    // Silence for a second, a chord from 1.0 s to 1.5 s, silence, a note from 3.0 s to 3.5 s.
    const std::vector<TTimedMessage> timeline = {
        {1000000, 0x643C90}, {1000000, 0x644090}, {1500000, 0x3C80}, {1500000, 0x4080},
        {3000000, 0x644390}, {3500000, 0x4380}};
    Bytes first, second;
    for (Bytes* out : {&first, &second}) {
        const std::string path = base + (out == &first ? "_a.wav" : "_b.wav");
        ASSERT_TRUE(RenderTimelineToWave(timeline, font, path, 500));
        ASSERT_TRUE(qv::ReadWholeFile(path, *out));
        std::filesystem::remove(path);
    }
    EXPECT_EQ(first, second);
    ASSERT_EQ(first.size(), 44u + 4000u * 44100 / 1000 * 4);  // 3.5 s and the 500 ms tail
    const auto header = MakeWaveHeader(TWaveFormat{2, 44100, 16}, uint32_t(first.size() - 44));
    EXPECT_TRUE(std::equal(header.begin(), header.end(), first.begin()));
    const std::vector<double> rms = WindowRms(first);
    // Windows of 50 ms: 0-19 before the chord, 20-29 the chord, 40-59 after its release has
    // faded, 60-69 the note.
    for (int w = 0; w < 20; ++w) EXPECT_LT(rms[w], 1e-4) << w;
    for (int w = 20; w < 30; ++w) EXPECT_GT(rms[w], 3e-3) << w;
    for (int w = 44; w < 60; ++w) EXPECT_LT(rms[w], 3e-3) << w;
    for (int w = 60; w < 70; ++w) EXPECT_GT(rms[w], 3e-3) << w;
}

TEST(MidiTimeline, RenderWithoutASoundFontWritesNothing) {
    const std::string path = (std::filesystem::temp_directory_path() / "qv_render_nofont.wav").string();
    EXPECT_FALSE(RenderTimelineToWave({{0, 0x643C90}}, "/nonexistent.sf2", path));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(RenderTimelineToWave({{0, 0x643C90}}, CFluidSynthesizer::FindSoundFont(), "/nonexistent-dir/x.wav"));
}

// A performance longer than a WAVE file holds (4 GB of 44.1 kHz stereo samples, 6 h 45 min) is
// refused before anything is written, instead of rendering for hours into a file that cannot be
// finished; a file of that name stays as it was.
TEST(MidiTimeline, APerformanceLongerThanAWaveFileHoldsIsRefusedAtOnce) {
    const std::string font = CFluidSynthesizer::FindSoundFont();
    ASSERT_FALSE(font.empty());
    const std::string path =
        (std::filesystem::temp_directory_path() / ("qv_render_long_" + std::to_string(::getpid()) + ".wav")).string();
    const Bytes before = {'o', 'l', 'd'};
    ASSERT_TRUE(qv::WriteFileAtomically(path, before.data(), before.size()));
    constexpr int64_t kSevenHours = int64_t{7} * 3600 * 1'000'000;
    EXPECT_FALSE(RenderTimelineToWave({{0, 0x643C90}, {kSevenHours, 0x3C80}}, font, path, 0));
    Bytes after;
    ASSERT_TRUE(qv::ReadWholeFile(path, after));
    EXPECT_EQ(after, before);
    std::filesystem::remove(path);
}

}  // namespace

namespace {

// A job that counts its steps and asks to stop after the steps given (never with -1).
struct TCountingJob final : IProgressJob {
    explicit TCountingJob(int cancelAfter) : cancelAfter(cancelAfter) {}
    void SetText(const std::string&) override {}
    void OpenRange(int32_t n) override { ranges.push_back(n); }
    void Step() override { ++steps; }
    void CloseRange() override { ++closed; }
    bool Run(const std::function<bool()>& work) override { return work(); }
    bool IsCancelRequested() const override { return cancelAfter >= 0 && steps >= cancelAfter; }

    int cancelAfter;
    std::vector<int32_t> ranges;
    int steps = 0;
    int closed = 0;
};

// A render reports a hundred steps; cancelled half-way it ends there and the file it would have
// replaced stays as it was.
TEST(MidiTimeline, ARenderStepsAHundredTimesAndACancelKeepsTheOldFile) {
    const std::string font = CFluidSynthesizer::FindSoundFont();
    ASSERT_FALSE(font.empty());
    const std::string path =
        (std::filesystem::temp_directory_path() / ("qv_render_job_" + std::to_string(::getpid()) + ".wav")).string();
    const std::vector<TTimedMessage> timeline = {{0, 0x643C90}, {1'000'000, 0x3C80}};
    struct TCase {
        int cancelAfter;
        bool written;
        int steps;
    };
    const TCase cases[] = {{-1, true, 100}, {50, false, 50}, {0, false, 0}};
    for (const TCase& c : cases) {
        const Bytes before = {'o', 'l', 'd'};
        ASSERT_TRUE(qv::WriteFileAtomically(path, before.data(), before.size()));
        TCountingJob job(c.cancelAfter);
        EXPECT_EQ(RenderTimelineToWave(timeline, font, path, 1000, &job), c.written) << c.cancelAfter;
        EXPECT_EQ(job.ranges, std::vector<int32_t>{100}) << c.cancelAfter;
        EXPECT_EQ(job.closed, 1) << c.cancelAfter;
        EXPECT_EQ(job.steps, c.steps) << c.cancelAfter;
        Bytes after;
        ASSERT_TRUE(qv::ReadWholeFile(path, after));
        if (c.written) {
            EXPECT_EQ(after.size(), 44u + 2000u * 44100 / 1000 * 4);
        } else {
            EXPECT_EQ(after, before) << c.cancelAfter;
        }
        // Nothing is left beside it.
        int files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path())) {
            files += entry.path().filename().string().rfind("qv_render_job_" + std::to_string(::getpid()), 0) == 0;
        }
        EXPECT_EQ(files, 1) << c.cancelAfter;
    }
    std::filesystem::remove(path);
}

}  // namespace

namespace {

// A disk that stops taking the performance half-way (here a file-size limit of 64 KiB, where the
// render writes 176 KiB a second): the blocks it refused make the export fail, and the file it
// would have replaced stays as it was with nothing left beside it, instead of a cut file reported
// as written.
TEST(MidiTimeline, ADiskThatRefusesBlocksFailsTheRenderAndKeepsTheOldFile) {
    const std::string font = CFluidSynthesizer::FindSoundFont();
    ASSERT_FALSE(font.empty());
    const std::string name = "qv_render_full_" + std::to_string(::getpid());
    const std::string path = (std::filesystem::temp_directory_path() / (name + ".wav")).string();
    const Bytes before = {'o', 'l', 'd'};
    ASSERT_TRUE(qv::WriteFileAtomically(path, before.data(), before.size()));
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    // Past the limit a write fails with EFBIG instead of ending the process.
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = limit;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool rendered = RenderTimelineToWave({{0, 0x643C90}, {1'000'000, 0x3C80}}, font, path, 1000);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previousSignal);
    EXPECT_FALSE(rendered);
    Bytes after;
    ASSERT_TRUE(qv::ReadWholeFile(path, after));
    EXPECT_EQ(after, before);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path())) {
        files += entry.path().filename().string().rfind(name, 0) == 0;
    }
    EXPECT_EQ(files, 1);
    std::filesystem::remove(path);
}

}  // namespace
