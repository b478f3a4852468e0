/*
 * Checks the lyric verses of a measure and the tie chains that link measures. The lyric tests put
 * syllables on the first two events of measure 0, run a verse operation on the measure and read
 * the syllables back from the events. The last test builds its own longer score, ties notes across
 * barlines and asks for the measures reached.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "score/symbols/text/LyricSyllable.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "tests/score/SpannerTestSupport.h"
#include "tests/score/ops/UndoOracle.h"

namespace {

using qvtest::TSpannerScore;

class MeasureLyricsTest : public ::testing::Test {
protected:
    MeasureLyricsTest() : s(2) {}

    CMeasure* M() const { return s.Measure(0); }
    CVerticalEventChunk* E(int index) const { return s.Event(0, index); }
    // The verse number goes in twice, inside the syllable and as the slot it is stored under, and
    // the two must agree.
    static void Sing(CVerticalEventChunk* event, int32_t verse, const std::string& text, char separator = ' ') {
        event->SetLyric(CLyricSyllable(text, separator, verse), verse);
    }

    TSpannerScore s;
};

TEST_F(MeasureLyricsTest, SyllablesOnlyInVerseTwoCompactToVerseZero) {
    Sing(E(0), 2, "la");
    Sing(E(1), 2, "lu");
    // The compaction is handed over as a callback so that it can run under an undo transaction;
    // the direct call after it makes the change that the assertions read.
    qvtest::ExpectUndoRestores(s.score.doc, *s.score.part, [&](CUndoTransaction& t) { M()->CompactVerses(&t); });
    M()->CompactVerses(&s.direct);
    EXPECT_EQ(E(0)->GetLyric(0).GetText(), "la");
    EXPECT_EQ(E(1)->GetLyric(0).GetText(), "lu");
    EXPECT_EQ(E(0)->GetVerseCount(), 1);
    EXPECT_EQ(M()->GetVerseCount(), 1);
}

TEST_F(MeasureLyricsTest, LoneSyllablesMoveToVerseZeroUnlessAnEventHoldsTwo) {
    Sing(E(0), 0, "a");
    Sing(E(1), 1, "b");
    M()->CompactVerses(&s.direct);
    EXPECT_EQ(E(1)->GetLyric(0).GetText(), "b");
    EXPECT_TRUE(E(1)->GetLyric(1).IsEmpty());

    // Event 1 now holds "b" in verse 0 and "c" in verse 1, so moving "c" down would collide with
    // "b".
    Sing(E(1), 1, "c");
    M()->CompactVerses(&s.direct);
    EXPECT_EQ(E(1)->GetLyric(1).GetText(), "c") << "two syllables in one event keep their verses";
}

TEST_F(MeasureLyricsTest, VerseLinesJoinTheSyllablesOfAVerse) {
    Sing(E(0), 0, "a", '-');
    Sing(E(1), 0, "b", ' ');
    Sing(E(0), 1, "x|y ", '_');
    Sing(E(1), 1, "_", ' ');
    std::vector<TVerseLine> lines;
    M()->CollectVerseLines(lines);
    // Two verses are in use, and the list ends with one more, empty line.
    ASSERT_EQ(lines.size(), 3u);
    // The '-' after "a" turns into a bar between the syllables, while the space after "b" is kept.
    EXPECT_EQ(lines[0].text, "a|b ");
    EXPECT_EQ(lines[0].events, (std::vector<CVerticalEventChunk*>{E(0), E(1)}));
    // The bar typed inside the syllable is dropped so that it can't pass for a joint, and the lone
    // "_" adds neither text nor its event.
    EXPECT_EQ(lines[1].text, "xy ");
    EXPECT_EQ(lines[1].events, (std::vector<CVerticalEventChunk*>{E(0)}));
    EXPECT_TRUE(lines[2].text.empty());
}

TEST_F(MeasureLyricsTest, VersesAreInsertedAndDeleted) {
    Sing(E(0), 0, "a");
    Sing(E(0), 1, "b");
    Sing(E(1), 0, "c");
    // Inserting at 0 shifts every verse up by one: "a" to 1, "b" to 2 and "c" to 1. Deleting verse
    // 0 brings them back.
    M()->InsertVerse(&s.direct, 0);
    EXPECT_TRUE(M()->IsVerseEmpty(0));
    EXPECT_EQ(E(0)->GetLyric(2).GetText(), "b");
    EXPECT_EQ(E(1)->GetLyric(1).GetText(), "c");
    M()->DeleteVerse(&s.direct, 0);
    EXPECT_EQ(E(0)->GetLyric(0).GetText(), "a");
    EXPECT_EQ(E(0)->GetLyric(1).GetText(), "b");
    EXPECT_FALSE(M()->IsVerseEmpty(1));
    EXPECT_TRUE(M()->IsVerseEmpty(2));
}

TEST_F(MeasureLyricsTest, TieChainsReachTheMeasuresOfTheirNotes) {
    TSpannerScore chain(4);
    EXPECT_EQ(chain.Measure(1)->GetTieChainPrevious(), nullptr);
    EXPECT_EQ(chain.Measure(1)->GetTieChainNext(), nullptr);
    CMeasure* first = nullptr;
    CMeasure* last = nullptr;
    // Without ties the range is the measure itself at both ends, not null.
    chain.Measure(1)->GetTieChainRange(first, last);
    EXPECT_EQ(first, chain.Measure(1));
    EXPECT_EQ(last, chain.Measure(1));
    // Ties from measure 0 into 1 and from 1 into 2: the segments in measure 1 reach both ways.
    ASSERT_NE(chain.Note(0, 1, 0)->TieToDefaultCurve(&chain.direct, chain.Note(1, 0, 0), false), nullptr);
    ASSERT_NE(chain.Note(1, 1, 0)->TieToDefaultCurve(&chain.direct, chain.Note(2, 0, 0), false), nullptr);
    chain.Staff()->RebuildLongChunks();
    EXPECT_EQ(chain.Measure(1)->GetTieChainPrevious(), chain.Measure(0));
    EXPECT_EQ(chain.Measure(1)->GetTieChainNext(), chain.Measure(2));
    // Measure 2 is tied only to measure 1, so reaching measure 0 shows that the range follows the
    // chain through several measures.
    chain.Measure(2)->GetTieChainRange(first, last);
    EXPECT_EQ(first, chain.Measure(0));
    EXPECT_EQ(last, chain.Measure(2));

    std::vector<std::pair<CNoteChunk*, int32_t>> notes;
    chain.Measure(1)->CollectNotes(notes);
    EXPECT_EQ(notes.size(), 4u);
    std::vector<uint8_t> keys(128, 0);
    chain.Measure(1)->MarkNoteKeys(keys);
    // The second value of a collected note is its key, which serves as the index into the 128
    // marks.
    EXPECT_EQ(keys[size_t(notes[0].second)], 1);
}

}  // namespace
