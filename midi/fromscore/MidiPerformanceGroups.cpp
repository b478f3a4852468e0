/*
 * Turns performance marks of the score into altered MIDI notes and into generated controller and
 * tempo events. A group first gathers the MIDI partners of its score notes; Apply is then called
 * with a measure. Dynamics, accents, staccato and slurs change just the notes lying in that
 * measure, while accelerandos and fermatas write tempo events into the first track. A new event is
 * handed to a measure and then adopted by the group, which keeps at most a plain pointer to it and
 * has to clear that pointer when the event goes. The two functions at the end lead from a stem
 * mark to its group code and from the code to a group object.
 */
#include "midi/fromscore/MidiPerformanceGroups.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "midi/model/Midi.h"
#include "midi/events/MidiChannelEvents.h"
#include "midi/model/MidiMeasure.h"
#include "midi/events/MidiMetaEvents.h"
#include "midi/events/MidiNote.h"
#include "midi/fromscore/MidiOrnamentGroups.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/fromscore/ScoreLinkInternal.h"
#include "midi/fromscore/ScoreToMidi.h"
#include "score/containers/Measure.h"
#include "score/symbols/marks/ArpeggioChunk.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/DynamicsChunkData.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "score/symbols/spanners/TempoChunkData.h"

namespace {

constexpr int32_t kTempoType = CMidiMetaEvent::kTypeTempo;

// The first track's measure in the measure's system.
CMidiMeasure* FirstTrackMeasureOf(const CMidiMeasure* measure) {
    // A null measure gives null, so callers may pass the result of a failed lookup straight in.
    const CMidiSystem* system = measure != nullptr ? measure->GetSystem() : nullptr;
    return system != nullptr ? system->GetFirstTrackMeasure() : nullptr;
}

// The last tempo event of the track at or before the tick (before it without `inclusive`) that
// the filter does not skip; null when none.
CMidiTempo* FindTempoInForce(const CMidiTrack* track, int32_t tick, bool inclusive,
                             const std::function<bool(const CMidiTempo*)>& skip) {
    // The last match in track order wins, so of two tempo events on the same tick the later one
    // counts. Stopping at the first system past the tick relies on the track's measures being in
    // time order.
    if (track == nullptr) return nullptr;
    CMidiTempo* found = nullptr;
    for (int m = 0; m < track->GetMeasureCount(); ++m) {
        const CMidiMeasure* measure = track->GetMeasure(m);
        const CMidiSystem* system = measure->GetSystem();
        if (system != nullptr && system->GetStartTick() > tick) break;
        for (int i = 0; i < measure->GetEventCount(); ++i) {
            auto* tempo = dynamic_cast<CMidiTempo*>(measure->GetEvent(i));
            if (tempo == nullptr) continue;
            const int32_t at = tempo->GetAbsoluteTime();
            if (at > tick || (!inclusive && at == tick)) continue;
            if (skip && skip(tempo)) continue;
            found = tempo;
        }
    }
    return found;
}

int32_t TempoBpm(const CMidiTempo* tempo, const CMidi* root) {
    // Whole beats per minute, rounded down: 500000 microseconds give 120, 450000 give 133. Without
    // a usable tempo the root's quarter tempo stands in, and 120 without a root. Callers that must
    // restore a tempo exactly therefore keep its microseconds instead of going through this value.
    if (tempo == nullptr || tempo->GetTempo() <= 0) return root != nullptr ? root->GetQuarterTempo() : 120;
    return 60000000 / tempo->GetTempo();
}

// The guard avoids a division by zero; zero or less gives 500000, the same as 120 beats per
// minute.
int32_t ConvertTempo(int32_t bpm) { return bpm > 0 ? 60000000 / bpm : 500000; }

// Absolute tick of a vertical event through its measure's MIDI partner; false without one.
bool EventTick(const CVerticalEventChunk* event, int32_t& tick, int32_t& longest) {
    // On failure both outputs keep their old values. The tick is absolute, while longest is a
    // length in ticks that the caller adds to it to find where the event ends.
    const CMidiMeasure* measure = event != nullptr ? MidiMeasureOf(event->GetMeasure()) : nullptr;
    if (measure == nullptr || measure->GetSystem() == nullptr) return false;
    tick = ClampMidiTick(int64_t{measure->GetSystem()->GetStartTick()} + measure->ScoreUnitsToTicks(event->GetTime()));
    longest = measure->ScoreUnitsToTicks(event->GetLongestDuration(false));
    return true;
}

}  // namespace

// Velocity as modulation ---------------------------------------------------------------------------

CMidiVelocityAsMod::~CMidiVelocityAsMod() {
    // The control event sits in a track's measure, not in this object, so it has to be removed
    // explicitly when the group goes.
    DestroyControlEvent();
    m_chunk = nullptr;
}

