// The MIDI model's event lists: a plain document of 16 tracks and N control changes built through
// AddEvent, walked with GetNextEvent and looked up by id along the path part, track, measure,
// event (time per event, N = 20,000 to 320,000); and one measure that takes all N events one by
// one in playing order, chords of four at a tick (time per event).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "bench/BenchMidiHost.h"
#include "bench/BenchSummary.h"
#include "edit/ObjectIdCounter.h"
#include "midi/model/Midi.h"
#include "midi/events/MidiChannelEvents.h"
#include "midi/model/MidiInstrumentHost.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"

namespace {

using TClock = qvbench::TThreadClock;

using qvbench::Since;

constexpr int kTracks = 16;
constexpr int32_t kStep = 30;  // ticks between a track's events: 16 to a 4/4 measure

// A document that only numbers objects.
using CBenchDocument = qvbench::CBenchMidiHost;

struct TPath {
    int32_t track, measure, event;
};

struct TModel {
    CBenchDocument document;
    std::unique_ptr<CMidi> root = std::make_unique<CMidi>();
    CMidiPart* part = nullptr;
    std::vector<TPath> paths;

    TModel() { root->AttachDocument(&document); }

    // N events over 16 tracks, each added where its tick falls.
    void Build(int events) {
        part = root->CreatePart(0);
        for (int t = 1; t < kTracks; ++t) {
            part->AppendTrack(std::make_unique<CMidiTrack>(root->NewObjectId(), part, false));
        }
        const int perTrack = events / kTracks;
        const int32_t end = perTrack * kStep;
        part->GetSystemAt(end, false);
        paths.reserve(static_cast<size_t>(events));
        for (int i = 0; i < perTrack; ++i) {
            const int32_t tick = i * kStep;
            CMidiSystem* system = part->FindSystemAt(tick, false);
            for (int t = 0; t < kTracks; ++t) {
                CMidiTrack* track = part->GetTrack(t);
                CMidiMeasure* measure = system->GetTrackMeasure(track);
                auto event = std::make_unique<CMidiControlEvent>(root->NewObjectId());
                event->SetController(7);
                event->SetValue(i & 0x7F);
                event->SetTimes(tick - system->GetStartTick(), tick - system->GetStartTick());
                const CMidiTrackEvent* added = measure->AddEvent(std::move(event));
                paths.push_back({track->GetId(), measure->GetId(), added->GetId()});
            }
        }
    }
};

void BM_MidiModelBuild(benchmark::State& state) {
    const int events = static_cast<int>(state.range(0));
    double seconds = 0;
    for (auto _ : state) {
        TModel model;
        const auto start = TClock::now();
        model.Build(events);
        const double elapsed = Since(start);
        state.SetIterationTime(elapsed);
        seconds = seconds == 0 ? elapsed : std::min(seconds, elapsed);
    }
    qvbench::Record(state, "midi model build through AddEvent", events, seconds, events);
    state.counters["events/s"] = events / seconds;
}

void BM_MidiModelWalk(benchmark::State& state) {
    const int events = static_cast<int>(state.range(0));
    TModel model;
    model.Build(events);
    double seconds = 0;
    int64_t visited = 0;
    for (auto _ : state) {
        const auto start = TClock::now();
        for (int t = 0; t < kTracks; ++t) {
            const CMidiTrack* track = model.part->GetTrack(t);
            for (const CMidiTrackEvent* e = track->GetNextEvent(nullptr); e != nullptr; e = track->GetNextEvent(e)) {
                visited += e->GetTime() >= 0 ? 1 : 0;
            }
        }
        const double elapsed = Since(start);
        state.SetIterationTime(elapsed);
        seconds = seconds == 0 ? elapsed : std::min(seconds, elapsed);
    }
    benchmark::DoNotOptimize(visited);
    qvbench::Record(state, "midi model walk with GetNextEvent", events, seconds, events);
    state.counters["events/s"] = events / seconds;
}

// Random order by default; in the order of building with the second argument.
void BM_MidiModelFindById(benchmark::State& state) {
    const int events = static_cast<int>(state.range(0));
    const bool inOrder = state.range(1) != 0;
    TModel model;
    model.Build(events);
    std::vector<TPath> order = model.paths;
    if (!inOrder) std::shuffle(order.begin(), order.end(), std::mt19937(7));
    double seconds = 0;
    int64_t found = 0;
    for (auto _ : state) {
        const auto start = TClock::now();
        for (const TPath& path : order) {
            const CMidiTrack* track = model.part->FindTrackById(path.track);
            const CMidiMeasure* measure = track->FindMeasureById(path.measure);
            found += measure->FindEventById(path.event) != nullptr ? 1 : 0;
        }
        const double elapsed = Since(start);
        state.SetIterationTime(elapsed);
        seconds = seconds == 0 ? elapsed : std::min(seconds, elapsed);
    }
    if (found % events != 0) state.SkipWithError("an event was not found");
    qvbench::Record(state, inOrder ? "midi model lookup by id path, in order" : "midi model lookup by id path, random",
                    events, seconds, events);
    state.counters["events/s"] = events / seconds;
}

void BM_MidiMeasureAddOneByOne(benchmark::State& state) {
    const int events = static_cast<int>(state.range(0));
    double seconds = 0;
    for (auto _ : state) {
        TModel model;
        model.part = model.root->CreatePart(0);
        model.part->AppendSystem(true);
        CMidiMeasure* measure = model.part->GetSystem(0)->GetFirstTrackMeasure();
        const auto start = TClock::now();
        for (int i = 0; i < events; ++i) {
            // Chords of four: a control change, a program change, a sustain change and another.
            const int32_t tick = (i / 4) * 10;
            std::unique_ptr<CMidiTrackEvent> event;
            if (i % 4 == 1) {
                event = std::make_unique<CMidiProgramChange>(i + 1);
            } else {
                auto control = std::make_unique<CMidiControlEvent>(i + 1);
                control->SetController(i % 4 == 2 ? CMidiTrackEvent::kControllerSustain : 7);
                control->SetValue(i & 0x7F);
                event = std::move(control);
            }
            event->SetTimes(tick, tick);
            measure->AddEvent(std::move(event));
        }
        const double elapsed = Since(start);
        state.SetIterationTime(elapsed);
        seconds = seconds == 0 ? elapsed : std::min(seconds, elapsed);
    }
    qvbench::Record(state, "one midi measure added one by one", events, seconds, events);
    state.counters["events/s"] = events / seconds;
}

// The walk and the random lookups wait on memory once the events outgrow the caches (from about
// 40,000 events on this machine): their time per event steps up there, so they carry no bound.
const bool bounds = [] {
    qvbench::BoundDoublingRatio("midi model build through AddEvent", 3.0);
    qvbench::BoundDoublingRatio("midi model lookup by id path, in order", 3.0);
    qvbench::BoundDoublingRatio("one midi measure added one by one", 3.0);
    return true;
}();

void Sizes(benchmark::internal::Benchmark* b) {
    for (int64_t n = 20000; n <= 320000; n *= 2) b->Arg(n);
}

void SizesAndOrders(benchmark::internal::Benchmark* b) {
    for (int64_t order : {0, 1}) {
        for (int64_t n = 20000; n <= 320000; n *= 2) b->Args({n, order});
    }
}

}  // namespace

BENCHMARK(BM_MidiModelBuild)->Apply(Sizes)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MidiModelWalk)->Apply(Sizes)->MinTime(0.2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MidiModelFindById)->Apply(SizesAndOrders)->MinTime(0.2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MidiMeasureAddOneByOne)->Apply(Sizes)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
