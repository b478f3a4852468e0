#include "app/shell/MidiSingletons.h"

namespace {
CMidiPlayback* g_playback = nullptr;
CMidiPortManager* g_portManager = nullptr;
}  // namespace

CMidiPlayback::CMidiPlayback() { g_playback = this; }

CMidiPlayback::~CMidiPlayback() {
    if (g_playback == this) g_playback = nullptr;
}

CMidiPortManager::CMidiPortManager() { g_portManager = this; }

CMidiPortManager::~CMidiPortManager() {
    if (g_portManager == this) g_portManager = nullptr;
}

CMidiPlayback* GetMidiPlayback(bool create) {
    if (g_playback == nullptr && create) new CMidiPlayback;
    return g_playback;
}

CMidiPortManager* GetMidiPortManager() {
    if (g_portManager == nullptr) new CMidiPortManager;
    return g_portManager;
}

void DeleteMidiSingletons() {
    delete g_playback;
    delete g_portManager;
}
