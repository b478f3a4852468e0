#pragma once

#include <cstdint>

#include "midi/fromscore/MidiNoteGroup.h"

// The ornaments: each shortens the note it ornaments and adds generated notes after it in the same
// track, chained behind it by split links; the notes are reused from one realisation to the next.

// A slide through every semitone from the start note to the end note.
class CMidiGlissando : public CMidiNoteGroup {
public:
    explicit CMidiGlissando(int32_t id) : CMidiNoteGroup(id, kGlissando) {}
    bool RemoveNote(CMidiNote* note) override;
    void OnMeasureChanged(CMidiMeasure* measure) override { InvalidateMeasures(); }
    void Apply(CMidiMeasure* measure) override;
};

// Alternation of the note and the step above at the trill's rate (notes per quarter).
class CMidiTrill : public CMidiNoteGroup {
public:
    explicit CMidiTrill(int32_t id) : CMidiNoteGroup(id, kTrill) {}
    void Apply(CMidiMeasure* measure) override;
};

// Note, neighbour (above, or below with the lower flag), note: an eighth, an eighth, the rest.
class CMidiMordent : public CMidiArticulationGroup {
public:
    CMidiMordent(int32_t id, bool lower) : CMidiArticulationGroup(id, lower ? kInvertedMordent : kMordent), m_lower(lower) {}
    bool IsLower() const { return m_lower; }
    void Apply(CMidiMeasure* measure) override;

private:
    bool m_lower;
};

// Repetitions of the stem's note, a quarter divided by 2 to the power of the strokes.
class CMidiTremolo : public CMidiArticulationGroup {
public:
    explicit CMidiTremolo(int32_t id) : CMidiArticulationGroup(id, kTremolo) {}
    void Apply(CMidiMeasure* measure) override;
};

// Alternation of two notes over their joined span.
class CMidiAltTremolo : public CMidiNoteGroup {
public:
    explicit CMidiAltTremolo(int32_t id) : CMidiNoteGroup(id, kAltTremolo) {}
    bool RemoveNote(CMidiNote* note) override;
    void OnMeasureChanged(CMidiMeasure* measure) override { InvalidateMeasures(); }
    void Apply(CMidiMeasure* measure) override;
};

// Note, lower neighbour, note, upper neighbour, note: five fifths of the note.
class CMidiTurn : public CMidiArticulationGroup {
public:
    explicit CMidiTurn(int32_t id) : CMidiArticulationGroup(id, kTurn) {}
    void Apply(CMidiMeasure* measure) override;
};

// The pitch one staff step above (+1) or below (-1) a notehead with the accidental (0: the one in
// force there); the note's own pitch for a head it cannot place.
int32_t NeighbourPitch(const CMidiNote& note, int32_t direction, uint8_t accidental);
