/*
 * Carries edits of the MIDI model back into the score it was built from, by rewriting the voices
 * that changed. EditScoreTracks runs an edit in a private undo history, refuses what the score
 * cannot take by comparing with a snapshot, and hands the changed measures to ResyncMidiToScore.
 * That function first plans every measure without writing, so that one refusal leaves the score
 * untouched and rebuilds the listed MIDI measures from it. Accepted plans are written in order:
 * beams noted, voices deleted and written again, then ties, lyrics and spelling. Last, each
 * changed MIDI measure is made again from its score measure, so both sides agree.
 */
#include "midi/convert/MidiWriteBack.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "edit/UndoHistory.h"
#include "edit/UndoHost.h"
#include "edit/UndoTransaction.h"
#include "midi/convert/NoteSpans.h"
#include "midi/events/MidiChannelEvents.h"
#include "midi/events/MidiMetaEvents.h"
#include "midi/events/MidiNote.h"
#include "midi/fromscore/ScoreToMidi.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "platform/core/StringTable.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/SystemManager.h"
#include "score/ops/RhythmAtoms.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/base/RecordTags.h"
#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/spanners/LongChunkData.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/spanners/TieChunkData.h"
#include "score/symbols/text/LyricSyllable.h"

std::string TWriteBackResult::Message() const {
    // The refusal's enum value doubles as the string id of its reason. The measure index counts
    // from 0 and is shown from 1, so index 4 reads as 5. The number goes in before the reason, so
    // that a "%d" inside the reason text is left alone.
    if (!IsRefused()) return {};
    std::string text = QvLoadString(kIdsWriteBackRefused);
    const std::string reason = QvLoadString(static_cast<unsigned>(refusal));
    const std::string number = std::to_string(refusedMeasure + 1);
    if (const size_t at = text.find("%d"); at != std::string::npos) text.replace(at, 2, number);
    if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, reason);
    return text;
}

