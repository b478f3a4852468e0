// Edits of a score's MIDI model carried back into the score: what the score holds is kept, or the
// measure is refused and nothing changes.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "midi/convert/MidiWriteBack.h"
#include "midi/events/MidiEventOps.h"
#include "midi/fromscore/ScoreToMidi.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Score.h"
#include "score/ops/StepNames.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "tests/midi/ScoreToMidiSupport.h"

namespace {

using qvtest::StepWord;

constexpr int32_t kQuarter = 120;

std::vector<uint8_t> Saved(const CScore& score) {
    CEnfWriter writer;
    score.Save(writer, false);
    return writer.GetBuffer();
}

// The MIDI note of the head at the position of the column's first measure.
struct TWriteBack : qvtest::TScoreMidi {
    TWriteBack() : TScoreMidi(1, 2) {}

    CMidiTrack& Track() { return *Part()->GetTrack(1); }
    CUndoTransaction& Transaction() { return score.doc.GetTransaction(); }
    CUndoHistory& History() { return score.doc.GetHistory(); }

    // Runs the edit on the MIDI model as one step named like a note move.
    TWriteBackResult Edit(const std::function<bool(CUndoTransaction&)>& edit) {
        Transaction().Begin(kStepMoveNote);
        const TWriteBackResult result = EditScoreTracks(Transaction(), {&Track()}, edit);
        if (result.IsRefused()) {
            Transaction().Rollback();
        } else {
            Transaction().Commit();
        }
        Process();
        return result;
    }
};

// The heads of the measure by MIDI key, with the tick their MIDI note starts at.
struct THead {
    CNoteChunk* head;
    CMidiNote* note;
};
THead HeadOfKey(CMeasure* measure, int32_t key) {
    for (CMeasureChunk* chunk : measure->GetChunks()) {
        auto* event = dynamic_cast<CVerticalEventChunk*>(chunk);
        if (event == nullptr) continue;
        for (CDurationChunk* voice = event->NextVoiceChunk(nullptr); voice != nullptr; voice = event->NextVoiceChunk(voice)) {
            for (CNoteChunk* head = voice->GetFirstNote(); head != nullptr; head = voice->GetNextNote(head)) {
                if (head->GetMidiKey(false) == key) return {head, qvtest::MidiNoteOf(head)};
            }
        }
    }
    return {nullptr, nullptr};
}

TEST(MidiWriteBack, AnUnchangedTrackLeavesTheScoreByteIdentical) {
    TWriteBack s;
    s.AddStem(0, 0x1000, 4, {StepWord(0)});
    CStemChunk* flat = s.AddStem(0, 0x2000, 4, {StepWord(2)});
    flat->GetFirstNote()->SetAccidental(CNoteChunk::kFlat);
    flat->GetVerticalEvent()->SetLyric(CLyricSyllable("la", ' ', 0), 0);
    s.AddStem(0, 0x3000, 5, {StepWord(1)});
    s.AddStem(0, 0x3800, 5, {StepWord(3)});
    s.AddStem(1, 0x1000, 3, {StepWord(-1)});
    CSlurChunkData::CreateSlur(&s.direct, s.Measure(0), 0x3000, s.Measure(1), 0x1000);
    s.Attach();
    s.Process();
    const std::vector<uint8_t> before = Saved(s.Score());
    const std::vector<std::string> notes = qvtest::NotesOf(s.MidiMeasure(0));

    s.Transaction().Begin(kStepMoveNote);
    const TWriteBackResult result = SyncTrackToScore(s.Track(), s.Transaction());
    s.Transaction().Commit();
    EXPECT_FALSE(result.IsRefused());
    EXPECT_EQ(result.written, 0);
    EXPECT_EQ(Saved(s.Score()), before);
    EXPECT_EQ(qvtest::NotesOf(s.MidiMeasure(0)), notes);
    EXPECT_FALSE(s.History().CanUndo());
}

TEST(MidiWriteBack, AMovedNoteTakesItsLyricSpellingAndStemAlongAndUndoRestoresTheBytes) {
    TWriteBack s;
    s.AddStem(0, 0x1000, 4, {StepWord(0)});
    CStemChunk* flat = s.AddStem(0, 0x2000, 4, {StepWord(2)});
    flat->GetFirstNote()->SetAccidental(CNoteChunk::kFlat);
    flat->GetVerticalEvent()->SetLyric(CLyricSyllable("la", ' ', 0), 0);
    flat->SetStemLength(-2400);
    s.Attach();
    s.Process();
    const std::vector<uint8_t> before = Saved(s.Score());
    const std::vector<std::string> notesBefore = qvtest::NotesOf(s.MidiMeasure(0));
    // D flat, spelled so on purpose: the key of C would write C sharp.
    THead moved = HeadOfKey(s.Measure(0), 73);
    ASSERT_NE(moved.note, nullptr);

    const TWriteBackResult result = s.Edit([&](CUndoTransaction& direct) {
        moved.note->ChangeTimeAndDuration(direct, 3 * kQuarter, kQuarter);
        return true;
    });
    ASSERT_FALSE(result.IsRefused()) << result.Message();
    EXPECT_EQ(result.written, 1);

    const THead now = HeadOfKey(s.Measure(0), 73);
    ASSERT_NE(now.head, nullptr);
    ASSERT_NE(now.note, nullptr);
    EXPECT_EQ(now.note->GetOriginalTime(), 3 * kQuarter);
    EXPECT_EQ(now.head->GetPitch(), StepWord(2));
    EXPECT_EQ(now.head->GetAccidental(), CNoteChunk::kFlat);
    EXPECT_EQ(static_cast<CStemChunk*>(now.head->GetStem())->GetOwnStemLength(), -2400);
    EXPECT_EQ(now.head->GetStem()->GetVerticalEvent()->GetLyric(0).GetText(), "la");
    // Nothing else of the measure carries the syllable.
    int lyrics = 0;
    for (CMeasureChunk* chunk : s.Measure(0)->GetChunks()) {
        if (auto* event = dynamic_cast<CVerticalEventChunk*>(chunk)) lyrics += event->CountNonEmptyLyrics();
    }
    EXPECT_EQ(lyrics, 1);
    // The model was made again from the score: the unmoved note is still there.
    EXPECT_NE(HeadOfKey(s.Measure(0), 71).note, nullptr);

    const std::vector<uint8_t> after = Saved(s.Score());
    const std::vector<std::string> notesAfter = qvtest::NotesOf(s.MidiMeasure(0));
    ASSERT_TRUE(s.History().Undo());
    s.Process();
    EXPECT_EQ(Saved(s.Score()), before);
    EXPECT_EQ(qvtest::NotesOf(s.MidiMeasure(0)), notesBefore);
    EXPECT_FALSE(s.History().CanUndo());
    // Redo brings the written score back, and the model follows it.
    ASSERT_TRUE(s.History().Redo());
    s.Process();
    EXPECT_EQ(Saved(s.Score()), after);
    EXPECT_EQ(qvtest::NotesOf(s.MidiMeasure(0)), notesAfter);
}

TEST(MidiWriteBack, ANoteLengthenedOverTheBarlineIsTiedIntoTheNextMeasure) {
    TWriteBack s;
    s.AddStem(0, 0x1000, 3, {StepWord(0)});
    s.AddStem(0, 0x2000, 4, {StepWord(1)});
    s.Attach();
    s.Process();
    const std::vector<uint8_t> before = Saved(s.Score());
    THead c = HeadOfKey(s.Measure(0), 72);
    ASSERT_NE(c.note, nullptr);

    // From the third beat over the barline into the second beat of the next measure.
    const TWriteBackResult result = s.Edit([&](CUndoTransaction& direct) {
        c.note->ChangeDuration(direct, 3 * kQuarter);
        return true;
    });
    ASSERT_FALSE(result.IsRefused()) << result.Message();
    EXPECT_EQ(result.written, 2);
    const THead first = HeadOfKey(s.Measure(0), 72);
    ASSERT_NE(first.head, nullptr);
    const CNoteBaseChunk* next = first.head->GetNextTiedNote();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->GetStem()->GetMeasure(), s.Measure(1));
    // The model made again from the score plays one note of the whole length, once.
    const THead played = HeadOfKey(s.Measure(0), 72);
    ASSERT_NE(played.note, nullptr);
    EXPECT_EQ(played.note->GetTiedDuration(1), 3 * kQuarter);
    EXPECT_EQ(qvtest::NotesOf(s.MidiMeasure(0)), (std::vector<std::string>{"0+240:71", "240+240:72"}));
    EXPECT_EQ(qvtest::NotesOf(s.MidiMeasure(1)), (std::vector<std::string>{"0+120:72"}));

