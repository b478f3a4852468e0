/*
 * Collects the notes of a column from its voice slots and sorts them into groups by key. Build
 * drives the work: it passes notes to AddNote, which keeps groups in order of first arrival, and
 * then calls Finish, which puts notes and groups in their final order. The record only points at
 * notes and does not own them.
 */
#include "score/symbols/notes/PitchGroupRecord.h"

#include <algorithm>

#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/notes/NoteBaseChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/TabulatureNoteChunk.h"
#include "score/symbols/notes/TabulatureStemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"

void TPitchGroupRecord::AddNote(CNoteBaseChunk* note) {
    const int32_t key = note->GetMidiKey(true);
    for (TPitchGroup& group : groups) {
        if (group.key == key) {
            group.notes.push_back(note);
            return;
        }
    }
    groups.push_back({key, {note}});
}

void TPitchGroupRecord::Finish() {
    auto code = [](const CNoteBaseChunk* note) {
        const CDurationChunk* stem = note->GetStem();
        // A note without a stem counts as code 0, so it sorts behind notes with a positive code.
        return stem != nullptr ? stem->GetDurationCode() : 0;
    };
    auto dots = [](const CNoteBaseChunk* note) {
        const CDurationChunk* stem = note->GetStem();
        return stem != nullptr ? stem->GetDots() : 0;
    };
    for (TPitchGroup& group : groups) {
        std::stable_sort(group.notes.begin(), group.notes.end(),
                         [&](const CNoteBaseChunk* a, const CNoteBaseChunk* b) {
                             // Codes 3 (one dot), 5 and 3 (no dots) come out as 5, 3 undotted, 3
                             // dotted; full ties keep voice order.
                             if (code(a) != code(b)) return code(a) > code(b);
                             return dots(a) < dots(b);
                         });
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const TPitchGroup& a, const TPitchGroup& b) { return a.key < b.key; });
}

TPitchGroupRecord TPitchGroupRecord::Build(CVerticalEventChunk* event) {
    // The event must not be null, and partner stays null here.
    TPitchGroupRecord record;
    record.event = event;
    for (int32_t slot = 0; slot < CVerticalEventChunk::kVoices; ++slot) {
        CDurationChunk* voice = event->GetVoiceSlot(slot);
        if (voice == nullptr) continue;
        if (auto* tab = dynamic_cast<CTabulatureStemChunk*>(voice)) {
            for (const auto& note : tab->GetTabNotes()) record.AddNote(note);
        } else {
            std::vector<CNoteChunk*> notes;
            voice->CollectNotes(notes);
            for (CNoteChunk* note : notes) record.AddNote(note);
        }
    }
    record.Finish();
    return record;
}
