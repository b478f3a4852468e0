// Writing and reading back 50 MB of mixed records through the score stream, beside a plain
// memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"

namespace {

constexpr size_t kTargetBytes = 50u * 1024 * 1024;
const std::string kText = "Allegro ma non troppo \xE9";  // code page 1252
const std::vector<uint8_t> kBlock(60, 0x5A);
const std::vector<uint32_t> kIds{11, 12, 13, 14};

void WriteMixedRecords(CEnfWriter& writer) {
    uint32_t id = 1;
    while (writer.GetSize() < kTargetBytes) {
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

uint64_t ReadMixedRecords(CEnfReader& reader) {
    uint64_t sum = 0;
    std::vector<uint32_t> ids;
    uint8_t block[64];
    while (!reader.AtEnd()) {
        sum += reader.ReadU32();
        const int start = reader.GetPosition() - 4;
        const int length = reader.ReadU16();
        sum += reader.ReadU32();
        sum += reader.ReadU16();
        sum += reader.ReadU32();
        sum += reader.ReadU8();
        sum += reader.ReadStdString(kEncoding1252).size();
        sum += reader.ReadIdList(ids);
        sum += reader.ReadBlock(block, sizeof(block));
        reader.SetPosition(start + length);
    }
    return sum;
}

void BM_WriteRecords(benchmark::State& state) {
    size_t bytes = 0;
    for (auto _ : state) {
        CEnfWriter writer;
        WriteMixedRecords(writer);
        bytes = writer.GetSize();
        benchmark::DoNotOptimize(writer.GetData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_ReadRecords(benchmark::State& state) {
    CEnfWriter writer;
    WriteMixedRecords(writer);
    for (auto _ : state) {
        CEnfReader reader;
        writer.CopyBufferTo(reader);
        benchmark::DoNotOptimize(ReadMixedRecords(reader));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(writer.GetSize()));
}

void BM_MemcpySameBytes(benchmark::State& state) {
    CEnfWriter writer;
    WriteMixedRecords(writer);
    std::vector<uint8_t> target(writer.GetSize());
    for (auto _ : state) {
        std::memcpy(target.data(), writer.GetData(), writer.GetSize());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(writer.GetSize()));
}

}  // namespace

BENCHMARK(BM_WriteRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond);
