// Passes over a whole staff: preselected stems, spanner values by kind and the lyric correction.
#include <functional>
#include <string>
#include <vector>

#include "platform/core/EnfVersion.h"
#include "score/containers/LyricCorrector.h"
#include "score/containers/Measure.h"
#include "platform/core/JobProgress.h"
#include "score/containers/Staff.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/text/LyricSyllable.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/AccelerandoChunkData.h"
#include "score/symbols/spanners/DynamicsChunkData.h"
#include "score/symbols/spanners/LongChunkData.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "score/symbols/spanners/TrillChunkData.h"
#include "score/symbols/base/RecordTags.h"

namespace {

// Every rhythmic chunk of the staff in time order, with the measure holding it.
void ForEachRhythmicChunk(CStaff& staff, const std::function<void(CDurationChunk*, const CMeasure&)>& visit) {
    // The list of measures is copied first, so a visit that changes the staff's own list does not
    // upset this loop. The events of a measure are gathered before its voices are visited, so
    // stems added to an event during the walk may still be met.
    for (CMeasure* measure : std::vector<CMeasure*>(staff.GetMeasures())) {
        if (measure == nullptr) continue;
        std::vector<CVerticalEventChunk*> events;
        measure->CollectVerticalEvents(events);
        for (CVerticalEventChunk* event : events) {
            for (int32_t slot = 0; slot < CVerticalEventChunk::kVoices; ++slot) {
                if (CDurationChunk* voice = event->GetVoiceSlot(slot)) visit(voice, *measure);
            }
        }
    }
}

// Syllable start offsets of a line: 0 and after every blank and '|'; the end closes the last one.
std::vector<size_t> SyllableOffsets(const std::string& text) {
    // The text "Do re|mi" gives 0, 3, 6 and 8, so syllable k runs from offset k to offset k + 1. A
    // line of n syllables thus has n + 1 offsets, and an empty text has the single offset 0, which
    // means no syllable.
    std::vector<size_t> offsets{0};
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ' || text[i] == '|') offsets.push_back(i + 1);
    }
    // After a closing blank or '|' the last offset already equals the size, and pushing it again
    // would add an empty syllable: "Do " gives just 0 and 3.
    if (offsets.back() < text.size()) offsets.push_back(text.size());
    return offsets;
}

}  // namespace

bool CStaff::FlipPreselectedStems(CUndoTransaction* transaction) {
    bool flipped = false;
    ForEachRhythmicChunk(*this, [&](CDurationChunk* chunk, const CMeasure&) {
        if (chunk->GetTag() != kStemTag || !chunk->IsPreselected()) return;
        chunk->FlipStemUndoable(transaction, true);
        flipped = true;
    });
    // The voices are arranged once, after the last flip, and not at all when no stem was flipped.
    if (flipped && GetMeasure(0) != nullptr) GetMeasure(0)->ArrangeVoices(transaction, false, false);
    return flipped;
}

void CStaff::AdjustPreselectedStems(CUndoTransaction* transaction) {
    // Taken first: a split puts a new stem into the event being walked.
    std::vector<CStemChunk*> stems;
    ForEachRhythmicChunk(*this, [&](CDurationChunk* chunk, const CMeasure&) {
        if (chunk->GetTag() != kStemTag || !chunk->IsPreselected()) return;
        if (auto* stem = dynamic_cast<CStemChunk*>(chunk)) stems.push_back(stem);
    });
    for (CStemChunk* stem : stems) stem->SplitChord(transaction);
}

void CStaff::ClearPreselectedVoices(CUndoTransaction* transaction) {
    // A whole measure preselected stands for all of its notes and rests.
    ForEachRhythmicChunk(*this, [&](CDurationChunk* chunk, const CMeasure& measure) {
        if (chunk->IsPreselected() || measure.IsFlagA()) chunk->ClearPermanentVoiceUndoable(transaction);
    });
}

void CStaff::SetHairpinVelocities(CUndoTransaction* transaction, int32_t begin, int32_t end, int32_t kind) {
    // With a kind other than 1 or 2 the call returns before the walk and changes nothing.
    if (kind != 1 && kind != 2) return;
    WalkLongChunks([&](CLongChunkData* data) {
        // The tag is tested as well as the type because "dyn-" and "cre-" spanners are both cast
        // to CDynamicsChunkData; the cast alone could not tell this pass from
        // SetCrescendoVelocities.
        if (data->GetTag() != enf::Tag("dyn-") || data->GetKind() != kind) return;
        if (auto* hairpin = dynamic_cast<CDynamicsChunkData*>(data)) hairpin->SetBeginEndVelocityUndoable(transaction, begin, end);
    });
}

void CStaff::SetCrescendoVelocities(CUndoTransaction* transaction, int32_t begin, int32_t end, int32_t kind) {
    if (kind != 1 && kind != 2) return;
    WalkLongChunks([&](CLongChunkData* data) {
        if (data->GetTag() != enf::Tag("cre-") || data->GetKind() != kind) return;
        if (auto* words = dynamic_cast<CDynamicsChunkData*>(data)) words->SetBeginEndVelocityUndoable(transaction, begin, end);
    });
}

