/*
 * Changes how the notes of a measure are played while the score keeps its written form: one style
 * lengthens and delays paired eighths, another scatters starts and velocities. Both walk the score
 * measure's events voice by voice and reach the MIDI notes through the partners of the note heads,
 * so a measure without a score partner or a system is left alone. A styles group holds the list
 * that fixes the order in which styles run and passes each measure through it.
 */
#include "midi/fromscore/MidiStyles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "midi/model/MidiMeasure.h"
#include "midi/events/MidiNote.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/fromscore/ScoreLinkInternal.h"
#include "score/containers/Measure.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"

namespace {

constexpr int32_t kEighthCode = 5;

std::vector<CVerticalEventChunk*> EventsOf(CMeasure* measure) {
    std::vector<CVerticalEventChunk*> events;
    if (measure == nullptr) return events;
    for (CMeasureChunk* chunk : measure->GetChunks()) {
        if (auto* event = dynamic_cast<CVerticalEventChunk*>(chunk)) events.push_back(event);
    }
    return events;
}

// A stem of an eighth in the voice of the event; null otherwise.
CDurationChunk* EighthIn(CVerticalEventChunk* event, int voice) {
    CDurationChunk* chunk = event != nullptr ? event->GetVoiceSlot(voice) : nullptr;
    if (chunk == nullptr || chunk->GetTag() != enf::Tag("stem") || chunk->GetDurationCode() != kEighthCode) return nullptr;
    return chunk;
}

// Looks both ways, so one tied head in a chord is enough to keep the whole stem from swinging.
bool HasTie(const CDurationChunk* stem) {
    for (CNoteChunk* head = stem->GetFirstNote(); head != nullptr; head = stem->GetNextNote(head)) {
        const CMidiNote* note = MidiPartnerOf(head);
        if (note != nullptr && (note->GetTiePrevious() != nullptr || note->GetTieNext() != nullptr)) return true;
    }
    return false;
}

}  // namespace

// Swing ----------------------------------------------------------------------------------------------------

void CStyleSwing::ApplyBeforeGroups(CMidiMeasure* measure) {
    CMeasure* scoreMeasure = measure != nullptr ? measure->GetScoreMeasure() : nullptr;
    if (scoreMeasure == nullptr || measure->GetSystem() == nullptr) return;
    const std::vector<CVerticalEventChunk*> events = EventsOf(scoreMeasure);
    const CMidiMeasure* previousMidi = measure->GetPrevious();
    const std::vector<CVerticalEventChunk*> previousEvents =
        EventsOf(previousMidi != nullptr ? previousMidi->GetScoreMeasure() : nullptr);
    for (int voice = 0; voice < 4; ++voice) {
        // A pair may start with the last eighth of the measure before.
        CDurationChunk* candidate = previousEvents.empty() ? nullptr : EighthIn(previousEvents.back(), voice);
        // The eighth before the barline counts when it is beamed, outside any tuplet, still at its
        // original duration and ends exactly at this system's start tick. A note whose duration
        // was already altered fails.
        if (candidate != nullptr) {
            const CMidiNote* note = MidiPartnerOf(candidate->GetFirstNote());
            const bool fits = candidate->GetBeam() != nullptr && candidate->GetTuplets().empty() && note != nullptr &&
                              note->GetDuration() == note->GetOriginalDuration() &&
                              int64_t{note->GetAbsoluteTime()} + note->GetDuration() == measure->GetSystem()->GetStartTick();
            if (!fits) candidate = nullptr;
        }
        for (CVerticalEventChunk* event : events) {
            CDurationChunk* stem = EighthIn(event, voice);
            // A pair needs eighths in neighbouring events, the second directly after the first
            // under one beam, and neither in a tuplet. Otherwise the present stem becomes the
            // candidate; a null stem clears it.
            if (candidate == nullptr || stem == nullptr || stem->GetBeam() == nullptr ||
                stem->GetBeam()->GetPreviousStem(stem) != candidate || !stem->GetTuplets().empty() ||
                !candidate->GetTuplets().empty()) {
                candidate = stem;
                continue;
            }
            if (!HasTie(candidate) && !HasTie(stem)) {
                int64_t shift = 0;
                for (CNoteChunk* head = candidate->GetFirstNote(); head != nullptr; head = candidate->GetNextNote(head)) {
                    CMidiNote* note = MidiPartnerOf(head);
                    if (note == nullptr || note->GetMeasure() == nullptr) continue;
                    const int64_t d = note->GetDuration();
                    // For d = 240 the first note grows to 320 and shift becomes 80; the second
                    // then moves 80 later and shrinks to 160, so the pair still fills 480 ticks.
                    SetGroupNoteDuration(note, static_cast<int32_t>(4 * d / 3));
                    RecordTiePieces(note);
                    shift = 4 * d / 3 - d;
                }
                for (CNoteChunk* head = stem->GetFirstNote(); head != nullptr; head = stem->GetNextNote(head)) {
                    CMidiNote* note = MidiPartnerOf(head);
                    if (note == nullptr || note->GetMeasure() == nullptr) continue;
                    const int64_t d = note->GetDuration();
                    MoveGroupNote(note, ClampMidiTick(note->GetAbsoluteTime() + shift), static_cast<int32_t>(2 * d / 3));
                    RecordTiePieces(note);
                }
            }
            // Both eighths are used up, also when a tie kept them even, so four eighths under one
            // beam pair as 1-2 and 3-4, not as 2-3.
            candidate = nullptr;
        }
    }
    SortGenerated();
}

// Randomizer -----------------------------------------------------------------------------------------------

