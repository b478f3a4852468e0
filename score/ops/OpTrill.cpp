/*
 * Swaps the accidental or the playback value of a trill, reached through general spanner data. The
 * constructors read the old value with the helpers below, and the Execute methods write the new
 * one.
 */
#include "score/ops/OpTrill.h"

#include "score/symbols/spanners/TrillChunkData.h"

namespace {

uint8_t AccidentalOf(const CLongChunkData* data) {
    const auto* trill = dynamic_cast<const CTrillChunkData*>(data);
    // Null data or another kind of spanner reads as 0, so an atom can still be constructed for it;
    // Execute then refuses it.
    return trill != nullptr ? trill->GetAccidental() : 0;
}

int32_t ValueOf(const CLongChunkData* data) {
    const auto* trill = dynamic_cast<const CTrillChunkData*>(data);
    return trill != nullptr ? trill->GetStoredPermutation() : 0;
}

}  // namespace

COpTrillChangeAccdt::COpTrillChangeAccdt(CLongChunkData* data, uint8_t accidental)
    : TSwapAtom(AccidentalOf(data), accidental, {}, data) {}

bool COpTrillChangeAccdt::Execute(CLongChunkData* data, uint8_t accidental) {
    auto* trill = dynamic_cast<CTrillChunkData*>(data);
    if (trill == nullptr) return false;
    trill->SetAccidental(accidental);
    return true;
}

COpTrillChangeValue::COpTrillChangeValue(CLongChunkData* data, int32_t value)
    : TSwapAtom(ValueOf(data), value, {}, data) {}

bool COpTrillChangeValue::Execute(CLongChunkData* data, int32_t value) {
    auto* trill = dynamic_cast<CTrillChunkData*>(data);
    // Covers both null data and spanners that are not trills, since the cast gives null for
    // either.
    if (trill == nullptr) return false;
    trill->SetPermutationLevel(value);
    return true;
}
