#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "edit/UndoTransaction.h"
#include "score/containers/Measure.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "fixtures/score/MeasureTestSupport.h"

namespace qvtest {

// Own-staff pitch word of a step counted from the bottom line of a five-line staff.
constexpr int32_t Step(int32_t step) { return 0x88000 + step; }

// One voice of a vertical event: a rest (no pitches) or a stem carrying heads.
struct TVoicePlan {
    int32_t voice = 0;
    int32_t code = 4;
    std::vector<int32_t> pitches;
    uint8_t accidental = CNoteChunk::kNoAccidental;
    bool down = false;
};

// Builds columns and chords directly (a transaction without history), the way recognition and
// import do.
class CEventBuilder {
public:
    explicit CEventBuilder(TColumnScore& score) : m_score(score) {}

    uint32_t NextId() { return static_cast<uint32_t>(m_score.doc.GetIdCounter().Next()); }

    std::unique_ptr<CDurationChunk> MakeVoice(const TVoicePlan& plan) {
        if (plan.pitches.empty()) {
            auto rest = std::make_unique<CRestChunk>(NextId(), plan.code);
            rest->SetVoice(plan.voice);
            return rest;
        }
        auto stem = std::make_unique<CStemChunk>(NextId(), plan.code);
        if (plan.down) stem->SetStemLength(-CStemChunk::kDefaultStemLength);
        for (int32_t pitch : plan.pitches) stem->AddNote(std::make_unique<CNoteChunk>(NextId(), pitch, plan.accidental));
        stem->SetVoice(plan.voice);
        return stem;
    }

    // A column at the position of the measure, holding the voices; the measure re-times on insertion.
    CVerticalEventChunk* Event(CMeasure* measure, int32_t position, const std::vector<TVoicePlan>& voices,
                               bool grace = false) {
        auto* event = new CVerticalEventChunk(NextId());
        event->SetPosition(position);
        event->SetGrace(grace);
        for (const TVoicePlan& plan : voices) event->AddVoice(MakeVoice(plan));
        measure->AdoptChunk(std::unique_ptr<CMeasureChunk>(event));
        event->Restack();
        return event;
    }

    void SetTime(CSystem* column, int32_t numerator, int32_t denominator) {
        CUndoTransaction direct(&m_score.doc, nullptr, &m_score.doc.GetIdCounter());
        direct.Begin(0);
        column->SetTimeSignature(&direct, numerator, denominator);
        direct.Commit();
    }

private:
    TColumnScore& m_score;
};

}  // namespace qvtest
