/*
 * Implements a column of the score: one slot per staff, each holding the measure of that staff or
 * nothing. The column owns its measures, while each staff keeps plain pointers to the same objects
 * in its own list, so creating, trimming and reordering must keep both sides in mind. Barlines
 * link a column to its neighbours, with the manager's list as the fallback for finding them.
 * Changes that can be undone go through a transaction as operations, while the plain setters write
 * the fields directly.
 */
#include "score/containers/System.h"

#include <algorithm>
#include <memory>

#include "edit/ObjectIdCounter.h"
#include "edit/PropertiesOwner.h"
#include "score/ops/OpSystem.h"
#include "edit/UndoTransaction.h"
#include "platform/core/Assert.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/containers/Measure.h"
#include "score/symbols/base/MeasureChunk.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/StoredRanges.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/settings/PreferenceIds.h"
#include "score/ops/StepNames.h"

// Makes the slots but no measures; they come later from Init, InitSingle, CreateMissingMeasures or
// SetMeasure. A negative staff count gives an empty list.
CSystem::CSystem(uint32_t id, int32_t staffCount, CSystemManager* manager, int32_t columnIndex)
    : CScoreObject(kTag, id),
      m_index(columnIndex),
      m_pManager(manager),
      m_measures(static_cast<size_t>(std::max(staffCount, 0))) {}

// Unlinks the column from what it shares before its own measures go. Signature and barlines can
// have other users, so each is asked to let go of this column and hands back ownership only when
// nobody else needs it.
CSystem::~CSystem() {
    if (m_timeSignature != nullptr) {
        CTimeSignatureChunk* signature = m_timeSignature;
        // The signature goes with its last user.
        std::unique_ptr<CTimeSignatureChunk> unused = signature->RemoveUser(this, true);
        m_timeSignature = nullptr;
    }
    CBarlineChunk* start = m_startBarline;
    CBarlineChunk* end = m_endBarline;
    // The members are cleared before the barlines are told, so code reached from the detaching no
    // longer finds them through this column.
    m_startBarline = nullptr;
    m_endBarline = nullptr;
    // A barline no other column links goes with this one.
    std::unique_ptr<CBarlineChunk> gone;
    if (start != nullptr) gone = start->DetachFromSystem(this, nullptr);
    // One barline may stand on both sides, and it must be detached only once. Assigning to gone
    // also frees a start barline that was handed back just before.
    if (end != nullptr && end != start) gone = end->DetachFromSystem(this, nullptr);
    TMeasures measures;
    // The list is emptied before the measures are unlinked. The local list now owns them and frees
    // them when the destructor body ends.
    measures.swap(m_measures);
    for (CMeasure* measure : measures) {
        // A measure that already points to another column keeps that link. The visible state is
        // passed back unchanged, so unlinking does not alter it.
        if (measure != nullptr && measure->GetSystem() == this)
            measure->SetSystem(nullptr, measure->IsVisible());
    }
}

// ---------------------------------------------------------------------------------------------
// Construction of the measures

void CSystem::Init(CSystemManager* manager, const std::vector<CStaff*>& staves, int32_t columnIndex,
                   int32_t width) {
    m_pManager = manager;
    SetWidth(width);
    m_index = columnIndex;
    // Clearing an owning list deletes the measures it held.
    m_measures.clear();
    CObjectIdCounter* counter = manager != nullptr ? manager->GetIdCounter() : nullptr;
    for (CStaff* staff : staves) {
        // Without a counter every new measure gets id 0.
        const uint32_t id = counter != nullptr ? static_cast<uint32_t>(counter->Next()) : 0;
        auto owned = std::make_unique<CMeasure>(id);
        CMeasure* measure = owned.get();
        // The column takes ownership first, and the raw pointer remains valid because only the
        // owner has moved. A null staff still gets a measure, so slot i always matches staves[i].
        m_measures.push_back(std::move(owned));
        measure->SetSystem(this, true);
        measure->SetStaff(staff);
        if (staff != nullptr) {
            std::vector<CMeasure*>& column = staff->GetMeasures();
            // The place is held within the staff's list, since inserting past its end is
            // undefined. Column index 5 in a staff of 3 measures appends at 3, and a negative
            // index inserts at 0. Later measures of the staff move up by one.
            const size_t at = std::min(static_cast<size_t>(std::max(columnIndex, 0)), column.size());
            column.insert(column.begin() + static_cast<std::ptrdiff_t>(at), measure);
        }
    }
}

