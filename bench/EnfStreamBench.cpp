// Writing and reading back 50 MB of mixed records through the score stream, each beside a plain
// memcpy of the same bytes under the same conditions: into fresh buffers, and into reused ones.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSummary.h"
#include "platform/core/CodePage.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"

namespace {

// 52,428,800 bytes. WriteMixedRecords checks this before each record, so the stream ends with the
// record that reaches it and may run slightly past.
constexpr size_t kTargetBytes = 50u * 1024 * 1024;
const std::string kText = "Allegro ma non troppo \xE9";  // code page 1252
const std::vector<uint8_t> kBlock(60, 0x5A);
const std::vector<uint32_t> kIds{11, 12, 13, 14};

// Appends records until the writer holds kTargetBytes. It counts what is already there, so a
// writer that is still full gets nothing. The ids start at 1 on each call, so every run from an
// empty writer makes the same records.
void WriteMixedRecords(CEnfWriter& writer) {
    uint32_t id = 1;
    while (writer.GetSize() < kTargetBytes) {
        // The increment takes effect before the body is written: the first record has 1 in its
        // header and 2 in its four-byte field.
        writer.BeginRecord(enf::Tag("note"), id++);
        writer.WriteBigEndian(0x8004, 2);
        writer.WriteBigEndian(id, 4);
        writer.WriteBigEndian(3, 1);
        writer.WriteStdString(kText, kEncoding1252);
        writer.WriteIdList(kIds);
        writer.WriteBlock(kBlock.data(), kBlock.size());
        writer.EndRecord();
    }
}

// Reads from the current position to the end, field by field in the order WriteMixedRecords wrote
// them. The sum makes the result depend on the values read, so the compiler cannot drop the reads.
uint64_t ReadMixedRecords(CEnfReader& reader) {
    uint64_t sum = 0;
    std::vector<uint32_t> ids;
    std::string text;
    uint8_t block[64];
    while (!reader.AtEnd()) {
        sum += reader.ReadU32();
        // The tag's four bytes are already consumed: with the position at 104 after them, the
        // record started at 100.
        const int start = reader.GetPosition() - 4;
        const int length = reader.ReadU16();
        sum += reader.ReadU32();
        sum += reader.ReadU16();
        sum += reader.ReadU32();
        sum += reader.ReadU8();
        reader.ReadStdString(kEncoding1252, text);
        sum += text.size();
        sum += reader.ReadIdList(ids);
        sum += reader.ReadBlock(block, sizeof(block));
        // The length counts from the record's first byte, tag included, so the next record is
        // found from the start and not from where the last field ended.
        reader.SetPosition(start + length);
    }
    return sum;
}

const std::vector<uint8_t>& Records() {
    // Built on the first call only; later calls return the same vector, so the memcpy and read
    // benchmarks work on the same bytes.
    static const std::vector<uint8_t> bytes = [] {
        CEnfWriter writer;
        WriteMixedRecords(writer);
        return writer.GetBuffer();
    }();
    return bytes;
}

// Fastest iteration of each benchmark; the speed figures compare the stream with memcpy.
std::map<std::string, double>& Fastest() {
    static std::map<std::string, double> fastest;
    return fastest;
}

void Finish(benchmark::State& state, const std::string& name, double fastest) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Records().size()));
    // The library may call a benchmark several times while it settles the iteration count; the
    // last call's time replaces the earlier ones.
    Fastest()[name] = fastest;
    for (const char* buffers : {"fresh", "reused"}) {
        const auto memcpyTime = Fastest().find(std::string("memcpy ") + buffers);
        // A ratio is recorded only once both its times exist, so the benchmarks can run in any
        // order or be filtered.
        if (memcpyTime == Fastest().end()) continue;
        for (const char* stream : {"write", "read"}) {
            const auto streamTime = Fastest().find(std::string(stream) + " " + buffers);
            if (streamTime == Fastest().end()) continue;
            const std::string figure =
                std::string("stream ") + stream + " speed / memcpy speed, " + buffers + " buffers";
            // Both handle the same number of bytes, so the speed ratio is the inverse of the time
            // ratio: memcpy in 5 ms and the stream in 20 ms give 0.25.
            qvbench::RecordFigure(figure, memcpyTime->second / streamTime->second, "");
        }
    }
}

using TClock = qvbench::TThreadClock;

template <class F>
double Timed(benchmark::State& state, F&& body) {
    double fastest = 0;
    for (auto _ : state) {
        const auto start = TClock::now();
        body();
        const double elapsed = std::chrono::duration<double>(TClock::now() - start).count();
        state.SetIterationTime(elapsed);
        // Zero stands for no time yet; without that case the minimum would stay at zero.
        fastest = fastest == 0 ? elapsed : std::min(fastest, elapsed);
    }
    return fastest;
}

void BM_MemcpyFresh(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = Records();
    const double fastest = Timed(state, [&] {
        // Plain new leaves the bytes unset; make_unique would zero them first and add a second
        // pass over the memory to the time.
        std::unique_ptr<uint8_t[]> target(new uint8_t[bytes.size()]);
        std::memcpy(target.get(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(target.get());
        benchmark::ClobberMemory();
    });
    Finish(state, "memcpy fresh", fastest);
}

void BM_MemcpyReused(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = Records();
    // The vector is allocated and zeroed before timing, so its pages have already been touched.
    std::vector<uint8_t> target(bytes.size());
    const double fastest = Timed(state, [&] {
        std::memcpy(target.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    });
    Finish(state, "memcpy reused", fastest);
}

void BM_WriteFresh(benchmark::State& state) {
    const double fastest = Timed(state, [] {
        CEnfWriter writer;
        WriteMixedRecords(writer);
        benchmark::DoNotOptimize(writer.GetData());
    });
    Finish(state, "write fresh", fastest);
}

void BM_WriteReused(benchmark::State& state) {
    CEnfWriter writer;
    WriteMixedRecords(writer);
    const double fastest = Timed(state, [&] {
        // Without this the writer would still be at its target size and the timed call would write
        // nothing.
        writer.Clear();
        WriteMixedRecords(writer);
        benchmark::DoNotOptimize(writer.GetData());
    });
    Finish(state, "write reused", fastest);
}

void BM_ReadFresh(benchmark::State& state) {
    const double fastest = Timed(state, [] {
        CEnfReader reader;
        reader.InitFromBytes(Records());
        benchmark::DoNotOptimize(ReadMixedRecords(reader));
    });
    Finish(state, "read fresh", fastest);
}

void BM_ReadReused(benchmark::State& state) {
    CEnfReader reader;
    reader.InitFromBytes(Records());
    const double fastest = Timed(state, [&] {
        // The previous pass left the reader at its end, where the read loop would stop at once.
        reader.SetPosition(0);
        benchmark::DoNotOptimize(ReadMixedRecords(reader));
    });
    Finish(state, "read reused", fastest);
}

// Runs during static initialisation, before the benchmarks. The names must match the strings
// Finish puts together, letter for letter.
const bool bounds = [] {
    qvbench::BoundFigureAtLeast("stream write speed / memcpy speed, reused buffers", 0.25);
    qvbench::BoundFigureAtLeast("stream read speed / memcpy speed, reused buffers", 0.25);
    return true;
}();

}  // namespace

// Manual time is required, as Timed reports each iteration through SetIterationTime.
BENCHMARK(BM_MemcpyFresh)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyReused)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteFresh)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteReused)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFresh)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadReused)->UseManualTime()->Unit(benchmark::kMillisecond);
