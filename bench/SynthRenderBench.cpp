// Offline rendering through the General MIDI synthesizer: the sample score (the music of the
// installed Sonatina, three repeats, and six) built into its MIDI model, rendered to a WAVE file on
// one thread. Its speed as a multiple of real time is bounded below by 20.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/BenchMidiHost.h"
#include "bench/BenchSummary.h"
#include "bench/CallgrindMarks.h"
#include "midi/model/Midi.h"
#include "midi/fromscore/ScoreToMidi.h"
#include "midi/synth/MidiTimeline.h"
#include "platform/audio/FluidSynthesizer.h"
#include "score/containers/Score.h"
#include "fixtures/painting/SamplePage.h"

namespace {

constexpr const char* kSeries = "synth offline render";
constexpr const char* kFigure = "synth render speed (x real time)";

void BM_SynthRenderSampleScore(benchmark::State& state) {
    const std::string font = CFluidSynthesizer::FindSoundFont();
    if (font.empty()) {
        state.SkipWithError("no General MIDI SoundFont installed");
        return;
    }
    qvtest::CSamplePage page(int(state.range(0)));
    CScore& score = const_cast<CScore&>(*page.GetScore());
    qvbench::CBenchMidiHost host;
    CMidi root;
    root.AttachDocument(&host);
    score.Link(&root);
    ConnectScoreToMidi(score);
    std::vector<TTimedMessage> timeline;
    if (!BuildMidiFromScore(score, root) || !BuildMidiTimeline(root, timeline) || timeline.empty()) {
        state.SkipWithError("the sample score has no performance");
        return;
    }
    const std::string path =
        (std::filesystem::temp_directory_path() / ("qv_bench_render_" + std::to_string(::getpid()) + ".wav")).string();
    constexpr uint32_t kTailMs = 1000;
    const double played = double(timeline.back().micros) / 1e6 + kTailMs / 1000.0;
    double seconds = 0;
    for (auto _ : state) {
        // Sized by the milliseconds of sound rendered.
        qvbench::CCallgrindMark mark("synth render", static_cast<long long>(played * 1000));
        const auto start = qvbench::TThreadClock::now();
        mark.Start();
        const bool rendered = RenderTimelineToWave(timeline, font, path, kTailMs);
        mark.Dump();
        const double elapsed = qvbench::Since(start);
        if (!rendered) state.SkipWithError("the render failed");
        state.SetIterationTime(elapsed);
        seconds = seconds == 0 ? elapsed : std::min(seconds, elapsed);
    }
    std::filesystem::remove(path);
    root.RemoveAllParts();
    qvbench::Record(state, kSeries, double(state.range(0)), seconds, played);
    state.counters["x real time"] = played / seconds;
    if (state.range(0) == 3) qvbench::RecordFigure(kFigure, played / seconds, "x");
    qvbench::BoundFigureAtLeast(kFigure, 20.0);
    qvbench::BoundDoublingRatio(kSeries, 2.3);
}

}  // namespace

BENCHMARK(BM_SynthRenderSampleScore)->Arg(3)->Arg(6)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