// The variant for a column with a single measure whose id is already known. Only the first staff
// is used, and the measure goes to the front of that staff's list, matching index 0.
void CSystem::InitSingle(CSystemManager* manager, const std::vector<CStaff*>& staves, uint32_t measureId,
                         int32_t width) {
    m_pManager = manager;
    SetWidth(width);
    m_index = 0;
    m_measures.clear();
    auto owned = std::make_unique<CMeasure>(measureId);
    CMeasure* measure = owned.get();
    m_measures.push_back(std::move(owned));
    measure->SetSystem(this, true);
    if (!staves.empty() && staves.front() != nullptr) {
        measure->SetStaff(staves.front());
        std::vector<CMeasure*>& column = staves.front()->GetMeasures();
        column.insert(column.begin(), measure);
    }
}

// Fills the gaps of this column across the staves, where the staff's method of the same name fills
// those of a staff across the columns. Here a missing counter does not stop the work; the measures
// get id 0.
void CSystem::CreateMissingMeasures() {
    if (m_pManager == nullptr) return;
    CObjectIdCounter* counter = m_pManager->GetIdCounter();
    // The list is only lengthened. Surplus slots are the business of TrimMeasures.
    if (static_cast<int32_t>(m_measures.size()) < m_pManager->GetStaffCount()) {
        m_measures.resize(static_cast<size_t>(m_pManager->GetStaffCount()));
    }
    for (int32_t i = 0; i < GetMeasureCount(); ++i) {
        CStaff* staff = m_pManager->GetStaff(i);
        if (m_measures[i] != nullptr || staff == nullptr) continue;
        const uint32_t id = counter != nullptr ? static_cast<uint32_t>(counter->Next()) : 0;
        CMeasure::AttachToSystem(std::make_unique<CMeasure>(id), this, staff);
    }
}

void CSystem::TrimMeasures(int32_t count) {
    // A negative count, or one that would remove nothing, leaves the column as it is.
    if (count < 0 || count >= GetMeasureCount()) return;
    for (size_t i = static_cast<size_t>(count); i < m_measures.size(); ++i) {
        // Taking a measure empties its slot but keeps the list's length, so the index stays right
        // until the resize after the loop. With 4 slots and a count of 2, slots 2 and 3 are
        // emptied and then dropped.
        std::unique_ptr<CMeasure> measure = m_measures.take(i);
        if (measure == nullptr) continue;
        if (measure->GetSystem() == this) measure->SetSystem(nullptr, measure->IsVisible());
        // The staff link is cleared as well, which LetGoMeasuresFrom does not do.
        measure->SetStaff(nullptr);
        // Back to the load's list, which frees it with what nothing reaches.
        CScoreObject::ReturnToLoad(std::move(measure));
    }
    m_measures.resize(static_cast<size_t>(count));
}

// A measure whose staff is not among the staves is deleted with the former list.
void CSystem::ReorderMeasures(const std::vector<CStaff*>& staves) {
    // The new order is built in a second list. With measures of staves 7 and 9 and the order 9, 7,
    // the measure of 9 moves to slot 0 and that of 7 to slot 1. A staff without a measure leaves a
    // null slot.
    TMeasures ordered(staves.size());
    for (size_t from = 0; from < m_measures.size(); ++from) {
        const CMeasure* measure = m_measures[from];
        // A measure without a staff cannot be matched. It stays in the old list and is deleted
        // with it.
        if (measure == nullptr || measure->GetStaff() == nullptr) continue;
        const uint32_t staffId = measure->GetStaff()->GetId();
        for (size_t i = 0; i < staves.size(); ++i) {
            // Staves are compared by id, not by address. The first measure to match fills the
            // slot; the last condition keeps a second one for the same staff from displacing it.
            if (staves[i] != nullptr && staves[i]->GetId() == staffId && ordered[i] == nullptr) {
                ordered.exchange(i, m_measures.take(from));
                break;
            }
        }
    }
    // After the swap the local list holds whatever found no place, and frees it on return.
    m_measures.swap(ordered);
}

