// Automatic beaming of a measure by beat and the copy of another measure's beams.
#include <vector>

#include "platform/core/EnfVersion.h"
#include "score/containers/Measure.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/notes/BeamGroupTable.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/LongChunk.h"
#include "score/symbols/base/RecordTags.h"

namespace {

// Beams a measure's stems in two ways: by beat group from the time signature, or by repeating the
// time spans of another measure's beams. Both ways work one voice slot at a time, so a new beam
// stays within one voice. Both end in BeamStems, which picks the stems that may share a beam, and
// CreateBeam, which builds it in the staff. The transaction passes through every step that changes
// the score.
constexpr uint32_t kBeamSegmentTag = enf::Tag("bea~");
constexpr int32_t kQuarter = 0xA800;
// Duration code of an eighth: codes below it are a quarter or longer.
constexpr int32_t kEighthCode = 5;

bool IsStem(const CDurationChunk* chunk) {
    return chunk != nullptr && (chunk->GetTag() == kStemTag || chunk->GetTag() == kTabStemTag);
}

}  // namespace

// Removal comes first because BeamStems skips stems that are already beamed.
void CMeasure::AutoBeam(CUndoTransaction* transaction) {
    RemoveSingleSegmentBeams(transaction);
    BeamAllVoicesByBeat(transaction);
}

// Collects the beams before deleting any, so that m_chunks is not walked while deletions are under
// way. Several segments can share one beam, hence the duplicate check.
void CMeasure::RemoveSingleSegmentBeams(CUndoTransaction* transaction) {
    std::vector<CBeamChunkData*> beams;
    for (CMeasureChunk* chunk : m_chunks) {
        if (chunk->GetTag() != kBeamSegmentTag) continue;
        auto* segment = dynamic_cast<CLongChunk*>(chunk);
        auto* beam = segment != nullptr ? dynamic_cast<CBeamChunkData*>(segment->GetData()) : nullptr;
        if (beam == nullptr || std::find(beams.begin(), beams.end(), beam) != beams.end()) continue;
        beams.push_back(beam);
    }
    for (CBeamChunkData* beam : beams) {
        const CDurationChunk* first = beam->GetFirstStem();
        // A beam whose first stem is a grace note stays even with a single segment; one without a
        // first stem goes.
        if (beam->GetSegments().size() <= 1 && (first == nullptr || !first->IsGrace())) beam->Delete(transaction, 0);
    }
}

void CMeasure::BeamAllVoicesByBeat(CUndoTransaction* transaction) {
    std::vector<CVerticalEventChunk*> events;
    CollectVerticalEvents(events);
    for (int32_t slot = 0; slot < CVerticalEventChunk::kVoices; ++slot) {
        std::vector<CDurationChunk*> stems;
        for (CVerticalEventChunk* event : events) {
            // Grace events yield null, which IsStem rejects, so they neither join nor split a run.
            CDurationChunk* voice = event->IsGrace() ? nullptr : event->GetVoiceSlot(slot);
            if (IsStem(voice)) stems.push_back(voice);
        }
        BeamByBeat(transaction, stems);
    }
}

int32_t CMeasure::GetBeamGroupLength() const {
    const CTimeSignatureChunk* signature = GetTimeSignature();
    const int32_t numerator = signature != nullptr ? signature->GetNumerator() : 0;
    int32_t denominator = signature != nullptr ? signature->GetBeatValue() : 0;
    // A zero beat value takes the numerator, so 4/0 counts as 4/4.
    if (denominator == 0) denominator = numerator;
    // Without a usable signature (0/0 included) the measure beams as in 4/4.
    if (numerator <= 0 || denominator <= 0) return LookupBeamGroup(4, 4) * kQuarter;
    return LookupBeamGroup(numerator, denominator) * (kWholeNote / denominator);
}

void CMeasure::BeamByBeat(CUndoTransaction* transaction, const std::vector<CDurationChunk*>& stems) {
    if (stems.size() < 2) return;
    const int32_t length = GetBeamGroupLength();
    // Guards the division below; the length becomes 0 when the denominator exceeds kWholeNote.
    if (length <= 0) return;
    std::vector<CDurationChunk*> run;
    int32_t group = 0;
    for (CDurationChunk* stem : stems) {
        // With a length of 0xA800 (43008), stems at 0, 21504 and 43008 fall in groups 0, 0 and 1,
        // so the third starts a new run.
        const int32_t own = stem->GetTime() / length;
        if (!run.empty() && own != group) {
            BeamStems(transaction, run);
            run.clear();
        }
        group = own;
        run.push_back(stem);
    }
    // The last run has no following stem to close it.
    BeamStems(transaction, run);
}

// Codes 5, 5, 4, 5 give one beam over the first two: the 4 ends it, and the last stem alone gets
// none. An already beamed stem is left out without ending the pending group.
void CMeasure::BeamStems(CUndoTransaction* transaction, const std::vector<CDurationChunk*>& stems) {
    std::vector<CDurationChunk*> pending;
    for (CDurationChunk* stem : stems) {
        if (stem->GetDurationCode() < kEighthCode) {
            CreateBeam(transaction, pending);
            pending.clear();
        } else if (!stem->IsBeamed()) {
            pending.push_back(stem);
        }
    }
    CreateBeam(transaction, pending);
}

void CMeasure::CreateBeam(CUndoTransaction* transaction, const std::vector<CDurationChunk*>& stems) {
    // Callers may pass an empty or single-stem list; nothing is created then.
    if (stems.size() < 2 || m_staff == nullptr) return;
    CBeamChunkData* beam = CBeamChunkData::CreateInStaff(transaction, m_staff);
    if (beam == nullptr) return;
    for (CDurationChunk* stem : stems) beam->AssociateChunk(transaction, stem);
    // Fitting waits until all stems are associated.
    beam->FitToStems(transaction);
}

void CMeasure::CopyBeamsFrom(CUndoTransaction* transaction, const CMeasure* other) {
    if (other == nullptr) return;
    std::vector<CVerticalEventChunk*> theirs;
    other->CollectVerticalEvents(theirs);
    std::vector<CVerticalEventChunk*> ours;
    CollectVerticalEvents(ours);
    for (int32_t slot = 0; slot < CVerticalEventChunk::kVoices; ++slot) {
        std::vector<CBeamChunkData*> beams;
        for (CVerticalEventChunk* event : theirs) {
            CDurationChunk* voice = event->GetVoiceSlot(slot);
            // Testing for the first stem enters each beam once, not once per stem.
            if (voice != nullptr && voice->IsBeamed() && voice->IsFirstInBeam()) beams.push_back(voice->GetBeam());
        }
        for (const CBeamChunkData* beam : beams) {
            const int32_t t0 = beam->GetFirstStem()->GetTime();
            const int32_t t1 = beam->GetLastStem()->GetTime();
            std::vector<CDurationChunk*> stems;
            for (CVerticalEventChunk* event : ours) {
                CDurationChunk* voice = event->GetVoiceSlot(slot);
                // Stems match by time, both ends included, so the rhythms need not agree. Tab
                // stems are not taken here, unlike in BeamAllVoicesByBeat.
                if (voice != nullptr && voice->GetTag() == kStemTag && voice->GetTime() >= t0 && voice->GetTime() <= t1) {
                    stems.push_back(voice);
                }
            }
            BeamStems(transaction, stems);
        }
    }
}
