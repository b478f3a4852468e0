#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "midi/fromscore/MidiNoteGroup.h"
#include "score/symbols/notes/ArticulationSet.h"

class CMidiControlEvent;
class CMidiTempo;
class CMidiTrack;

// Velocity as modulation: a stem's notes also send their mean performed velocity as a
// modulation controller (1) at the stem's start, on the instrument of its first note.
class CMidiVelocityAsMod : public CMidiNoteGroup {
public:
    explicit CMidiVelocityAsMod(int32_t id) : CMidiNoteGroup(id, kVelocityAsMod) {}
    ~CMidiVelocityAsMod() override;
    CDurationChunk* GetChunk() const { return m_chunk; }
    // Follows the chunk: the controller event goes when the chunk changes; the notes are reloaded.
    void SetChunk(CDurationChunk* chunk);
    CMidiControlEvent* GetControlEvent() const { return m_control; }
    void RemoveGeneratedEvent(CMidiTrackEvent* event) override;
    void Apply(CMidiMeasure* measure) override;

private:
    void DestroyControlEvent();

    CDurationChunk* m_chunk = nullptr;
    CMidiControlEvent* m_control = nullptr;
};

// Tempo ramp of an accelerando or ritardando: tempo events every tenth of its span in the
// first track, from the begin to the end percentage of the tempo in force at its start.
class CMidiAccelerando : public CMidiNoteGroup {
public:
    explicit CMidiAccelerando(int32_t id) : CMidiNoteGroup(id, kAccelerando) {}
    // The notes' measures and the first track's measures of the systems from the first note's to
    // the last note's.
    void CollectMeasures(std::vector<CMidiMeasure*>& out) const override;
    // Queues every collected measure.
    void InvalidateMeasures() override;
    void Apply(CMidiMeasure* measure) override;
};

// A fermata on a rest or stem: the first track slows to the chunk's tempo percentage over the
// chunk's span, through a start and an end tempo event.
class CMidiFermata : public CMidiNoteGroup {
public:
    explicit CMidiFermata(int32_t id) : CMidiNoteGroup(id, kFermata) {}
    ~CMidiFermata() override;
    CDurationChunk* GetChunk() const { return m_chunk; }
    // Follows the chunk: registers with its measure and the first track's measure, reloads notes.
    void SetChunk(CDurationChunk* chunk);
    void CollectMeasures(std::vector<CMidiMeasure*>& out) const override;
    void RemoveGeneratedEvent(CMidiTrackEvent* event) override;
    void Apply(CMidiMeasure* measure) override;
    void OnMeasureChanged(CMidiMeasure* measure) override { InvalidateMeasures(); }
    int32_t GetStartTime() const override;
    // The slowed tempo the fermata applies (0 when it does not apply).
    int32_t GetSlowedTempo() const { return m_slowed; }
    CMidiTempo* GetStartEvent() const { return m_start; }
    CMidiTempo* GetEndEvent() const { return m_end; }

private:
    CMidiTempo* PlaceTempoEvent(CMidiTempo*& own, CMidiTrack* firstTrack, int32_t tick, int32_t microseconds);
    void DestroyTempoEvents();

    CDurationChunk* m_chunk = nullptr;
    CMidiTempo* m_start = nullptr;
    CMidiTempo* m_end = nullptr;
    int32_t m_slowed = 0;
};

// Velocity ramp of a crescendo or hairpin over its notes.
class CMidiCrescendo : public CMidiNoteGroup {
public:
    explicit CMidiCrescendo(int32_t id) : CMidiNoteGroup(id, kCrescendo) {}
    void Apply(CMidiMeasure* measure) override;
};

// Sforzato, sforzando (30 %), soft accent and accent (the stem's accent percentage).
class CMidiAccent : public CMidiArticulationGroup {
public:
    CMidiAccent(int32_t id, int32_t code) : CMidiArticulationGroup(id, code) {}
    void Apply(CMidiMeasure* measure) override;
};

// Staccato shortens, tenuto lengthens the stem's notes by the stem's percentage.
class CMidiStaccatoTenuto : public CMidiArticulationGroup {
public:
    CMidiStaccatoTenuto(int32_t id, bool staccato)
        : CMidiArticulationGroup(id, staccato ? kStaccato : kTenuto), m_staccato(staccato) {}
    bool IsStaccato() const { return m_staccato; }
    bool RemoveNote(CMidiNote* note) override;
    void Apply(CMidiMeasure* measure) override;

private:
    bool m_staccato;
};

// Legato: the slur's notes are lengthened by its percentage, never past its latest end.
class CMidiSlur : public CMidiNoteGroup {
public:
    explicit CMidiSlur(int32_t id) : CMidiNoteGroup(id, kSlur) {}
    bool RemoveNote(CMidiNote* note) override;
    void Apply(CMidiMeasure* measure) override;
    int32_t GetLatestEnd() const;
};

// Spreads the chord of an arpeggio chain over its onsets, from the top staff's arpeggio.
class CMidiArpeggio : public CMidiNoteGroup {
public:
    explicit CMidiArpeggio(int32_t id) : CMidiNoteGroup(id, kArpeggio) {}
    // Takes the MIDI notes of the arpeggio's chord.
    void RefreshFromScorePartner() override;
    void OnMeasureChanged(CMidiMeasure* measure) override { InvalidateMeasures(); }
    void Apply(CMidiMeasure* measure) override;
};

// The group code of a stem mark's group, and a new group of that code (object id -1).
int32_t ArticulationGroupCode(CArticulationSet::MidiGroup kind);
std::unique_ptr<CMidiNoteGroup> CreateArticulationGroup(int32_t code);