// ---------------------------------------------------------------------------------------------
// Measures

CMeasure* CSystem::MeasureSlot(int32_t index) const {
    // The bounds check lets callers pass an index they have not tested; an index out of range
    // reads like an empty slot.
    return index >= 0 && index < GetMeasureCount() ? m_measures[index] : nullptr;
}

void CSystem::SetMeasure(int32_t index, std::unique_ptr<CMeasure> measure) {
    QV_ASSERT(index >= 0);
    if (index < 0) return;
    // The raw pointer is saved first, because the move below leaves the owner null.
    CMeasure* placed = measure.get();
    std::unique_ptr<CMeasure> former = m_measures.exchange(static_cast<size_t>(index), std::move(measure));
    // The slot must be empty beforehand. A measure that was still in it would be destroyed when
    // this function ends.
    QV_ASSERT(former == nullptr);
    if (placed != nullptr) placed->SetSystem(this, placed->IsVisible());
}

void CSystem::LetGoMeasuresFrom(int32_t count) {
    // A negative count counts as 0 and lets every measure go, whereas TrimMeasures ignores it.
    const size_t kept = static_cast<size_t>(std::max(count, 0));
    for (size_t i = kept; i < m_measures.size(); ++i) {
        std::unique_ptr<CMeasure> measure = m_measures.take(i);
        if (measure == nullptr) continue;
        measure->SetSystem(nullptr, measure->IsVisible());
        CScoreObject::ReturnToLoad(std::move(measure));
    }
    if (m_measures.size() > kept) m_measures.resize(kept);
}

// Passes ownership to the caller. The slot remains as null, so the other indices do not shift, and
// the measure's links to column and staff are not changed here.
std::unique_ptr<CMeasure> CSystem::TakeMeasure(int32_t index) {
    if (index < 0 || index >= GetMeasureCount()) return nullptr;
    return m_measures.take(static_cast<size_t>(index));
}

CStaff* CSystem::GetMeasureStaff(int32_t index) const {
    CMeasure* measure = MeasureSlot(index);
    return measure != nullptr ? measure->GetStaff() : nullptr;
}

int32_t CSystem::FindMeasureIndex(const CMeasure* measure) const {
    // Empty slots hold null, so searching for null would report the first gap as a match.
    if (measure == nullptr) return -1;
    const auto found = std::find(m_measures.begin(), m_measures.end(), measure);
    return found == m_measures.end() ? -1 : static_cast<int32_t>(found - m_measures.begin());
}

CMeasure* CSystem::FindMeasureById(uint32_t id) const {
    for (CMeasure* measure : m_measures) {
        if (measure != nullptr && measure->GetId() == id) return measure;
    }
    return nullptr;
}

CMeasure* CSystem::GetMeasureAbove(const CMeasure* measure, bool flaggedOnly) const {
    // A measure that is not in this column gives -1, so the loop starts at -2 and ends at once
    // with null. The topmost measure starts at -1 with the same result.
    for (int32_t i = FindMeasureIndex(measure) - 1; i >= 0; --i) {
        CMeasure* above = m_measures[i];
        if (above != nullptr && (!flaggedOnly || above->IsLaidOut())) return above;
        // Without the filter only the direct neighbour counts, even if its slot is empty. With the
        // filter the walk goes on past empty slots and measures that are not laid out.
        if (!flaggedOnly) return above;
    }
    return nullptr;
}

CMeasure* CSystem::GetMeasureBelow(const CMeasure* measure, bool flaggedOnly) const {
    const int32_t index = FindMeasureIndex(measure);
    // Unlike the search upwards, this one needs the test: -1 + 1 is 0, and an unknown measure
    // would get the first slot as its neighbour.
    if (index < 0) return nullptr;
    for (int32_t i = index + 1; i < GetMeasureCount(); ++i) {
        CMeasure* below = m_measures[i];
        if (below != nullptr && (!flaggedOnly || below->IsLaidOut())) return below;
        if (!flaggedOnly) return below;
    }
    return nullptr;
}