CMidiRandomStyle::CMidiRandomStyle(uint32_t timeAmount, uint32_t velocityAmount, TGenerator generator)
    : CMidiStyle(0, kRandom), m_time(timeAmount), m_velocity(velocityAmount), m_generator(std::move(generator)) {
    // Reseeding touches the process-wide rand state, so it is done only when no generator is
    // given. The mask keeps 15 bits because RAND_MAX is larger than 32767 on some platforms.
    if (!m_generator) {
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        m_generator = [] { return static_cast<int32_t>(std::rand() & 0x7FFF); };
    }
}

void CMidiRandomStyle::ApplyBeforeGroups(CMidiMeasure* measure) {
    CMeasure* scoreMeasure = measure != nullptr ? measure->GetScoreMeasure() : nullptr;
    if (scoreMeasure == nullptr || measure->GetSystem() == nullptr || measure->GetTrack() == nullptr) return;
    const std::vector<CVerticalEventChunk*> events = EventsOf(scoreMeasure);
    CMidiTrack* track = measure->GetTrack();
    for (int voice = 0; voice < 4; ++voice) {
        for (CVerticalEventChunk* event : events) {
            CDurationChunk* chunk = event->GetVoiceSlot(voice);
            if (chunk == nullptr) continue;
            for (CNoteChunk* head = chunk->GetFirstNote(); head != nullptr; head = chunk->GetNextNote(head)) {
                CMidiNote* note = MidiPartnerOf(head);
                if (note == nullptr || note->GetTiePrevious() != nullptr) continue;
                // x runs from -1 to just under 1 and keeps its sign when squared. A drawn 24576
                // gives x = 0.5, so m_time = 40 yields dt = 10; 8192 yields -10.
                const double x = 2.0 * m_generator() / 32768 - 1;
                const double sx = x >= 0 ? 1 : -1;
                const int64_t dt = static_cast<int64_t>(sx * x * x * m_time);
                const double z = 2.0 * m_generator() / 32768 - 1;
                const double sz = z > 0 ? 1 : -1;
                const int64_t dv = static_cast<int64_t>(1.27 * sz * z * z * m_velocity);
                const CMidiSystem* system = note->GetMeasure() != nullptr ? note->GetMeasure()->GetSystem() : nullptr;
                if (system == nullptr) continue;
                const int64_t s = system->GetStartTick();
                const int64_t e = system->GetEndTick();
                // The distance from the measure's start is mirrored at 0: a note at 0 with dt =
                // -10 lands at 10 and stays out of the measure before. A result at or past the end
                // leaves the note unchanged.
                const int64_t shifted = std::llabs(int64_t{note->GetTime()} + dt);
                if (shifted >= e - s) continue;
                // The original time and velocity are saved here and put back after the move, so
                // the random values stay apart from the written ones.
                const int32_t originalTime = note->GetOriginalTime();
                const int32_t originalVelocity = note->GetOriginalVelocity();
                track->MoveEvent(note, ClampMidiTick(s + shifted));
                note->SetOriginalTime(originalTime);
                note->SetVelocity(ClampMidiValue(static_cast<int32_t>(std::clamp<int64_t>(note->GetVelocity() + dv, 0, 127))));
                note->SetOriginalVelocity(originalVelocity);
                CMidiNote* previous = note;
                // Each tied piece starts where the one before it ends, which keeps the chain free
                // of gaps; the test against note stops a chain that loops back.
                for (CMidiNote* piece = note->GetTieNext(); piece != nullptr && piece != note; piece = piece->GetTieNext()) {
                    const int32_t pieceOriginal = piece->GetOriginalTime();
                    track->MoveEvent(piece, ClampMidiTick(int64_t{previous->GetAbsoluteTime()} + previous->GetDuration()), true);
                    piece->SetOriginalTime(pieceOriginal);
                    piece->SetVelocity(note->GetVelocity());
                    previous = piece;
                }
            }
        }
    }
}

// Styles group ---------------------------------------------------------------------------------------------

CMidiStylesGroup::~CMidiStylesGroup() = default;

CMidiStyle* CMidiStylesGroup::FindStyle(int32_t code) const {
    for (const auto& style : m_styles) {
        if (style->GetCode() == code) return style.get();
    }
    return nullptr;
}

// Styles other than the random one go to the front, so the one added last runs first. A null style
// is ignored, and a code already listed is not checked for.
void CMidiStylesGroup::AddStyle(std::shared_ptr<CMidiStyle> style) {
    if (style == nullptr) return;
    if (style->GetCode() == kRandom) {
        m_styles.push_back(std::move(style));
    } else {
        m_styles.insert(m_styles.begin(), std::move(style));
    }
}

void CMidiStylesGroup::RemoveStyle(int32_t code) {
    const auto it = std::find_if(m_styles.begin(), m_styles.end(), [code](const auto& s) { return s->GetCode() == code; });
    if (it != m_styles.end()) m_styles.erase(it);
}

void CMidiStylesGroup::RemoveAllStyles() {
    m_styles.clear();
}

// Copies pointers, not styles: new amounts set on a random style then show in both groups.
void CMidiStylesGroup::CopyStyles(const CMidiStylesGroup& other) {
    if (&other == this) return;
    m_styles = other.m_styles;
}

void CMidiStylesGroup::ApplyBeforeGroups(CMidiMeasure* measure) {
    // The loop runs over a copy of the list, which keeps each style alive and the iteration valid
    // even if a style changes the list.
    const std::vector<std::shared_ptr<CMidiStyle>> styles = m_styles;
    for (const auto& style : styles) style->ApplyBeforeGroups(measure);
}

void CMidiStylesGroup::ApplyAfterGroups(CMidiMeasure* measure) {
    const std::vector<std::shared_ptr<CMidiStyle>> styles = m_styles;
    for (const auto& style : styles) style->ApplyAfterGroups(measure);
}
