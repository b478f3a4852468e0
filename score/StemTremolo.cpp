// Two-note tremolo pairing of a stem.
#include <algorithm>

#include "score/Measure.h"
#include "score/StemChunk.h"
#include "score/VerticalEventChunk.h"

namespace {

constexpr int32_t kFirstFlaggedCode = 5;  // eighth

// The occupant of the voice in the nearest following vertical event of the measure that has one.
CDurationChunk* NextInVoice(const CDurationChunk& chunk) {
    const CVerticalEventChunk* own = chunk.GetVerticalEvent();
    const CMeasure* measure = own ? own->GetMeasure() : nullptr;
    const int32_t voice = chunk.GetVoice();
    if (!measure || voice < 0 || voice >= CVerticalEventChunk::kVoices) return nullptr;
    const auto& chunks = measure->GetChunks();
    // The search starts from this chunk's own event and stops at the end of the measure, so a pair
    // does not cross a barline.
    auto it = std::find(chunks.begin(), chunks.end(), own);
    if (it == chunks.end()) return nullptr;
    for (++it; it != chunks.end(); ++it) {
        const auto* event = dynamic_cast<const CVerticalEventChunk*>(*it);
        // Events whose slot for this voice is empty are passed over.
        if (event && event->GetVoiceSlot(voice)) return event->GetVoiceSlot(voice);
    }
    return nullptr;
}

}  // namespace

CStemChunk* CStemChunk::CanPairForTremolo() const {
    // The cast gives null for an occupant that is not a stem, so a rest next in the voice rules
    // out the pair; the search does not go on past it.
    auto* next = dynamic_cast<CStemChunk*>(NextInVoice(*this));
    if (!next || next->GetTag() != GetTag()) return nullptr;
    if (IsGrace() || next->IsGrace() || IsTremoloMember() || next->IsTremoloMember()) return nullptr;
    if (next->GetDurationCode() != GetDurationCode() || next->GetDots() != GetDots()) return nullptr;
    // Two unbeamed eighths (code 5) may pair, beamed ones may not; code 4 skips this test.
    if (GetDurationCode() >= kFirstFlaggedCode && (IsBeamed() || next->IsBeamed())) return nullptr;
    return next;
}
