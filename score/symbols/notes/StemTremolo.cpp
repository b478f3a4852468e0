// Two-note tremolo pairing of a stem.
#include "score/containers/Measure.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"

namespace {

constexpr int32_t kFirstFlaggedCode = 5;  // eighth

}  // namespace

// Returns the following stem of the same voice when both can form the pair, otherwise null. The
// measure's end, or a neighbour that is no stem, also gives null.
CStemChunk* CStemChunk::CanPairForTremolo() const {
    const CMeasure* measure = GetMeasure();
    if (!measure) return nullptr;
    auto* next = dynamic_cast<CStemChunk*>(measure->GetNextInVoice(this, GetVoice()));
    if (!next || next->GetTag() != GetTag()) return nullptr;
    if (IsGrace() || next->IsGrace() || IsTremoloMember() || next->IsTremoloMember()) return nullptr;
    if (next->GetDurationCode() != GetDurationCode() || next->GetDots() != GetDots()) return nullptr;
    // Existing beams matter only from the eighth on; for longer values this test is skipped.
    if (GetDurationCode() >= kFirstFlaggedCode && (IsBeamed() || next->IsBeamed())) return nullptr;
    return next;
}
