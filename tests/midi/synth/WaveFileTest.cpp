#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "midi/synth/OutWaveDevice.h"
#include "midi/synth/WaveFileWriter.h"
#include "platform/core/Files.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string("qv_wave_") + std::to_string(::getpid()) + name)).string();
}

// The header of a finished 44,100 Hz stereo 16-bit file of 1,764,000 data bytes (10 seconds),
// spelt out byte by byte.
const Bytes kTenSecondsHeader = {
    'R', 'I', 'F', 'F', 0xC4, 0xEA, 0x1A, 0x00,  // 1,764,036
    'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
    0x10, 0x00, 0x00, 0x00,                       // fmt size 16
    0x01, 0x00, 0x02, 0x00,                       // PCM, 2 channels
    0x44, 0xAC, 0x00, 0x00,                       // 44,100 Hz
    0x10, 0xB1, 0x02, 0x00,                       // 176,400 bytes per second
    0x04, 0x00, 0x10, 0x00,                       // block align 4, 16 bits
    'd', 'a', 't', 'a', 0xA0, 0xEA, 0x1A, 0x00,  // 1,764,000
};

TEST(WaveHeader, FinishedStereoFileMatchesHandWrittenBytes) {
    const auto header = MakeWaveHeader(TWaveFormat{2, 44100, 16}, 1764000);
    EXPECT_EQ(Bytes(header.begin(), header.end()), kTenSecondsHeader);
}

TEST(WaveHeader, MonoEightBitWhileWriting) {
    const Bytes expected = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                            16, 0, 0, 0, 1, 0, 1, 0, 0x40, 0x1F, 0, 0,  // 8,000 Hz
                            0x40, 0x1F, 0, 0, 1, 0, 8, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
    const auto header = MakeWaveHeader(TWaveFormat{1, 8000, 8}, 0);
    EXPECT_EQ(Bytes(header.begin(), header.end()), expected);
}

TEST(WaveSamples, FloatToPcmClampsAndScales) {
    const struct {
        float in;
        int16_t out;
        uint8_t eightBit;
    } cases[] = {{1.0f, 32767, 0xFF}, {-1.0f, -32768, 0x00}, {0.0f, 0, 0x80},
                 {2.0f, 32767, 0xFF}, {-5.0f, -32768, 0x00}, {0.5f, 16383, 0xBF}};
    for (const auto& c : cases) {
        EXPECT_EQ(FloatToPcm16(c.in), c.out) << c.in;
        EXPECT_EQ(Pcm16ToPcm8(FloatToPcm16(c.in)), c.eightBit) << c.in;
    }
}

TEST(WaveSamples, StereoFramesInterleaveLittleEndian) {
    const float left[] = {1.0f, 0.0f};
    const float right[] = {-1.0f, 2.0f};
    Bytes out(8, 0xAA);
    ConvertFloatFrames(TWaveFormat{2, 44100, 16}, left, right, 2, out.data());
    EXPECT_EQ(out, (Bytes{0xFF, 0x7F, 0x00, 0x80, 0x00, 0x00, 0xFF, 0x7F}));
    Bytes mono(2, 0xAA);
    ConvertFloatFrames(TWaveFormat{1, 8000, 8}, left, right, 2, mono.data());
    EXPECT_EQ(mono, (Bytes{0xFF, 0x80}));
}

// Records the blocks the device plays.
struct TRecordingOutput : IPcmOutput {
    std::vector<size_t> blocks;
    bool Play(const uint8_t*, size_t bytes) override {
        blocks.push_back(bytes);
        return true;
    }
};

TEST(OutWaveDevice, PlaysTwentyMillisecondChunks) {
    CVstOutWaveDevice device;
    TRecordingOutput output;
    ASSERT_TRUE(device.Open(TWaveFormat{2, 44100, 16}, &output));
    EXPECT_EQ(device.BufferBytes(), 3528u);
    EXPECT_EQ(device.ChunkFrames(), 882u);
    std::vector<float> samples(2000, 0.25f);
    EXPECT_TRUE(device.Write(samples.data(), samples.data(), samples.size()));
    EXPECT_EQ(output.blocks, (std::vector<size_t>{3528, 3528, 236 * 4}));
    EXPECT_EQ(device.CountBuffersInUse(), 0);
}

