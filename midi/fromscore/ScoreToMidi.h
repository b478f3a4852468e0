#pragma once

#include <cstdint>

class CChunk;
class CDurationChunk;
class CKeySignatureChunk;
class CLongChunkData;
class CMeasure;
class CMeasureChunk;
class CMidi;
class CMidiLyricText;
class CMidiMeasure;
class CMidiNote;
class CMidiPart;
class CMidiSystem;
class CMidiTempo;
class CMidiTrack;
class CMidiTrackEvent;
class CNoteBaseChunk;
class CPart;
class CScore;
class CStaff;
class CSystem;
class CVerticalEventChunk;
class ITempoChange;

// Building the MIDI model from a score and keeping it in step with score edits. Every builder
// returns true on success; the event builders return the event they made or updated.

// Builds every part; on failure the root is left without parts and false is returned.
bool BuildMidiFromScore(CScore& score, CMidi& midi);
bool BuildMidiParts(CScore& score, CMidi& midi);
bool BuildMidiPart(CPart& part, CMidiPart& midiPart);
bool BuildMidiTrack(CStaff& staff, CMidiTrack& track);
bool SyncMeasureToMidi(CMeasure& measure, CMidiMeasure& midiMeasure);
// columnTimed: the column's voice times are current, so that a change of free length need not
// time them again.
void SyncSystemSettingsToMidi(CSystem& column, CMidiSystem& midiSystem, bool columnTimed = false);
void SyncKeySignatureToMidi(const CKeySignatureChunk& chunk, CMidiMeasure& midiMeasure);

// Incremental creation; null when the column or system cannot be located.
CMidiPart* CreateMidiPartForScorePart(CPart& part, CMidi& midi);
CMidiSystem* CreateMidiSystemForScoreSystem(CSystem& column, CMidiPart& midiPart);
CMidiTrack* CreateMidiTrackForStaff(CStaff& staff, CMidiPart& midiPart);
CMidiMeasure* CreateMidiMeasureForScoreMeasure(CMeasure& measure, CMidiSystem& midiSystem);

// The MIDI side of one chunk, created (existing null) or updated.
CMidiTrackEvent* CreateMidiEventForChunk(CChunk& chunk, CMidiMeasure* midiMeasure, CMidiTrackEvent* existing);
// Controller events bound to a controller chunk leave their measures and go.
void RemoveControlChunkEvents(CMeasureChunk& chunk);
// The spanner's group is made when missing and takes the notes the spanner covers.
void CreateLongChunkGroup(CLongChunkData& data);
// The stem's or rest's articulation groups, fermata and velocity-as-modulation group.
void RefreshDurationChunkGroups(CDurationChunk& chunk);
// The event re-derived from its score partner; the event unchanged when it has none; null for
// statuses without a builder and while the switch is off.
CMidiTrackEvent* ResyncEventFromScore(CMidiTrackEvent* event);
void LinkTiedMidiNotes(CNoteBaseChunk& first, CNoteBaseChunk& second);
void ClearMidiTiePrevious(CNoteBaseChunk& note);

// Event builders.
CMidiNote* BuildMidiNote(CNoteBaseChunk* chunk, CMidiMeasure* midiMeasure, CMidiNote* note);
CMidiTempo* BuildMidiTempo(ITempoChange& tempo, CMeasureChunk& chunk, CMidiMeasure* midiMeasure, CMidiTempo* event);
CMidiTrackEvent* BuildMidiChannelEvent(CMeasureChunk& chunk, CMidiMeasure* midiMeasure, CMidiTrackEvent* event);
CMidiTrackEvent* BuildMidiControlEvents(CMeasureChunk& chunk, CMidiMeasure* midiMeasure, CMidiTrackEvent* event);
CMidiLyricText* BuildMidiLyric(CVerticalEventChunk& event, int32_t verse, CMidiMeasure* midiMeasure,
                               CMidiLyricText* lyric);

// The MIDI measure partnered with a score measure; null when it has none.
CMidiMeasure* MidiMeasureOf(const CMeasure* measure);
// Whether a note ending at endTick in measure a is continued by one starting at startTick in b.
bool IsTickContinuation(int32_t endTick, const CMidiMeasure* a, int32_t startTick, const CMidiMeasure* b);
bool AreNotesContinuous(const CMidiNote* first, const CMidiNote* second);
// A note's notated start and duration in ticks, cut at the measure's end.
void GetNoteChunkTicks(const CNoteBaseChunk& chunk, const CMidiMeasure& measure, int32_t& start, int32_t& duration);
// A rest's or stem's start and duration in ticks, cut the same way.
bool GetDurationChunkTicks(const CDurationChunk& chunk, int32_t& start, int32_t& duration);
// The velocity the note chunk plays at: its own, scaled by the dynamics governing its event.
int32_t GetNoteChunkVelocity(const CNoteBaseChunk& chunk);

// Tempo conversions: beat units at 16384 to the quarter.
int32_t GetBeatDuration(int32_t beatUnit, int32_t dots);
int32_t BeatTempoToQuarterTempo(int32_t beatUnit, int32_t dots, int32_t beatsPerMinute);
int32_t QuarterTempoToBeatTempo(int32_t quarterBeatsPerMinute, int32_t beatUnit, int32_t dots);

class IScoreMidiSync;
// The score-to-MIDI calls a MIDI model installs in the score it is attached to (stateless: every
// call finds the MIDI side through the score objects' partners).
IScoreMidiSync& GetScoreToMidiSync();
// Installs them in the score and turns its switch on; nothing is built.
void ConnectScoreToMidi(CScore& score);
// Whether the score of the object lets its edits through (true for an object in no score).
bool IsScoreToMidiSyncOn(const CMeasure* measure);
