#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "edit/UndoTransaction.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/events/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "score/containers/Measure.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "tests/midi/MidiTestSupport.h"
#include "fixtures/score/MeasureTestSupport.h"

namespace qvtest {

// Pitch words: the own staff's middle line and the steps around it.
constexpr int32_t kStaffMiddle = 0x88004;
inline int32_t StepWord(int32_t steps) { return kStaffMiddle + steps; }

// A score of regular staves and 4/4 columns, built without undo, and the MIDI model of a fake
// document that the score is attached to.
struct TScoreMidi {
    TColumnScore score;
    CUndoTransaction direct;
    TFakeDocument midiDoc;

    TScoreMidi(int staves, int columns)
        : score(staves, columns), direct(nullptr, nullptr, &score.doc.GetIdCounter()) {}

    CScore& Score() const { return *score.doc.GetScore(); }
    CMeasure* Measure(int column, int staff = 0) const { return score.Measure(column, staff); }

    // The vertical event at the position of the measure, made when missing.
    CVerticalEventChunk* Event(int column, int32_t position, int staff = 0) {
        CMeasure* measure = Measure(column, staff);
        for (CMeasureChunk* chunk : measure->GetChunks()) {
            auto* event = dynamic_cast<CVerticalEventChunk*>(chunk);
            if (event != nullptr && event->GetPosition() == position) return event;
        }
        auto* event = new CVerticalEventChunk(uint32_t(score.doc.GetIdCounter().Next()));
        event->SetPosition(position);
        measure->AdoptChunk(std::unique_ptr<CMeasureChunk>(event));
        return event;
    }
    // A stem of the duration code (4 quarter, 5 eighth) in the voice with a head per pitch word.
    CStemChunk* AddStem(int column, int32_t position, int32_t code, std::vector<int32_t> words, int voice = 0,
                        int staff = 0) {
        auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, Event(column, position, staff), voice, code));
        for (int32_t word : words) CNoteChunk::InsertOnStem(&direct, stem, word);
        return stem;
    }
    // Attaching builds the model.
    void Attach() { Score().AttachMidi(&midiDoc.root, true); }
    // MIDI edits record into the score document's transaction, as in a document holding both.
    void ShareUndo() { midiDoc.sharedTransaction = &score.doc.GetTransaction(); }
    CMidi& Root() { return midiDoc.root; }
    CMidiPart* Part() const { return midiDoc.root.GetPart(0); }
    CMidiMeasure* MidiMeasure(int column, int staff = 0) const { return Part()->GetTrack(staff + 1)->GetMeasure(column); }
    void Process() { midiDoc.root.ProcessPendingMeasures(true); }
};

inline CMidiNote* MidiNoteOf(const CNoteChunk* head) {
    return head != nullptr ? dynamic_cast<CMidiNote*>(head->GetMidiPartner()) : nullptr;
}

// The notes of a measure as "tick+duration:pitch", in list order.
inline std::vector<std::string> NotesOf(const CMidiMeasure* measure) {
    std::vector<std::string> notes;
    for (int i = 0; i < measure->GetEventCount(); ++i) {
        const auto* note = dynamic_cast<const CMidiNote*>(measure->GetEvent(i));
        if (note == nullptr) continue;
        notes.push_back(std::to_string(note->GetTime()) + "+" + std::to_string(note->GetDuration()) + ":" +
                        std::to_string(note->GetPitch()));
    }
    return notes;
}

}  // namespace qvtest
