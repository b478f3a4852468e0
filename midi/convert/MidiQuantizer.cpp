/*
 * Moves the starts and lengths of MIDI events onto tick grids, gives chord notes a common duration
 * and turns note value codes into grid sizes. The calls for a whole root, a part or a track walk
 * down to single measures, where Snap and AlignChordDurations do the work on a copied event list
 * and sort the measure at the end. Snap asks FindTupletNotes which notes to leave alone when
 * interpretTuplets is set. The measures change in place and the public fields steer the result, so
 * rounding, tolerance and the flags have to be set before a call.
 */
#include "midi/convert/MidiQuantizer.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/events/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/events/MidiTrackEvent.h"

namespace {

CMidiNote* AsNote(CMidiTrackEvent* event) {
    return event != nullptr && event->GetStatus() == CMidiTrackEvent::kStatusNoteOn ? dynamic_cast<CMidiNote*>(event)
                                                                                       : nullptr;
}

// value - rest, one grid up with the flag; down when up passes the limit (the last tick).
int32_t DownOrUp(int64_t value, int64_t rest, int32_t grid, bool up, int64_t limit = INT32_MAX) {
    // Worked in 64 bits so that down + grid cannot overflow before it meets the limit. With grid
    // 480 the value 900 goes up to 960, but under a limit of 950 it falls back to 480.
    const int64_t down = value - rest;
    return static_cast<int32_t>(std::min<int64_t>(up && down + grid <= limit ? down + grid : down, INT32_MAX));
}

// To the nearest multiple (an exact half rounds down), at most the limit.
int32_t RoundNearest(int64_t value, int32_t grid, int64_t limit = INT32_MAX) {
    if (grid < 1) return static_cast<int32_t>(std::min<int64_t>(value, INT32_MAX));
    // With grid 120, 180 leaves 60, which is not more than half, and goes down to 120, while 181
    // goes up to 240.
    const int64_t rest = value % grid;
    return DownOrUp(value, rest, grid, rest > grid / 2, limit);
}

// The note, its tie pieces and its end out of the model.
void DeleteNote(CMidiNote* note) {
    CMidiMeasure* measure = note->GetMeasure();
    if (measure == nullptr) return;
    if (CMidiTrack* track = measure->GetTrack()) track->SetNoteDuration(note, 0);
    // The measure is read afresh after the duration call, and a note that no longer has one is not
    // deleted a second time.
    if (note->GetMeasure() != nullptr) note->GetMeasure()->DeleteEvent(note);
}

// A copy of the event pointers, so that a caller can move or delete notes without disturbing the
// list it is walking.
std::vector<CMidiTrackEvent*> EventsOf(const CMidiMeasure& measure) {
    std::vector<CMidiTrackEvent*> events;
    events.reserve(static_cast<size_t>(measure.GetEventCount()));
    for (int i = 0; i < measure.GetEventCount(); ++i) events.push_back(measure.GetEvent(i));
    return events;
}

template <class TVisit>
void ForEachMeasure(CMidiPart& part, TVisit visit) {
    for (int t = 0; t < part.GetTrackCount(); ++t) {
        CMidiTrack* track = part.GetTrack(t);
        if (track == nullptr) continue;
        // Snapping may move notes into later measures: the count is read as it goes.
        for (int m = 0; m < track->GetMeasureCount(); ++m) visit(*track->GetMeasure(m));
    }
}

}  // namespace

int32_t MidiDurationCodeToTicks(int32_t ticksPerQuarter, int32_t code) {
    if (code <= 1) return ticksPerQuarter * 8;
    // At 480 ticks per quarter, code 4 gives 1920 / 4 = 480 and code 9 gives 1920 / 128 = 15. The
    // division drops fractions, so at 120 ticks code 9 gives 3. The cap of 30 keeps the shift
    // within 32 bits for large codes.
    return ticksPerQuarter * 4 / (1 << std::min(code - 2, 30));
}

int32_t MidiNoteValueTicks(int32_t ticksPerQuarter, int32_t code, int32_t dots) {
    const int32_t value = MidiDurationCodeToTicks(ticksPerQuarter, code);
    int32_t sum = 0;
    // A quarter of 480 with one dot is 480 + 240 = 720. A negative dot count never enters the loop
    // and gives 0, and the bound of 31 keeps the shift valid.
    for (int32_t k = 0; k <= dots && k < 31; ++k) sum += value >> k;
    return sum;
}

int32_t MidiGridTicks(int32_t ticksPerQuarter, int32_t numerator, int32_t denominator, int32_t code, int32_t dots) {
    if (denominator == 0) return 0;
    // Multiplied in 64 bits before dividing, so no precision is lost early: an eighth of 240 at 2
    // / 3 becomes 480 / 3 = 160.
    return static_cast<int32_t>(int64_t{MidiNoteValueTicks(ticksPerQuarter, code, dots)} * numerator / denominator);
}

