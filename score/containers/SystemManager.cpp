#include "score/containers/SystemManager.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <new>
#include <unordered_set>
#include <utility>

#include "score/symbols/signatures/BarlineChunk.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/stream/ObjectList.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/symbols/spanners/LongChunkData.h"

namespace {

using TStaves = std::vector<std::unique_ptr<CStaff>>;

// The index of the staff with the id; -1 when none has it.
int32_t IndexOfStaffWithId(const TStaves& staves, uint32_t id) {
    for (size_t i = 0; i < staves.size(); ++i) {
        if (staves[i] && staves[i]->GetId() == id) return static_cast<int32_t>(i);
    }
    return -1;
}

// The index of the n-th staff that is no ossia; -1 when there are fewer.
int32_t IndexOfRegularStaff(const TStaves& staves, int32_t n) {
    if (n < 0) return -1;
    for (size_t i = 0; i < staves.size(); ++i) {
        if (staves[i] && !staves[i]->IsOssia() && n-- == 0) return static_cast<int32_t>(i);
    }
    return -1;
}

// When a column's measures and what they hold were made right after the column (a score built or
// read in column order), they lie in the heap around it, about three kilobytes for a staff. The
// teardown asks the cache for that stretch some columns ahead of its turn: the lines come in
// together, where the walk itself would wait for them one after another. A column filled in any
// other order gets prefetches that find nothing of it.
constexpr size_t kTeardownAhead = 2;
constexpr size_t kTeardownBytesBelow = 1024;
constexpr size_t kTeardownBytes = 4096;

// One fixed stretch of a page: a column of many staves has only its first staff's part in it.
void PrefetchColumnHeap(const CSystem* column) {
    constexpr size_t kLine = 64;
    // Addresses only, which may lie outside any object: a prefetch reads nothing and never faults.
    const uintptr_t first = reinterpret_cast<uintptr_t>(column) - kTeardownBytesBelow;
    for (size_t offset = 0; offset < kTeardownBytes; offset += kLine)
        __builtin_prefetch(reinterpret_cast<const void*>(first + offset));
}

}  // namespace

CSystemManager::CSystemManager(CObjectIdCounter* idCounter) : m_pIdCounter(idCounter) {}

CSystemManager::~CSystemManager() {
    // Spanners go while every staff stands: their segments leave measures. The measures go with
    // the columns, so none is timed again as they leave (thousands of ties timed their column
    // once each).
    m_tearingDown = true;
    for (const auto& staff : m_staves) {
        if (staff != nullptr) staff->DeleteLongChunks();
    }
    // Each column leaves its time signature's user list as it goes, and each measure its key's, and
    // a signature or key goes with its last user. The lists are turned round first: the columns go
    // from the first on, and each then leaves from the end of its list, which moves no other user
    // and reads no column ahead of its turn. The staves, which hold the keys, go after the columns.
    for (const auto& signature : m_timeSignatures.Items()) signature->ReverseUsersForTeardown();
    for (const auto& staff : m_staves) {
        if (staff != nullptr) staff->ReverseKeysForTeardown();
    }
    // The column list goes before the many small blocks of the columns' contents: a big block freed
    // after many small ones makes the allocator merge them all. The columns wait in a deque, whose
    // small blocks go as they go. They go from the first on, the order they were made in, so that
    // the teardown walks the heap upwards as the columns' contents lie in it. Without room for the
    // deque, the columns left go in place from the first on, then the list.
    m_columnIndexValid = false;
    try {
        std::deque<std::unique_ptr<CSystem>> columns(std::make_move_iterator(m_columns.begin()),
                                                     std::make_move_iterator(m_columns.end()));
        std::vector<std::unique_ptr<CSystem>>().swap(m_columns);
        while (!columns.empty()) {
            if (columns.size() > kTeardownAhead) PrefetchColumnHeap(columns[kTeardownAhead].get());
            columns.pop_front();
        }
    } catch (const std::bad_alloc&) {
    }
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (i + kTeardownAhead < m_columns.size()) PrefetchColumnHeap(m_columns[i + kTeardownAhead].get());
        m_columns[i].reset();
    }
    m_columns.clear();
    m_staves.clear();
}

