/*
 * Checks copying selected measures to a clipboard and pasting them at a barline or at a position
 * inside a measure. A test typically builds a source score, flags measures as selected, copies
 * them, pastes into a separate target score, and compares the positions, pitches or sounding keys
 * read back from the target's measures. Where undo matters the paste runs inside
 * ExpectUndoRestores, which leaves the step undone, so the test calls Redo before it looks at the
 * result. Barline pastes either switch the options dialog off or pass a prompt that answers for
 * the user.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "edit/Operation.h"
#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "score/clipboard/ScoreClipboard.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/ops/StepNames.h"
#include "score/ops/SymbolEdits.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/text/TextChunk.h"
#include "score/symbols/text/TextData.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/tables/ETextStyleMgr.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "tests/score/ops/UndoOracle.h"

namespace score_clipboard_test {
namespace {

// The tests below imply a length of 0x8000: a note moved to 0x8000 is expected at 0 of the next
// measure.
constexpr int32_t kEnd = CMeasure::kPositionEnd;
constexpr int32_t kMiddle = SymbolEdits::kMiddleLine;

// Lists note columns only; clefs, key signatures and texts are passed over. The order is that of
// the measure's chunk list, and the comparisons in the tests depend on it.
std::vector<int32_t> Positions(const CMeasure* measure) {
    std::vector<int32_t> positions;
    for (const CMeasureChunk* chunk : measure->GetChunks()) {
        if (dynamic_cast<const CVerticalEventChunk*>(chunk) != nullptr) positions.push_back(chunk->GetPosition());
    }
    return positions;
}

std::vector<int32_t> Pitches(const CMeasure* measure) {
    std::vector<int32_t> pitches;
    for (const CMeasureChunk* chunk : measure->GetChunks()) {
        const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk);
        if (event == nullptr) continue;
        // Slots may be empty, so the voice is checked before its heads are walked. The result runs
        // column by column, then voice by voice, then head by head, which puts the heads of a
        // chord next to each other.
        for (int32_t slot = 0; slot < CVerticalEventChunk::kVoices; ++slot) {
            const CDurationChunk* voice = event->GetVoiceSlot(slot);
            for (CNoteChunk* head = voice != nullptr ? voice->GetFirstNote() : nullptr; head != nullptr;
                 head = voice->GetNextNote(head)) {
                pitches.push_back(head->GetPitch());
            }
        }
    }
    return pitches;
}

// A score of one part: staves x columns, notes put in by the single-symbol edits.
struct TScore {
    qvtest::TColumnScore s;
    // InsertNote needs somewhere to put its follow-ups; the helper gathers them here and does not
    // act on them.
    SymbolEdits::TFollowUps followUps;

    TScore(int staves, int columns) : s(staves, columns) {}
    CMeasure* M(int column, int staff = 0) const { return s.Measure(column, staff); }
    void Note(int column, int32_t position, int32_t pitch = kMiddle, int staff = 0) {
        SymbolEdits::TNoteValues values;
        values.pitch = pitch;
        // A failed assertion returns from Note only. The calling test is marked failed but carries
        // on.
        ASSERT_NE(SymbolEdits::InsertNote(s.Transaction(), *M(column, staff), position, values, followUps), nullptr);
    }
    // Selects whole measures of columns first..last on every staff, as a band over them does.
    void Select(int first, int last) {
        // Flags are only added, so a second Select on the same score widens the selection instead
        // of replacing it.
        for (int c = first; c <= last; ++c) {
            for (int staff = 0; staff < s.manager->GetStaffCount(); ++staff) M(c, staff)->SetFlagA();
        }
        // Confirms that the flags are seen as a selection in the one part, so a later copy that
        // fails is not down to an empty selection.
        ASSERT_EQ(CScoreClipboard::CountSelectedParts(*s.doc.GetScore()), 1);
    }
    int32_t Columns() const { return s.manager->GetSystemCount(); }
    CUndoHistory& History() { return s.doc.GetHistory(); }
};

// Source: five columns with music in columns 1 (a note at 0x1000) and 3 (a note at 0x5000);
// columns 0, 2 and 4 are empty.
struct TSource : TScore {
    TSource() : TScore(1, 5) {
        // The two notes differ in pitch as well as in position, so a test can tell which of the
        // columns a pasted note came from.
        Note(1, 0x1000, kMiddle + 1);
        Note(3, 0x5000, kMiddle + 2);
    }
};

TEST(ScoreClipboard, ACopyDropsEmptyColumnsAtTheEndsAndKeepsThoseBetween) {
    TSource source;
    source.Select(0, 4);
    CScoreClipboard clipboard;
    ASSERT_TRUE(clipboard.CopySelection(*source.s.part, true, true));
    // Columns 0 and 4 are trimmed away. Column 2 is just as empty but lies between the music of 1
    // and 3, so 1 to 3 remain.
    EXPECT_EQ(clipboard.GetColumnCount(), 3);
    EXPECT_EQ(clipboard.GetStaffCount(), 1);

    // Without trimming the empty columns come along.
    CScoreClipboard whole;
    ASSERT_TRUE(whole.CopySelection(*source.s.part, false, true));
    EXPECT_EQ(whole.GetColumnCount(), 5);
}

TEST(ScoreClipboard, ASelectionWithoutMusicCopiesNothingAndPasteThenDoesNothing) {
    TSource source;
    // Column 4 holds no music, so trimming leaves nothing to copy.
    source.Select(4, 4);
    CScoreClipboard clipboard;
    EXPECT_FALSE(clipboard.CopySelection(*source.s.part, true, true));
    EXPECT_TRUE(clipboard.IsEmpty());

    TScore target(1, 2);
    // The step count is taken before the pastes, so that a refused paste which still recorded an
    // empty undo step would show up.
    const int32_t steps = target.History().CountUndoable();
    EXPECT_FALSE(clipboard.PasteAtBarline(*target.s.manager, 1, target.s.Transaction(), false, nullptr));
    EXPECT_FALSE(clipboard.PasteAtPosition(*target.M(0), 0, target.s.Transaction(), false));
    EXPECT_EQ(target.History().CountUndoable(), steps);
    EXPECT_EQ(target.Columns(), 2);
}

TEST(ScoreClipboard, EmptyStavesOfTheSelectionAreDropped) {
    TScore source(3, 2);
    // Only the middle staff of column 0 has a note, so the selection of three staves by two
    // columns shrinks to one by one.
    source.Note(0, 0x2000, kMiddle, 1);
    source.Select(0, 1);
    CScoreClipboard clipboard;
    ASSERT_TRUE(clipboard.CopySelection(*source.s.part, true, true));
    EXPECT_EQ(clipboard.GetStaffCount(), 1);
    EXPECT_EQ(clipboard.GetColumnCount(), 1);
}

TEST(ScoreClipboard, OnlyTheSelectedMeasuresAreCopied) {
    TSource source;
    source.Select(3, 3);
    CScoreClipboard clipboard;
    ASSERT_TRUE(clipboard.CopySelection(*source.s.part, true, true));
    EXPECT_EQ(clipboard.GetColumnCount(), 1);
    TScore target(1, 2);
    clipboard.SetShowOptionsDialog(false);
    ASSERT_TRUE(clipboard.PasteAtBarline(*target.s.manager, 0, target.s.Transaction(), false, nullptr));
    // The pitch shows that the music came from column 3, not column 1. The checks on both target
    // measures hold whether the bar is inserted or merged, because the target starts out empty.
    EXPECT_EQ(Pitches(target.M(0)), (std::vector<int32_t>{kMiddle + 2}));
    EXPECT_EQ(Positions(target.M(0)), (std::vector<int32_t>{0x5000}));
    EXPECT_TRUE(Positions(target.M(1)).empty());
}

// The barline modes of the options: where the copied columns (a note at 0x1000, an empty
// column, a note at 0x5000) go when pasted at the barline before column 1 of a target of three
// columns whose column 1 holds a note at 0x3000.
struct TBarlineCase {
    const char* name;
    bool insert;
    bool replace;
    int32_t columns;
    // One list of note positions per target column, from column 0 on; an empty list means a column
    // without notes.
    std::vector<std::vector<int32_t>> positions;
};

TEST(ScoreClipboard, PasteAtABarlineInsertsMergesOrReplacesBarsAsOneUndoStep) {
    // Inserting gives 3 + 3 = 6 columns, and the old column 1 with its 0x3000 moves to column 4.
    // Merging and replacing lay the copy over columns 1 to 3, so one column is added; merging
    // keeps 0x3000 beside 0x1000, replacing drops it.
    const TBarlineCase cases[] = {
        {"insert new bars", true, false, 6, {{}, {0x1000}, {}, {0x5000}, {0x3000}, {}}},
        {"merge with existing bars", false, false, 4, {{}, {0x1000, 0x3000}, {}, {0x5000}}},
        {"replace existing bars", false, true, 4, {{}, {0x1000}, {}, {0x5000}}},
    };
    TSource source;
    source.Select(0, 4);
    CScoreClipboard clipboard;
    ASSERT_TRUE(clipboard.CopySelection(*source.s.part, true, true));
    for (const TBarlineCase& c : cases) {
        SCOPED_TRACE(c.name);
        TScore target(1, 3);
        target.Note(1, 0x3000);
        // The clipboard and its options are shared by the cases, so both flags are set afresh for
        // each one; the target is new each time.
        clipboard.GetContext().insertNewBars = c.insert;
        clipboard.GetContext().replaceExisting = c.replace;
        clipboard.SetShowOptionsDialog(false);
        qvtest::ExpectUndoRestores(target.s.doc, *target.s.part, [&](CUndoTransaction& t) {
            // The assertion leaves only the lambda, so the oracle and the checks after it still
            // run.
            ASSERT_TRUE(clipboard.PasteAtBarline(*target.s.manager, 1, t, false, nullptr));
        });
        // Brings the paste back after the oracle has undone it, and so also checks that redo gives
        // the pasted result.
        ASSERT_TRUE(target.History().Redo());
        ASSERT_EQ(target.Columns(), c.columns);
        // Merging or replacing, the third copied column finds no column 3 in the target: one is
        // made for it.
        for (int col = 0; col < target.Columns() && col < static_cast<int>(c.positions.size()); ++col) {
            SCOPED_TRACE(col);
            EXPECT_EQ(Positions(target.M(col)), c.positions[col]);
        }
    }
}

TEST(ScoreClipboard, PastingAtAPositionLinesTheFirstNoteUpAndCarriesLaterMusicIntoTheNextMeasure) {
    // A copy whose earliest note lies at 0x1000, another at 0x5000 of the same measure, pasted at
    // 0x4000: everything moves by 0x3000 and the second note lands at 0 of the next measure.
    TScore source(1, 1);
    source.Note(0, 0x1000, kMiddle + 1);
    source.Note(0, 0x5000, kMiddle + 3);
    source.Select(0, 0);
    CScoreClipboard clipboard;
    ASSERT_TRUE(clipboard.CopySelection(*source.s.part, true, true));

    TScore target(1, 3);
    qvtest::ExpectUndoRestores(target.s.doc, *target.s.part, [&](CUndoTransaction& t) {
        // 0x5000 + 0x3000 is exactly the measure's length. A note that lands on the end counts as
        // position 0 of the next measure, not as the last position of this one.
        ASSERT_TRUE(clipboard.PasteAtPosition(*target.M(0), 0x4000, t, false));
    });
    ASSERT_TRUE(target.History().Redo());
    EXPECT_EQ(Positions(target.M(0)), (std::vector<int32_t>{0x4000}));
    EXPECT_EQ(Pitches(target.M(0)), (std::vector<int32_t>{kMiddle + 1}));
    EXPECT_EQ(Positions(target.M(1)), (std::vector<int32_t>{0}));
    EXPECT_EQ(Pitches(target.M(1)), (std::vector<int32_t>{kMiddle + 3}));
    // The music spills over by one measure only, so the third stays empty.
    EXPECT_TRUE(Positions(target.M(2)).empty());
}

// Symbols other than notes that a paste at a position moves past the end of the target measure go
// on in the next one, as the notes do: no measure is left holding a symbol beyond its end.
TEST(ScoreClipboard, ATextMovedPastTheMeasureEndGoesOnInTheNextMeasure) {
    TScore source(1, 1);
    source.Note(0, 0x1000);
    CUndoTransaction& t = source.s.Transaction();
    t.Begin(kStepPaste);
    // The text lies behind the only note, so the note alone decides how far the paste moves
    // things: 0x4000 - 0x1000 = 0x3000.
    ASSERT_NE(CTextChunk::InsertText(&t, source.M(0), 0x7000), nullptr);
    t.Commit();
    source.Select(0, 0);
    CScoreClipboard clipboard;
    ASSERT_TRUE(clipboard.CopySelection(*source.s.part, true, true));

    TScore target(1, 2);
    qvtest::ExpectUndoRestores(target.s.doc, *target.s.part, [&](CUndoTransaction& edit) {
        ASSERT_TRUE(clipboard.PasteAtPosition(*target.M(0), 0x4000, edit, false));
    });
    ASSERT_TRUE(target.History().Redo());
    EXPECT_EQ(Positions(target.M(0)), (std::vector<int32_t>{0x4000}));
    std::vector<int32_t> texts;
    for (int c = 0; c < 2; ++c) {
        for (const CMeasureChunk* chunk : target.M(c)->GetChunks()) {
            EXPECT_LE(chunk->GetPosition(), kEnd);
            EXPECT_GE(chunk->GetPosition(), 0);
            // Column and position are folded into one running value, so a single number shows both
            // which measure holds the text and where in it.
            if (dynamic_cast<const CTextChunk*>(chunk) != nullptr) texts.push_back(c * kEnd + chunk->GetPosition());
        }
    }
    // The text moves from 0x7000 to 0xA000, which is 0x2000 past the end of column 0.
    EXPECT_EQ(texts, (std::vector<int32_t>{kEnd + 0x2000}));

    // Pasted before its first music (the copy moves back), and past the part's last measure, where
    // the text is left out as the music there is.
    TScore early(1, 1);
    // The shift is negative here: 0x0400 - 0x1000 takes the text from 0x7000 back to 0x6400, still
    // inside the measure.
    ASSERT_TRUE(clipboard.PasteAtPosition(*early.M(0), 0x0400, early.s.Transaction(), false));
    EXPECT_EQ(Positions(early.M(0)), (std::vector<int32_t>{0x0400}));
    // Now the shift is 0x5000 and the text would land at 0xC000. This score has a single measure,
    // so there is no next one to carry it into.
    ASSERT_TRUE(clipboard.PasteAtPosition(*early.M(0), 0x6000, early.s.Transaction(), false));
    EXPECT_EQ(Positions(early.M(0)), (std::vector<int32_t>{0x0400, 0x6000}));
    for (const CMeasureChunk* chunk : early.M(0)->GetChunks()) EXPECT_LE(chunk->GetPosition(), kEnd);
}

// A copied measure's clef goes along with a paste at a position only where it changes the clef in
// force.
TEST(ScoreClipboard, APastedClefComesOnlyWhereItChangesTheClef) {
    const struct {
        // Each target starts with one clef of its own at 0. Over treble the copied clef changes
        // nothing and the count stays 1; over bass it is needed and makes 2.
        int32_t targetKind;
        size_t clefsAfter;
    } cases[] = {{CClefChunk::kTreble, 1}, {CClefChunk::kBass, 2}};
    TScore source(1, 1);
    CUndoTransaction& t = source.s.Transaction();
    t.Begin(kStepPaste);
    // The copied clef keeps the kind that InsertClef gives it, and the cases count on that being
    // treble.
    ASSERT_NE(CClefChunk::InsertClef(&t, source.M(0), 0, static_cast<uint32_t>(t.NextObjectId())), nullptr);
    t.Commit();
    source.Note(0, 0x1000);
    source.Select(0, 0);
    CScoreClipboard clipboard;
    ASSERT_TRUE(clipboard.CopySelection(*source.s.part, true, true));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.targetKind);
        TScore target(1, 1);
        CUndoTransaction& edit = target.s.Transaction();
        edit.Begin(kStepPaste);
        CClefChunk* clef = CClefChunk::InsertClef(&edit, target.M(0), 0, static_cast<uint32_t>(edit.NextObjectId()));
        ASSERT_NE(clef, nullptr);
        clef->ChangeKind(&edit, c.targetKind);
        edit.Commit();
        ASSERT_TRUE(clipboard.PasteAtPosition(*target.M(0), 0x4000, edit, false));
        std::vector<int32_t> clefs;
        for (const CMeasureChunk* chunk : target.M(0)->GetChunks()) {
            // Tells clefs apart by tag; the note column pasted beside them is checked separately
            // through Positions.
            if (chunk->GetTag() == CClefChunk::kTag) clefs.push_back(chunk->GetPosition());
        }
        EXPECT_EQ(clefs.size(), c.clefsAfter);
        EXPECT_EQ(Positions(target.M(0)), (std::vector<int32_t>{0x4000}));
    }
}

// The heads of a measure in column order, as (MIDI key, staff place, accidental).
struct THeadSound {
    int32_t key;
    int32_t pitch;
    uint8_t accidental;
};

// Reads voice slot 0 only, unlike Pitches, which walks the slots of all voices. Notes in another
// voice would be missing from the result.
std::vector<THeadSound> Sounds(const CMeasure* measure) {
    std::vector<THeadSound> sounds;
    for (const CMeasureChunk* chunk : measure->GetChunks()) {
        const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk);
        const CDurationChunk* voice = event != nullptr ? event->GetVoiceSlot(0) : nullptr;
        for (CNoteChunk* head = voice != nullptr ? voice->GetFirstNote() : nullptr; head != nullptr;
             head = voice->GetNextNote(head)) {
            sounds.push_back({head->GetMidiKey(true), head->GetPitch(), head->GetAccidental()});
        }
    }
    return sounds;
}

// Gives the measure a key signature and, unless treble, a clef at its start.
void SetContext(TScore& score, int32_t keyCount, uint8_t keyKind, int32_t clefKind) {
    CUndoTransaction& t = score.s.Transaction();
    t.Begin(kStepPaste);
    if (keyCount != 0) score.M(0)->SetKeySignature(&t, keyCount, keyKind, false);
    if (clefKind != CClefChunk::kTreble) {
        CClefChunk* clef = CClefChunk::InsertClef(&t, score.M(0), 0, static_cast<uint32_t>(t.NextObjectId()));
        ASSERT_NE(clef, nullptr);
        clef->ChangeKind(&t, clefKind);
    }
    t.Commit();
}

// A pasted note sounds what the copied one sounded: in a bar of another key or clef its place and
// accidental are written anew; where both read alike it keeps them.
TEST(ScoreClipboard, APastedNoteKeepsItsSoundInABarOfAnotherKeyOrClef) {
    constexpr int32_t kF4 = 0x88001;
    constexpr uint8_t kNone = CNoteChunk::kNoAccidental;
    // The pasted accidental is whatever makes the old place sound the old key. F sounds 65 in C
    // major but its place reads 66 in G major, so a natural is written; the other way round 66
    // needs a sharp. B flat, 70 in F major, needs a written flat in D major, which leaves B
    // natural.
    const struct {
        const char* name;
        int32_t sourceKeys;
        uint8_t sourceKind;
        int32_t targetKeys;
        uint8_t targetKind;
        int32_t targetClef;
        int32_t notePitch;
        int32_t key;          // what the copy sounds
        int32_t pastedPitch;  // where the pasted head stands then (-1: anywhere else)
        uint8_t accidental;
    } cases[] = {
        {"F of C major into G major", 0, 0, 1, CKeySignatureChunk::kSharps, CClefChunk::kTreble, kF4, 65, kF4,
         CNoteChunk::kNatural},
        {"F of G major into C major", 1, CKeySignatureChunk::kSharps, 0, 0, CClefChunk::kTreble, kF4, 66, kF4,
         CNoteChunk::kSharp},
        {"B of F major into D major", 1, CKeySignatureChunk::kFlats, 2, CKeySignatureChunk::kSharps,
         CClefChunk::kTreble, kMiddle, 70, kMiddle, CNoteChunk::kFlat},
        {"treble B into a bass clef bar", 0, 0, 0, 0, CClefChunk::kBass, kMiddle, 71, -1, kNone},
        {"same key and clef", 1, CKeySignatureChunk::kSharps, 1, CKeySignatureChunk::kSharps,
         CClefChunk::kTreble, kF4, 66, kF4, kNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TScore source(1, 1);
        SetContext(source, c.sourceKeys, c.sourceKind, CClefChunk::kTreble);
        source.Note(0, 0x1000, c.notePitch);
        // Checks the source before copying, so a wrong key in the table fails here and is not
        // blamed on the paste. If there is no head, at() throws instead of reading past the end.
        ASSERT_EQ(Sounds(source.M(0)).at(0).key, c.key);
        source.Select(0, 0);
        CScoreClipboard clipboard;
        ASSERT_TRUE(clipboard.CopySelection(*source.s.part, true, true));
        clipboard.SetShowOptionsDialog(false);
        // Both ways of pasting must give the same sound, so each case runs twice, each time on a
        // new target.
        for (const bool atBarline : {false, true}) {
            SCOPED_TRACE(atBarline ? "at a barline" : "at a position");
            TScore target(1, 1);
            SetContext(target, c.targetKeys, c.targetKind, c.targetClef);
            qvtest::ExpectUndoRestores(target.s.doc, *target.s.part, [&](CUndoTransaction& t) {
                // The prompt may be null because the options dialog was switched off above. The
                // position is the one the note was copied from, so nothing moves and only key and
                // clef differ.
                ASSERT_TRUE(atBarline ? clipboard.PasteAtBarline(*target.s.manager, 0, t, false, nullptr)
                                      : clipboard.PasteAtPosition(*target.M(0), 0x1000, t, false));
            });
            ASSERT_TRUE(target.History().Redo());
            const std::vector<THeadSound> sounds = Sounds(target.M(0));
            ASSERT_EQ(sounds.size(), 1u);
            // The sounding key must hold in every case; place and accidental are only the means
            // and are checked where the table names them.
            EXPECT_EQ(sounds[0].key, c.key);
            if (c.pastedPitch >= 0) {
                EXPECT_EQ(sounds[0].pitch, c.pastedPitch);
                EXPECT_EQ(sounds[0].accidental, c.accidental);
            } else {
                // The same line under a bass clef would not sound 71, so the head has to move. The
                // test asks only that it left its old place.
                EXPECT_NE(sounds[0].pitch, c.notePitch);
            }
        }
    }
}

// Within a bar the accidentals pasted before a note count for it: F, F natural, F of G major
// into C major need a sharp on the first F only.
TEST(ScoreClipboard, PastedNotesOfABarReadTheAccidentalsPastedBeforeThem) {
    constexpr int32_t kF4 = 0x88001;
    TScore source(1, 1);
    SetContext(source, 1, CKeySignatureChunk::kSharps, CClefChunk::kTreble);
    // The three notes share one place, so any difference in sound comes from the accidentals and
    // the key signature.
    source.Note(0, 0x1000, kF4);
    source.Note(0, 0x3000, kF4);
    source.Note(0, 0x5000, kF4);
    CUndoTransaction& edit = source.s.Transaction();
    edit.Begin(kStepPaste);
    const CVerticalEventChunk* second = source.M(0)->FindVerticalEventAtPosition(0x3000, false, false);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(second->GetVoiceSlot(0)->GetFirstNote()->SetAccidentalUndoable(&edit, CNoteChunk::kNatural));
    edit.Commit();
    std::vector<int32_t> keys;
    for (const THeadSound& sound : Sounds(source.M(0))) keys.push_back(sound.key);
    // The first F takes the sharp of G major and sounds 66. The natural lowers the second to 65
    // and still holds for the third, which has no sign of its own.
    ASSERT_EQ(keys, (std::vector<int32_t>{66, 65, 65}));
    source.Select(0, 0);
    CScoreClipboard clipboard;
    ASSERT_TRUE(clipboard.CopySelection(*source.s.part, true, true));

    TScore target(1, 1);
    // The copy goes to its own first position, so nothing moves into another measure, where
    // accidentals would start over.
    ASSERT_TRUE(clipboard.PasteAtPosition(*target.M(0), 0x1000, target.s.Transaction(), false));
    std::vector<int32_t> pastedKeys;
    std::vector<uint8_t> accidentals;
    for (const THeadSound& sound : Sounds(target.M(0))) {
        pastedKeys.push_back(sound.key);
        accidentals.push_back(sound.accidental);
        EXPECT_EQ(sound.pitch, kF4);
    }
    EXPECT_EQ(pastedKeys, keys);
    // C major has no F sharp, so the first note gets one. That sharp would make the second sound
    // 66, hence its natural, and the third already reads as 65 without a sign.
    EXPECT_EQ(accidentals,
              (std::vector<uint8_t>{CNoteChunk::kSharp, CNoteChunk::kNatural, CNoteChunk::kNoAccidental}));
}

TEST(ScoreClipboard, PasteReplaceAtAPositionEmptiesOnlyTheSpanTheCopyCovers) {
    TScore source(1, 1);
    source.Note(0, 0x1000, kMiddle + 1);
    source.Note(0, 0x2000, kMiddle + 2);
    source.Select(0, 0);
    CScoreClipboard clipboard;
    ASSERT_TRUE(clipboard.CopySelection(*source.s.part, true, true));

    TScore target(1, 1);
    // One note before the span, one inside it and one after it. The paste moves the copy by
    // 0x2000, so the span runs from 0x3000 to 0x4000.
    for (int32_t at : {0x0800, 0x3800, 0x6000}) target.Note(0, at);
    qvtest::ExpectUndoRestores(target.s.doc, *target.s.part, [&](CUndoTransaction& t) {
        ASSERT_TRUE(clipboard.PasteAtPosition(*target.M(0), 0x3000, t, true));
    });
    ASSERT_TRUE(target.History().Redo());
    // 0x3800 lay between the pasted notes (0x3000, 0x4000) and went; the others stay.
    EXPECT_EQ(Positions(target.M(0)), (std::vector<int32_t>{0x0800, 0x3000, 0x4000, 0x6000}));
}

TEST(ScoreClipboard, ACopyPastesIntoAnotherScoreAndBringsOnlyTheTextStylesItUses) {
    TScore source(1, 2);
    CScore& sourceScore = *source.s.doc.GetScore();
    const int32_t standard = sourceScore.GetTextStyles().GetSize();
    tagETextStyle used = sourceScore.GetTextStyles()[0];
    // strncpy fills at most kNameSize - 1 bytes and leaves the last one as copied from the
    // existing style, so the name ends properly only if that byte is zero.
    std::strncpy(used.name, "Rehearsal", tagETextStyle::kNameSize - 1);
    // A height of its own, like the new name, keeps this style distinct from the one it was copied
    // from.
    used.font.height = -77;
    tagETextStyle unused = used;
    std::strncpy(unused.name, "Unused", tagETextStyle::kNameSize - 1);
    unused.font.height = -99;
    const int32_t usedIndex = sourceScore.GetTextStyles().Add(used);
    sourceScore.GetTextStyles().Add(unused);
    source.Note(0, 0x1000);
    CUndoTransaction& t = source.s.Transaction();
    t.Begin(kStepPaste);
    CTextChunk* text = CTextChunk::InsertText(&t, source.M(0), 0x1000);
    t.Commit();
    ASSERT_NE(text, nullptr);
    // The text is edited as a copy and only takes effect through SetText. This happens after
    // Commit and without a transaction, so the style change is not an undo step of the source.
    CTextData data = text->GetText();
    data.SetStyle(usedIndex);
    text->SetText(data);
    source.Select(0, 1);
    CScoreClipboard clipboard;
    ASSERT_TRUE(clipboard.CopySelection(*source.s.part, true, true));

    TScore target(1, 2);
    CScore& targetScore = *target.s.doc.GetScore();
    // Both scores must start with the same number of styles, since the checks below take standard
    // as the index of the first style the paste adds.
    ASSERT_EQ(targetScore.GetTextStyles().GetSize(), standard);
    clipboard.SetShowOptionsDialog(false);
    // Column 1 of the source is empty and trimmed, so each paste brings one column with one text.
    // The second paste must find the style the first one added and not add it again.
    for (int paste = 0; paste < 2; ++paste) {
        ASSERT_TRUE(clipboard.PasteAtBarline(*target.s.manager, paste, target.s.Transaction(), false, nullptr));
    }
    // One style more, once, and the pasted texts use it.
    ASSERT_EQ(targetScore.GetTextStyles().GetSize(), standard + 1);
    EXPECT_STREQ(targetScore.GetTextStyles()[standard].name, "Rehearsal");
    int texts = 0;
    for (int c = 0; c < target.Columns(); ++c) {
        for (const CMeasureChunk* chunk : target.M(c)->GetChunks()) {
            if (const auto* pasted = dynamic_cast<const CTextChunk*>(chunk)) {
                // The style number in the text must be valid in the target's own table, where the
                // added style stands at standard.
                EXPECT_EQ(pasted->GetText().GetStyle(), standard);
                ++texts;
            }
        }
    }
    EXPECT_EQ(texts, 2);
    // Undo takes the music and the style away in one step each.
    ASSERT_TRUE(target.History().Undo());
    ASSERT_TRUE(target.History().Undo());
    EXPECT_EQ(targetScore.GetTextStyles().GetSize(), standard);
    EXPECT_TRUE(Positions(target.M(0)).empty());
}

// The options prompt: answers as told and counts its calls.
struct TPrompt : IPasteOptionsPrompt {
    bool answer = true;
    int asked = 0;
    bool AskPasteOptions(CScoreClipboard& clipboard) override {
        ++asked;
        // The option is changed before the answer is given, even when that answer is Cancel, which
        // lets the test see whether a cancelled paste rolls it back.
        clipboard.GetContext().insertNewBars = true;
        return answer;
    }
};

TEST(ScoreClipboard, TheOptionsAreAskedWhileTheyAreToBeShownAndCancelAbandonsThePaste) {
    TSource source;
    source.Select(1, 1);
    CScoreClipboard clipboard;
    ASSERT_TRUE(clipboard.CopySelection(*source.s.part, true, true));
    TScore target(1, 2);
    TPrompt prompt;
    prompt.answer = false;
    const int32_t steps = target.History().CountUndoable();
    // Cancel has to come before anything is applied: the prompt was asked once, yet neither the
    // undo steps nor the columns change.
    EXPECT_FALSE(clipboard.PasteAtBarline(*target.s.manager, 1, target.s.Transaction(), false, &prompt));
    EXPECT_EQ(prompt.asked, 1);
    EXPECT_EQ(target.History().CountUndoable(), steps);
    EXPECT_EQ(target.Columns(), 2);
    // What the dialog changed before Cancel stays.
    EXPECT_TRUE(clipboard.GetContext().insertNewBars);

    prompt.answer = true;
    ASSERT_TRUE(clipboard.PasteAtBarline(*target.s.manager, 1, target.s.Transaction(), false, &prompt));
    EXPECT_EQ(prompt.asked, 2);
    // insertNewBars is still set from the prompt, so the copied bar is added to the two there
    // were.
    EXPECT_EQ(target.Columns(), 3);

    clipboard.SetShowOptionsDialog(false);
    // The prompt is passed again but must not be asked, so its count stays at 2. Barline 3 lies
    // behind the last of the three columns, which appends the bar.
    ASSERT_TRUE(clipboard.PasteAtBarline(*target.s.manager, 3, target.s.Transaction(), false, &prompt));
    EXPECT_EQ(prompt.asked, 2);
    EXPECT_EQ(target.Columns(), 4);
}

TEST(ScoreClipboard, PasteReplaceHoldsForThatPasteOnlyAndTheNextPasteInsertsAgain) {
    TSource source;
    source.Select(1, 1);
    CScoreClipboard clipboard;
    ASSERT_TRUE(clipboard.CopySelection(*source.s.part, true, true));
    TScore target(1, 2);
    target.Note(1, 0x3000);
    clipboard.SetShowOptionsDialog(false);
    clipboard.GetContext().insertNewBars = true;

    // The replace argument outranks insertNewBars for this one call: column 1 loses its 0x3000 for
    // the copied 0x1000, and no column is added.
    ASSERT_TRUE(clipboard.PasteAtBarline(*target.s.manager, 1, target.s.Transaction(), true, nullptr));
    EXPECT_EQ(target.Columns(), 2);
    EXPECT_EQ(Positions(target.M(1)), (std::vector<int32_t>{0x1000}));
    // The options must come out as they went in, otherwise the next paste would replace too.
    EXPECT_TRUE(clipboard.GetContext().insertNewBars);
    EXPECT_FALSE(clipboard.GetContext().replaceExisting);

    // A plain paste at the same barline inserts a new bar and leaves the replaced one alone.
    ASSERT_TRUE(clipboard.PasteAtBarline(*target.s.manager, 1, target.s.Transaction(), false, nullptr));
    ASSERT_EQ(target.Columns(), 3);
    EXPECT_EQ(Positions(target.M(1)), (std::vector<int32_t>{0x1000}));
    // The bar replaced before has moved from column 1 to column 2. Had the second paste merged or
    // replaced, there would still be two columns.
    EXPECT_EQ(Positions(target.M(2)), (std::vector<int32_t>{0x1000}));
}

TEST(ScoreClipboard, TheCopyTravelsAsBytesThatAnotherClipboardPastes) {
    TSource source;
    source.Select(0, 4);
    CScoreClipboard clipboard;
    ASSERT_TRUE(clipboard.CopySelection(*source.s.part, true, true));
    CScoreClipboard other;
    ASSERT_TRUE(other.SetBytes(clipboard.GetBytes()));
    EXPECT_EQ(other.GetColumnCount(), 3);
    TScore target(1, 1);
    other.SetShowOptionsDialog(false);
    // The options are set on the receiving clipboard itself, so the test does not depend on
    // whether the bytes carry them.
    other.GetContext().insertNewBars = true;
    ASSERT_TRUE(other.PasteAtBarline(*target.s.manager, 1, target.s.Transaction(), false, nullptr));
    // Barline 1 is the end of the one-column target, so the three copied columns become columns 1
    // to 3, with the empty one at 2.
    EXPECT_EQ(target.Columns(), 4);
    ASSERT_NE(target.History().GetCurrent(), nullptr);
    EXPECT_EQ(target.History().GetCurrent()->GetNameStringId(), kStepPaste);
    EXPECT_EQ(Positions(target.M(1)), (std::vector<int32_t>{0x1000}));
    EXPECT_EQ(Positions(target.M(3)), (std::vector<int32_t>{0x5000}));
}

TEST(ScoreClipboard, DamagedBytesAreRefusedAndTheClipboardKeepsItsCopy) {
    TSource source;
    source.Select(1, 1);
    CScoreClipboard good;
    ASSERT_TRUE(good.CopySelection(*source.s.part, true, true));
    const std::vector<uint8_t> bytes = good.GetBytes();
    // The first half of a valid copy: it begins correctly and breaks off midway, so the damage
    // cannot be seen from its opening bytes.
    std::vector<uint8_t> truncated(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2));
    std::vector<uint8_t> noPart = bytes;
    // The score record's part list is cut to nothing: the same magic, no part.
    const std::vector<std::vector<uint8_t>> damaged = {
        {},
        {'E', 'N', 'F', ' '},
        {0xFF, 0xFE, 0x00, 0x01, 0x02},
        truncated,
    };
    for (size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(i);
        CScoreClipboard clipboard;
        // The clipboard is filled with a valid copy first, so that a failed load which had already
        // cleared or partly overwritten it would be noticed.
        ASSERT_TRUE(clipboard.SetBytes(bytes));
        std::string error;
        EXPECT_FALSE(clipboard.SetBytes(damaged[i], &error));
        EXPECT_FALSE(error.empty());
        // Bytes and column count are both compared, since the stored bytes could survive while the
        // state read from them did not.
        EXPECT_EQ(clipboard.GetBytes(), bytes);
        EXPECT_EQ(clipboard.GetColumnCount(), 1);
    }
}

}  // namespace
}  // namespace score_clipboard_test
