#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "edit/AtomOperation.h"

class CMidi;
class CMidiMeasure;
class CMidiPart;
class CMidiSystem;
class CMidiTimeSignature;
class CMidiTrack;

// Where a structure atom finds its objects again: the root and the object ids of part, system,
// track and measure (-1 where the path stops). Each step is a lookup by id.
struct TMidiPath {
    CMidi* root = nullptr;
    int32_t part = -1;
    int32_t system = -1;
    int32_t track = -1;
    int32_t measure = -1;

    static TMidiPath OfPart(CMidiPart* part);
    static TMidiPath OfSystem(CMidiSystem* system);
    static TMidiPath OfTrack(CMidiTrack* track);
    static TMidiPath OfMeasure(CMidiMeasure* measure);
    CMidiPart* FindPart() const;
    CMidiSystem* FindSystem() const;
    CMidiTrack* FindTrack() const;
    CMidiMeasure* FindMeasure() const;
};

// A structure atom: acts on the MIDI model it was built on, never merges.
class CMidiStructureOperation : public CAtomOperation {
public:
    void SetContext(IAtomContext* context) override {}
};

// A system with the id at the index of the part (the part's plain measures are not made here).
class COpMidiSystemIns : public CMidiStructureOperation {
public:
    COpMidiSystemIns(CMidiPart* part, int32_t id, int32_t index);
    COpMidiSystemIns(const TMidiPath& part, int32_t id, int32_t index) : m_part(part), m_id(id), m_index(index) {}
    static bool Execute(CMidiPart* part, int32_t id, int32_t index);
    bool Apply() override;
    std::unique_ptr<COperation> MakeInverse() const override;

private:
    TMidiPath m_part;
    int32_t m_id;
    int32_t m_index;
};

// Takes the system out of its part and deletes it.
class COpMidiSystemDel : public CMidiStructureOperation {
public:
    explicit COpMidiSystemDel(CMidiSystem* system);
    explicit COpMidiSystemDel(const TMidiPath& system) : m_system(system) {}
    static bool Execute(CMidiSystem* system);
    bool Apply() override;
    std::unique_ptr<COperation> MakeInverse() const override;

private:
    TMidiPath m_system;
    int32_t m_index = -1;
};

// A track with the id and name at the index of the part.
class COpMidiTrackIns : public CMidiStructureOperation {
public:
    COpMidiTrackIns(CMidiPart* part, int32_t id, int32_t index, const std::string& name);
    COpMidiTrackIns(const TMidiPath& part, int32_t id, int32_t index, std::string name)
        : m_part(part), m_id(id), m_index(index), m_name(std::move(name)) {}
    static bool Execute(CMidiPart* part, int32_t id, int32_t index, const std::string& name);
    bool Apply() override;
    std::unique_ptr<COperation> MakeInverse() const override;

private:
    TMidiPath m_part;
    int32_t m_id;
    int32_t m_index;
    std::string m_name;
};

// Takes the track out of its part and deletes it.
class COpMidiTrackDel : public CMidiStructureOperation {
public:
    explicit COpMidiTrackDel(CMidiTrack* track);
    explicit COpMidiTrackDel(const TMidiPath& track) : m_track(track) {}
    static bool Execute(CMidiTrack* track);
    bool Apply() override;
    std::unique_ptr<COperation> MakeInverse() const override;

private:
    TMidiPath m_track;
    int32_t m_index = -1;
    std::string m_name;
};

// A measure with the id for the track in the system.
class COpMidiMeasureIns : public CMidiStructureOperation {
public:
    COpMidiMeasureIns(CMidiTrack* track, CMidiSystem* system, int32_t id);
    COpMidiMeasureIns(const TMidiPath& trackAndSystem, int32_t id) : m_path(trackAndSystem), m_id(id) {}
    static bool Execute(CMidiTrack* track, CMidiSystem* system, int32_t id);
    bool Apply() override;
    std::unique_ptr<COperation> MakeInverse() const override;

private:
    TMidiPath m_path;
    int32_t m_id;
};

// Takes the measure out of its track and deletes it with its events.
class COpMidiMeasureDel : public CMidiStructureOperation {
public:
    explicit COpMidiMeasureDel(CMidiMeasure* measure);
    explicit COpMidiMeasureDel(const TMidiPath& measure) : m_measure(measure) {}
    static bool Execute(CMidiMeasure* measure);
    bool Apply() override;
    std::unique_ptr<COperation> MakeInverse() const override;

private:
    TMidiPath m_measure;
};

// The root's division; the parts rescale.
class COpMidiDivisionChg : public CMidiStructureOperation {
public:
    COpMidiDivisionChg(CMidi* root, int32_t ticksPerQuarter);
    static bool Execute(CMidi* root, int32_t ticksPerQuarter);
    bool Apply() override;
    std::unique_ptr<COperation> MakeInverse() const override;

private:
    CMidi* m_root;
    int32_t m_ticksPerQuarter;
    int32_t m_previous = 0;
};

// The time signature of a system (and of the following ones without their own event).
class COpMidiTimeSignatureChg : public CMidiStructureOperation {
public:
    COpMidiTimeSignatureChg(CMidiSystem* system, int32_t numerator, int32_t denominator, int32_t clocks,
                            int32_t notated32nds);
    // The system of the event (none outside a system), the old values the event's.
    COpMidiTimeSignatureChg(CMidiTimeSignature* event, int32_t numerator, int32_t denominator, int32_t clocks,
                            int32_t notated32nds);
    static bool Execute(CMidiSystem* system, int32_t numerator, int32_t denominator, int32_t clocks,
                        int32_t notated32nds);
    bool Apply() override;
    std::unique_ptr<COperation> MakeInverse() const override;

private:
    TMidiPath m_system;
    int32_t m_values[4];
    int32_t m_previous[4] = {4, 4, 24, 8};
};