void CSystemManager::SetSelected(bool value) {
    for (auto& column : m_columns) {
        if (column) {
            column->SetSelected(value);
        }
    }
    for (auto& staff : m_staves) {
        if (staff) {
            staff->SetSelected(value);
        }
    }
}

bool CSystemManager::CommitPreselection() {
    bool any = false;
    for (auto& column : m_columns) {
        if (column && column->CommitPreselection()) {
            any = true;
        }
    }
    for (auto& staff : m_staves) {
        if (staff && staff->CommitPreselection()) {
            any = true;
        }
    }
    return any;
}

void CSystemManager::CollectInto(TObjectList& list) {
    // Consecutive columns share a barline: each column brings its end barline, and the first
    // column's start barline comes last.
    for (auto& column : m_columns) {
        if (column) {
            column->CollectInto(list);
            if (CBarlineChunk* end = column->GetBarline(false)) {
                end->CollectInto(list);
            }
        }
    }
    for (auto& staff : m_staves) {
        if (staff) {
            staff->CollectInto(list);
        }
    }
    CSystem* first = GetFirstSystem();
    if (first != nullptr && first->GetBarline(true) != nullptr &&
        first->GetBarline(true) != first->GetBarline(false)) {
        first->GetBarline(true)->CollectInto(list);
    }
}

void CSystemManager::InitSized(CPart* part, int32_t staffCount, int32_t columnCount) {
    m_pPart = part;
    m_staves.clear();
    m_columns.clear();
    m_columnIndexValid = false;
    m_staves.resize(static_cast<size_t>(std::max(staffCount, 0)));
    m_columns.resize(static_cast<size_t>(std::max(columnCount, 0)));
}

bool CSystemManager::PlaceStaffAt(int32_t index, CStaff* staff) {
    if (staff == nullptr || index < 0) {
        return false;
    }
    if (static_cast<size_t>(index) < m_staves.size() && m_staves[index]) {
        return false;
    }
    std::unique_ptr<CStaff> owned = ClaimLoaded(staff);
    if (!owned) {
        return false;
    }
    if (static_cast<size_t>(index) >= m_staves.size()) {
        m_staves.resize(static_cast<size_t>(index) + 1);
    }
    m_staves[index] = std::move(owned);
    // The measure slots come once the columns are known (RemoveEmptySlots), not one per column id.
    staff->Init(this, index, 0);
    return true;
}

bool CSystemManager::PlaceSystemAt(int32_t index, CSystem* column) {
    if (column == nullptr || index < 0) {
        return false;
    }
    if (static_cast<size_t>(index) < m_columns.size() && m_columns[index]) {
        return false;
    }
    std::unique_ptr<CSystem> owned = ClaimLoaded(column);
    if (!owned) {
        return false;
    }
    if (static_cast<size_t>(index) >= m_columns.size()) {
        m_columns.resize(static_cast<size_t>(index) + 1);
    }
    m_columns[index] = std::move(owned);
    m_columnIndexValid = false;
    column->SetSystemManager(this);
    column->SetIndex(index);
    return true;
}

void CSystemManager::RemoveEmptySlots() {
    std::erase_if(m_staves, [](const std::unique_ptr<CStaff>& staff) { return !staff; });
    std::erase_if(m_columns, [](const std::unique_ptr<CSystem>& column) { return !column; });
    // Every staff gets one measure slot per column that is there.
    for (auto& staff : m_staves) {
        staff->GetMeasures().assign(m_columns.size(), nullptr);
    }
    m_columnIndexValid = false;
    RenumberStaves();
    for (size_t i = 0; i < m_columns.size(); ++i) {
        m_columns[i]->SetIndex(static_cast<int32_t>(i));
    }
}

int32_t CSystemManager::CountLoadedStaves() const {
    return static_cast<int32_t>(std::count_if(m_staves.begin(), m_staves.end(),
                                              [](const std::unique_ptr<CStaff>& staff) { return staff != nullptr; }));
}

int64_t CSystemManager::CountMissingMeasures() const {
    const int32_t staves = CountLoadedStaves();
    int64_t missing = 0;
    for (const auto& column : m_columns) {
        if (!column) continue;
        int64_t present = 0;
        for (int32_t row = 0; row < staves && row < column->GetMeasureCount(); ++row) {
            if (column->GetMeasure(row) != nullptr) ++present;
        }
        missing += staves - present;
    }
    return missing;
}

