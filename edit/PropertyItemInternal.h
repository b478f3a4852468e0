#pragma once

// Shared by the property item sources only.

#include "platform/core/SettingsStore.h"

// The store the property items save to and load from.
inline CSettingsStore& PropertyStore() { return CSettingsStore::Instance(); }
