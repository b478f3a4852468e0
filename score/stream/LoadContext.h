#pragma once

#include "score/containers/DrumKitMaps.h"

class IPropertiesOwner;

// What one load carries beside the bytes. Files before version 576 keep one drum kit in the score
// record; its reader stores it here for the staff records that follow. Defaults until then.
struct TScoreLoadContext {
    IPropertiesOwner* document = nullptr;
    TDrumKitMaps drumKits;
};
