/*
 * Respells the notes of the listed measures for a new clef, key or pitch, then repairs what
 * depends on them. A run object keeps a source and a target speller in step: the source follows
 * the clefs and keys as they stand, the target those to be reached. The measure pass moves the
 * heads and gathers the beams and ties it meets. Beams are turned next, key signatures or clefs
 * are rewritten after that, and ties are settled last. The order matters, since the measure pass
 * reads the old signatures and the later passes read the new pitches.
 */
#include "score/containers/TransposeJob.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "edit/UndoTransaction.h"
#include "platform/core/JobProgress.h"
#include "score/containers/Measure.h"
#include "score/containers/PitchSpeller.h"
#include "score/containers/Score.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/text/GuitarChordChunk.h"
#include "score/ops/OpGuitarChord.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "score/symbols/spanners/TieChunkData.h"

namespace {

constexpr int32_t kPositionBase = 0x7F80;
constexpr int32_t kPositionMask = 0xFFFF;
constexpr int32_t kNoteFlagBits = 0x2F0000;
constexpr int32_t kMiddleLine = 0x8004;
constexpr uint8_t kSharps = 128;
constexpr uint8_t kFlats = 32;

int32_t PositionByte(int32_t word) { return (word & kPositionMask) - kPositionBase; }
// Inverse of PositionByte that also carries over the bits of the old word inside kNoteFlagBits;
// other bits above the low 16 are dropped.
int32_t WithPosition(int32_t word, int32_t position) {
    return (word & kNoteFlagBits) | ((position + kPositionBase) & kPositionMask);
}

// Signed count of fifths: three flats give -3, three sharps 3, and a measure without a signature
// 0.
int32_t KeyFifths(const CMeasure& measure) {
    const CKeySignatureChunk* key = measure.GetKeySignature();
    if (key == nullptr) return 0;
    return key->GetKind() == kFlats ? -int32_t(key->GetCount()) : int32_t(key->GetCount());
}

// Holds the state of one run. The spellers change with each measure and clef, while the beams and
// ties pile up over all measures for the later passes.
class CTransposeRun {
public:
    explicit CTransposeRun(TTransposeJob& job) : m_job(job) {}

    void Setup() {
        // Loads the job's starting values; Measure replaces the keys and the source clef with
        // those of the measure at hand.
        m_target.mode = m_source.mode = m_job.mode;
        m_source.clef = m_job.startingClef;
        m_target.clef = m_job.mode == TPitchSpeller::kModeClef ? m_job.p1 : m_job.startingClef;
        m_source.sourceKey = m_target.sourceKey = m_job.startingKey;
        m_source.targetKey = m_target.targetKey = m_job.chosenKey;
        Shift();
    }

    // Walks the chunks in their stored order, so a clef affects the events that come after it in
    // the measure.
    void Measure(CMeasure& measure) {
        m_source.ResetState(false);
        m_target.ResetState(true);
        const CClefChunk* start = measure.GetStartClef();
        // Without a start clef, kind 1 is used, the same value as the job's default starting clef.
        SourceClef(start != nullptr ? start->GetKind() : 1);
        m_source.sourceKey = m_target.sourceKey = KeyFifths(measure);
        // The key difference is applied to the measure's own key, not to the starting key, so
        // later key changes keep their distance. With p1 = -3, a measure in 2 goes to -1 and one
        // in 3 goes to 0.
        m_source.targetKey = m_target.targetKey =
            m_job.mode == TPitchSpeller::kModeKey ? m_source.sourceKey + m_job.p1 : m_source.sourceKey;
        Shift();
        m_source.ResetState(false);
        m_target.ResetState(true);
        const bool oneVoice = measure.CountUsedVoices() == 1;
        // Works on a copy of the list, so the edits below cannot disturb the iteration.
        std::vector<CMeasureChunk*> chunks(measure.GetChunks().begin(), measure.GetChunks().end());
        for (CMeasureChunk* chunk : chunks) {
            if (auto* clef = dynamic_cast<CClefChunk*>(chunk)) {
                SourceClef(clef->GetKind());
                Shift();
            } else if (auto* event = dynamic_cast<CVerticalEventChunk*>(chunk)) {
                Event(*event, oneVoice);
            } else if (auto* chord = dynamic_cast<CGuitarChordChunk*>(chunk)) {
                Chord(*chord);
            } else if (auto* end = dynamic_cast<CLongChunkEnd*>(chunk)) {
                SlurEnd(*end);
            }
        }
    }