namespace {

// Sets of voices are bit masks over these four: 0b0101 means voices 0 and 2. Voice numbers read
// from chunks are clamped to 0..3 before they are used as a shift.
constexpr int32_t kVoices = 4;
// Span units of the smallest written value (a 128th).
constexpr int32_t kSmallestSpan = 4;

// Null for a null event, one of another status, a generated one or one that is no CMidiNote, so
// callers can pass what GetEvent gives them without a test of their own.
CMidiNote* AsNote(CMidiTrackEvent* event) {
    return event != nullptr && event->GetStatus() == CMidiTrackEvent::kStatusNoteOn && !event->IsGenerated()
               ? dynamic_cast<CMidiNote*>(event)
               : nullptr;
}

// Null when the head is null or its partner is no CMidiNote. The note may have left its measure
// since the score was synced, so callers test GetMeasure() before they take it as present.
CMidiNote* PartnerOf(const CNoteChunk* head) {
    return head != nullptr ? dynamic_cast<CMidiNote*>(head->GetMidiPartner()) : nullptr;
}

// At least 1, since TicksToSpan divides by it; a measure without a track or root takes the
// default.
int32_t TicksPerQuarter(const CMidiMeasure& measure) {
    const CMidiTrack* track = measure.GetTrack();
    const CMidi* root = track != nullptr ? track->GetRoot() : nullptr;
    return root != nullptr ? std::max(root->GetTicksPerQuarter(), 1) : CMidi::kDefaultTicksPerQuarter;
}

// A tick of the measure in span units, to the nearest 128th; 64-bit inside.
int32_t TicksToSpan(int64_t ticks, int32_t ticksPerQuarter) {
    // A quarter is 128 span units and a 128th is 4. At 480 ticks per quarter, tick 250 gives 250 *
    // 128 / 480 = 66, and (66 + 2) / 4 * 4 = 68; tick 5 gives 1 and falls to 0.
    const int64_t span = ticks * 128 / ticksPerQuarter;
    // The upper bound of half the int32_t range leaves room to add two spans without overflow.
    return static_cast<int32_t>(std::clamp<int64_t>((span + kSmallestSpan / 2) / kSmallestSpan * kSmallestSpan, 0,
                                                    INT32_MAX / 2));
}

// The written start and duration the score gives its head's MIDI note (grace lead included), as
// the score-to-MIDI build makes them.
void ExpectedTicks(const CNoteChunk& head, const CMidiMeasure& measure, int32_t& start, int32_t& duration) {
    // The grace lead moves the start earlier and lengthens the note by the same amount, so its end
    // stays: start 480, duration 480 and lead 60 become 420 and 540. PlanMeasure compares the
    // result tick for tick with the MIDI note, so any change in how the build times notes must be
    // made here too, or untouched notes will count as edited.
    GetNoteChunkTicks(head, measure, start, duration);
    const CDurationChunk* stem = head.GetStem();
    const CVerticalEventChunk* event = stem != nullptr ? stem->GetVerticalEvent() : nullptr;
    const int32_t lead = event != nullptr ? measure.ScoreUnitsToTicks(event->GetGraceShift()) : 0;
    int64_t s = int64_t{start} - lead;
    int64_t d = int64_t{duration} + lead;
    const int64_t length = measure.GetLength();
    // A note is cut at the barline: in a measure of 1920 ticks, start 1800 with duration 240 keeps
    // 120. One that starts at or past the end is set to the end with duration 0.
    if (s + d > length) {
        d = std::max<int64_t>(0, length - s);
        if (length - s < 1) s = length;
    }
    // A lead at the start of the measure can make the start negative. It becomes 0 while the
    // duration keeps the lead: start 0, duration 480 and lead 60 give 0 and 540.
    start = static_cast<int32_t>(std::clamp<int64_t>(s, 0, INT32_MAX));
    duration = static_cast<int32_t>(std::clamp<int64_t>(d, 0, INT32_MAX));
}

// What belongs to one note and survives its rewrite.
struct TKept {
    // Written key at the time of the snapshot, 0..127. The old spelling is tried again only if the
    // new note has this same key; -1 matches none.
    int32_t pitch = -1;
    // The head's raw pitch value, written back through kParamPitch together with the accidental;
    // the two make one spelling and are restored or dropped as a pair.
    int32_t word = 0;
    uint8_t accidental = 0;
    // The head's own parameter before dynamics, next to the velocity it played with them. If the
    // edit left the played one alone, the own one is put back exactly instead of being computed.
    int32_t ownVelocity = -1;
    int32_t derivedVelocity = -1;
    // Holds a value only when hasStem is set, that is, when the head hung on a CStemChunk.
    int32_t stemLength = 0;
    bool hasStem = false;
    // The stem's marks, which every piece written for the note takes.
    CArticulationSet articulations;
    int32_t fermata = 0;
    std::vector<CLyricSyllable> lyrics;
};

// One MIDI note of a measure to rewrite, with its times in span units from the start of the
// measure.
struct TNewNote {
    CMidiNote* midi = nullptr;
    // Rounded to 128ths and limited to the measure's span; end is exclusive, so a note may start
    // where another ends. PlanMeasure refuses the measure if end is not after start.
    int32_t start = 0;
    int32_t end = 0;
    // The written key, with the measure's transposition shift already taken off, not the key the
    // MIDI note sounds.
    int32_t pitch = 0;
    int32_t velocity = 0;
    // First the voice the note asks for, which may lie outside 0..3; AssignVoices replaces it with
    // the voice the note is given.
    int32_t voice = -1;
    // The head the note had, in this measure or another.
    CNoteChunk* old = nullptr;
};

// The decision for one measure, filled by PlanMeasure and carried out by ResyncMidiToScore. It
// holds plain pointers into both models, so neither may drop these objects between planning and
// writing, apart from the voices the plan itself deletes.
struct TPlan {
    CMidiMeasure* midi = nullptr;
    CMeasure* score = nullptr;
    // Position of the measure in its track, from 0, reported when the plan is refused.
    int32_t index = -1;
    int32_t measureSpan = 0;
    // Voices to delete and write again, one bit each. Heads listed in inPlace belong to voices
    // outside this set.
    uint32_t voices = 0;
    std::vector<TNewNote> notes;
    // Heads that keep their place and only change pitch or velocity.
    std::vector<std::pair<CNoteChunk*, CMidiNote*>> inPlace;
    bool changed = false;
};

// Appends to both lists without clearing them. A voice chunk without notes goes into chunks but
// adds no head, so checks that must see rests have to walk chunks rather than heads.
void CollectHeads(CMeasure& measure, std::vector<std::pair<CDurationChunk*, CNoteChunk*>>& heads,
                  std::vector<CDurationChunk*>& chunks) {
    for (CMeasureChunk* chunk : measure.GetChunks()) {
        auto* event = dynamic_cast<CVerticalEventChunk*>(chunk);
        if (event == nullptr) continue;
        for (CDurationChunk* voice = event->NextVoiceChunk(nullptr); voice != nullptr; voice = event->NextVoiceChunk(voice)) {
            chunks.push_back(voice);
            for (CNoteChunk* head = voice->GetFirstNote(); head != nullptr; head = voice->GetNextNote(head)) {
                heads.emplace_back(voice, head);
            }
        }
    }
}

const CMeasure* MeasureOfHead(const CNoteBaseChunk* head) {
    const CDurationChunk* stem = head != nullptr ? head->GetStem() : nullptr;
    return stem != nullptr ? stem->GetMeasure() : nullptr;
}

// Whether the chunk (of a voice to rewrite) carries what a rewrite would lose.
bool HoldsNotation(const CDurationChunk& chunk, const CMeasure& measure) {
    // A tablature stem is written by frets, which the notes do not give.
    const bool tablature = chunk.GetTag() != CStemChunk::kTag && chunk.GetFirstNote() != nullptr;
    // RewriteVoice makes notes from key, place, length and voice alone, so grace notes, tuplets,
    // tremolos and fret-written stems could not be made again from the plan.
    if (chunk.IsGrace() || !chunk.GetTuplets().empty() || chunk.GetTremolo() != nullptr || tablature) return true;
    // A beam inside the measure is built again over the new stems; one over the barline is not.
    if (const CBeamChunkData* beam = chunk.IsBeamed() ? chunk.GetBeam() : nullptr) {
        // A beam without a known first or last stem counts as held too. BeamSpansOf reads both end
        // stems without testing them and relies on this refusal.
        if (beam->GetFirstStem() == nullptr || beam->GetLastStem() == nullptr || beam->GetFirstStem()->GetMeasure() != &measure ||
            beam->GetLastStem()->GetMeasure() != &measure) {
            return true;
        }
    }
    const CVerticalEventChunk* event = chunk.GetVerticalEvent();
    // Dynamics and arpeggios belong to the column, not to one voice, so they hold back a rewrite
    // of whichever voice has a chunk there.
    if (event != nullptr &&
        (event->IsGrace() || event->GetGraceShift() != 0 || event->GetDynamics() != nullptr || event->GetArpeggio() != nullptr)) {
        return true;
    }
    if (chunk.GetTag() == CStemChunk::kTag) {
        const auto& stem = static_cast<const CStemChunk&>(chunk);
        // The cast above rests on the tag test, as spanner lists exist only on stems. A single
        // covering spanner in one of the lists is enough to refuse.
        for (int32_t list = 0; list < CStemChunk::kSpannerListCount; ++list) {
            if (!stem.GetCoveringSpanners(list).empty()) return true;
        }
    }
    return false;
}

// Whether a tie of the head with a head of another measure can be made again after a rewrite: its
// note still continues the other head's note at the barline, at the same pitch, in the MIDI chain.
bool KeepsTiesAcrossBarlines(const CNoteChunk& head, const CMidiMeasure& midi) {
    // Ties between heads of the same measure are passed over here, since RewriteVoice makes new
    // ones between the pieces of a note. A tied neighbour that is no CNoteChunk has no partner and
    // so gives false.
    const CMeasure* own = MeasureOfHead(&head);
    const CMidiNote* note = PartnerOf(&head);
    const auto* next = dynamic_cast<const CNoteChunk*>(head.GetNextTiedNote());
    // Forward tie: the note must reach the barline and the other must begin at tick 0. In a
    // measure of 1920 ticks, start 1440 with duration 480 reaches it; with duration 400 it ends at
    // 1840 and the tie cannot be kept.
    if (head.GetNextTiedNote() != nullptr && MeasureOfHead(head.GetNextTiedNote()) != own) {
        const CMidiNote* other = PartnerOf(next);
        if (note == nullptr || other == nullptr || note->GetMeasure() != &midi || note->GetTieNext() != other ||
            other->GetPitch() != note->GetPitch() || other->GetOriginalTime() != 0 ||
            int64_t{note->GetOriginalTime()} + note->GetOriginalDuration() < midi.GetLength()) {
            return false;
        }
    }
    const auto* previous = dynamic_cast<const CNoteChunk*>(head.GetPrevTiedNote());
    // The mirrored test: here this note must begin at tick 0, and the earlier note is measured
    // against the length of its own measure, which may differ from this one's.
    if (head.GetPrevTiedNote() != nullptr && MeasureOfHead(head.GetPrevTiedNote()) != own) {
        const CMidiNote* other = PartnerOf(previous);
        const CMidiMeasure* otherMeasure = other != nullptr ? other->GetMeasure() : nullptr;
        if (note == nullptr || otherMeasure == nullptr || note->GetMeasure() != &midi || note->GetTiePrevious() != other ||
            other->GetPitch() != note->GetPitch() || note->GetOriginalTime() != 0 ||
            int64_t{other->GetOriginalTime()} + other->GetOriginalDuration() < otherMeasure->GetLength()) {
            return false;
        }
    }
    return true;
}

// The columns between a spanner's anchors, in order.
std::vector<const CVerticalEventChunk*> EventsBetween(const CMeasureChunk* start, const CMeasureChunk* end) {
    // Both anchors are left out of the result. Equal or null anchors give an empty list, as does a
    // start anchor not found in its measure; an end anchor that is not met lets the walk run to
    // the last measure.
    std::vector<const CVerticalEventChunk*> events;
    if (start == nullptr || end == nullptr || start == end) return events;
    const CMeasureChunk* from = start;
    for (const CMeasure* measure = start->GetMeasure(); measure != nullptr; measure = measure->GetNextMeasure()) {
        const auto chunks = measure->GetChunks();
        size_t i = 0;
        // Only the first measure starts behind the start anchor. Clearing from at the end of the
        // round makes the later ones start at their first chunk.
        if (from != nullptr) {
            const auto found = std::find(chunks.begin(), chunks.end(), from);
            if (found == chunks.end()) return events;
            i = static_cast<size_t>(found - chunks.begin()) + 1;
        }
        for (; i < chunks.size(); ++i) {
            if (chunks[i] == end) return events;
            if (chunks[i]->GetTag() == CVerticalEventChunk::kTag) events.push_back(static_cast<const CVerticalEventChunk*>(chunks[i]));
        }
        from = nullptr;
    }
    return events;
}

// Whether a spanner other than a tie (slur, hairpin, trill, pedal, a tuplet of such a voice…)
// covers a column of the measure that holds one of the voices.
bool SpannerOverVoices(const CMeasure& measure, uint32_t voices) {
    // Goes through the long chunks of the whole staff, because a spanner that covers this measure
    // may be anchored in others on both sides.
    const CStaff* staff = measure.GetStaff();
    if (staff == nullptr) return false;
    for (const auto& data : staff->GetLongChunks()) {
        // Ties are judged apart, by KeepsTiesAcrossBarlines, which can let them be made again.
        if (data == nullptr || data->GetTag() == CTieChunkData::kTag) continue;
        const bool tuplet = data->GetTag() == CTupletChunkData::kTag;
        const int32_t own = data->GetVoice();
        for (const CVerticalEventChunk* event : EventsBetween(data->GetStartAnchor(), data->GetEndAnchor())) {
            if (event->GetMeasure() != &measure) continue;
            for (CDurationChunk* chunk = event->NextVoiceChunk(nullptr); chunk != nullptr; chunk = event->NextVoiceChunk(chunk)) {
                const int32_t voice = std::clamp(chunk->GetVoice(), 0, kVoices - 1);
                if ((voices & (1u << voice)) == 0) continue;
                // A tuplet of a known voice blocks only that voice: with voices 0b0010, a tuplet
                // of voice 0 does not matter. Other spanners, and a tuplet with a voice outside
                // 0..3, block each voice found beneath them.
                if (!tuplet || own < 0 || own >= kVoices || own == voice) return true;
            }
        }
    }
    return false;
}

// Places each note in its voice, or in another one where it overlaps nothing; false when a note
// finds none.
bool AssignVoices(TPlan& plan, uint32_t lockedVoices) {
    // RewriteVoice depends on this order: it walks the notes with a cursor and takes those that
    // start before it as members of a chord already laid out. The end and pitch make the outcome
    // independent of the order of the MIDI events.
    std::sort(plan.notes.begin(), plan.notes.end(), [](const TNewNote& a, const TNewNote& b) {
        return a.start != b.start ? a.start < b.start : a.end != b.end ? a.end < b.end : a.pitch < b.pitch;
    });
    // Per voice the chords placed so far (start, end).
    std::array<std::vector<std::pair<int32_t, int32_t>>, kVoices> chords;
    // Equal spans form a chord, touching spans follow each other, and overlaps are rejected.
    // Beside a chord 0..128, a note 0..128 or 128..256 fits and one 64..192 does not. Stopping at
    // the first equal chord is enough, since chords placed in one voice do not overlap.
    auto fits = [&](int32_t voice, const TNewNote& note) {
        for (const auto& [s, e] : chords[voice]) {
            if (s == note.start && e == note.end) return true;
            if (note.start < e && s < note.end) return false;
        }
        return true;
    };
    // Marks the voice for rewriting as well, so a voice opened for a homeless note is also
    // written. Further notes of a chord add no second entry.
    auto place = [&](int32_t voice, TNewNote& note) {
        note.voice = voice;
        plan.voices |= 1u << voice;
        auto& list = chords[voice];
        if (std::find(list.begin(), list.end(), std::make_pair(note.start, note.end)) == list.end()) {
            list.emplace_back(note.start, note.end);
        }
    };
    std::vector<TNewNote*> homeless;
    // Notes that fit their own voice are all placed before a homeless one is, so the homeless only
    // take gaps and do not push others out. The stored pointers stay valid because plan.notes does
    // not grow here.
    for (TNewNote& note : plan.notes) {
        if (note.voice >= 0 && note.voice < kVoices && fits(note.voice, note)) {
            place(note.voice, note);
        } else {
            homeless.push_back(&note);
        }
    }
    for (TNewNote* note : homeless) {
        int32_t chosen = -1;
        for (int32_t voice = 0; voice < kVoices && chosen < 0; ++voice) {
            // The lowest voice that fits wins. Locked voices hold music that is not rewritten and
            // that chords does not know of, so a note put there could collide with it.
            if ((lockedVoices & (1u << voice)) == 0 && fits(voice, *note)) chosen = voice;
        }
        if (chosen < 0) return false;
        place(chosen, *note);
    }
    return true;
}

// The velocity the head keeps of its own so that, with the dynamics of its column, it plays the
// wanted one; -1 when none does.
int32_t OwnVelocityFor(const CNoteChunk& head, int32_t wanted) {
    // Inverts velocity = own * percent / 100, limited to 0..127. At 80 percent a wanted 64 gives
    // 80; at 150 percent a wanted 2 gives -1, since 1 plays 1 and 2 plays 3.
    const CDurationChunk* stem = head.GetStem();
    const CVerticalEventChunk* event = stem != nullptr ? stem->GetVerticalEvent() : nullptr;
    const int32_t percent = event != nullptr && event->GetDynamics() != nullptr ? event->GetDynamics()->GetValue() : 100;
    if (percent == 100) return wanted;
    // With dynamics of zero or below only silence can be played, and each own value plays it, so
    // the present one is kept.
    if (percent <= 0) return wanted == 0 ? head.GetParam(CNoteChunk::kParamVelocity) : -1;
    // Integer division can map several own values to one result; the search returns the smallest.
    for (int32_t own = 0; own <= 127; ++own) {
        if (std::clamp<int64_t>(int64_t{own} * percent / 100, 0, 127) == wanted) return own;
    }
    return -1;
}
// What becomes of a column's lyrics when the given voices are rewritten: they stay when a voice
// outside them survives, else they go with the first note of the column still in the MIDI track.
struct TLyricColumn {
    bool survives = false;
    CMidiNote* owner = nullptr;
};

// The owner is the first head of the column, of whichever voice, whose note still lies in some
// measure. That may be another measure, and the lyrics then move there with the note.
TLyricColumn LyricColumnOf(CVerticalEventChunk& event, uint32_t voices) {
    TLyricColumn column;
    for (CDurationChunk* voice = event.NextVoiceChunk(nullptr); voice != nullptr; voice = event.NextVoiceChunk(voice)) {
        if ((voices & (1u << std::clamp(voice->GetVoice(), 0, kVoices - 1))) == 0) column.survives = true;
        for (CNoteChunk* head = voice->GetFirstNote(); head != nullptr && column.owner == nullptr; head = voice->GetNextNote(head)) {
            CMidiNote* partner = PartnerOf(head);
            if (partner != nullptr && partner->GetMeasure() != nullptr) column.owner = partner;
        }
    }
    return column;
}


// Reads what changed in the measure; a refusal when the change cannot be written.
EWriteBackRefusal PlanMeasure(TPlan& plan, std::unordered_map<const CMidiNote*, CNoteChunk*>& oldHeads) {
    // Sorts the edit into three cases: heads to alter where they stand, voices to write again, or
    // a refusal. It changes only the plan, so the caller can give up after a refusal in a later
    // measure without undoing anything in the score.
    CMidiMeasure& midi = *plan.midi;
    CMeasure& score = *plan.score;
    const int32_t tpq = TicksPerQuarter(midi);
    plan.measureSpan = TicksToSpan(midi.GetLength(), tpq);

    std::vector<std::pair<CDurationChunk*, CNoteChunk*>> heads;
    std::vector<CDurationChunk*> chunks;
    CollectHeads(score, heads, chunks);
    uint32_t changedVoices = 0;
    std::unordered_set<const CMidiNote*> matched;
    for (const auto& [chunk, head] : heads) {
        CMidiNote* partner = PartnerOf(head);
        const int32_t voice = std::clamp(chunk->GetVoice(), 0, kVoices - 1);
        // The head's note was deleted, moved to another measure or is no longer a note-on, so the
        // voice has lost a note and must be written again.
        if (partner == nullptr || partner->GetMeasure() != &midi || partner->GetStatus() != CMidiTrackEvent::kStatusNoteOn) {
            changedVoices |= 1u << voice;
            continue;
        }
        // Entered even if the note changed its time or voice. Otherwise the loop over the MIDI
        // events would count it as added too and it would be written twice.
        matched.insert(partner);
        int32_t start = 0;
        int32_t duration = 0;
        ExpectedTicks(*head, midi, start, duration);
        // Time, length and voice shape the rhythm of the whole voice and need a rewrite; a
        // difference in pitch or velocity alone can be set on the existing head. A note moved to
        // another voice marks the old voice here, and the new one is opened when the note is
        // placed.
        if (partner->GetOriginalTime() != start || partner->GetOriginalDuration() != duration || partner->GetVoice() != voice) {
            changedVoices |= 1u << voice;
        } else if (partner->GetPitch() != head->GetPlayedKey() ||
                   partner->GetOriginalVelocity() != GetNoteChunkVelocity(*head)) {
            plan.inPlace.emplace_back(head, partner);
        }
    }
    // Notes without a head in this measure: new ones, and those that came from another measure.
    std::vector<CMidiNote*> added;
    for (int i = 0; i < midi.GetEventCount(); ++i) {
        CMidiNote* note = AsNote(midi.GetEvent(i));
        if (note == nullptr || matched.count(note) != 0) continue;
        added.push_back(note);
        // A note whose voice lies outside 0..3 marks none here and gets one from AssignVoices.
        if (note->GetVoice() >= 0 && note->GetVoice() < kVoices) changedVoices |= 1u << note->GetVoice();
    }
    // Tested while nothing has been written, because WriteInPlace has no way to refuse.
    for (const auto& [head, note] : plan.inPlace) {
        if (GetNoteChunkVelocity(*head) != note->GetOriginalVelocity() && OwnVelocityFor(*head, note->GetOriginalVelocity()) < 0) {
            return EWriteBackRefusal::kNotWritable;
        }
    }
    // Only pitches or velocities differ, or nothing at all. The voices stay 0, so notation that a
    // rewrite would lose does not matter.
    if (changedVoices == 0 && added.empty()) {
        plan.changed = !plan.inPlace.empty();
        return EWriteBackRefusal::kNone;
    }
    plan.changed = true;
    if (score.IsTablatureMeasure()) return EWriteBackRefusal::kHeldNotation;
    // A new note of no voice may go to any voice the measure does not use yet.
    uint32_t usedVoices = 0;
    // Used voices less the changed ones are locked: used 0b0011 with changed 0b0001 locks voice 1
    // and leaves 0, 2 and 3 open.
    for (CDurationChunk* chunk : chunks) usedVoices |= 1u << std::clamp(chunk->GetVoice(), 0, kVoices - 1);

    // The notes of the voices to rewrite, old and new.
    auto addNote = [&](CMidiNote* note, int32_t voice) {
        TNewNote made;
        made.midi = note;
        const int64_t start = note->GetOriginalTime();
        // Start and end are rounded each on their own rather than start and length, so one note
        // ending on the tick where the next begins still meets it after rounding. Both are cut at
        // the end of the measure.
        made.start = std::min(TicksToSpan(start, tpq), plan.measureSpan);
        made.end = std::min(TicksToSpan(start + note->GetOriginalDuration(), tpq), plan.measureSpan);
        // Written keys: the measure's notes sound its transposition shift away from them.
        made.pitch = std::clamp(note->GetPitch() - plan.score->GetTranspositionShift(), 0, 127);
        made.velocity = note->GetOriginalVelocity();
        made.voice = voice;
        const auto old = oldHeads.find(note);
        made.old = old != oldHeads.end() ? old->second : nullptr;
        plan.notes.push_back(made);
    };
    // A voice that is written again loses its present heads, and the notes behind them go through
    // addNote with their new pitch and velocity, so changing the old heads would be wasted.
    plan.inPlace.erase(std::remove_if(plan.inPlace.begin(), plan.inPlace.end(),
                                      [&](const auto& entry) {
                                          const int32_t voice = std::clamp(entry.first->GetVoice(), 0, kVoices - 1);
                                          return (changedVoices & (1u << voice)) != 0;
                                      }),
                       plan.inPlace.end());
    // Deleting a voice removes the unchanged notes in it as well, so each note of it that is still
    // here goes into the plan, not just the edited ones.
    for (const auto& [chunk, head] : heads) {
        const int32_t voice = std::clamp(chunk->GetVoice(), 0, kVoices - 1);
        if ((changedVoices & (1u << voice)) == 0) continue;
        CMidiNote* partner = PartnerOf(head);
        if (partner != nullptr && partner->GetMeasure() == &midi && partner->GetStatus() == CMidiTrackEvent::kStatusNoteOn &&
            matched.count(partner) != 0) {
            addNote(partner, voice);
        }
    }
    for (CMidiNote* note : added) addNote(note, note->GetVoice());
    for (const TNewNote& note : plan.notes) {
        // A note may vanish in the rounding: at 480 ticks per quarter, one from tick 0 to 5 gets
        // start 0 and end 0. It is refused rather than dropped without notice.
        if (note.end <= note.start) return EWriteBackRefusal::kNotWritable;
    }
    // Chunks of the voices to rewrite must carry nothing a rewrite would lose.
    for (CDurationChunk* chunk : chunks) {
        const int32_t voice = std::clamp(chunk->GetVoice(), 0, kVoices - 1);
        if ((changedVoices & (1u << voice)) != 0 && HoldsNotation(*chunk, score)) return EWriteBackRefusal::kHeldNotation;
    }
    for (const auto& [chunk, head] : heads) {
        const int32_t voice = std::clamp(chunk->GetVoice(), 0, kVoices - 1);
        if ((changedVoices & (1u << voice)) != 0 && !KeepsTiesAcrossBarlines(*head, midi)) return EWriteBackRefusal::kHeldNotation;
    }
    const uint32_t locked = usedVoices & ~changedVoices;
    if (!AssignVoices(plan, locked)) return EWriteBackRefusal::kNoVoice;
    // AssignVoices marks only voices that received a note. A changed voice that lost its last note
    // must still be deleted, so its bit is added here.
    plan.voices |= changedVoices;
    // A voice that takes a homeless note must be free of held notation as well.
    for (CDurationChunk* chunk : chunks) {
        const int32_t voice = std::clamp(chunk->GetVoice(), 0, kVoices - 1);
        if ((plan.voices & (1u << voice)) != 0 && HoldsNotation(*chunk, score)) return EWriteBackRefusal::kHeldNotation;
    }
    for (const auto& [chunk, head] : heads) {
        const int32_t voice = std::clamp(chunk->GetVoice(), 0, kVoices - 1);
        if ((plan.voices & (1u << voice)) != 0 && !KeepsTiesAcrossBarlines(*head, midi)) return EWriteBackRefusal::kHeldNotation;
    }
    // Asked once the voices are final, since a spanner matters only over a column that holds a
    // voice to be rewritten.
    if (SpannerOverVoices(score, plan.voices)) return EWriteBackRefusal::kHeldNotation;
    // A lyric of a column that goes must have a note to go with.
    for (CMeasureChunk* chunk : score.GetChunks()) {
        auto* event = dynamic_cast<CVerticalEventChunk*>(chunk);
        if (event == nullptr || event->CountNonEmptyLyrics() == 0) continue;
        const TLyricColumn column = LyricColumnOf(*event, plan.voices);
        if (!column.survives && column.owner == nullptr) return EWriteBackRefusal::kHeldNotation;
    }
    return EWriteBackRefusal::kNone;
}

void WriteInPlace(CUndoTransaction& transaction, CNoteChunk& head, const CMidiNote& note) {
    // The MIDI note holds the sounding key while the head is spelled by its written key, hence the
    // conversion. Pitch and velocity are each touched only where they differ.
    if (head.GetPlayedKey() != note.GetPitch()) head.SpellMidiKeyUndoable(&transaction, head.WrittenKeyOf(note.GetPitch()));
    if (GetNoteChunkVelocity(head) != note.GetOriginalVelocity()) {
        const int32_t own = OwnVelocityFor(head, note.GetOriginalVelocity());
        if (own >= 0) RhythmAtoms::SetNoteParam(&transaction, &head, CNoteChunk::kParamVelocity, own);
    }
}

// Copies the values instead of pointing at the head, because the head and its stem go away with
// DeleteVoice before they are needed.
TKept KeepOf(const CNoteChunk& head) {
    TKept kept;
    kept.pitch = std::clamp(head.GetMidiKey(false), 0, 127);
    kept.word = head.GetPitch();
    kept.accidental = head.GetAccidental();
    kept.ownVelocity = head.GetParam(CNoteChunk::kParamVelocity);
    kept.derivedVelocity = GetNoteChunkVelocity(head);
    if (const CDurationChunk* stem = head.GetStem(); stem != nullptr && stem->GetTag() == CStemChunk::kTag) {
        kept.hasStem = true;
        kept.stemLength = static_cast<const CStemChunk*>(stem)->GetOwnStemLength();
        kept.articulations = static_cast<const CStemChunk*>(stem)->GetArticulations();
    }
    // Read from whatever duration chunk carries the head, while stem length and articulations need
    // a CStemChunk.
    if (const CDurationChunk* stem = head.GetStem()) kept.fermata = stem->GetFermata();
    return kept;
}

// Null when the head is null or has no stem.
CVerticalEventChunk* EventOf(const CNoteChunk* head) {
    CDurationChunk* stem = head != nullptr ? head->GetStem() : nullptr;
    return stem != nullptr ? stem->GetVerticalEvent() : nullptr;
}

// The first and last head written for each note.
using THeadsMade = std::unordered_map<const CMidiNote*, std::pair<CNoteChunk*, CNoteChunk*>>;
// The key each written head is to sound.
using TIntended = std::unordered_map<const CNoteChunk*, int32_t>;

// Lays the voice out as a gapless row of note and rest pieces, then writes them in that order. The
// voice must already be deleted, and AssignVoices must have sorted the notes and kept overlapping
// ones apart. It fills made and intended for the ties, lyrics and respelling that follow.
void RewriteVoice(CUndoTransaction& transaction, TPlan& plan, int32_t voice, const std::unordered_map<const CMidiNote*, TKept>& kept,
                  THeadsMade& made, TIntended& intended) {
    CMeasure& score = *plan.score;
    const CMidiSystem* system = plan.midi->GetSystem();
    const int32_t denominator = system != nullptr ? std::max(system->GetDenominator(), 1) : 4;
    // The length of a beat from the time signature: a denominator of 8 gives an eighth. Both
    // limits keep the division and the grid from becoming zero.
    const int32_t beatGrid = std::max(NoteSpans::kWhole / denominator, 1);
    std::vector<const TNewNote*> notes;
    std::vector<int32_t> times;
    for (const TNewNote& note : plan.notes) {
        if (note.voice != voice) continue;
        notes.push_back(&note);
        times.push_back(note.start);
        times.push_back(note.end);
    }
    // Voice 0 is filled with rests even if it holds no notes, so the measure does not end up
    // empty; another voice without notes simply stays deleted.
    if (notes.empty() && voice != 0) return;
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    NoteSpans::CVoiceSpans spans(times);
    struct TRange {
        int32_t start, end;
        size_t first, last;
    };
    std::vector<TRange> ranges;
    int32_t cursor = 0;
    for (const TNewNote* note : notes) {
        // With notes 0..128 twice and 192..256 in a span of 512, the first gives a note piece, the
        // second is skipped, 128..192 becomes a rest, 192..256 a note, and 256..512 a closing
        // rest.
        if (note->start < cursor) continue;  // a chord's further notes share the first's pieces
        if (cursor < note->start) spans.AddRests(cursor, note->start - cursor);
        // first and last bound the range's pieces, last exclusive. The pieces that lie between two
        // ranges are therefore rests.
        const size_t first = spans.GetPieces().size();
        spans.AddNote(note->start, note->end - note->start, beatGrid);
        ranges.push_back({note->start, note->end, first, spans.GetPieces().size()});
        cursor = note->end;
    }
    if (cursor < plan.measureSpan) spans.AddRests(cursor, plan.measureSpan - cursor);
    const std::vector<NoteSpans::TPiece>& pieces = spans.GetPieces();
    const double measureSpan = std::max(plan.measureSpan, 1);
    // AddNote and AddRest take the place as a fraction of the measure: span 256 of 512 is 0.5. The
    // divisor is a double, so the division keeps its fraction.
    auto fraction = [&](int32_t span) { return span / measureSpan; };
    size_t p = 0;
    for (const TRange& range : ranges) {
        for (; p < range.first; ++p) score.AddRest(&transaction, fraction(pieces[p].start), pieces[p].length, voice);
        std::vector<const TNewNote*> chord;
        for (const TNewNote* note : notes) {
            if (note->start == range.start && note->end == range.end) chord.push_back(note);
        }
        // The last head written for each chord note, so that its next piece is tied to the same
        // note and not to a neighbour in the chord.
        std::vector<CNoteChunk*> previous(chord.size(), nullptr);
        for (; p < range.last; ++p) {
            for (size_t k = 0; k < chord.size(); ++k) {
                const TNewNote& note = *chord[k];
                CNoteChunk* head = score.AddNote(&transaction, note.pitch, fraction(pieces[p].start), pieces[p].length, voice);
                // A piece the measure did not take is passed over; previous then still names the
                // head before it.
                if (head == nullptr) continue;
                const auto found = kept.find(note.midi);
                if (found != kept.end() && found->second.pitch == note.pitch) {
                    // The spelling the note had, where it still sounds the same pitch here.
                    const int32_t word = head->GetPitch();
                    const uint8_t accidental = head->GetAccidental();
                    if (word != found->second.word || accidental != found->second.accidental) {
                        // Value and accidental are set together and then judged by the key they
                        // sound at this place. Another clef, key or earlier accidental can make
                        // the old spelling sound differently, and then the spelling AddNote chose
                        // is put back.
                        RhythmAtoms::SetNoteParam(&transaction, head, CNoteChunk::kParamPitch, found->second.word);
                        RhythmAtoms::SetNoteParam(&transaction, head, CNoteChunk::kParamAccidental, found->second.accidental);
                        if (std::clamp(head->GetMidiKey(true), 0, 127) != note.pitch) {
                            RhythmAtoms::SetNoteParam(&transaction, head, CNoteChunk::kParamPitch, word);
                            RhythmAtoms::SetNoteParam(&transaction, head, CNoteChunk::kParamAccidental, accidental);
                        }
                    }
                }
                if (found != kept.end() && found->second.hasStem && head->GetStem() != nullptr &&
                    head->GetStem()->GetTag() == CStemChunk::kTag) {
                    auto* stem = static_cast<CStemChunk*>(head->GetStem());
                    // Heads of a chord share one stem, so for the second one the value is often
                    // there already; comparing first keeps needless steps out of the transaction.
                    if (stem->GetOwnStemLength() != found->second.stemLength) {
                        RhythmAtoms::SetStemHeight(&transaction, stem, found->second.stemLength);
                    }
                    if (!found->second.articulations.IsEmpty() && !(stem->GetArticulations() == found->second.articulations)) {
                        stem->ChangeArticulationUndoable(&transaction, found->second.articulations);
                    }
                }
                if (found != kept.end() && found->second.fermata != 0 && head->GetStem() != nullptr &&
                    head->GetStem()->GetFermata() != found->second.fermata) {
                    head->GetStem()->SetFermataUndoable(&transaction, found->second.fermata);
                }
                // Computing would not always return the old value: at 50 percent both 80 and 81
                // play 40, and OwnVelocityFor answers 80. An unchanged note therefore gets its
                // stored own velocity back.
                if (found != kept.end() && found->second.derivedVelocity == note.velocity) {
                    if (head->GetParam(CNoteChunk::kParamVelocity) != found->second.ownVelocity) {
                        RhythmAtoms::SetNoteParam(&transaction, head, CNoteChunk::kParamVelocity, found->second.ownVelocity);
                    }
                } else if (GetNoteChunkVelocity(*head) != note.velocity) {
                    const int32_t own = OwnVelocityFor(*head, note.velocity);
                    if (own >= 0) RhythmAtoms::SetNoteParam(&transaction, head, CNoteChunk::kParamVelocity, own);
                }
                // A length that needs several written values becomes several heads joined by ties,
                // such as a note broken at a beat.
                if (previous[k] != nullptr && pieces[p].tied) previous[k]->TieToDefaultCurve(&transaction, head, false);
                intended[head] = note.pitch;
                // Keeps the first and last head of the note: lyrics and ties from before attach to
                // the first, ties onward to the last.
                auto& ends = made[note.midi];
                if (ends.first == nullptr) ends.first = head;
                ends.second = head;
                previous[k] = head;
            }
        }
    }
    for (; p < pieces.size(); ++p) score.AddRest(&transaction, fraction(pieces[p].start), pieces[p].length, voice);
}

// A beam of the voices to rewrite: its voice slot and the times of its first and last stems.
struct TBeamSpan {
    // from and to are stem times as GetTime gives them, not span units, and both belong to the
    // beam.
    int32_t slot, from, to;
};

// Must run before the voices are deleted, because the beams go with their stems. Taking only the
// stem that begins a beam gives one entry per beam.
std::vector<TBeamSpan> BeamSpansOf(const CMeasure& measure, uint32_t voices) {
    std::vector<TBeamSpan> spans;
    std::vector<CVerticalEventChunk*> events;
    measure.CollectVerticalEvents(events);
    for (int32_t slot = 0; slot < kVoices; ++slot) {
        if ((voices & (1u << slot)) == 0) continue;
        for (CVerticalEventChunk* event : events) {
            const CDurationChunk* voice = event->GetVoiceSlot(slot);
            if (voice == nullptr || !voice->IsBeamed() || !voice->IsFirstInBeam()) continue;
            const CBeamChunkData* beam = voice->GetBeam();
            spans.push_back({slot, beam->GetFirstStem()->GetTime(), beam->GetLastStem()->GetTime()});
        }
    }
    return spans;
}

// Each beam again over the new stems of its voice inside its time span.
void BeamAgain(CUndoTransaction& transaction, CMeasure& measure, const std::vector<TBeamSpan>& spans) {
    if (spans.empty()) return;
    std::vector<CVerticalEventChunk*> events;
    measure.CollectVerticalEvents(events);
    for (const TBeamSpan& span : spans) {
        std::vector<CDurationChunk*> stems;
        for (CVerticalEventChunk* event : events) {
            CDurationChunk* voice = event->GetVoiceSlot(span.slot);
            // Matches by time, since the old stems are gone: a beam from 0 to 96 takes new stems
            // at 0, 48 and 96 but not at 120. Rests are passed over, and a changed rhythm may give
            // more or fewer stems than before.
            if (voice != nullptr && voice->GetTag() == kStemTag && voice->GetTime() >= span.from && voice->GetTime() <= span.to) {
                stems.push_back(voice);
            }
        }
        measure.BeamStems(&transaction, stems);
    }
}

// Runs after the ties are made, as it skips heads that continue another. It also covers heads of
// voices left alone, whose sound a new accidental earlier in the measure may have altered.
void RespellChanged(CUndoTransaction& transaction, const TPlan& plan, const TIntended& intended) {
    std::vector<std::pair<CDurationChunk*, CNoteChunk*>> heads;
    std::vector<CDurationChunk*> chunks;
    CollectHeads(*plan.score, heads, chunks);
    for (const auto& [chunk, head] : heads) {
        if (head->GetPrevTiedNote() != nullptr) continue;  // sounds the key of the head it continues
        int32_t key = -1;
        // Rewritten heads go by the key noted when they were written; the others go by their MIDI
        // note, converted from sounding to written key.
        if (const auto found = intended.find(head); found != intended.end()) {
            key = found->second;
        } else if (const CMidiNote* partner = PartnerOf(head); partner != nullptr && partner->GetMeasure() == plan.midi) {
            key = head->WrittenKeyOf(partner->GetPitch());
        }
        if (key >= 0 && std::clamp(head->GetMidiKey(false), 0, 127) != key) head->SpellMidiKeyUndoable(&transaction, key);
    }
}

// The MIDI measure made again from its score measure. The end of the track and the program
// changes that follow their instruments are the model's own, not the score's: they stay.
void RemakeFromScore(CMidiMeasure& midi) {
    CMeasure* score = midi.GetScoreMeasure();
    if (score == nullptr) return;
    const CMidiTrack* track = midi.GetTrack();
    for (int i = midi.GetEventCount() - 1; i >= 0; --i) {
        // Goes backwards so that a deletion does not shift the events still to come. The count is
        // read again because one deletion may take more than one event from the list.
        if (i >= midi.GetEventCount()) continue;
        CMidiTrackEvent* event = midi.GetEvent(i);
        if (track != nullptr && event == track->GetEndOfTrack()) continue;
        if (const auto* program = dynamic_cast<const CMidiProgramChange*>(event); program != nullptr && program->FollowsInstrument()) {
            continue;
        }
        midi.DeleteEvent(event);
    }
    // Runs only after the old events are gone, or the measure would hold its notes twice.
    SyncMeasureToMidi(*score, midi);
}

// Answers the column of the measure and gives the track through trackIndex; both are 0 for a
// measure without a part.
int32_t ScoreOrderKey(const CMidiMeasure* measure, int32_t& trackIndex) {
    const CMidiTrack* track = measure->GetTrack();
    const CMidiPart* part = track != nullptr ? track->GetPart() : nullptr;
    trackIndex = part != nullptr ? part->GetTrackIndex(track) : 0;
    return part != nullptr ? part->GetSystemIndex(measure->GetSystem()) : 0;
}

void SortIntoScoreOrder(std::vector<CMidiMeasure*>& measures) {
    // Column first, then track: column 1 of tracks 0 and 1 comes before column 2 of track 0. Being
    // stable, the sort keeps the given order of measures that compare equal, as those of different
    // parts can.
    std::stable_sort(measures.begin(), measures.end(), [](const CMidiMeasure* a, const CMidiMeasure* b) {
        int32_t ta = 0;
        int32_t tb = 0;
        const int32_t sa = ScoreOrderKey(a, ta);
        const int32_t sb = ScoreOrderKey(b, tb);
        return sa != sb ? sa < sb : ta < tb;
    });
}

}  // namespace

