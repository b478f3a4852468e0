// Staff passes over the preselection: beamed stems taken out of their beams, vertical events
// regrouped or spread; voices hidden.
#include <vector>

#include "platform/core/EnfVersion.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/base/RecordTags.h"

namespace {

// Tablature stems count as stems here, so the beam passes below treat both tags alike.
bool IsAnyStem(const CDurationChunk* chunk) { return chunk->GetTag() == kStemTag || chunk->GetTag() == kTabStemTag; }

// Every measure of the staff in column order, empty slots skipped.
template <class TVisit>
void EveryStaffMeasure(CStaff& staff, TVisit visit) {
    for (CMeasure* measure : std::vector<CMeasure*>(staff.GetMeasures())) {
        if (measure != nullptr) visit(*measure);
    }
}

// The staff's voices are arranged from its first measure on, through the rest of the staff.
void ArrangeFromFirstMeasure(CStaff& staff, CUndoTransaction* transaction) {
    for (CMeasure* measure : staff.GetMeasures()) {
        if (measure == nullptr) continue;
        measure->ArrangeVoices(transaction, false, false);
        return;
    }
}

}  // namespace

// The stems come out by measure, then by event, then by voice slot. The list is separate from the
// measures, so callers can change beams while going through it.
std::vector<CDurationChunk*> CStaff::CollectStems(bool preselectedOnly) const {
    std::vector<CDurationChunk*> stems;
    for (CMeasure* measure : m_measures) {
        if (measure == nullptr) continue;
        std::vector<CVerticalEventChunk*> events;
        measure->CollectVerticalEvents(events);
        for (CVerticalEventChunk* event : events) {
            for (int32_t slot = 0; slot < CVerticalEventChunk::kVoices; ++slot) {
                CDurationChunk* chunk = event->GetVoiceSlot(slot);
                if (chunk != nullptr && IsAnyStem(chunk) && (!preselectedOnly || chunk->IsPreselected()))
                    stems.push_back(chunk);
            }
        }
    }
    return stems;
}

// Takes each preselected stem out of its beam. The result is true only if there was at least one
// such stem and all of them shared one beam: stems in beams A, A and B are all taken out, but the
// answer is false.
bool CStaff::DeassociateLongChunks(CUndoTransaction* transaction) {
    const std::vector<CDurationChunk*> stems = CollectStems(true);
    bool allBeamed = !stems.empty();
    const CBeamChunkData* common = nullptr;
    for (CDurationChunk* stem : stems) {
        CBeamChunkData* beam = stem->GetBeam();
        if (beam == nullptr) {
            allBeamed = false;
            continue;
        }
        // The first beam met is the one the others are measured against. It is kept for comparing
        // pointers only and is not read through, as taking out a stem may change the beam.
        if (common == nullptr) common = beam;
        if (beam != common) allBeamed = false;
        beam->DeassociateChunk(transaction, stem);
    }
    return allBeamed;
}

void CStaff::DeassociateAllLongChunks(CUndoTransaction* transaction) {
    for (CDurationChunk* stem : CollectStems(false)) {
        CBeamChunkData* beam = stem->GetBeam();
        // Only a beam with a single member, or fewer, gives up its stem; one with two or more
        // stays whole. The beam is asked for anew at each stem, so the count reflects the stems
        // already taken out.
        if (beam != nullptr && beam->GetMemberCount() <= 1) beam->DeassociateChunk(transaction, stem);
    }
}

void CStaff::RegroupVerticalEvents(CUndoTransaction* transaction) {
    // All measures are joined before the voices are arranged, so the arranging sees the final
    // events of the whole staff.
    EveryStaffMeasure(*this, [&](CMeasure& measure) { measure.JoinPreselectedVerticalEvents(transaction); });
    ArrangeFromFirstMeasure(*this, transaction);
}

void CStaff::SpreadVerticalEvents(CUndoTransaction* transaction) {
    // The counterpart of RegroupVerticalEvents, with the same order: split in every measure first,
    // arrange once afterwards.
    EveryStaffMeasure(*this, [&](CMeasure& measure) { measure.SplitPreselectedVerticalEvents(transaction); });
    ArrangeFromFirstMeasure(*this, transaction);
}

void CStaff::HideVoice(CUndoTransaction* transaction, int32_t voice, bool hidden) {
    // The preselection is not consulted here: the voice is hidden or shown in every measure of the
    // staff.
    EveryStaffMeasure(*this, [&](CMeasure& measure) { measure.HideVoice(transaction, voice, hidden); });
}
