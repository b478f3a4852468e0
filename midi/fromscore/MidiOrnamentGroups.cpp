/*
 * Plays ornaments out as notes: the written note is shortened and generated notes are laid behind
 * it, linked one to the next as split continuations. An Apply that goes ahead brackets its work
 * with BeginGenerated and EndGenerated, so notes from an earlier run are reused in order and the
 * surplus is destroyed, even when nothing is played out this time. Start and duration are read
 * before the written note is shortened, since the slots are computed from the full value. A tie
 * leaving the ornamented note is taken off first and hung on the last note of the chain
 * afterwards.
 */
#include "midi/fromscore/MidiOrnamentGroups.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/events/MidiNote.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/fromscore/ScoreToMidi.h"
#include "score/containers/StaffPosition.h"
#include "score/symbols/notes/ArticulationSet.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/notes/NoteBaseChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/GlissChunkData.h"
#include "score/symbols/spanners/LongTremoloChunkData.h"
#include "score/symbols/spanners/TrillChunkData.h"

namespace {

// The duration code of a quarter note: codes count from the breve (1), each halving the one before.
constexpr int32_t kQuarterCode = 4;

// A note without a track, or whose track has no root, is counted at the default resolution, so
// callers can divide by the result without a null check.
int32_t TicksPerQuarter(const CMidiNote& note) {
    const CMidiTrack* track = note.GetTrack();
    const CMidi* root = track != nullptr ? track->GetRoot() : nullptr;
    return root != nullptr ? root->GetTicksPerQuarter() : CMidi::kDefaultTicksPerQuarter;
}

// The remembered continuation follows the last note: as its tie when it has the pitch and starts
// where the last note ends, else as its split continuation.
void Reattach(CMidiNote* last, CMidiNote* continuation) {
    // Without a continuation the last note's links stay as they are. The end is summed in 64 bits
    // so that a late tick plus a long duration can't overflow. A last note at 360 lasting 120 ties
    // to the same pitch at 480; if it lasts only 80, or has another pitch, the link is a split.
    if (continuation == nullptr || last == nullptr) return;
    const int64_t end = int64_t{last->GetAbsoluteTime()} + last->GetDuration();
    if (continuation->GetPitch() == last->GetPitch() && continuation->GetAbsoluteTime() == end) {
        last->SetTieNext(continuation);
    } else {
        last->SetSplitNext(continuation);
    }
}

// Detaches and answers the note's tie continuation.
CMidiNote* TakeTieNext(CMidiNote* note) {
    // The link has to be open before generated notes are chained on, because the continuation
    // belongs after the last of them. The caller must hand the result back to the chain's end, or
    // the tie is lost.
    CMidiNote* next = note->GetTieNext();
    if (next != nullptr) note->SetTieNext(nullptr);
    return next;
}

// Answers 0 when the stem is missing or is not a CStemChunk; for the tremolo that means no
// strokes, and so no repetition.
uint8_t StemByte(const CMidiArticulationGroup& group, CArticulationSet::Index index) {
    const auto* stem = dynamic_cast<const CStemChunk*>(group.GetStem());
    return stem != nullptr ? stem->GetArticulations().GetByte(index) : 0;
}

}  // namespace