bool IsTripletGridChoice(int32_t choice) { return choice == 5 || choice == 7 || choice == 9; }

int32_t MidiGridChoiceTicks(int32_t ticksPerQuarter, int32_t choice) {
    // Indexed by the choice. A triplet choice shares its code with the plain one before it, so at
    // 480 ticks per quarter choice 6 gives 120 and choice 7 gives 80.
    static constexpr int32_t kCodes[10] = {9, 2, 3, 4, 5, 5, 6, 6, 7, 7};
    if (choice < 0 || choice > 9) return 0;
    return IsTripletGridChoice(choice) ? MidiGridTicks(ticksPerQuarter, 2, 3, kCodes[choice], 0)
                                       : MidiGridTicks(ticksPerQuarter, 1, 1, kCodes[choice], 0);
}

int32_t CMidiQuantizer::RoundToGrid(int32_t value, int32_t grid) const {
    if (grid < 1) return value;
    const int32_t rest = value % grid;
    // With grid 120 the value 200 leaves 80: kShorten gives 120, kLengthen gives 240, and the
    // default gives 240 because 80 is more than half. An exact multiple stays as it is in all
    // modes.
    switch (rounding) {
        case kShorten:
            return value - rest;
        case kLengthen:
            return DownOrUp(value, rest, grid, rest > 0);
        default:
            return DownOrUp(value, rest, grid, rest > grid / 2);
    }
}

// Both comparisons are strict. With grid 120 and tolerance 10, the values 111 to 129 count as near
// 120, but 110 and 130 do not. For values from 0 up, tolerance 1 accepts exact multiples alone and
// tolerance 0 accepts nothing.
bool CMidiQuantizer::NearGrid(int32_t value, int32_t grid) const {
    if (grid < 1) return false;
    const int32_t rest = value % grid;
    return rest < tolerance || grid - rest < tolerance;
}

void CMidiQuantizer::SnapMidi(CMidi& root, int32_t startGrid, int32_t lengthGrid) const {
    for (int p = 0; p < root.GetPartCount(); ++p) SnapPart(*root.GetPart(p), startGrid, lengthGrid);
}

void CMidiQuantizer::SnapPart(CMidiPart& part, int32_t startGrid, int32_t lengthGrid) const {
    ForEachMeasure(part, [&](CMidiMeasure& measure) { Snap(measure, startGrid, lengthGrid, false); });
}

void CMidiQuantizer::SnapTrack(CMidiTrack& track, int32_t startGrid, int32_t lengthGrid) const {
    for (int m = 0; m < track.GetMeasureCount(); ++m) Snap(*track.GetMeasure(m), startGrid, lengthGrid, false);
}

void CMidiQuantizer::SnapMeasure(CMidiMeasure& measure, int32_t startGrid, int32_t lengthGrid) const {
    Snap(measure, startGrid, lengthGrid, false);
}

void CMidiQuantizer::SnapMidiToNoteOffs(CMidi& root, int32_t startGrid, int32_t endGrid) const {
    for (int p = 0; p < root.GetPartCount(); ++p) SnapPartToNoteOffs(*root.GetPart(p), startGrid, endGrid);
}

void CMidiQuantizer::SnapPartToNoteOffs(CMidiPart& part, int32_t startGrid, int32_t endGrid) const {
    ForEachMeasure(part, [&](CMidiMeasure& measure) { Snap(measure, startGrid, endGrid, true); });
}

void CMidiQuantizer::SnapMeasureToNoteOffs(CMidiMeasure& measure, int32_t startGrid, int32_t endGrid) const {
    Snap(measure, startGrid, endGrid, true);
}