    ASSERT_TRUE(s.History().Undo());
    s.Process();
    EXPECT_EQ(Saved(s.Score()), before);
}

// Measures holding notation a rewrite would lose: an edit there is refused and nothing changes;
// the same notation outside the rewritten voice, or a change of pitch only, is kept.
struct TNotationCase {
    const char* name;
    std::function<void(TWriteBack&)> build;
    std::function<bool(TWriteBack&, CUndoTransaction&)> edit;
    EWriteBackRefusal refusal;
    // For a written edit: the notation is still there.
    std::function<bool(TWriteBack&)> kept;
};

void PrintTo(const TNotationCase& c, std::ostream* out) { *out << c.name; }

class MidiWriteBackNotation : public testing::TestWithParam<TNotationCase> {};

CNoteChunk* HeadAt(TWriteBack& s, int32_t key) { return HeadOfKey(s.Measure(0), key).head; }
bool MoveKey(TWriteBack& s, CUndoTransaction& direct, int32_t key, int32_t tick) {
    CMidiNote* note = HeadOfKey(s.Measure(0), key).note;
    if (note == nullptr) return false;
    note->ChangeTimeAndDuration(direct, tick, note->GetOriginalDuration());
    return true;
}
bool HasTuplet(TWriteBack& s, int32_t key) {
    CNoteChunk* head = HeadAt(s, key);
    return head != nullptr && !head->GetStem()->GetTuplets().empty();
}

