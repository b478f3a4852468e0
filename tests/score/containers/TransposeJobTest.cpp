/*
 * Tests transposition at two levels. The speller tests give a source and a target TPitchSpeller
 * single notes and compare the position and accidental that come out; two more check key wrapping
 * and chord roots. The job tests build a small score, arm a TTransposeJob, run it inside one undo
 * transaction, and look at what became of notes, keys, ties, chord symbols, slurs, stems and
 * beams. Some then undo the job and expect the former values.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "score/containers/Measure.h"
#include "score/containers/PitchSpeller.h"
#include "score/containers/TransposeJob.h"
#include "score/ops/StepNames.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "score/symbols/spanners/TieChunkData.h"
#include "score/symbols/text/GuitarChordChunk.h"

namespace {

// Treble clef position bytes: the bottom line (E4) is 128.
constexpr int32_t kC4 = 126;
// One unit is one staff step whatever the accidental, so an octave is 7 units: C5 is 126 + 7 =
// 133, a position the cases below write as a plain number.
constexpr int32_t kE4 = 128;
constexpr int32_t kF4 = 129;
constexpr int32_t kG4 = 130;
constexpr int32_t kB4 = 132;
// No accidental is written at the note; how it sounds then follows from the key or from an earlier
// accidental on the same step.
constexpr uint8_t kNone = 0;
constexpr uint8_t kNatural = 8;
constexpr uint8_t kSharp = 128;
constexpr uint8_t kFlat = 32;

struct TNote {
    int32_t position;
    uint8_t accidental;
};

struct TSpellCase {
    const char* name;
    int32_t mode;
    int32_t sourceClef, targetClef;
    int32_t sourceKey, targetKey;
    // In the cases of mode 1, 1 moves the notes up, -1 moves them down, and 0 leaves them on their
    // steps and changes only the accidentals.
    int32_t direction;
    // Its meaning depends on the mode. In the cases below it is the target key less the source key
    // for mode 1, a number of half steps for mode 2, and a number of octaves for mode 0.
    int32_t p1;
    std::vector<TNote> in;
    std::vector<TNote> out;
};

// Runs one case through a pair of spellers: the source holds the clef and key the notes are read
// in, the target those they are written in. Both get the same mode and keys, and only the clef
// differs between them.
std::vector<TNote> Spell(const TSpellCase& c) {
    TPitchSpeller source;
    TPitchSpeller target;
    source.mode = target.mode = c.mode;
    source.clef = c.sourceClef;
    target.clef = c.targetClef;
    source.sourceKey = target.sourceKey = c.sourceKey;
    source.targetKey = target.targetKey = c.targetKey;
    // The shift is computed from the source, so the source's fields are filled in before this
    // call.
    target.ComputeShift(source, c.direction, c.p1);
    // The state is reset once before the loop and not for each note, so an accidental carries over
    // to the later notes of the case, as it does within a measure.
    source.ResetState(false);
    target.ResetState(true);
    std::vector<TNote> out;
    for (const TNote& note : c.in) {
        const TSpelledNote s = target.Respell(source, note.position, note.accidental, TPitchSpeller::kKeepLineSpace);
        out.push_back({s.position, s.accidental});
    }
    return out;
}

TEST(PitchSpellerTest, RespellsNotesForTheTargetKeyAndInterval) {
    // In the first case F4 at 129 moves to G4 at 130. B flat moves to C at 133 and needs a
    // natural, since D major has C sharp. In the clef cases E4 is 128 in treble, while 128 in bass
    // is G2; E4 lies 12 steps above that, so it becomes 140, or 133 when it also goes down an
    // octave.
    const std::vector<TSpellCase> cases = {
        {"C to D up: F to G, B flat to C natural", 1, 1, 1, 0, 2, 1, 2,
         {{kF4, kNone}, {kB4, kFlat}}, {{kG4, kNone}, {133, kNatural}}},
        {"C to C sharp up: a letter higher by an octave", 1, 1, 1, 0, 7, 1, 7, {{kC4, kNone}}, {{kC4 + 7, kNone}}},
        {"C to C sharp down: eleven half steps down", 1, 1, 1, 0, 7, -1, 7, {{kC4, kNone}}, {{kC4 - 7, kNone}}},
        {"notes stay: accidentals against the new key", 1, 1, 1, 0, 2, 0, 2,
         {{kF4, kNone}, {kC4, kNone}, {kG4, kNone}}, {{kF4, kNatural}, {kC4, kNatural}, {kG4, kNone}}},
        {"three half steps: C to E flat", 2, 1, 1, 0, 0, 0, 3, {{kC4, kNone}}, {{kE4, kFlat}}},
        {"six half steps: C to F sharp", 2, 1, 1, 0, 0, 0, 6, {{kC4, kNone}}, {{kF4, kSharp}}},
        {"a natural after the key's sharp holds for the next F", 1, 1, 1, 1, 1, 0, 0,
         {{kF4, kNatural}, {kF4, kNone}}, {{kF4, kNatural}, {kF4, kNone}}},
        {"treble to bass keeps the sound", 0, 1, 2, 0, 0, 0, 0, {{kE4, kNone}, {kF4, kSharp}},
         {{kE4 + 12, kNone}, {kF4 + 12, kSharp}}},
        {"treble to bass an octave down", 0, 1, 2, 0, 0, 0, -1, {{kE4, kNone}}, {{kE4 + 5, kNone}}},
    };
    for (const TSpellCase& c : cases) {
        const std::vector<TNote> out = Spell(c);
        // Stops before the loop below would index past the end of the expected notes.
        ASSERT_EQ(out.size(), c.out.size()) << c.name;
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].position, c.out[i].position) << c.name << ", note " << i;
            EXPECT_EQ(out[i].accidental, c.out[i].accidental) << c.name << ", note " << i;
        }
    }
}

// Twelve fifths lead back to the same sounding key, so eight sharps become 8 - 12 = -4, four
// flats, and nine flats become -9 + 12 = 3, three sharps. Seven sharps or flats can still be
// written and stay as they are.
TEST(PitchSpellerTest, KeysBeyondSevenWrapByTwelveFifths) {
    EXPECT_EQ(TPitchSpeller::WrapKey(8), -4);
    EXPECT_EQ(TPitchSpeller::WrapKey(-8), 4);
    EXPECT_EQ(TPitchSpeller::WrapKey(-9), 3);
    EXPECT_EQ(TPitchSpeller::WrapKey(7), 7);
    EXPECT_EQ(TPitchSpeller::WrapKey(-7), -7);
}

TEST(PitchSpellerTest, NotesBeyondTheTenOctavesReadAsThePlainScale) {
    TPitchSpeller source;
    TPitchSpeller target;
    target.mode = source.mode = TPitchSpeller::kModePitch;
    target.ComputeShift(source, 0, 2);
    source.ResetState(false);
    target.ResetState(true);
    // The letter follows from the remainder by 7, as kC4 = 126 = 18 * 7: 0 leaves 0 for C, 3 is F,
    // 249 leaves 4 for G, and 255 leaves 3 for F.
    for (const int32_t position : {0, 3, 249, 255}) {  // C, F, G and F: a sharp up a tone stays a sharp
        const TSpelledNote s = target.Respell(source, position, kSharp, TPitchSpeller::kLinkToKey);
        EXPECT_EQ(s.position, position + 1) << position;
        EXPECT_EQ(s.accidental, kSharp) << position;
    }
}

TEST(PitchSpellerTest, ChordRootsFollowTheShiftInTheKeysSpelling) {
    struct TCase {
        // The low bits hold the letter, from 1 for C to 7 for B, with 0 for none; 0x40 adds a
        // sharp and 0x80 a flat. F sharp is thus 0x44 and B flat 0x87.
        uint8_t code;
        int32_t shift;
        // Decides the spelling where a root has two names: C up one half step is C sharp in key 0
        // and D flat in key -1.
        int32_t key;
        uint8_t out;
    };
    const TCase cases[] = {
        {0x01, 2, 2, 0x02},   // C -> D
        {0x44, 1, 1, 0x05},   // F# -> G
        {0x01, 1, 0, 0x41},   // C -> C#
        {0x01, 1, -1, 0x82},  // C -> Db in a flat key
        {0x87, -2, -2, 0x86}, // Bb -> Ab
        {0x07, 1, 0, 0x01},   // B -> C, round the octave
        {0x00, 3, 0, 0x00},   // no letter: unchanged
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TPitchSpeller::TransposeChordRoot(c.code, c.shift, c.key), c.out) << int(c.code) << " " << c.shift;
}

// One treble staff of two measures; each measure holds one quarter-note head per entry of its row.
class TransposeJobTest : public ::testing::Test {
protected:
    qvtest::TColumnScore m_score{1, 2};

    CUndoTransaction& T() { return m_score.Transaction(); }

    // Puts a new event at the given place, with one stem in voice 0 and one head on it. The pitch
    // word holds the step plus 0x7F80 in its low 16 bits and the staff selector above them, so F4
    // at 129 becomes 0x88001. The tests begin a transaction before they call this.
    CNoteChunk* Head(int32_t column, int32_t position, int32_t at, uint8_t accidental = kNone) {
        CVerticalEventChunk* event = CVerticalEventChunk::InsertInMeasure(&T(), m_score.Measure(column, 0), at);
        auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&T(), event, 0, 5));
        CNoteChunk* head = CNoteChunk::InsertOnStem(&T(), stem, 0x80000 | (position + 0x7F80));
        if (accidental != kNone) head->SetAccidentalUndoable(&T(), accidental);
        return head;
    }

    // Undoes the packing done in Head: the mask drops the staff selector and the subtraction gives
    // the position, so 0x88001 gives 0x8001 and then 129.
    static TNote Of(const CNoteChunk* head) { return {(head->GetPitch() & 0xFFFF) - 0x7F80, head->GetAccidental()}; }

    // Wraps the job in a Begin and a Commit of its own, so that everything it changes forms one
    // undo step. The result is passed on: 1 after a job that ran, 0 for one that was not armed.
    int32_t Run(TTransposeJob& job) {
        job.transaction = &T();
        T().Begin(kStepTranspose);
        const int32_t result = RunTransposeJob(job, nullptr);
        T().Commit();
        return result;
    }
};

TEST_F(TransposeJobTest, KeyModeMovesNotesRewritesTheKeyAndUndoesAsOneStep) {
    T().Begin(0);
    CNoteChunk* f = Head(0, kF4, 0x1000);
    CNoteChunk* b = Head(0, kB4, 0x5000, kFlat);
    CNoteChunk* c = Head(1, kC4, 0x1000);
    T().Commit();
    // Drops the step that built the notes, so the one Undo below can take back nothing but the
    // job.
    m_score.doc.GetHistory().Clear();

    TTransposeJob job;
    job.measures = {m_score.Measure(0, 0), m_score.Measure(1, 0)};
    job.startingKey = 0;
    job.chosenKey = 2;
    // Here the first argument is the key difference, 2 - 0 = 2, and the second is the direction, 1
    // for up.
    job.Arm(2, 1, false);
    ASSERT_EQ(Run(job), 1);

    EXPECT_EQ(Of(f).position, kG4);
    EXPECT_EQ(Of(f).accidental, kNone);
    EXPECT_EQ(Of(b).position, 133);
    EXPECT_EQ(Of(b).accidental, kNatural);
    EXPECT_EQ(Of(c).position, kC4 + 1);
    EXPECT_EQ(Of(c).accidental, kNone);
    // The key is asked of the second measure, so the two sharps have to hold there as well as at
    // the start.
    const CKeySignatureChunk* key = m_score.Measure(1, 0)->GetKeySignature();
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetCount(), 2);
    EXPECT_EQ(key->GetKind(), CKeySignatureChunk::kSharps);

    ASSERT_TRUE(m_score.doc.GetHistory().Undo());
    EXPECT_EQ(Of(f).position, kF4);
    EXPECT_EQ(Of(b).position, kB4);
    EXPECT_EQ(Of(b).accidental, kFlat);
    EXPECT_EQ(Of(c).position, kC4);
    // Two outcomes are accepted after the undo: no key signature at all, or one without sharps or
    // flats.
    const CKeySignatureChunk* after = m_score.Measure(0, 0)->GetKeySignature();
    EXPECT_TRUE(after == nullptr || after->GetCount() == 0);
}

TEST_F(TransposeJobTest, ATieLeavingTheListIsRealignedToItsStartNote) {
    T().Begin(0);
    CNoteChunk* from = Head(0, kC4, 0x7000, kSharp);
    CNoteChunk* to = Head(1, kC4, 0x1000, kSharp);
    ASSERT_NE(from->TieTo(&T(), to, false, 1), nullptr);
    T().Commit();

    TTransposeJob job;
    // Only the first measure is listed, so the head at the far end of the tie can move only
    // through the tie.
    job.measures = {m_score.Measure(0, 0)};
    job.mode = TPitchSpeller::kModePitch;
    job.Arm(3, 0, false);
    ASSERT_EQ(Run(job), 1);

    EXPECT_EQ(Of(from).position, kE4);  // C# up three half steps: E
    EXPECT_EQ(Of(from).accidental, kNone);
    EXPECT_EQ(Of(to).position, kE4);
    EXPECT_EQ(Of(to).accidental, kNone);  // another measure: the accidental goes
    // GetTie(1) gives the tie that starts at a head and GetTie(0) the one that ends there. The tie
    // has to survive the move.
    EXPECT_NE(from->GetTie(1), nullptr);
}

// A tie left with one head (its other head gone) cannot be realigned: the job deletes it and
// transposes the head it kept.
TEST_F(TransposeJobTest, ATieThatLostAHeadIsDeleted) {
    T().Begin(0);
    CNoteChunk* from = Head(0, kC4, 0x3000);
    CNoteChunk* to = Head(0, kC4, 0x6000);
    CTieChunkData* tie = from->TieTo(&T(), to, false, 1);
    ASSERT_NE(tie, nullptr);
    T().Commit();
    // Takes the second head out of the tie while the first still holds it; the check below
    // confirms this half tie exists before the job runs.
    tie->RemoveNote(to);
    ASSERT_EQ(from->GetTie(1), tie);

    TTransposeJob job;
    job.measures = {m_score.Measure(0, 0)};
    job.mode = TPitchSpeller::kModePitch;
    job.Arm(2, 0, false);
    ASSERT_EQ(Run(job), 1);

    EXPECT_EQ(from->GetTie(1), nullptr);
    EXPECT_EQ(to->GetTie(0), nullptr);
    EXPECT_EQ(Of(from).position, kC4 + 1);  // C up two half steps: D
    EXPECT_EQ(Of(to).position, kC4 + 1);
}

TEST_F(TransposeJobTest, ChordSymbolsFollowInKeyModeOnly) {
    for (const int32_t mode : {TPitchSpeller::kModeKey, TPitchSpeller::kModePitch}) {
        // Each mode gets a fresh score, so the second round does not start from a symbol the first
        // one has already moved.
        qvtest::TColumnScore score{1, 1};
        auto chord = std::make_unique<CGuitarChordChunk>(score.doc.GetIdCounter().Next());
        // The measure takes over the chunk below, so a plain pointer is kept to look at the symbol
        // afterwards.
        CGuitarChordChunk* symbol = chord.get();
        symbol->SetChordName(0x01, 0x45, "m", "", "");  // Cm/G#
        ASSERT_TRUE(score.Measure(0, 0)->AdoptChunk(std::unique_ptr<CMeasureChunk>(chord.release())));
        TTransposeJob job;
        job.measures = {score.Measure(0, 0)};
        job.mode = mode;
        job.chosenKey = -2;
        job.transaction = &score.Transaction();
        // The first argument is a key difference of -2 in key mode but three half steps in pitch
        // mode.
        job.Arm(mode == TPitchSpeller::kModeKey ? -2 : 3, 1, false);
        score.Transaction().Begin(kStepTranspose);
        // The job reports 1 in both modes, although in pitch mode the only symbol in the measure
        // stays as it was.
        ASSERT_EQ(RunTransposeJob(job, nullptr), 1);
        score.Transaction().Commit();
        // C to B flat major, up: a minor seventh, spelled with flats (G# becomes G flat).
        EXPECT_EQ(symbol->GetChord().root, mode == TPitchSpeller::kModeKey ? 0x87 : 0x01) << mode;
        EXPECT_EQ(symbol->GetChord().bass, mode == TPitchSpeller::kModeKey ? 0x85 : 0x45) << mode;
    }
}

// A slur's ends move with the notes: F4 to G4 and B4 to C5 from C to D major, each end keeping its
// staff selector and its fraction of a step; undo puts them back.
TEST_F(TransposeJobTest, SlurEndsFollowTheNotes) {
    // Packs a slur end: the step sits above a low byte that holds 256ths of a step, and the staff
    // selector is added on top. F4 with 0x40, a quarter of a step, gives 0x800140 before the
    // selector.
    const auto height = [](int32_t position, int32_t fraction) {
        return CArcChunkData::kOwnStaff | ((position + 0x7F80) << 8) | fraction;
    };
    T().Begin(0);
    CSlurChunkData* slur = CSlurChunkData::CreateSlur(&T(), m_score.Measure(0, 0), 0x1000, m_score.Measure(1, 0), 0x6000);
    ASSERT_NE(slur, nullptr);
    slur->SetEndHeight(&T(), true, height(kF4, 0x40));
    slur->SetEndHeight(&T(), false, height(kB4, 0));
    T().Commit();
    m_score.doc.GetHistory().Clear();

    TTransposeJob job;
    job.measures = {m_score.Measure(0, 0), m_score.Measure(1, 0)};
    job.chosenKey = 2;
    job.Arm(2, 1, false);
    ASSERT_EQ(Run(job), 1);
    // The step goes up by one while the low byte 0x40 stays, so the end keeps its distance from
    // the note.
    EXPECT_EQ(slur->GetEndHeight(true), height(kG4, 0x40));
    EXPECT_EQ(slur->GetEndHeight(false), height(133, 0));

    ASSERT_TRUE(m_score.doc.GetHistory().Undo());
    EXPECT_EQ(slur->GetEndHeight(true), height(kF4, 0x40));
    EXPECT_EQ(slur->GetEndHeight(false), height(kB4, 0));
}

// Adjust stems turns each lone stem to the side its heads ask for, judged by their staff step: the
// heads of a recognized page carry their own staff's selector bits, which must not count.
TEST_F(TransposeJobTest, AdjustStemsTurnsLoneStemsByTheirHeadsPlace) {
    struct TCase {
        const char* name;
        int32_t position;
        bool downBefore;
        bool downAfter;
    };
    // The job moves each head up one step before its side is judged. A4 at 131 lands on the middle
    // line at 132 and its stem turns up; C5 at 133 lands on 134 and its stem turns down.
    const TCase cases[] = {
        {"far below the staff, up", kC4 - 7, false, false},
        {"far below the staff, down", kC4 - 7, true, false},
        {"on the middle line, down", kB4 - 1, true, false},
        {"above the middle line, up", kB4 + 1, false, true},
        {"far above the staff, down", kB4 + 8, true, true},
    };
    for (const TCase& c : cases) {
        qvtest::TColumnScore score{1, 1};
        CUndoTransaction& t = score.Transaction();
        t.Begin(0);
        CVerticalEventChunk* event = CVerticalEventChunk::InsertInMeasure(&t, score.Measure(0, 0), 0x1000);
        auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&t, event, 0, 4));
        CNoteChunk::InsertOnStem(&t, stem, 0x80000 | (c.position + 0x7F80));
        // The sign of the length is the direction: negative points down.
        stem->SetHeight(&t, c.downBefore ? -CStemChunk::kDefaultStemLength : CStemChunk::kDefaultStemLength);
        t.Commit();

        TTransposeJob job;
        job.measures = {score.Measure(0, 0)};
        job.mode = TPitchSpeller::kModePitch;
        job.adjustStems = true;
        job.transaction = &t;
        job.Arm(2, 0, false);  // up a tone: one step
        t.Begin(kStepTranspose);
        ASSERT_EQ(RunTransposeJob(job, nullptr), 1) << c.name;
        t.Commit();
        EXPECT_EQ(stem->GetOwnStemLength() < 0, c.downAfter) << c.name;
        // Only the side may change; the length itself has to stay the default.
        EXPECT_EQ(std::abs(stem->GetOwnStemLength()), CStemChunk::kDefaultStemLength) << c.name;
    }
}

// A beam turns as a whole, once its members are in place: by the mean of their middle lines.
TEST_F(TransposeJobTest, AdjustStemsFlipsABeamByItsStemsMeanPlace) {
    struct TCase {
        const char* name;
        std::vector<int32_t> positions;
        bool downBefore;
        bool downAfter;
    };
    // Each stem carries one head, so the mean is that of the positions. 123, 126 and 128 average
    // about 125.7, below the middle line at 132, so the beam goes up; 134, 136 and 133 average
    // about 134.3, so it goes down. The leap from 124 to 135 averages 129.5 and stays up, although
    // its second head lies above the middle line.
    const std::vector<TCase> cases = {
        {"low notes beamed down turn up", {kC4 - 3, kC4, kC4 + 2}, true, false},
        {"high notes beamed up turn down", {kB4 + 2, kB4 + 4, kB4 + 1}, false, true},
        {"a leap whose mean lies below stays up", {kC4 - 2, kB4 + 3}, false, false},
    };
    for (const TCase& c : cases) {
        qvtest::TColumnScore score{1, 1};
        CUndoTransaction& t = score.Transaction();
        t.Begin(0);
        std::vector<CDurationChunk*> stems;
        int32_t at = 0x1000;
        for (const int32_t position : c.positions) {
            CVerticalEventChunk* event = CVerticalEventChunk::InsertInMeasure(&t, score.Measure(0, 0), at);
            auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&t, event, 0, 5));
            CNoteChunk::InsertOnStem(&t, stem, 0x80000 | (position + 0x7F80));
            stem->SetHeight(&t, c.downBefore ? -CStemChunk::kDefaultStemLength : CStemChunk::kDefaultStemLength);
            stems.push_back(stem);
            // Moves on by a fixed distance, so each stem gets an event of its own and the events
            // run from left to right.
            at += 0x800;
        }
        score.Measure(0, 0)->CreateBeam(&t, stems);
        t.Commit();
        CBeamChunkData* beam = stems.front()->GetBeam();
        ASSERT_NE(beam, nullptr) << c.name;
        // Makes sure the beam took over the direction given to its stems; otherwise a case could
        // pass without the beam having turned.
        ASSERT_EQ(beam->IsStemDown(), c.downBefore) << c.name;
        score.doc.GetHistory().Clear();
        // The heights are taken before the job, as the undo check further down compares with them.
        const int32_t startHeight = beam->GetStartHeight();
        const int32_t endHeight = beam->GetEndHeight();

        TTransposeJob job;
        job.measures = {score.Measure(0, 0)};
        job.mode = TPitchSpeller::kModePitch;
        job.adjustStems = true;
        job.transaction = &t;
        job.Arm(1, 0, false);  // a half step: every note stays on its step
        t.Begin(kStepTranspose);
        ASSERT_EQ(RunTransposeJob(job, nullptr), 1) << c.name;
        t.Commit();
        for (const CDurationChunk* stem : stems) {
            // The job has to turn the beam that is there, not replace it with another.
            EXPECT_EQ(stem->GetBeam(), beam) << c.name;
            EXPECT_EQ(stem->GetStemDirection(), c.downAfter) << c.name;
        }
        // The beam lies on the stems' side of the heads.
        const int32_t firstHead = stems.front()->GetFirstNote()->GetPitch() * 256;
        EXPECT_EQ(beam->GetStartHeight() < firstHead, c.downAfter) << c.name;

        // Undo gives back the beam's heights and the stems' own lengths; the next layout places the
        // stem ends from them.
        ASSERT_TRUE(score.doc.GetHistory().Undo()) << c.name;
        EXPECT_EQ(beam->GetStartHeight(), startHeight) << c.name;
        EXPECT_EQ(beam->GetEndHeight(), endHeight) << c.name;
        beam->LayoutSegments();
        for (const CDurationChunk* stem : stems) {
            EXPECT_EQ(stem->GetSignedStemLength() < 0, c.downBefore) << c.name;
            EXPECT_EQ(stem->GetStemDirection(), c.downBefore) << c.name;
        }
    }
}

TEST_F(TransposeJobTest, AJobThatIsNotArmedChangesNothing) {
    T().Begin(0);
    CNoteChunk* f = Head(0, kF4, 0x1000);
    T().Commit();
    TTransposeJob job;
    job.measures = {m_score.Measure(0, 0)};
    job.mode = TPitchSpeller::kModePitch;
    // Setting the interval directly is not enough: without a call to Arm the job returns 0 and the
    // note stays where it was.
    job.p1 = 5;
    EXPECT_EQ(Run(job), 0);
    EXPECT_EQ(Of(f).position, kF4);
}

}  // namespace
