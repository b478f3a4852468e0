#pragma once

#include <algorithm>
#include <cstdint>

#include "edit/UndoTransaction.h"

// A 64-bit result brought into 32 bits, clamped at the ends.
inline int32_t SaturateToInt32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Whether a change is recorded for undo: a transaction is given and records.
inline bool RecordsUndo(const CUndoTransaction* transaction) {
    return transaction != nullptr && transaction->IsRecording();
}