// Does the snapping for the public calls. The start goes to the nearest multiple whatever the
// rounding mode. With toNoteOffs the end is treated the same way and the length is what lies
// between; otherwise the length itself is rounded by the mode. A grid below 1 leaves the measure
// untouched.
void CMidiQuantizer::Snap(CMidiMeasure& measure, int32_t startGrid, int32_t endGrid, bool toNoteOffs) const {
    CMidiSystem* system = measure.GetSystem();
    CMidiTrack* track = measure.GetTrack();
    if (system == nullptr || track == nullptr || startGrid < 1 || endGrid < 1) return;
    // Note ends and continued tie pieces move with their head note.
    std::vector<CMidiTrackEvent*> events;
    for (CMidiTrackEvent* event : EventsOf(measure)) {
        if (dynamic_cast<CMidiDurationEndEvent*>(event) != nullptr) continue;
        if (const CMidiNote* note = AsNote(event); note != nullptr && note->GetTiePrevious() != nullptr) continue;
        events.push_back(event);
    }
    if (interpretTuplets) {
        // The finer of the two grids decides what counts as a tuplet, and the search runs before
        // the loop below changes any times.
        const std::vector<CMidiNote*> exempt = FindTupletNotes(measure, std::min(startGrid, endGrid));
        std::erase_if(events, [&](CMidiTrackEvent* event) {
            return std::find(exempt.begin(), exempt.end(), event) != exempt.end();
        });
    }
    const int32_t systemStart = system->GetStartTick();
    for (CMidiTrackEvent* event : events) {
        if (selectedOnly && !event->IsSelected()) continue;
        // Nothing is snapped past the last tick: near it, a start or end rounds down instead.
        const int32_t tick = event->GetTime();
        // Event times count from the start of the measure, so the limit is the last tick less that
        // start.
        const int64_t room = int64_t{INT32_MAX} - systemStart;
        const int32_t snapped = RoundNearest(tick, startGrid, room);
        if (CMidiNote* note = AsNote(event)) {
            const int32_t duration = note->GetTiedDuration(0);
            // The two modes can differ. With both grids 120, a note at 70 lasting 100 starts at
            // 120; its end 170 also goes to 120, which leaves length 0, while rounding the
            // duration 100 to the nearest multiple gives 120. A coarse start grid can even push
            // the start beyond the end and make the length negative.
            int64_t length = toNoteOffs ? int64_t{RoundNearest(int64_t{tick} + duration, endGrid, room)} - snapped
                                        : RoundToGrid(duration, endGrid);
            if (length < 1 && keepShortNotes) length = endGrid;
            if (length < 1) {
                DeleteNote(note);
            } else {
                // MoveNote takes an absolute tick, hence systemStart is added back. The length is
                // cut to the room left before the last tick but stays at least 1.
                track->MoveNote(note, systemStart + snapped,
                                static_cast<int32_t>(std::max<int64_t>(1, std::min<int64_t>(length, room - snapped))));
            }
        } else if (snapped != tick) {
            event->SetTimes(snapped, snapped);
        }
    }
    // Sorted once at the end, because the new times can change the order of the events.
    measure.SortEvents();
}

// Gathers candidates into groups, adding up lengths and rests rounded to two thirds of the grid
// until the sum comes near a grid multiple. The index next just moves forward, so a note joins one
// group at most, and the notes of an abandoned group are not tried again. With tolerance 0 there
// are no candidates and the result is empty.
std::vector<CMidiNote*> CMidiQuantizer::FindTupletNotes(CMidiMeasure& measure, int32_t grid) const {
    std::vector<CMidiNote*> exempt;
    // A grid of 1 would make third 0, and one of 2 leaves no usable triplet step.
    if (grid < 3) return exempt;
    const int32_t third = 2 * grid / 3;
    std::vector<CMidiNote*> candidates;
    for (CMidiTrackEvent* event : EventsOf(measure)) {
        CMidiNote* note = AsNote(event);
        if (note == nullptr || note->GetTiePrevious() != nullptr) continue;
        const int32_t rest = note->GetTiedDuration(0) % grid;
        if (-tolerance < rest && rest < tolerance) candidates.push_back(note);
    }
    const int32_t measureLength = measure.GetLength();
    const bool any = !candidates.empty();
    size_t next = 0;
    // A group closes with at least two entries, notes or rests. With grid 240 and tolerance 20, a
    // sum of 320 leaves 80 and stays open, while 480 leaves 0 and closes.
    auto whole = [&](int64_t acc, size_t entries) { return entries >= 2 && NearGrid(static_cast<int32_t>(acc), grid); };
    while (any && next < candidates.size()) {
        CMidiNote* first = candidates[next++];
        std::vector<CMidiNote*> notes{first};
        size_t entries = 1;
        int32_t start = first->GetTime();
        int64_t acc = RoundToGrid(first->GetTiedDuration(0), third);
        bool given = false;
        // A group that begins off the grid may have opened with a rest, so the space back to the
        // end of the previous note, or to the measure's start when there is none, is examined.
        if (!NearGrid(start, grid)) {
            const CMidiTrackEvent* before = measure.FindLastEventOfKindBefore(start, CMidiTrackEvent::kStatusNoteOn, -1);
            const auto* previous = dynamic_cast<const CMidiNote*>(before);
            const int64_t end =
                previous != nullptr ? int64_t{previous->GetTime()} + const_cast<CMidiNote*>(previous)->GetTiedDuration(0) : 0;
            const auto gap = static_cast<int32_t>(std::clamp<int64_t>(start - end, INT32_MIN, INT32_MAX));
            if (gap < 1 || !NearGrid(gap, third) || (-tolerance < gap && gap < tolerance)) {
                given = true;
            } else if (const int32_t rest = RoundToGrid(gap, third); rest > 0) {
                ++entries;
                // The rest becomes the first entry: the start moves back by as much as the sum
                // grows, so start + acc still marks the end of the first note as rounded.
                start -= rest;
                acc += rest;
            }
        }
        while (!given && !whole(acc, entries) && next < candidates.size()) {
            CMidiNote* candidate = candidates[next];
            const int64_t gap = int64_t{candidate->GetTime()} - (start + acc);
            if (!(-tolerance < gap && gap < tolerance)) {
                ++entries;
                acc += RoundToGrid(static_cast<int32_t>(gap), third);
                // The rest alone completed the group. The candidate is not consumed and opens the
                // next one.
                if (whole(acc, entries)) break;
            }
            notes.push_back(candidate);
            ++entries;
            acc += RoundToGrid(candidate->GetTiedDuration(0), third);
            ++next;
        }
        // The candidates ran out before the sum fitted, so a closing rest is tried, up to the next
        // note or the end of the measure.
        if (!given && !NearGrid(static_cast<int32_t>(acc), grid)) {
            const CMidiTrackEvent* after =
                measure.FindFirstEventOfKindFrom(static_cast<int32_t>(start + acc), CMidiTrackEvent::kStatusNoteOn, -1);
            const int32_t point = after != nullptr ? after->GetTime() : measureLength;
            const int32_t pad = RoundToGrid(static_cast<int32_t>(point - (start + acc)), third);
            if (pad < 1) {
                given = true;
            } else {
                acc += pad;
            }
        }
        if (!given && NearGrid(static_cast<int32_t>(acc), grid)) exempt.insert(exempt.end(), notes.begin(), notes.end());
    }
    return exempt;
}

