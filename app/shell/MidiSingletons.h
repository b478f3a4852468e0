#pragma once

#include "midi/playback/MidiPlayback.h"

class CLiveSynthOutput;
class CMidiPortManager;

// The two process-wide MIDI objects and their accessors. The playback object drives the playback
// engine on the GUI thread: a timer polls it every few milliseconds while something plays, and
// its output is the General MIDI synthesizer heard through FluidSynth's audio driver. Both are
// deleted by the application at exit.

// The playback object; when there is none, null unless `create` asks for a new one.
CMidiPlayback* GetMidiPlayback(bool create);
// The synthesizer the playback object sounds through (null before the playback object exists).
CLiveSynthOutput* GetLiveSynthOutput();
// Keeps the playback object polled while it has something to do (after a start of playback,
// recording or an audition note).
void KeepPlaybackPolled();
// The port manager, made on the first request.
CMidiPortManager* GetMidiPortManager();
// The port manager when it has been made; null before and after the exit.
CMidiPortManager* FindMidiPortManager();
// The playback object takes the port manager's open MIDI inputs: their sequencer ports are
// connected and read while it plays or records, each message handed to the engine as input of its
// device. Nothing without a playback object.
void RefreshMidiInputs();
// The synthesizer output sends the messages of the open outputs that are sequencer ports to those
// ports (a synthesizer or MIDI interface outside the program) instead of sounding them itself.
// Nothing without a playback object.
void RefreshMidiOutputs();
// MIDI Thru (internal setting 1429): the engine's echo of the open inputs to the open outputs is
// stopped, and started again with the port manager's masks when the setting is on. False when
// there is no playback object or the engine refused.
bool RestartMidiEcho();
// The program's start: while Thru is on and a MIDI input is open, the playback object is made at
// once, so that the inputs sound before anything has played. True when the echo runs.
bool StartMidiThruWithInputs();
// Deletes both (the application's exit).
void DeleteMidiSingletons();
// The drum maps of the Drum Set dialog sound their keys through the playback object, held until
// stopped.
void InstallDrumMapAudition();