    // Brings the two ends of each gathered tie back to one staff step, which may differ when just
    // one end was transposed. The end note follows the start note. A tie with a missing note or
    // stem is deleted instead.
    void Ties() {
        for (CTieChunkData* tie : m_job.ties) {
            CNoteChunk* from = tie->GetStartNote();
            CNoteChunk* to = tie->GetEndNote();
            if (from != nullptr && to != nullptr &&
                (from->GetPitch() & kPositionMask) == (to->GetPitch() & kPositionMask))
                continue;
            if (from != nullptr && to != nullptr && from->GetStem() != nullptr && to->GetStem() != nullptr) {
                to->SetPitchUndoable(m_job.transaction, WithPosition(to->GetPitch(), PositionByte(from->GetPitch())),
                                     true);
                // Across a barline the tie carries the pitch, so the end note shows no accidental
                // of its own.
                if (from->GetStem()->GetMeasure() != to->GetStem()->GetMeasure())
                    to->SetAccidentalUndoable(m_job.transaction, CNoteChunk::kNoAccidental);
                continue;
            }
            tie->Delete(m_job.transaction, 0);
        }
    }

    // A beam is turned once all its members sit where the transposition put them: by the mean of
    // their middle lines, each stem counting once.
    void Beams() {
        for (CBeamChunkData* beam : m_beams) {
            int64_t sum = 0;
            int64_t count = 0;
            for (const CDurationChunk* member : beam->GetStems()) {
                const auto* stem = dynamic_cast<const CStemChunk*>(member);
                if (stem == nullptr || stem->GetNoteCount() == 0) continue;
                sum += MiddleStep(*stem);
                ++count;
            }
            // A beam without any stem that has notes has no mean and keeps its direction.
            if (count == 0) continue;
            const bool down = beam->IsStemDown();
            // The mean above the middle line, without the division.
            const bool above = sum > int64_t(kMiddleLine) * count;
            // Two stems with middles 2 above and 1 below the line sum to more than twice the line,
            // so the beam goes down. A mean exactly on the line goes up.
            if (above != down) beam->FlipDirection(m_job.transaction);
        }
    }

private:
    // In clef mode the target clef stays the chosen one; in the other modes the notes remain under
    // the clef they had, so both spellers change together.
    void SourceClef(int32_t kind) {
        m_source.clef = kind;
        if (m_job.mode != TPitchSpeller::kModeClef) m_target.clef = kind;
    }

    // Must run again after each change of clef or key, because Respell and the chord symbols use
    // the shift worked out here.
    void Shift() {
        const bool clefMode = m_job.mode == TPitchSpeller::kModeClef;
        m_target.ComputeShift(m_source, clefMode ? 0 : m_job.p2, clefMode ? m_job.p2 : m_job.p1);
    }

    // In key mode the chord symbol's root and bass follow the notes, spelled as the new key is.
    void Chord(CGuitarChordChunk& chord) {
        if (m_job.mode != TPitchSpeller::kModeKey || !m_job.transposeSymbols) return;
        CGuitarChunkData record = chord.GetChord();
        // Code 0 is passed through unchanged, so a chord without a bass does not gain one.
        const auto move = [this](uint8_t code) {
            return code == 0 ? code
                             : TPitchSpeller::TransposeChordRoot(code, m_target.semitoneShift, m_target.targetKey);
        };
        record.root = move(record.root);
        record.bass = move(record.bass);
        // An unchanged chord adds no operation to the transaction.
        if (record.root == chord.GetChord().root && record.bass == chord.GetChord().bass) return;
        RecordOrApply<COpGuitarChordChunkChange>(m_job.transaction, &chord, record, chord.GetDisplayMode());
    }

