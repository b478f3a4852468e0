// Undoable structure changes of a part, measure-number lookups and the staff records of a save.
#include <algorithm>

#include "edit/ObjectIdCounter.h"
#include "edit/UndoTransaction.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/ops/OpMeasure.h"
#include "score/ops/OpStaff.h"
#include "score/ops/OpSystem.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/base/ChunkHelpers.h"

namespace {

// Builds and extends the grid of columns and staves in a part. A structural edit draws its object
// ids first, then either adds an operation to the undo transaction or makes the same change
// directly, and afterwards finds the new object again by id or position. A new column is filled
// with one measure for each staff and a new staff with one for each column, after which clefs and
// transpositions are carried over. Ids come from the manager's counter when there is one, else
// from the transaction, else they are 0. The other methods look up measure numbers, relink staves
// to measures and write staff records.
uint32_t NewId(CUndoTransaction* transaction, CObjectIdCounter* counter) {
    if (counter != nullptr) return static_cast<uint32_t>(counter->Next());
    if (transaction != nullptr) return static_cast<uint32_t>(transaction->NextObjectId());
    return 0;
}

}  // namespace

// The number is taken from the barline at the start side of the first column; 0 stands for no
// column or no barline there.
int32_t CSystemManager::GetFirstMeasureNumber() const {
    const CSystem* first = GetFirstSystem();
    return first != nullptr && first->GetBarline(true) != nullptr ? first->GetBarline(true)->GetMeasureNumber() : 0;
}

// Reads the barline at the end side of the last column, so the result is that barline's number and
// not the one the column itself reports.
int32_t CSystemManager::GetLastMeasureNumber() const {
    const CSystem* last = GetLastSystem();
    return last != nullptr && last->GetBarline(false) != nullptr ? last->GetBarline(false)->GetMeasureNumber() : 0;
}

// Relies on column numbers rising from left to right, because the scan stops at the first number
// above n. An n below the first column's number gives null.
CSystem* CSystemManager::FindSystemByMeasureNumber(int32_t n) const {
    CSystem* previous = nullptr;
    for (const auto& column : m_columns) {
        if (!column) continue;
        const int32_t number = column->GetMeasureNumber();
        if (number == n) return column.get();
        // A number that falls in a gap belongs to the column before the gap: with columns numbered
        // 1, 2 and 6, looking for 4 stops at 6 and returns the column numbered 2.
        if (number > n) return previous;
        previous = column.get();
    }
    if (previous == nullptr) return nullptr;
    const int32_t count = previous->GetMultiRestCount();
    // No later column bounds the last one, so its multi-rest count does. If it is numbered 10 with
    // a count of 4, then 13 still finds it (14 > 13) and 14 gives null.
    return count != 0 && previous->GetMeasureNumber() + count > n ? previous : nullptr;
}

void CSystemManager::WriteStaffRecords(CEnfWriter& writer, bool selectedOnly) const {
    for (const auto& staff : m_staves) {
        if (staff) staff->Write(writer, selectedOnly);
    }
}

// Rebuilds each staff's measure list from the columns, which hold the measures by row: entry i of
// staff j is row j of column i. The rows are first brought in line with the staves, as the second
// loop uses the staff index as the row.
void CSystemManager::LinkStaffMeasures() {
    // Rows past the last staff name staves that did not load; their measures go with the load.
    for (auto& column : m_columns) {
        column->TrimMeasures(GetStaffCount());
        column->CreateMissingMeasures();
    }
    for (size_t j = 0; j < m_staves.size(); ++j) {
        CStaff* staff = m_staves[j].get();
        std::vector<CMeasure*>& measures = staff->GetMeasures();
        // Old pointers are dropped and the list gets one slot per column, so a column index can be
        // used on any staff; a slot stays null where the column has no measure.
        measures.assign(m_columns.size(), nullptr);
        for (size_t i = 0; i < m_columns.size(); ++i) {
            CMeasure* measure = m_columns[i]->GetMeasure(static_cast<int32_t>(j));
            measures[i] = measure;
            if (measure != nullptr) measure->SetStaff(staff);
        }
    }
}

// Inserts the column, gives it a measure in each staff, then settles clefs and transpositions.
// Returns null if the column can't be found after the insertion, and in that case no measures are
// made.
CSystem* CSystemManager::CreateSystem(CUndoTransaction* transaction, int32_t index, bool newBarlineAtStart) {
    const uint32_t columnId = NewId(transaction, m_pIdCounter);
    const uint32_t barlineId = NewId(transaction, m_pIdCounter);
    if (RecordsUndo(transaction)) {
        transaction->Add(std::make_unique<COpSystemIns>(m_pPart, columnId, barlineId, index, newBarlineAtStart));
    } else {
        InsertSystemAt(columnId, barlineId, index, newBarlineAtStart);
    }
    // The lookup by id works the same for both branches; it needs the operation to have been
    // carried out by the time it has been added.
    CSystem* column = FindSystemById(columnId);
    if (column == nullptr) return nullptr;
    for (auto& staff : m_staves) {
        const uint32_t measureId = NewId(transaction, m_pIdCounter);
        if (RecordsUndo(transaction)) {
            transaction->Add(std::make_unique<COpMeasureCreate>(staff.get(), column, measureId));
        } else {
            COpMeasureCreate::Execute(staff.get(), column, measureId);
        }
        // The new measure carries the clef before it; the measures after it keep theirs, so the
        // staff is linked again from it only, not from its start for every new column.
        if (CMeasure* made = staff->GetMeasure(column->GetIndex()); made != nullptr && made->GetStaff() == staff.get()) {
            staff->RefreshClefsFrom(made, nullptr);
        } else {
            // Taken when the staff's list has no measure of its own at the column's index, so
            // there is no point from which a partial clef refresh could start.
            staff->RefreshIfReady();
        }
    }
    // The new measures sound in the transpositions of the measures they follow (at the start, of
    // those they precede).
    if (const CSystem* previous = column->GetPreviousSystem(); previous != nullptr) {
        previous->PassTranspositionShiftsTo(column, transaction);
    } else if (const CSystem* next = column->GetNextSystem(); next != nullptr) {
        next->PassTranspositionShiftsTo(column, transaction);
    }
    return column;
}

