/*
 * Writes recorded notes back into the staves of their tracks and moves them to a new staff when a
 * staff refuses. WriteTakeIntoScore first sorts the notes by track and copies their values, then
 * resyncs one track at a time. A refusal leads to IntoNewStaff, which builds the notes again from
 * the copies and resyncs the new track. The outcome gathers in TTakeIntoScore, which Message turns
 * into text for the user.
 */
#include "midi/convert/MidiTakeIntoScore.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "edit/UndoTransaction.h"
#include "midi/events/MidiEventOps.h"
#include "midi/events/MidiNote.h"
#include "midi/instruments/MidiInstrumentList.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "platform/core/StringTable.h"

namespace {

// Replaces the first occurrence and does nothing when the field is absent. The length 2 is fixed,
// so the field has to be a two-character one such as %s.
void Replace(std::string& text, const char* field, const std::string& value) {
    if (const size_t at = text.find(field); at != std::string::npos) text.replace(at, 2, value);
}

// The values of a note rather than a pointer to it, so that IntoNewStaff can still use them after
// a write-back. The start is an absolute tick.
struct TTakeNote {
    int32_t start = 0;
    int32_t duration = 0;
    int32_t pitch = 0;
    int32_t velocity = 0;
};

struct TTrackTake {
    CMidiTrack* track = nullptr;
    std::vector<TTakeNote> notes;
    std::vector<CMidiMeasure*> measures;
};

int IndexOfTrack(const CMidiPart& part, const CMidiTrack* track) {
    for (int i = 0; i < part.GetTrackCount(); ++i) {
        if (part.GetTrack(i) == track) return i;
    }
    return -1;
}

// The notes put into a new staff under the refusing one; null when none could be made or it
// refused them too.
CMidiTrack* IntoNewStaff(const TTrackTake& take, CUndoTransaction& transaction, TWriteBackResult& result) {
    CMidiPart* part = take.track->GetPart();
    CMidi* root = take.track->GetRoot();
    CMidiInstrumentList* instruments = root != nullptr ? root->GetInstrumentList() : nullptr;
    // The new track goes in directly after the refusing one, so a track that is not found in its
    // part ends the attempt.
    const int index = part != nullptr ? IndexOfTrack(*part, take.track) : -1;
    if (index < 0 || instruments == nullptr) return nullptr;
    CMidiTrack* track = AddMidiTrack(transaction, part, index + 1, take.track->GetName());
    if (track == nullptr || track->GetStaff() == nullptr) return nullptr;
    CMidiInstrument* instrument = instruments->GetOrCreateInstrument(transaction, track->GetStaff(), 0, 0, false);
    std::vector<CMidiMeasure*> measures;
    for (const TTakeNote& played : take.notes) {
        CMidiMeasure* measure = track->FindMeasure(transaction, played.start, false);
        const CMidiSystem* column = measure != nullptr ? measure->GetSystem() : nullptr;
        if (column == nullptr) continue;
        transaction.Begin(0);
        // The id is drawn first because the inserted event is then looked up by it. The insert
        // takes a time within the measure: a start of 2000 in a measure beginning at 1920 goes in
        // at 80.
        const int32_t id = transaction.NextObjectId();
        transaction.Add(std::make_unique<COpMidiEventIns>(measure, id, played.start - column->GetStartTick(),
                                                          CMidiTrackEvent::kStatusNoteOn, 0));
        if (auto* note = dynamic_cast<CMidiNote*>(measure->FindEventById(id))) {
            note->ChangeInstrument(transaction, instrument);
            note->ChangePitchAndVelocity(transaction, played.pitch, played.velocity);
            note->ChangeDuration(transaction, played.duration);
            // Comes after ChangeDuration, so that the measures are gathered from the note at its
            // full length.
            AddNoteChainMeasures(*note, measures);
        }
        transaction.Commit();
    }
    const TWriteBackResult written = ResyncMidiToScore(measures, transaction);
    if (written.IsRefused()) {
        // Overwritten just on a second refusal. When the new staff takes the notes, the caller
        // keeps the first staff's reason, which Message then reports.
        result = written;
        return nullptr;
    }
    return track;
}

}  // namespace

std::string TTakeIntoScore::Message() const {
    if (!refused.IsRefused()) return {};
    const std::string reason = QvLoadString(static_cast<unsigned>(refused.refusal));
    if (newTrack == nullptr) {
        std::string text = QvLoadString(kIdsTakeNotWritten);
        Replace(text, "%s", reason);
        return text;
    }
    std::string text = QvLoadString(kIdsTakeIntoNewStaff);
    // The measure index counts from 0 and the user's from 1. The two %s calls below depend on
    // their order, as each fills the first field still left: the reason, then the staff name.
    Replace(text, "%d", std::to_string(refused.refusedMeasure + 1));
    Replace(text, "%s", reason);
    Replace(text, "%s", newTrack->GetName());
    return text;
}

TTakeIntoScore WriteTakeIntoScore(const std::vector<CMidiNote*>& notes, CUndoTransaction& transaction) {
    TTakeIntoScore result;
    // Everything is read before anything is written: a write-back makes its MIDI measures again.
    std::vector<TTrackTake> takes;
    for (CMidiNote* note : notes) {
        CMidiTrack* track = note != nullptr ? note->GetTrack() : nullptr;
        if (track == nullptr || track->GetStaff() == nullptr) continue;
        auto take = std::find_if(takes.begin(), takes.end(), [&](const TTrackTake& t) { return t.track == track; });
        // Tracks keep the order in which their notes first appear, and the iterator is taken from
        // the insert because growth of the vector would invalidate the old one.
        if (take == takes.end()) take = takes.insert(takes.end(), TTrackTake{track, {}, {}});
        take->notes.push_back({note->GetAbsoluteTime(), note->GetTiedDuration(0), note->GetPitch(), note->GetVelocity()});
        AddNoteChainMeasures(*note, take->measures);
    }
    for (const TTrackTake& take : takes) {
        const TWriteBackResult written = ResyncMidiToScore(take.measures, transaction);
        if (!written.IsRefused()) {
            result.written += static_cast<int>(take.notes.size());
            continue;
        }
        // A later refusal replaces an earlier one, so with several refusing staves the last is
        // reported. A later staff that accepts its notes leaves this value standing.
        result.refused = written;
        CMidiTrack* track = IntoNewStaff(take, transaction, result.refused);
        if (track == nullptr) {
            // Cleared even when an earlier track got its new staff, so that IsLost answers true
            // for the whole take. The remaining tracks are not tried.
            result.newTrack = nullptr;
            return result;
        }
        result.newTrack = track;
        result.written += static_cast<int>(take.notes.size());
    }
    return result;
}
