/*
 * Holds one process-wide pointer to the current playback engine and lends out a shared base-class
 * object while none is set, so callers always get a reference.
 */
#include "midi/MidiPlaybackEngine.h"

namespace {

IMidiPlaybackEngine& NullEngine() {
    static IMidiPlaybackEngine engine;
    return engine;
}

IMidiPlaybackEngine* g_engine = nullptr;

}  // namespace

IMidiPlaybackEngine::~IMidiPlaybackEngine() = default;

IMidiPlaybackEngine& GetMidiPlaybackEngine() { return g_engine != nullptr ? *g_engine : NullEngine(); }

// The caller keeps ownership of both engines: the old one is handed back, not deleted, and can be
// set again later.
IMidiPlaybackEngine* SetMidiPlaybackEngine(IMidiPlaybackEngine* engine) {
    IMidiPlaybackEngine* previous = g_engine;
    g_engine = engine;
    return previous;
}
