/*
 * Carries out the edits of notes, rests, noteheads, dots and accidentals as steps of an undo
 * transaction. Inserting into a measure first opens it for music, then makes a column and passes
 * it to the matching AtEvent function, which fills a voice. Edits that change rhythm arrange the
 * voices, then beam, then space, because each stage works on what the one before it left. Steps
 * nest, so a function can run alone or inside another's step; the inner call then often gets
 * default follow-ups and the outer one applies the caller's. ShiftSelectedNotes opens no step and
 * leaves that to its caller.
 */
#include "score/ops/SymbolEdits.h"

#include <algorithm>

#include "edit/UndoTransaction.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/ops/StepNames.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/notes/TabulatureNoteChunk.h"
#include "score/symbols/notes/TabulatureStemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"

namespace SymbolEdits {

namespace {

// Upper end of the range AddDots clamps to; the other edits pass their dot count on unclamped.
constexpr int32_t kMaxDots = 6;
// Whole notes and breves draw no stem.
constexpr int32_t kLastStemless = 2;
// Given to a chord that changes from a stemless duration to one with a stem.
constexpr int32_t kDefaultStemHeight = 1792;

// The follow-ups most edits end with, inside their step.
void FollowUp(CUndoTransaction& transaction, CMeasure* measure, const TFollowUps& followUps, bool beams) {
    // Callers pass the measure of a chunk unchecked, so a chunk outside any measure simply gets no
    // follow-ups.
    if (measure == nullptr) return;
    // Beaming comes before spacing, so that the relayout sees the final beams. Edits that touch
    // only heads or accidentals pass beams as false.
    if (beams && followUps.autoBeam) measure->AutoBeam(&transaction);
    if (followUps.autoSpace) {
        if (CSystem* column = measure->GetSystem()) column->RelayoutFrom(&transaction);
    }
}

// The voices of this measure are arranged again, and the grace columns of the one before it.
void ArrangeVoices(CUndoTransaction& transaction, CMeasure* measure) {
    if (measure == nullptr) return;
    measure->ArrangeVoices(&transaction, false, true);
    if (CMeasure* previous = measure->GetPreviousMeasure()) previous->ArrangeVoices(&transaction, true, true);
}

// The measure is made to show music again: visible, no repeat-last mark, no multi-measure rest.
void OpenMeasure(CUndoTransaction& transaction, CMeasure& measure) {
    // The first two calls are made only for a measure in that state, so an ordinary measure goes
    // straight to ClearMultiRest.
    if (!measure.IsVisible()) measure.Hide(&transaction, true);
    if (measure.IsRepeatLast()) measure.MakeRepeatLast(&transaction, false);
    measure.ClearMultiRest(&transaction);
}

CVerticalEventChunk* NewEvent(CUndoTransaction& transaction, CMeasure& measure, int32_t position, bool grace) {
    // Positions below 1 are raised to 1: both 0 and -5 become 1. The result can be null, which the
    // callers test.
    CVerticalEventChunk* event = CVerticalEventChunk::InsertInMeasure(&transaction, &measure, std::max(position, 1));
    if (event != nullptr && grace) event->SetGraceUndoable(&transaction, true);
    return event;
}

// The stem of the same voice in the column before or after, within this measure and the one
// next to it; it counts for a beam only when beamed and of the same grace state.
CDurationChunk* BeamNeighbour(const CDurationChunk& stem, bool next) {
    const CVerticalEventChunk* event = stem.GetVerticalEvent();
    if (event == nullptr) return nullptr;
    const CMeasure* home = event->GetMeasure();
    const int32_t voice = stem.GetVoice();
    for (const CVerticalEventChunk* other = next ? event->GetNextVe(false, false) : event->GetPrevVe(false, false);
         other != nullptr; other = next ? other->GetNextVe(false, false) : other->GetPrevVe(false, false)) {
        const CMeasure* measure = other->GetMeasure();
        // Ends the walk beyond the adjacent measure. Going forward from measure 5, columns in 5
        // and 6 count, and the first one in 7 gives null.
        if (measure != home && measure != (next ? home->GetNextMeasure() : home->GetPreviousMeasure())) return nullptr;
        const CDurationChunk* chunk = other->GetVoiceSlot(voice);
        if (chunk == nullptr) continue;
        // The first chunk found in the voice decides. A rest, an unbeamed stem or one of the other
        // grace state ends the search instead of being skipped, so no beam reaches across it.
        if (chunk->GetTag() != CStemChunk::kTag || !chunk->IsBeamed() || chunk->IsGrace() != stem.IsGrace())
            return nullptr;
        // The walk is const, but ApplyBeamTool changes the beam of the stem it gets back.
        return const_cast<CDurationChunk*>(chunk);
    }
    return nullptr;
}

// The stem joins the beam of its neighbour(s) as the beam tool asks; without one it starts a beam.
void ApplyBeamTool(CUndoTransaction& transaction, CDurationChunk& stem, EBeamTool tool) {
    if (tool == EBeamTool::None) return;
    // Left looks only backward and Right only forward; any other tool looks both ways. When both
    // sides have a beam, the previous one is kept.
    CDurationChunk* previous = tool != EBeamTool::Right ? BeamNeighbour(stem, false) : nullptr;
    CDurationChunk* next = tool != EBeamTool::Left ? BeamNeighbour(stem, true) : nullptr;
    CBeamChunkData* beam = previous != nullptr ? previous->GetBeam() : next != nullptr ? next->GetBeam() : nullptr;
    if (beam == nullptr) {
        CMeasure* measure = stem.GetMeasure();
        beam = CBeamChunkData::CreateInStaff(&transaction, measure != nullptr ? measure->GetStaff() : nullptr);
        if (beam == nullptr) return;
    }
    beam->AssociateChunk(&transaction, &stem);
    // The middle tool merges the following beam into this one.
    if (next != nullptr && next->GetBeam() != beam) {
        CBeamChunkData* other = next->GetBeam();
        // The members are copied first, so the loop does not depend on the other beam's own list
        // while its stems change beams.
        const std::vector<CDurationChunk*> members = other->GetStems();
        for (CDurationChunk* member : members) beam->AssociateChunk(&transaction, member);
    }
    // Fitting waits until all stems have joined, so that it takes the whole group into account.
    beam->FitToStems(&transaction);
}

void SetHeadType(CUndoTransaction& transaction, CNoteChunk& note, int32_t headType) {
    // Type 0 leaves the head as it was inserted, so this cannot set a head back to type 0.
    if (headType != 0) note.SetParam4Undoable(&transaction, headType);
}

// The staff bits are added so that both sides compare in the same form. A pitch equal to
// kMiddleLine gives false, which means stem up.
bool RuleSaysDown(int32_t pitch) { return (pitch | kOwnStaff) > kMiddleLine; }

}  // namespace

// Returns null when no column could be made or the column took no note. The step is committed even
// then, and the changes made by OpenMeasure stay in it.
CStemChunk* InsertNote(CUndoTransaction& transaction, CMeasure& measure, int32_t position, const TNoteValues& values,
                       const TFollowUps& followUps) {
    transaction.Begin(kStepInsertNote);
    CStemChunk* stem = nullptr;
    OpenMeasure(transaction, measure);
    if (CVerticalEventChunk* event = NewEvent(transaction, measure, position, values.grace)) {
        stem = InsertNoteAtEvent(transaction, *event, values, followUps);
        // A column that took no note does not stay behind.
        if (stem == nullptr && !event->IsOccupied()) event->Delete(&transaction, 0);
    }
    transaction.Commit();
    return stem;
}

CStemChunk* InsertNoteAtEvent(CUndoTransaction& transaction, CVerticalEventChunk& event, const TNoteValues& values,
                              const TFollowUps& followUps) {
    // Tested before Begin, so a column with no free voice opens no step of its own.
    const int32_t slot = event.FirstFreeVoice();
    if (slot < 0) return nullptr;
    // The two flip requests cancel out: with both set, the stem follows the pitch rule; with just
    // one, it goes the other way.
    const bool flip = values.flip != followUps.stemFlipped;
    transaction.Begin(kStepInsertNoteInEvent);
    auto* stem = dynamic_cast<CStemChunk*>(CStemChunk::InsertInVoice(&transaction, &event, slot, values.duration));
    if (stem == nullptr) {
        transaction.Commit();
        return nullptr;
    }
    if (values.hidden) stem->HideUndoable(&transaction, true);
    // The default follow-ups leave the caller's to the end of this function, after the voices and
    // beams are settled.
    AddNotehead(transaction, *stem, values.pitch, values.headType, TFollowUps{});
    if (values.dots != 0) stem->SetDotsUndoable(&transaction, values.dots, false);
    const bool down = RuleSaysDown(values.pitch) != flip;
    if (event.IsGrace()) {
        // The height carries the direction in its sign. A grace stem gets half length: 1792
        // becomes 896 for up and -896 for down.
        const int32_t half = stem->GetSignedStemLength() / 2;
        stem->SetHeight(&transaction, down ? -half : half);
    } else if (stem->GetStemDirection() != down) {
        stem->FlipStemUndoable(&transaction, true);
    }
    // The home voice encodes the direction as well: a stem in voice 1 gets 1 when down and 5 when
    // up. It is set before ArrangeVoices so that the arranging can use it.
    stem->SetHomeVoiceUndoable(&transaction, stem->GetVoice() + (down ? 0 : 4));
    CMeasure* measure = event.GetMeasure();
    ArrangeVoices(transaction, measure);
    // Must follow ArrangeVoices, because the beam search reads the stem's voice and looks in the
    // same voice slot of the neighbouring columns.
    ApplyBeamTool(transaction, *stem, values.beam);
    FollowUp(transaction, measure, followUps, true);
    transaction.Commit();
    return stem;
}

// Works like InsertNote, but the column is never a grace column and the voice is fixed by
// secondVoice instead of being the first free one.
CTabulatureNoteChunk* InsertTabNote(CUndoTransaction& transaction, CMeasure& measure, int32_t position,
                                    int32_t duration, int32_t pitch, int32_t dots, bool secondVoice,
                                    const TFollowUps& followUps) {
    transaction.Begin(kStepInsertNote);
    CTabulatureNoteChunk* note = nullptr;
    OpenMeasure(transaction, measure);
    if (CVerticalEventChunk* event = NewEvent(transaction, measure, position, false)) {
        note = InsertTabNoteAtEvent(transaction, *event, duration, pitch, dots, secondVoice, followUps);
        if (note == nullptr && !event->IsOccupied()) event->Delete(&transaction, 0);
    }
    transaction.Commit();
    return note;
}

CTabulatureNoteChunk* InsertTabNoteAtEvent(CUndoTransaction& transaction, CVerticalEventChunk& event,
                                           int32_t duration, int32_t pitch, int32_t dots, bool secondVoice,
                                           const TFollowUps& followUps) {
    const int32_t slot = secondVoice ? 1 : 0;
    transaction.Begin(kStepInsertNoteInEvent);
    // Standard notation in the voice gives way to the tablature stem.
    if (CDurationChunk* occupant = event.GetVoiceSlot(slot);
        occupant != nullptr && occupant->GetTag() != CTabulatureStemChunk::kTag && occupant->GetTag() != CRestChunk::kTag) {
        occupant->Delete(&transaction, 0);
    }
    auto* stem = dynamic_cast<CTabulatureStemChunk*>(CTabulatureStemChunk::InsertInVoice(&transaction, &event, slot, duration));
    if (stem == nullptr) {
        transaction.Commit();
        return nullptr;
    }
    CTabulatureNoteChunk* note = nullptr;
    const CMeasure* home = event.GetMeasure();
    const int32_t bottom = home != nullptr ? home->GetParam(CMeasure::kParamBottomLine) : 0x8000;
    // Strings are two line units apart, counted from the bottom line. Low words 0x8006 and 0x8000
    // differ by 6, which gives string 3; a pitch below the bottom line gives string 0.
    const int32_t string = std::max(0, static_cast<int16_t>((pitch & 0xFFFF) - (bottom & 0xFFFF)) / 2);
    // A string holds one note per stem. A note already there is kept with its own pitch and
    // returned, while the dots below still apply to the stem.
    if (CTabulatureNoteChunk* there = stem->FindNoteOnString(string)) {
        note = there;
    } else {
        transaction.Begin(kStepAddNotehead);
        note = CTabulatureNoteChunk::InsertAtLine(&transaction, stem, pitch);
        transaction.Commit();
    }
    if (dots != 0) stem->SetDotsUndoable(&transaction, dots, false);
    CMeasure* measure = event.GetMeasure();
    ArrangeVoices(transaction, measure);
    FollowUp(transaction, measure, followUps, true);
    transaction.Commit();
    return note;
}

void AddNoteToStem(CUndoTransaction& transaction, CStemChunk& stem, const TNoteValues& values,
                   const TFollowUps& followUps) {
    // A flip request replaces the edit: the other values are ignored, and neither voices nor
    // follow-ups are run.
    if (values.flip) {
        transaction.Begin(kStepFlipStems);
        stem.FlipStemUndoable(&transaction, false);
        transaction.Commit();
        return;
    }
    CMeasure* measure = stem.GetMeasure();
    // The staff bits are added here so that FindNoteByPitch gets the same form AddNotehead stores.
    // AddNotehead adds them again, which changes nothing.
    const int32_t pitch = values.pitch | kOwnStaff;
    // A head is added only for the same duration and a pitch the chord does not have yet. Anything
    // else changes the whole chord and adds no head, so choosing an existing pitch again still
    // applies new dots or visibility. Each branch opens its own step, and the Commit at the end
    // closes either.
    if (values.duration == stem.GetDurationCode() && stem.FindNoteByPitch(pitch) == nullptr) {
        transaction.Begin(kStepAddNotehead);
        AddNotehead(transaction, stem, pitch, values.headType, TFollowUps{});
    } else {
        transaction.Begin(kStepChangeNote);
        // Kept from before the change, since the height and direction below depend on whether the
        // chord had a stem.
        const int32_t oldCode = stem.GetDurationCode();
        stem.SetDurationCodeUndoable(&transaction, values.duration);
        stem.HideUndoable(&transaction, values.hidden);
        stem.SetDotsUndoable(&transaction, values.dots, false);
        // From code 2 to 4 the height becomes 1792, and from 2 to 1 it becomes 0. A chord whose
        // old code is above 2 keeps its height.
        if (oldCode <= kLastStemless) stem.SetHeight(&transaction, values.duration <= kLastStemless ? 0 : kDefaultStemHeight);
        if (stem.IsBeamed()) {
            // The stems before it keep one beam, those after it another.
            CBeamChunkData* beam = stem.GetBeam();
            // Copied before the beam is deleted, because both remaining groups are built from it.
            const std::vector<CDurationChunk*> members = beam->GetStems();
            const auto at = std::find(members.begin(), members.end(), &stem);
            const std::vector<CDurationChunk*> before(members.begin(), at);
            // With stems A, B, C, D and C as the changed one, the groups are A, B and D. The
            // changed stem is left out of both, and either group may be empty.
            const std::vector<CDurationChunk*> after(at == members.end() ? at : at + 1, members.end());
            beam->Delete(&transaction, 0);
            if (measure != nullptr) {
                measure->CreateBeam(&transaction, before);
                measure->CreateBeam(&transaction, after);
            }
        }
        // Only a chord that had no stem takes its direction from the pitch; one that had a stem
        // keeps its own.
        if (oldCode <= kLastStemless && stem.GetStemDirection() != RuleSaysDown(pitch))
            stem.FlipStemUndoable(&transaction, true);
        ArrangeVoices(transaction, measure);
        // By now the stem has left its old beam, so the tool can place it in a new one.
        ApplyBeamTool(transaction, stem, values.beam);
    }
    FollowUp(transaction, measure, followUps, true);
    transaction.Commit();
}

CNoteChunk* AddNotehead(CUndoTransaction& transaction, CStemChunk& stem, int32_t pitch, int32_t headType,
                        const TFollowUps& followUps) {
    transaction.Begin(kStepAddNotehead);
    CNoteChunk* note = CNoteChunk::InsertOnStem(&transaction, &stem, pitch | kOwnStaff);
    if (note != nullptr) {
        SetHeadType(transaction, *note, headType);
        // A beam depends on the outer heads of its stems, so a head inserted between the first and
        // the last leaves it as it is.
        if (stem.IsBeamed() && (note == stem.GetFirstNote() || note == stem.GetLastNote()))
            stem.GetBeam()->FitToStems(&transaction);
    }
    // A head does not change the rhythm, so no automatic beaming is asked for.
    FollowUp(transaction, stem.GetMeasure(), followUps, false);
    transaction.Commit();
    return note;
}

// Same frame as InsertNote: the measure is opened first, and a column that took no rest and holds
// nothing else is removed.
CDurationChunk* InsertRest(CUndoTransaction& transaction, CMeasure& measure, int32_t position, int32_t duration,
                           int32_t pitch, int32_t dots, bool hidden, const TFollowUps& followUps) {
    transaction.Begin(kStepInsertRest);
    CDurationChunk* rest = nullptr;
    OpenMeasure(transaction, measure);
    if (CVerticalEventChunk* event = NewEvent(transaction, measure, position, false)) {
        rest = InsertRestAtEvent(transaction, *event, duration, pitch, dots, hidden, followUps);
        if (rest == nullptr && !event->IsOccupied()) event->Delete(&transaction, 0);
    }
    transaction.Commit();
    return rest;
}

CDurationChunk* InsertRestAtEvent(CUndoTransaction& transaction, CVerticalEventChunk& event, int32_t duration,
                                  int32_t pitch, int32_t dots, bool hidden, const TFollowUps& followUps) {
    const int32_t slot = event.FirstFreeVoice();
    // As for notes, a full column returns before any step is opened here.
    if (slot < 0) return nullptr;
    transaction.Begin(kStepInsertRestInEvent);
    CDurationChunk* rest = CRestChunk::InsertInVoice(&transaction, &event, slot, duration);
    if (rest != nullptr) {
        if (dots != 0) rest->SetDotsUndoable(&transaction, dots, false);
        if (hidden) rest->HideUndoable(&transaction, true);
        // A lone rest keeps its default place; beside other voices it stands where it was put.
        if (event.CountVoices() > 1) {
            if (auto* restChunk = dynamic_cast<CRestChunk*>(rest)) restChunk->SetBasePitchUndoable(&transaction, pitch | kOwnStaff);
        }
        CMeasure* measure = event.GetMeasure();
        ArrangeVoices(transaction, measure);
        FollowUp(transaction, measure, followUps, true);
    }
    // Also reached when the insertion failed, so the step is closed on either path.
    transaction.Commit();
    return rest;
}

// Sets duration, dots and visibility together, so a caller changing one must pass the current
// values of the others. The vertical place of the rest is not touched.
void ChangeRest(CUndoTransaction& transaction, CDurationChunk& rest, int32_t duration, int32_t dots, bool hidden,
                const TFollowUps& followUps) {
    transaction.Begin(kStepChangeRest);
    rest.SetDurationCodeUndoable(&transaction, duration);
    rest.SetDotsUndoable(&transaction, dots, false);
    rest.HideUndoable(&transaction, hidden);
    CMeasure* measure = rest.GetMeasure();
    ArrangeVoices(transaction, measure);
    FollowUp(transaction, measure, followUps, true);
    transaction.Commit();
}

void DeleteRhythmic(CUndoTransaction& transaction, CDurationChunk& chunk, const TFollowUps& followUps) {
    // Kind, measure and column are read before the deletion, since the chunk may not be used after
    // it.
    const bool rest = chunk.GetTag() == CRestChunk::kTag;
    CMeasure* measure = chunk.GetMeasure();
    CVerticalEventChunk* event = chunk.GetVerticalEvent();
    transaction.Begin(rest ? kStepRemoveRest : kStepRemoveNote);
    chunk.Delete(&transaction, 0);
    // The column goes only when its last occupant is gone; with other voices in it, it stays.
    if (event != nullptr && !event->IsOccupied()) event->Delete(&transaction, 0);
    ArrangeVoices(transaction, measure);
    FollowUp(transaction, measure, followUps, true);
    transaction.Commit();
}

void DeleteNotehead(CUndoTransaction& transaction, CNoteChunk& note, const TFollowUps& followUps) {
    CDurationChunk* stem = note.GetStem();
    // Read early because the stem may be deleted below, while the follow-ups still need the
    // measure.
    CMeasure* measure = stem != nullptr ? stem->GetMeasure() : nullptr;
    transaction.Begin(kStepRemoveNotehead);
    note.Delete(&transaction, 0);
    // A stem without heads does not stay: it is deleted, along with its column if that becomes
    // empty. The nested call gets default follow-ups, because the caller's run just after.
    if (stem != nullptr && stem->GetFirstNote() == nullptr) DeleteRhythmic(transaction, *stem, TFollowUps{});
    FollowUp(transaction, measure, followUps, false);
    transaction.Commit();
}

void AddDots(CUndoTransaction& transaction, CDurationChunk& chunk, int32_t count, const TFollowUps& followUps) {
    transaction.Begin(kStepChangeDots);
    // The count is relative and may be negative: 5 dots plus 3 gives 6, and 1 dot minus 2 gives 0.
    chunk.SetDotsUndoable(&transaction, std::clamp(chunk.GetDots() + count, 0, kMaxDots), false);
    FollowUp(transaction, chunk.GetMeasure(), followUps, true);
    transaction.Commit();
}

void InsertAccidental(CUndoTransaction& transaction, CNoteChunk& note, uint8_t code, const TFollowUps& followUps) {
    transaction.Begin(kStepInsertAccidental);
    note.SetAccidentalUndoable(&transaction, code);
    CDurationChunk* stem = note.GetStem();
    // A head without a stem still gets its accidental; it just has no measure to run follow-ups
    // on.
    FollowUp(transaction, stem != nullptr ? stem->GetMeasure() : nullptr, followUps, false);
    transaction.Commit();
}

// Opens no step and runs no follow-ups, so the caller has to do both. The result tells whether
// anything selected was found.
bool ShiftSelectedNotes(CUndoTransaction& transaction, CMeasure& measure, int32_t steps) {
    bool moved = false;
    std::vector<CVerticalEventChunk*> events;
    measure.CollectVerticalEvents(events);
    for (CVerticalEventChunk* event : events) {
        for (int32_t v = 0; v < CVerticalEventChunk::kVoices; ++v) {
            CDurationChunk* voice = event->GetVoiceSlot(v);
            if (voice == nullptr) continue;
            if (voice->GetTag() == CRestChunk::kTag) {
                // A rest has no heads, so its own selection alone decides.
                if (voice->IsPreselected()) {
                    voice->ShiftVerticallyUndoable(&transaction, steps, 0);
                    moved = true;
                }
                continue;
            }
            std::vector<CNoteChunk*> heads;
            voice->CollectNotes(heads);
            for (CNoteChunk* head : heads) {
                // A selected stem moves all its heads; otherwise only the heads selected
                // themselves move.
                if (!voice->IsPreselected() && !head->IsPreselected()) continue;
                const int32_t word = head->GetPitch();
                // Only the low 16 bits hold the line. Word 0x18005 moved by 2 becomes 0x18007,
                // with the upper bits kept. Without the clamp, 0xFFFF plus 1 would spill into
                // those bits, and a negative line would overwrite them.
                const int32_t line = std::clamp((word & 0xFFFF) + steps, 0, 0xFFFF);
                head->SetPitchUndoable(&transaction, (word & ~0xFFFF) | line, false);
                // Set even when the clamp left the line where it was.
                moved = true;
            }
        }
    }
    return moved;
}

}  // namespace SymbolEdits