CMeasure* CSystem::GetRegularMeasure(int32_t n) const {
    for (CMeasure* measure : m_measures) {
        if (measure == nullptr || measure->IsInOssiaStaff()) continue;
        // Counts from 0 and passes over ossia staves. If slot 1 of 3 is an ossia, n = 1 gives the
        // measure in slot 2. A negative n gives null.
        if (n-- == 0) return measure;
    }
    return nullptr;
}

CMeasure* CSystem::GetFirstVisibleMeasure() const {
    for (CMeasure* measure : m_measures) {
        if (measure != nullptr && measure->IsVisible()) return measure;
    }
    return nullptr;
}

CMeasure* CSystem::GetLastVisibleMeasure() const {
    for (auto it = m_measures.rbegin(); it != m_measures.rend(); ++it) {
        if (*it != nullptr && (*it)->IsVisible()) return *it;
    }
    return nullptr;
}

int32_t CSystem::CountVisibleRegularMeasures() const {
    return static_cast<int32_t>(
        std::count_if(m_measures.begin(), m_measures.end(), [](const CMeasure* measure) {
            return measure != nullptr && measure->IsVisible() && !measure->IsInOssiaStaff();
        }));
}

bool CSystem::HasVisibleMeasureFrom(int32_t index) const {
    // A negative start is taken as 0, and one past the end gives false.
    for (int32_t i = std::max(index, 0); i < GetMeasureCount(); ++i) {
        if (m_measures[i] != nullptr && m_measures[i]->IsVisible()) return true;
    }
    return false;
}

bool CSystem::AllMeasuresHidden() const { return GetFirstVisibleMeasure() == nullptr; }

bool CSystem::HasPreselectedMeasure() const {
    return std::any_of(m_measures.begin(), m_measures.end(),
                       [](const CMeasure* measure) { return measure != nullptr && measure->IsFlagA(); });
}

bool CSystem::HasRepeatLastMeasure() const {
    return std::any_of(m_measures.begin(), m_measures.end(),
                       [](const CMeasure* measure) { return measure != nullptr && measure->IsRepeatLast(); });
}

// A time signature that starts here counts as content, even when no measure holds music. Empty
// slots count as empty measures.
bool CSystem::IsEmpty() const {
    const bool measuresEmpty = std::all_of(m_measures.begin(), m_measures.end(), [](const CMeasure* measure) {
        return measure == nullptr || measure->HoldsNoMusic();
    });
    return measuresEmpty && !StartsTimeSignature();
}

bool CSystem::AreAllFollowingEmpty() const {
    // The walk begins with this column, so the answer is false if this one has content.
    // AreAllPrecedingEmpty includes it too.
    for (const CSystem* column = this; column != nullptr; column = column->GetNextSystem()) {
        if (!column->IsEmpty()) return false;
    }
    return true;
}

bool CSystem::AreAllPrecedingEmpty() const {
    for (const CSystem* column = this; column != nullptr; column = column->GetPreviousSystem()) {
        if (!column->IsEmpty()) return false;
    }
    return true;
}

void CSystem::CollectMeasures(std::vector<CMeasure*>& list, int32_t staffIndex) const {
    for (int32_t i = 0; i < GetMeasureCount(); ++i) {
        // A staff index of -1 collects from all slots. Results are appended, so what the caller's
        // list already held stays in it.
        if (m_measures[i] != nullptr && (staffIndex == -1 || staffIndex == i)) list.push_back(m_measures[i]);
    }
}

// ---------------------------------------------------------------------------------------------
// Neighbours and owners

const CSystem* CSystem::GetNextSystem() const {
    // An end barline has the last word: if it has no right column, there is no next one and the
    // manager is not asked. The search in the manager's list serves only columns without an end
    // barline.
    if (m_endBarline != nullptr) return m_endBarline->GetRightColumn();
    if (m_pManager == nullptr) return nullptr;
    const int32_t index = m_pManager->IndexOfSystem(this);
    return index == CSystemManager::kNotFound ? nullptr : m_pManager->GetSystem(index + 1);
}

