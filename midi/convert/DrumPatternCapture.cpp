/*
 * Turns a range of measures into drum style events. The range is resolved to start and end ticks
 * on a reference part, then the chosen tracks are walked together from the start tick, and each
 * percussion note is stored by its measure within the range and its offset in that measure. Notes
 * of other parts are fitted to the reference part's systems by time, so parts with different
 * measure layouts share one grid.
 */
#include "midi/convert/DrumPatternCapture.h"

#include <algorithm>
#include <vector>

#include "midi/events/MidiNote.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiIterator.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "score/tables/DrumStyle.h"

namespace qvdrums {

int32_t CountCaptureMeasures(const CMidi& midi, const CMidiTrack* track) {
    if (track != nullptr) {
        const CMidiPart* part = track->GetPart();
        return part != nullptr ? part->GetSystemCount() : 0;
    }
    return midi.GetMeasureCount();
}

// With 8 measures, beginning 6 and length 5 would end at 10, so the length becomes 8 - 6 + 1 = 3.
// With no measures the beginning is 1 and the length is only raised to 1. The sum is taken in 64
// bits so that a huge length cannot overflow.
void ClampCaptureRange(int32_t measureCount, int32_t& beginning, int32_t& length) {
    beginning = std::clamp(beginning, 1, std::max(measureCount, 1));
    if (length < 1) length = 1;
    if (measureCount > 0 && int64_t(beginning) + length - 1 > measureCount) length = measureCount - beginning + 1;
}

int32_t CaptureDrumPattern(CMidi& midi, CMidiTrack* track, int32_t beginning, int32_t length, CDrumStyle& style) {
    CMidiPart* reference = track != nullptr ? track->GetPart() : midi.GetPart(0);
    // Leaves before the style is touched, so a capture that cannot start changes nothing in it.
    if (reference == nullptr || reference->GetSystemCount() == 0 || beginning < 1 || length < 1) return 0;
    const int last = reference->GetSystemCount() - 1;
    CMidiSystem* first = reference->GetSystem(std::min(beginning - 1, last));
    // Index of the last measure, inclusive: beginning 3 and length 2 give 3, the fourth system.
    // Past the end, the last system is used.
    CMidiSystem* end = reference->GetSystem(static_cast<int>(std::min<int64_t>(int64_t(beginning) - 1 + length - 1, last)));
    const int32_t startTick = first->GetStartTick();
    const int32_t endTick = end->GetEndTick();
    const int32_t firstMeasure = reference->GetMeasureIndexOfSystem(first);
    // The style takes its beats from the first measure only, while the timing of each event below
    // uses the numerator of its own system.
    style.SetBeats(static_cast<uint16_t>(std::clamp(first->GetNumerator(), 1, 0xFFFF)));

    std::vector<CMidiTrack*> tracks;
    if (track != nullptr) {
        tracks.push_back(track);
    } else {
        for (int p = 0; p < midi.GetPartCount(); ++p) {
            CMidiPart* part = midi.GetPart(p);
            for (int t = 0; part != nullptr && t < part->GetTrackCount(); ++t) {
                if (CMidiTrack* each = part->GetTrack(t)) tracks.push_back(each);
            }
        }
    }
    int32_t taken = 0;
    CMidiFlatIterator walk(true, tracks, false);
    walk.Seek(0, startTick);
    while (walk.Advance()) {
        const int32_t tick = walk.GetTick();
        // The end tick is exclusive: a note on the next measure's first tick is left out. Stopping
        // here relies on the walk giving ticks in rising order across the tracks.
        if (tick >= endTick) break;
        auto* note = dynamic_cast<CMidiNote*>(walk.GetPosition().GetEvent());
        // A tied chain counts once, at its first note, with the duration of the whole chain.
        if (note == nullptr || note->GetTiePrevious() != nullptr) continue;
        const CMidiInstrument* instrument = note->GetInstrument();
        if (instrument == nullptr || !instrument->IsPercussion()) continue;
        const CMidiMeasure* measure = note->GetMeasure();
        CMidiSystem* system = measure != nullptr && measure->GetTrack() != nullptr &&
                                      measure->GetTrack()->GetPart() == reference
                                  ? measure->GetSystem()
                                  : reference->FindSystemAt(tick, false);
        if (system == nullptr) continue;
        const int32_t index = reference->GetMeasureIndexOfSystem(system) - firstMeasure;
        const int32_t offset = tick - system->GetStartTick();
        // FindSystemAt answers the first system even for an earlier tick, which would make the
        // offset negative.
        if (index < 0 || index > 0xFFFE || offset < 0) continue;
        TDrumEvent event;
        event.measure = static_cast<uint16_t>(index);
        event.key = static_cast<uint8_t>(std::clamp(note->GetPitch(), 0, 127));
        event.velocity = static_cast<uint8_t>(std::clamp(note->GetVelocity(), 0, 127));
        event.SetTiming(offset, std::max(note->GetTiedDuration(0), 0), system->GetLength(),
                        std::max(system->GetNumerator(), 1));
        style.AddEvent(event);
        ++taken;
    }
    // Keeps measures at the end of the range that hold no notes; the requested length is used even
    // where the part is shorter.
    style.SetMinMeasures(static_cast<uint16_t>(std::min(length, 0xFFFF)));
    return taken;
}

}  // namespace qvdrums