void CMidiVelocityAsMod::DestroyControlEvent() {
    DestroyAllGenerated();
    m_control = nullptr;
}

void CMidiVelocityAsMod::SetChunk(CDurationChunk* chunk) {
    // A change of chunk drops the old event, but the notes are reloaded even for the same chunk,
    // so that heads added to or removed from the stem are picked up. A null chunk or one that is
    // not a stem leaves the group without notes, and the next Apply then removes any event.
    if (chunk != m_chunk) {
        DestroyControlEvent();
        m_chunk = chunk;
    }
    // Invalidation runs before the old notes go and again after the new ones are in, so that the
    // measures on both sides of the change are covered.
    InvalidateMeasures();
    RemoveAllNotes();
    if (auto* stem = dynamic_cast<CStemChunk*>(chunk)) {
        for (CNoteChunk* head = stem->GetFirstNote(); head != nullptr; head = stem->GetNextNote(head)) {
            if (CMidiNote* note = MidiPartnerOf(head)) AddNote(note);
        }
    }
    Refresh();
    InvalidateMeasures();
}

void CMidiVelocityAsMod::RemoveGeneratedEvent(CMidiTrackEvent* event) {
    // The pointer is cleared before the base class handles the removal, so that Apply cannot reuse
    // an event that has gone.
    if (event == m_control) m_control = nullptr;
    CMidiNoteGroup::RemoveGeneratedEvent(event);
}

void CMidiVelocityAsMod::Apply(CMidiMeasure* measure) {
    auto* stem = dynamic_cast<CStemChunk*>(m_chunk);
    CMidiMeasure* own = stem != nullptr ? MidiMeasureOf(stem->GetMeasure()) : nullptr;
    int32_t start = 0;
    int32_t duration = 0;
    // These cases remove the event whichever measure is passed in, whereas the event is created or
    // updated just for the stem's own measure. The test for an empty note list also protects the
    // division by the note count below.
    if (own == nullptr || own->GetSystem() == nullptr || own->GetTrack() == nullptr || GetNotes().empty() ||
        !GetDurationChunkTicks(*stem, start, duration)) {
        DestroyControlEvent();
        return;
    }
    if (measure != own) return;
    int64_t sum = 0;
    for (const CMidiNote* note : GetNotes()) sum += note->GetVelocity();
    const int64_t mean = sum / static_cast<int64_t>(GetNotes().size());
    // Two time bases are in use here: start counts from the system's start and goes into SetTimes,
    // while tick is absolute and goes into MoveEvent.
    const int32_t tick = ClampMidiTick(int64_t{own->GetSystem()->GetStartTick()} + start);
    if (m_control == nullptr) {
        CMidi* root = own->GetTrack()->GetRoot();
        auto made = std::make_unique<CMidiControlEvent>(root != nullptr ? root->NewObjectId() : 0);
        made->SetController(1);
        made->SetTimes(start, start);
        m_control = static_cast<CMidiControlEvent*>(own->AddEvent(std::move(made)));
        // Adoption makes this group the event's generator, so that DestroyAllGenerated can find it
        // later.
        AdoptGenerated(m_control);
    } else if (m_control->GetMeasure() != own || m_control->GetAbsoluteTime() != tick) {
        own->GetTrack()->MoveEvent(m_control, tick, true);
    }
    m_control->SetController(1);
    // Scales the 7-bit mean to a 14-bit controller value: a mean of 64 gives 64 * 16383 / 128 =
    // 8191, and 127 gives 16255.
    m_control->SetValue(static_cast<int32_t>(mean * 16383 / 128));
    m_control->SetInstrument(GetNotes().front()->GetInstrument());
}

// Accelerando --------------------------------------------------------------------------------------

void CMidiAccelerando::CollectMeasures(std::vector<CMidiMeasure*>& out) const {
    CMidiNoteGroup::CollectMeasures(out);
    if (out.empty()) return;
    // The ramp runs on through the systems between its notes, those without notes included.
    const CMidiSystem* from = out.front()->GetSystem();
    // Both ends are read before the loop, because it appends to the same vector and would change
    // what back() returns.
    const CMidiSystem* to = out.back()->GetSystem();
    for (const CMidiSystem* system = from; system != nullptr; system = system->GetNext()) {
        CMidiMeasure* first = system->GetFirstTrackMeasure();
        // The search keeps a measure from being listed twice, as would happen when the notes
        // themselves lie in the first track.
        if (first != nullptr && std::find(out.begin(), out.end(), first) == out.end()) out.push_back(first);
        if (system == to) break;
    }
}

