#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/ClefChunk.h"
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

}  // namespace