// Gives the key one diatonic step above (direction 1) or below (-1) the note's head, with the
// given accidental applied. The result is kept in MIDI range.
int32_t NeighbourPitch(const CMidiNote& note, int32_t direction, uint8_t accidental) {
    const auto* head = dynamic_cast<const CNoteChunk*>(note.GetScorePartner());
    // Without a usable score head there is no staff step to move by, so the neighbour is taken two
    // semitones away: pitch 60 gives 62 or 58.
    if (head == nullptr || head->GetDiatonicStep() < 0) return ClampMidiValue(note.GetPitch() + direction * 2);
    const int32_t step = head->GetDiatonicStep() + direction;
    // No step lies below step 0, so the ornament falls back on the note's own pitch.
    if (step < 0) return note.GetPitch();
    const CStemChunk* stem = head->GetStemChunk();
    const CVerticalEventChunk* event = stem != nullptr ? stem->GetVerticalEvent() : nullptr;
    int32_t inForce = 0;
    if (event != nullptr && event->GetMeasure() != nullptr) {
        // Looks up the alteration at the neighbour's step, not the head's, as it stands after the
        // head's position. Without a vertical event in a measure, 0 is used.
        inForce = event->GetAlterationAfter(StaffPosition::Selector(head->GetPitch()), step);
    }
    const int32_t alteration = CNoteChunk::AlterationOf(accidental, inForce);
    const int32_t written = CNoteChunk::ComputeMidiPitch(step, alteration, stem != nullptr ? stem->GetOctaveShift() : 0);
    // The neighbour sounds as far from its written key as the head does.
    return ClampMidiValue(written + head->GetPlayedKey() - std::clamp(head->GetMidiKey(false), 0, 127));
}

// Glissando ----------------------------------------------------------------------------------------------

bool CMidiGlissando::RemoveNote(CMidiNote* note) {
    // The passing notes depend on both end notes, so losing either one voids them all, in
    // whichever measure they lie. A note the group didn't hold changes nothing.
    const bool removed = CMidiNoteGroup::RemoveNote(note);
    if (removed) DestroyAllGenerated();
    return removed;
}

// Fills the time between two notes with the semitones between their pitches, moving the velocity
// evenly from the first note towards the last.
void CMidiGlissando::Apply(CMidiMeasure* measure) {
    auto* data = dynamic_cast<CGlissChunkData*>(GetScorePartner());
    if (data == nullptr) {
        DestroyAllGenerated();
        return;
    }
    CNoteChunk* startHead = data->GetStartNote();
    CNoteChunk* endHead = data->GetEndNote();
    auto* first = startHead != nullptr ? dynamic_cast<CMidiNote*>(startHead->GetMidiPartner()) : nullptr;
    auto* last = endHead != nullptr ? dynamic_cast<CMidiNote*>(endHead->GetMidiPartner()) : nullptr;
    if (first == nullptr || last == nullptr) {
        DestroyAllGenerated();
        return;
    }
    // The slide is realised once, from the measure of its start note. A call for another measure
    // must return before BeginGenerated, leaving the existing passing notes alone.
    if (first->GetMeasure() != measure) return;
    BeginGenerated(measure);
    const int32_t f = first->GetPitch();
    const int32_t p = last->GetPitch();
    const int32_t dir = f < p ? 1 : -1;
    const int64_t t0 = first->GetAbsoluteTime();
    // A slide that arrives at its end note runs through the start note's time, so the end note
    // sounds on its beat for its whole value; one the end note does not know of runs through both.
    const bool arrives = endHead->GetGlissando(true) != nullptr;
    const int64_t tend = int64_t{last->GetAbsoluteTime()} + (arrives ? 0 : last->GetDuration());
    // A tie inside the slide, a refusal by either note, an interval under two semitones or an
    // empty span leaves no slide to play; EndGenerated below then discards the earlier passing
    // notes.
    if (first->GetTieNext() == nullptr && last->GetTiePrevious() == nullptr && first->AcceptsNoteGroup(this) &&
        last->AcceptsNoteGroup(this) && std::abs(p - f) > 1 && tend > t0) {
        // The pitches that share the slide's time: the end note's too when it is slid through.
        const int32_t w = std::abs(p - f) + (arrives ? 0 : 1);
        // From 60 to 64 over 480 ticks, an arriving slide has w = 4 and d = 120: the first note
        // keeps 120 ticks, and 61, 62 and 63 start at 120, 240 and 360.
        const double d = static_cast<double>(tend - t0) / w;
        const double step = static_cast<double>(last->GetVelocity() - first->GetVelocity()) / w;
        const int64_t firstLength = static_cast<int64_t>(std::ceil(d));
        SetGroupNoteDuration(first, static_cast<int32_t>(std::max<int64_t>(1, firstLength)));
        int64_t boundary = t0 + firstLength;
        CMidiNote* previous = first;
        int k = 1;
        for (int32_t pitch = f + dir; pitch != p; pitch += dir, ++k) {
            const int64_t next = static_cast<int64_t>(std::floor(static_cast<double>(t0 + firstLength) + k * d + 0.5));
            // With more pitches than ticks, some get no tick of their own and are skipped. k still
            // advances, so later pitches keep their place in time and velocity. With d = 0.5 the
            // second passing pitch would end on tick 2, where the first already ended.
            if (next <= boundary) continue;
            CMidiNote* note = NextGeneratedNote(measure, *first);
            note->SetPitch(pitch);
            const int32_t velocity =
                ClampMidiValue(static_cast<int32_t>(std::floor(first->GetVelocity() + (k - 1) * step + 0.5)));
            // Each note starts at the previous rounded boundary, so rounding leaves no gap or
            // overlap between passing notes.
            MoveGroupNote(note, ClampMidiTick(boundary), ClampMidiTick(next - boundary));
            note->SetVelocities(velocity, note->GetOriginalVelocity(), true);
            RecordTiePieces(note);
            previous->SetSplitNext(note);
            previous = note;
            boundary = next;
        }
        const int64_t lastEnd = int64_t{last->GetAbsoluteTime()} + last->GetDuration();
        // The end note starts where the slide stopped and keeps its own end. Rounding the first
        // length up can shift it slightly: three pitches over 100 ticks give boundaries 34, 67 and
        // 101. If the boundary has already reached its end, it isn't moved.
        if (boundary < lastEnd) MoveGroupNote(last, ClampMidiTick(boundary), ClampMidiTick(lastEnd - boundary));
    }
    EndGenerated();
}

