// Score files with spanners: whatever loads is consistent and saves the same again.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "edit/ObjectIdCounter.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/spanners/LongChunk.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/spanners/GlissChunkData.h"
#include "score/symbols/spanners/LongPedalChunkData.h"
#include "score/symbols/spanners/LongPedalStepChunk.h"
#include "score/symbols/spanners/LongTremoloChunkData.h"
#include "score/symbols/spanners/TieChunkData.h"

namespace {

// A failed condition stops the process at once with a trap, which the fuzzer reports as a crash.
// Unlike assert, it does not depend on NDEBUG.
void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// Every spanner belongs to its staff, its ends name it back and its segments are its own.
void CheckSpanners(const CScore& score) {
    for (int32_t p = 0; p < score.GetPartCount(); ++p) {
        const CSystemManager* manager = score.GetPart(p)->GetSystemManager();
        // A part without a system manager is passed over by the loop condition, since the null
        // test comes before GetStaffCount().
        for (int32_t s = 0; manager != nullptr && s < manager->GetStaffCount(); ++s) {
            const CStaff* staff = manager->GetStaff(s);
            if (staff == nullptr) continue;
            for (const auto& data : staff->GetLongChunks()) {
                Check(data->GetStaff() == staff);
                for (const CLongChunkEnd* anchor : {data->GetStartAnchor(), data->GetEndAnchor()}) {
                    // An end may be missing, but one that is present must point back to this very
                    // spanner.
                    Check(anchor == nullptr || anchor->GetData() == data.get());
                }
                for (const CLongChunk* segment : data->GetSegments()) Check(segment->GetData() == data.get());
                // Members of a beam, a tremolo or a tuplet name it back, each once.
                if (auto* beam = dynamic_cast<const CBeamChunkData*>(data.get())) {
                    for (const CDurationChunk* stem : beam->GetStems()) {
                        Check(stem->GetBeam() == beam);
                        // The count catches a stem listed twice: with stems A, B, A the count for
                        // A is 2 and the check traps.
                        Check(std::count(beam->GetStems().begin(), beam->GetStems().end(), stem) == 1);
                    }
                }
                if (auto* tremolo = dynamic_cast<const CLongTremoloChunkData*>(data.get())) {
                    // Both stems may be missing, so null equal to null passes; one stem standing
                    // at both ends does not.
                    Check(tremolo->GetFirstStem() == nullptr || tremolo->GetFirstStem() != tremolo->GetSecondStem());
                    for (const CStemChunk* stem : {tremolo->GetFirstStem(), tremolo->GetSecondStem()}) {
                        Check(stem == nullptr || stem->GetTremolo() == tremolo);
                    }
                }
                if (auto* tuplet = dynamic_cast<const CTupletChunkData*>(data.get())) {
                    for (const CDurationChunk* member : tuplet->GetMembers()) {
                        const std::vector<CTupletChunkData*>& own = member->GetTuplets();
                        // Counted in the member's own list, because a member can belong to several
                        // tuplets while a stem names a single beam.
                        Check(std::count(own.begin(), own.end(), tuplet) == 1);
                    }
                }
                if (auto* tie = dynamic_cast<const CTieChunkData*>(data.get())) {
                    // A tie, unlike the other spanners here, must have both notes. The start note
                    // holds it in slot 1 and the end note in slot 0.
                    Check(tie->GetStartNote() != nullptr && tie->GetStartNote()->GetTie(1) == tie);
                    Check(tie->GetEndNote() != nullptr && tie->GetEndNote()->GetTie(0) == tie);
                    // A chain walk ends, whatever the file held.
                    static const CNoteChunk outside(0);
                    // The note belongs to no score, so the walk cannot stop early at a match and
                    // must run to the end of the chain. A chain that closed on itself would show
                    // as a hang.
                    Check(!tie->IsInChain(&outside, 0));
                }
                if (auto* gliss = dynamic_cast<const CGlissChunkData*>(data.get())) {
                    const CNoteChunk* start = gliss->GetStartNote();
                    const CNoteChunk* end = gliss->GetEndNote();
                    Check(start == nullptr || start->GetGlissando(false) == gliss);
                    Check(end == nullptr || end->GetGlissando(true) == gliss);
                    // Either note may be missing, but a glissando from a note to itself traps.
                    Check(start == nullptr || start != end);
                }
                if (auto* line = dynamic_cast<const CLongPedalChunkData*>(data.get())) {
                    for (const CLongPedalStepChunk* step : line->GetSteps()) {
                        Check(step->GetLine() == line && step->GetMeasure() != nullptr);
                    }
                }
            }
        }
    }
}

std::vector<uint8_t> Save(const CScore& score) {
    CEnfWriter writer;
    score.Save(writer, false);
    // Returned by value, so the bytes outlive the local writer.
    return writer.GetBuffer();
}

bool Load(const std::vector<uint8_t>& bytes, CScore& score) {
    CEnfReader reader;
    reader.InitFromBytes(bytes);
    if (!score.LoadFromStream(reader)) return false;
    // Runs only on an accepted score; a refused one returns before it.
    score.CheckInvariants();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CObjectIdCounter counter;
    CScore score;
    // The counter is declared before the score and so destroyed after it, which keeps this pointer
    // valid for the score's whole life.
    score.AttachDocument(nullptr, &counter);
    // A refused input is an ordinary outcome and ends the run quietly.
    if (!Load(std::vector<uint8_t>(data, data + size), score)) return 0;
    CheckSpanners(score);
    const std::vector<uint8_t> saved = Save(score);
    CObjectIdCounter againCounter;
    CScore again;
    again.AttachDocument(nullptr, &againCounter);
    // Here a refusal is a failure, because these bytes come from the program's own Save().
    Check(Load(saved, again));
    CheckSpanners(again);
    return 0;
}
