// Score edits made as the editor makes them, each in one undo step of the score's document, on a
// score attached to its MIDI model: the model follows the edit, its undo and its redo.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "score/containers/HitArea.h"
#include "score/symbols/marks/ArpeggioChunk.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/notes/TabulatureNoteChunk.h"
#include "score/symbols/notes/TabulatureStemChunk.h"
#include "tests/midi/MidiUndoOracle.h"
#include "tests/midi/ScoreToMidiSupport.h"

namespace {

using qvtest::StepWord;

struct TScoreEdit {
    const char* name;
    std::function<void(CUndoTransaction&, CStemChunk&)> edit;
    // The measure's notes after the edit ("tick+duration:pitch", sorted).
    std::vector<std::string> notesAfter;
};

// The first beat holds a chord of B and D in voice 0 and an E in voice 1, so that taking the
// chord out leaves the column in place; a C follows on the second beat. An arpeggio spreads the
// whole column upward, each note keeping its end.
class ScoreEditUndo : public testing::TestWithParam<TScoreEdit> {};

std::vector<std::string> SortedNotes(const CMidiMeasure* measure) {
    std::vector<std::string> notes = qvtest::NotesOf(measure);
    std::sort(notes.begin(), notes.end());
    return notes;
}

TEST_P(ScoreEditUndo, TheModelFollowsTheEditItsUndoAndItsRedo) {
    qvtest::TScoreMidi s(1, 1);
    CStemChunk* chord = s.AddStem(0, 0x1000, 4, {StepWord(0), StepWord(2)});
    s.AddStem(0, 0x1000, 4, {StepWord(-4)}, 1);
    s.AddStem(0, 0x2000, 4, {StepWord(1)});
    s.Attach();
    qvtest::ExpectScoreEditUndoOracle(s.Root(), s.score.doc.GetTransaction(), s.score.doc.GetHistory(),
                                      [&](CUndoTransaction& transaction) { GetParam().edit(transaction, *chord); });
    ASSERT_TRUE(s.score.doc.GetHistory().Redo());
    s.Process();
    EXPECT_EQ(SortedNotes(s.MidiMeasure(0)), GetParam().notesAfter);
}

const TScoreEdit kEdits[] = {
    {"AddHead", [](CUndoTransaction& t, CStemChunk& chord) { CNoteChunk::InsertOnStem(&t, &chord, StepWord(4)); },
     {"0+120:64", "0+120:71", "0+120:74", "0+120:77", "120+120:72"}},
    {"DeleteHead",
     [](CUndoTransaction& t, CStemChunk& chord) { chord.GetFirstNote()->Delete(&t, HitArea::kSymbol); },
     {"0+120:64", "0+120:74", "120+120:72"}},
    {"DeleteChord", [](CUndoTransaction& t, CStemChunk& chord) { chord.Delete(&t, HitArea::kSymbol); },
     {"0+120:64", "120+120:72"}},
    {"InsertArpeggio",
     [](CUndoTransaction& t, CStemChunk& chord) { CArpeggioChunk::InsertArpeggio(&t, chord.GetVerticalEvent(), 0); },
     {"0+120:64", "120+120:72", "15+105:71", "31+89:74"}},
};

INSTANTIATE_TEST_SUITE_P(Edits, ScoreEditUndo, testing::ValuesIn(kEdits),
                         [](const testing::TestParamInfo<TScoreEdit>& info) { return info.param.name; });

// A six-string tablature staff (open strings 52, 57, 62, 67, 71, 76): fret 3 on the lowest string
// and the open third string on the first beat, fret 2 on the second string on the second.
TEST(ScoreEditUndoTablature, ADeletedFretNoteTakesItsNoteAlong) {
    qvtest::TScoreMidi s(1, 1);
    ASSERT_NE(s.Measure(0)->ChangeStartClefKind(&s.direct, CClefChunk::kTablature), nullptr);
    s.Measure(0)->SetLineCount(6);
    auto fretted = [&](int32_t position, std::vector<std::pair<int32_t, int32_t>> notes) {
        auto* stem = static_cast<CTabulatureStemChunk*>(
            CTabulatureStemChunk::InsertInVoice(&s.direct, s.Event(0, position), 0, 4));
        for (const auto& [string, fret] : notes) {
            CTabulatureNoteChunk* note = CTabulatureNoteChunk::InsertOnStem(&s.direct, stem, string);
            note->SetParamUndoable(&s.direct, CTabulatureNoteChunk::kParamFret, fret);
        }
        return stem;
    };
    CTabulatureStemChunk* chord = fretted(0x1000, {{0, 3}, {2, 0}});
    fretted(0x2000, {{1, 2}});
    s.Attach();
    s.Process();
    ASSERT_EQ(SortedNotes(s.MidiMeasure(0)), (std::vector<std::string>{"0+120:55", "0+120:62", "120+120:59"}));

    qvtest::ExpectScoreEditUndoOracle(s.Root(), s.score.doc.GetTransaction(), s.score.doc.GetHistory(),
                                      [&](CUndoTransaction& transaction) {
                                          chord->GetTabNotes()[0]->Delete(&transaction, HitArea::kSymbol);
                                      });
    ASSERT_TRUE(s.score.doc.GetHistory().Redo());
    s.Process();
    EXPECT_EQ(SortedNotes(s.MidiMeasure(0)), (std::vector<std::string>{"0+120:62", "120+120:59"}));
}

}  // namespace
