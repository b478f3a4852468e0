#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Quavertine4Doc.h"
#include "app/shell/Quavertine4App.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "score/symbols/text/GuitarChordChunk.h"
#include "tests/app/AppTestSupport.h"

namespace {

// The height of a five-line staff's middle line.
constexpr int32_t kMiddleLine = 0x08800400;

// What a reader of the first part sees: its chord names, and per dynamic mark and hairpin
// whether it stands above the staff.
struct TSeen {
    std::vector<std::string> chords;
    std::vector<std::string> sides;
};

TSeen Look(const CScore* score) {
    TSeen seen;
    const CSystemManager* manager = score->GetPart(0)->GetSystemManager();
    for (int32_t s = 0; s < manager->GetStaffCount(); ++s) {
        const CStaff* staff = manager->GetStaff(s);
        for (int32_t c = 0; c < staff->GetMeasureCount(); ++c) {
            const CMeasure* measure = staff->GetMeasure(c);
            for (const CMeasureChunk* chunk = measure->GetFirstChunk(CGuitarChordChunk::kTag); chunk != nullptr;
                 chunk = measure->GetNextChunk(chunk, CGuitarChordChunk::kTag)) {
                seen.chords.push_back(static_cast<const CGuitarChordChunk*>(chunk)->FormatName());
            }
            for (const CMeasureChunk* chunk = measure->GetFirstChunk(CDynaSymbolChunk::kTag); chunk != nullptr;
                 chunk = measure->GetNextChunk(chunk, CDynaSymbolChunk::kTag)) {
                seen.sides.push_back("dyn " + std::to_string(chunk->GetVerticalPosition() > kMiddleLine));
            }
        }
        for (const auto& data : staff->GetLongChunks()) {
            if (dynamic_cast<const CHairpinChunkData*>(data.get()) == nullptr) continue;
            seen.sides.push_back("hairpin " + std::to_string(data->GetBasePosition() > kMiddleLine));
        }
    }
    return seen;
}

}  // namespace

class SampleMusicXmlRoundTripTest : public qvtest::AppTest {};

// The Sonatina saved as MusicXML and opened again keeps its chord names as written and its dynamics
// and hairpins on their side of the staff.
TEST_F(SampleMusicXmlRoundTripTest, SonatinaKeepsChordNamesAndDynamicsSides) {
    ASSERT_TRUE(Start());
    auto* original = dynamic_cast<CQuavertine4Doc*>(m_app->OpenDocumentFile(Sample("Sonatina.enf", "Sonatina.enf")));
    ASSERT_NE(original, nullptr);
    const TSeen before = Look(original->GetScore());
    const std::string xml = (m_dir / "Sonatina.xml").string();
    ASSERT_TRUE(original->SaveByType(xml, CQuavertine4Doc::kSaveMusicXml, true));
    original->OnCloseDocument();
    auto* reopened = dynamic_cast<CQuavertine4Doc*>(m_app->OpenDocumentFile(xml));
    ASSERT_NE(reopened, nullptr);
    const TSeen after = Look(reopened->GetScore());
    EXPECT_NE(std::find(before.chords.begin(), before.chords.end(), "Em"), before.chords.end());
    EXPECT_FALSE(before.sides.empty());
    EXPECT_EQ(after.chords, before.chords);
    EXPECT_EQ(after.sides, before.sides);
    reopened->OnCloseDocument();
}