TWriteBackResult ResyncMidiToScore(const std::vector<CMidiMeasure*>& measures, CUndoTransaction& transaction) {
    TWriteBackResult result;
    std::vector<TPlan> plans;
    for (CMidiMeasure* midi : measures) {
        CMeasure* score = midi != nullptr ? midi->GetScoreMeasure() : nullptr;
        // Measures without a counterpart in the score are passed over in silence; they are neither
        // written nor counted as a refusal.
        if (score == nullptr || midi->GetTrack() == nullptr || midi->GetTrack()->GetStaff() == nullptr) continue;
        TPlan plan;
        plan.midi = midi;
        plan.score = score;
        plan.index = midi->GetTrack()->IndexOfMeasure(midi);
        plans.push_back(std::move(plan));
    }
    if (plans.empty()) return result;
    // Every head of the listed measures, by its note, before anything changes: a note may have
    // moved from one listed measure into another.
    std::unordered_map<const CMidiNote*, CNoteChunk*> oldHeads;
    std::unordered_map<const CMidiNote*, TKept> kept;
    // Covers all listed measures before the first plan is made, so a note dragged from one into
    // another finds its old head and spelling. emplace keeps the first entry if a note occurs
    // twice, and deleted notes, which have no measure, are left out.
    for (const TPlan& plan : plans) {
        std::vector<std::pair<CDurationChunk*, CNoteChunk*>> heads;
        std::vector<CDurationChunk*> chunks;
        CollectHeads(*plan.score, heads, chunks);
        for (const auto& [chunk, head] : heads) {
            if (CMidiNote* partner = PartnerOf(head); partner != nullptr && partner->GetMeasure() != nullptr) {
                oldHeads.emplace(partner, head);
                kept.emplace(partner, KeepOf(*head));
            }
        }
    }
    // All plans come before the first write. If the third measure is refused, the first two have
    // not touched the score either, and the MIDI side of every planned measure is rebuilt from the
    // score, which takes the edit back.
    for (TPlan& plan : plans) {
        const EWriteBackRefusal refusal = PlanMeasure(plan, oldHeads);
        if (refusal != EWriteBackRefusal::kNone) {
            result.refusal = refusal;
            result.refusedMeasure = plan.index;
            for (TPlan& other : plans) RemakeFromScore(*other.midi);
            return result;
        }
    }
    // Lyrics go with the note that owned their column when the column's voices are rewritten.
    std::unordered_map<const CMidiNote*, std::vector<CLyricSyllable>> lyrics;
    // The syllables are copied now, because the columns that hold them may be deleted below.
    // Columns where another voice survives keep theirs and need no entry.
    for (const TPlan& plan : plans) {
        if (plan.voices == 0) continue;
        for (CMeasureChunk* chunk : plan.score->GetChunks()) {
            auto* event = dynamic_cast<CVerticalEventChunk*>(chunk);
            if (event == nullptr || event->CountNonEmptyLyrics() == 0) continue;
            const TLyricColumn column = LyricColumnOf(*event, plan.voices);
            if (!column.survives && column.owner != nullptr) lyrics[column.owner] = event->GetLyrics();
        }
    }

    CScore* score = plans.front().score->GetScore();
    const bool syncWasOn = score != nullptr && score->IsMidiSyncEnabled();
    // The plans point at MIDI notes until the commit, so score changes must not be carried into
    // the MIDI model meanwhile. The earlier setting returns after the commit.
    if (score != nullptr) score->EnableMidiSync(false);
    transaction.Begin(0);
    THeadsMade made;
    TIntended intended;
    for (TPlan& plan : plans) {
        if (!plan.changed) continue;
        ++result.written;
        for (const auto& [head, note] : plan.inPlace) WriteInPlace(transaction, *head, *note);
        // Order matters: beams are read while their stems exist, all listed voices go before one
        // is written, and emptied columns are removed before new ones are made.
        const std::vector<TBeamSpan> beams = BeamSpansOf(*plan.score, plan.voices);
        for (int32_t voice = 0; voice < kVoices; ++voice) {
            if ((plan.voices & (1u << voice)) != 0) plan.score->DeleteVoice(&transaction, voice);
        }
        if (plan.voices != 0) plan.score->DeleteEmptyVerticalEvents(&transaction);
        for (int32_t voice = 0; voice < kVoices; ++voice) {
            if ((plan.voices & (1u << voice)) != 0) RewriteVoice(transaction, plan, voice, kept, made, intended);
        }
        BeamAgain(transaction, *plan.score, beams);
    }
    // Ties along the notes' chains between their written pieces (across barlines too).
    auto firstHead = [&](const CMidiNote* note) -> CNoteChunk* {
        // New heads are looked up first, since the old head of a rewritten note has been deleted.
        // The old one serves notes of voices that stayed, and the score partner serves measures
        // that were not listed.
        const auto found = made.find(note);
        if (found != made.end()) return found->second.first;
        const auto old = oldHeads.find(note);
        if (old != oldHeads.end()) return old->second;
        // A head of a measure not rewritten.
        return dynamic_cast<CNoteChunk*>(note->GetScorePartner());
    };
    // Differs from firstHead for notes just written, where a tie onward must leave from the last
    // piece.
    auto lastHead = [&](const CMidiNote* note) -> CNoteChunk* {
        const auto found = made.find(note);
        if (found != made.end()) return found->second.second;
        const auto old = oldHeads.find(note);
        if (old != oldHeads.end()) return old->second;
        return dynamic_cast<CNoteChunk*>(note->GetScorePartner());
    };
    for (const auto& [note, ends] : made) {
        const CMidiNote* next = note->GetTieNext();
        if (next != nullptr && next != note) {
            CNoteChunk* to = firstHead(next);
            // Ties only two free ends that sound the same key. This also keeps a tie from being
            // made twice when it already exists.
            if (to != nullptr && ends.second->GetNextTiedNote() == nullptr && to->GetPrevTiedNote() == nullptr &&
                to->GetMidiKey(true) == ends.second->GetMidiKey(true)) {
                ends.second->TieToDefaultCurve(&transaction, to, false);
            }
        }
        const CMidiNote* previous = note->GetTiePrevious();
        // A previous note that was rewritten too ties itself forward in its own round, so only one
        // outside made is handled here. Each link is thus made from one side, whatever order the
        // map is walked in.
        if (previous != nullptr && previous != note && made.count(previous) == 0) {
            CNoteChunk* from = lastHead(previous);
            if (from != nullptr && from->GetNextTiedNote() == nullptr && ends.first->GetPrevTiedNote() == nullptr &&
                from->GetMidiKey(true) == ends.first->GetMidiKey(true)) {
                from->TieToDefaultCurve(&transaction, ends.first, false);
            }
        }
    }
    for (const auto& [note, syllables] : lyrics) {
        const auto found = made.find(note);
        CVerticalEventChunk* event = found != made.end() ? EventOf(found->second.first) : nullptr;
        // The owner was not written again, so there is no new column to take the syllables.
        if (event == nullptr) continue;
        for (size_t verse = 0; verse < syllables.size(); ++verse) {
            // The position in the list is the verse number. Verses whose text already agrees add
            // no undo step.
            if (event->GetLyric(static_cast<int32_t>(verse)).GetText() != syllables[verse].GetText()) {
                event->SetLyricUndoable(&transaction, static_cast<int32_t>(verse), syllables[verse]);
            }
        }
    }
    // A changed alteration alters the heads after it in the measure: each head is spelled again
    // where it no longer sounds its note's key.
    for (TPlan& plan : plans) {
        if (plan.changed) RespellChanged(transaction, plan, intended);
    }
    transaction.Commit();
    if (score != nullptr) score->EnableMidiSync(syncWasOn);
    for (TPlan& plan : plans) {
        // The MIDI notes the plans point to are deleted here, so nothing after this may use the
        // note keys of made, oldHeads, kept or lyrics.
        if (plan.changed) RemakeFromScore(*plan.midi);
    }
    // (Each remade note links itself with its score tie partners' notes, in both directions.)
    std::set<CPart*> parts;
    // A set, so that a part with several changed measures or staves is laid out once.
    for (TPlan& plan : plans) {
        if (!plan.changed) continue;
        if (CStaff* staff = plan.score->GetStaff()) parts.insert(staff->GetPart());
    }
    // The score's views show the new notes once their parts are laid out again.
    if (score != nullptr) {
        for (CPart* part : parts) score->UpdatePartLayout(part);
    }
    return result;
}

