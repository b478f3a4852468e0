#pragma once

class CMidiSyncObject;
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
};

// The MIDI track partnered with a staff.
class IMidiTrackPartner {
public:
    virtual ~IMidiTrackPartner() = default;

    // The part's measures waiting for the score are refreshed and realised.
    virtual void ProcessPendingMeasures(bool regroup) = 0;
};