// Ten seconds through the device into an attached writer: silent blocks, the first ones
// included, stay in the file, so it keeps the time of the performance.
TEST(WaveExport, TenSecondsWithSilenceGiveTheWholeFile) {
    const std::string path = TempPath("_ten.wav");
    CVstOutWaveDevice device;
    ASSERT_TRUE(device.Open(TWaveFormat{2, 44100, 16}, nullptr));
    CWaveFileWriter writer(path);
    // Records for every block, so a slow disk under a loaded test machine loses none.
    writer.AllocateBuffers(500, device.BufferBytes());
    device.SetFileWriter(&writer);
    bool ran = false;
    std::thread worker([&] { ran = writer.Run({}); });
    std::vector<float> silence(882, 0.0f), tone(882, 0.5f);
    for (int block = 0; block < 500; ++block) {
        const auto& samples = block < 100 || block >= 400 ? silence : tone;
        ASSERT_TRUE(device.Write(samples.data(), samples.data(), samples.size()));
    }
    device.SetFileWriter(nullptr);
    worker.join();
    ASSERT_TRUE(ran);
    Bytes file;
    ASSERT_TRUE(qv::ReadWholeFile(path, file));
    ASSERT_EQ(file.size(), 44u + 1764000u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 44), kTenSecondsHeader);
    // Block 100 (the first of the tone) starts at data offset 100 × 3528.
    EXPECT_EQ(file[44 + 100 * 3528 - 1], 0x00);
    EXPECT_EQ(file[44 + 100 * 3528], 0xFF);  // 0.5 → 16383 = 0x3FFF
    EXPECT_EQ(file[44 + 100 * 3528 + 1], 0x3F);
    std::remove(path.c_str());
}

TEST(WaveExport, FailuresLeaveNoFile) {
    {
        CWaveFileWriter writer("/nonexistent-folder/x.wav");
        writer.SetFormat(2, 44100, 16);
        writer.Finish();
        EXPECT_FALSE(writer.Run({}));
    }
    const std::string path = TempPath("_cancel.wav");
    CWaveFileWriter writer(path);
    writer.AllocateBuffers(2, 16);
    writer.SetFormat(2, 44100, 16);
    const uint8_t block[16] = {};
    EXPECT_TRUE(writer.Write(block, 16));
    EXPECT_FALSE(writer.Write(block, 17));  // too large for the record: lost
    writer.Finish();
    EXPECT_FALSE(writer.Run({[] { return true; }, nullptr, nullptr}));
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A block the disk could not take in time leaves a gap in the performance: the export fails and
// leaves no file, instead of reporting a shortened file as written.
TEST(WaveExport, LostBlockFailsTheExport) {
    const std::string path = TempPath("_lost.wav");
    CWaveFileWriter writer(path);
    writer.AllocateBuffers(1, 16);
    writer.SetFormat(2, 44100, 16);
    const uint8_t block[16] = {};
    EXPECT_TRUE(writer.Write(block, 16));
    EXPECT_FALSE(writer.Write(block, 16));  // the only record is still filled
    EXPECT_EQ(writer.GetLostBlocks(), 1);
    writer.Finish();
    EXPECT_FALSE(writer.Run({}));
    EXPECT_FALSE(std::filesystem::exists(path));
}

// An odd data size (8-bit mono, odd frame count) gets the RIFF pad byte, counted in the RIFF size
// but not in the data size.
TEST(WaveExport, OddDataIsPadded) {
    const std::string path = TempPath("_odd.wav");
    CWaveFileWriter writer(path);
    writer.AllocateBuffers(1, 3);
    writer.SetFormat(1, 8000, 8);
    const uint8_t block[3] = {0x80, 0xFF, 0x00};
    ASSERT_TRUE(writer.Write(block, 3));
    writer.Finish();
    ASSERT_TRUE(writer.Run({}));
    Bytes file;
    ASSERT_TRUE(qv::ReadWholeFile(path, file));
    ASSERT_EQ(file.size(), 44u + 4u);
    EXPECT_EQ(Bytes(file.begin() + 4, file.begin() + 8), (Bytes{40, 0, 0, 0}));
    EXPECT_EQ(Bytes(file.begin() + 40, file.end()), (Bytes{3, 0, 0, 0, 0x80, 0xFF, 0x00, 0x00}));
    std::remove(path.c_str());
}

// A cancel that comes after the last block was written keeps the finished file.
TEST(WaveExport, CancelAfterTheLastBlockKeepsTheFile) {
    const std::string path = TempPath("_late.wav");
    CWaveFileWriter writer(path);
    writer.AllocateBuffers(1, 4);
    writer.SetFormat(2, 44100, 16);
    const uint8_t block[4] = {};
    ASSERT_TRUE(writer.Write(block, 4));
    writer.Finish();
    int asked = 0;
    // Asked before the record and before the end is seen; "yes" from then on.
    EXPECT_TRUE(writer.Run({[&] { return ++asked > 2; }, nullptr, nullptr}));
    EXPECT_TRUE(std::filesystem::exists(path));
    std::remove(path.c_str());
}

}  // namespace