// Takes all measures of the track; unchanged ones yield a plan without changes and are not
// written. One refusal stops the whole track. A track without a staff gives an empty result.
TWriteBackResult SyncTrackToScore(CMidiTrack& track, CUndoTransaction& transaction) {
    if (track.GetStaff() == nullptr) return {};
    std::vector<CMidiMeasure*> measures;
    for (int i = 0; i < track.GetMeasureCount(); ++i) measures.push_back(track.GetMeasure(i));
    return ResyncMidiToScore(measures, transaction);
}

// Gathers all tracks into one call, so the part is written as a whole or not at all, and notes
// moved between its staves still find their old heads.
TWriteBackResult SyncPartToScore(CMidiPart& part, CUndoTransaction& transaction) {
    std::vector<CMidiMeasure*> measures;
    for (int t = 0; t < part.GetTrackCount(); ++t) {
        CMidiTrack* track = part.GetTrack(t);
        if (track == nullptr || track->GetStaff() == nullptr) continue;
        for (int i = 0; i < track->GetMeasureCount(); ++i) measures.push_back(track->GetMeasure(i));
    }
    return ResyncMidiToScore(measures, transaction);
}

// Extends the list by the measures of all pieces of the note's chain, so that a note held over
// barlines is resynced as one. The list ends in score order without added duplicates.
void AddNoteChainMeasures(CMidiNote& note, std::vector<CMidiMeasure*>& measures) {
    SortIntoScoreOrder(measures);
    CMidiNote* first = &note;
    std::set<const CMidiNote*> seen{first};
    // Goes back to the first piece, preferring the tie link to the split link. The set of visited
    // notes ends the walk if the links form a ring.
    for (;;) {
        CMidiNote* previous = first->GetTiePrevious() != nullptr ? first->GetTiePrevious() : first->GetSplitPrevious();
        if (previous == nullptr || !seen.insert(previous).second) break;
        first = previous;
    }
    // A set of its own, because seen already holds the pieces passed on the way back and would
    // stop the forward walk at once.
    std::set<const CMidiNote*> walked;
    for (CMidiNote* piece = first; piece != nullptr && walked.insert(piece).second;
         piece = piece->GetTieNext() != nullptr ? piece->GetTieNext() : piece->GetSplitNext()) {
        CMidiMeasure* measure = piece->GetMeasure();
        if (measure == nullptr || std::find(measures.begin(), measures.end(), measure) != measures.end()) continue;
        measures.push_back(measure);
        SortIntoScoreOrder(measures);
    }
}