// A staccato and an accent.
CArticulationSet Marks() {
    CArticulationSet set;
    set.Init();
    set.Set(CArticulationSet::kStaccato, -1);
    set.Set(CArticulationSet::kAccent, -1);
    return set;
}

// A quarter G, a half A and a quarter B tied into a B on the first beat of the next measure.
void TiedOverTheBarline(TWriteBack& s) {
    s.AddStem(0, 0x1000, 4, {StepWord(-2)});
    s.AddStem(0, 0x2000, 3, {StepWord(-1)});
    CStemChunk* last = s.AddStem(0, 0x4000, 4, {StepWord(0)});
    CStemChunk* next = s.AddStem(1, 0x1000, 4, {StepWord(0)});
    last->GetFirstNote()->TieToDefaultCurve(&s.direct, next->GetFirstNote(), false);
}
bool TiedIntoTheSecondMeasure(TWriteBack& s) {
    const THead from = HeadOfKey(s.Measure(0), 71);
    const THead to = HeadOfKey(s.Measure(1), 71);
    return from.head != nullptr && to.head != nullptr && from.head->GetNextTiedNote() == to.head &&
           to.head->GetPrevTiedNote() == from.head && from.note->GetOriginalTime() == 3 * kQuarter;
}

// Three triplet eighths on the first beat (C, D, E) in voice 0, a quarter G after them.
void Triplets(TWriteBack& s, int voice) {
    s.AddStem(0, 0x1000, 5, {StepWord(1)}, voice);
    s.AddStem(0, 0x1400, 5, {StepWord(2)}, voice);
    s.AddStem(0, 0x1800, 5, {StepWord(3)}, voice);
    CTupletChunkData* tuplet = CTupletChunkData::CreateTuplet(&s.direct, s.Measure(0), 0x0800, s.Measure(0), 0x1C00);
    tuplet->SetRatio(3, 2, "3");
    tuplet->SetVoice(voice);
    tuplet->RebuildMembers();
    ASSERT_EQ(tuplet->GetMembers().size(), 3u);
}

