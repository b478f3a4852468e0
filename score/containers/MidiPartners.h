#pragma once

#include <cstdint>

class CMidiSyncObject;
class CScore;
class CMeasure;
class CStaff;
class CSystem;

// The MIDI part partnered with a score part, as the part's structure reaches it. The MIDI model
// implements it; the score finds it as the part's MIDI partner.
class IMidiPartPartner {
public:
    virtual ~IMidiPartPartner() = default;

    // A new regular staff gets its track, linked to it.
    virtual void CreateMidiTrackForStaff(CStaff& staff) = 0;
    // The track (a staff's partner) leaves the part and is deleted.
    virtual void RemoveTrack(CMidiSyncObject& track) = 0;
    // A new column gets its system, linked to it.
    virtual void CreateMidiSystemForScoreSystem(CSystem& column) = 0;
    // The system (a column's partner) leaves the part and is deleted.
    virtual void RemoveSystem(CMidiSyncObject& system) = 0;
    // A measure made after its staff's track (a new staff's measures) gets its MIDI measure in its
    // column's system, linked to it.
    virtual void LinkScoreMeasure(CMeasure& measure) = 0;
};

// The MIDI track partnered with a staff.
class IMidiTrackPartner {
public:
    virtual ~IMidiTrackPartner() = default;

    // The part's measures waiting for the score are refreshed and realised.
    virtual void ProcessPendingMeasures(bool regroup) = 0;
};

// The MIDI model partnered with a score, as the score's record and settings reach it.
class IMidiScorePartner {
public:
    virtual ~IMidiScorePartner() = default;

    // Builds the model from the score it is now linked to.
    virtual void AttachScore(CScore* score) = 0;
    // The MIDI partner of a part that joined the score joins the model; that of a part that left
    // the score leaves it.
    virtual void InsertPart(CMidiSyncObject& midiPart) = 0;
    virtual void RemovePart(CMidiSyncObject& midiPart) = 0;
    // Right (table 0) and left (table 1) volume of an output device, 0xFFFF when not set.
    virtual uint16_t GetDeviceVolume(int table, int device) const = 0;
    virtual void SetDeviceVolume(int table, int device, uint16_t volume) = 0;
    // The automatic drum track's first pan and volume control changes, as coarse values; each is
    // left as given when the track has none.
    virtual void GetDrumTrackMixer(int32_t& pan, int32_t& volume) const = 0;
    // The document's percussion instrument takes them.
    virtual void SetPercussionMixer(int32_t pan, int32_t volume) = 0;
    // The model's tempo, in quarter notes a minute.
    virtual void SetQuarterTempo(int32_t beatsPerMinute) = 0;
};