namespace {
// The measures of the tracks, the systems of their parts and the columns of their scores, in one
// number: an edit that changes any of them reaches past what the score has.
size_t ShapeOf(const std::vector<CMidiTrack*>& tracks) {
    // Measures count from bit 0, part systems from bit 20 and score columns from bit 40: one track
    // with 12 of each gives 12 + (12 << 20) + (12 << 40). The number serves only to be compared
    // with an earlier one of the same tracks.
    size_t count = 0;
    for (const CMidiTrack* track : tracks) {
        if (track == nullptr) continue;
        count += static_cast<size_t>(track->GetMeasureCount());
        if (const CMidiPart* part = track->GetPart()) count += static_cast<size_t>(part->GetSystemCount()) << 20;
        if (const CStaff* staff = track->GetStaff(); staff != nullptr && staff->GetSystemManager() != nullptr) {
            count += static_cast<size_t>(staff->GetSystemManager()->GetSystemCount()) << 40;
        }
    }
    return count;
}
}  // namespace

// Stores the measures of all tracks in one flat list, skipping null tracks. ChangedMarkingMeasure
// and ChangedMeasures count k along the same walk, so the three loops must keep the same order.
CTrackNotesSnapshot::CTrackNotesSnapshot(const std::vector<CMidiTrack*>& tracks) : m_tracks(tracks), m_shape(ShapeOf(tracks)) {
    for (const CMidiTrack* track : m_tracks) {
        if (track == nullptr) continue;
        for (int i = 0; i < track->GetMeasureCount(); ++i) {
            const CMidiMeasure* measure = track->GetMeasure(i);
            m_measures.push_back({measure, NotesOf(*measure), OthersOf(*measure)});
        }
    }
}

