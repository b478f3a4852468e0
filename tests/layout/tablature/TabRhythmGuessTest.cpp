/*
 * Checks how CTabRhythmGuess settles on a measure length and then derives note values from the
 * spacing of tablature columns. The tests set a time signature, the content duration of the other
 * staff or the column positions, call Run on the tablature measure, and read back the length, the
 * stems' values or both. A quarter lasts 0xA800, so 0x2A000 is four quarters and 0x1F800 three.
 * Duration codes 2, 3, 4 and 5 are whole, half, quarter and eighth.
 */
#include <gtest/gtest.h>

#include <vector>

#include "edit/UndoTransaction.h"
#include "layout/tablature/TabRhythmGuess.h"
#include "score/containers/Measure.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/notes/TabulatureStemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "fixtures/score/MeasureTestSupport.h"

namespace {

// Staff 0 an ordinary staff, staff 1 a six-string tablature staff, one column.
class TabRhythmGuess : public ::testing::Test {
protected:
    qvtest::TColumnScore m_score{2, 1};

    void SetUp() override {
        CUndoTransaction direct(&m_score.doc, nullptr, &m_score.doc.GetIdCounter());
        ASSERT_NE(Tab()->ChangeStartClefKind(&direct, CClefChunk::kTablature), nullptr);
        Tab()->SetLineCount(6);
        ASSERT_TRUE(Tab()->IsTablatureMeasure());
    }
    // Measure takes the column first and the staff second.
    CMeasure* Tab() const { return m_score.Measure(0, 1); }
    CMeasure* Other() const { return m_score.Measure(0, 0); }
    void TimeSignature(int32_t numerator, int32_t beat) {
        CUndoTransaction direct(&m_score.doc, nullptr, &m_score.doc.GetIdCounter());
        direct.Begin(0);
        m_score.Column(0)->SetTimeSignature(&direct, numerator, beat);
        direct.Commit();
    }
    // Columns at the positions, each with an eighth-note stem of fret notes in voice 0.
    std::vector<CDurationChunk*> Columns(std::initializer_list<int32_t> positions) {
        CUndoTransaction direct(&m_score.doc, nullptr, &m_score.doc.GetIdCounter());
        std::vector<CDurationChunk*> stems;
        for (int32_t position : positions) {
            CVerticalEventChunk* event = CVerticalEventChunk::InsertInMeasure(&direct, Tab(), position);
            // Stems start as eighths (code 5), so a whole, half or quarter in a result must have
            // been written by Run.
            stems.push_back(CTabulatureStemChunk::InsertInVoice(&direct, event, 0, 5));
        }
        return stems;
    }
    struct TValue {
        int32_t code;
        int32_t dots;
        bool operator==(const TValue&) const = default;
    };
    static std::vector<TValue> Values(const std::vector<CDurationChunk*>& stems) {
        std::vector<TValue> values;
        for (const CDurationChunk* stem : stems) values.push_back({stem->GetDurationCode(), stem->GetDots()});
        return values;
    }
};


TEST_F(TabRhythmGuess, EvenlySpacedColumnsInFourFourBecomeQuarters) {
    TimeSignature(4, 4);
    // Steps of 8192 are quarters of 32768, and a quarter of 0x2A000 is 0xA800, one quarter note.
    const std::vector<CDurationChunk*> stems = Columns({0, 8192, 16384, 24576});
    CTabRhythmGuess guess;
    guess.Run(*Tab());
    EXPECT_EQ(guess.GetMeasureDuration(), 0x2A000);
    EXPECT_EQ(Values(stems), (std::vector<TValue>{{4, 0}, {4, 0}, {4, 0}, {4, 0}}));
}

// The column stands at 0x1000, not at 0, yet gets the whole length: the space before the first
// column is not taken off its value.
TEST_F(TabRhythmGuess, ALoneColumnFillsTheMeasure) {
    // No time signature and no other voices: a whole note.
    std::vector<CDurationChunk*> stems = Columns({0x1000});
    CTabRhythmGuess guess;
    guess.Run(*Tab());
    EXPECT_EQ(guess.GetMeasureDuration(), 0x2A000);
    EXPECT_EQ(Values(stems), (std::vector<TValue>{{2, 0}}));
}

TEST_F(TabRhythmGuess, TheOtherStavesVoteForTheMeasureLength) {
    std::vector<CDurationChunk*> stems = Columns({0});
    // The ordinary staff holds three quarters and a little: rounded to the eighth, 3/4.
    Other()->SetVisible(true);
    // An eighth is 0x5400, or 21504. The content of 129280 is nearest to 6 x 21504 = 129024, which
    // is 0x1F800, so the lone stem becomes a dotted half.
    Other()->SetContentDuration(0x1F800 + 0x100);
    CTabRhythmGuess guess;
    guess.Run(*Tab());
    EXPECT_EQ(guess.GetMeasureDuration(), 0x1F800);
    EXPECT_EQ(Values(stems), (std::vector<TValue>{{3, 1}}));
    // A hidden staff does not vote.
    Other()->SetVisible(false);
    // The same object runs again and must decide the length afresh, without the vote of the
    // earlier run.
    guess.Run(*Tab());
    EXPECT_EQ(guess.GetMeasureDuration(), 0x2A000);
}

// The time signature stands for 0x15000 and the other staff for 0x1F800, one vote each. The
// staff's length wins, so it has to be entered before the time signature's.
TEST_F(TabRhythmGuess, OnATieTheFirstValueEnteredWins) {
    TimeSignature(2, 4);
    std::vector<CDurationChunk*> stems = Columns({0});
    Other()->SetVisible(true);
    Other()->SetContentDuration(0x1F800);
    CTabRhythmGuess guess;
    guess.Run(*Tab());
    EXPECT_EQ(guess.GetMeasureDuration(), 0x1F800);
}

TEST_F(TabRhythmGuess, UnevenSpacingFollowsTheRunningSum) {
    TimeSignature(4, 4);
    // Half, quarter, eighth, eighth.
    const std::vector<CDurationChunk*> stems = Columns({0, 16384, 24576, 28672});
    CTabRhythmGuess().Run(*Tab());
    EXPECT_EQ(Values(stems), (std::vector<TValue>{{3, 0}, {4, 0}, {5, 0}, {5, 0}}));
}

}  // namespace
