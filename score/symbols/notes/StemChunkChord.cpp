// Commands on whole chords: splitting, head kinds, page-image queries and copies into other voices.
#include <algorithm>
#include <vector>

#include "edit/UndoTransaction.h"
#include "score/containers/Measure.h"
#include "score/containers/PasteAssociationsMap.h"
#include "score/ops/OpLongChunk.h"
#include "score/containers/StaffPosition.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/notes/TabulatureNoteChunk.h"
#include "score/symbols/notes/TabulatureStemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/TieChunkData.h"
#include "score/ops/StepNames.h"

namespace {

// Undo step names.

}  // namespace

// Splits an even-numbered chord between two voices. The new stem goes into the first free voice
// with the same duration and dots, and takes the first half of the heads in CollectNotes order: of
// four heads, 0 and 1 move and 2 and 3 stay. An odd or empty chord, or an event without a free
// voice, is refused before anything changes.
bool CStemChunk::SplitChord(CUndoTransaction* transaction) {
    const int32_t count = GetNoteCount();
    CVerticalEventChunk* event = m_verticalEvent;
    if (transaction == nullptr || count == 0 || count % 2 != 0 || event == nullptr) return false;
    if (event->CountVoices() >= kVoices) return false;
    // A true GetStemDirection means a stem pointing down. Forcing the flip turns this stem alone
    // even inside a beam, where an unforced flip would mirror the whole beam or do nothing.
    if (GetStemDirection()) FlipStemUndoable(transaction, true);
    auto* lower =
        dynamic_cast<CStemChunk*>(InsertInVoice(transaction, event, event->FirstFreeVoice(), m_durationCode));
    // InsertInVoice hands back whatever non-rest symbol already holds the voice, so the result may
    // be of another kind or even this chord.
    if (lower == nullptr || lower == this) return false;
    lower->SetDotsUndoable(transaction, m_dots, false);
    lower->FlipStemUndoable(transaction, true);
    std::vector<CNoteChunk*> heads;
    // The heads are listed before the loop because moving them changes this chord's own list.
    CollectNotes(heads);
    for (int32_t i = 0; i < count / 2; ++i) heads[i]->MoveToStemUndoable(transaction, lower);
    return true;
}

// With a null model, every head takes the kind. With a model, its chord must first agree with this
// one in duration, dots and being beamed, and then only heads equal in pitch, accidental and
// cached MIDI key change.
void CStemChunk::SetHeadKindLike(CUndoTransaction* transaction, const CNoteChunk* model, int32_t kind) {
    const CStemChunk* modelStem = model != nullptr ? model->GetStemChunk() : nullptr;
    if (model != nullptr) {
        if (modelStem == nullptr || modelStem->GetDurationCode() != m_durationCode ||
            modelStem->GetDots() != m_dots || modelStem->IsBeamed() != IsBeamed()) {
            return;
        }
    }
    std::vector<CNoteChunk*> heads;
    CollectNotes(heads);
    for (CNoteChunk* head : heads) {
        if (model != nullptr &&
            (head->GetPitch() != model->GetPitch() || head->GetAccidental() != model->GetAccidental() ||
             head->GetCachedMidiKey() != model->GetCachedMidiKey())) {
            continue;
        }
        head->SetParam4Undoable(transaction, kind);
    }
}

// Finds the head nearest to a point on the page image. The distance returned is squared, and stays
// 0x7FFFFFFF when nothing qualifies. For a head from (100,200) to (120,210) with both sides 0, x
// may reach 180 and y may run from 190 to 215. Point (130,195) gives dx 20 and dy -10, doubled to
// -20, so 800.
CNoteChunk* CStemChunk::FindNoteAtSourcePoint(int32_t x, int32_t y, int32_t side, int32_t verticalSide,
                                              int64_t& distance) const {
    distance = 0x7FFFFFFF;
    CNoteChunk* best = nullptr;
    for (const auto& head : m_heads) {
        const TMeasureExtraRecord& source = head->GetSourceRect();
        if (!source.HasArea()) continue;
        const int64_t l = source.left, t = source.top, r = source.right, b = source.bottom;
        const int64_t w = r - l, h = b - t;
        if (side == 0 ? x > r + 3 * w : x < l - 3 * w) continue;
        const int64_t top = verticalSide == 0 ? t - h : t - h / 2;
        const int64_t bottom = verticalSide == 0 ? b + h / 2 : b + h;
        if (y < top || y > bottom) continue;
        const int64_t cx = (l + r) / 2, cy = (t + b) / 2;
        const int64_t dx = x - cx;
        int64_t dy = y - cy;
        // Offsets above the centre for vertical side 0, or below it otherwise, count double, so a
        // head lying that way loses to one equally near on the other side.
        if ((verticalSide == 0 && y < cy) || (verticalSide != 0 && y > cy)) dy *= 2;
        const int64_t squared = dx * dx + dy * dy;
        // The reach is five diagonals of the head, here in squares. On equal distances the earlier
        // head is kept.
        if (squared < 25 * (w * w + h * h) && squared < distance) {
            distance = squared;
            best = head.get();
        }
    }
    return best;
}

// Adds to the caller's totals without resetting them, so one pair can gather several chords; both
// must be initialised beforehand.
void CStemChunk::SumSourceWidths(double& sum, int32_t& count) const {
    for (const auto& head : m_heads) {
        const TMeasureExtraRecord& source = head->GetSourceRect();
        if (!source.HasArea()) continue;
        sum += source.right - source.left;
        ++count;
    }
}