std::vector<CTrackNotesSnapshot::TNote> CTrackNotesSnapshot::NotesOf(const CMidiMeasure& measure) {
    std::vector<TNote> notes;
    for (int i = 0; i < measure.GetEventCount(); ++i) {
        const CMidiNote* note = AsNote(measure.GetEvent(i));
        if (note == nullptr) continue;
        // The note's address is stored with its values, which tells which note the values belonged
        // to. Generated notes are left out by AsNote.
        notes.push_back({note, note->GetPitch(), note->GetOriginalTime(), note->GetOriginalDuration(),
                         note->GetOriginalVelocity(), note->GetVoice()});
    }
    return notes;
}

std::vector<CTrackNotesSnapshot::TOther> CTrackNotesSnapshot::OthersOf(const CMidiMeasure& measure) {
    std::vector<TOther> others;
    for (int i = 0; i < measure.GetEventCount(); ++i) {
        const CMidiTrackEvent* event = measure.GetEvent(i);
        // Notes and their ends are compared as notes.
        if (event == nullptr || event->IsGenerated() || dynamic_cast<const CMidiNote*>(event) != nullptr) continue;
        // The end event of a note moves with its duration. Left in, it would make each change of
        // length look like a changed marking and have the edit refused.
        if (const auto* end = dynamic_cast<const CMidiDurationEndEvent*>(event); end != nullptr && dynamic_cast<const CMidiNote*>(end->GetPartner()) != nullptr) continue;
        others.push_back({event, event->GetStatus(), event->GetOriginalTime(), event->GetShortMessage(1)});
    }
    // Order within the measure's list is not a change.
    std::sort(others.begin(), others.end(), [](const TOther& a, const TOther& b) { return std::less<>()(a.event, b.event); });
    return others;
}