void CStaff::SetSlurExtension(CUndoTransaction* transaction, int32_t percent, bool on) {
    // WalkLongChunks visits a snapshot of the spanner list and skips spanners taken from the staff
    // meanwhile, so a setter that ends up removing a spanner does not break the walk.
    WalkLongChunks([&](CLongChunkData* data) {
        if (data->GetTag() != enf::Tag("slu-")) return;
        if (auto* slur = dynamic_cast<CSlurChunkData*>(data)) slur->SetExtendDurationUndoable(transaction, percent, on);
    });
}

void CStaff::SetAccelerandoValues(CUndoTransaction* transaction, int32_t begin, int32_t end, int32_t kind) {
    WalkLongChunks([&](CLongChunkData* data) {
        // The kind is not limited to 1 and 2 here; one that no "acc-" spanner has changes nothing.
        if (data->GetTag() != enf::Tag("acc-") || data->GetKind() != kind) return;
        if (auto* line = dynamic_cast<CAccelerandoChunkData*>(data)) line->SetBeginEndValuesUndoable(transaction, begin, end);
    });
}

void CStaff::SetTrillValue(CUndoTransaction* transaction, int32_t value) {
    WalkLongChunks([&](CLongChunkData* data) {
        if (data->GetTag() != enf::Tag("tri-")) return;
        if (auto* trill = dynamic_cast<CTrillChunkData*>(data)) trill->ChangeValueUndoable(transaction, value);
    });
}

void CStaff::RefreshVerticalEvents(CUndoTransaction* transaction) {
    // The copy keeps the loop valid even if a refresh changes m_measures.
    for (CMeasure* measure : std::vector<CMeasure*>(m_measures)) {
        if (measure != nullptr) measure->RefreshVerticalEvents(transaction);
    }
}

void CStaff::PrepareVerticalEvents() {
    for (CMeasure* measure : std::vector<CMeasure*>(m_measures)) {
        if (measure != nullptr) measure->PrepareVerticalEvents();
    }
}

// Works in three stages that match the three steps of the outer progress range: gather the verse
// lines from the measures, let the corrector work on each line, then cut the lines into syllables
// and write these back to the events. Without a corrector the write-back still runs, on the lines
// as gathered.
void CStaff::CorrectLyrics(ILyricCorrector* corrector, IProgressJob* progress) {
    if (progress != nullptr) progress->OpenRange(3);
    std::vector<TVerseLine> lines;
    for (const CMeasure* measure : m_measures) {
        if (measure != nullptr) measure->CollectVerseLines(lines);
    }
    if (progress != nullptr) progress->Step();
    if (corrector != nullptr) {
        // This range lies inside the second outer step. Lines without events are not sent to the
        // corrector but still step, so the steps made in this loop match lines.size().
        if (progress != nullptr) progress->OpenRange(static_cast<int32_t>(lines.size()));
        for (TVerseLine& line : lines) {
            if (!line.events.empty()) corrector->CorrectLyricLine(line, progress);
            if (progress != nullptr) progress->Step();
        }
        if (progress != nullptr) progress->CloseRange();
    }
    if (progress != nullptr) progress->Step();
    // The place of a line in the list serves as its verse index for GetLyric and SetLyric, so the
    // order of the lines must not change between gathering and writing back.
    for (size_t verse = 0; verse < lines.size(); ++verse) {
        TVerseLine& line = lines[verse];
        // Cut from the text as it stands after the corrector's turn, since a longer or shorter
        // syllable shifts the offsets of those behind it.
        const std::vector<size_t> offsets = SyllableOffsets(line.text);
        line.offsets.assign(offsets.begin(), offsets.end());
        // A correction that changed the number of syllables leaves the events past the last one as
        // they were.
        for (size_t k = 0; k < line.events.size() && k + 1 < offsets.size(); ++k) {
            CVerticalEventChunk* event = line.events[k];
            CLyricSyllable syllable = event->GetLyric(static_cast<int32_t>(verse));
            // An event without a syllable in this verse is passed over, yet k still moves on:
            // syllable k belongs to event k, and holding it back would shift the later ones.
            if (syllable.IsEmpty()) continue;
            const size_t from = offsets[k];
            const size_t to = offsets[k + 1];
            // Taking one character less than the distance leaves out the separator. In "Do re|mi"
            // syllable 0 runs from 0 to 3 and yields the 2 characters "Do".
            std::string text = line.text.substr(from, to > from ? to - from - 1 : 0);
            // The last syllable may end with the text and not with a separator, and then the cut
            // above is one character short. For "mi" at 6 to 8 it gave "m"; taking everything from
            // 6 restores "mi".
            if (to == line.text.size() && to > from && line.text.back() != ' ' && line.text.back() != '|') {
                text = line.text.substr(from);
            }
            if (corrector != nullptr) corrector->RemoveTextMarkers(text, false);
            // Only the text is replaced; the separator and the verse number are carried over from
            // the old syllable.
            event->SetLyric(CLyricSyllable(text, syllable.GetSeparator(), syllable.GetVerse()), static_cast<int32_t>(verse));
        }
    }
    if (progress != nullptr) {
        progress->Step();
        progress->CloseRange();
    }
}
