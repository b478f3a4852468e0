#include "score/containers/ScoreMidiSync.h"

namespace {
IScoreMidiSync* g_sync = nullptr;
bool g_enabled = false;
}  // namespace

IScoreMidiSync* InstallScoreMidiSync(IScoreMidiSync* sync) {
    IScoreMidiSync* previous = g_sync;
    g_sync = sync;
    return previous;
}

IScoreMidiSync* ActiveScoreMidiSync() { return g_enabled ? g_sync : nullptr; }

IScoreMidiSync* InstalledScoreMidiSync() { return g_sync; }

bool ScoreToMidiSyncEnabled() { return g_enabled; }

void EnableScoreToMidiSync(bool enabled) { g_enabled = enabled; }