CStaff* CSystemManager::CreateStaff(CUndoTransaction* transaction, int32_t ossiaPosition, int32_t index) {
    // Out-of-range positions become the nearest end: with 3 staves, 7 becomes 3 and appends, and
    // -1 becomes 0. The measures below are created at this same clamped index, so it must be
    // settled first.
    index = std::clamp(index, 0, GetStaffCount());
    const uint32_t id = NewId(transaction, m_pIdCounter);
    if (RecordsUndo(transaction)) {
        transaction->Add(std::make_unique<COpStaffIns>(m_pPart, index, id, ossiaPosition));
    } else {
        COpStaffIns::Execute(m_pPart, index, id, ossiaPosition);
    }
    CreateMeasuresForStaff(index, transaction, m_pIdCounter);
    return FindStaffById(id);
}

// A staff that is not in this part puts the new one at the top; one at index 2 puts it at 3. The
// new staff gets ossia position 0.
CStaff* CSystemManager::InsertStaffAfter(CUndoTransaction* transaction, CStaff* staff) {
    const int32_t index = IndexOfStaff(staff);
    return CreateStaff(transaction, 0, index == kNotFound ? 0 : index + 1);
}

// Works on a staff that is already inserted. Without a source it only fills in the measures; with
// one it also takes over measure settings, transpositions for an ossia, and the opening clef.
CStaff* CSystemManager::CreateStaffMeasures(CUndoTransaction* transaction, uint32_t staffId, const CStaff* source) {
    CStaff* staff = FindStaffById(staffId);
    if (staff == nullptr) return nullptr;
    CreateMeasuresForStaff(staff->GetIndex(), transaction, m_pIdCounter);
    if (source == nullptr) return staff;
    for (int32_t i = 0; i < GetSystemCount(); ++i) {
        const CMeasure* from = source->GetMeasure(i);
        CMeasure* to = staff->GetMeasure(i);
        // The call is made on the source measure, which is const, so it is the argument, the new
        // measure, that changes.
        if (from != nullptr && to != nullptr) from->CopyParamsFrom(to, transaction, false, false);
    }
    // An ossia sounds in the transpositions of the staff it stands for.
    if (staff->GetOssiaPosition() != 0) staff->TakeTranspositionShiftsFrom(*source, transaction);
    const CMeasure* first = source->GetMeasure(0);
    const CClefChunk* clef = first != nullptr ? first->GetStartClef() : nullptr;
    CMeasure* head = staff->GetMeasure(0);
    if (clef != nullptr && head != nullptr) {
        // The new staff gets a clef object of its own with a new id, which is then set to the
        // source's kind, so the two staves do not share one clef.
        if (CClefChunk* copy = CClefChunk::InsertClef(transaction, head, 0, NewId(transaction, m_pIdCounter))) {
            copy->ChangeKind(transaction, clef->GetKind());
        }
    }
    return staff;
}

// Only gaps are filled: a column that already has a measure in this row keeps it, so a second call
// for the same staff adds nothing. The staff is refreshed once at the end, when the row is
// complete.
void CSystemManager::CreateMeasuresForStaff(int32_t staffIndex, CUndoTransaction* transaction,
                                            CObjectIdCounter* counter) {
    for (int32_t i = 0; i < GetSystemCount(); ++i) {
        CSystem* column = m_columns[i].get();
        if (column != nullptr && column->GetMeasure(staffIndex) == nullptr) {
            CreateMeasure(i, staffIndex, transaction, counter);
        }
    }
    if (CStaff* staff = GetStaff(staffIndex)) staff->RefreshIfReady();
}

CMeasure* CSystemManager::CreateMeasure(int32_t columnIndex, int32_t staffIndex, CUndoTransaction* transaction,
                                        CObjectIdCounter* counter) {
    CSystem* column = GetSystem(columnIndex);
    CStaff* staff = GetStaff(staffIndex);
    // Checked before an id is drawn, so a bad column or staff index uses up no id and adds no
    // operation.
    if (column == nullptr || staff == nullptr) return nullptr;
    const uint32_t id = NewId(transaction, counter);
    if (RecordsUndo(transaction)) {
        transaction->Add(std::make_unique<COpMeasureCreate>(staff, column, id));
    } else {
        COpMeasureCreate::Execute(staff, column, id);
    }
    return column->GetMeasure(staffIndex);
}