void CMidiAccelerando::InvalidateMeasures() {
    std::vector<CMidiMeasure*> measures;
    CollectMeasures(measures);
    for (CMidiMeasure* measure : measures) measure->Invalidate(false);
}

void CMidiAccelerando::Apply(CMidiMeasure* measure) {
    auto* data = dynamic_cast<CTempoChunkData*>(GetScorePartner());
    if (data == nullptr) {
        // Once the tempo data is gone the events of all measures are removed, not just those of
        // the measure passed in.
        DestroyAllGenerated();
        return;
    }
    // Any track's measure leads to the first track's measure of the same system, so the ramp comes
    // out the same whichever measure triggers it.
    CMidiMeasure* m = FirstTrackMeasureOf(measure);
    if (m == nullptr || m->GetSystem() == nullptr) return;
    // From here every path runs on to EndGenerated, even when the span is unknown or empty. A
    // return in between would leave the reuse of earlier events half done.
    BeginGenerated(m);
    int32_t a = 0;
    int32_t b = 0;
    int32_t firstLongest = 0;
    int32_t longest = 0;
    const bool spanKnown = EventTick(data->GetFirstMemberEvent(), a, firstLongest) &&
                           EventTick(data->GetLastMemberEvent(), b, longest);
    // The ramp ends where the last event's longest duration ends, not at its onset: a last event
    // at 1440 lasting 480 puts b at 1920.
    b = ClampMidiTick(int64_t{b} + longest);
    if (spanKnown && a < b) {
        const CMidiTrack* firstTrack = m->GetTrack();
        CMidi* root = firstTrack != nullptr ? firstTrack->GetRoot() : nullptr;
        // The group's own events are skipped; otherwise a second run would take its earlier ramp
        // for the base tempo and the change would build up.
        CMidiTempo* base = FindTempoInForce(firstTrack, a, true,
                                            [this](const CMidiTempo* tempo) { return tempo->GetGeneratingGroup() == this; });
        if (base == nullptr && root != nullptr) base = root->GetDefaultTempo();
        const int64_t d = TempoBpm(base, root);
        // The base tempo is kept in microseconds for the end of the ramp, so that no rounding to
        // whole beats creeps in.
        const int32_t u = base != nullptr ? base->GetTempo() : ConvertTempo(static_cast<int32_t>(d));
        const int64_t begin = d * data->GetStartValue() / 100;
        const int64_t delta = d * data->GetEndValue() / 100 - begin;
        // The step is a tenth of the whole length, and span leaves one step out, so the end
        // percentage is reached one step before the end. For a = 0 and b = 1920, g is 192 and span
        // 1728. A span under 10 ticks gives a step of 0 and no events, which also keeps the loop
        // from running forever.
        const int64_t g = (int64_t{b} - a) / 10;
        const int64_t span = int64_t{b} - a - g;
        const int64_t s = m->GetSystem()->GetStartTick();
        const int64_t e = m->GetSystem()->GetEndTick();
        if (g > 0 && delta != 0 && span > 0) {
            // The ticks form one grid counted from a, so neighbouring systems continue each
            // other's steps. For a = 0, g = 192 and s = 1000 the first tick is 192 * (5 + 1) =
            // 1152. A tick exactly on the system's start is left out here, and o <= e admits one
            // on a system's end.
            int64_t o = a >= s ? a + g : a + g * ((s - a) / g + 1);
            CMidiTempo* last = nullptr;
            for (; o <= e && o <= b; o += g) {
                auto* tempo = static_cast<CMidiTempo*>(NextGeneratedEvent(CMidiTrackEvent::kStatusMeta, kTempoType));
                const int32_t relative = static_cast<int32_t>(o - s);
                if (tempo == nullptr) {
                    auto made = std::make_unique<CMidiTempo>(root != nullptr ? root->NewObjectId() : 0);
                    made->SetTimes(relative, relative);
                    tempo = static_cast<CMidiTempo*>(m->AddEvent(std::move(made)));
                    AdoptGenerated(tempo);
                } else {
                    tempo->SetTimes(relative, relative);
                    m->InsertEventSorted(tempo, nullptr);
                }
                // With a base of 120 going from 100 to 150 percent over 1920 ticks, begin is 120
                // and delta 60: tick 192 gives 126 and tick 1728 gives 180.
                tempo->SetBPM(static_cast<int32_t>(begin + (o - a) * delta / span));
                last = tempo;
            }
            // In the system where the ramp ends, the last event placed goes back to the base
            // tempo, so the music after it does not stay at the ramp's speed.
            if (last != nullptr && e >= b) last->SetTempo(u);
        }
    }
    EndGenerated();
}

// Fermata --------------------------------------------------------------------------------------------

