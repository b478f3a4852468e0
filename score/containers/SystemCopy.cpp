// Copying a column into a part, and the column's width reset.
#include <unordered_set>
#include <vector>

#include "edit/UndoTransaction.h"
#include "score/containers/CopyOptions.h"
#include "score/containers/Measure.h"
#include "score/containers/PasteAssociationsMap.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/ops/OpSystem.h"
#include "score/stream/ObjectList.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"

namespace {

constexpr int32_t kParamStaffMargin = 0;
constexpr int32_t kParamLeftIndent = 1;
constexpr int32_t kParamRightIndent = 2;
constexpr int32_t kParamNameOffset = 3;

// Guards both the index into the template tables and the values read out of them; with
// kTemplateCount entries the last index that passes is kTemplateCount - 1.
bool InTables(int32_t index) { return index >= 0 && index < TCopyOptions::kTemplateCount; }

// The template the target staff must have; an index outside the tables, or a map entry outside
// them, leaves the source's own.
int32_t MappedTemplate(const int32_t* templateMap, int32_t index) {
    // The index is checked before it is used as a subscript, and a missing map means no mapping.
    // With an entry 3 -> 7 and 7 inside the tables, 3 gives 7; with an entry 3 -> -1 the answer
    // stays 3.
    if (!InTables(index) || templateMap == nullptr) return index;
    return InTables(templateMap[index]) ? templateMap[index] : index;
}

// A new target column at the index with the source column's width.
CSystem* MakeTargetColumn(CSystemManager* target, int32_t index, CUndoTransaction* transaction, bool barlineAtStart,
                          const CSystem& source) {
    // CreateSystem may answer null, so the resize is guarded and the null goes on to CopyFrom,
    // which gives up. The nominal width is taken, not the laid-out one, so that stretching of the
    // source line isn't copied along.
    CSystem* column = target->CreateSystem(transaction, index, barlineAtStart);
    if (column != nullptr) column->Resize(transaction, source.GetNominalWidth());
    return column;
}

// The signature the target column has in force when this or an earlier column starts one.
bool HasSignatureAtOrBefore(const CSystem* column) {
    // The walk starts at the column itself and runs back to the start of the part, so a signature
    // that begins right here counts as well.
    for (const CSystem* c = column; c != nullptr; c = c->GetPreviousSystem()) {
        if (c->StartsTimeSignature()) return true;
    }
    return false;
}

}  // namespace

bool CSystem::RestoreWidth(CUndoTransaction* transaction) {
    // The nominal width serves as the new width, which undoes what layout or scaling did to the
    // laid-out one.
    return RecordOrApply<COpSystemResize>(transaction, this, m_nominalWidth);
}