    // A slur's end height moves with its notes: its staff step is respelled (position only), its
    // staff selector and fraction of a step kept.
    void SlurEnd(CLongChunkEnd& end) {
        auto* slur = dynamic_cast<CSlurChunkData*>(end.GetData());
        if (slur == nullptr) return;
        const bool start = end.IsStartAnchor();
        if (!start && !end.IsEndAnchor()) return;
        const int32_t height = slur->GetEndHeight(start);
        // The height packs the selector bits, a 16-bit staff step from bit 8 up and an 8-bit
        // fraction. Without the selector, 0x800440 is step 132 and fraction 0x40; moved to step
        // 134 it becomes 0x800640.
        const int32_t selector = int32_t(uint32_t(height) & CArcChunkData::kSelectorBits);
        const int32_t fine = int32_t(uint32_t(height) & ~CArcChunkData::kSelectorBits);
        const TSpelledNote moved =
            m_target.Respell(m_source, PositionByte(fine >> 8), 0, m_job.strategy, true);
        const int32_t step = (moved.position + kPositionBase) & kPositionMask;
        const int32_t changed = selector | (step << 8) | (fine & 0xFF);
        if (changed != height) slur->SetEndHeight(m_job.transaction, start, changed);
    }

    void Event(CVerticalEventChunk& event, bool oneVoice) {
        for (int32_t slot = 0; slot < CVerticalEventChunk::kVoices; ++slot) {
            CDurationChunk* duration = event.GetVoiceSlot(slot);
            if (auto* rest = dynamic_cast<CRestChunk*>(duration)) {
                if (!m_job.moveRests) continue;
                const int32_t word = rest->GetBasePitch();
                // A rest has no accidental, so 0 goes in and only the position of the result is
                // used.
                const TSpelledNote moved =
                    m_target.Respell(m_source, PositionByte(word), 0, m_job.strategy, true);
                rest->SetBasePitchUndoable(m_job.transaction, WithPosition(word, moved.position));
            } else if (auto* stem = dynamic_cast<CStemChunk*>(duration)) {
                if (m_job.voice != -1 && m_job.voice != slot) continue;
                Stem(*stem, oneVoice);
            }
        }
    }

    void Stem(CStemChunk& stem, bool oneVoice) {
        // The heads are listed before the first is changed, so setting pitches cannot affect the
        // walk along the stem.
        std::vector<CNoteChunk*> heads;
        for (CNoteChunk* head = stem.GetFirstNote(); head != nullptr; head = stem.GetNextNote(head))
            heads.push_back(head);
        for (CNoteChunk* head : heads) {
            // Both ties of a head are gathered, since either may lead to a note that is not
            // transposed. The set keeps a tie met from both its ends from being listed twice.
            for (CTieChunkData* tie : {head->GetTie(0), head->GetTie(1)}) {
                if (tie != nullptr && m_tieSet.insert(tie).second) m_job.ties.push_back(tie);
            }
            const int32_t word = head->GetPitch();
            const TSpelledNote spelled =
                m_target.Respell(m_source, PositionByte(word), head->GetAccidental(), m_job.strategy);
            head->SetPitchUndoable(m_job.transaction, WithPosition(word, spelled.position), true);
            head->SetAccidentalUndoable(m_job.transaction, spelled.accidental);
            // The ties of the chain bend below when the head sits at or below the middle line.
            const int32_t below = spelled.position < 133 ? 1 : 0;
            // Guards against a chain that leads back to itself, which would otherwise loop
            // forever.
            std::unordered_set<const CTieChunkData*> seen;
            for (CTieChunkData* tie = head->GetTie(1); tie != nullptr && seen.insert(tie).second;) {
                tie->ChangeProperty(m_job.transaction, 1, below);
                CNoteChunk* next = tie->GetEndNote();
                tie = next != nullptr ? next->GetTie(1) : nullptr;
            }
        }
        // With several voices in the measure the stem directions tell the voices apart, so they
        // are left alone.
        if (!m_job.adjustStems || !oneVoice) return;
        if (CBeamChunkData* beam = stem.GetBeam()) {
            // Beamed stems share a direction, and the other members may not have moved yet, so the
            // decision waits for Beams.
            if (m_beamSet.insert(beam).second) m_beams.push_back(beam);
            return;
        }
        // A positive length points up. A stem whose middle is on or below the middle line should
        // be positive, one above it negative; a mismatch flips the sign and keeps the length.
        const int32_t length = stem.GetOwnStemLength();
        const int32_t middle = MiddleStep(stem);
        if ((middle <= kMiddleLine && length < 0) || (middle > kMiddleLine && length > 0))
            stem.SetHeight(m_job.transaction, -length);
    }