// Trill --------------------------------------------------------------------------------------------------

void CMidiTrill::Apply(CMidiMeasure* measure) {
    auto* data = dynamic_cast<CTrillChunkData*>(GetScorePartner());
    BeginGenerated(measure);
    // Iterates over a copy, so the loop doesn't depend on the group's own list staying unchanged
    // while notes are made and moved.
    const std::vector<CMidiNote*> notes = GetNotes();
    for (CMidiNote* note : notes) {
        if (data == nullptr || note->GetMeasure() != measure || !note->AcceptsNoteGroup(this)) continue;
        const auto* head = dynamic_cast<CNoteChunk*>(note->GetScorePartner());
        if (head == nullptr) continue;
        // Grace notes under the line (its turn at the end) are played as written.
        if (const CDurationChunk* stem = head->GetStem(); stem != nullptr && stem->IsGrace()) continue;
        CMidiNote* continuation = TakeTieNext(note);
        const int64_t d = std::max(1, note->GetDuration());
        const int32_t rate = data->GetPermutationLevel();
        const int64_t ppq = TicksPerQuarter(*note);
        // A rate of 0 plays the note as written.
        const int64_t x = rate > 0 ? static_cast<int64_t>(std::ceil(static_cast<double>(d) / ppq * rate * 0.5)) : 0;
        // The rate works as notes per quarter, rounded up to whole pairs of main and upper note. A
        // 480-tick quarter at 480 ticks per quarter and rate 8 gives x = 4 and h = 60, so eight
        // notes. A note too short for its pairs gives h = 0 and is played as written.
        const int64_t h = x > 0 ? d / (2 * x) : 0;
        const int32_t upper = NeighbourPitch(*note, 1, data->GetAccidental());
        CMidiNote* last = note;
        if (h > 0 && h < d) {
            const int64_t start = note->GetAbsoluteTime();
            const int64_t end = start + d;
            SetGroupNoteDuration(note, static_cast<int32_t>(h));
            // Takes only slots that fit whole. The written note is slot 0, so odd slots carry the
            // upper neighbour and even ones the main pitch.
            for (int64_t k = 1; start + (k + 1) * h <= end; ++k) {
                CMidiNote* made = NextGeneratedNote(measure, *note);
                made->SetPitch(k % 2 == 1 ? upper : note->GetPitch());
                MoveGroupNote(made, ClampMidiTick(start + k * h), static_cast<int32_t>(h));
                last->SetSplitNext(made);
                last = made;
            }
            if (last != note) {
                // The division's remainder goes to the last note, so the trill fills the written
                // value: 482 ticks in slots of 48 leave a last note of 50.
                MoveGroupNote(last, last->GetAbsoluteTime(), ClampMidiTick(end - last->GetAbsoluteTime()));
                RecordTiePieces(last);
            }
        }
        // Runs for an unplayed trill too, putting the tie back on the note itself. A trill that
        // ends on the upper neighbour can't tie to the main pitch, so the continuation is then
        // linked as a split.
        Reattach(last, continuation);
    }
    EndGenerated();
}

