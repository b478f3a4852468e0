// Copying a staff into another staff, its track name event and its deletion.
#include <memory>
#include <vector>

#include "edit/ObjectIdCounter.h"
#include "edit/UndoTransaction.h"
#include "score/containers/CopyOptions.h"
#include "score/containers/Measure.h"
#include "score/containers/PasteAssociationsMap.h"
#include "platform/core/JobProgress.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/ops/OpStaff.h"
#include "score/ops/StepNames.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/events/MetaEvChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/symbols/spanners/LongChunkData.h"

namespace {

// The source column's width and its parameters 0, 3, 1 and 2 go onto the target column.
void TakeWidthAndParams(CSystem* target, const CSystem& source, CUndoTransaction* transaction) {
    target->Resize(transaction, source.GetNominalWidth());
    for (int32_t index : {0, 3, 1, 2}) target->ChangeParam(transaction, index, source.GetParam(index));
}

// A target column at the index, made from the source column.
CSystem* MakeColumn(CSystemManager* manager, int32_t index, CUndoTransaction* transaction, const CSystem& source) {
    // When the manager has no columns yet, the first is inserted raw, without the transaction and
    // at 0 whatever index was asked for. Later ones are created through the transaction at the
    // index.
    CSystem* column = manager->GetSystemCount() == 0
                          ? manager->InsertSystemRaw(0, source.GetNominalWidth(), 1)
                          : manager->CreateSystem(transaction, index, true);
    if (column != nullptr) TakeWidthAndParams(column, source, transaction);
    return column;
}

}  // namespace

// Copies from this staff into target: source column i lands in column startColumn + i, and missing
// columns are made on the way. Measures come first, then spanners, voice instruments and the
// staff's settings. spannersOnly leaves out the measures and the settings, but the voice
// instruments are still copied.
void CStaff::CopyFrom(CStaff* target, CUndoTransaction* transaction, CPasteAssociationsMap* map,
                      const TCopyOptions* options, IProgressJob* job, int32_t startColumn, int32_t positionShift,
                      bool spannersOnly) {
    if (target == nullptr || target->GetSystemManager() == nullptr) return;
    CSystemManager* manager = target->GetSystemManager();
    const CMeasure* first = GetMeasure(0);
    const CSystem* firstSource = first != nullptr ? first->GetSystem() : nullptr;
    // Done ahead of the measure loop, so that the start column is there for the barline copied
    // below and also when only spanners are wanted.
    if (target->GetMeasure(startColumn) == nullptr && firstSource != nullptr) {
        MakeColumn(manager, startColumn, transaction, *firstSource);
    }

    if (!spannersOnly) {
        CSystem* startColumnOfTarget = manager->GetSystem(startColumn);
        // The barline answered for true is copied once, for the start column; the one for false is
        // copied for every column in the loop.
        if (firstSource != nullptr && startColumnOfTarget != nullptr && firstSource->GetBarline(true) != nullptr &&
            startColumnOfTarget->GetBarline(true) != nullptr) {
            firstSource->GetBarline(true)->CopyTo(startColumnOfTarget->GetBarline(true), transaction);
        }
        // Existing columns take the source's width and all four parameters only in a whole copy
        // that asks for it. Otherwise they keep their width and get just parameter 0, further
        // down.
        const bool refresh = options != nullptr && options->wholeCopy && options->refreshWidths;
        if (job != nullptr) job->OpenRange(GetMeasureCount());
        int32_t h = startColumn;
        // Loops over a copy of the list: if both staves belong to the same manager, making a
        // column may change this staff's measures too.
        for (CMeasure* measure : std::vector<CMeasure*>(m_measures)) {
            CSystem* source = measure != nullptr ? measure->GetSystem() : nullptr;
            if (source != nullptr) {
                CSystem* column = manager->GetSystem(h);
                // A column of width 0 counts as missing.
                if (column == nullptr || column->GetNominalWidth() == 0) {
                    column = MakeColumn(manager, h, transaction, *source);
                } else if (refresh) {
                    TakeWidthAndParams(column, *source, transaction);
                }
                if (column != nullptr) {
                    // The target measure is fetched only now, since it may have come into being
                    // with the column just made.
                    measure->CopyInto(target->GetMeasure(h), transaction, map, options, 0);
                    if (source->StartsTimeSignature()) source->GetTimeSignature()->PasteCopy(column, transaction, map);
                    column->ChangeParam(transaction, 0, source->GetParam(0));
                    if (source->GetBarline(false) != nullptr && column->GetBarline(false) != nullptr) {
                        source->GetBarline(false)->CopyTo(column->GetBarline(false), transaction);
                    }
                }
            }
            // Counts null slots as well, so that later measures keep their distance: with
            // startColumn 4, source column 2 lands in 6 even if column 1 is null.
            ++h;
            if (job != nullptr) job->Step();
        }
        if (job != nullptr) job->CloseRange();
    }

    // The copies join the target's list: walk the source's list as it was.
    std::vector<CLongChunkData*> spanners;
    for (const auto& data : m_longChunks) spanners.push_back(data.get());
    // Follows the measures, so the spanners are given the map with whatever CopyInto recorded in
    // it.
    for (CLongChunkData* data : spanners) data->PasteCopy(target, transaction, map, startColumn, positionShift);

    for (int32_t voice = 0; voice < kVoiceCount; ++voice) {
        // Starts from the target's own instrument and replaces five fields, so that any other
        // field keeps the target's value.
        TVoiceInstrument instrument = target->GetVoiceInstrument(voice);
        const TVoiceInstrument& from = m_voices[voice];
        instrument.program = from.program;
        instrument.channel = from.channel;
        instrument.device = from.device;
        instrument.transposition = from.transposition;
        instrument.nativeSound = from.nativeSound;
        target->SetVoiceInstrument(voice, instrument);
    }

    if (!spannersOnly) {
        target->ChangeBracketing(transaction, m_bracketing);
        target->ApplyTemplate(transaction, m_instrumentIndex);
        // Set after the template, so the source's name stands even if applying the template
        // touches it.
        target->ChangeNameAndAbbreviation(transaction, GetName(), GetAbbreviation());
    }
    // Recorded under the source's id in both modes, once the copy is complete.
    if (map != nullptr) map->Record(GetId(), target);
}

