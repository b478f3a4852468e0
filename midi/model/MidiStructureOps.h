#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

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

class COpMidiSystemIns;
class COpMidiSystemDel;
class COpMidiTrackIns;
class COpMidiTrackDel;
class COpMidiMeasureIns;
class COpMidiMeasureDel;

// The levels of the model that the insertion and deletion atoms below make and remove: where the
// level's id stands in a path, how an object is found, what re-making it needs (TData), and the
// insertion and deletion themselves.
struct TMidiSystemLevel {
    using TObject = CMidiSystem;
    using TData = int32_t;  // the system index
    using TInsert = COpMidiSystemIns;
    using TDelete = COpMidiSystemDel;
    static int32_t& IdOf(TMidiPath& path) { return path.system; }
    static CMidiSystem* Find(const TMidiPath& path) { return path.FindSystem(); }
    static TData Keep(const CMidiSystem& system);
    static bool Insert(const TMidiPath& part, int32_t id, const TData& index);
    static bool Delete(CMidiSystem* system);
};

struct TMidiTrackData {
    int32_t index = -1;
    std::string name;
};

struct TMidiTrackLevel {
    using TObject = CMidiTrack;
    using TData = TMidiTrackData;
    using TInsert = COpMidiTrackIns;
    using TDelete = COpMidiTrackDel;
    static int32_t& IdOf(TMidiPath& path) { return path.track; }
    static CMidiTrack* Find(const TMidiPath& path) { return path.FindTrack(); }
    static TData Keep(const CMidiTrack& track);
    static bool Insert(const TMidiPath& part, int32_t id, const TData& data);
    static bool Delete(CMidiTrack* track);
};

struct TMidiMeasureLevel {
    using TObject = CMidiMeasure;
    struct TData {};
    using TInsert = COpMidiMeasureIns;
    using TDelete = COpMidiMeasureDel;
    static int32_t& IdOf(TMidiPath& path) { return path.measure; }
    static CMidiMeasure* Find(const TMidiPath& path) { return path.FindMeasure(); }
    static TData Keep(const CMidiMeasure&) { return {}; }
    // The path holds the track and the system.
    static bool Insert(const TMidiPath& trackAndSystem, int32_t id, const TData&);
    static bool Delete(CMidiMeasure* measure);
};

// Makes an object of the level with the id under the parent path; the inverse deletes it.
template <class TLevel>
class TMidiInsertOp : public CMidiStructureOperation {
public:
    using TData = typename TLevel::TData;
    TMidiInsertOp(const TMidiPath& parent, int32_t id, TData data)
        : m_parent(parent), m_id(id), m_data(std::move(data)) {}
    bool Apply() override { return TLevel::Insert(m_parent, m_id, m_data); }
    std::unique_ptr<COperation> MakeInverse() const override {
        TMidiPath path = m_parent;
        TLevel::IdOf(path) = m_id;
        return std::make_unique<typename TLevel::TDelete>(path);
    }

private:
    TMidiPath m_parent;
    int32_t m_id;
    TData m_data;
};

// Removes the object of the path, keeping what the inverse needs to make it again under its id.
template <class TLevel>
class TMidiDeleteOp : public CMidiStructureOperation {
public:
    explicit TMidiDeleteOp(const TMidiPath& path) : m_path(path) {}
    bool Apply() override {
        typename TLevel::TObject* object = TLevel::Find(m_path);
        if (object == nullptr) return false;
        m_data = TLevel::Keep(*object);
        return TLevel::Delete(object);
    }
    std::unique_ptr<COperation> MakeInverse() const override {
        TMidiPath parent = m_path;
        const int32_t id = TLevel::IdOf(parent);
        TLevel::IdOf(parent) = -1;
        return std::make_unique<typename TLevel::TInsert>(parent, id, m_data);
    }

private:
    TMidiPath m_path;
    typename TLevel::TData m_data{};
};

// A system with the id at the index of the part (the part's plain measures are not made here).
class COpMidiSystemIns : public TMidiInsertOp<TMidiSystemLevel> {
public:
    COpMidiSystemIns(CMidiPart* part, int32_t id, int32_t index);
    COpMidiSystemIns(const TMidiPath& part, int32_t id, int32_t index) : TMidiInsertOp(part, id, index) {}
    static bool Execute(CMidiPart* part, int32_t id, int32_t index);
};

// Takes the system out of its part and deletes it.
class COpMidiSystemDel : public TMidiDeleteOp<TMidiSystemLevel> {
public:
    explicit COpMidiSystemDel(CMidiSystem* system);
    explicit COpMidiSystemDel(const TMidiPath& system) : TMidiDeleteOp(system) {}
    static bool Execute(CMidiSystem* system);
};

// A track with the id and name at the index of the part.
class COpMidiTrackIns : public TMidiInsertOp<TMidiTrackLevel> {
public:
    COpMidiTrackIns(CMidiPart* part, int32_t id, int32_t index, const std::string& name);
    COpMidiTrackIns(const TMidiPath& part, int32_t id, int32_t index, std::string name)
        : TMidiInsertOp(part, id, TMidiTrackData{index, std::move(name)}) {}
    COpMidiTrackIns(const TMidiPath& part, int32_t id, TMidiTrackData data) : TMidiInsertOp(part, id, std::move(data)) {}
    static bool Execute(CMidiPart* part, int32_t id, int32_t index, const std::string& name);
};

// Takes the track out of its part and deletes it.
class COpMidiTrackDel : public TMidiDeleteOp<TMidiTrackLevel> {
public:
    explicit COpMidiTrackDel(CMidiTrack* track);
    explicit COpMidiTrackDel(const TMidiPath& track) : TMidiDeleteOp(track) {}
    static bool Execute(CMidiTrack* track);
};

// A measure with the id for the track in the system.
class COpMidiMeasureIns : public TMidiInsertOp<TMidiMeasureLevel> {
public:
    COpMidiMeasureIns(CMidiTrack* track, CMidiSystem* system, int32_t id);
    COpMidiMeasureIns(const TMidiPath& trackAndSystem, int32_t id) : TMidiInsertOp(trackAndSystem, id, {}) {}
    COpMidiMeasureIns(const TMidiPath& trackAndSystem, int32_t id, TData) : TMidiInsertOp(trackAndSystem, id, {}) {}
    static bool Execute(CMidiTrack* track, CMidiSystem* system, int32_t id);
};

// Takes the measure out of its track and deletes it with its events.
class COpMidiMeasureDel : public TMidiDeleteOp<TMidiMeasureLevel> {
public:
    explicit COpMidiMeasureDel(CMidiMeasure* measure);
    explicit COpMidiMeasureDel(const TMidiPath& measure) : TMidiDeleteOp(measure) {}
    static bool Execute(CMidiMeasure* measure);
};

// The name of a track that no staff names: its own name and the text of its first track-name
// event (when it has one); the inverse gives both back.
class COpMidiTrackNameChg : public CMidiStructureOperation {
public:
    COpMidiTrackNameChg(CMidiTrack* track, std::string name);
    bool Apply() override;
    std::unique_ptr<COperation> MakeInverse() const override;

private:
    COpMidiTrackNameChg(const TMidiPath& track, std::string name) : m_track(track), m_name(std::move(name)) {}

    TMidiPath m_track;
    std::string m_name;
    std::string m_previous;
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