// Mordent and turn ---------------------------------------------------------------------------------------

void CMidiMordent::Apply(CMidiMeasure* measure) {
    // Main note, neighbour, main note: the first two take an eighth of the duration each, and the
    // last takes the rest. 480 ticks become 60, 60 and 360; under 8 ticks the note is played as
    // written.
    BeginGenerated(measure);
    if (CMidiNote* note = GetActingNote(measure)) {
        CMidiNote* continuation = TakeTieNext(note);
        const int64_t d = note->GetDuration();
        const int64_t a = d / 8;
        CMidiNote* last = note;
        if (a > 0) {
            const int32_t neighbour = m_lower ? NeighbourPitch(*note, -1, StemByte(*this, CArticulationSet::kOrnamentLower))
                                              : NeighbourPitch(*note, 1, StemByte(*this, CArticulationSet::kOrnamentUpper));
            const int64_t start = note->GetAbsoluteTime();
            SetGroupNoteDuration(note, static_cast<int32_t>(a));
            CMidiNote* upper = NextGeneratedNote(measure, *note);
            upper->SetPitch(neighbour);
            MoveGroupNote(upper, ClampMidiTick(start + a), static_cast<int32_t>(a));
            note->SetSplitNext(upper);
            CMidiNote* back = NextGeneratedNote(measure, *note);
            MoveGroupNote(back, ClampMidiTick(start + 2 * a), static_cast<int32_t>(d - 2 * a));
            RecordTiePieces(back);
            upper->SetSplitNext(back);
            last = back;
        }
        // Can be tied without the check in Reattach: the returning note ends exactly where the
        // written one did, because it absorbs the division's remainder.
        if (continuation != nullptr) last->SetTieNext(continuation);
    }
    EndGenerated();
}

// Plays five equal notes, the written one first: 480 ticks give 96 each, starting at 0, 96, 192,
// 288 and 384. A note under 5 ticks stays as written.
void CMidiTurn::Apply(CMidiMeasure* measure) {
    BeginGenerated(measure);
    if (CMidiNote* note = GetActingNote(measure)) {
        CMidiNote* continuation = TakeTieNext(note);
        const int64_t a = note->GetDuration() / 5;
        CMidiNote* last = note;
        if (a > 0) {
            const int32_t main = note->GetPitch();
            const int32_t upper = NeighbourPitch(*note, 1, StemByte(*this, CArticulationSet::kOrnamentUpper));
            const int32_t lower = NeighbourPitch(*note, -1, StemByte(*this, CArticulationSet::kOrnamentLower));
            const int64_t start = note->GetAbsoluteTime();
            SetGroupNoteDuration(note, static_cast<int32_t>(a));
            // Pitches of the four notes after the written one, which itself sounds the main pitch;
            // the turn goes below first and ends on the main note.
            const int32_t pitches[4] = {lower, main, upper, main};
            for (int k = 1; k <= 4; ++k) {
                CMidiNote* made = NextGeneratedNote(measure, *note);
                made->SetPitch(pitches[k - 1]);
                MoveGroupNote(made, ClampMidiTick(start + k * a), static_cast<int32_t>(a));
                last->SetSplitNext(made);
                last = made;
            }
            RecordTiePieces(last);
        }
        if (continuation != nullptr) last->SetTieNext(continuation);
    }
    EndGenerated();
}