CSystem* CSystem::CopyFrom(CSystemManager* target, int32_t& columnIndex, CUndoTransaction* transaction,
                           CPasteAssociationsMap* map, TCopyOptions& options) {
    if (target == nullptr) return nullptr;
    // The counters say how many staves of each template this one column has used. Left over from
    // the column copied before, they would make the first staff look for a second or third match
    // and add staves that aren't needed.
    options.templateCounters.fill(0);
    options.outsideCounters.clear();
    CSystem* column = nullptr;
    if (options.insertColumns) {
        column = MakeTargetColumn(target, columnIndex, transaction, options.startBarlineOnly, *this);
    } else {
        column = target->GetSystem(columnIndex);
        // Without insertion an existing column is written into; one is made when the part has none
        // at this index, as when the paste runs past its end.
        if (column == nullptr) column = MakeTargetColumn(target, columnIndex, transaction, true, *this);
    }
    // The index moves on before the null check, so a caller copying several columns gets past this
    // position even when no column could be made.
    ++columnIndex;
    if (column == nullptr) return nullptr;

    // Walks a copy of the list: when the target is this column's own part, a staff added by
    // FindOrCreateTargetMeasure gives this column a measure too, and the list would change under
    // the loop.
    for (CMeasure* measure : std::vector<CMeasure*>(m_measures)) {
        if (measure == nullptr || measure->GetStaff() == nullptr) continue;
        // A whole copy takes hidden measures regardless of includeHidden; otherwise they are left
        // out, and they don't use up a target staff either, since the counters aren't touched.
        if (!options.wholeCopy && !options.includeHidden && !measure->IsVisible()) continue;
        CMeasure* into = column->FindOrCreateTargetMeasure(measure->GetStaff(), transaction,
                                                           options.templateMap.data(),
                                                           options.templateCounters.data(),
                                                           &options.outsideCounters);
        if (into == nullptr) continue;
        // Emptying comes before the paste, or it would clear what was just copied in.
        if (options.emptyTargets) into->ClearChunks(transaction, false);
        measure->CopyInto(into, transaction, map, &options, 0);
    }

    if (options.wholeCopy || (options.insertColumns && options.insertWithSignature)) {
        if (StartsTimeSignature()) {
            // The signature is shared by the columns it rules, so it is copied when this column is
            // the one that starts it, not when it merely stands under it.
            m_timeSignature->PasteCopy(column, transaction, map);
        } else if (!HasSignatureAtOrBefore(column)) {
            // The first signature after the target moves to it, so that the target has one in force.
            for (CSystem* next = column->GetNextSystem(); next != nullptr; next = next->GetNextSystem()) {
                // The copy is pasted before the original is deleted, because it is read from it.
                // The walk ends there, so signatures further on stay where they are.
                if (!next->StartsTimeSignature()) continue;
                CTimeSignatureChunk* signature = next->GetTimeSignature();
                signature->PasteCopy(column, transaction, map);
                signature->Delete(transaction, 0);
                break;
            }
        }
        column->ChangeParam(transaction, kParamStaffMargin, GetParam(kParamStaffMargin));
        column->ChangeParam(transaction, kParamNameOffset, GetParam(kParamNameOffset));
    }
    // A whole copy takes the source's line indents; an inserted column those of its neighbours, so
    // that it fits the line it joins.
    const CSystem* indents = nullptr;
    if (options.wholeCopy) {
        indents = this;
    } else if (options.insertColumns) {
        // The following column is preferred and the preceding one is used at the end of the part.
        // When the new column stands alone there is no neighbour, and it keeps the indents it was
        // made with.
        indents = column->GetNextSystem() != nullptr ? column->GetNextSystem() : column->GetPreviousSystem();
    }
    if (indents != nullptr) {
        column->ChangeParam(transaction, kParamLeftIndent, indents->GetParam(kParamLeftIndent));
        column->ChangeParam(transaction, kParamRightIndent, indents->GetParam(kParamRightIndent));
    }

    if (!options.wholeCopy) {
        // The same side is read and written: the start barlines when startBarlineOnly is set, else
        // the end barlines. The values are copied onto the target's own barline, so the two
        // columns don't come to share one.
        const bool startSide = options.startBarlineOnly;
        CBarlineChunk* from = GetBarline(startSide);
        CBarlineChunk* onto = column->GetBarline(startSide);
        if (from != nullptr && onto != nullptr) from->CopyTo(onto, transaction);
    }
    // This comes last, since the rest is set over the pasted music. Equal counts skip it and leave
    // the music alone.
    if (column->GetMultiRestCount() != m_multiRestCount) {
        // The rest clears the column's music; what of it was pasted leaves the map with it.
        std::unordered_set<const CScoreObject*> gone;
        if (map != nullptr) {
            // What is in the column before and not after is what the rest removed. With A, B and C
            // before and B after, A and C are taken out of the map, which would otherwise keep
            // pointers to objects no longer in the column.
            TObjectList before;
            column->CollectInto(before);
            for (size_t i = 0; i < before.GetCount(); ++i) gone.insert(before.GetAt(i));
        }
        column->SetMultiRest(transaction, m_multiRestCount);
        if (map != nullptr) {
            TObjectList after;
            column->CollectInto(after);
            for (size_t i = 0; i < after.GetCount(); ++i) gone.erase(after.GetAt(i));
            map->RemoveObjects(gone);
        }
    }
    return column;
}

CMeasure* CSystem::FindOrCreateTargetMeasure(const CStaff* source, CUndoTransaction* transaction,
                                             const int32_t* templateMap, int32_t* templateCounters,
                                             std::map<int32_t, int32_t>* outsideCounters) {
    if (source == nullptr) return nullptr;
    // From here on the mapped template counts, so two source staves mapped to one template share a
    // counter and land on different target staves.
    const int32_t wanted = MappedTemplate(templateMap, source->GetInstrumentIndex());
    int32_t unused = 0;
    // Without a table for the template the count falls back to this local 0, so each such call
    // takes the first matching staff.
    int32_t* counter = &unused;
    if (InTables(wanted)) {
        if (templateCounters != nullptr) counter = &templateCounters[wanted];
    } else if (outsideCounters != nullptr) {
        counter = &(*outsideCounters)[wanted];
    }
    int32_t n = *counter;
    // Matching staves are passed over until n reaches 0. With templates 2, 5, 5 and a counter of 1
    // for template 5, the first 5 lowers n to 0, the second is answered and the counter becomes 2.
    for (CMeasure* measure : m_measures) {
        const CStaff* staff = measure != nullptr ? measure->GetStaff() : nullptr;
        if (staff == nullptr || staff->GetInstrumentIndex() != wanted) continue;
        if (n-- == 0) {
            ++*counter;
            return measure;
        }
    }
    CStaff* staff = InsertStaffMeasures(transaction, source, wanted);
    if (staff == nullptr) return nullptr;
    // The new staff counts as used, so the next source staff of this template doesn't get it
    // again. Its measure is found by the staff's index, as the slots follow staff order.
    ++*counter;
    return GetMeasure(staff->GetIndex());
}

CStaff* CSystem::InsertStaffMeasures(CUndoTransaction* transaction, const CStaff* model, int32_t instrumentIndex) {
    if (m_pManager == nullptr) return nullptr;
    CStaff* staff = m_pManager->CreateStaff(transaction, 0, kNotFound);
    if (staff == nullptr) return nullptr;
    // The template goes first and the model's name, abbreviation and bracketing after it, so the
    // model's values stand wherever both set the same thing. Without a model the staff keeps what
    // the template gives.
    staff->ApplyTemplate(transaction, instrumentIndex);
    if (model != nullptr) {
        staff->ChangeNameAndAbbreviation(transaction, model->GetName(), model->GetAbbreviation());
        staff->ChangeBracketing(transaction, model->GetBracketing());
    }
    return staff;
}
