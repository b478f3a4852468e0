// Linking the objects of a load when one record lists very many: a stem with n heads and a measure
// with n symbols. Each offered object is taken in constant time and the heads are put in order once,
// so the growth per doubling stays near 2.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "bench/BenchSummary.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfVersion.h"
#include "platform/core/EnfWriter.h"
#include "score/stream/ObjectFactory.h"
#include "score/stream/ObjectList.h"
#include "score/containers/ScoreObject.h"

namespace {

using TClock = qvbench::TThreadClock;

constexpr uint32_t kMeasureId = 1;
constexpr uint32_t kStemId = 2;
constexpr uint32_t kFirstHead = 1000000;
constexpr uint32_t kFirstClef = 2000000;

void Ids(CEnfWriter& writer, uint32_t first, int n) {
    writer.WriteBigEndian(static_cast<uint32_t>(n), 2);
    for (int i = 0; i < n; ++i) writer.WriteBigEndian(first + static_cast<uint32_t>(i), 4);
}

// A measure listing n clefs, the clefs, a quarter stem listing n heads and the heads, pitches
// descending so that the sort has work to do.
std::vector<uint8_t> WideRecords(int n) {
    CEnfWriter writer;
    writer.BeginRecord(enf::Tag("meas"), kMeasureId);
    for (uint32_t value : {0u, 0u, 0u, 2286u, 2286u}) writer.WriteBigEndian(value, 4);
    writer.WriteBigEndian(609, 2);
    for (uint32_t value : {0x087FF900u, 0x8000u, 5u, 0u}) writer.WriteBigEndian(value, 4);
    writer.WriteBigEndian(0xFFFF, 2);  // no recognition rectangle
    writer.WriteBigEndian(1, 1);
    writer.WriteBigEndian(0, 1);
    Ids(writer, kFirstClef, n);
    writer.EndRecord();
    for (int i = 0; i < n; ++i) {
        writer.BeginRecord(enf::Tag("clef"), kFirstClef + static_cast<uint32_t>(i));
        writer.WriteBigEndian(kMeasureId, 4);
        writer.WriteBigEndian(static_cast<uint32_t>(i), 4);  // position
        writer.WriteBigEndian(1, 1);                         // treble
        writer.WriteBigEndian(0, 1);
        writer.WriteBigEndian(0, 1);  // no strings
        writer.EndRecord();
    }
    writer.BeginRecord(enf::Tag("stem"), kStemId);
    // No event, voice 0, a quarter, no source rectangle; no marks, the default percentages.
    const uint8_t durationAndMarks[] = {0, 0, 0, 0, 0x00, 0xFF, 0x00, 0x04, 0x00, 0x01, 0x00, 0x32, 0x00, 0xFF,
                                        0xFF, 0, 0,    0,    0,    0,    0,    0,    0,    0,    0,    0x19, 0x32, 0x1E,
                                        0,    0};
    for (uint8_t byte : durationAndMarks) writer.WriteBigEndian(byte, 1);
    writer.WriteBigEndian(0x700, 4);  // stem length
    writer.WriteBigEndian(0, 1);      // partial-beam side
    Ids(writer, kFirstHead, n);
    writer.WriteBigEndian(0, 2);  // no beam
    writer.EndRecord();
    for (int i = 0; i < n; ++i) {
        writer.BeginRecord(enf::Tag("note"), kFirstHead + static_cast<uint32_t>(i));
        writer.WriteBigEndian(kStemId, 4);
        writer.WriteBigEndian(0x88000 + static_cast<uint32_t>(n - i) % 0x8000, 4);
        for (uint8_t byte : {0, 37, 0, 64}) writer.WriteBigEndian(byte, 1);
        writer.WriteBigEndian(4, 2);  // four spanner ids, none set
        for (int k = 0; k < 4; ++k) writer.WriteBigEndian(0, 4);
        writer.WriteBigEndian(85, 1);
        writer.WriteBigEndian(0, 1);
        writer.WriteBigEndian(0xFFFF, 2);
        writer.EndRecord();
    }
    return writer.GetBuffer();
}

void BM_LinkWideRecords(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<uint8_t> bytes = WideRecords(n);
    double seconds = 0;
    for (auto _ : state) {
        CEnfReader reader;
        reader.InitFromBytes(bytes);
        TObjectList list;
        if (!ReadObjectStream(list, reader)) state.SkipWithError("the records did not load");
        TObjectIdMap ids;
        list.BuildIdMap(ids);
        const auto start = TClock::now();
        for (CScoreObject* object : list) object->ResolveRefLists(ids);
        for (CScoreObject* object : list) object->AfterLoad();
        const double elapsed = std::chrono::duration<double>(TClock::now() - start).count();
        state.SetIterationTime(elapsed);
        seconds = seconds == 0 ? elapsed : std::min(seconds, elapsed);
        state.PauseTiming();
        // The measure and the stem own what they took; the loader deletes each owner once.
        list.DeleteUnreached(TObjectList());
        state.ResumeTiming();
    }
    qvbench::Record(state, "link wide records", n, seconds, 2.0 * n);
}

const bool bounds = [] {
    qvbench::BoundDoublingRatio("link wide records", 2.5);
    return true;
}();

}  // namespace

BENCHMARK(BM_LinkWideRecords)
    ->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Arg(16000)
    ->UseManualTime()->Unit(benchmark::kMillisecond);
