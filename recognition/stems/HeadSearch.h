#pragma once

#include <cstdint>

#include "recognition/locate/LocContext.h"
#include "recognition/locate/LocExc.h"

// What the parts of the note head search share.
namespace qvheads {

// The most ledger lines read beside a stem.
constexpr int32_t kLedgerCapacity = 32;

// The context's run-length page; a context without one is a fault of the stave's parameters.
inline const CRleImage& ImageOf(const CLocContext* context) {
    if (context == nullptr || context->Image() == nullptr) throw CLocExc_BadStaveParams();
    return *context->Image();
}

inline int CenterY(const TRect& r) { return (r.top + r.bottom) / 2; }

}  // namespace qvheads
