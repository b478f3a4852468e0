#pragma once

// The window a recorder shows while step recording runs; the playback object's factory makes it
// (the program's is the keypad of step commands) and the recorder deletes it when recording stops.
class IStepRecordWindow {
public:
    virtual ~IStepRecordWindow() = default;
    virtual void ShowStepWindow() = 0;
};