    // The staff step halfway between the stem's outer heads; the heads' staff selector bits (a
    // recognized page marks every head as its own staff's) are no part of it.
    static int32_t MiddleStep(const CStemChunk& stem) {
        return ((stem.GetTopLine() & kPositionMask) + (stem.GetBottomLine() & kPositionMask)) / 2;
    }

    TTransposeJob& m_job;
    TPitchSpeller m_source;
    TPitchSpeller m_target;
    std::unordered_set<const CTieChunkData*> m_tieSet;
    std::vector<CBeamChunkData*> m_beams;
    std::unordered_set<const CBeamChunkData*> m_beamSet;
};

// Writes the new key or clef at the start of every unbroken run of listed measures, and wherever a
// measure inside a run has its own. Pitch mode writes neither.
void RewriteSignatures(TTransposeJob& job, IProgressJob* progress) {
    if (progress != nullptr) progress->OpenRange(static_cast<int32_t>(job.measures.size()));
    const std::unordered_set<const CMeasure*> listed(job.measures.begin(), job.measures.end());
    // All keys are read before the first is written, so a rewritten signature cannot feed into the
    // key worked out for a later measure.
    std::vector<int32_t> keys;
    if (job.mode == TPitchSpeller::kModeKey) {
        for (const CMeasure* measure : job.measures) keys.push_back(KeyFifths(*measure));
    }
    for (size_t i = 0; i < job.measures.size(); ++i) {
        CMeasure* measure = job.measures[i];
        // For listed measures 3, 4 and 7, the runs start at 3 and 7.
        const bool first = i == 0 || job.measures[i - 1] != measure->GetPreviousMeasure();
        if (job.mode == TPitchSpeller::kModeKey && (first || measure->OwnsKeySignature())) {
            const int32_t key = TPitchSpeller::WrapKey(keys[i] + job.p1);
            // True for the last measure of a run, 4 and 7 in that example, where the measure after
            // it is not transposed.
            const bool lastListed = listed.count(measure->GetNextMeasure()) == 0;
            measure->SetKeySignature(job.transaction, key < 0 ? -key : key, key < 0 ? kFlats : kSharps, lastListed);
        } else if (job.mode == TPitchSpeller::kModeClef && (first || measure->FindClefAtStart() != nullptr)) {
            measure->ChangeStartClefKind(job.transaction, job.p1);
        }
        if (progress != nullptr) progress->Step();
    }
    if (progress != nullptr) progress->CloseRange();
}

}  // namespace

int32_t RunTransposeJob(TTransposeJob& job, IProgressJob* progress) {
    if (!job.armed) return 0;
    if (progress != nullptr) progress->OpenRange(3);
    CTransposeRun run(job);
    run.Setup();
    {
        // Every pitch is set first; each touched measure's accidentals and times are worked out once
        // when the batch closes, not again after each head.
        const CMeasure::CEventBatch batch;
        for (CMeasure* measure : job.measures) {
            if (measure != nullptr) run.Measure(*measure);
        }
    }
    // Comes after the batch has closed, when every head of a beam spanning several measures has
    // its new pitch.
    run.Beams();
    if (progress != nullptr) progress->Step();
    RewriteSignatures(job, progress);
    if (progress != nullptr) progress->Step();
    {
        const CMeasure::CEventBatch batch;
        run.Ties();
    }
    if (!job.measures.empty() && job.measures.front() != nullptr && job.measures.front()->GetScore() != nullptr)
        job.measures.front()->GetScore()->RelinkStaffState();
    if (progress != nullptr) {
        progress->Step();
        progress->CloseRange();
    }
    return 1;
}