// Tremolos -------------------------------------------------------------------------------------------------

void CMidiTremolo::Apply(CMidiMeasure* measure) {
    BeginGenerated(measure);
    const CDurationChunk* stem = GetStem();
    // The strokes add to the note's own flags: the repeated value is the note's with that many
    // beams, counted in the note's written length, so that dots and tuplets keep the count.
    const int32_t strokes = StemByte(*this, CArticulationSet::kTremolo);
    int64_t count = 0;
    if (stem != nullptr && strokes > 0) {
        const int32_t code = stem->GetDurationCode();
        // Values longer than a quarter have no flags, so they count from the quarter code. A half
        // note with one stroke repeats as eighths, four times; a dotted quarter with two strokes
        // repeats as sixteenths, six times.
        const int32_t repeated = std::max(code, kQuarterCode) + strokes;
        const int32_t written = CDurationChunk::WrittenDuration(code, stem->GetDots());
        const int32_t each = CDurationChunk::WrittenDuration(repeated, 0);
        count = each > 0 ? written / each : 0;
    }
    // Every head of a chord is repeated.
    for (CNoteChunk* head = stem != nullptr ? stem->GetFirstNote() : nullptr; head != nullptr;
         head = stem->GetNextNote(head)) {
        auto* note = dynamic_cast<CMidiNote*>(head->GetMidiPartner());
        if (note == nullptr || note->GetMeasure() != measure || !note->AcceptsNoteGroup(this)) continue;
        CMidiNote* continuation = TakeTieNext(note);
        const int64_t d = note->GetDuration();
        // The performed duration is shared among the count, and a count of 0 or 1 leaves the slot
        // at 0, meaning no repetition. Each repetition sounds for two thirds of its slot to
        // separate the strokes: 480 ticks in four slots of 120 sound for 80 each.
        const double slot = count > 1 ? static_cast<double>(d) / static_cast<double>(count) : 0;
        const int64_t repetition = static_cast<int64_t>(std::floor(slot - slot / 3 + 0.5));
        CMidiNote* last = note;
        // A repetition shorter than a tick plays the note as written.
        if (slot >= 1 && repetition >= 1) {
            const int64_t start = note->GetAbsoluteTime();
            SetGroupNoteDuration(note, static_cast<int32_t>(repetition));
            for (int64_t k = 1; k < count; ++k) {
                CMidiNote* made = NextGeneratedNote(measure, *note);
                // Each start is rounded from the exact slot position, so errors don't add up over
                // many repetitions.
                MoveGroupNote(made, ClampMidiTick(static_cast<int64_t>(std::floor(start + k * slot + 0.5))),
                              static_cast<int32_t>(repetition));
                last->SetSplitNext(made);
                last = made;
            }
        }
        // After a played tremolo the last repetition stops short of its slot's end, so a
        // continuation at the written end is linked as a split; an unplayed note gets its tie
        // back.
        Reattach(last, continuation);
    }
    EndGenerated();
}

// The alternation needs both chords as they stood, so removing a held note discards all of its
// copies.
bool CMidiAltTremolo::RemoveNote(CMidiNote* note) {
    const bool removed = CMidiNoteGroup::RemoveNote(note);
    if (removed) DestroyAllGenerated();
    return removed;
}

