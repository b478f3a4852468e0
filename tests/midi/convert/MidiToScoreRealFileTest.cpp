#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "midi/model/MidiPart.h"
#include "platform/core/EnfWriter.h"
#include "tests/midi/convert/MidiToScoreSupport.h"

namespace {

const std::filesystem::path kMusic = "/usr/share/planetblupi/music";

std::vector<uint8_t> FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// (onset in 1/16 notes, pitch) of the voiced notes of every converted track, by staff.
using TOnsets = std::multiset<std::pair<int32_t, int32_t>>;

// Real files of another program, converted on the sixteenth grid with four voices, then played by
// the score: the pitches and their onsets on the grid are those of the prepared file.
TEST(MidiToScoreRealFiles, PitchesAndOnsetsOnTheGridComeBackFromTheScore) {
    if (!std::filesystem::is_directory(kMusic)) GTEST_SKIP() << "planetblupi-music-midi is not installed: " << kMusic;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(kMusic)) {
        if (entry.path().extension() == ".mid") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    // Two files (the second with drums) keep the debug run short.
    if (files.size() > 2) files.resize(2);
    ASSERT_FALSE(files.empty());
    TMidiToScoreOptions options;
    options.maxVoiceIndex = 3;
    for (const std::filesystem::path& path : files) {
        qvtest::TConverted converted(FileBytes(path), options);
        ASSERT_TRUE(converted.source.ok) << path;
        ASSERT_TRUE(converted.ok) << path;
        const CMidi& source = converted.source.doc.root;
        const int32_t sixteenth = std::max(source.GetTicksPerQuarter() / 4, 1);
        // The score's parts stand in reverse order; each staff is a converted track.
        int compared = 0;
        for (int p = 0; p < source.GetPartCount(); ++p) {
            CMidiPart* part = source.GetPart(p);
            int staff = 0;
            for (int t = 0; t < part->GetTrackCount(); ++t) {
                CMidiTrack* track = part->GetTrack(t);
                TOnsets expected;
                bool any = false;
                for (int m = 0; m < track->GetMeasureCount(); ++m) {
                    const CMidiMeasure* measure = track->GetMeasure(m);
                    for (int i = 0; i < measure->GetEventCount(); ++i) {
                        auto* note = dynamic_cast<CMidiNote*>(measure->GetEvent(i));
                        if (note == nullptr || note->GetStatus() != 0x90) continue;
                        any = true;
                        if (note->GetTiePrevious() != nullptr || note->GetVoice() < 0) continue;
                        expected.emplace(note->GetAbsoluteTime() / sixteenth, note->GetPitch());
                    }
                }
                if (track->IsFixed() && !any) continue;
                TOnsets played;
                for (const auto& [tick, length, pitch] : converted.Played(source.GetPartCount() - 1 - p, staff)) {
                    played.emplace(tick / 30, pitch);
                }
                EXPECT_EQ(played, expected) << path << " track " << t;
                compared += expected.empty() ? 0 : 1;
                ++staff;
            }
        }
        EXPECT_GT(compared, 0) << path;
    }
}

// The score file's bytes of a conversion.
std::vector<uint8_t> SavedBytes(const std::filesystem::path& path, const TMidiToScoreOptions& options) {
    qvtest::TConverted converted(FileBytes(path), options);
    EXPECT_TRUE(converted.ok) << path;
    CEnfWriter writer;
    converted.Score().Save(writer, false);
    return {writer.GetData(), writer.GetData() + writer.GetSize()};
}

// A file converts to the same score whatever was converted before it in the process: the other
// files' conversions leave the allocator handing out other addresses.
TEST(MidiToScoreRealFiles, AFileConvertsToTheSameBytesAfterOtherConversions) {
    if (!std::filesystem::is_directory(kMusic)) GTEST_SKIP() << "planetblupi-music-midi is not installed: " << kMusic;
    TMidiToScoreOptions options;
    options.maxVoiceIndex = 3;
    const std::filesystem::path file = kMusic / "music001.mid";
    const std::vector<uint8_t> first = SavedBytes(file, options);
    for (const char* other : {"music002.mid", "music004.mid"}) SavedBytes(kMusic / other, options);
    // Blocks held over the second conversion, so that its chunks land at other addresses.
    std::vector<std::unique_ptr<int[]>> held;
    for (int i = 0; i < 2000; ++i) held.push_back(std::make_unique<int[]>(size_t(1 + i % 37)));
    const std::vector<uint8_t> again = SavedBytes(file, options);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first == again) << "sizes " << first.size() << " and " << again.size();
}

}  // namespace