CMidiFermata::~CMidiFermata() {
    DestroyTempoEvents();
    m_chunk = nullptr;
}

void CMidiFermata::DestroyTempoEvents() {
    DestroyAllGenerated();
    // Cleared together with the events, so that PlaceTempoEvent creates new ones instead of using
    // pointers to destroyed ones.
    m_start = nullptr;
    m_end = nullptr;
}

void CMidiFermata::SetChunk(CDurationChunk* chunk) {
    if (chunk != m_chunk) {
        DestroyTempoEvents();
        // CollectMeasures reads m_chunk, so the old measures have to be collected and unregistered
        // before the new chunk is stored.
        std::vector<CMidiMeasure*> old;
        CollectMeasures(old);
        for (CMidiMeasure* measure : old) RemoveMeasure(measure);
        m_chunk = chunk;
    }
    RemoveAllNotes();
    if (auto* stem = dynamic_cast<CStemChunk*>(chunk)) {
        for (CNoteChunk* head = stem->GetFirstNote(); head != nullptr; head = stem->GetNextNote(head)) {
            if (CMidiNote* note = MidiPartnerOf(head)) AddNote(note);
        }
    }
    // The measures are registered explicitly because a fermata may stand on a rest and then has no
    // notes to lead to them. Being listed in the first track's measure is also what lets Apply
    // find the other fermatas of the system.
    std::vector<CMidiMeasure*> measures;
    CollectMeasures(measures);
    for (CMidiMeasure* measure : measures) AddMeasure(measure);
    InvalidateMeasures();
}

void CMidiFermata::CollectMeasures(std::vector<CMidiMeasure*>& out) const {
    CMidiMeasure* own = m_chunk != nullptr ? MidiMeasureOf(m_chunk->GetMeasure()) : nullptr;
    if (own == nullptr) return;
    out.push_back(own);
    CMidiMeasure* first = FirstTrackMeasureOf(own);
    // In the first track both measures are the same one, which is then listed once.
    if (first != nullptr && first != own) out.push_back(first);
}

void CMidiFermata::RemoveGeneratedEvent(CMidiTrackEvent* event) {
    if (event == m_start) m_start = nullptr;
    if (event == m_end) m_end = nullptr;
    CMidiNoteGroup::RemoveGeneratedEvent(event);
}

int32_t CMidiFermata::GetStartTime() const {
    int32_t start = 0;
    int32_t duration = 0;
    const CMidiMeasure* own = m_chunk != nullptr ? MidiMeasureOf(m_chunk->GetMeasure()) : nullptr;
    // The tests run in this order because a null chunk also gives a null own, so the chunk is not
    // dereferenced. A fermata that cannot be placed reports tick 0.
    if (own == nullptr || own->GetSystem() == nullptr || !GetDurationChunkTicks(*m_chunk, start, duration)) return 0;
    return ClampMidiTick(int64_t{own->GetSystem()->GetStartTick()} + start);
}

CMidiTempo* CMidiFermata::PlaceTempoEvent(CMidiTempo*& own, CMidiTrack* firstTrack, int32_t tick,
                                          int32_t microseconds) {
    // Tries three ways in turn: keep the own event if it already stands on the tick, share another
    // group's event there, or create or move the own one. The field is passed by reference because
    // it may be cleared or filled here.
    if (own != nullptr && own->GetAbsoluteTime() == tick) {
        own->SetTempo(microseconds);
        return own;
    }
    // A tempo event another group generated at the tick serves both.
    if (CMidiTempo* shared = FindTempoInForce(firstTrack, tick, true, nullptr);
        shared != nullptr && shared->GetAbsoluteTime() == tick && shared->IsGenerated() &&
        shared->GetGeneratingGroup() != this) {
        // The own event is no longer needed once another one serves the tick. When one fermata
        // ends at 480 and the next starts there, the next overwrites the first one's end event
        // with its slowed tempo and its own start field stays null.
        if (own != nullptr) {
            CMidiTempo* doomed = own;
            own = nullptr;
            DestroyGenerated(doomed);
        }
        shared->SetTempo(microseconds);
        return shared;
    }
    if (own == nullptr || own->GetGeneratingGroup() != this) {
        CMidi* root = firstTrack->GetRoot();
        auto made = std::make_unique<CMidiTempo>(root != nullptr ? root->NewObjectId() : 0);
        CMidiSystem* system = firstTrack->GetPart() != nullptr ? firstTrack->GetPart()->FindSystemAt(tick, false) : nullptr;
        CMidiMeasure* measure = system != nullptr ? system->GetTrackMeasure(firstTrack) : nullptr;
        // Without a measure at the tick no event is placed; the event just made is freed on return
        // and own is left as it was.
        if (measure == nullptr) return nullptr;
        const int32_t relative = tick - system->GetStartTick();
        made->SetTimes(relative, relative);
        own = static_cast<CMidiTempo*>(measure->AddEvent(std::move(made)));
        AdoptGenerated(own);
    } else {
        firstTrack->MoveEvent(own, tick, true);
    }
    own->SetTempo(microseconds);
    return own;
}