const CSystem* CSystem::GetPreviousSystem() const {
    if (m_startBarline != nullptr) return m_startBarline->GetLeftColumn();
    if (m_pManager == nullptr) return nullptr;
    const int32_t index = m_pManager->IndexOfSystem(this);
    return index == CSystemManager::kNotFound ? nullptr : m_pManager->GetSystem(index - 1);
}

bool CSystem::IsLastSystem() const { return GetNextSystem() == nullptr; }

int32_t CSystem::GetIndex() const {
    if (m_pManager == nullptr) return kNotFound;
    // The place is looked up in the manager's list, not read from m_index. The manager's "not
    // found" is translated into this class's own constant, so callers need to know only one.
    const int32_t index = m_pManager->IndexOfSystem(this);
    return index == CSystemManager::kNotFound ? kNotFound : index;
}

CPart* CSystem::GetPart() { return m_pManager != nullptr ? m_pManager->GetPart() : nullptr; }

const CPart* CSystem::GetPart() const { return m_pManager != nullptr ? m_pManager->GetPart() : nullptr; }

const CScore* CSystem::GetScore() const {
    const CPart* part = GetPart();
    return part != nullptr ? part->GetScore() : nullptr;
}

int32_t CSystem::GetMeasureNumber() const {
    // A column without a start barline has no number to read and answers 0.
    return m_startBarline != nullptr ? m_startBarline->GetMeasureNumber() : 0;
}

// ---------------------------------------------------------------------------------------------
// Width and parameters

void CSystem::SetWidth(int32_t width) {
    // No wider than a score file stores a column: a column widened for a long lyric saves whole.
    m_nominalWidth = std::clamp(width, 1, qvrange::kMaxLength);
    // A new nominal width also discards any scaling that ScaleWidth applied to the current one.
    m_width = m_nominalWidth;
}

bool CSystem::Resize(CUndoTransaction* transaction, int32_t width) {
    return RecordOrApply<COpSystemResize>(transaction, this, width);
}

void CSystem::ScaleWidth(double factor) { m_width = static_cast<int32_t>(m_nominalWidth * factor); }

// Adds the nominal widths from this column on, as long as the end barline joins the next one. With
// widths 1000, 800 and 1200, and page layout 2 on the first two end barlines, the result is 3000.
// Asked of the second column it is 2000, since columns before it are not included.
int32_t CSystem::GetJoinedWidth() const {
    int32_t width = 0;
    // Iterative, so a damaged ring of joined barlines cannot recurse without end.
    const CSystem* column = this;
    for (int32_t guard = 0; column != nullptr && guard < 100000; ++guard) {
        width += column->m_nominalWidth;
        // The column's own width is added before this test, so the last column of a joined run is
        // counted too.
        if (column->m_endBarline == nullptr || column->m_endBarline->GetPageLayout() != 2) break;
        column = column->GetNextSystem();
    }
    return width;
}

bool CSystem::IsJoinedToPrevious() const {
    // Page layout 2 is the value GetJoinedWidth tests on the end barline; here the same joint is
    // seen from its right side.
    return m_startBarline != nullptr && m_startBarline->GetPageLayout() == 2;
}

bool CSystem::HasPageBreak() const {
    return m_startBarline != nullptr && m_startBarline->GetPageLayout() == 1;
}

int32_t CSystem::GetParam(int32_t index) const {
    switch (index) {
        case 0:
            return m_param0;
        case 1:
            return m_param1;
        case 2:
            return m_param2;
        case 3:
            return m_param3;
        case 4:
            return m_param4;
        case kParamMetricLength:
            return m_metricLength ? 1 : 0;
        // An unknown index reads as 0, and SetParam ignores it.
        default:
            return 0;
    }
}

void CSystem::SetParam(int32_t index, int32_t value) {
    switch (index) {
        case 0:
            m_param0 = value;
            break;
        case 1:
            m_param1 = value;
            break;
        case 2:
            m_param2 = value;
            break;
        case 3:
            m_param3 = value;
            break;
        case 4:
            m_param4 = value;
            break;
        case kParamMetricLength:
            m_metricLength = value != 0;
            // The flag has to be stored before this call, which brings the MIDI length mode in
            // line with it.
            UpdateMidiLengthMode();
            break;
        default:
            break;
    }
}

