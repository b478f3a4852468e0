/*
 * Small builders for MIDI models in tests: one call makes a part with its tracks and systems, and
 * the Add helpers each put an event into one of its measures. Each of them gives a new event its
 * tick, moves it into the measure through AddEvent and returns the pointer AddEvent gives back, so
 * the caller holds a borrowed pointer. EventsOf reads a measure's events back in list order for
 * the checks.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "midi/model/Midi.h"
#include "midi/events/MidiChannelEvents.h"
#include "midi/model/MidiMeasure.h"
#include "midi/events/MidiMetaEvents.h"
#include "midi/events/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"

namespace qvtest {

// A plain part appended to the root: the fixed track and `tracks` more, and `systems` systems
// of 4/4 with a measure of every track.
inline CMidiPart* MakePlainPart(CMidi& root, int tracks, int systems) {
    CMidiPart* part = root.CreatePart(root.GetPartCount());
    // All tracks go in before the first system, so every system is appended to a part that already
    // has its full set.
    for (int t = 0; t < tracks; ++t) part->AppendTrack(std::make_unique<CMidiTrack>(root.NewObjectId(), part, false));
    for (int s = 0; s < systems; ++s) part->AppendSystem(true);
    return part;
}

// Events placed at a tick of a measure (ticks of the measure's system).
inline CMidiControlEvent* AddControl(CMidiMeasure* measure, int32_t tick, int32_t controller, int32_t value,
                                     CMidiInstrument* instrument = nullptr, int32_t id = -1) {
    auto event = std::make_unique<CMidiControlEvent>(id);
    event->SetController(controller);
    event->SetValue(value);
    event->SetTimes(tick, tick);
    auto* placed = static_cast<CMidiControlEvent*>(measure->AddEvent(std::move(event)));
    // The local pointer is null after the move, so the instrument is set through the placed event,
    // once it is in the measure.
    placed->SetInstrument(instrument);
    return placed;
}

inline CMidiProgramChange* AddProgram(CMidiMeasure* measure, int32_t tick, int32_t id = -1) {
    auto event = std::make_unique<CMidiProgramChange>(id);
    event->SetTimes(tick, tick);
    return static_cast<CMidiProgramChange*>(measure->AddEvent(std::move(event)));
}

// A note with its note-off.
inline CMidiNote* AddNote(CMidiMeasure* measure, int32_t tick, int32_t duration, int32_t pitch,
                          CMidiInstrument* instrument = nullptr, int32_t id = -1) {
    auto note = std::make_unique<CMidiNote>(id);
    note->SetTimes(tick, tick);
    note->SetDurations(duration, duration);
    note->SetPitch(pitch);
    // The note-off keeps a plain pointer to its note, so it has to be made before the note is
    // moved away on the next line.
    auto end = std::make_unique<CMidiDurationEndEvent>(-1, note.get());
    auto* placed = static_cast<CMidiNote*>(measure->AddEvent(std::move(note)));
    measure->AddEvent(std::move(end));
    placed->SetInstrument(instrument);
    return placed;
}

// TEvent must be constructible from an id alone. The cast is unchecked and relies on AddEvent
// returning the event it was given.
template <class TEvent>
TEvent* AddMeta(CMidiMeasure* measure, int32_t tick, int32_t id = -1) {
    auto event = std::make_unique<TEvent>(id);
    event->SetTimes(tick, tick);
    return static_cast<TEvent*>(measure->AddEvent(std::move(event)));
}

// A meta event of a class that takes its meta type.
template <class TEvent>
TEvent* AddMetaOfType(CMidiMeasure* measure, int32_t tick, int32_t id, int32_t type) {
    auto event = std::make_unique<TEvent>(id, type);
    event->SetTimes(tick, tick);
    return static_cast<TEvent*>(measure->AddEvent(std::move(event)));
}

// The pointers are borrowed from the measure and hold only while it keeps those events.
inline std::vector<const CMidiTrackEvent*> EventsOf(const CMidiMeasure* measure) {
    std::vector<const CMidiTrackEvent*> events;
    for (int i = 0; i < measure->GetEventCount(); ++i) events.push_back(measure->GetEvent(i));
    return events;
}

}  // namespace qvtest
