// A part as a whole: its skeleton, its deletion through undo and its insertion into the score.
#include <algorithm>
#include <memory>
#include <vector>

#include "edit/UndoTransaction.h"
#include "score/containers/DrumKitMaps.h"
#include "score/containers/Measure.h"
#include "score/containers/MidiPartners.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/ops/OpBarline.h"
#include "score/ops/OpMeasure.h"
#include "score/ops/OpPart.h"
#include "score/ops/OpStaff.h"
#include "score/ops/OpSystem.h"
#include "score/ops/StepNames.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/spanners/LongChunkData.h"
#include "score/tables/DrumStyleList.h"

namespace {

// The spanners of a staff go through their own deletion, the last first, so that undo, which
// appends each again, gives back the staff's list in its order.
void DeleteSpanners(CUndoTransaction* transaction, CStaff* staff) {
    // The pointers are copied first because every deletion can change the staff's own list while
    // the loop runs.
    std::vector<CLongChunkData*> spanners;
    for (const auto& data : staff->GetLongChunks()) spanners.push_back(data.get());
    for (auto it = spanners.rbegin(); it != spanners.rend(); ++it) {
        CLongChunkData* data = *it;
        if (staff->FindChunkById(data->GetId()) == data) data->Delete(transaction, 0);
    }
}

}  // namespace

// ---- CPart

void CPart::InitStructure(const TPartSkeleton& ids) {
    // All objects take the ids handed in instead of fresh ones, so a part built from a record of
    // GetSkeletonIds answers to the same ids as before. Staff and column come first, since the
    // measure is placed where the two cross.
    CSystemManager* manager = m_pManager.get();
    if (manager == nullptr) return;
    CStaff* staff = manager->InsertStaffAt(ids.staff, 0, 0);
    CSystem* column = manager->InsertSystemAt(ids.column, ids.startBarline, 0, true);
    // InsertSystemAt receives just the start barline's id, so the end barline is made and attached
    // here; false names the end side, as in GetBarline.
    manager->AdoptBarline(std::make_unique<CBarlineChunk>(ids.endBarline, this, CBarlineChunk::kSingle))
        ->AttachToSystem(column, false);
    COpMeasureCreate::Execute(staff, column, ids.measure);
    manager->UpdateMeasureNumbers();
}

// Reads index 0 throughout, so the record describes a part of one staff and one column, which is
// what InitStructure builds and ReduceToSkeleton leaves. An id whose object is absent keeps its
// default.
TPartSkeleton CPart::GetSkeletonIds() const {
    TPartSkeleton ids;
    ids.part = GetId();
    CSystemManager* manager = m_pManager.get();
    if (manager == nullptr) return ids;
    if (CStaff* staff = manager->GetStaff(0)) ids.staff = staff->GetId();
    if (CSystem* column = manager->GetSystem(0)) {
        ids.column = column->GetId();
        if (CMeasure* measure = column->GetMeasure(0)) ids.measure = measure->GetId();
        if (CBarlineChunk* start = column->GetBarline(true)) ids.startBarline = start->GetId();
        if (CBarlineChunk* end = column->GetBarline(false)) ids.endBarline = end->GetId();
    }
    return ids;
}

bool CPart::ChangeName(CUndoTransaction* transaction, const std::string& name) {
    return RecordOrApply<COpPartName>(transaction, this, name);
}

bool CPart::ChangeParam(CUndoTransaction* transaction, int32_t index, int32_t value) {
    return RecordOrApply<COpPartParam>(transaction, this, index, value);
}

// With a transaction the contents are first taken away in recorded steps, so the final atom needs
// no more than the index and the skeleton's ids. Without one the part leaves the score directly.
bool CPart::DeleteUndoable(CUndoTransaction* transaction) {
    CScore* score = m_pScore;
    const int32_t index = score != nullptr ? score->IndexOfPart(this) : -1;
    if (index < 0) return false;
    if (transaction == nullptr) return score->DeletePart(index);
    // The early returns lie before this call, so each Begin meets its Commit.
    transaction->Begin(kStepDeletePart);
    if (transaction->IsRecording()) {
        ChangePageTemplates(transaction, m_pageTemplates);
        m_pManager->ReduceToSkeleton(transaction);
        ChangeName(transaction, "");
        // Every parameter goes back to what a new part has, so undo gives each its value.
        for (int32_t param : {3, 2, 1, 0}) ChangeParam(transaction, param, 0);
    }
    // The part is gone once the atom has applied.
    const bool result = transaction->Add(std::make_unique<COpPartDel>(index, GetSkeletonIds()));
    transaction->Commit();
    return result;
}