void CMidiFermata::Apply(CMidiMeasure* measure) {
    int32_t start = 0;
    int32_t duration = 0;
    CMidiMeasure* own = m_chunk != nullptr ? MidiMeasureOf(m_chunk->GetMeasure()) : nullptr;
    const int32_t percent = m_chunk != nullptr ? m_chunk->GetFermataTempoPercent() : 0;
    CMidiMeasure* first = FirstTrackMeasureOf(own);
    // The percentage is read as a signed byte, so 200 counts as -56 and switches the fermata off.
    // Resetting m_slowed to 0 tells the other fermatas that this one holds nothing.
    if (m_chunk == nullptr || m_chunk->GetFermata() == 0 || static_cast<int8_t>(percent) <= 0 || own == nullptr ||
        first == nullptr || !GetDurationChunkTicks(*m_chunk, start, duration) || duration <= 0) {
        m_slowed = 0;
        DestroyTempoEvents();
        return;
    }
    // Acted on once per processing: from the chunk's own measure.
    if (measure != own && measure != first) return;
    CMidiTrack* firstTrack = first->GetTrack();
    CMidi* root = firstTrack->GetRoot();
    const int32_t s = first->GetSystem()->GetStartTick();
    const int32_t from = ClampMidiTick(int64_t{s} + start);
    const int32_t to = ClampMidiTick(int64_t{from} + duration);
    // The tempo events of fermatas are left out when looking for the underlying tempo. Otherwise a
    // second run at 50 percent would halve 60 to 30 instead of halving 120 to 60.
    auto skipFermatas = [](const CMidiTempo* tempo) {
        return tempo->IsGenerated() && dynamic_cast<CMidiFermata*>(tempo->GetGeneratingGroup()) != nullptr;
    };
    CMidiTempo* startTempo = FindTempoInForce(firstTrack, from, true, skipFermatas);
    if (startTempo == nullptr && root != nullptr) startTempo = root->GetDefaultTempo();
    // Looked up at the end tick, so a tempo change during the hold or right at its end is the one
    // resumed, not the tempo from before the fermata.
    CMidiTempo* endTempo = FindTempoInForce(firstTrack, to, true, skipFermatas);
    if (endTempo == nullptr) endTempo = startTempo;
    const int32_t startBpm = TempoBpm(startTempo, root);
    // Rounds to the nearest whole beat: 50 percent of 125 is 62.5 and becomes 63. The floor of 1
    // keeps an active fermata apart from the 0 of an inactive one and keeps ConvertTempo off its
    // fallback.
    m_slowed = std::max(1, static_cast<int32_t>(std::floor(static_cast<double>(static_cast<int8_t>(percent)) * startBpm / 100 + 0.5)));
    int32_t resume = endTempo != nullptr ? endTempo->GetTempo() : ConvertTempo(startBpm);
    // Another fermata still holding at the end keeps its slowed tempo.
    const int32_t endBpm = TempoBpm(endTempo, root);
    int32_t latestEnd = -1;
    for (CMidiNoteGroup* group : first->GetNoteGroups()) {
        auto* other = dynamic_cast<CMidiFermata*>(group);
        if (other == nullptr || other == this || other->m_chunk == nullptr) continue;
        int32_t os = 0;
        int32_t od = 0;
        if (!GetDurationChunkTicks(*other->m_chunk, os, od)) continue;
        const int32_t otherFrom = ClampMidiTick(int64_t{s} + os);
        const int32_t otherTo = ClampMidiTick(int64_t{otherFrom} + od);
        const int32_t g = other->m_slowed;
        // Counts fermatas that begin before this end and last beyond it; the one lasting longest
        // wins, provided it is slower than the tempo due here. If this one ends at 480 and another
        // holds 40 from 240 to 960, the tempo from 480 on is 60000000 / 40 = 1500000 microseconds.
        if (otherFrom < to && otherTo > to && otherTo > latestEnd && g > 0 && g < endBpm) {
            latestEnd = otherTo;
            resume = ConvertTempo(g);
        }
    }
    CMidiTempo* placedStart = PlaceTempoEvent(m_start, firstTrack, from, ConvertTempo(m_slowed));
    CMidiTempo* placedEnd = PlaceTempoEvent(m_end, firstTrack, to, resume);
    (void)placedStart;
    (void)placedEnd;
}