void CSystemManager::LinkMeasuresToOwnStaves() {
    for (auto& column : m_columns) {
        if (column) column->LetGoMeasuresFrom(GetStaffCount());
        for (int32_t i = 0; column && i < column->GetMeasureCount(); ++i) {
            CMeasure* measure = column->GetMeasure(i);
            if (measure != nullptr && measure->GetStaff() != nullptr &&
                IndexOfStaff(measure->GetStaff()) == kNotFound) {
                measure->SetStaff(GetStaff(i));
            }
        }
    }
}

void CSystemManager::LinkSharedBarlines() {
    CSystem* first = GetFirstSystem();
    if (first == nullptr) {
        return;
    }
    // A barline is taken by one part, at one boundary of it; every link is made on both sides.
    std::unordered_set<const CBarlineChunk*> used;
    auto take = [this, &used](CBarlineChunk* barline) -> CBarlineChunk* {
        if (barline == nullptr || used.count(barline) != 0) {
            return nullptr;
        }
        std::unique_ptr<CBarlineChunk> owned = ClaimLoaded(barline);
        if (!owned) {
            return nullptr;
        }
        AdoptBarline(std::move(owned));
        used.insert(barline);
        barline->SetPart(m_pPart);
        return barline;
    };
    CBarlineChunk* start = take(first->GetNamedBarline(true));
    first->SetBarlinePointer(true, start);
    if (start != nullptr) {
        start->SetLeftColumn(nullptr);
        start->SetRightColumn(first);
    }
    for (size_t i = 0; i < m_columns.size(); ++i) {
        CSystem* column = m_columns[i].get();
        CSystem* next = i + 1 < m_columns.size() ? m_columns[i + 1].get() : nullptr;
        CBarlineChunk* end = take(column->GetNamedBarline(false));
        if (end == nullptr && next != nullptr) {
            end = take(next->GetNamedBarline(true));
        }
        column->SetBarlinePointer(false, end);
        if (next != nullptr) {
            next->SetBarlinePointer(true, end);
        }
        if (end != nullptr) {
            end->SetLeftColumn(column);
            end->SetRightColumn(next);
        }
    }
    for (auto& column : m_columns) {
        column->ForgetNamedBarlines();
    }
}

CSystem* CSystemManager::ColumnAt(int32_t i) const {
    return i >= 0 && i < GetSystemCount() ? m_columns[i].get() : nullptr;
}

CSystem* CSystemManager::GetSystem(int32_t i) { return ColumnAt(i); }

const CSystem* CSystemManager::GetSystem(int32_t i) const { return ColumnAt(i); }

CStaff* CSystemManager::StaffAt(int32_t i) const {
    return i >= 0 && i < GetStaffCount() ? m_staves[i].get() : nullptr;
}

CStaff* CSystemManager::GetStaff(int32_t i) { return StaffAt(i); }

const CStaff* CSystemManager::GetStaff(int32_t i) const { return StaffAt(i); }

int32_t CSystemManager::IndexOfSystem(const CSystem* column) const {
    if (column == nullptr) {
        return kNotFound;
    }
    // The index the column stores answers at once while it is current; a search otherwise.
    const int32_t stored = column->GetStoredIndex();
    if (stored >= 0 && stored < GetSystemCount() && m_columns[stored].get() == column) {
        return stored;
    }
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].get() == column && column != nullptr) {
            return static_cast<int32_t>(i);
        }
    }
    return kNotFound;
}

int32_t CSystemManager::IndexOfStaff(const CStaff* staff) const {
    if (staff == nullptr) {
        return kNotFound;
    }
    const int32_t stored = staff->GetStoredIndex();
    if (stored >= 0 && stored < GetStaffCount() && m_staves[stored].get() == staff) {
        return stored;
    }
    for (size_t i = 0; i < m_staves.size(); ++i) {
        if (m_staves[i].get() == staff && staff != nullptr) {
            return static_cast<int32_t>(i);
        }
    }
    return kNotFound;
}

