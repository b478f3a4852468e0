#include "midi/instruments/MidiPlaybackEngine.h"

#include "midi/model/MidiInstrumentHost.h"

IMidiPlaybackEngine::~IMidiPlaybackEngine() = default;

IMidiPlaybackEngine& PlaybackEngineOf(IMidiInstrumentHost* document) {
    // Holds nothing: every call answers as an engine without devices.
    static IMidiPlaybackEngine idle;
    IMidiPlaybackEngine* engine = document != nullptr ? document->GetPlaybackEngine() : nullptr;
    return engine != nullptr ? *engine : idle;
}