// ---- CSystemManager

void CSystemManager::ReduceToSkeleton(CUndoTransaction* transaction) {
    // Spanners go first, while the columns they may reach across still stand; then columns, staves
    // and finally the settings of the one measure left.
    if (transaction == nullptr) return;
    for (auto& staff : m_staves) {
        if (staff) DeleteSpanners(transaction, staff.get());
    }
    while (GetSystemCount() > 1) {
        CSystem* last = GetLastSystem();
        // The column goes with its start barline; the end barline stays for the column before.
        last->Delete(transaction);
    }
    CSystem* column = GetFirstSystem();
    while (GetStaffCount() > 1) {
        // Staves go from the highest index down: with three, staff 2 and then staff 1, leaving
        // staff 0.
        CStaff* staff = GetStaff(GetStaffCount() - 1);
        if (column != nullptr) {
            // The staff's measure is looked up by the staff count, so it must go before
            // COpStaffDel lowers that count.
            if (CMeasure* measure = column->GetMeasure(GetStaffCount() - 1)) measure->Delete(transaction);
        }
        staff->RecordSettingsForRemoval(transaction);
        transaction->Add(std::make_unique<COpStaffDel>(staff));
    }
    // Staff 0 stays in the skeleton, yet its settings are recorded as well, because the skeleton
    // carries only its id.
    if (CStaff* staff = GetStaff(0)) staff->RecordSettingsForRemoval(transaction);
    if (column == nullptr) return;
    CSystem::ResetBarline(transaction, column->GetBarline(true));
    CSystem::ResetBarline(transaction, column->GetBarline(false));
    for (int32_t index = 0; index < CSystem::kLineParamCount; ++index) column->ChangeParam(transaction, index, 0);
    column->ClearContents(transaction);
    if (CMeasure* measure = column->GetMeasure(0)) {
        // A measure can refer to a key signature that it does not own; such a one is left alone.
        if (measure->OwnsKeySignature()) measure->GetKeySignature()->Delete(transaction, 0);
        measure->SetRecogRect(transaction, TMeasureExtraRecord());
        for (int32_t index = 0; index < CMeasure::kParamCount; ++index) {
            // A newly built measure supplies the default value for each parameter.
            CMeasure fresh(0);
            measure->ChangeParam(transaction, index, fresh.GetParam(index));
        }
        measure->ClearChunks(transaction, true);
    }
}

// ---- CScore

CPart* CScore::InsertPart(int32_t index, const TPartSkeleton& ids) {
    // Ids must be unique in the score, so a part whose id is taken is refused before anything is
    // built.
    if (FindPartById(ids.part) != nullptr) return nullptr;
    auto part = std::make_unique<CPart>(ids.part);
    part->InitEmpty(this);
    part->InitStructure(ids);
    CPart* raw = part.get();
    // With three parts, index 9 becomes 3 and appends, and -1 becomes 0.
    index = std::clamp<int32_t>(index, 0, GetPartCount());
    m_parts.insert(m_parts.begin() + index, std::move(part));
    RenumberParts();
    // The MIDI side hears of the part last, when it is in the list and the parts are renumbered.
    if (IMidiScorePartner* midi = GetMidi(); midi != nullptr && raw->GetMidiPartner() != nullptr) {
        midi->InsertPart(*raw->GetMidiPartner());
    }
    return raw;
}

void CScore::SetAutoDrums(const CDrumStyleList& styles, CPart* part) {
    m_drumStyles = styles;
    m_pAutoDrumPart = part;
    // The id is kept beside the pointer, with 0 standing for no part.
    m_autoDrumPartId = part != nullptr ? part->GetId() : 0;
    RefreshMidiPartner();
}

bool CScore::DeletePart(int32_t index) { return TakePartAt(index) != nullptr; }