const TNotationCase kNotationCases[] = {
    {"TupletInTheMovedVoice",
     [](TWriteBack& s) {
         Triplets(s, 0);
         s.AddStem(0, 0x2000, 4, {StepWord(-2)});
     },
     [](TWriteBack& s, CUndoTransaction& t) { return MoveKey(s, t, 67, 3 * kQuarter); }, EWriteBackRefusal::kHeldNotation,
     nullptr},
    {"PitchChangeInATuplet", [](TWriteBack& s) { Triplets(s, 0); },
     [](TWriteBack& s, CUndoTransaction& t) {
         CMidiNote* note = HeadOfKey(s.Measure(0), 74).note;
         note->ChangePitchAndVelocity(t, 75, note->GetOriginalVelocity());
         return true;
     },
     EWriteBackRefusal::kNone, [](TWriteBack& s) { return HasTuplet(s, 75) && HasTuplet(s, 72) && HasTuplet(s, 76); }},
    {"TupletInAnotherVoice",
     [](TWriteBack& s) {
         Triplets(s, 1);
         s.AddStem(0, 0x1000, 4, {StepWord(-2)});
     },
     [](TWriteBack& s, CUndoTransaction& t) { return MoveKey(s, t, 67, 2 * kQuarter); }, EWriteBackRefusal::kNone,
     [](TWriteBack& s) {
         return HasTuplet(s, 72) && HasTuplet(s, 74) && HasTuplet(s, 76) &&
                HeadOfKey(s.Measure(0), 67).note->GetOriginalTime() == 2 * kQuarter;
     }},
    {"GraceNoteInTheMovedVoice",
     [](TWriteBack& s) {
         s.AddStem(0, 0x0800, 5, {StepWord(1)})->GetVerticalEvent()->SetGrace(true);
         s.AddStem(0, 0x1000, 4, {StepWord(0)});
         s.AddStem(0, 0x2000, 4, {StepWord(-2)});
     },
     [](TWriteBack& s, CUndoTransaction& t) { return MoveKey(s, t, 67, 3 * kQuarter); }, EWriteBackRefusal::kHeldNotation,
     nullptr},
    {"SlurOverTheMovedNote",
     [](TWriteBack& s) {
         s.AddStem(0, 0x1000, 4, {StepWord(0)});
         s.AddStem(0, 0x2000, 4, {StepWord(-2)});
         CSlurChunkData::CreateSlur(&s.direct, s.Measure(0), 0x1000, s.Measure(0), 0x2000);
     },
     [](TWriteBack& s, CUndoTransaction& t) { return MoveKey(s, t, 67, 3 * kQuarter); }, EWriteBackRefusal::kHeldNotation,
     nullptr},
    // The marks go with the note; the staccato's shortened sound is not taken for a shorter value.
    {"StaccatoAccentAndFermataOnTheMovedNote",
     [](TWriteBack& s) {
         s.AddStem(0, 0x1000, 4, {StepWord(0)});
         CStemChunk* marked = s.AddStem(0, 0x2000, 4, {StepWord(-2)});
         marked->SetArticulations(Marks());
         marked->SetFermata(1);
     },
     [](TWriteBack& s, CUndoTransaction& t) { return MoveKey(s, t, 67, 3 * kQuarter); }, EWriteBackRefusal::kNone,
     [](TWriteBack& s) {
         const THead g = HeadOfKey(s.Measure(0), 67);
         const auto* stem = g.head != nullptr ? dynamic_cast<const CStemChunk*>(g.head->GetStem()) : nullptr;
         return stem != nullptr && stem->GetArticulations() == Marks() && stem->GetFermata() == 1 &&
                stem->GetDurationCode() == 4 && g.note->GetOriginalTime() == 3 * kQuarter &&
                g.note->GetOriginalDuration() == kQuarter && HeadAt(s, 71)->GetStem()->GetFermata() == 0;
     }},
    // Lengthened to five eighths, written as tied pieces: each piece takes the marks.
    {"MarkedNoteLengthenedIntoATie",
     [](TWriteBack& s) {
         CStemChunk* marked = s.AddStem(0, 0x1000, 4, {StepWord(-2)});
         marked->SetArticulations(Marks());
     },
     [](TWriteBack& s, CUndoTransaction& t) {
         CMidiNote* note = HeadOfKey(s.Measure(0), 67).note;
         note->ChangeTimeAndDuration(t, 0, 5 * kQuarter / 2);
         return true;
     },
     EWriteBackRefusal::kNone,
     [](TWriteBack& s) {
         const THead g = HeadOfKey(s.Measure(0), 67);
         if (g.head == nullptr || g.head->GetNextTiedNote() == nullptr) return false;
         for (CNoteBaseChunk* head = g.head; head != nullptr; head = head->GetNextTiedNote()) {
             const auto* stem = dynamic_cast<const CStemChunk*>(head->GetStem());
             if (stem == nullptr || !(stem->GetArticulations() == Marks())) return false;
         }
         return true;
     }},
    // The untouched next measure keeps the tie from the rewritten voice's last note.
    // Four beamed eighths (D E F G) and a quarter B: moving the B rebuilds the beam over the eighths.
    {"BeamInTheMovedVoice",
     [](TWriteBack& s) {
         std::vector<CDurationChunk*> eighths;
         for (int i = 0; i < 4; ++i) eighths.push_back(s.AddStem(0, 0x1000 + 0x400 * i, 5, {StepWord(-5 + i)}));
         s.AddStem(0, 0x2000, 4, {StepWord(0)});
         s.Measure(0)->CreateBeam(&s.direct, eighths);
         ASSERT_TRUE(eighths[0]->IsBeamed());
     },
     [](TWriteBack& s, CUndoTransaction& t) { return MoveKey(s, t, 71, 3 * kQuarter); }, EWriteBackRefusal::kNone,
     [](TWriteBack& s) {
         const CDurationChunk* first = HeadAt(s, 62)->GetStem();
         if (!first->IsBeamed() || HeadOfKey(s.Measure(0), 71).note->GetOriginalTime() != 3 * kQuarter) return false;
         for (const int32_t key : {64, 65, 67}) {
             if (HeadAt(s, key)->GetStem()->GetBeam() != first->GetBeam()) return false;
         }
         return !HeadAt(s, 71)->GetStem()->IsBeamed();
     }},
    {"TieIntoTheNextMeasure", TiedOverTheBarline,
     [](TWriteBack& s, CUndoTransaction& t) { return MoveKey(s, t, 67, kQuarter); }, EWriteBackRefusal::kNone,
     [](TWriteBack& s) { return TiedIntoTheSecondMeasure(s) && HeadOfKey(s.Measure(0), 67).note->GetOriginalTime() == kQuarter; }},
    // Edited in the second measure: the tie from the untouched first one is kept.
    {"TieFromTheUntouchedMeasureBefore",
     [](TWriteBack& s) {
         TiedOverTheBarline(s);
         s.AddStem(1, 0x2000, 4, {StepWord(-2)});
     },
     [](TWriteBack& s, CUndoTransaction& t) {
         CMidiNote* note = HeadOfKey(s.Measure(1), 67).note;
         note->ChangeTimeAndDuration(t, note->GetOriginalTime() + kQuarter, kQuarter);
         return true;
     },
     EWriteBackRefusal::kNone, TiedIntoTheSecondMeasure},
    // The tied note moved off the barline: the tie cannot stand, so the edit is refused.
    {"TiedNoteMovedOffTheBarline", TiedOverTheBarline,
     [](TWriteBack& s, CUndoTransaction& t) { return MoveKey(s, t, 71, 2 * kQuarter); }, EWriteBackRefusal::kHeldNotation,
     nullptr},
    {"VelocityChange",
     [](TWriteBack& s) {
         s.AddStem(0, 0x1000, 4, {StepWord(0)});
         s.AddStem(0, 0x2000, 4, {StepWord(-2)});
     },
     [](TWriteBack& s, CUndoTransaction& t) {
         CMidiNote* note = HeadOfKey(s.Measure(0), 67).note;
         note->ChangePitchAndVelocity(t, 67, 30);
         return true;
     },
     EWriteBackRefusal::kNone,
     [](TWriteBack& s) {
         const THead g = HeadOfKey(s.Measure(0), 67);
         return g.head != nullptr && GetNoteChunkVelocity(*g.head) == 30 && g.note->GetOriginalVelocity() == 30;
     }},
    // Deleting the only note of a column with a syllable would lose the syllable.
    {"DeletedNoteWithALyric",
     [](TWriteBack& s) {
         s.AddStem(0, 0x1000, 4, {StepWord(0)});
         s.AddStem(0, 0x2000, 4, {StepWord(-2)})->GetVerticalEvent()->SetLyric(CLyricSyllable("la", ' ', 0), 0);
     },
     [](TWriteBack& s, CUndoTransaction& t) {
         HeadOfKey(s.Measure(0), 67).note->Delete(t);
         return true;
     },
     EWriteBackRefusal::kHeldNotation, nullptr},
    {"NoteFittingNoVoice",
     [](TWriteBack& s) {
         for (int voice = 0; voice < 4; ++voice) s.AddStem(0, 0x1000, 2, {StepWord(voice * 2)}, voice);
     },
     [](TWriteBack& s, CUndoTransaction& t) {
         CMidiMeasure* measure = s.MidiMeasure(0);
         const int32_t id = t.NextObjectId();
         t.Add(std::make_unique<COpMidiEventIns>(measure, id, kQuarter, CMidiTrackEvent::kStatusNoteOn, 0));
         auto* note = dynamic_cast<CMidiNote*>(measure->FindEventById(id));
         if (note == nullptr) return false;
         note->ChangePitchAndVelocity(t, 60, 80);
         note->ChangeDuration(t, kQuarter);
         return true;
     },
     EWriteBackRefusal::kNoVoice, nullptr},
};

