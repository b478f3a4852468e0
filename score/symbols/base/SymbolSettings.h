#pragma once

#include <cstdint>

#include "edit/PropertiesOwner.h"
#include "edit/PropertySet.h"

// An internal setting that symbols read when they are made (from the program's owner): the
// owner's value when the owner declares the setting, else the symbol's own default.
inline int32_t InternalIntOr(const IPropertiesOwner* owner, int32_t id, int32_t fallback) {
    if (owner == nullptr || owner->GetInternalSettings() == nullptr) return fallback;
    if (owner->GetInternalSettings()->FindItem(id) == nullptr) return fallback;
    return owner->GetInternalInt(id);
}