int32_t CSystemManager::GetRegularStaffCount() const {
    int32_t count = 0;
    for (const auto& staff : m_staves) {
        if (staff && !staff->IsOssia()) {
            ++count;
        }
    }
    return count;
}

CStaff* CSystemManager::GetRegularStaff(int32_t n) { return GetStaff(IndexOfRegularStaff(m_staves, n)); }

const CStaff* CSystemManager::GetRegularStaff(int32_t n) const {
    return GetStaff(IndexOfRegularStaff(m_staves, n));
}

int32_t CSystemManager::GetRegularStaffIndex(const CStaff* staff) const {
    if (staff == nullptr || staff->IsOssia()) {
        return kNotFound;
    }
    int32_t regular = 0;
    for (const auto& entry : m_staves) {
        if (entry.get() == staff) {
            return regular;
        }
        if (entry && !entry->IsOssia()) {
            ++regular;
        }
    }
    return kNotFound;
}

CSystem* CSystemManager::FindSystemById(uint32_t id) {
    return const_cast<CSystem*>(std::as_const(*this).FindSystemById(id));
}

const CSystem* CSystemManager::FindSystemById(uint32_t id) const {
    // The table answers while it is current; a search decides otherwise, and the table is made
    // anew for the next lookup.
    if (!m_columnIndexValid) {
        m_columnIndexById.clear();
        m_columnIndexById.reserve(m_columns.size());
        for (size_t i = 0; i < m_columns.size(); ++i) {
            if (m_columns[i]) {
                m_columnIndexById.emplace(m_columns[i]->GetId(), static_cast<int32_t>(i));
            }
        }
        m_columnIndexValid = true;
    }
    const auto found = m_columnIndexById.find(id);
    if (found != m_columnIndexById.end()) {
        CSystem* column = ColumnAt(found->second);
        if (column != nullptr && column->GetId() == id) {
            return column;
        }
    }
    for (const auto& column : m_columns) {
        if (column && column->GetId() == id) {
            m_columnIndexValid = false;
            return column.get();
        }
    }
    return nullptr;
}

CStaff* CSystemManager::FindStaffById(uint32_t id) { return GetStaff(IndexOfStaffWithId(m_staves, id)); }

const CStaff* CSystemManager::FindStaffById(uint32_t id) const {
    return GetStaff(IndexOfStaffWithId(m_staves, id));
}

bool CSystemManager::WriteStaffIds(CEnfWriter& writer) const {
    std::vector<uint32_t> ids;
    for (const auto& staff : m_staves) {
        if (staff) {
            ids.push_back(staff->GetId());
        }
    }
    return writer.WriteIdList(ids);
}

bool CSystemManager::WriteColumnIds(CEnfWriter& writer) const {
    std::vector<uint32_t> ids;
    for (const auto& column : m_columns) {
        if (column) {
            ids.push_back(column->GetId());
        }
    }
    return writer.WriteIdList(ids);
}

void CSystemManager::WriteColumnRecords(CEnfWriter& writer, bool selectedOnly) const {
    if (GetFirstSystem() == nullptr) return;
    WriteStartBarline(writer);
    for (int32_t i = 0; i < GetSystemCount(); ++i) WriteColumn(writer, i, selectedOnly);
}

void CSystemManager::WriteStartBarline(CEnfWriter& writer) const {
    const CSystem* first = GetFirstSystem();
    if (first == nullptr) return;
    if (CBarlineChunk* start = first->GetBarline(true)) start->WriteRecord(writer);
}

void CSystemManager::WriteColumn(CEnfWriter& writer, int32_t index, bool selectedOnly) const {
    CSystem* column = ColumnAt(index);
    if (column == nullptr) return;
    column->Write(writer, selectedOnly);
    if (CBarlineChunk* end = column->GetBarline(false)) end->WriteRecord(writer);
}

void CSystemManager::RenumberStaves() {
    for (size_t i = 0; i < m_staves.size(); ++i) {
        if (m_staves[i]) {
            m_staves[i]->SetIndex(static_cast<int32_t>(i));
        }
    }
}

CBarlineChunk* CSystemManager::AdoptBarline(std::unique_ptr<CBarlineChunk> barline) {
    return m_barlines.Adopt(std::move(barline), this);
}