// Crescendo --------------------------------------------------------------------------------------------

void CMidiCrescendo::Apply(CMidiMeasure* measure) {
    auto* data = dynamic_cast<CDynamicsChunkData*>(GetScorePartner());
    if (data == nullptr || GetNotes().empty()) return;
    const int64_t vb = data->GetStartVelocity();
    const int64_t ve = data->GetEndVelocity();
    // Equal start and end velocities leave the notes as they are, instead of setting them all to
    // that value.
    if (vb == ve) return;
    // The ramp runs from the first note's onset to the last note's onset, so the last note gets
    // the full end velocity. This relies on the notes being in time order.
    const int64_t t0 = GetNotes().front()->GetAbsoluteTime();
    const int64_t t1 = GetNotes().back()->GetAbsoluteTime();
    for (CMidiNote* note : GetNotes()) {
        if (note->GetMeasure() != measure || !note->AcceptsNoteGroup(this)) continue;
        const int64_t t = note->GetAbsoluteTime();
        // From 40 to 100 over ticks 0 to 1920, a note at 480 gets 40 + 480 * 60 / 1920 = 55. If
        // all onsets coincide there is no span to divide by and the start velocity is used.
        const int64_t velocity = t1 - t0 < 1 ? vb : vb + (t - t0) * (ve - vb) / (t1 - t0);
        note->SetVelocities(static_cast<int32_t>(std::clamp<int64_t>(velocity, 0, 127)), note->GetOriginalVelocity(), true);
    }
}

// Accents ------------------------------------------------------------------------------------------------

void CMidiAccent::Apply(CMidiMeasure* measure) {
    auto* stem = dynamic_cast<CStemChunk*>(GetStem());
    if (stem == nullptr) return;
    // Sforzato and sforzando keep this fixed percentage; the two accents replace it with the
    // stem's own, and a negative value there means no accent.
    int increase = 30;
    if (GetCode() == kSoftAccent || GetCode() == kAccent) {
        increase = stem->GetArticulations().AccentVelocityPercent();
        if (increase < 0) return;
    }
    for (CNoteChunk* head = stem->GetFirstNote(); head != nullptr; head = stem->GetNextNote(head)) {
        CMidiNote* note = MidiPartnerOf(head);
        if (note == nullptr || note->GetMeasure() != measure) continue;
        // The increase is based on the score head's velocity, not on the MIDI note's current one,
        // so repeated runs do not add up: 80 becomes 104 each time, and 100 is capped at 127.
        const int64_t v = GetNoteChunkVelocity(*head);
        note->SetVelocities(static_cast<int32_t>(std::clamp<int64_t>(v + v * increase / 100, 0, 127)),
                            note->GetOriginalVelocity(), true);
    }
}

// Staccato and tenuto --------------------------------------------------------------------------------

bool CMidiStaccatoTenuto::RemoveNote(CMidiNote* note) {
    // The measure is read before the base class takes the note out, and the generated events there
    // go just if the note really belonged to the group.
    CMidiMeasure* measure = note != nullptr ? note->GetMeasure() : nullptr;
    const bool removed = CMidiArticulationGroup::RemoveNote(note);
    if (removed && measure != nullptr) DestroyGeneratedIn(measure);
    return removed;
}

void CMidiStaccatoTenuto::Apply(CMidiMeasure* measure) {
    auto* stem = dynamic_cast<CStemChunk*>(GetStem());
    if (stem == nullptr) return;
    const int percent = m_staccato ? stem->GetArticulations().StaccatoLengthPercent()
                                   : stem->GetArticulations().TenutoLengthPercent();
    if (percent < 0) return;
    for (CMidiNote* note : GetNotes()) {
        // In a tie chain just the last note is changed, since that is where the sound ends; the
        // percentage applies to that piece alone.
        if (note->GetMeasure() != measure || note->GetTieNext() != nullptr) continue;
        const int64_t d = note->GetDuration();
        // At 50 percent a staccato note of 480 becomes 240, and at 20 percent a tenuto note of 480
        // becomes 576. A length of at least 1 keeps a very short staccato from vanishing.
        int64_t length = std::max<int64_t>(1, m_staccato ? d * percent / 100 : d + d * percent / 100);
        const CMidiTrack* track = measure->GetTrack();
        // In the track's last measure there is no following measure to carry a lengthened note, so
        // it is cut at the measure's end.
        if (track != nullptr && track->GetLastMeasure() == measure) {
            length = std::min<int64_t>(length, int64_t{measure->GetLength()} - note->GetTime());
        }
        if (length <= 0) continue;
        SetGroupNoteDuration(note, static_cast<int32_t>(length));
        RecordTiePieces(note);
    }
    SortGenerated();
}

