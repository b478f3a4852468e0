#pragma once

#include <cstdint>

class IPropertiesOwner;

// The playback and metronome settings among the application's internal settings. Without the
// settings (null, or an owner without internal settings) the getters answer false or -1 and the
// setters do nothing.
namespace playback_settings {

enum : int32_t {
    kEchoOn = 1429,
    kExternalTimer = 1430,
    kMetronomeOn = 1431,
    kPrimaryBeatOn = 1432,
    kSecondaryBeatOn = 1433,
    kPrimaryBeatPitch = 1434,
    kSecondaryBeatPitch = 1435,
    kPrimaryBeatVolume = 1436,
    kSecondaryBeatVolume = 1437,
    kMetronomePort = 1438,
    kMetronomeChannel = 1439,
    kSynchroStart = 1440,
    kLeadInMeasures = 1441,
};

// Recording kind 2 starts without lead-in.
constexpr int32_t kRecordingWithoutLeadIn = 2;

bool GetBool(const IPropertiesOwner* settings, int32_t id);
int32_t GetInt(const IPropertiesOwner* settings, int32_t id);
void SetBool(IPropertiesOwner* settings, int32_t id, bool value);
void SetInt(IPropertiesOwner* settings, int32_t id, int32_t value);

// The lead-in measures before recording of the kind: none for kind 2 and while Synchro start is on.
int32_t GetLeadInMeasures(const IPropertiesOwner* settings, int32_t kind);

}  // namespace playback_settings
