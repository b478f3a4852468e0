#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "score/containers/LyricCorrector.h"
#include "score/symbols/LyricSyllable.h"
#include "score/symbols/StemChunk.h"
#include "score/symbols/VerticalEventChunk.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "tests/score/SpannerTestSupport.h"

namespace {

using qvtest::TSpannerScore;

class StaffPassesTest : public ::testing::Test {
protected:
    StaffPassesTest() : s(2) {}

    void Sing(int column, int index, const std::string& text, char separator) {
        s.Event(column, index)->SetLyric(CLyricSyllable(text, separator, 0), 0);
    }
    std::string Text(int column, int index) const { return s.Event(column, index)->GetLyric(0).GetText(); }

    TSpannerScore s;
};

// Replaces the line's text and removes '#' as the recognition marker.
class TFakeCorrector : public ILyricCorrector {
public:
    explicit TFakeCorrector(std::string corrected) : m_corrected(std::move(corrected)) {}
    void CorrectLyricLine(TVerseLine& line, IProgressJob*) override {
        seen.push_back(line.text);
        line.text = m_corrected;
    }
    void RemoveTextMarkers(std::string& text, bool) override { std::erase(text, '#'); }
    std::vector<std::string> seen;

private:
    std::string m_corrected;
};

TEST_F(StaffPassesTest, LyricsAreRebuiltFromTheCorrectedLine) {
    Sing(0, 0, "Hal", '-');
    Sing(0, 1, "lo", ' ');
    Sing(1, 0, "wrld", ' ');
    TFakeCorrector corrector("Hal|#lo world ");
    s.Staff()->CorrectLyrics(&corrector, nullptr);
    EXPECT_EQ(corrector.seen, (std::vector<std::string>{"Hal|lo wrld "}));
    EXPECT_EQ(Text(0, 0), "Hal");
    EXPECT_EQ(Text(0, 1), "lo");
    EXPECT_EQ(Text(1, 0), "world");
    EXPECT_EQ(s.Event(0, 0)->GetLyric(0).GetSeparator(), '-');
}

TEST_F(StaffPassesTest, EventsPastTheCorrectedSyllablesKeepTheirs) {
    Sing(0, 0, "a", ' ');
    Sing(0, 1, "b", ' ');
    Sing(1, 0, "c", ' ');
    TFakeCorrector corrector("ab ");
    s.Staff()->CorrectLyrics(&corrector, nullptr);
    EXPECT_EQ(Text(0, 0), "ab");
    EXPECT_EQ(Text(0, 1), "b");
    EXPECT_EQ(Text(1, 0), "c");
}

TEST_F(StaffPassesTest, WithoutCorrectorTheWordsStay) {
    Sing(0, 0, "so", '-');
    Sing(0, 1, "la", ' ');
    s.Staff()->CorrectLyrics(nullptr, nullptr);
    EXPECT_EQ(Text(0, 0), "so");
    EXPECT_EQ(Text(0, 1), "la");
}

TEST_F(StaffPassesTest, HairpinVelocitiesOfOneKind) {
    CHairpinChunkData* crescendo = CHairpinChunkData::CreateHairpin(&s.direct, s.Measure(0), 100, s.Measure(0), 9000, 1);
    CHairpinChunkData* decrescendo = CHairpinChunkData::CreateHairpin(&s.direct, s.Measure(1), 100, s.Measure(1), 9000, 2);
    ASSERT_NE(crescendo, nullptr);
    ASSERT_NE(decrescendo, nullptr);
    const int32_t before = decrescendo->GetStartVelocity();
    s.Staff()->SetHairpinVelocities(&s.direct, 20, 90, 1);
    EXPECT_EQ(crescendo->GetStartVelocity(), 20);
    EXPECT_EQ(crescendo->GetEndVelocity(), 90);
    EXPECT_EQ(decrescendo->GetStartVelocity(), before);
    s.Staff()->SetHairpinVelocities(&s.direct, 1, 2, 3);
    EXPECT_EQ(crescendo->GetStartVelocity(), 20);
}

TEST_F(StaffPassesTest, PreselectedStemsFlipAndLoseTheirFixedVoice) {
    CDurationChunk* stem = s.Stem(1, 0, 0);
    CDurationChunk* other = s.Stem(1, 0, 1);
    EXPECT_FALSE(s.Staff()->FlipPreselectedStems(&s.direct));
    const bool direction = stem->GetStemDirection();
    const bool otherDirection = other->GetStemDirection();
    stem->SetPreselected();
    stem->SetPermanentVoice(0);
    EXPECT_TRUE(s.Staff()->FlipPreselectedStems(&s.direct));
    EXPECT_NE(stem->GetStemDirection(), direction);
    EXPECT_EQ(other->GetStemDirection(), otherDirection);
    s.Staff()->ClearPreselectedVoices(&s.direct);
    EXPECT_EQ(stem->GetPermanentVoice(), -1);
}

}  // namespace