void CMidiAltTremolo::Apply(CMidiMeasure* measure) {
    auto* data = dynamic_cast<CLongTremoloChunkData*>(GetScorePartner());
    // The two chords it alternates: the heads of its first stem and those of its second, each in
    // the group's order.
    std::vector<CMidiNote*> chords[2];
    bool sound = data != nullptr;
    for (CMidiNote* note : GetNotes()) {
        const auto* head = dynamic_cast<const CNoteBaseChunk*>(note->GetScorePartner());
        const CDurationChunk* stem = head != nullptr ? head->GetStem() : nullptr;
        // A single note that belongs to neither stem, or missing data, rejects the whole tremolo;
        // the flag never turns true again.
        if (sound && stem != nullptr && stem == data->GetFirstStem()) {
            chords[0].push_back(note);
        } else if (sound && stem != nullptr && stem == data->GetSecondStem()) {
            chords[1].push_back(note);
        } else {
            sound = false;
        }
    }
    sound = sound && !chords[0].empty() && !chords[1].empty() && AreNotesContinuous(chords[0][0], chords[1][0]);
    // A tie out of the first chord or into the second would run through the middle of the
    // alternation, so either one rules it out.
    for (const CMidiNote* note : chords[0]) sound = sound && note->GetTieNext() == nullptr;
    for (const CMidiNote* note : chords[1]) sound = sound && note->GetTiePrevious() == nullptr;
    if (!sound) {
        DestroyAllGenerated();
        return;
    }
    CMidiNote* first = chords[0][0];
    CMidiNote* second = chords[1][0];
    // The first chord's measure owns the realisation, as with the glissando.
    if (first->GetMeasure() != measure) return;
    BeginGenerated(measure);
    const int64_t t0 = first->GetAbsoluteTime();
    // Both written values form one span shared by the two chords: two quarters of 480 ticks give
    // 960 ticks to alternate in.
    const int64_t tend = t0 + first->GetDuration() + second->GetDuration();
    // The strokes add to the stems' own beams or flags, as on a single stem: between two eighths
    // two strokes alternate in thirty-seconds.
    const CDurationChunk* leader = data->GetFirstStem();
    const int32_t flags = leader != nullptr ? std::max(leader->GetDurationCode() - kQuarterCode, 0) : 0;
    const double slot = static_cast<double>(TicksPerQuarter(*first)) / std::pow(2.0, data->GetStrokes() + flags);
    const int64_t repetition = static_cast<int64_t>(std::floor(slot - slot / 3 + 0.5));
    if (slot >= 1 && repetition >= 1) {
        // Each head's place in its chord is a chain of split notes: the first chord's heads, the
        // alternating copies, and the second chord's heads at the end.
        std::vector<CMidiNote*> continuations;
        // Only the second chord can have ties to take off, since the check above excluded them on
        // the first. The order matches chords[1], so the indices agree when they are put back.
        for (CMidiNote* note : chords[1]) continuations.push_back(TakeTieNext(note));
        std::vector<CMidiNote*> last(std::max(chords[0].size(), chords[1].size()), nullptr);
        // Links heads by their index in the chord. When one chord is larger, its extra heads start
        // with a null entry and simply begin a chain of their own.
        const auto chain = [&](size_t index, CMidiNote* note) {
            if (last[index] != nullptr) last[index]->SetSplitNext(note);
            last[index] = note;
        };
        for (size_t i = 0; i < chords[0].size(); ++i) {
            SetGroupNoteDuration(chords[0][i], static_cast<int32_t>(repetition));
            chain(i, chords[0][i]);
        }
        int k = 1;
        // Stops before the final slot and leaves k on it for the second chord's written notes.
        // With a span of 960 and slots of 120, copies fill k = 1 to 6, the second chord on odd k,
        // and the written notes go to 840.
        for (; t0 + k * slot < tend - slot; ++k) {
            const std::vector<CMidiNote*>& sources = chords[k % 2 == 1 ? 1 : 0];
            for (size_t i = 0; i < sources.size(); ++i) {
                CMidiNote* made = NextGeneratedNote(measure, *sources[i]);
                MoveGroupNote(made, ClampMidiTick(static_cast<int64_t>(t0 + k * slot)), static_cast<int32_t>(repetition));
                chain(i, made);
            }
        }
        for (size_t i = 0; i < chords[1].size(); ++i) {
            // The written second chord moves to the end of the span rather than its own beat; the
            // copies already sound its pitches earlier.
            MoveGroupNote(chords[1][i], ClampMidiTick(static_cast<int64_t>(t0 + k * slot)), static_cast<int32_t>(repetition));
            chain(i, chords[1][i]);
            Reattach(chords[1][i], continuations[i]);
        }
    }
    EndGenerated();
}
