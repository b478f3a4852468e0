// Staff passes over beams and tuplets: tuplets from rhythm patterns of beam groups, beaming the
// preselected stems of a voice, hiding tuplets of a kind and setting their values.
#include <string>
#include <vector>

#include "platform/core/EnfVersion.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/base/RecordTags.h"

namespace {

// Marks the start anchor in a measure's chunk list, as SetTupletsHidden looks for it; the tuplet's
// data in the spanner list carries CTupletChunkData::kTag.
constexpr uint32_t kTupletStartTag = enf::Tag("tup[");

// The next (previous) chunk of the voice, on through the following (preceding) measures.
CDurationChunk* StepInVoice(CStaff& staff, CDurationChunk* chunk, int32_t voice, bool forward) {
    CMeasure* measure = chunk->GetMeasure();
    const CDurationChunk* from = chunk;
    // The walk ends at the first chunk found, or with null once GetMeasure yields no measure. An
    // empty measure slot therefore ends it as well.
    while (measure != nullptr) {
        CDurationChunk* found = forward ? measure->GetNextInVoice(from, voice) : measure->GetPreviousInVoice(from, voice);
        if (found != nullptr) return found;
        const int32_t column = staff.FindMeasureIndex(measure);
        if (column < 0) return nullptr;
        measure = staff.GetMeasure(forward ? column + 1 : column - 1);
        // The starting chunk belongs to the measure just left, so the neighbouring measure is
        // searched without one.
        from = nullptr;
    }
    return nullptr;
}

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }

// The pairs of lower-case (rest) letters at the start and at the end of a pattern.
void CountRestPairs(const std::string& pattern, int32_t& leading, int32_t& trailing) {
    // A pattern holds two characters for each chunk, a letter and its dots, so only even places
    // are read. In "c0C0C0c1" there are 4 pairs, of which 1 leads and 1 trails. A pattern made up
    // of rests counts all its pairs at both ends.
    const size_t pairs = pattern.size() / 2;
    leading = 0;
    while (size_t(leading) < pairs && IsLower(pattern[size_t(leading) * 2])) ++leading;
    trailing = 0;
    while (size_t(trailing) < pairs && IsLower(pattern[(pairs - 1 - size_t(trailing)) * 2])) ++trailing;
}

void AppendPattern(std::string& pattern, const CDurationChunk& chunk) {
    // A note becomes a capital letter and a rest a small one: duration code 4 with one dot gives
    // "D1" for a note and "d1" for a rest. CountRestPairs relies on this difference of case.
    const int32_t base = chunk.GetTag() == kRestTag ? 96 : 64;
    pattern.push_back(static_cast<char>(base + chunk.GetDurationCode()));
    pattern.push_back(static_cast<char>('0' + chunk.GetDots()));
}

}  // namespace

// A beam gets a tuplet when its chunks, widened by as many rests as the pattern has at its ends,
// spell the pattern exactly. The result is true even if no beam matched.
bool CStaff::ApplyTupletToBeamPattern(CUndoTransaction* transaction, const std::string& pattern, int32_t actual,
                                      int32_t normal, const std::string& text) {
    int32_t leading = 0;
    int32_t trailing = 0;
    CountRestPairs(pattern, leading, trailing);
    std::vector<CBeamChunkData*> beams;
    // The beams are listed before any tuplet is created, so that the loop below does not run over
    // m_longChunks while spanners are being added.
    for (const auto& data : m_longChunks) {
        if (data->GetTag() != CBeamChunkData::kTag) continue;
        if (auto* beam = dynamic_cast<CBeamChunkData*>(data.get())) beams.push_back(beam);
    }
    for (CBeamChunkData* beam : beams) {
        // Beams that reach over a barline or have no stems are left out; the steps below need a
        // first stem and work within one measure.
        if (beam->SpansMeasures() || beam->GetFirstStem() == nullptr) continue;
        CDurationChunk* start = beam->GetFirstStem();
        CDurationChunk* end = beam->GetLastStem();
        const int32_t voice = start->GetVoice();
        for (int32_t n = 0; n < leading; ++n) {
            CDurationChunk* previous = StepInVoice(*this, start, voice, false);
            // A note, a missing chunk or a barline ends the widening early. Nothing needs undoing
            // then: with too few rests the rhythm comes out shorter than the pattern and is turned
            // down below.
            if (previous == nullptr || previous->GetTag() != kRestTag || previous->GetMeasure() != start->GetMeasure()) break;
            start = previous;
        }
        for (int32_t n = 0; n < trailing; ++n) {
            CDurationChunk* next = StepInVoice(*this, end, end->GetVoice(), true);
            if (next == nullptr || next->GetTag() != kRestTag || next->GetMeasure() != end->GetMeasure()) break;
            end = next;
        }
        std::vector<CDurationChunk*> chunks;
        // The chunks are followed in the voice of the first stem. If the last one is not met in
        // that voice, the walk runs on to its end and the test of chunks.back() rejects the beam.
        for (CDurationChunk* chunk = start; chunk != nullptr; chunk = StepInVoice(*this, chunk, voice, true)) {
            chunks.push_back(chunk);
            if (chunk == end) break;
        }
        bool inTuplet = false;
        std::string rhythm;
        for (const CDurationChunk* chunk : chunks) {
            inTuplet = inTuplet || chunk->GetTuplet(0) != nullptr;
            AppendPattern(rhythm, *chunk);
        }
        // A group with any chunk already in a tuplet is skipped, so a second run does not put
        // another tuplet over the same notes. The test for an empty list must come before back()
        // is called.
        if (inTuplet || chunks.empty() || chunks.back() != end || rhythm != pattern) continue;
        CMeasure* measure = start->GetMeasure();
        // The bounds lie one position outside the group at each end: chunks at positions 5 to 9
        // give 4 and 10.
        CTupletChunkData* tuplet = CTupletChunkData::CreateTuplet(transaction, measure, start->GetPosition() - 1, measure,
                                                                  end->GetPosition() + 1);
        if (tuplet != nullptr) tuplet->SetDataUndoable(transaction, actual, normal, text);
    }
    // Layout and segments are brought up to date once for the whole staff, after the last tuplet,
    // and not once for each.
    UpdateLongChunkLayout();
    RebuildLongChunks();
    return true;
}