TEST_P(MidiWriteBackNotation, IsKeptOrRefusedNeverDamaged) {
    const TNotationCase& c = GetParam();
    TWriteBack s;
    c.build(s);
    s.Attach();
    s.Process();
    const std::vector<uint8_t> before = Saved(s.Score());
    const std::vector<std::string> notesBefore = qvtest::NotesOf(s.MidiMeasure(0));

    const TWriteBackResult result = s.Edit([&](CUndoTransaction& direct) { return c.edit(s, direct); });
    EXPECT_EQ(result.refusal, c.refusal) << result.Message();
    if (c.refusal != EWriteBackRefusal::kNone) {
        EXPECT_EQ(result.refusedMeasure, 0);
        EXPECT_NE(result.Message().find("Measure 1"), std::string::npos) << result.Message();
        EXPECT_EQ(Saved(s.Score()), before);
        // The model was made again from the unchanged score.
        EXPECT_EQ(qvtest::NotesOf(s.MidiMeasure(0)), notesBefore);
        EXPECT_FALSE(s.History().CanUndo());
        return;
    }
    EXPECT_TRUE(c.kept(s));
    ASSERT_TRUE(s.History().Undo());
    s.Process();
    EXPECT_EQ(Saved(s.Score()), before);
}

INSTANTIATE_TEST_SUITE_P(Measures, MidiWriteBackNotation, testing::ValuesIn(kNotationCases),
                         [](const testing::TestParamInfo<TNotationCase>& info) { return info.param.name; });

