#pragma once

class CDurationChunk;
class CLongChunkData;
class CMeasure;
class CMeasureChunk;
class CMidiTrackEvent;
class CNoteBaseChunk;
class CScore;
class CStaff;

// The MIDI model as a score's edits reach it: the calls a symbol makes when it changes so that its
// MIDI partners follow. The MIDI model a score is attached to installs its implementation in the
// score; while none is installed, or the score's switch is off, ActiveScoreMidiSync answers null
// and the calls are skipped.
class IScoreMidiSync {
public:
    virtual ~IScoreMidiSync() = default;

    // A note or tablature note was made or changed: its MIDI note is built or refreshed.
    virtual void BuildMidiNote(CNoteBaseChunk& note) = 0;
    // A note or tablature note is leaving its stem for good (not moving to another): its MIDI
    // note is deleted and its measure queued to be realised again.
    virtual void RemoveMidiNote(CNoteBaseChunk& note) = 0;
    // A chunk entered a measure or changed: its MIDI event (or group) is made or refreshed.
    virtual void CreateMidiEventForChunk(CMeasureChunk& chunk) = 0;
    // A controller chunk left its measure: its controller events leave theirs and go.
    virtual void RemoveControlChunkEvents(CMeasureChunk& chunk) = 0;
    // A tie joined two notes / the note lost its arriving tie.
    virtual void LinkTiedMidiNotes(CNoteBaseChunk& first, CNoteBaseChunk& second) = 0;
    virtual void ClearMidiTiePrevious(CNoteBaseChunk& note) = 0;
    // A spanner's group is made when missing and takes the notes the spanner covers.
    virtual void CreateLongChunkGroup(CLongChunkData& data) = 0;
    // A rest or stem rebuilds its articulation groups, its fermata and its velocity-as-modulation
    // group from its marks.
    virtual void RefreshDurationGroups(CDurationChunk& chunk) = 0;
    // The measure's MIDI partner is queued to be refreshed (and realised with the flag).
    virtual void InvalidateMeasure(CMeasure& measure, bool regroup) = 0;
    // A controller chunk is going: the event it listed forgets it (whatever the switch says).
    virtual void ForgetControlSource(CMidiTrackEvent& event) = 0;
    // The program of one of the staff's voices changed (done, undone or redone): its track's
    // program changes serve the voices' sounds again.
    virtual void RefreshVoicePrograms(CStaff& staff) {}
};

// The score's sync while its switch is on; null otherwise, and for an object in no score.
IScoreMidiSync* ActiveScoreMidiSync(const CScore* score);
IScoreMidiSync* ActiveScoreMidiSync(const CMeasure* measure);
IScoreMidiSync* ActiveScoreMidiSync(const CStaff* staff);