void CStaff::CreateBeamForVoice(CUndoTransaction* transaction, int32_t voice, bool grace) {
    CBeamChunkData* beam = CBeamChunkData::CreateInStaff(transaction, this);
    if (beam == nullptr) return;
    // The stems are taken before any joins the beam.
    for (CDurationChunk* chunk : CollectStems(true)) {
        // A stem joins only if its duration code is above 4, it lies in the given voice and its
        // grace state equals the one asked for, so grace notes and ordinary notes do not share
        // this beam.
        if (chunk->GetDurationCode() <= 4 || chunk->GetVoice() != voice || chunk->IsGrace() != grace) continue;
        beam->AssociateChunk(transaction, chunk);
    }
    // Fitting needs the full set of members, so it waits until the last stem has joined.
    beam->FitToStems(transaction);
}

// Hides or shows the tuplets with the given counts, from the first one onward, as long as they
// follow closely. The result is the anchor of the tuplet at which the run broke off, or null if
// the staff ended first or there was no usable start.
CLongChunkEnd* CStaff::SetTupletsHidden(CUndoTransaction* transaction, int32_t actual, int32_t normal,
                                        CTupletChunkData* first, bool hidden) {
    CLongChunkEnd* from = first != nullptr ? first->GetStartAnchor() : nullptr;
    if (from == nullptr || from->GetMeasure() == nullptr) return nullptr;
    int32_t lastMatch = FindMeasureIndex(from->GetMeasure());
    bool started = false;
    for (int32_t column = lastMatch; column >= 0 && column < GetMeasureCount(); ++column) {
        CMeasure* measure = GetMeasure(column);
        if (measure == nullptr) continue;
        for (CMeasureChunk* chunk : measure->GetChunks()) {
            if (!started) {
                // Chunks ahead of the first tuplet's anchor in its measure are passed over; from
                // that anchor on, the flag stays set for all later measures.
                started = chunk == from;
                if (!started) continue;
            }
            if (chunk->GetTag() != kTupletStartTag) continue;
            auto* anchor = dynamic_cast<CLongChunkEnd*>(chunk);
            auto* tuplet = anchor != nullptr ? dynamic_cast<CTupletChunkData*>(anchor->GetData()) : nullptr;
            if (tuplet == nullptr) continue;
            // A run may go on in the measure of the last match or the one after it. With the last
            // match in column 4, a tuplet in column 5 is still looked at, but one in column 6 ends
            // the run unless column 5 held a match. The counts are not compared first, so a tuplet
            // of another kind can end it too.
            if (column != lastMatch && column != lastMatch + 1) return anchor;
            if (tuplet->GetActualCount() == actual && tuplet->GetNormalCount() == normal) {
                tuplet->SetHidden(transaction, hidden);
                lastMatch = column;
            }
        }
    }
    return nullptr;
}

void CStaff::SetTupletData(CUndoTransaction* transaction, int32_t actual, int32_t normal, const std::string& text) {
    WalkLongChunks([&](CLongChunkData* data) {
        if (data->GetTag() != CTupletChunkData::kTag) return;
        auto* tuplet = dynamic_cast<CTupletChunkData*>(data);
        // The counts asked for are also the ones written back, so for the tuplets that match only
        // the text can change.
        if (tuplet != nullptr && tuplet->GetActualCount() == actual && tuplet->GetNormalCount() == normal) {
            tuplet->SetDataUndoable(transaction, actual, normal, text);
        }
    });
}
