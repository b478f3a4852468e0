/*
 * Checks how CTabFingering::Assign spreads the notes of a column over the strings, and how Score
 * prices a candidate layout. The fixture tests place notes, run Assign in a transaction, then
 * compare strings, frets and sounding keys; pitches must survive unless there are more notes than
 * strings. The score table works on bare candidates without a document. The open strings sound 52,
 * 57, 62, 67, 71 and 76, and a note's key is that plus its fret.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "layout/tablature/TabFingering.h"
#include "score/containers/Measure.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/notes/TabulatureNoteChunk.h"
#include "score/symbols/notes/TabulatureStemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "tests/score/TablatureTestSupport.h"

namespace {

class TabFingering : public qvtest::CTablatureColumnTest {
protected:
    void Assign(int32_t hand) {
        // Begin and Commit make the assignment one undo step, which the chord test takes back with
        // a single Undo.
        T().Begin(44000);
        CTabFingering::Assign(&T(), *m_event, hand);
        T().Commit();
    }
    // Sorted, so a comparison sees which pitches sound, whatever string or voice they were
    // collected from.
    std::vector<int32_t> Keys() const {
        std::vector<CTabulatureNoteChunk*> notes;
        m_event->CollectTabNotes(notes);
        std::vector<int32_t> keys;
        for (const CTabulatureNoteChunk* note : notes) keys.push_back(note->GetMidiKey(true));
        std::sort(keys.begin(), keys.end());
        return keys;
    }
};

// With the hand at 0 a lone note costs three times its fret, so key 64 costs 6 at fret 2, 21 at
// fret 7 and 36 at fret 12.
TEST_F(TabFingering, ASingleNoteTakesTheCheapestString) {
    struct Case {
        int32_t key;
        int32_t string;
        int32_t fret;
    };
    // Key 64: string 2 at fret 2 rather than string 1 at 7 or string 0 at 12.
    const Case cases[] = {{64, 2, 2}, {52, 0, 0}, {57, 1, 0}, {88, 5, 12}};
    CTabulatureNoteChunk* note = Note(Stem(0), 0, 0);
    for (const Case& c : cases) {
        note->SetMidiKeyUndoable(c.key, nullptr);
        ASSERT_EQ(note->GetMidiKey(true), c.key);
        Assign(0);
        EXPECT_EQ(note->GetString(), c.string) << c.key;
        EXPECT_EQ(note->GetFret(), c.fret) << c.key;
        EXPECT_EQ(note->GetMidiKey(true), c.key);
    }
}

TEST_F(TabFingering, AChordKeepsItsPitchesOnRisingStringsAndUndoRestoresTheFrets) {
    CTabulatureStemChunk* stem = Stem(0);
    // An E major shape played high on the low strings: keys 64, 69, 73.
    CTabulatureNoteChunk* low = Note(stem, 0, 12);
    CTabulatureNoteChunk* middle = Note(stem, 1, 12);
    CTabulatureNoteChunk* high = Note(stem, 2, 11);
    const std::vector<int32_t> before = Keys();
    ASSERT_EQ(before, (std::vector<int32_t>{64, 69, 73}));
    Assign(0);
    EXPECT_EQ(Keys(), before);
    EXPECT_LT(low->GetString(), middle->GetString());
    EXPECT_LT(middle->GetString(), high->GetString());
    // Fret 2 on strings 2, 3 and 4, for instance, gives 64, 69 and 73.
    EXPECT_LE(std::max({low->GetFret(), middle->GetFret(), high->GetFret()}), 4);
    History().Undo();
    EXPECT_EQ(low->GetString(), 0);
    EXPECT_EQ(low->GetFret(), 12);
    EXPECT_EQ(high->GetString(), 2);
    EXPECT_EQ(high->GetFret(), 11);
}

TEST_F(TabFingering, NotesBeyondTheStringCountLoseTheHighest) {
    CTabulatureStemChunk* stem = Stem(0);
    for (int32_t string = 0; string < 6; ++string) Note(stem, string, 0);
    // The seventh note sits in another voice, yet competes for the same six strings.
    Note(Stem(1), 5, 3);  // key 79, the highest
    ASSERT_EQ(Keys().size(), 7u);
    Assign(0);
    EXPECT_EQ(Keys(), (std::vector<int32_t>{52, 57, 62, 67, 71, 76}));
}

TEST(TabFingeringScore, CostsOfFretsSpanAndHand) {
    struct Case {
        std::vector<int32_t> frets;  // -1: no note on the string
        int32_t hand;
        int32_t score;
    };
    // Each note costs its fret plus its distance from the hand, and the lowest fret is added once:
    // frets 1 and 4 with the hand at 0 give 1 + 1 + 4 + 4 + 1 = 11. The 400, 1000 and 10000 are
    // surcharges on top of that sum.
    const Case cases[] = {
        {{-1, -1, 2, -1, -1, -1}, 0, 2 + 2 + 2},
        {{12, -1, -1, -1, -1, -1}, 0, 12 + 12 + 12},
        {{13, -1, -1, -1, -1, -1}, 0, 1000 + 13 + 13 + 13},       // high on a low string
        {{-1, -1, 15, -1, -1, -1}, 15, 1000 + 0 + 15 + 15},
        {{-1, -1, -1, 20, -1, -1}, 20, 0 + 20 + 20},
        {{-1, -3, -1, -1, -1, -1}, 0, 10000 + 3 - 3 - 3},         // below the open string
        {{0, 0, -1, -1, -1, -1}, 5, 5 + 5},                       // open strings: no lowest fret
        {{1, 5, -1, -1, -1, -1}, 0, 1 + 1 + 5 + 5 + 400 + 1},     // a span of 4 frets
        {{1, 4, -1, -1, -1, -1}, 0, 1 + 1 + 4 + 4 + 1},           // a span of 3 is free
    };
    for (const Case& c : cases) {
        TFingeringCandidate candidate;
        candidate.fretOnString = c.frets;
        // Only marks a string as occupied. There is no note at this address, so Score may compare
        // it with null but not read through it.
        static CTabulatureNoteChunk* const kSomeNote = reinterpret_cast<CTabulatureNoteChunk*>(0x10);
        // Since -1 becomes a null entry here, the row below the open string uses -3: 10000 + 3 - 3
        // - 3 = 9997.
        for (int32_t fret : c.frets) candidate.noteOnString.push_back(fret == -1 ? nullptr : kSomeNote);
        // A fret of -1 on a string with a note is a real fret one below the open string.
        EXPECT_EQ(CTabFingering::Score(candidate, c.hand), c.score) << ::testing::PrintToString(c.frets);
    }
}

}  // namespace