bool CStemChunk::HasAnyTieOut() const {
    return std::any_of(m_heads.begin(), m_heads.end(),
                       [](const auto& head) { return head->GetTie(1) != nullptr; });
}

bool CStemChunk::CanTieAny() const {
    return std::any_of(m_heads.begin(), m_heads.end(), [](const auto& head) { return head->CanTie(); });
}

// Ties the heads that can be tied within a single undo step. With flip set, each new tie is
// created on its default side first and then turned to the opposite one.
bool CStemChunk::TieAll(CUndoTransaction* transaction, bool flip) {
    if (transaction == nullptr) return false;
    transaction->Begin(kStepInsertMultipleTie);
    std::vector<CNoteChunk*> heads;
    CollectNotes(heads);
    for (CNoteChunk* head : heads) {
        if (!head->CanTie()) continue;
        CTieChunkData* tie = head->TieToDefaultCurve(transaction, head->FindTieTarget(), false);
        if (tie != nullptr && flip) {
            const int32_t below = tie->GetOptionalParam(CTieChunkData::kPropertyBelow);
            tie->ChangeProperty(transaction, CTieChunkData::kPropertyBelow, below != 0 ? 0 : 1);
        }
    }
    return transaction->Commit();
}

bool CStemChunk::DeleteAllTies(CUndoTransaction* transaction) {
    if (transaction == nullptr) return false;
    transaction->Begin(kStepDeleteMultipleTie);
    std::vector<CNoteChunk*> heads;
    CollectNotes(heads);
    for (CNoteChunk* head : heads) head->DeleteTieOut(transaction);
    return transaction->Commit();
}

// Repairs ties that have lost an end: each is joined to a matching note if one is found, and
// deleted otherwise.
void CStemChunk::RetieNotes(CUndoTransaction* transaction) {
    std::vector<CNoteChunk*> heads;
    CollectNotes(heads);
    std::vector<CStemChunk*> sources;
    for (CNoteChunk* head : heads) {
        if (CTieChunkData* in = head->GetTie(0); in != nullptr && !in->IsComplete()) {
            if (CNoteChunk* source = head->FindTieSource()) {
                SpannerAtoms::Associate(transaction, in, source, true);
                // Each source chord is listed once, so the closing loop runs TieAll once per
                // chord.
                if (std::find(sources.begin(), sources.end(), source->GetStemChunk()) == sources.end())
                    sources.push_back(source->GetStemChunk());
            } else {
                in->Delete(transaction, 0);
            }
        }
        if (CTieChunkData* out = head->GetTie(1); out != nullptr && !out->IsComplete()) {
            if (CNoteChunk* target = head->FindTieTarget(true)) {
                // The target's present incoming tie goes first, so that it does not end up with
                // two.
                if (CTieChunkData* taken = target->GetTie(0)) taken->Delete(transaction, 0);
                SpannerAtoms::Associate(transaction, out, target, true);
            } else {
                out->Delete(transaction, 0);
            }
        }
    }
    for (CStemChunk* stem : sources) {
        if (stem->HasAnyTieOut()) stem->TieAll(transaction, false);
    }
}

// Copies the chord to another event and voice. A tablature measure accepts voices 0 and 1 only and
// receives just the dots and heads; other measures also get stem length, home voice, fermata and
// articulations.
void CStemChunk::CopyToVoice(CVerticalEventChunk* event, int32_t voice, CUndoTransaction* transaction,
                             CPasteAssociationsMap* pasteMap, uint32_t options) {
    if (event == nullptr || transaction == nullptr) return;
    const CMeasure* measure = event->GetMeasure();
    std::vector<CNoteChunk*> heads;
    CollectNotes(heads);
    if (measure != nullptr && measure->IsTablatureMeasure()) {
        if (voice < 0 || voice > 1) return;
        auto* copy = dynamic_cast<CTabulatureStemChunk*>(
            CTabulatureStemChunk::InsertInVoice(transaction, event, voice, m_durationCode));
        if (copy == nullptr) return;
        if (pasteMap != nullptr) pasteMap->Record(GetId(), copy);
        copy->SetDotsUndoable(transaction, m_dots, false);
        for (CNoteChunk* head : heads) head->CopyAcross(copy, transaction, pasteMap);
        return;
    }
    auto* copy = dynamic_cast<CStemChunk*>(InsertInVoice(transaction, event, voice, m_durationCode));
    // If another chord already fills the voice, InsertInVoice returns it, and that chord takes on
    // these settings and the copied heads.
    if (copy == nullptr || copy == this) return;
    if (pasteMap != nullptr) pasteMap->Record(GetId(), copy);
    copy->SetHeight(transaction, GetSignedStemLength());
    copy->SetHomeVoiceUndoable(transaction, m_homeVoice);
    copy->SetFermataUndoable(transaction, m_fermata);
    copy->SetParamUndoable(transaction, kParamFermataTempo, m_fermataTempoPercent);
    copy->SetDotsUndoable(transaction, m_dots, false);
    copy->ChangeArticulationUndoable(transaction, m_articulations);
    for (CNoteChunk* head : heads) head->CopyToStem(copy, transaction, pasteMap, options);
}