// Slur -------------------------------------------------------------------------------------------------

bool CMidiSlur::RemoveNote(CMidiNote* note) {
    CMidiMeasure* measure = note != nullptr ? note->GetMeasure() : nullptr;
    const bool removed = CMidiNoteGroup::RemoveNote(note);
    if (removed && measure != nullptr) DestroyGeneratedIn(measure);
    return removed;
}

int32_t CMidiSlur::GetLatestEnd() const {
    // Summed in 64 bits and clamped at the end, so that late notes with long durations cannot
    // overflow. Tied notes count with the length of their chain.
    int64_t latest = INT32_MIN;
    for (CMidiNote* note : GetNotes()) {
        latest = std::max<int64_t>(latest, int64_t{note->GetAbsoluteTime()} + note->GetTiedDuration(0));
    }
    return ClampMidiTick(latest);
}

void CMidiSlur::Apply(CMidiMeasure* measure) {
    auto* data = dynamic_cast<CSlurChunkData*>(GetScorePartner());
    const int32_t legato = data != nullptr ? data->GetExtendPercent() : 0;
    const bool noLegato = data == nullptr || data->IsExtendOff();
    // Taken once before the loop, because the loop lengthens notes and would otherwise push its
    // own limit outwards.
    const int64_t latest = GetLatestEnd();
    // Works on a copy, so that changes to the group's note list during the loop cannot upset the
    // iteration.
    const std::vector<CMidiNote*> notes = GetNotes();
    for (CMidiNote* note : notes) {
        if (note->GetMeasure() != measure || note->GetTieNext() != nullptr) continue;
        int64_t e = note->GetDuration();
        if (!noLegato) e += e * legato / 100;
        const int64_t start = note->GetAbsoluteTime();
        // With a latest end of 1920 and 20 percent, a note of 480 at tick 0 grows to 576, while
        // one at 1440 is held to its 480.
        if (start + e > latest) e = latest - start;
        if (e <= 0) continue;
        SetGroupNoteDuration(note, static_cast<int32_t>(e));
        RecordTiePieces(note);
    }
    SortGenerated();
}

// Arpeggio ---------------------------------------------------------------------------------------------

void CMidiArpeggio::RefreshFromScorePartner() {
    auto* arpeggio = dynamic_cast<CArpeggioChunk*>(GetScorePartner());
    const CVerticalEventChunk* event = arpeggio != nullptr ? arpeggio->GetVerticalEvent() : nullptr;
    // Queued once for the notes about to be dropped and again below for the new ones. Without a
    // vertical event the group ends up empty.
    InvalidateMeasures();
    RemoveAllNotes();
    if (event != nullptr) {
        for (const CDurationChunk* voice = event->NextVoiceChunk(nullptr); voice != nullptr;
             voice = event->NextVoiceChunk(voice)) {
            // The chord is gathered across all voices of the event, and heads outside the
            // arpeggio's range are left where they are.
            for (CNoteChunk* head = voice->GetFirstNote(); head != nullptr; head = voice->GetNextNote(head)) {
                if (!head->IsInRange()) continue;
                if (CMidiNote* note = MidiPartnerOf(head)) AddNote(note);
            }
        }
    }
    Refresh();
    InvalidateMeasures();
}

