/*
 * Runs the staff-wide passes over lyrics, hairpins, stems, trills and vertical events on a score
 * of two columns, and checks both what changes and what must stay. Lyrics travel in a round trip:
 * the staff joins its syllables into one line, a corrector replaces the line, and the staff cuts
 * it up again over the same events. The other passes pick their targets by kind or by
 * preselection, so the cases place a bystander next to each target. Where undo matters, the edit
 * is recorded and taken back before the old values are compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "score/containers/LyricCorrector.h"
#include "score/symbols/text/LyricSyllable.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/BeamChunk.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "score/symbols/spanners/TrillChunkData.h"
#include "tests/score/SpannerTestSupport.h"
#include "tests/score/ops/UndoOracle.h"

namespace {

using qvtest::kMiddleLine;
using qvtest::TSpannerScore;

class StaffPassesTest : public ::testing::Test {
protected:
    StaffPassesTest() : s(2) {}

    // Puts a syllable into verse 0. The separator says what follows it: '-' when the word goes on
    // in the next syllable, a space when it ends.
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
    // Keeps the line as the staff assembled it, before overwriting it, so that a test can check
    // both directions of the round trip.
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
    // The syllables "Hal" '-', "lo" ' ' and "wrld" ' ' join to "Hal|lo wrld ", with '|' for the
    // hyphen and a space after the last word too. The answer is cut at the same marks into "Hal",
    // "#lo" and "world", and the marker is removed before "lo" is stored.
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
    // One syllable comes back for three events. The first takes "ab"; the rest must keep their
    // text and not be emptied.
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
    // The last argument is the hairpin's kind, 1 here and 2 for the decrescendo.
    // SetHairpinVelocities takes the same number last to choose which hairpins it changes.
    CHairpinChunkData* crescendo = CHairpinChunkData::CreateHairpin(&s.direct, s.Measure(0), 100, s.Measure(0), 9000, 1);
    CHairpinChunkData* decrescendo = CHairpinChunkData::CreateHairpin(&s.direct, s.Measure(1), 100, s.Measure(1), 9000, 2);
    ASSERT_NE(crescendo, nullptr);
    ASSERT_NE(decrescendo, nullptr);
    const int32_t before = decrescendo->GetStartVelocity();
    s.Staff()->SetHairpinVelocities(&s.direct, 20, 90, 1);
    EXPECT_EQ(crescendo->GetStartVelocity(), 20);
    EXPECT_EQ(crescendo->GetEndVelocity(), 90);
    EXPECT_EQ(decrescendo->GetStartVelocity(), before);
    // Neither hairpin is of kind 3, so the velocities 1 and 2 must not reach the crescendo.
    s.Staff()->SetHairpinVelocities(&s.direct, 1, 2, 3);
    EXPECT_EQ(crescendo->GetStartVelocity(), 20);
}

TEST_F(StaffPassesTest, PreselectedStemsFlipAndLoseTheirFixedVoice) {
    CDurationChunk* stem = s.Stem(1, 0, 0);
    CDurationChunk* other = s.Stem(1, 0, 1);
    // With nothing preselected there is nothing to flip, and the call reports that with false.
    EXPECT_FALSE(s.Staff()->FlipPreselectedStems(&s.direct));
    const bool direction = stem->GetStemDirection();
    const bool otherDirection = other->GetStemDirection();
    stem->SetPreselected();
    stem->SetPermanentVoice(0);
    EXPECT_TRUE(s.Staff()->FlipPreselectedStems(&s.direct));
    EXPECT_NE(stem->GetStemDirection(), direction);
    EXPECT_EQ(other->GetStemDirection(), otherDirection);
    // A permanent voice of -1 means that none is fixed; the stem was fixed to voice 0 above.
    s.Staff()->ClearPreselectedVoices(&s.direct);
    EXPECT_EQ(stem->GetPermanentVoice(), -1);
}

TEST_F(StaffPassesTest, PreselectedEvenChordsSplitIntoTwoVoices) {
    // Two heads on a preselected stem split; an unselected pair and a preselected single head stay.
    CStemChunk* split = s.Stem(0, 0, 0);
    CStemChunk* unselected = s.Stem(0, 1, 0);
    CStemChunk* single = s.Stem(1, 0, 0);
    // The pointer is kept to show that the split leaves this very head on the original stem and
    // moves the lower one away.
    CNoteChunk* upper = CNoteChunk::InsertOnStem(&s.direct, split, kMiddleLine + 4);
    CNoteChunk::InsertOnStem(&s.direct, unselected, kMiddleLine + 4);
    split->SetPreselected();
    single->SetPreselected();
    // Records the split and takes it back, leaving the score as it was. The direct call after it
    // then starts from the same unsplit chord.
    qvtest::ExpectUndoRestores(s.score.doc, *s.score.part, [&](CUndoTransaction& t) { s.Staff()->AdjustPreselectedStems(&t); });
    s.Staff()->AdjustPreselectedStems(&s.direct);
    CVerticalEventChunk* event = s.Event(0, 0);
    // Voices 0 and 1 were already taken at this event, so the lower head gets a new stem in slot 2
    // and the count goes from two to three.
    ASSERT_EQ(event->CountVoices(), 3);
    auto* lower = dynamic_cast<CStemChunk*>(event->GetVoiceSlot(2));
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(split->GetNoteCount(), 1);
    EXPECT_EQ(split->GetFirstNote(), upper);
    // The two halves get opposite stem directions: false for the upper head, true for the lower.
    EXPECT_FALSE(split->GetStemDirection());
    ASSERT_EQ(lower->GetNoteCount(), 1);
    EXPECT_EQ(lower->GetFirstNote()->GetPitch(), kMiddleLine);
    EXPECT_TRUE(lower->GetStemDirection());
    EXPECT_EQ(s.Event(0, 1)->CountVoices(), 2);
    EXPECT_EQ(s.Event(1, 0)->CountVoices(), 2);
}

TEST_F(StaffPassesTest, TrillValueReachesEveryTrillOnly) {
    CTrillChunkData* first = CTrillChunkData::CreateTrill(&s.direct, s.Measure(0), 100, s.Measure(0), 9000);
    CTrillChunkData* second = CTrillChunkData::CreateTrill(&s.direct, s.Measure(1), 100, s.Measure(1), 9000);
    CHairpinChunkData* hairpin = CHairpinChunkData::CreateHairpin(&s.direct, s.Measure(0), 100, s.Measure(1), 9000, 1);
    ASSERT_TRUE(first && second && hairpin);
    const int32_t velocity = hairpin->GetStartVelocity();
    // Read from the first trill but compared with both after the undo, so the two must start
    // alike. If it were 9 already, the change below would prove nothing.
    const int32_t value = first->GetStoredPermutation();
    ASSERT_NE(value, 9);
    CUndoTransaction& t = s.Recording();
    t.Begin(44000);
    s.Staff()->SetTrillValue(&t, 9);
    ASSERT_TRUE(t.Commit());
    EXPECT_EQ(first->GetStoredPermutation(), 9);
    EXPECT_EQ(second->GetStoredPermutation(), 9);
    EXPECT_EQ(hairpin->GetStartVelocity(), velocity);
    ASSERT_TRUE(s.score.doc.GetHistory().Undo());
    EXPECT_EQ(first->GetStoredPermutation(), value);
    EXPECT_EQ(second->GetStoredPermutation(), value);
}

TEST_F(StaffPassesTest, EventPassesReachEveryMeasure) {
    // Heads in both measures whose pitch changed without their sounding key.
    std::vector<CNoteChunk*> heads{s.Note(0, 0, 0), s.Note(1, 1, 1)};
    std::vector<int32_t> before;
    for (CNoteChunk* head : heads) {
        before.push_back(head->GetCachedMidiKey());
        // Changing the pitch leaves the cached key as it was; PrepareVerticalEvents has to bring
        // it up to date in the first measure and in the last.
        head->SetPitch(kMiddleLine - 3, true);
    }
    s.Staff()->PrepareVerticalEvents();
    for (size_t i = 0; i < heads.size(); ++i) {
        EXPECT_NE(heads[i]->GetCachedMidiKey(), before[i]) << i;
        EXPECT_EQ(heads[i]->GetCachedMidiKey(), heads[i]->GetMidiKey(false)) << i;
    }
    // A beam over the barline whose segments lost their stems gets them back.
    CBeamChunkData* beam = CBeamChunkData::CreateInStaff(&s.direct, s.Staff());
    ASSERT_NE(beam, nullptr);
    // With one stem on either side of the barline the beam has two segments, one for each measure.
    // The refresh must give each segment the stem of its own measure and not the other's.
    beam->AddStem(s.Stem(0, 1, 0));
    beam->AddStem(s.Stem(1, 0, 0));
    ASSERT_TRUE(beam->Segment(0) && beam->Segment(1));
    beam->Segment(0)->ClearStems();
    beam->Segment(1)->ClearStems();
    s.Staff()->RefreshVerticalEvents(&s.direct);
    EXPECT_EQ(beam->Segment(0)->GetStems(), std::vector<CDurationChunk*>{s.Stem(0, 1, 0)});
    EXPECT_EQ(beam->Segment(1)->GetStems(), std::vector<CDurationChunk*>{s.Stem(1, 0, 0)});
}

}  // namespace