CMetaEvChunk* CStaff::FindTrackNameEvent() const {
    for (CMeasure* measure : m_measures) {
        if (measure == nullptr) continue;
        for (CMeasureChunk* chunk : measure->GetChunks()) {
            // The tag must match before the static_cast, which checks nothing itself. The first
            // match in column and chunk order is the answer.
            if (chunk->GetTag() != CMetaEvChunk::kTag) continue;
            auto* event = static_cast<CMetaEvChunk*>(chunk);
            if (event->GetRecord().kind == CMetaEvChunk::kTrackName) return event;
        }
    }
    return nullptr;
}

// Brings the event in line with the staff's name: an ossia loses it, another staff has it changed
// or inserted. Nothing happens without a MIDI partner. With a null transaction the same changes
// are made directly.
void CStaff::SyncTrackNameEvent(CUndoTransaction* transaction) {
    if (GetMidiPartner() == nullptr) return;
    CMetaEvChunk* event = FindTrackNameEvent();
    if (IsOssia()) {
        if (event == nullptr) return;
        if (transaction != nullptr) {
            event->Delete(transaction, 0);
        } else if (CMeasure* measure = event->GetMeasure()) {
            // TakeChunk hands over ownership of the event, and reset destroys it at once.
            measure->TakeChunk(event, nullptr).reset();
        }
        return;
    }
    const std::string name = GetName();
    if (event != nullptr) {
        // An equal text ends the call here, so repeated calls add nothing to the undo step.
        if (event->GetText() == name) return;
        if (transaction != nullptr) {
            event->SetTextUndoable(transaction, name);
        } else {
            event->SetText(name);
        }
        return;
    }
    CMeasure* first = GetMeasure(0);
    if (first == nullptr) return;
    // A new event needs an id from the transaction or the staff's counter; if there is neither,
    // none is inserted.
    uint32_t id = 0;
    if (transaction != nullptr) {
        id = static_cast<uint32_t>(transaction->NextObjectId());
    } else if (GetIdCounter() != nullptr) {
        id = static_cast<uint32_t>(GetIdCounter()->Next());
    } else {
        return;
    }
    CMetaEvChunk::InsertTextInMeasure(transaction, first, id, CMetaEvChunk::kTrackName, 0, name);
}

// Adds an operation for each setting with the value a newly built staff has, so the defaults come
// from the constructor and aren't repeated here. Without a recording transaction nothing is added.
void CStaff::RecordSettingsForRemoval(CUndoTransaction* transaction) {
    if (transaction == nullptr || !transaction->IsRecording()) return;
    const CStaff fresh(0);
    transaction->Add(std::make_unique<COpStaffNameAbbr>(this, fresh.GetRawName(), fresh.GetRawAbbreviation()));
    transaction->Add(std::make_unique<COpStaffBracketing>(this, fresh.GetBracketing()));
    transaction->Add(std::make_unique<COpStaffTemplate>(this, fresh.GetInstrumentIndex()));
    transaction->Add(std::make_unique<COpStaffDrumSet>(this, fresh.GetDrumKits()));
    for (int32_t voice = 0; voice < kVoiceCount; ++voice) {
        transaction->Add(std::make_unique<COpStaffVoiceInstr>(this, voice, fresh.GetVoiceProgram(voice)));
    }
}

// One step takes the staff with its ossias, spanners and measures. Without a transaction or a
// manager, it returns before the step is opened.
TDeletion CStaff::Delete(CUndoTransaction* transaction) {
    if (transaction == nullptr || m_pManager == nullptr) return false;
    transaction->Begin(kStepDeleteStaff);
    if (!IsOssia()) {
        // The neighbour is fetched anew each round, because removing one ossia brings the next
        // staff alongside. A failed deletion must end the loop, or it would meet the same staff
        // again and again. An ossia being deleted takes no neighbours with it.
        for (CStaff* above = GetPreviousStaff(); above != nullptr && above->GetOssiaPosition() == 1;
             above = GetPreviousStaff()) {
            if (!above->Delete(transaction)) break;
        }
        for (CStaff* below = GetNextStaff(); below != nullptr && below->GetOssiaPosition() == 2;
             below = GetNextStaff()) {
            if (!below->Delete(transaction)) break;
        }
    }
    DeleteAllLongChunks(transaction);
    // Going from the end keeps the indices still to come valid when a slot disappears. The size is
    // checked again in case one deletion removes more than one slot.
    for (size_t i = m_measures.size(); i-- > 0;) {
        if (i < m_measures.size() && m_measures[i] != nullptr) m_measures[i]->Delete(transaction);
    }
    // Has to come before the operation that removes the staff, while it is still in place.
    RecordSettingsForRemoval(transaction);
    TDeletion removed = RecordOrDelete<COpStaffDel>(transaction, this);
    transaction->Commit();
    return removed;
}
