#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Quavertine4Doc.h"
#include "app/shell/Quavertine4App.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "layout/PartPages.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "score/containers/System.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "score/symbols/marks/VerticalEventChunk.h"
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

// Per dynamic mark and hairpin start and end of the first part: its column and the index of the
// event of its measure it stands nearest to.
std::vector<std::string> MarkedEvents(const CScore* score) {
    std::vector<std::string> marked;
    const auto nearest = [](const CMeasure& measure, int32_t position) {
        int32_t index = 0;
        int32_t best = -1;
        int32_t bestDistance = 0;
        for (const CMeasureChunk* chunk = measure.GetFirstChunk(CVerticalEventChunk::kTag); chunk != nullptr;
             chunk = measure.GetNextChunk(chunk, CVerticalEventChunk::kTag), ++index) {
            const int32_t distance = std::abs(chunk->GetPosition() - position);
            if (best < 0 || distance < bestDistance) {
                best = index;
                bestDistance = distance;
            }
        }
        return std::to_string(measure.GetSystem()->GetIndex()) + "/" + std::to_string(best);
    };
    const CSystemManager* manager = score->GetPart(0)->GetSystemManager();
    for (int32_t s = 0; s < manager->GetStaffCount(); ++s) {
        const CStaff* staff = manager->GetStaff(s);
        for (int32_t c = 0; c < staff->GetMeasureCount(); ++c) {
            const CMeasure* measure = staff->GetMeasure(c);
            for (const CMeasureChunk* chunk = measure->GetFirstChunk(CDynaSymbolChunk::kTag); chunk != nullptr;
                 chunk = measure->GetNextChunk(chunk, CDynaSymbolChunk::kTag)) {
                marked.push_back("dyn " + nearest(*measure, chunk->GetPosition()));
            }
        }
        for (const auto& data : staff->GetLongChunks()) {
            if (dynamic_cast<const CHairpinChunkData*>(data.get()) == nullptr || data->GetStartAnchor() == nullptr) continue;
            const CLongChunkEnd* start = data->GetStartAnchor();
            if (start->GetMeasure() != nullptr) marked.push_back("hairpin " + nearest(*start->GetMeasure(), start->GetPosition()));
            const CLongChunkEnd* end = data->GetEndAnchor();
            if (end != nullptr && end->GetMeasure() != nullptr)
                marked.push_back("hairpin end " + nearest(*end->GetMeasure(), end->GetPosition()));
        }
    }
    return marked;
}

// The first page's vertical distances: from the top margin to the first staff's top line, then per
// line the gaps between its staves and on to the next line's first staff, in score units.
std::vector<int32_t> Distances(const CScore* score) {
    std::vector<int32_t> distances;
    const CPartPages* pages = CPartPages::Of(score->GetPart(0));
    const CLayoutPage* page = pages != nullptr && pages->GetPageCount() > 0 ? pages->GetPage(0) : nullptr;
    int32_t bottom = page != nullptr ? page->GetFormat().topMargin : 0;
    for (int32_t n = 0; page != nullptr && n < page->GetLineCount(); ++n) {
        const CLayoutLine* line = page->GetLine(n);
        for (int32_t e = 0; e < line->CountRegularStaves(); ++e) {
            const CLayoutStaffEntry* entry = line->GetRegularStaffEntry(e);
            distances.push_back(line->GetStaffTop(entry) - bottom);
            bottom = line->GetStaffTop(entry) + entry->GetHeight();
        }
    }
    return distances;
}