// A measure that sounds a tone below its written notes: the model plays them shifted, an
// untouched track writes nothing back, a new pitch is written a tone above what sounds, and a moved
// note keeps its written key.
TEST(MidiWriteBack, AShiftedMeasureIsWrittenBackAtItsWrittenKeys) {
    TWriteBack s;
    CStemChunk* c5 = s.AddStem(0, 0x1000, 4, {StepWord(1)});
    CStemChunk* e5 = s.AddStem(0, 0x2000, 4, {StepWord(3)});
    s.Measure(0)->SetTranspositionShift(-2);
    s.AddStem(1, 0x1000, 4, {StepWord(1)});
    s.Attach();
    s.Process();
    CMidiNote* first = qvtest::MidiNoteOf(c5->GetFirstNote());
    CMidiNote* second = qvtest::MidiNoteOf(e5->GetFirstNote());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetPitch(), 70);
    EXPECT_EQ(second->GetPitch(), 74);
    EXPECT_EQ(qvtest::MidiNoteOf(HeadOfKey(s.Measure(1), 72).head)->GetPitch(), 72);

    const std::vector<uint8_t> before = Saved(s.Score());
    s.Transaction().Begin(kStepMoveNote);
    const TWriteBackResult same = SyncTrackToScore(s.Track(), s.Transaction());
    s.Transaction().Commit();
    EXPECT_EQ(same.written, 0);
    EXPECT_EQ(Saved(s.Score()), before);

    const TWriteBackResult pitched = s.Edit([&](CUndoTransaction& direct) {
        first->ChangePitchAndVelocity(direct, 71, first->GetOriginalVelocity());
        return true;
    });
    ASSERT_FALSE(pitched.IsRefused()) << pitched.Message();
    THead raised = HeadOfKey(s.Measure(0), 73);
    ASSERT_NE(raised.head, nullptr);
    ASSERT_NE(raised.note, nullptr);
    EXPECT_EQ(raised.note->GetPitch(), 71);

    THead moving = HeadOfKey(s.Measure(0), 76);
    ASSERT_NE(moving.note, nullptr);
    const TWriteBackResult moved = s.Edit([&](CUndoTransaction& direct) {
        moving.note->ChangeTimeAndDuration(direct, 3 * kQuarter, kQuarter);
        return true;
    });
    ASSERT_FALSE(moved.IsRefused()) << moved.Message();
    const THead now = HeadOfKey(s.Measure(0), 76);
    ASSERT_NE(now.note, nullptr);
    EXPECT_EQ(now.note->GetOriginalTime(), 3 * kQuarter);
    EXPECT_EQ(now.note->GetPitch(), 74);
}

