/*
 * Reads a preference only when the owner exists, has preferences and these hold the item;
 * otherwise the caller's fallback comes back.
 */
#include "layout/PreferenceReads.h"

#include "edit/PropertiesOwner.h"

namespace {

// The tests run left to right, so a null owner or null preferences end the check before either is
// dereferenced.
bool Declares(const IPropertiesOwner* owner, int32_t id) {
    return owner && owner->GetPreferences() && owner->GetPreferences()->FindItem(id);
}

}  // namespace

int32_t PreferenceInt(const IPropertiesOwner* owner, int32_t id, int32_t fallback) {
    return Declares(owner, id) ? owner->GetPrefInt(id) : fallback;
}

bool PreferenceBool(const IPropertiesOwner* owner, int32_t id, bool fallback) {
    return Declares(owner, id) ? owner->GetPrefBool(id) : fallback;
}

uint32_t PreferenceDword(const IPropertiesOwner* owner, int32_t id, uint32_t fallback) {
    return Declares(owner, id) ? owner->GetPrefDword(id) : fallback;
}

std::string PreferenceString(const IPropertiesOwner* owner, int32_t id, const std::string& fallback) {
    return Declares(owner, id) ? owner->GetPrefString(id) : fallback;
}