bool CTrackNotesSnapshot::ShapeChanged() const { return ShapeOf(m_tracks) != m_shape; }

// Answers the index within the track concerned, not the running number k, because it is shown to
// the user as a measure. Tracks are walked in turn, so the first track with a change decides; -1
// means none.
int32_t CTrackNotesSnapshot::ChangedMarkingMeasure() const {
    size_t k = 0;
    for (const CMidiTrack* track : m_tracks) {
        if (track == nullptr) continue;
        for (int i = 0; i < track->GetMeasureCount(); ++i, ++k) {
            const CMidiMeasure* measure = track->GetMeasure(i);
            if (k >= m_measures.size() || m_measures[k].measure != measure || m_measures[k].others != OthersOf(*measure)) {
                return i;
            }
        }
    }
    return -1;
}

std::vector<CMidiMeasure*> CTrackNotesSnapshot::ChangedMeasures() const {
    std::vector<CMidiMeasure*> changed;
    size_t k = 0;
    for (CMidiTrack* track : m_tracks) {
        if (track == nullptr) continue;
        for (int i = 0; i < track->GetMeasureCount(); ++i, ++k) {
            CMidiMeasure* measure = track->GetMeasure(i);
            // A measure object that took another's place counts as changed even if its notes are
            // equal.
            if (k >= m_measures.size() || m_measures[k].measure != measure || m_measures[k].notes != NotesOf(*measure)) {
                changed.push_back(measure);
            }
        }
    }
    return changed;
}

