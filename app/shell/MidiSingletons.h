#pragma once

// The two process-wide MIDI objects and their accessors. The playback engine, its window and the
// port manager's devices are not built yet: each object only registers itself, answers that
// nothing plays or records, and is deleted by the application at exit.

class CMidiPlayback {
public:
    // Registers the object as the process-wide playback object.
    CMidiPlayback();
    ~CMidiPlayback();
    CMidiPlayback(const CMidiPlayback&) = delete;
    CMidiPlayback& operator=(const CMidiPlayback&) = delete;

    bool IsPlaying() const { return false; }
    bool IsRecording() const { return false; }
    // Stops playing or recording if active; nothing plays yet.
    void Stop() {}
};

class CMidiPortManager {
public:
    // Registers the object as the process-wide port manager.
    CMidiPortManager();
    ~CMidiPortManager();
    CMidiPortManager(const CMidiPortManager&) = delete;
    CMidiPortManager& operator=(const CMidiPortManager&) = delete;
};

// The playback object; when there is none, null unless `create` asks for a new one.
CMidiPlayback* GetMidiPlayback(bool create);
// The port manager, made on the first request.
CMidiPortManager* GetMidiPortManager();
// Deletes both (the application's exit).
void DeleteMidiSingletons();
