#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CMidi;
class CMidiInstrument;
class CMidiOutDevice;
class CMidiTrack;

// What the playback console does to a MIDI model, without its window: the rows of its track strips,
// the strips' edits of an instrument (mute, solo, volume, pan, program, transposition) and the
// general controls (transposition, tempo, position, port volume). While the model plays, a change
// reaches the output devices at once; volume and pan changed while it does not play become the
// instrument's controller at tick 0, one undo step each.
namespace playback_console {

// The columns of a strip, as the console's refresh ranges count them.
enum : int {
    kColumnNumber = 0,
    kColumnColour = 1,
    kColumnName = 2,
    kColumnChannel = 5,
    kColumnPort = 6,
    kColumnLock = 7,
    kColumnProgram = 8,
    kColumnMute = 9,
    kColumnSolo = 10,
    kColumnVolume = 11,
    kColumnVolumeText = 12,
    kColumnPan = 13,
    kColumnPanText = 14,
    kColumnTransposition = 15,
    kColumnCount = 16,
};

// Notification codes of the console (senders: the views' hint codes, the session, the port manager).
enum : int {
    kCodeRefreshAll = 0,
    kCodeTrackRemoved = 5,
    kCodeTrackInserted = 6,
    kCodePartRemoved = 8,
    kCodePartInserted = 9,
    kCodeTransport = 13,
    kCodeTempo = 14,
    kCodeVolume = 15,
    kCodePan = 16,
    kCodeTransposition = 17,
    kCodeProgram = 18,
    kCodeNewInstrument = 19,
};

// Scroll codes of the sliders.
enum : int {
    kLineLeft = 0,
    kLineRight = 1,
    kPageLeft = 2,
    kPageRight = 3,
    kThumbPosition = 4,
    kThumbTrack = 5,
    kLeft = 6,
    kRight = 7,
    kEndScroll = 8,
};

struct TStrip {
    CMidiTrack* track = nullptr;
    CMidiInstrument* instrument = nullptr;
};

// One strip per instrument of every track, parts and tracks in order; within a track the
// instruments bound to a staff first (by part, staff and voice slot), then the others by device
// and channel.
std::vector<TStrip> BuildStrips(const CMidi& midi);
// "%d" of the track's index in its part, or "%d:%d" (part + 1, track) with 3 or more parts.
std::string StripNumber(const CMidi& midi, const CMidiTrack& track);

// A 0-127 slider's value after scroll code `code` from `value` (thumb codes take `position`).
int ScrollValue(int value, int code, int position);
// Whether a scroll code while the model does not play changes the model (the others only move
// the slider).
bool IsStoringScrollCode(int code);

// Mute toggled on the instrument: a solo in force ends and every other output in use is muted; while
// playing, the muted instruments' notes stop and the engine learns the new mute states.
void SetMute(CMidi& midi, CMidiInstrument& instrument, bool mute);
void SetSolo(CMidi& midi, CMidiInstrument& instrument, bool solo);
// Volume (controller 7) or pan (controller 10) after a slider's scroll code; the new value.
int ScrollVolume(CMidi& midi, CMidiInstrument& instrument, int code, int position);
int ScrollPan(CMidi& midi, CMidiInstrument& instrument, int code, int position);
// The instrument's transposition (-24..24).
void SetTransposition(CMidi& midi, CMidiInstrument& instrument, int semitones);
// The program, one undo step ("Change instrument"); while playing it sounds at once.
void SetProgram(CMidi& midi, CMidiInstrument& instrument, CMidiTrack* track, int program);

// Moves the instrument to another output (an index of the output list) and channel: false, nothing
// changed, for an output outside the list or a channel outside 0..15. While playing, its sounding
// notes stop on the old channel and its setup goes to the new one. The instrument becomes a
// percussion one exactly when the new channel is a drum channel of that output.
bool MoveInstrument(CMidi& midi, CMidiInstrument& instrument, const std::vector<CMidiOutDevice>& outputs, int device,
                    int channel);
// The console's Default: every instrument in use that is not locked takes a new output and channel
// (a playing model stops for it and plays on from where it was) and the devices are set again.
// False when not every instrument got a channel of its own group.
bool AssignDefaultChannels(CMidi& midi);
// The Lock of one strip: the instrument keeps its device and channel or not; freeing one also
// ends the lock of the whole model.
void SetInstrumentLock(CMidi& midi, CMidiInstrument& instrument, bool lock);

// The part-name list of a score's strips: the own names of the score's staves (each once), then
// the names of the score's instrument templates in table order.
std::vector<std::string> PartNames(const CMidi& midi);
// A part name chosen or typed for a staff's track, one undo step ("Change staff name"): a
// template's name (any case) gives the staff that template and its four voices its program, the
// voices following the staff's transposition again; another staff's name gives the voices that
// staff's voice programs and transpositions; the track takes the name. False, nothing changed,
// for a track without staff, a model without score or transaction, or the name it has.
bool ChangePartName(CMidi& midi, CMidiTrack& track, const std::string& name);

// The model's general transposition (clamped to -24..24), sent to every port and channel.
int SetGeneralTransposition(CMidi& midi, int semitones);
// The tempo (beats per minute, 20..300) the session plays at; answers the tempo set.
int SetTempo(CMidi& midi, int beatsPerMinute);
// The tempo the console shows: the session's, else the model's default tempo.
int GetTempo(const CMidi& midi);
// The play position: the session's tick, else the play range's start.
int32_t GetPosition(const CMidi& midi);
void SetPosition(CMidi& midi, int32_t tick);
// "%d:%d", measure and beat from 1.
std::string FormatMeasureBeat(const CMidi& midi, int32_t tick);

// The general volume of an output port (list index; -1 all open devices) in percent 0-100.
int GetPortVolumePercent(const CMidi& midi, int port, uint32_t openOutputs);
void SetPortVolumePercent(CMidi& midi, int port, uint32_t openOutputs, int percent);

// The console of the process hears of a model's changes through this sink (set by the window while
// it exists); Notify answers false and does nothing without one.
using TNotifySink = std::function<void(const CMidi* midi, int code)>;
void SetNotifySink(TNotifySink sink);
bool Notify(const CMidi* midi, int code);

}  // namespace playback_console