std::unique_ptr<CBarlineChunk> CSystemManager::TakeBarline(const CBarlineChunk* barline) {
    return m_barlines.Take(barline);
}

CTimeSignatureChunk* CSystemManager::AdoptTimeSignature(std::unique_ptr<CTimeSignatureChunk> signature) {
    return m_timeSignatures.Adopt(std::move(signature), this);
}

std::unique_ptr<CTimeSignatureChunk> CSystemManager::TakeTimeSignature(const CTimeSignatureChunk* signature) {
    return m_timeSignatures.Take(signature);
}

void CSystemManager::ClaimLoadedKeys() {
    for (const auto& staff : m_staves) {
        if (!staff) continue;
        for (CMeasure* measure : staff->GetMeasures()) {
            CKeySignatureChunk* key = measure != nullptr ? measure->GetKeySignature() : nullptr;
            if (key == nullptr) continue;
            if (key->GetHolder() == nullptr) {
                if (std::unique_ptr<CKeySignatureChunk> owned = ClaimLoaded(key)) {
                    staff->AdoptKeySignature(std::move(owned))->FollowFirstUser();
                }
            }
            // A key two kept staves name stays with the staff of its first user; the other's
            // measures let go of it, and the chain gives them the key in force before them.
            if (key->GetHolder() != nullptr && key->GetHolder() != staff.get())
                (void)key->RemoveUser(measure, false, nullptr);
        }
    }
}

void CSystemManager::ClaimLoadedTimeSignatures() {
    for (const auto& column : m_columns) {
        CTimeSignatureChunk* own = column != nullptr ? column->GetTimeSignature() : nullptr;
        if (own == nullptr) continue;
        if (own->GetHolder() == nullptr) {
            if (std::unique_ptr<CTimeSignatureChunk> loaded = ClaimLoaded(own))
                AdoptTimeSignature(std::move(loaded));
        }
        // A time signature two kept parts name stays with the part that took it first; the other's
        // columns let go of it.
        if (own->GetHolder() != nullptr && own->GetHolder() != this) (void)own->RemoveUser(column.get(), false);
    }
}

void CSystemManager::LinkTimeSignatureUsers() {
    CTimeSignatureChunk* inForce = nullptr;
    for (auto& column : m_columns) {
        if (!column) {
            continue;
        }
        if (column->GetTimeSignature() == nullptr && inForce != nullptr) {
            inForce->AddUser(column.get(), true);
        }
        inForce = column->GetTimeSignature();
    }
}

void CSystemManager::ComputeVoiceTimes() {
    for (auto& column : m_columns) {
        if (column) {
            column->ComputeVoiceTimes();
        }
    }
}

void CSystemManager::RelinkStaffState() {
    for (auto& staff : m_staves) {
        if (staff) {
            staff->RelinkKeysAndClefs();
            staff->RelinkDynamics();
            staff->UpdatePedalProxies();
        }
    }
}

void CSystemManager::RelinkAndTimeLoadedColumns() {
    const size_t columns = m_columns.size();
    for (size_t s = 0; s < m_staves.size(); ++s) {
        if (!m_staves[s]) continue;
        const std::vector<CMeasure*>& measures = m_staves[s]->GetMeasures();
        bool lined = measures.size() == columns;
        for (size_t c = 0; lined && c < columns; ++c) {
            const CSystem* column = m_columns[c].get();
            lined = measures[c] == nullptr ||
                    (column != nullptr && column->GetMeasure(static_cast<int32_t>(s)) == measures[c]);
        }
        if (!lined) {
            RelinkStaffState();
            ComputeVoiceTimes();
            return;
        }
    }
    std::vector<CStaff::TRelinkState> states(m_staves.size());
    for (size_t c = 0; c < columns; ++c) {
        for (size_t s = 0; s < m_staves.size(); ++s) {
            CStaff* staff = m_staves[s].get();
            CMeasure* measure = staff != nullptr ? staff->GetMeasures()[c] : nullptr;
            if (measure != nullptr) staff->RelinkMeasure(*measure, states[s]);
        }
        if (m_columns[c]) m_columns[c]->ComputeVoiceTimes();
    }
    for (size_t s = 0; s < m_staves.size(); ++s) {
        if (m_staves[s]) m_staves[s]->FinishRelink(states[s]);
    }
}