// The edit gets the private transaction, while the caller's receives the changes of the score. The
// edit must use the one it is handed, or Rollback could not take its changes back.
TWriteBackResult EditScoreTracks(CUndoTransaction& transaction, const std::vector<CMidiTrack*>& tracks,
                                 const std::function<bool(CUndoTransaction& direct)>& edit, bool* edited) {
    CObjectIdCounter* counter = nullptr;
    auto measureCount = [&tracks]() { return ShapeOf(tracks); };
    for (CMidiTrack* track : tracks) {
        // The first track with a root supplies the id counter for the private transaction.
        if (track != nullptr && counter == nullptr && track->GetRoot() != nullptr) counter = track->GetRoot()->GetObjectIdCounter();
    }
    // The model's own changes are kept in a history of their own, so that an edit the score cannot
    // take is taken back exactly.
    CUndoHistory history;
    CUndoTransaction direct(nullptr, &history, counter);
    // Score atoms an edit brings along (measures the part gains) find the score as in the step.
    direct.SetContextOverride(transaction.GetContextOverride() != nullptr ? transaction.GetContextOverride()
                                                                          : transaction.GetDocument());
    const size_t before = measureCount();
    // Taken before the edit runs, as the later comparisons need the untouched notes and events.
    const CTrackNotesSnapshot snapshot(tracks);
    direct.Begin(0);
    const bool changed = edit(direct);
    // Reports what the edit answered, also when the score refuses it afterwards.
    if (edited != nullptr) *edited = changed;
    // Rolls back even without a reported change, so that whatever the edit recorded on the way is
    // undone.
    if (!changed && measureCount() == before) {
        direct.Rollback();
        return {};
    }
    if (measureCount() != before) {
        // Measures the score does not have: the edit reaches past the score's end.
        direct.Rollback();
        TWriteBackResult result;
        result.refusal = EWriteBackRefusal::kPastTheEnd;
        result.refusedMeasure = INT32_MAX;
        for (const CMidiTrack* track : tracks) {
            // Counted after the rollback, so this is the shortest track's original length, which
            // as an index from 0 names the first measure past its end: 32 measures give 32, shown
            // as 33.
            if (track != nullptr) result.refusedMeasure = std::min(result.refusedMeasure, track->GetMeasureCount());
        }
        return result;
    }
    if (const int32_t marking = snapshot.ChangedMarkingMeasure(); marking >= 0) {
        // Events the score's markings make come back with the next rebuild: the score owns them.
        direct.Rollback();
        TWriteBackResult result;
        result.refusal = EWriteBackRefusal::kScoreMarking;
        result.refusedMeasure = marking;
        return result;
    }
    direct.Commit();
    // Only measures whose notes differ from the snapshot are handed on. If one is refused, they
    // are rebuilt from the score, which undoes the committed edit there without the private
    // history.
    return ResyncMidiToScore(snapshot.ChangedMeasures(), transaction);
}