// Per slur of the first part: its staff, and at each end the column and the index of the event of
// that measure it stands nearest to.
std::vector<std::string> SlurEnds(const CScore* score) {
    std::vector<std::string> ends;
    const auto at = [](const CLongChunkEnd* end) {
        if (end == nullptr || end->GetMeasure() == nullptr) return std::string("none");
        const CMeasure& measure = *end->GetMeasure();
        int32_t index = 0;
        int32_t best = -1;
        int32_t bestDistance = 0;
        for (const CMeasureChunk* chunk = measure.GetFirstChunk(CVerticalEventChunk::kTag); chunk != nullptr;
             chunk = measure.GetNextChunk(chunk, CVerticalEventChunk::kTag), ++index) {
            const int32_t distance = std::abs(chunk->GetPosition() - end->GetPosition());
            if (best < 0 || distance < bestDistance) {
                best = index;
                bestDistance = distance;
            }
        }
        return std::to_string(measure.GetSystem()->GetIndex()) + "/" + std::to_string(best);
    };
    const CSystemManager* manager = score->GetPart(0)->GetSystemManager();
    for (int32_t s = 0; s < manager->GetStaffCount(); ++s) {
        for (const auto& data : manager->GetStaff(s)->GetLongChunks()) {
            if (dynamic_cast<const CSlurChunkData*>(data.get()) == nullptr) continue;
            ends.push_back("staff " + std::to_string(s) + " " + at(data->GetStartAnchor()) + " - " +
                           at(data->GetEndAnchor()));
        }
    }
    std::sort(ends.begin(), ends.end());
    return ends;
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

// The Sonatina saved as MusicXML and opened again keeps its first system below the title and its
// systems as far apart as the file's layout says, within the tenth the file rounds to.
TEST_F(SampleMusicXmlRoundTripTest, SonatinaKeepsSystemDistances) {
    ASSERT_TRUE(Start());
    auto* original = dynamic_cast<CQuavertine4Doc*>(m_app->OpenDocumentFile(Sample("Sonatina.enf", "Sonatina.enf")));
    ASSERT_NE(original, nullptr);
    const std::vector<int32_t> before = Distances(original->GetScore());
    const std::string xml = (m_dir / "Sonatina.xml").string();
    ASSERT_TRUE(original->SaveByType(xml, CQuavertine4Doc::kSaveMusicXml, true));
    original->OnCloseDocument();
    auto* reopened = dynamic_cast<CQuavertine4Doc*>(m_app->OpenDocumentFile(xml));
    ASSERT_NE(reopened, nullptr);
    const std::vector<int32_t> after = Distances(reopened->GetScore());
    ASSERT_GE(before.size(), 6u);
    ASSERT_GE(after.size(), 6u);
    for (size_t n = 0; n < 6; ++n) EXPECT_NEAR(after[n], before[n], 54) << "distance " << n;
    reopened->OnCloseDocument();
}

// The Sonatina saved as MusicXML and opened again keeps each dynamic mark and each hairpin's start
// at the event it stood at, not at the event after it.
TEST_F(SampleMusicXmlRoundTripTest, SonatinaKeepsEachDynamicAtItsEvent) {
    ASSERT_TRUE(Start());
    auto* original = dynamic_cast<CQuavertine4Doc*>(m_app->OpenDocumentFile(Sample("Sonatina.enf", "Sonatina.enf")));
    ASSERT_NE(original, nullptr);
    const std::vector<std::string> before = MarkedEvents(original->GetScore());
    const std::string xml = (m_dir / "Sonatina.xml").string();
    ASSERT_TRUE(original->SaveByType(xml, CQuavertine4Doc::kSaveMusicXml, true));
    original->OnCloseDocument();
    auto* reopened = dynamic_cast<CQuavertine4Doc*>(m_app->OpenDocumentFile(xml));
    ASSERT_NE(reopened, nullptr);
    EXPECT_GE(before.size(), 4u);
    EXPECT_EQ(MarkedEvents(reopened->GetScore()), before);
    reopened->OnCloseDocument();
}

// The Sonatina saved as MusicXML and opened again keeps every slur, each from the event it started
// at to the event it ended at.
TEST_F(SampleMusicXmlRoundTripTest, SonatinaKeepsEverySlurWithItsEnds) {
    ASSERT_TRUE(Start());
    auto* original = dynamic_cast<CQuavertine4Doc*>(m_app->OpenDocumentFile(Sample("Sonatina.enf", "Sonatina.enf")));
    ASSERT_NE(original, nullptr);
    const std::vector<std::string> before = SlurEnds(original->GetScore());
    const std::string xml = (m_dir / "Sonatina.xml").string();
    ASSERT_TRUE(original->SaveByType(xml, CQuavertine4Doc::kSaveMusicXml, true));
    original->OnCloseDocument();
    auto* reopened = dynamic_cast<CQuavertine4Doc*>(m_app->OpenDocumentFile(xml));
    ASSERT_NE(reopened, nullptr);
    EXPECT_GE(before.size(), 3u);
    EXPECT_EQ(SlurEnds(reopened->GetScore()), before);
    reopened->OnCloseDocument();
}
