#pragma once

#include <cstdint>
#include <memory>
#include <tuple>
#include <vector>

#include "edit/UndoTransaction.h"
#include "fixtures/score/TestDocument.h"
#include "midi/fromscore/ScoreToMidi.h"
#include "midi/convert/MidiToScore.h"
#include "score/containers/Score.h"
#include "score/tables/InstrumentTemplateTable.h"
#include "tests/midi/convert/ConvertTestSupport.h"

namespace qvtest {

// A MIDI file read, prepared and converted into the score of a new document; the score's own MIDI
// model, made by the score-to-MIDI conversion, in a second document.
struct TConverted {
    TReadMidi source;
    CTestDocument doc;
    TFakeDocument played;
    bool ok = false;

    // The score takes the instrument templates given, else those a new score loads.
    explicit TConverted(const std::vector<uint8_t>& bytes, TMidiToScoreOptions options = {},
                        const CInstrumentTemplateTable* templates = nullptr)
        : source(bytes) {
        if (!source.ok) return;
        doc.SetScore(std::make_unique<CScore>());
        if (templates != nullptr) doc.GetScore()->SetInstrumentTemplates(*templates);
        PrepareMidiForScore(source.doc.root, options);
        // As the program converts: directly, without an undo history.
        CUndoTransaction transaction(&doc, nullptr, &doc.GetIdCounter());
        transaction.Begin(0);
        ok = ConvertMidiToScore(source.doc.root, *doc.GetScore(), transaction, options.maxVoiceIndex);
        transaction.Commit();
        // The played document answers the score's templates, as the score's own document does.
        played.templates = doc.GetScore()->GetInstrumentTemplates();
        doc.GetScore()->AttachMidi(&played.root, true);
        played.root.ProcessPendingMeasures(true);
    }
    CScore& Score() const { return *doc.GetScore(); }
    // The notes the score plays on the staff of the part (score order), as (tick, length, pitch)
    // at 120 ticks per quarter.
    std::vector<std::tuple<int32_t, int32_t, int32_t>> Played(int part, int staff) const {
        CMidiPart* midiPart = played.root.GetPart(part);
        CMidiTrack* track = midiPart != nullptr ? midiPart->GetTrack(staff + 1) : nullptr;
        return track != nullptr ? HeadNotes(track) : std::vector<std::tuple<int32_t, int32_t, int32_t>>{};
    }
};

}  // namespace qvtest