bool CSystem::ChangeParam(CUndoTransaction* transaction, int32_t index, int32_t value) {
    return RecordOrApply<COpSystemFavSysParam>(transaction, this, index, value);
}

void CSystem::ScaleByPercent(CUndoTransaction* transaction, int32_t percent) {
    for (int32_t index = 0; index < kLineParamCount; ++index) {
        // The product is formed in 64 bits, since a value of 1048576 times 3000 percent would not
        // fit in 32. The division cuts towards zero, so 15 at 50 percent becomes 7.
        ChangeParam(transaction, index,
                    static_cast<int32_t>(static_cast<int64_t>(GetParam(index)) * percent / 100));
    }
    // Scales the nominal width, not the current one, so a temporary ScaleWidth does not enter the
    // stored result. This method opens no step of its own on the transaction.
    Resize(transaction, static_cast<int32_t>(static_cast<int64_t>(m_nominalWidth) * percent / 100));
    for (CMeasure* measure : std::vector<CMeasure*>(m_measures)) {
        if (measure != nullptr) measure->ScaleMargins(transaction, percent);
    }
}

// Room for the signature is two units wide: a unit of 300 gives 600, or 0 when none starts here.
int32_t CSystem::TimeSignatureAllowance(int32_t unit) const { return StartsTimeSignature() ? 2 * unit : 0; }

// ---------------------------------------------------------------------------------------------
// Multi-measure rests and length

void CSystem::SetMultiRestCount(int32_t count) {
    m_multiRestCount = count;
    // The numbers are renewed after the count is stored, so the manager works with the new value.
    if (m_pManager != nullptr) m_pManager->UpdateMeasureNumbers();
}

bool CSystem::SetMultiRest(CUndoTransaction* transaction, int32_t count) {
    // Without a transaction only the count is set. The vertical events of the measures are then
    // left in place.
    if (transaction == nullptr) {
        COpSystemSetMultiRest::Execute(this, count);
        return true;
    }
    // The deletions and the new count fall between this Begin and the Commit at the end, so they
    // form a single step. A count of 0 deletes nothing.
    transaction->Begin(kStepInsertMultiRest);
    if (count != 0) {
        constexpr uint32_t kVerticalEventTag = 0x76657274;  // 'vert'
        // A deleted event may take other chunks of the measure with it (its beam, its marks): the
        // list is read afresh after each deletion, never from a copy that may hold freed chunks.
        const auto firstEvent = [](CMeasure& measure) -> CMeasureChunk* {
            // The chunk must also name this measure as its own. One that is listed here but
            // belongs elsewhere is not deleted.
            for (CMeasureChunk* chunk : measure.GetChunks())
                if (chunk->GetTag() == kVerticalEventTag && chunk->GetMeasure() == &measure) return chunk;
            return nullptr;
        };
        for (CMeasure* measure : std::vector<CMeasure*>(m_measures)) {
            if (measure == nullptr) continue;
            // The number of chunks at the start limits how many deletions are tried, so the loop
            // ends even if deleting brings new events into the list.
            size_t left = measure->GetChunks().size();
            for (CMeasureChunk* chunk = firstEvent(*measure); chunk != nullptr && left > 0; chunk = firstEvent(*measure)) {
                const size_t before = measure->GetChunks().size();
                chunk->Delete(transaction, 0);
                // A chunk that stays where it was would be found again: stop rather than loop.
                if (measure->GetChunks().size() >= before) break;
                --left;
            }
        }
    }
    RecordOrApply<COpSystemSetMultiRest>(transaction, this, count);
    return transaction->Commit();
}

bool CSystem::UsesMetricLength() const {
    const CScore* score = GetScore();
    const IPropertiesOwner* document = score != nullptr ? score->GetDocument() : nullptr;
    // The preference overrides the column: with the value 1 the answer is false whatever the flag
    // says. Without a score or document the column's own flag decides.
    if (document != nullptr && document->GetPrefInt(kPrefPlayAsWritten) == 1) return false;
    return m_metricLength;
}