TEST(MidiWriteBack, NoteChainMeasuresAreListedOnceInScoreOrder) {
    TWriteBack s;
    CStemChunk* last = s.AddStem(0, 0x1000, 2, {StepWord(0)});
    CStemChunk* next = s.AddStem(1, 0x1000, 4, {StepWord(0)});
    last->GetFirstNote()->TieToDefaultCurve(&s.direct, next->GetFirstNote(), false);
    s.Attach();
    s.Process();
    CMidiNote* second = qvtest::MidiNoteOf(next->GetFirstNote());
    ASSERT_NE(second, nullptr);
    std::vector<CMidiMeasure*> measures{s.MidiMeasure(1)};
    AddNoteChainMeasures(*second, measures);
    EXPECT_EQ(measures, (std::vector<CMidiMeasure*>{s.MidiMeasure(0), s.MidiMeasure(1)}));
}

// An edit that needs measures the score does not have is taken back from the model and refused.
TEST(MidiWriteBack, AnEditPastTheScoresEndIsTakenBackAndRefused) {
    TWriteBack s;
    s.AddStem(0, 0x1000, 4, {StepWord(0)});
    s.Attach();
    s.Process();
    const std::vector<uint8_t> before = Saved(s.Score());
    const int measures = s.Track().GetMeasureCount();
    const TWriteBackResult result = s.Edit([&](CUndoTransaction& direct) {
        s.Track().FindMeasure(direct, 20 * 4 * kQuarter, false);
        return true;
    });
    EXPECT_EQ(s.score.manager->GetSystemCount(), 2);
    EXPECT_EQ(result.refusal, EWriteBackRefusal::kPastTheEnd);
    EXPECT_EQ(result.refusedMeasure, measures);
    EXPECT_EQ(s.Track().GetMeasureCount(), measures);
    EXPECT_EQ(Saved(s.Score()), before);
    EXPECT_FALSE(s.History().CanUndo());
}

}  // namespace