void CMidiArpeggio::Apply(CMidiMeasure* measure) {
    auto* arpeggio = dynamic_cast<CArpeggioChunk*>(GetScorePartner());
    // The topmost arpeggio of a chain acts for all.
    if (arpeggio == nullptr || arpeggio->GetPartnerAbove() != nullptr) return;
    std::vector<CMidiNote*> notes;
    for (CArpeggioChunk* link = arpeggio; link != nullptr; link = link->GetPartnerBelow()) {
        if (auto* group = dynamic_cast<CMidiArpeggio*>(link->GetMidiGroup())) {
            notes.insert(notes.end(), group->GetNotes().begin(), group->GetNotes().end());
        }
        // Ends the walk if the chain leads back to its first arpeggio, which would otherwise loop
        // forever.
        if (link->GetPartnerBelow() == arpeggio) break;
    }
    if (notes.empty()) return;
    const int64_t t = notes.front()->GetAbsoluteTime();
    int64_t chordEnd = INT64_MAX;
    for (CMidiNote* note : notes) {
        // The notes must all start together; with differing onsets nothing is moved.
        if (note->GetAbsoluteTime() != t) return;
        chordEnd = std::min<int64_t>(chordEnd, t + note->GetTiedDuration(0));
    }
    // The spread is a fraction in 128ths of the chord's length up to its earliest ending note: a
    // chord lasting 1920 with a spread of 64 is rolled over 960 ticks.
    const int64_t spread = (chordEnd - t) * arpeggio->GetSpread() / 128;
    std::stable_sort(notes.begin(), notes.end(), [](const CMidiNote* a, const CMidiNote* b) {
        return a->GetPitch() < b->GetPitch();
    });
    if (arpeggio->GetArrow() == CArpeggioChunk::kArrowDown) std::reverse(notes.begin(), notes.end());
    // The list is sorted by pitch, so equal pitches at both ends mean a single pitch throughout,
    // which leaves nothing to spread.
    if (notes.front()->GetPitch() == notes.back()->GetPitch() || spread <= 0) return;
    int distinct = 1;
    // Equal pitches are neighbours after the sort, so counting the changes counts the different
    // pitches. Unisons between voices then share one onset.
    for (size_t i = 1; i < notes.size(); ++i) distinct += notes[i]->GetPitch() != notes[i - 1]->GetPitch() ? 1 : 0;
    // Pitches 60, 64 and 67 over 960 ticks give a step of 320 and onsets at 0, 320 and 640; a
    // downward arrow starts with 67 instead.
    const double step = static_cast<double>(spread) / distinct;
    double at = static_cast<double>(t);
    for (size_t i = 0; i < notes.size(); ++i) {
        CMidiNote* note = notes[i];
        // The position advances before the skips below, so a note that cannot be moved still takes
        // up its place in the roll. It stays fractional and is rounded per note, so rounding
        // errors do not add up.
        if (i > 0 && note->GetPitch() != notes[i - 1]->GetPitch()) at += step;
        if (note->GetTiePrevious() != nullptr || !note->AcceptsNoteGroup(this)) continue;
        const int64_t start = static_cast<int64_t>(std::floor(at + 0.5));
        // The end stays, a tie chain with it.
        const int64_t end = int64_t{note->GetAbsoluteTime()} + note->GetTiedDuration(0);
        if (end - start <= 0) continue;
        MoveGroupNote(note, ClampMidiTick(start), ClampMidiTick(end - start));
    }
}

// Stem marks ---------------------------------------------------------------------------------------------

int32_t ArticulationGroupCode(CArticulationSet::MidiGroup kind) {
    // Maps between two separate enumerations whose members share names; a value outside the cases
    // falls through to -1.
    switch (kind) {
        case CArticulationSet::MidiGroup::kAccent:
            return CMidiNoteGroup::kAccent;
        case CArticulationSet::MidiGroup::kSoftAccent:
            return CMidiNoteGroup::kSoftAccent;
        case CArticulationSet::MidiGroup::kSforzato:
            return CMidiNoteGroup::kSforzato;
        case CArticulationSet::MidiGroup::kSforzando:
            return CMidiNoteGroup::kSforzando;
        case CArticulationSet::MidiGroup::kStaccato:
            return CMidiNoteGroup::kStaccato;
        case CArticulationSet::MidiGroup::kTenuto:
            return CMidiNoteGroup::kTenuto;
        case CArticulationSet::MidiGroup::kMordent:
            return CMidiNoteGroup::kMordent;
        case CArticulationSet::MidiGroup::kInvertedMordent:
            return CMidiNoteGroup::kInvertedMordent;
        case CArticulationSet::MidiGroup::kTremolo:
            return CMidiNoteGroup::kTremolo;
        case CArticulationSet::MidiGroup::kTurn:
            return CMidiNoteGroup::kTurn;
    }
    return -1;
}

std::unique_ptr<CMidiNoteGroup> CreateArticulationGroup(int32_t code) {
    // Sforzato, sforzando and both accents share one class and get the code passed on, because its
    // Apply picks the percentage by it. The paired marks hand over a flag instead. A code outside
    // the cases gives null, which the caller has to expect.
    switch (code) {
        case CMidiNoteGroup::kSforzato:
        case CMidiNoteGroup::kSforzando:
        case CMidiNoteGroup::kSoftAccent:
        case CMidiNoteGroup::kAccent:
            return std::make_unique<CMidiAccent>(-1, code);
        case CMidiNoteGroup::kStaccato:
        case CMidiNoteGroup::kTenuto:
            return std::make_unique<CMidiStaccatoTenuto>(-1, code == CMidiNoteGroup::kStaccato);
        case CMidiNoteGroup::kMordent:
        case CMidiNoteGroup::kInvertedMordent:
            return std::make_unique<CMidiMordent>(-1, code == CMidiNoteGroup::kInvertedMordent);
        case CMidiNoteGroup::kTremolo:
            return std::make_unique<CMidiTremolo>(-1);
        case CMidiNoteGroup::kTurn:
            return std::make_unique<CMidiTurn>(-1);
        default:
            return nullptr;
    }
}
