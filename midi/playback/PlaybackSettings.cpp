/*
 * Gates every access to the playback settings through one check of the owner and its internal
 * settings, so callers may pass null and need no test of their own.
 */
#include "midi/playback/PlaybackSettings.h"

#include "edit/PropertiesOwner.h"

namespace playback_settings {

namespace {

bool HasSettings(const IPropertiesOwner* settings) { return settings && settings->GetInternalSettings(); }

}  // namespace

bool GetBool(const IPropertiesOwner* settings, int32_t id) { return HasSettings(settings) && settings->GetInternalBool(id); }

int32_t GetInt(const IPropertiesOwner* settings, int32_t id) {
    return HasSettings(settings) ? settings->GetInternalInt(id) : -1;
}

void SetBool(IPropertiesOwner* settings, int32_t id, bool value) {
    if (HasSettings(settings)) settings->SetInternalBool(id, value);
}

void SetInt(IPropertiesOwner* settings, int32_t id, int32_t value) {
    if (HasSettings(settings)) settings->SetInternalInt(id, value);
}

int32_t GetLeadInMeasures(const IPropertiesOwner* settings, int32_t kind) {
    // Tested before the kind, so missing settings give -1 even for kind 2, which would otherwise
    // answer 0.
    if (!HasSettings(settings)) return -1;
    if (kind == kRecordingWithoutLeadIn || GetBool(settings, kSynchroStart)) return 0;
    return GetInt(settings, kLeadInMeasures);
}

}  // namespace playback_settings