void CMidiQuantizer::AlignMidiChords(CMidi& root, bool align) const {
    for (int p = 0; p < root.GetPartCount(); ++p) AlignPartChords(*root.GetPart(p), align);
}

void CMidiQuantizer::AlignPartChords(CMidiPart& part, bool align) const {
    ForEachMeasure(part, [&](CMidiMeasure& measure) { AlignChordDurations(measure, align); });
}

// Collects the notes by start time, then goes through the groups in order, first evening out a
// chord's durations and then cutting it at the next start. The last group has no follower here and
// is not cut at the barline.
void CMidiQuantizer::AlignChordDurations(CMidiMeasure& measure, bool align) const {
    CMidiTrack* track = measure.GetTrack();
    if (track == nullptr) return;
    std::vector<std::vector<CMidiNote*>> groups;
    for (CMidiTrackEvent* event : EventsOf(measure)) {
        CMidiNote* note = AsNote(event);
        if (note == nullptr) continue;
        // A tied piece is skipped when its predecessor lies in this same measure, since the head's
        // tied duration covers it. A piece continued from another measure is kept and grouped at
        // its own time.
        if (const CMidiNote* previous = note->GetTiePrevious(); previous != nullptr && previous->GetMeasure() == &measure) {
            continue;
        }
        // Compares with the last group alone, so notes of one chord have to stand together in the
        // event order.
        if (groups.empty() || groups.back().front()->GetTime() != note->GetTime()) groups.emplace_back();
        groups.back().push_back(note);
    }
    auto setDuration = [&](CMidiNote* note, int32_t duration) {
        if (selectedOnly && !note->IsSelected()) return;
        if (duration < 1) {
            DeleteNote(note);
            return;
        }
        if (note->GetTiedDuration(0) != duration) {
            track->SetNoteDuration(note, duration);
        }
    };
    for (size_t g = 0; g < groups.size(); ++g) {
        std::vector<CMidiNote*>& group = groups[g];
        const int32_t start = group.front()->GetTime();
        int32_t longest = 0;
        int32_t shortest = INT32_MAX;
        int64_t sum = 0;
        for (CMidiNote* note : group) {
            const int32_t duration = note->GetTiedDuration(0);
            longest = std::max(longest, duration);
            shortest = std::min(shortest, duration);
            sum += duration;
        }
        int32_t span = longest;
        if (align && group.size() >= 2) {
            const auto mean = static_cast<int32_t>(sum / static_cast<int64_t>(group.size()));
            // For durations 100, 110 and 150, kLengthen picks 150, kShorten 100 and the default
            // the mean 360 / 3 = 120, with any fraction dropped.
            const int32_t target = rounding == kLengthen ? longest : rounding == kShorten ? shortest : mean;
            for (CMidiNote* note : group) setDuration(note, target);
            span = target;
        }
        if (g + 1 < groups.size()) {
            const int32_t next = groups[g + 1].front()->GetTime();
            // A chord at 0 whose span is 300 reaches past a next start of 240, so its notes longer
            // than 240 are cut to that.
            if (next < start + span) {
                for (CMidiNote* note : group) {
                    if (note->GetMeasure() != nullptr && note->GetTiedDuration(0) > next - start) {
                        setDuration(note, next - start);
                    }
                }
            }
        }
    }
    measure.SortEvents();
}
