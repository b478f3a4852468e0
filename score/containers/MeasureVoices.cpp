// Voices and time in a measure: start times of the vertical events, grace placement, the rhythm
// check, conversions between times and positions, rhythmic chunks created at a time, and the
// arrangement, joining, splitting and merging of the vertical events.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "edit/PropertiesOwner.h"
#include "edit/UndoTransaction.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/notes/DurationChunk.h"
#include "platform/core/EnfVersion.h"
#include "score/containers/Measure.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/containers/Score.h"
#include "score/containers/ScoreMidiSync.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "edit/ProgramProperties.h"
#include "score/settings/PreferenceIds.h"
#include "score/symbols/base/ChunkCodes.h"
#include "score/symbols/base/RecordTags.h"

namespace {

// Length a long rest may take in a column without time signature.
constexpr uint32_t kUnboundedLength = 0x7FFFFFFF;
// Start time of a grace event that has no place yet. Both placement passes skip a grace event
// whose time differs from this, so the pass that places it first settles it.
constexpr int32_t kUnplaced = -1;
// The grace placement that puts grace notes before the beat first; any other places them on it.
constexpr int32_t kGraceBeforeTheBeat = 1;
// Voice totals within this many ticks of the expected length count as filling the measure.
constexpr int64_t kRhythmTolerance = 4;

// The codes rise as durations get shorter: whole is 2 and half is 3, so the test "at most
// kCodeHalf" takes in wholes, halves and anything longer.
constexpr int32_t kCodeWhole = 2;
// Pitch word a new head is created with before it takes the requested pitch.
constexpr int32_t kNewNotePitch = 0x88000;
// Duration bits of a whole rest (bit 9).
constexpr uint32_t kWholeRestBits = 512;
constexpr int32_t kCodeHalf = 3;

bool IsRest(const CDurationChunk* c) { return c->GetTag() == kRestTag; }
// Breve, whole and half rests: they advance their own voice and do not start a sounding event.
bool IsLongRest(const CDurationChunk* c) { return IsRest(c) && c->GetDurationCode() <= kCodeHalf; }
// Tick sums below are done in uint32_t, where passing the range wraps by definition instead of
// being undefined as in int32_t; results are cast back when stored. A time of -1 read this way
// becomes 0xFFFFFFFF.
uint32_t Full(const CDurationChunk* c) { return static_cast<uint32_t>(c->GetDuration(true)); }
uint32_t Plain(const CDurationChunk* c) { return static_cast<uint32_t>(c->GetDuration(false)); }
uint32_t TimeOf(const CVerticalEventChunk* e) { return static_cast<uint32_t>(e->GetTime()); }

// Returns a snapshot in list order, so callers may add or remove chunks while they walk it. The
// pointers are not owned: a caller whose loop can delete events has to check that an event is
// still in the list before it touches it.
std::vector<CVerticalEventChunk*> VerticalEvents(const CMeasure::TChunks& chunks, bool nonGraceOnly) {
    std::vector<CVerticalEventChunk*> events;
    for (CMeasureChunk* chunk : chunks) {
        if (chunk == nullptr || chunk->GetTag() != kVerticalEventTag) continue;
        auto* event = dynamic_cast<CVerticalEventChunk*>(chunk);
        if (event && (!nonGraceOnly || !event->IsGrace())) events.push_back(event);
    }
    return events;
}

IPropertiesOwner* DocumentOf(const CMeasure& measure) {
    const CScore* score = measure.GetScore();
    return score ? score->GetDocument() : nullptr;
}

// One measure of the staves whose grace notes are timed together: its events in list order and, for
// every event, the nearest earlier chunk of each voice that is not a grace chunk (found in one pass,
// so that a long run of grace notes does not search back through the run for each).
struct TGraceMeasure {
    CMeasure* measure = nullptr;
    std::vector<CVerticalEventChunk*> events;
    // Runs parallel to events: entry e belongs to events[e]. A voice that has no plain chunk
    // earlier in the measure holds null.
    std::vector<std::array<CDurationChunk*, kVoices>> plainBefore;
};

TGraceMeasure GraceMeasure(CMeasure& measure) {
    TGraceMeasure m;
    m.measure = &measure;
    m.events = VerticalEvents(measure.GetChunks(), false);
    m.plainBefore.resize(m.events.size());
    std::array<CDurationChunk*, kVoices> last{};
    for (size_t e = 0; e < m.events.size(); ++e) {
        // The copy is taken before the event's own slots are read, so that a chunk never counts as
        // its own predecessor. For a quarter, a grace note and a half in voice 0, both the grace
        // note and the half get the quarter, since the grace chunk does not replace it.
        m.plainBefore[e] = last;
        for (int i = 0; i < kVoices; ++i) {
            CDurationChunk* c = m.events[e]->GetVoiceSlot(i);
            if (c != nullptr && !c->IsGrace()) last[size_t(i)] = c;
        }
    }
    return m;
}

bool HoldsANote(const CVerticalEventChunk* event) {
    for (int i = 0; i < kVoices; ++i) {
        const CDurationChunk* c = event->GetVoiceSlot(i);
        if (c != nullptr && !IsRest(c)) return true;
    }
    return false;
}

// The start an event would have without the delay from grace notes: one that starts at 540 with a
// shift of 60 has the nominal time 480. Widened first so that the subtraction cannot overflow.
int64_t NominalTime(const CVerticalEventChunk* event) { return int64_t(event->GetTime()) - event->GetGraceShift(); }

// The note a grace event leads into on another staff of its group, when its own measure holds no
// note after it: where it rests next, the note of another staff that starts with that rest; where
// nothing follows it, the first event of another staff that holds a note and stands after it.
struct TLead {
    // Null means that no lead was found, and index then means nothing. It points into the caller's
    // group vector, which must stay alive and must not grow while the lead is in use.
    const TGraceMeasure* home = nullptr;
    size_t index = 0;
};

TLead LeadOnAnotherStaff(const std::vector<TGraceMeasure>& group, size_t own, const CVerticalEventChunk* grace,
                         const CVerticalEventChunk* following) {
    TLead lead;
    // A note that follows on the grace event's own staff always wins over the other staves, and a
    // group of one has no other staff to search.
    if (group.size() < 2 || (following != nullptr && HoldsANote(following))) return lead;
    int32_t nearest = INT32_MAX;
    for (size_t m = 0; m < group.size(); ++m) {
        if (m == own) continue;
        const std::vector<CVerticalEventChunk*>& events = group[m].events;
        for (size_t e = 0; e < events.size(); ++e) {
            const CVerticalEventChunk* event = events[e];
            if (event->IsGrace() || !HoldsANote(event)) continue;
            if (following != nullptr) {
                // With a rest to go by, staves are matched by nominal time, as a delay given to
                // one of the notes by earlier grace notes must not hide that they share a beat.
                // The first staff in group order that has a match is taken.
                if (NominalTime(event) != NominalTime(following)) continue;
                return {&group[m], e};
            }
            // Without a following event there is no time to compare, so the position decides, and
            // it must lie strictly to the right of the grace event.
            if (event->GetPosition() <= grace->GetPosition()) continue;
            // Strictly less, so of two staves with a note at the same position the one earlier in
            // the group is kept.
            if (event->GetPosition() < nearest) {
                lead = {&group[m], e};
                nearest = event->GetPosition();
            }
            // The first note to the right settles this staff; the search goes on with the next
            // staff to see whether one lies nearer.
            break;
        }
    }
    return lead;
}

// Puts the unplaced grace events of one measure before the note they lead into, taking the time
// from the chunks that end there. It walks from the back, so in a run the grace note nearest the
// beat is placed first and the earlier ones are then timed against what it left.
void PlaceBeforeTheBeat(const std::vector<TGraceMeasure>& group, size_t own) {
    const TGraceMeasure& m = group[own];
    const std::vector<CVerticalEventChunk*>& events = m.events;
    const CVerticalEventChunk* following = nullptr;  // the next non-grace event in time
    for (size_t e = events.size(); e-- > 0;) {
        CVerticalEventChunk* grace = events[e];
        if (!grace->IsGrace()) {
            following = grace;
            continue;
        }
        if (grace->GetTime() != kUnplaced) continue;

        // The chunks whose time the grace notes take: before a note of another staff, the chunks
        // before that note in its voices; else the chunks before the grace notes in their own.
        const TLead lead = LeadOnAnotherStaff(group, own, grace, following);
        const CVerticalEventChunk* next = lead.home ? lead.home->events[lead.index] : following;
        const CVerticalEventChunk* voices = lead.home ? next : grace;
        const std::array<CDurationChunk*, kVoices>& plainBefore =
            lead.home ? lead.home->plainBefore[lead.index] : m.plainBefore[e];

        // Per voice: the chunk that may give up time, its end by nominal start and
        // GetDuration(true), and its end by actual start and GetDuration(false). An occupied voice
        // without a predecessor keeps a null chunk and ends at 0.
        CDurationChunk* before[kVoices] = {};
        uint32_t fullEnd[kVoices] = {};
        uint32_t plainEnd[kVoices] = {};
        bool occupied[kVoices] = {};
        uint32_t longest = 0;
        for (int i = 0; i < kVoices; ++i) {
            // The length always comes from the grace event's own voices, even where the voices
            // that give up time belong to another staff. The longest one sets how early the grace
            // event has to start.
            if (const CDurationChunk* c = grace->GetVoiceSlot(i)) longest = std::max(longest, Full(c));
            if (!voices->GetVoiceSlot(i)) continue;
            occupied[i] = true;
            CDurationChunk* p = plainBefore[size_t(i)];
            before[i] = p;
            if (!p) continue;
            const CVerticalEventChunk* pe = p->GetVerticalEvent();
            fullEnd[i] = TimeOf(pe) - static_cast<uint32_t>(pe->GetGraceShift()) + Full(p);
            plainEnd[i] = TimeOf(pe) + Plain(p);
        }

        // Grace notes at the end of a measure have nothing to lead into and are set against the
        // end of the content, which TimeOwnVoices must have stored by now.
        uint32_t target = next ? TimeOf(next) : static_cast<uint32_t>(m.measure->GetContentDuration());
        for (int i = 0; i < kVoices; ++i) {
            // A voice that sounds past the next event pushes the target back to its own end, so
            // the grace notes come before the end of the latest voice.
            if (occupied[i]) target = std::max(target, fullEnd[i]);
        }
        uint32_t end = target;
        for (int i = 0; i < kVoices; ++i) {
            // A voice that ends exactly at the target sets the limit with its plain end, which may
            // be earlier than its full end. Voices that stop before the target do not count and
            // keep their length.
            if (occupied[i] && fullEnd[i] == target) end = std::min(end, plainEnd[i]);
        }
        // No time lies before the beat, as with a grace note ahead of a first note at time 0 that
        // has no predecessor. The event stays kUnplaced and is left for the other pass of
        // PlaceGraceEventsOf.
        if (end == 0) continue;
        grace->SetStartTime(static_cast<int32_t>(end - longest));
        for (int i = 0; i < kVoices; ++i) {
            if (occupied[i] && before[i] && fullEnd[i] == target) {
                // Stores the whole stretch from the grace start to the chunk's full end, not just
                // the share of this grace event. With a full end of 480 and a length of 60, an end
                // of 480 gives start 420 and 60 taken; an end of 420 for the grace note before it
                // gives start 360 and 120 taken.
                before[i]->SetGraceTimeTaken(static_cast<int32_t>(fullEnd[i] + longest - end));
            }
        }
    }
}

// Puts the unplaced grace events on the beat of the note they lead into and delays that note by
// their length. It walks forwards, since each grace event starts where the note stands at that
// moment. Two grace notes of 60 before a note at 480 start at 480 and 540, and the note ends up at
// 600 with a shift of 120.
void PlaceOnTheBeat(const std::vector<TGraceMeasure>& group, size_t own) {
    const std::vector<CVerticalEventChunk*>& events = group[own].events;
    // For every event, the next event after it that is not a grace event.
    std::vector<CVerticalEventChunk*> nextPlain(events.size());
    // Filled from the back in one pass, and stored before the event itself is considered, so that
    // an entry looks strictly past its own event.
    CVerticalEventChunk* coming = nullptr;
    for (size_t e = events.size(); e-- > 0;) {
        nextPlain[e] = coming;
        if (!events[e]->IsGrace()) coming = events[e];
    }
    for (size_t e = 0; e < events.size(); ++e) {
        CVerticalEventChunk* grace = events[e];
        if (!grace->IsGrace() || grace->GetTime() != kUnplaced) continue;
        const TLead lead = LeadOnAnotherStaff(group, own, grace, nextPlain[e]);
        CVerticalEventChunk* next = lead.home ? lead.home->events[lead.index] : nextPlain[e];
        // With nothing to delay the grace event stays unplaced; where this pass runs first, the
        // pass before the beat can still set it against the end of the content.
        if (next == nullptr) continue;
        uint32_t longest = 0;
        for (int i = 0; i < kVoices; ++i) {
            if (const CDurationChunk* c = grace->GetVoiceSlot(i)) longest = std::max(longest, Plain(c));
        }
        // The note's time has to be read here, before the next line moves the note. The shift
        // grows by the same amount as the start, which keeps the nominal time unchanged.
        grace->SetStartTime(next->GetTime());
        next->SetStartTime(static_cast<int32_t>(TimeOf(next) + longest));
        next->SetGraceShift(static_cast<int32_t>(static_cast<uint32_t>(next->GetGraceShift()) + longest));
    }
}

// Notes of the group that grace notes delay from one beat start together, after the longest delay:
// a chord spread over the staves stays a chord. Sorted by their nominal time, the notes of one beat
// stand side by side.
void DelayTogether(const std::vector<TGraceMeasure>& group) {
    std::vector<std::pair<int64_t, CVerticalEventChunk*>> delayed;
    for (const TGraceMeasure& m : group) {
        for (CVerticalEventChunk* event : m.events) {
            // A shift above 0 marks a note that PlaceOnTheBeat moved. Notes of the same beat that
            // were not delayed are left where they are.
            if (!event->IsGrace() && event->GetGraceShift() > 0) delayed.emplace_back(NominalTime(event), event);
        }
    }
    // The order among equal nominal times is left open by this sort, which does no harm: the whole
    // run of equals gets the same start and shift.
    std::sort(delayed.begin(), delayed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t from = 0; from < delayed.size();) {
        size_t to = from;
        int32_t shift = 0;
        // Finds the end of the run that shares one nominal time, along with its longest delay. Two
        // notes of beat 480 delayed by 60 and 120 both end up at 600 with a shift of 120.
        for (; to < delayed.size() && delayed[to].first == delayed[from].first; ++to) shift = std::max(shift, delayed[to].second->GetGraceShift());
        for (; from < to; ++from) {
            delayed[from].second->SetStartTime(static_cast<int32_t>(delayed[from].first + shift));
            delayed[from].second->SetGraceShift(shift);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Start times

void CMeasure::ResetVoiceTimes() {
    for (CVerticalEventChunk* event : VerticalEvents(m_chunks, false)) event->ClearGraceShift();
}

// Times this measure, places grace events and returns whether the rhythm is wrong.
// PlaceGraceEvents calls it with withoutGracePlacement set on the partner staves: that call is not
// deferred and places nothing, which keeps the staves from calling each other without end.
bool CMeasure::ComputeVoiceTimes(bool withoutGracePlacement, bool columnHoldsGrace) {
    // An open event batch times the measure later; until then it answers the last rhythm check.
    if (!withoutGracePlacement && DeferEventWork(kEventWorkTimes)) return m_rhythmError != 0;
    const bool graceEvents = TimeOwnVoices();
    // Without grace events in the measure or the staves timed with it the placement has nothing to place.
    if (!withoutGracePlacement && (graceEvents || (columnHoldsGrace && GraceGroupHoldsGraceEvents()))) {
        PlaceGraceEvents();
    }
    return CheckRhythm();
}

// Variant for a caller that goes through a column and already knows the grace group. The placement
// reads the times of every measure in the group, so the others need fresh start times before this
// call; null leaves the placement out.
bool CMeasure::ComputeVoiceTimesInColumn(const std::vector<CMeasure*>* graceGroup) {
    if (DeferEventWork(kEventWorkTimes)) return m_rhythmError != 0;
    TimeOwnVoices();
    if (graceGroup != nullptr) PlaceGraceEventsOf(*graceGroup);
    return CheckRhythm();
}

// Gives each plain event the latest end among the voices it holds, then moves those voices' ends
// on. Grace events are passed over and keep their old time until the placement. Returns whether
// the measure holds a grace event.
bool CMeasure::TimeOwnVoices() {
    // One walk of the list serves the reset, the timing and the question whether grace events wait.
    const std::vector<CVerticalEventChunk*> events = VerticalEvents(m_chunks, false);
    bool graceEvents = false;
    for (CVerticalEventChunk* event : events) {
        event->ClearGraceShift();
        graceEvents = graceEvents || event->IsGrace();
    }
    // The most a long rest may add to its voice. If a whole rest counts 1920 ticks and the measure
    // 1440, the voice moves on by 1440 and does not run past the bar.
    const uint32_t length =
        GetTimeSignature() ? static_cast<uint32_t>(GetMeasureDuration()) : kUnboundedLength;
    uint32_t ends[kVoices] = {};
    const CVerticalEventChunk* previous = nullptr;  // the last event that started a sounding voice

    for (CVerticalEventChunk* event : events) {
        if (event->IsGrace()) continue;
        uint32_t start = 0;
        bool sounding = false;
        int lastLongRest = -1;
        for (int i = 0; i < kVoices; ++i) {
            const CDurationChunk* c = event->GetVoiceSlot(i);
            if (!c) continue;
            // An event can start only when every voice in it is free. A voice not used so far ends
            // at 0 and so does not hold the event back.
            start = std::max(start, ends[i]);
            if (IsLongRest(c)) {
                lastLongRest = i;
            } else {
                sounding = true;
            }
        }
        // A voice that enters late starts where the previous sounding event's shortest voice ends.
        if (previous && start <= TimeOf(previous)) {
            // Example: voice 0 has a chunk of 480 ticks at 0 and the next event holds voice 1
            // only. Its voice end is 0, which is not after the previous start, so the event takes
            // 480, the end of the previous event's shortest chunk.
            bool found = false;
            uint32_t shortest = 0;
            for (int i = 0; i < kVoices; ++i) {
                const CDurationChunk* c = previous->GetVoiceSlot(i);
                if (!c) continue;
                const uint32_t end = TimeOf(previous) + Full(c);
                shortest = found ? std::min(shortest, end) : end;
                found = true;
            }
            if (found && shortest > start) start = shortest;
        }

        // An event of long rests only stands where its last rest's voice ended.
        event->SetStartTime(static_cast<int32_t>(sounding || lastLongRest < 0 ? start : ends[lastLongRest]));

        // The ends change only in this second loop, after the start is settled, because the first
        // loop and the long-rest case above still need the old values.
        for (int j = 0; j < kVoices; ++j) {
            CDurationChunk* c = event->GetVoiceSlot(j);
            if (!c) continue;
            if (IsLongRest(c)) {
                // A long rest counts on from its own voice's end and not from the event's start,
                // so a whole rest drawn in the middle of the measure still covers the measure from
                // where its voice stood.
                ends[j] += std::min(Full(c), length);
            } else {
                ends[j] = start + Full(c);
            }
            c->UpdateMidiVelocityMod();
        }
        if (sounding) previous = event;
    }

    // The content ends with the voice that reaches furthest, or at 0 in a measure without plain
    // events. It has to be stored before the system recomputes the filled length, which
    // CheckRhythm may compare against afterwards.
    SetContentDuration(static_cast<int32_t>(*std::max_element(ends, ends + kVoices)));
    if (m_system != nullptr) m_system->RecomputeFilledLength();
    return graceEvents;
}

// This measure is always the first entry, and the group is never empty. Callers depend on both:
// they read group[0] as their own measure and start at index 1 for the partners.
std::vector<CMeasure*> CMeasure::GraceGroup() {
    std::vector<CMeasure*> group{this};
    int32_t first = 0, last = 0;
    if (m_system == nullptr || m_staff == nullptr || !m_staff->GetGroupRange(first, last) || first == last) return group;
    // The group's staves are found once; each measure of the column then asks only for its staff's place.
    const CSystemManager* manager = m_staff->GetSystemManager();
    for (int32_t i = 0; i < m_system->GetMeasureCount(); ++i) {
        CMeasure* other = m_system->GetMeasure(i);
        // Index numbers are compared below, and they mean the same thing only among staves of one
        // system manager, so measures of another manager are left out first.
        if (other == nullptr || other == this || other->m_staff == nullptr || other->m_staff->GetSystemManager() != manager) continue;
        const int32_t index = other->m_staff->GetIndex();
        if (index != CStaff::kNotFound && index >= first && index <= last) group.push_back(other);
    }
    return group;
}

// The nominal time of the event that a grace event leads into, found by the same rules as the
// placement but without moving anything. Returns kUnplaced if the event is not in this measure or
// nothing follows it.
int32_t CMeasure::GraceLeadTime(const CVerticalEventChunk* grace) const {
    // Only reads: the group and its events are gathered as the placement gathers them.
    std::vector<TGraceMeasure> group;
    for (CMeasure* measure : const_cast<CMeasure*>(this)->GraceGroup()) group.push_back(GraceMeasure(*measure));
    const std::vector<CVerticalEventChunk*>& events = group[0].events;
    const auto at = std::find(events.begin(), events.end(), grace);
    if (at == events.end()) return kUnplaced;
    const auto following = std::find_if(at, events.end(), [](const CVerticalEventChunk* e) { return !e->IsGrace(); });
    const CVerticalEventChunk* next = following != events.end() ? *following : nullptr;
    const TLead lead = LeadOnAnotherStaff(group, 0, grace, next);
    if (lead.home != nullptr) next = lead.home->events[lead.index];
    return next != nullptr ? next->GetTime() - next->GetGraceShift() : kUnplaced;
}

// Stops at the first grace event and builds no event list, which keeps the question cheap when it
// is asked for a whole group.
bool CMeasure::HoldsGraceEvents() const {
    return std::any_of(m_chunks.begin(), m_chunks.end(), [](const CMeasureChunk* chunk) {
        const auto* event = chunk != nullptr && chunk->GetTag() == kVerticalEventTag
                                ? dynamic_cast<const CVerticalEventChunk*>(chunk)
                                : nullptr;
        return event != nullptr && event->IsGrace();
    });
}

bool CMeasure::GraceGroupHoldsGraceEvents() {
    const std::vector<CMeasure*> group = GraceGroup();
    // Skips the measure itself, whose own grace events the caller already knows from
    // TimeOwnVoices. Stepping past the first entry is valid because GraceGroup always returns at
    // least this measure.
    return std::any_of(group.begin() + 1, group.end(), [](const CMeasure* measure) { return measure->HoldsGraceEvents(); });
}

void CMeasure::PlaceGraceEvents() {
    // The staves of one brace are timed together: grace notes may lead into another staff's note.
    const std::vector<CMeasure*> measures = GraceGroup();
    if (measures.size() > 1) {
        // The others' start times afresh, what grace notes last did to them undone; a partner
        // whose times change plays anew.
        std::vector<std::vector<std::pair<int32_t, int32_t>>> was(measures.size());
        // Times and shifts are noted before the partners are timed again, as that call overwrites
        // both. The comparison after the placement then shows which partners really changed.
        for (size_t m = 1; m < measures.size(); ++m) {
            for (CVerticalEventChunk* event : VerticalEvents(measures[m]->m_chunks, false)) {
                was[m].emplace_back(event->GetTime(), event->GetGraceShift());
            }
            measures[m]->ComputeVoiceTimes(true);
        }
        PlaceGraceEventsOf(measures);
        for (size_t m = 1; m < measures.size(); ++m) {
            std::vector<std::pair<int32_t, int32_t>> now;
            for (CVerticalEventChunk* event : VerticalEvents(measures[m]->m_chunks, false)) {
                now.emplace_back(event->GetTime(), event->GetGraceShift());
            }
            // A partner that came out with the same times and shifts needs no new playback data.
            // This measure itself is not reported here, only its partners.
            if (now == was[m]) continue;
            if (IScoreMidiSync* sync = ActiveScoreMidiSync(measures[m])) sync->InvalidateMeasure(*measures[m], true);
        }
        return;
    }
    PlaceGraceEventsOf(measures);
}

// Places the grace events of all the measures given, whose plain events must already have their
// start times. The group keeps pointers and no copies of times, so each step sees the shifts made
// by the step before it.
void CMeasure::PlaceGraceEventsOf(const std::vector<CMeasure*>& measures) {
    std::vector<TGraceMeasure> group;
    group.reserve(measures.size());
    for (CMeasure* measure : measures) {
        group.push_back(GraceMeasure(*measure));
        for (CVerticalEventChunk* event : group.back().events) {
            // Clears the places from an earlier run in every staff before the first pass starts,
            // since a grace event that still had a time would be skipped.
            if (event->IsGrace()) event->SetStartTime(kUnplaced);
        }
    }
    const IPropertiesOwner* document = DocumentOf(*this);
    // Without a document there is no preference to read, and grace notes go before the beat first.
    const bool beforeFirst = !document || document->GetPrefInt(kPrefGracePlacement) == kGraceBeforeTheBeat;
    // The first pass uses the preferred placement on all staves, the second the other one for what
    // is left. A grace note before a note at time 0 finds no time to take and is put on the beat;
    // with the other preference, one at the end of the measure finds no note to delay and goes
    // before the end of the content.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t m = 0; m < group.size(); ++m) {
            if ((pass == 0) == beforeFirst) {
                PlaceBeforeTheBeat(group, m);
            } else {
                PlaceOnTheBeat(group, m);
            }
        }
    }
    if (group.size() > 1) DelayTogether(group);
}

// ---------------------------------------------------------------------------------------------
// Rhythm check

bool CMeasure::CheckRhythm() {
    // Cleared up front so that the exits below for measures that are not checked do not leave an
    // old error standing.
    SetRhythmError(false);
    if (m_staff == nullptr || m_system == nullptr || IsInOssiaStaff() || IsRepeatLast() ||
        m_system->GetMultiRestCount() != 0) {
        return false;
    }

    // With a metric length the time signature sets the expected total; otherwise the staves of the
    // column are measured against the filled length they share.
    const bool metric = m_system->UsesMetricLength() && GetTimeSignature() != nullptr;
    int64_t expected;
    if (metric) {
        expected = GetMeasureDuration();
    } else if (m_system->HasRhythmError(GetStaffIndex())) {
        SetRhythmError(true);  // a staff above already disagrees with the column
        return true;
    } else {
        expected = m_system->GetFilledLength();
    }

    // -1 marks a voice that has not appeared yet, which is different from a total of 0. Such
    // voices are left out of the final comparison.
    int64_t totals[kVoices] = {-1, -1, -1, -1};
    int eventCount = 0;
    bool wholeRest = false;
    for (CVerticalEventChunk* event : VerticalEvents(m_chunks, true)) {
        ++eventCount;
        // The delay from grace notes is taken off, or a note pushed back by them would look like a
        // gap in its voice.
        const int64_t nominal = int64_t(event->GetTime()) - event->GetGraceShift();
        int occupied = 0;
        for (int j = 0; j < kVoices; ++j) occupied += event->GetVoiceSlot(j) != nullptr;
        for (int j = 0; j < kVoices; ++j) {
            const CDurationChunk* c = event->GetVoiceSlot(j);
            if (!c) continue;
            const int64_t full = c->GetDuration(true);
            const bool othersFollowVoice0 = std::all_of(totals + 1, totals + kVoices,
                                                        [&](int64_t s) { return s == -1 || s == totals[0]; });
            // A whole rest that opens a voice counts by its length alone. Its time is not
            // compared, so its place in the measure does not matter.
            if (totals[j] == -1 && IsRest(c) && c->GetDurationCode() == kCodeWhole) {
                totals[j] = full;
                wholeRest = true;
            } else if (IsRest(c) && c->GetDurationCode() > kCodeHalf && j == 0 && occupied == 1 &&
                       othersFollowVoice0) {
                // A short rest alone in voice 0 stands for every voice.
                totals[0] = nominal + full;
                // Only voices that have already begun move along with the rest. The others stay at
                // -1 and may enter later without being held to this total.
                for (int k = 1; k < kVoices; ++k) {
                    if (totals[k] != -1) totals[k] = totals[0];
                }
            } else if (!IsLongRest(c)) {
                // Inside a voice each chunk must start exactly where the last one ended.
                // kRhythmTolerance applies to the final totals only.
                if (totals[j] != -1 && totals[j] != nominal) {
                    SetRhythmError(true);  // a gap or an overlap in this voice
                    return true;
                }
                totals[j] = nominal + full;
            } else {
                // The lower limit of 0 turns the -1 of an unused voice into an empty total, so
                // that the rest does not come out one tick short.
                totals[j] = std::max<int64_t>(totals[j], 0) + full;
            }
        }
    }

    // A whole rest as the only plain event fills a measure of any length, so its total is not
    // compared.
    if ((eventCount == 1 && wholeRest) || expected == -1) return false;
    for (int j = 0; j < kVoices; ++j) {
        // With 1920 expected, a voice of 1916 to 1924 ticks passes and one of 1915 does not.
        if (totals[j] == -1 || std::llabs(totals[j] - expected) <= kRhythmTolerance) continue;
        if (metric) {
            SetRhythmError(true);
            return true;
        }
        // Without a metric length the disagreement belongs to the column: the system is marked,
        // and this measure's own flag and result stay false.
        m_system->MarkRhythmErrors();
        return false;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Time and position

int32_t CMeasure::TimeToPosition(int32_t time) const {
    // Interpolates between the last event before the time and the first one at or after it, with
    // the measure's start and end standing in where there is none. With events at time 0, position
    // 1000 and time 480, position 3000, time 240 gives 1000 + 2000 * 240 / 480 = 2000.
    int64_t t0 = 0, p0 = 0;
    int64_t t1 = GetMeasureDuration(), p1 = kPositionEnd;
    for (const CVerticalEventChunk* event : VerticalEvents(m_chunks, false)) {
        if (event->GetTime() >= time) {
            t1 = event->GetTime();
            p1 = event->GetPosition();
            break;
        }
        t0 = event->GetTime();
        p0 = event->GetPosition();
    }
    // Equal times leave no span to divide by. This is also the case for time 0 when the first
    // event starts at 0: the result is position 0.
    if (t0 == t1) return 0;
    const int64_t position = p0 + (p1 - p0) * (int64_t(time) - t0) / (t1 - t0);
    return static_cast<int32_t>(std::clamp<int64_t>(position, 0, INT32_MAX));
}

// Unlike TimeToPosition, this takes an event that stands exactly at the time as both neighbours,
// so its own position comes back unchanged. It goes through the whole list in both directions: of
// several events that qualify, the last before and the first after in list order win.
int32_t CMeasure::TimeToPositionBetween(int32_t time) const {
    const std::vector<CVerticalEventChunk*> events = VerticalEvents(m_chunks, false);
    int64_t t0 = 0, p0 = 0;
    for (const CVerticalEventChunk* event : events) {
        if (event->GetTime() <= time) {
            t0 = event->GetTime();
            p0 = event->GetPosition();
        }
    }
    int64_t t1 = GetMeasureDuration(), p1 = kPositionEnd;
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
        if ((*it)->GetTime() >= time) {
            t1 = (*it)->GetTime();
            p1 = (*it)->GetPosition();
        }
    }
    if (p0 == p1) return static_cast<int32_t>(p0);
    // Several events share this time at different positions, so there is no span to interpolate
    // over; positions 100 and 200 give 150.
    if (t1 - t0 < 1) return static_cast<int32_t>((p0 + p1) / 2);
    return static_cast<int32_t>(p0 + double(int64_t(time) - t0) / double(t1 - t0) * double(p1 - p0));
}

CVerticalEventChunk* CMeasure::FindVerticalEventAtFraction(double fraction, bool fromEnd) const {
    return FindVerticalEventAtTime(FractionToTime(fraction), fromEnd);
}

void CMeasure::AlignPositionsTo(CUndoTransaction* transaction, const CMeasure* other) {
    if (other == nullptr) return;
    const std::vector<CVerticalEventChunk*> events = VerticalEvents(m_chunks, false);
    // All targets are worked out before the first event moves, so no lookup sees a half-moved
    // measure, even if both measures are the same one.
    std::vector<int32_t> positions;
    positions.reserve(events.size());
    for (const CVerticalEventChunk* event : events) {
        positions.push_back(other->TimeToPositionBetween(event->GetTime()));
    }
    for (size_t i = 0; i < events.size(); ++i) {
        // A move may change the chunk list. The search compares pointers only, so an event that
        // has gone is skipped without being touched.
        if (std::find(m_chunks.begin(), m_chunks.end(), events[i]) != m_chunks.end()) {
            events[i]->MoveTo(transaction, positions[i]);
        }
    }
}

int64_t CMeasure::GetDurationLcm() const {
    // 1 changes no multiple, so it is also the result for a measure without a usable denominator.
    // Grace events are included.
    int64_t lcm = 1;
    for (const CVerticalEventChunk* event : VerticalEvents(m_chunks, false)) {
        for (int i = 0; i < kVoices; ++i) {
            const CDurationChunk* c = event->GetVoiceSlot(i);
            if (c && c->GetDurationDenominator() > 0) lcm = CDurationChunk::CombineDenominators(lcm, c->GetDurationDenominator());
        }
    }
    return lcm;
}

// ---------------------------------------------------------------------------------------------
// Searches by time

CVerticalEventChunk* CMeasure::FindVerticalEventAtTime(int32_t time, bool fromEnd) const {
    const std::vector<CVerticalEventChunk*> events = VerticalEvents(m_chunks, false);
    const auto matches = [time](const CVerticalEventChunk* e) { return e->GetTime() == time; };
    if (fromEnd) {
        const auto it = std::find_if(events.rbegin(), events.rend(), matches);
        return it == events.rend() ? nullptr : *it;
    }
    const auto it = std::find_if(events.begin(), events.end(), matches);
    return it == events.end() ? nullptr : *it;
}

int32_t CMeasure::FractionToTime(double fraction) const {
    fraction = fraction >= 0.0 ? std::min(fraction, 1.0) : 0.0;  // NaN counts as 0
    // Rounded up to a whole tick: a third of 1000 ticks gives 334. The fraction is limited to 0 to
    // 1 before, so the result stays within the measure.
    const double time = std::ceil(double(GetMeasureDuration()) * fraction);
    return static_cast<int32_t>(time);
}

// ---------------------------------------------------------------------------------------------
// Rhythmic chunks created at a time

void CMeasure::DecodeDurationBits(uint32_t bits, int32_t& code, int32_t& dots) {
    // The result when none of the bits 2 to 10 is set, so a length of 0 still gives a usable
    // duration.
    code = 4;
    dots = 0;
    for (int bit = 10; bit >= 2; --bit) {
        if (!(bits & (1u << bit))) continue;
        // The highest bit decides the value: 512 is bit 9 and gives code 2, a whole; 256 is bit 8
        // and gives code 3, a half.
        code = 11 - bit;
        // Dots are the set bits directly below, without a gap. 384 is 256 + 128 and gives a half
        // with one dot; 320 is 256 + 64, where bit 7 is missing, and gives a half without dots.
        for (int below = bit - 1; below >= 0 && (bits & (1u << below)); --below) ++dots;
        dots = std::min(dots, CDurationChunk::kMaxDots);
        return;
    }
}

// Finds the event at the tick that the fraction stands for, or inserts one. Without a transaction
// it only searches. The flag found tells the caller whether the event was there before and may
// hold voices already.
CVerticalEventChunk* CMeasure::FindOrInsertEventAt(CUndoTransaction* transaction, double fraction,
                                                   bool fromEnd, bool& found) {
    fraction = fraction >= 0.0 ? std::min(fraction, 1.0) : 0.0;  // NaN counts as 0
    const int32_t time = FractionToTime(fraction);
    CVerticalEventChunk* event = FindVerticalEventAtTime(time, fromEnd);
    found = event != nullptr;
    if (event || transaction == nullptr) return event;
    const auto position = static_cast<int32_t>(fraction * kPositionEnd);
    event = CVerticalEventChunk::InsertInMeasure(transaction, this, position);
    // The new event gets its time at once, so that a second call with the same fraction finds it
    // before the measure is timed again.
    if (event != nullptr) event->SetStartTime(time);
    return event;
}

// Adds a note to a voice at a fraction of the measure. If the voice already has a stem there, the
// note joins it as part of a chord; otherwise a stem is created first. Returns null for a missing
// transaction or a voice outside 0 to kVoices - 1.
CNoteChunk* CMeasure::CreateStemAt(CUndoTransaction* transaction, int32_t pitch, double fraction,
                                   uint32_t durationBits, int32_t voice) {
    if (transaction == nullptr || voice < 0 || voice >= kVoices) return nullptr;
    int32_t code, dots;
    DecodeDurationBits(durationBits, code, dots);
    bool found;
    CVerticalEventChunk* event = FindOrInsertEventAt(transaction, fraction, true, found);
    if (event == nullptr) return nullptr;

    CStemChunk* stem = nullptr;
    if (CDurationChunk* slot = event->GetVoiceSlot(voice)) {
        stem = dynamic_cast<CStemChunk*>(slot);
        // A rest in the slot, or a stem of another value or dot count, refuses the note: one voice
        // can have only one duration at a time, and the existing one is not altered.
        if (!stem || slot->GetDurationCode() != code || slot->GetDots() != dots) return nullptr;
    } else {
        stem = dynamic_cast<CStemChunk*>(CStemChunk::InsertInVoice(transaction, event, voice, code));
        if (stem == nullptr) return nullptr;
        if (dots) stem->SetParamUndoable(transaction, CDurationChunk::kParamDots, dots);
    }
    CNoteChunk* note = CNoteChunk::InsertOnStem(transaction, stem, kNewNotePitch);
    if (note) note->SetPitchUndoable(transaction, pitch, false);
    return note;
}

// Unlike a stem, which can take further notes, a rest needs a free slot: if the voice is occupied
// at this time the result is null and nothing is replaced.
CDurationChunk* CMeasure::CreateRestAt(CUndoTransaction* transaction, double fraction, uint32_t durationBits,
                                       int32_t voice) {
    if (transaction == nullptr || voice < 0 || voice >= kVoices) return nullptr;
    int32_t code, dots;
    DecodeDurationBits(durationBits, code, dots);
    bool found;
    CVerticalEventChunk* event = FindOrInsertEventAt(transaction, fraction, false, found);
    if (event == nullptr || (found && event->GetVoiceSlot(voice))) return nullptr;
    CDurationChunk* rest = CRestChunk::InsertInVoice(transaction, event, voice, code);
    if (rest && dots) rest->SetParamUndoable(transaction, CDurationChunk::kParamDots, dots);
    return rest;
}

CDurationChunk* CMeasure::CreateCentredWholeRest(CUndoTransaction* transaction) {
    return CreateRestAt(transaction, 0.5, kWholeRestBits, 0);
}

// The length is read as duration bits, as in DecodeDurationBits, and not as ticks; a negative one
// becomes 0 and gets the default value. The note is created with the placeholder pitch and then
// spelled from the key, which is limited to the MIDI range 0 to 127.
CNoteChunk* CMeasure::AddNote(CUndoTransaction* transaction, int32_t key, double fraction, int32_t length,
                              int32_t voice) {
    CNoteChunk* note = CreateStemAt(transaction, kNewNotePitch, fraction, static_cast<uint32_t>(std::max(length, 0)), voice);
    if (note != nullptr) note->SpellMidiKeyUndoable(transaction, std::clamp(key, 0, 127));
    return note;
}

CDurationChunk* CMeasure::AddRest(CUndoTransaction* transaction, double fraction, int32_t length, int32_t voice) {
    return CreateRestAt(transaction, fraction, static_cast<uint32_t>(std::max(length, 0)), voice);
}

CDurationChunk* CMeasure::AddWholeMeasureRest(CUndoTransaction* transaction) {
    return CreateCentredWholeRest(transaction);
}

// ---------------------------------------------------------------------------------------------
// Empty vertical events

void CMeasure::DeleteEmptyVerticalEvents(CUndoTransaction* transaction) {
    for (CVerticalEventChunk* event : VerticalEvents(m_chunks, false)) {
        // Deleting one event may take others out of the list, so membership is tested first and
        // the pointer is used only if it is still there.
        const bool inList = std::find(m_chunks.begin(), m_chunks.end(), event) != m_chunks.end();
        if (inList && !event->IsOccupied()) event->Delete(transaction, 0);
    }
}

void CMeasure::RemoveEmptyVerticalEvents() {
    for (CVerticalEventChunk* event : VerticalEvents(m_chunks, false)) {
        const bool inList = std::find(m_chunks.begin(), m_chunks.end(), event) != m_chunks.end();
        // The chunk taken out of the list is dropped on the spot, without a transaction. Callers
        // must not use pointers to empty events after this.
        if (inList && !event->IsOccupied()) TakeChunk(event, nullptr).reset();
    }
}

void CMeasure::UpdateVerseCount() {
    int32_t verses = 0;
    for (const CVerticalEventChunk* event : VerticalEvents(m_chunks, false)) {
        verses = std::max(verses, event->GetVerseCount());
    }
    m_verseCount = verses;
}

double CMeasure::GetAverageNoteheadWidth() const {
    double sum = 0;
    int count = 0;
    for (const CVerticalEventChunk* event : VerticalEvents(m_chunks, true)) {
        for (int i = 0; i < kVoices; ++i) {
            const auto* stem = dynamic_cast<const CStemChunk*>(event->GetVoiceSlot(i));
            if (!stem) continue;
            for (CNoteChunk* head = stem->GetFirstNote(); head; head = stem->GetNextNote(head)) {
                const TMeasureExtraRecord& source = head->GetSourceRect();
                // Heads with page -1 have no source rectangle to measure and would distort the
                // average.
                if (source.page == -1) continue;
                sum += source.right - source.left;
                ++count;
            }
        }
    }
    // With no measurable head the start margin stands in for the width, which also keeps the
    // division away from a count of 0.
    return count < 1 ? double(GetParam(kParamStartMargin)) : sum / count;
}

// ---------------------------------------------------------------------------------------------
// Voice arrangement, joining, splitting and merging of columns

namespace {

// Staves with more lines than this keep their columns apart.
constexpr int32_t kMaxMergeLineCount = 5;

bool InList(const CMeasure::TChunks& chunks, const CMeasureChunk* chunk) {
    return std::find(chunks.begin(), chunks.end(), chunk) != chunks.end();
}

// The next vertical event in list order, grace or not; the first one for null.
CVerticalEventChunk* NextColumn(const CMeasure::TChunks& chunks, const CMeasureChunk* after) {
    auto it = chunks.begin();
    if (after) {
        it = std::find(chunks.begin(), chunks.end(), after);
        // The event to continue from has left the list, so there is no next one; a caller's walk
        // ends here and does not start over.
        if (it == chunks.end()) return nullptr;
        ++it;
    }
    for (; it != chunks.end(); ++it) {
        if (*it && (*it)->GetTag() == kVerticalEventTag) {
            if (auto* event = dynamic_cast<CVerticalEventChunk*>(*it)) return event;
        }
    }
    return nullptr;
}

int CountOccupied(const CVerticalEventChunk* event) {
    int count = 0;
    for (int i = 0; i < kVoices; ++i) count += event->GetVoiceSlot(i) ? 1 : 0;
    return count;
}

// Moves every voice of the donor into free slots of the receiver, numbering them from running + 1.
void MoveVoicesInto(CUndoTransaction* transaction, CVerticalEventChunk* donor, CVerticalEventChunk* receiver,
                    int32_t& running) {
    for (int i = 0; i < kVoices; ++i) {
        CDurationChunk* voice = donor->GetVoiceSlot(i);
        if (!voice) continue;
        // Asked again for each voice, as the voice moved before has filled a slot.
        const int32_t slot = receiver->FirstFreeVoice();
        if (slot < 0) return;  // the receiver is full: the rest stays where it is
        // The slot number has to be set before attaching. If the receiver refuses, both the old
        // number and the old event are put back, and the next voice is tried.
        voice->SetVoice(slot);
        if (!voice->AttachVerticalEvent(receiver)) {
            voice->SetVoice(i);
            voice->AttachVerticalEvent(donor);
            continue;
        }
        // The counter belongs to the caller and runs on over several donors: starting from 0, two
        // donors with two voices each are numbered 1 to 4.
        voice->SetHomeVoiceUndoable(transaction, ++running);
    }
}

}  // namespace

bool CMeasure::IsTablatureMeasure() const {
    return m_startClef != nullptr && m_startClef->GetKind() == CClefChunk::kTablature;
}

// Arranges the plain events from front to back and after them the grace events from back to front.
// With graceOnly the plain events are left as they are.
void CMeasure::ArrangeOwnVoices(CUndoTransaction* transaction, bool graceOnly) {
    const std::vector<CVerticalEventChunk*> events = VerticalEvents(m_chunks, false);
    if (!graceOnly) {
        for (CVerticalEventChunk* event : events) {
            if (!event->IsGrace()) event->ArrangeVoices(transaction, true);
        }
    }
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
        if ((*it)->IsGrace()) (*it)->ArrangeVoices(transaction, true);
    }
}

// Arranges this measure and, unless limited to it, the following ones up to the end of the staff
// or the next tablature measure. With either flag set the chain is just this measure, which is why
// the call for a previous measure's grace events below does not spread further.
void CMeasure::ArrangeVoices(CUndoTransaction* transaction, bool graceOnly, bool thisMeasureOnly) {
    if (IsTablatureMeasure()) return;
    // Arranging the next measure in full, then the previous one's grace columns, runs on to the end
    // of the staff; the chain is walked with a loop in place of that recursion.
    std::vector<CMeasure*> chain{this};
    ArrangeOwnVoices(transaction, graceOnly);
    if (!graceOnly && !thisMeasureOnly) {
        for (CMeasure* next = GetNextMeasure(); next && !next->IsTablatureMeasure();
             next = next->GetNextMeasure()) {
            // Guards against a chain of measures that leads back to one already visited, which
            // would keep this loop running for ever.
            if (std::find(chain.begin(), chain.end(), next) != chain.end()) break;
            chain.push_back(next);
            next->ArrangeOwnVoices(transaction, false);
        }
    }
    // Goes back through the chain, so the following measures are finished before the grace events
    // of an earlier one are arranged. The first measure's predecessor is included although it is
    // not in the chain itself.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        CMeasure* measure = *it;
        if (!graceOnly && !thisMeasureOnly) {
            if (CMeasure* previous = measure->GetPreviousMeasure())
                previous->ArrangeVoices(transaction, true, false);
        }
        if (measure->m_system != nullptr) measure->m_system->ComputeVoiceTimes();
    }
}

void CMeasure::RearrangeVoices(CUndoTransaction* transaction) { ArrangeVoices(transaction, false, true); }

// Moves preselected voices leftwards into the column before, as long as both neighbours have some
// and the left one has a free slot. A column emptied this way is deleted, and the left one is
// tried against its new neighbour, so a row of columns can collapse into one.
void CMeasure::JoinPreselectedVerticalEvents(CUndoTransaction* transaction) {
    CVerticalEventChunk* event = NextColumn(m_chunks, nullptr);
    while (event) {
        CVerticalEventChunk* next = NextColumn(m_chunks, event);
        if (next && event->HasPreselectedVoice() && CountOccupied(event) < kVoices &&
            next->HasPreselectedVoice()) {
            next->MovePreselectedVoicesTo(transaction, event);
            if (!next->IsOccupied()) {
                next->Delete(transaction, 0);
                // The same column is tried against the new next one.
                if (!InList(m_chunks, next)) continue;
            }
        }
        event = next;
    }
}

void CMeasure::SplitPreselectedVerticalEvents(CUndoTransaction* transaction) {
    for (CVerticalEventChunk* event : VerticalEvents(m_chunks, false)) {
        // A column with a single voice has nothing to be separated from and is left as it is.
        if (!InList(m_chunks, event) || !event->HasPreselectedVoice() || CountOccupied(event) < 2) continue;
        event->SpreadPreselectedVoices(transaction);
        if (!event->IsOccupied()) event->Delete(transaction, 0);
    }
}

// Largest gap at which two columns are still merged, as a share of the notehead width. For a width
// of 20, settings 0 to 4 give 0, 3 (2.5 rounded), 5, 10 and 15; any other value, such as the -1
// for missing program properties, gives the full 20.
int32_t CMeasure::MergeTolerance(double noteheadWidth, int32_t setting) {
    double share = 1.0;
    switch (setting) {
        case 0:
            share = 0.0;
            break;
        case 1:
            share = 1.0 / 8;
            break;
        case 2:
            share = 1.0 / 4;
            break;
        case 3:
            share = 1.0 / 2;
            break;
        case 4:
            share = 3.0 / 4;
            break;
        default:
            break;
    }
    const double tolerance = std::round(noteheadWidth * share);
    if (!(tolerance >= 0.0)) return 0;  // NaN or negative
    // Limited before the cast, since converting a double outside the int32_t range is undefined.
    return tolerance >= double(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(tolerance);
}

// Joins neighbouring plain columns whose gap in the source is small enough, then removes the
// emptied ones, compacts the verses and times the measure anew. The order matters: all events are
// prepared before widths are measured, and empty columns stay in the list until the loop is over,
// which keeps the pointers in its snapshot valid.
void CMeasure::MergeCloseVerticalEvents(CUndoTransaction* transaction) {
    for (CVerticalEventChunk* event : VerticalEvents(m_chunks, false))
        event->PrepareAfterRecognition(transaction);

    const IPropertiesOwner* program = GetProgramProperties();
    const int32_t setting = program ? program->GetInternalInt(kSettingMergeTolerance) : -1;
    const int64_t tolerance = MergeTolerance(GetAverageNoteheadWidth(), setting);

    if (GetLineCount() <= kMaxMergeLineCount) {
        const std::vector<CVerticalEventChunk*> events = VerticalEvents(m_chunks, true);
        // The walk starts at the first column that is not excluded from merging; if there is none,
        // the iterator is at the end and the loop does not run.
        auto it = std::find_if(events.begin(), events.end(),
                               [](const CVerticalEventChunk* e) { return !e->IsMergeExcluded(); });
        CVerticalEventChunk* current = it != events.end() ? *it : nullptr;
        int32_t running = 0;
        if (current) ++it;
        for (; it != events.end(); ++it) {
            CVerticalEventChunk* following = *it;
            if (!following->IsOccupied()) continue;
            // Distance from the right edge of the current column to the left edge of the next.
            // Overlapping columns give a negative gap, which is within the tolerance at every
            // setting.
            const int64_t gap = int64_t(following->GetSourceLeft()) - current->GetSourceRight();
            if (tolerance >= gap && current->CanMergeWith(following)) {
                // Anchors are moved to just beside the receiving column first, while the donor
                // still holds its voices.
                following->MoveEndAnchors(transaction, current->GetPosition() + 1, false, false);
                following->MoveStartAnchors(transaction, current->GetPosition() - 1, false, false);
                // Voices that do not fit stay in the donor, which then is not empty and survives
                // the clean-up. The receiver stays current after a merge, so the next column is
                // measured against it too.
                MoveVoicesInto(transaction, following, current, running);
                current->Restack();
                current->TakeLyricsFrom(transaction, following);
            } else {
                current = following;
                // A new receiving column starts its voice numbering over.
                running = 0;
            }
        }
    }

    RemoveEmptyVerticalEvents();
    CompactVerses(transaction);
    ComputeVoiceTimes(false);
}
