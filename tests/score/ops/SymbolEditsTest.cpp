/*
 * Runs the editing functions for notes, rests, beams and fret notes on small scores and checks the
 * result, the number of undo steps and what undo and redo bring back. The functions open and
 * commit their own transaction, so the tests call them without Begin. For exact restoration the
 * edit is passed as a function to ExpectUndoRestores, which applies it and leaves it undone. Tests
 * driven by such tables build a fresh score per row, since the rows address events by their index.
 * Pitches are written as offsets from the bottom staff line.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "score/ops/StepNames.h"
#include "score/ops/SymbolEdits.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/notes/TabulatureNoteChunk.h"
#include "score/symbols/notes/TabulatureStemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/containers/ScoreFileCache.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "tests/score/TablatureTestSupport.h"
#include "tests/score/ops/UndoOracle.h"

namespace symbol_edits_test {
namespace {

using namespace SymbolEdits;

// One step is a line or a space, so lines are two apart: the middle line is +4, and +5 is the
// space above it.
constexpr int32_t kBottomLine = 0x88000;
// Codes rise as notes get shorter: 2 is a whole note, 4 a quarter and 5 an eighth.
constexpr int32_t kQuarter = 4;
constexpr int32_t kEighth = 5;

// The remaining fields, such as the flip and the beam tool, keep their defaults. Tests that need
// them set them on the returned value.
TNoteValues Note(int32_t pitch, int32_t duration = kQuarter) {
    TNoteValues values;
    values.pitch = pitch;
    values.duration = duration;
    return values;
}

// Collects the measure's vertical events in the order of its chunks. After ChordAndRest, index 0
// is the chord and index 1 the rest. The result is a snapshot, so it has to be asked for again
// after an edit that adds or removes a column.
std::vector<CVerticalEventChunk*> Events(CMeasure* measure) {
    std::vector<CVerticalEventChunk*> events;
    for (CMeasureChunk* chunk : measure->GetChunks()) {
        if (auto* event = dynamic_cast<CVerticalEventChunk*>(chunk)) events.push_back(event);
    }
    return events;
}

// One staff of two measures.
struct TStaff {
    qvtest::TColumnScore m_score{1, 2};
    TFollowUps m_followUps;

    CMeasure* M(int column = 0) const { return m_score.Measure(column, 0); }
    CUndoTransaction& T() { return m_score.Transaction(); }
    CUndoHistory& History() { return m_score.doc.GetHistory(); }

    // A quarter chord (G, B) at 0x1000 and a quarter rest at 0x4000 of the first measure.
    void ChordAndRest() {
        // These three edits are recorded like any other, so they already lie in the history when
        // the edit under test is made.
        CStemChunk* stem = InsertNote(T(), *M(), 0x1000, Note(kBottomLine + 2), m_followUps);
        AddNotehead(T(), *stem, kBottomLine + 4, 0, m_followUps);
        InsertRest(T(), *M(), 0x4000, kQuarter, kBottomLine + 4, 0, false, m_followUps);
    }
};

// TStaff is a base here, so the tests call M() and T() directly. It also stands alone, so a test
// can create further staves for its table rows.
class SymbolEditsTest : public ::testing::Test, protected TStaff {};

TEST_F(SymbolEditsTest, EachEditIsOneStepThatUndoAndRedoRepeatExactly) {
    struct TCase {
        const char* name;
        // Returns nothing because the ASSERT macros need a void function. A failed one leaves only
        // this function, not the test around it.
        std::function<void(TStaff&, CUndoTransaction&)> edit;
    };
    const TCase cases[] = {
        {"insert a note in an empty place",
         [](TStaff& s, CUndoTransaction& t) {
             ASSERT_NE(InsertNote(t, *s.M(), 0x6000, Note(kBottomLine - 3, kEighth), s.m_followUps), nullptr);
         }},
        {"insert a note in the second measure",
         [](TStaff& s, CUndoTransaction& t) {
             ASSERT_NE(InsertNote(t, *s.M(1), 0, Note(kBottomLine + 9), s.m_followUps), nullptr);
         }},
        {"insert a rest",
         [](TStaff& s, CUndoTransaction& t) {
             ASSERT_NE(InsertRest(t, *s.M(), 0x7000, 5, kBottomLine + 4, 1, false, s.m_followUps), nullptr);
         }},
        {"a second voice beside the chord",
         [](TStaff& s, CUndoTransaction& t) {
             ASSERT_NE(InsertNoteAtEvent(t, *Events(s.M())[0], Note(kBottomLine - 2), s.m_followUps), nullptr);
         }},
        {"a rest beside the chord",
         [](TStaff& s, CUndoTransaction& t) {
             ASSERT_NE(InsertRestAtEvent(t, *Events(s.M())[0], kQuarter, kBottomLine - 4, 0, false, s.m_followUps),
                       nullptr);
         }},
        {"add a notehead",
         [](TStaff& s, CUndoTransaction& t) {
             // Slot 0 must hold the chord, as the cast is not checked before the stem is used.
             auto* stem = dynamic_cast<CStemChunk*>(Events(s.M())[0]->GetVoiceSlot(0));
             AddNoteToStem(t, *stem, Note(kBottomLine + 6), s.m_followUps);
         }},
        {"change the chord into an eighth",
         [](TStaff& s, CUndoTransaction& t) {
             auto* stem = dynamic_cast<CStemChunk*>(Events(s.M())[0]->GetVoiceSlot(0));
             // The chord already has a head at +2, so what differs from the chord is the duration,
             // an eighth against its quarter.
             AddNoteToStem(t, *stem, Note(kBottomLine + 2, kEighth), s.m_followUps);
         }},
        {"delete the chord",
         [](TStaff& s, CUndoTransaction& t) {
             DeleteRhythmic(t, *Events(s.M())[0]->GetVoiceSlot(0), s.m_followUps);
         }},
        {"delete the rest",
         [](TStaff& s, CUndoTransaction& t) {
             DeleteRhythmic(t, *Events(s.M())[1]->GetVoiceSlot(0), s.m_followUps);
         }},
        {"delete one notehead of the chord",
         [](TStaff& s, CUndoTransaction& t) {
             // The first note of a stem is its lowest, here the head at +2, so the one at +4
             // stays.
             DeleteNotehead(t, *Events(s.M())[0]->GetVoiceSlot(0)->GetFirstNote(), s.m_followUps);
         }},
        {"change the rest",
         [](TStaff& s, CUndoTransaction& t) {
             ChangeRest(t, *Events(s.M())[1]->GetVoiceSlot(0), 3, 1, false, s.m_followUps);
         }},
        {"two dots more",
         [](TStaff& s, CUndoTransaction& t) {
             AddDots(t, *Events(s.M())[0]->GetVoiceSlot(0), 2, s.m_followUps);
         }},
        {"a sharp",
         [](TStaff& s, CUndoTransaction& t) {
             InsertAccidental(t, *Events(s.M())[0]->GetVoiceSlot(0)->GetFirstNote(), CNoteChunk::kSharp,
                              s.m_followUps);
         }},
        {"a note with auto-beaming and auto-spacing",
         [](TStaff& s, CUndoTransaction& t) {
             // These follow-ups replace the shared defaults, so the undo has to cover the
             // automatic changes as well as the inserted note.
             TFollowUps both{true, true, false};
             ASSERT_NE(InsertNote(t, *s.M(), 0x2000, Note(kBottomLine + 3, kEighth), both), nullptr);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Some rows delete the chord or the rest. On a shared score that would shift the event
        // indexes the later rows rely on.
        TStaff fresh;
        fresh.ChordAndRest();
        qvtest::ExpectUndoRestores(fresh.m_score.doc, *fresh.m_score.part,
                                   [&](CUndoTransaction& t) { c.edit(fresh, t); });
    }
}

TEST_F(SymbolEditsTest, StemDirectionAndHomeVoiceFollowThePitchAndTheFlips) {
    struct TCase {
        int32_t pitch;
        bool flip;
        bool stemFlipped;
        bool down;
    };
    // A stem points down for a pitch above the middle line, and each flip reverses that. At +5 one
    // flip turns down into up; at +2 the direction is up, and two flips leave it so.
    const TCase cases[] = {
        {kBottomLine + 5, false, false, true},   // above the middle line
        {kBottomLine + 4, false, false, false},  // on it
        {kBottomLine - 1, false, false, false},
        {kBottomLine + 5, true, false, false},   // a right press
        {kBottomLine + 5, false, true, false},   // new stems flipped
        {kBottomLine + 2, true, true, false},    // both flips cancel
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pitch - kBottomLine);
        TNoteValues values = Note(c.pitch);
        values.flip = c.flip;
        TFollowUps followUps;
        followUps.stemFlipped = c.stemFlipped;
        CStemChunk* stem = InsertNote(T(), *M(), 0x2000, values, followUps);
        ASSERT_NE(stem, nullptr);
        EXPECT_EQ(stem->GetStemDirection(), c.down);
        // A stem that points up has its home voice four higher than its voice, while one that
        // points down keeps the same number. Voice 0 therefore gives 4 for up and 0 for down.
        EXPECT_EQ(stem->GetHomeVoice(), stem->GetVoice() + (c.down ? 0 : 4));
        EXPECT_EQ(stem->GetFirstNote()->GetPitch(), c.pitch);
        // Clears the position again, so that the next row also inserts into an empty place.
        DeleteRhythmic(T(), *stem, m_followUps);
    }
}

TEST_F(SymbolEditsTest, AFifthVoiceIsRefusedWithoutAStep) {
    CStemChunk* stem = InsertNote(T(), *M(), 0x2000, Note(kBottomLine), m_followUps);
    CVerticalEventChunk* event = stem->GetVerticalEvent();
    // The offsets are +2, +4 and +6. Together with the first note that fills the four voices an
    // event can take.
    for (int i = 1; i < 4; ++i) ASSERT_NE(InsertNoteAtEvent(T(), *event, Note(kBottomLine + 2 * i), m_followUps), nullptr);
    // The count is taken only after the fourth voice is in, so the two refused insertions below
    // must leave it unchanged. An empty step would be enough to fail.
    const int32_t steps = History().CountUndoable();
    EXPECT_EQ(InsertNoteAtEvent(T(), *event, Note(kBottomLine + 9), m_followUps), nullptr);
    EXPECT_EQ(InsertRestAtEvent(T(), *event, kQuarter, kBottomLine, 0, false, m_followUps), nullptr);
    EXPECT_EQ(History().CountUndoable(), steps);
    EXPECT_EQ(event->CountVoices(), 4);
}

TEST_F(SymbolEditsTest, AnInsertIsOneStepNamedInsertNote) {
    const int32_t steps = History().CountUndoable();
    InsertNote(T(), *M(), 0x2000, Note(kBottomLine), m_followUps);
    EXPECT_EQ(History().CountUndoable(), steps + 1);
    std::vector<std::string> names;
    History().FillUndoRedoList(names, 57643);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "Insert note");
}

TEST_F(SymbolEditsTest, AWholeNoteMadeAQuarterGetsAStemTurnedByThePitch) {
    CStemChunk* stem = InsertNote(T(), *M(), 0x2000, Note(kBottomLine + 6, 2), m_followUps);
    ASSERT_NE(stem, nullptr);
    // The pitch is the one the note already has, so only the duration changes. It lies above the
    // middle line, and the stem the quarter now needs has to point down.
    AddNoteToStem(T(), *stem, Note(kBottomLine + 6, kQuarter), m_followUps);
    EXPECT_EQ(stem->GetDurationCode(), kQuarter);
    EXPECT_TRUE(stem->GetStemDirection());
    // The length carries a sign, which is dropped here because the direction is already checked
    // separately.
    EXPECT_EQ(std::abs(stem->GetOwnStemLength()), 1792);
}

TEST_F(SymbolEditsTest, TheLastNoteheadTakesItsStemAndColumn) {
    CStemChunk* stem = InsertNote(T(), *M(), 0x2000, Note(kBottomLine), m_followUps);
    DeleteNotehead(T(), *stem->GetFirstNote(), m_followUps);
    // With the only head gone, neither an empty stem nor an empty column may remain. Head, stem
    // and column go in one step, so a single Undo restores all three.
    EXPECT_TRUE(Events(M()).empty());
    ASSERT_TRUE(History().Undo());
    ASSERT_EQ(Events(M()).size(), 1u);
    EXPECT_NE(Events(M())[0]->GetVoiceSlot(0), nullptr);
}

TEST_F(SymbolEditsTest, RightAndLeftBeamToolsPairConsecutiveNotes) {
    TNoteValues first = Note(kBottomLine + 2, kEighth);
    // The first note beams to its right and the second to its left, so the pair has to end up in
    // one shared beam.
    first.beam = EBeamTool::Right;
    CStemChunk* a = InsertNote(T(), *M(), 0x1000, first, m_followUps);
    TNoteValues second = Note(kBottomLine + 3, kEighth);
    second.beam = EBeamTool::Left;
    CStemChunk* b = InsertNote(T(), *M(), 0x2000, second, m_followUps);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(a->IsBeamed());
    // Two missing beams would compare equal as well, so this means something only because the
    // first stem was asserted to be beamed.
    EXPECT_EQ(a->GetBeam(), b->GetBeam());
    EXPECT_EQ(a->GetBeam()->GetStems().size(), 2u);
    EXPECT_TRUE(qvtest::LinksHold(*m_score.part));
}

// Selected notes move whether the band took their heads, their stem or both; a selected rest moves
// too; what is not selected stays.
TEST_F(SymbolEditsTest, SelectedNotesMoveAStepAsOneEdit) {
    CStemChunk* chord = InsertNote(T(), *M(), 0x1000, Note(kBottomLine + 2), m_followUps);
    AddNotehead(T(), *chord, kBottomLine + 4, 0, m_followUps);
    CStemChunk* single = InsertNote(T(), *M(), 0x3000, Note(kBottomLine + 6), m_followUps);
    CStemChunk* other = InsertNote(T(), *M(), 0x5000, Note(kBottomLine + 1), m_followUps);
    // The chord is selected through its stem and both heads, the single note through its head
    // alone, and the fourth stem not at all.
    chord->SetPreselected();
    for (CNoteChunk* head = chord->GetFirstNote(); head != nullptr; head = chord->GetNextNote(head)) head->SetPreselected();
    single->GetFirstNote()->SetPreselected();
    qvtest::ExpectUndoRestores(m_score.doc, *m_score.part, [&](CUndoTransaction& t) {
        EXPECT_TRUE(ShiftSelectedNotes(t, *M(), 1));
    });
    // The check above leaves the shift undone, so it is redone before the pitches are read.
    ASSERT_TRUE(History().Redo());
    // The chord moves from +2 and +4 to +3 and +5. Being selected by stem and heads at once must
    // not move it twice.
    EXPECT_EQ(chord->GetFirstNote()->GetPitch(), kBottomLine + 3);
    EXPECT_EQ(chord->GetLastNote()->GetPitch(), kBottomLine + 5);
    EXPECT_EQ(single->GetFirstNote()->GetPitch(), kBottomLine + 7);
    EXPECT_EQ(other->GetFirstNote()->GetPitch(), kBottomLine + 1);
}

// After a note is deleted, and after the deletion is undone, the next autosave writes the pieces of
// the measure's column and its neighbours, not the whole file; the pieces still join to the bytes
// of a whole write.
TEST_F(SymbolEditsTest, AnAutosaveAfterADeletionWritesOnlyTheColumnsItTouched) {
    qvtest::TColumnScore wide(2, 12);
    // This note stays in the measure, so deleting the other one does not leave the measure empty.
    InsertNote(wide.Transaction(), *wide.Measure(6, 1), 0x1000, Note(kBottomLine + 2), m_followUps);
    CStemChunk* stem = InsertNote(wide.Transaction(), *wide.Measure(6, 1), 0x5000, Note(kBottomLine + 4), m_followUps);
    ASSERT_NE(stem, nullptr);
    CScoreFileCache& cache = wide.doc.GetFileCache();
    TPieceTable pieces;
    // The first take gives the cache its pieces of the whole score. The loop measures later writes
    // against that.
    ASSERT_TRUE(cache.Take(*wide.doc.GetScore(), pieces));
    // The order matters: Undo needs the deletion and Redo needs the Undo. The stem pointer is used
    // by the deletion only.
    const std::vector<std::function<void()>> edits = {
        [&] { DeleteRhythmic(wide.Transaction(), *stem, m_followUps); },
        [&] { ASSERT_TRUE(wide.doc.GetHistory().Undo()); },
        [&] { ASSERT_TRUE(wide.doc.GetHistory().Redo()); },
    };
    for (size_t i = 0; i < edits.size(); ++i) {
        SCOPED_TRACE(i);
        edits[i]();
        // This has to stay ahead of the two checks on the cache, which read what the last write
        // did.
        EXPECT_TRUE(qvtest::FilePiecesHold(wide.doc));
        EXPECT_FALSE(cache.GetLastWroteAll());
        EXPECT_LE(cache.GetLastWritten(), 8u);
    }
}

// Fret notes put on a six-string tablature: each insertion one step that undo and redo repeat.
class TabInsertTest : public qvtest::CTablatureColumnTest {
public:
    // A staff of its own for each case of a table.
    struct TFresh;
};

// A fixture made by hand, so that one test can have a new score for each row. The using lines open
// the inherited members to the row functions.
struct TabInsertTest::TFresh : TabInsertTest {
    // GoogleTest calls SetUp only on the fixtures it creates itself, so the constructor does it
    // here.
    TFresh() { SetUp(); }
    // TestBody is pure virtual in the base class, and without this override the type could not be
    // instantiated.
    void TestBody() override {}
    using CTablatureColumnTest::M;
    using CTablatureColumnTest::m_event;
    using CTablatureColumnTest::m_score;
};

TEST_F(TabInsertTest, AFretNoteGoesOnTheStringOfThePitchAsOneStep) {
    const TFollowUps none;
    struct TCase {
        const char* name;
        std::function<CTabulatureNoteChunk*(TFresh&, CUndoTransaction&)> edit;
        // Strings are counted from 0 at the bottom line, two pitch steps apart, so +4 gives 4 / 2
        // = 2, the third string.
        int32_t string;
        int32_t voice;
    };
    const TCase cases[] = {
        {"a new column on the bottom string",
         [&](TFresh& s, CUndoTransaction& t) {
             return InsertTabNote(t, *s.M(), 0x5000, kQuarter, kBottomLine, 0, false, none);
         },
         0, 0},
        {"the touched column, third string, second voice",
         [&](TFresh& s, CUndoTransaction& t) {
             return InsertTabNoteAtEvent(t, *s.m_event, kEighth, kBottomLine + 4, 1, true, none);
         },
         2, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TFresh fresh;
        qvtest::ExpectUndoRestores(fresh.m_score.doc, *fresh.m_score.part, [&](CUndoTransaction& t) {
            const CTabulatureNoteChunk* note = c.edit(fresh, t);
            ASSERT_NE(note, nullptr);
            EXPECT_EQ(note->GetString(), c.string);
            // The insertion takes no fret, so a new note starts at fret 0.
            EXPECT_EQ(note->GetFret(), 0);
            EXPECT_EQ(note->GetTabStem()->GetVoice(), c.voice);
        });
    }
}

TEST_F(TabInsertTest, AStringAlreadyHeldIsAnsweredAndAnotherStringJoinsTheStem) {
    CTabulatureStemChunk* stem = Stem(0);
    // This Note is the fixture's own, which hides the function of that name above. It puts fret 5
    // on string 1 of the stem.
    CTabulatureNoteChunk* held = Note(stem, 1, 5);
    const TFollowUps none;
    // The offset +2 is string 1, which is already taken. The call answers with the note that is
    // there and adds no second one.
    EXPECT_EQ(InsertTabNoteAtEvent(T(), *m_event, kQuarter, kBottomLine + 2, 0, false, none), held);
    EXPECT_EQ(stem->GetTabNoteCount(), 1);
    // The offset +6 is string 3, which is free, so the new note joins the existing stem rather
    // than starting another.
    CTabulatureNoteChunk* added = InsertTabNoteAtEvent(T(), *m_event, kQuarter, kBottomLine + 6, 0, false, none);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetTabStem(), stem);
    EXPECT_EQ(stem->GetTabNoteCount(), 2);
}

}  // namespace
}  // namespace symbol_edits_test
