/*
 * Implements the cell where one staff crosses one column: its chunks, clef, key and dynamics
 * links, margins, staff lines and visibility. The column owns the measure, while the staff lists a
 * plain pointer to it under the column's index, so attaching and detaching must keep both in step.
 * Edits that take a transaction go through operation classes, whereas the plain setters write the
 * fields directly. Neighbours are not stored but looked up on each call from the column and the
 * staff index. The last part converts margins, x positions and durations into fractions of the
 * measure.
 */
#include "score/containers/Measure.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <utility>

#include "platform/core/Assert.h"
#include "score/ops/OpMeasure.h"
#include "edit/UndoTransaction.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/base/MeasureChunk.h"
#include "score/containers/Part.h"
#include "score/containers/Staff.h"
#include "score/containers/StoredRanges.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/ops/StepNames.h"

namespace {

// Puts the measure into the staff's vector at the column index, growing the vector when needed.
void StoreInStaff(CStaff* staff, int32_t column, CMeasure* measure) {
    if (staff == nullptr || column < 0) return;
    std::vector<CMeasure*>& measures = staff->GetMeasures();
    // Growing fills the gap with nulls: storing at column 3 in a vector of one entry leaves 1 and
    // 2 null, so readers of the vector must expect null.
    if (static_cast<size_t>(column) >= measures.size())
        measures.resize(static_cast<size_t>(column) + 1, nullptr);
    measures[static_cast<size_t>(column)] = measure;
}

// The measure at the staff index in the column, as const as the column; null outside it.
template <class Column>
auto MeasureOfStaff(Column* column, int32_t staffIndex) -> decltype(column->GetMeasure(0)) {
    return column != nullptr ? column->GetMeasure(staffIndex) : nullptr;
}

// The measure of the staff index in the column after (next) or before the given one.
template <class Column>
auto NeighbourInRow(Column* column, int32_t staffIndex, bool next) -> decltype(column->GetMeasure(0)) {
    if (column == nullptr) return nullptr;
    return MeasureOfStaff(next ? column->GetNextSystem() : column->GetPreviousSystem(), staffIndex);
}

// The nearest measure of the column past the staff index going by step (+1 down, -1 up); with skip,
// the nearest one the layout placed.
template <class Column>
auto NearestInColumn(Column* column, int32_t staffIndex, int32_t step, bool skip)
    -> decltype(column->GetMeasure(0)) {
    if (column == nullptr || staffIndex < 0) return nullptr;
    const int32_t count = column->GetMeasureCount();
    // Going up, the start is clamped into the column: staff index 9 in a column of 4 measures
    // begins at 3. Going down from there, the loop does not run at all.
    for (int32_t i = step > 0 ? staffIndex + 1 : std::min(staffIndex, count) - 1; i >= 0 && i < count;
         i += step) {
        auto* measure = column->GetMeasure(i);
        if (measure == nullptr) continue;
        if (!skip || measure->IsLaidOut()) return measure;
    }
    return nullptr;
}

}  // namespace

CMeasure::CMeasure(uint32_t id) : CScoreObject(kTag, id) {}

CMeasure::~CMeasure() {
    // The chunks go first, while the clef, key and dynamics links still stand; left to member
    // destruction, they would go only after ReleaseLinks.
    m_chunks.clear();
    ReleaseLinks();
    if (m_batchedChanges != 0) LeaveTimeBatch();
    if (m_eventWork != 0) LeaveEventBatch();
}

void CMeasure::ReleaseLinks() {
    SetStartClef(nullptr);
    SetEndClef(nullptr);
    if (m_keySignature != nullptr) {
        // The hold that RemoveUser returns lasts to the end of the block, so the field is already
        // null when a key without users is destroyed.
        CKeySignatureChunk* signature = m_keySignature;
        // The staff lets go of a key its last user leaves.
        std::unique_ptr<CKeySignatureChunk> unused = signature->RemoveUser(this, true, nullptr);
        m_keySignature = nullptr;
    }
    SetStartDynamics(nullptr);
    SetEndDynamics(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Links and lifecycle

void CMeasure::SetSystem(CSystem* column, bool visible) {
    m_system = column;
    SetVisible(visible);
}

// Takes ownership in every case: when the measure, the column or the staff's index is missing, it
// answers null and the measure passed in is destroyed.
CMeasure* CMeasure::AttachToSystem(std::unique_ptr<CMeasure> measure, CSystem* column, CStaff* staff) {
    const int32_t staffIndex = staff != nullptr ? staff->GetIndex() : -1;
    if (measure == nullptr || column == nullptr || staffIndex < 0) return nullptr;
    CMeasure* placed = measure.get();
    // The staff link comes first because GetStaffIndex reads it, and the search for the previous
    // measure below depends on that index.
    placed->m_staff = staff;
    column->SetMeasure(staffIndex, std::move(measure));
    StoreInStaff(staff, column->GetIndex(), placed);
    placed->m_visible = 0;
    // The new measure continues the row: it joins the users of the previous measure's key, and
    // that measure's end clef becomes both its start and its end clef, which means no clef change
    // inside. In the first column there is nothing to inherit.
    if (CMeasure* previous = placed->GetPreviousMeasure()) {
        if (CKeySignatureChunk* key = previous->GetKeySignature()) key->AddUser(placed);
        if (CClefChunk* clef = previous->GetEndClef()) {
            placed->SetStartClef(clef);
            placed->SetEndClef(clef);
        }
    }
    return placed;
}

// What the next measure would lose is handed on first: a key owned here and a clef change made
// here. The recognition rectangle, the chunks and the parameters follow, and the measure itself
// goes last, so that it is still linked to its column and staff during all these steps.
TDeletion CMeasure::Delete(CUndoTransaction* transaction) {
    const bool recording = transaction != nullptr && transaction->IsRecording();
    CMeasure* next = GetNextMeasure();
    if (OwnsKeySignature()) {
        CKeySignatureChunk* key = m_keySignature;
        // The key's values are read before its deletion, after which the chunk must not be relied
        // on.
        const uint8_t count = key->GetCount();
        const uint8_t kind = key->GetKind();
        const uint8_t flag = key->GetFlag();
        key->Delete(transaction, 0);
        // Only a recorded deletion inserts the key again, and a next measure that owns a key keeps
        // its own.
        if (recording && next != nullptr && !next->OwnsKeySignature()) {
            if (CKeySignatureChunk* inserted =
                    CKeySignatureChunk::InsertKeySignature(transaction, transaction->NextObjectId(), next)) {
                inserted->ChangeUndoable(transaction, count, kind, flag);
            }
        }
    }
    // Differing start and end clefs mean that the clef changes inside this measure. The next
    // measure needs a clef of its own only if it starts with that very chunk; a clef merely
    // passing through belongs to an earlier measure and survives. This has to run before
    // ClearChunks removes the clef.
    if (m_startClef != m_endClef && m_endClef != nullptr && next != nullptr &&
        next->GetStartClef() == m_endClef) {
        const int32_t kind = m_endClef->GetKind();
        const uint32_t id = transaction != nullptr ? static_cast<uint32_t>(transaction->NextObjectId()) : 0;
        if (CClefChunk* clef = CClefChunk::InsertClef(transaction, next, 0, id))
            clef->ChangeKind(transaction, kind);
    }
    if (recording) SetRecogRect(transaction, m_recogRect);
    ClearChunks(transaction, true);
    if (recording) {
        for (int32_t index : {kParamLeftPadding, kParamRightPadding, kParamStartMargin, kParamVertical,
                              kParamBottomLine, kParamLineCount, kParamHiddenLines}) {
            // Each parameter is set to the value it already has, so that the transaction receives
            // it ahead of the deletion.
            ChangeParam(transaction, index, GetParam(index));
        }
    }
    return RecordOrDelete<COpMeasureDel>(transaction, this);
}

// Clears the staff's pointer and then leaves the column. The slot is nulled, not erased, so later
// columns keep their indexes, and it is touched only if it still holds this measure.
std::unique_ptr<CMeasure> CMeasure::Detach(TDeadList* collect) {
    if (m_staff != nullptr && m_system != nullptr) {
        std::vector<CMeasure*>& measures = m_staff->GetMeasures();
        const int32_t column = m_system->GetIndex();
        if (column >= 0 && static_cast<size_t>(column) < measures.size() && measures[column] == this) {
            measures[column] = nullptr;
        }
    }
    return Destroy(collect);
}

// Takes the measure out of its column, which owns it, and hands the hold on it over. A measure that
// neither its column nor the load holds is a broken link: it is left alone rather than taken over
// by itself.
std::unique_ptr<CMeasure> CMeasure::Destroy(TDeadList* collect) {
    // Once the column lets go, this local is the only owner of the object whose method is running,
    // so it must live until the return. A caller that drops the result destroys the measure.
    std::unique_ptr<CMeasure> owned;
    if (m_system != nullptr) {
        const int32_t index = m_system->FindMeasureIndex(this);
        if (index >= 0) owned = m_system->TakeMeasure(index);
    }
    if (owned == nullptr) owned = ClaimLoaded(this);
    QV_ASSERT(owned != nullptr);
    // The dynamics links are not released here; they stay until the destructor runs ReleaseLinks.
    SetStartClef(nullptr);
    SetEndClef(nullptr);
    if (m_keySignature != nullptr) {
        CKeySignatureChunk* signature = m_keySignature;
        std::unique_ptr<CKeySignatureChunk> unused = signature->RemoveUser(this, true, collect);
        m_keySignature = nullptr;
    }
    if (collect != nullptr) collect->push_back(GetId());
    return owned;
}

void CMeasure::CollectChunksAndSelf(TDeadList& list) {
    for (CMeasureChunk* chunk : m_chunks) list.push_back(chunk->GetId());
    list.push_back(GetId());
}

void CMeasure::SetRefIds(uint32_t staffId, uint32_t columnId) {
    EnsureRefLists(kRefListCount);
    TRefIds& staff = GetRefList(kRefStaff);
    // Staff, column and key are single ids kept in entry 0, so a second call replaces the first.
    // Chunk ids are appended instead, in the order of the calls.
    if (staff.empty()) staff.push_back(0);
    staff[0] = staffId;
    TRefIds& column = GetRefList(kRefColumn);
    if (column.empty()) column.push_back(0);
    column[0] = columnId;
}

void CMeasure::AddChunkRefId(uint32_t id) {
    EnsureRefLists(kRefListCount);
    GetRefList(kRefChunks).push_back(id);
}

void CMeasure::SetKeySignatureRefId(uint32_t id) {
    EnsureRefLists(kRefListCount);
    TRefIds& key = GetRefList(kRefKey);
    if (key.empty()) key.push_back(0);
    key[0] = id;
}

// ---------------------------------------------------------------------------------------------
// Parameters

int32_t CMeasure::GetParam(int32_t index) const {
    switch (index) {
        case kParamLeftPadding:
            return m_leftPadding;
        case kParamRightPadding:
            return m_rightPadding;
        case kParamStartMargin:
            return m_startMargin;
        case kParamVertical:
            return m_vertical;
        case kParamLineCount:
            return m_lineCount;
        case kParamBottomLine:
            return m_bottomLine;
        case kParamHiddenLines:
            // The line mask travels as a signed number. SetParam casts it back to the same bits,
            // so even the top bit survives the round trip.
            return static_cast<int32_t>(m_hiddenLines);
        default:
            return 0;
    }
}

// An unknown index is ignored here and reads as 0 in GetParam.
void CMeasure::SetParam(int32_t index, int32_t value) {
    switch (index) {
        case kParamLeftPadding:
            m_leftPadding = value;
            break;
        case kParamRightPadding:
            m_rightPadding = value;
            break;
        case kParamStartMargin:
            m_startMargin = value;
            break;
        case kParamVertical:
            m_vertical = value;
            break;
        // The layout relies on these staying in the ranges the reader allows.
        case kParamLineCount:
            m_lineCount = std::clamp(value, 0, qvrange::kMaxLineCount);
            break;
        case kParamBottomLine:
            m_bottomLine = std::clamp(value, kLowestBottomLine, kHighestBottomLine);
            break;
        case kParamHiddenLines:
            m_hiddenLines = static_cast<uint32_t>(value);
            break;
        default:
            break;
    }
}

bool CMeasure::ChangeParam(CUndoTransaction* transaction, int32_t index, int32_t value) {
    return RecordOrApply<COpMeasureParam>(transaction, this, index, value);
}

void CMeasure::SetMargins(CUndoTransaction* transaction, int32_t left, int32_t right, int32_t start) {
    ChangeParam(transaction, kParamLeftPadding, left);
    ChangeParam(transaction, kParamRightPadding, right);
    ChangeParam(transaction, kParamStartMargin, start);
}

// The product is formed in 64 bits and the division drops the remainder: 50 percent of 15 gives 7,
// and 200 percent of that gives 14, so scaling back need not restore a margin.
void CMeasure::ScaleMargins(CUndoTransaction* transaction, int32_t percent) {
    for (int32_t index : {kParamLeftPadding, kParamRightPadding, kParamStartMargin}) {
        const int64_t scaled = static_cast<int64_t>(percent) * GetParam(index) / 100;
        ChangeParam(transaction, index, static_cast<int32_t>(scaled));
    }
}

// Copies from this measure to the target. Visibility and the repeat mark are carried over only on
// request, and the line count and bottom line can be left out.
void CMeasure::CopyParamsFrom(CMeasure* target, CUndoTransaction* transaction, bool withVisibility,
                              bool withoutLines) const {
    if (target == nullptr) return;
    int32_t left = m_leftPadding;
    int32_t right = m_rightPadding;
    int32_t start = m_startMargin;
    const bool targetOssia = target->IsInOssiaStaff();
    const bool ownOssia = IsInOssiaStaff();
    // Margins change scale between ordinary and ossia staves: paddings by a quarter, the start
    // margin by three quarters. Left 800 and start 800 become 200 and 600 in an ossia staff, and
    // copying back gives 800 and 800. Remainders are lost, so a padding of 10 becomes 2 and
    // returns as 8.
    if (targetOssia && !ownOssia) {
        left /= 4;
        right /= 4;
        start = static_cast<int32_t>(static_cast<int64_t>(start) * 3 / 4);
    } else if (ownOssia && !targetOssia) {
        left *= 4;
        right *= 4;
        start = static_cast<int32_t>(static_cast<int64_t>(start) * 4 / 3);
    }
    target->ChangeParam(transaction, kParamLeftPadding, left);
    target->ChangeParam(transaction, kParamRightPadding, right);
    target->ChangeParam(transaction, kParamStartMargin, start);
    target->ChangeParam(transaction, kParamVertical, m_vertical);
    if (!withoutLines) {
        target->ChangeParam(transaction, kParamLineCount, m_lineCount);
        target->ChangeParam(transaction, kParamBottomLine, m_bottomLine);
    }
    if (withVisibility) {
        if (target->IsVisible() != IsVisible())
            RecordOrApply<COpHideMeasure>(transaction, target, !IsVisible());
        if (IsRepeatLast()) target->MakeRepeatLast(transaction, true);
    }
}

void CMeasure::SetLineCount(int32_t count) {
    // Two lines are kept as three with bit 1, the middle one, hidden. The bottom line is therefore
    // derived from 3, not 2, while GetVisibleLineCount still answers 3 - 1 = 2.
    if (count == 2) {
        m_lineCount = 3;
        m_hiddenLines = 2;
    } else {
        m_lineCount = std::clamp(count, 0, qvrange::kMaxLineCount);
        m_hiddenLines = 0;
    }
    m_bottomLine = kBottomLineBase - m_lineCount;
}

int32_t CMeasure::GetVisibleLineCount() const {
    if (m_hiddenLines == 0 || m_lineCount <= 0) return m_lineCount;
    // Bits beyond the last line must not count: five lines give the mask 0x1F, so a set bit 7 is
    // ignored. From 32 lines on the shift would be undefined, hence the full mask.
    const uint32_t mask = m_lineCount >= 32 ? ~0u : ((1u << m_lineCount) - 1);
    return m_lineCount - std::popcount(m_hiddenLines & mask);
}

// Despite the name, show = true makes the measure visible; the operation takes the opposite flag.
// Without a transaction the change is immediate and the answer true, otherwise the answer is that
// of the commit.
bool CMeasure::Hide(CUndoTransaction* transaction, bool show) {
    if (transaction == nullptr) {
        COpHideMeasure::Execute(this, !show);
        return true;
    }
    transaction->Begin(kStepHideMeasure);
    RecordOrApply<COpHideMeasure>(transaction, this, !show);
    return transaction->Commit();
}

bool CMeasure::MakeRepeatLast(CUndoTransaction* transaction, bool on) {
    return RecordOrApply<COpMeasureMakeRepeatLast>(transaction, this, on);
}

void CMeasure::SetRepeatLastFlag(bool on) { m_repeatLast = on ? 1 : 0; }

bool CMeasure::ChangeTranspositionShift(CUndoTransaction* transaction, int32_t semitones) {
    // An unchanged shift records nothing and answers false.
    if (semitones == m_transpositionShift) return false;
    return RecordOrApply<COpMeasureTranspositionShift>(transaction, this, semitones);
}

void CMeasure::SetTranspositionShift(int32_t semitones) {
    m_transpositionShift = std::clamp(semitones, -kMaxTranspositionShift, kMaxTranspositionShift);
}

bool CMeasure::SetRecogRect(CUndoTransaction* transaction, const TMeasureExtraRecord& record) {
    return RecordOrApply<COpMeasureRecogRect>(transaction, this, record);
}

void CMeasure::ClearMultiRest(CUndoTransaction* transaction) {
    // The count belongs to the column, so clearing it here ends the multi-rest for the measures of
    // the other staves as well.
    if (m_system != nullptr && m_system->GetMultiRestCount() != 0) m_system->SetMultiRest(transaction, 0);
}

// Empties the measure, with keepClefs sparing the clefs. Either way a repeat mark is switched off,
// and with hide a visible measure is hidden as well.
void CMeasure::ClearChunks(CUndoTransaction* transaction, bool hide, bool keepClefs) {
    // From the last on: undo brings them back from the first on, each after the chunks of its
    // position, which gives the list its order again.
    if (keepClefs) {
        const TChunkList chunks(m_chunks.begin(), m_chunks.end());
        for (auto it = chunks.rbegin(); it != chunks.rend(); ++it) {
            // The loop walks a copy because each deletion changes m_chunks. Membership is tested
            // before the tag is read, since a chunk that left with an earlier one may no longer
            // exist.
            CMeasureChunk* chunk = *it;
            // A deletion may have taken others with it.
            if (!m_chunks.contains(chunk) || chunk->GetTag() == CClefChunk::kTag) continue;
            chunk->Delete(transaction, 0);
            // A chunk still listed after its deletion is taken out and destroyed directly.
            if (m_chunks.contains(chunk)) TakeChunk(chunk, nullptr).reset();
        }
    }
    while (!keepClefs && !m_chunks.empty()) {
        CMeasureChunk* last = m_chunks.back();
        last->Delete(transaction, 0);
        // A chunk that refuses to leave is taken out directly so that the loop ends.
        if (!m_chunks.empty() && m_chunks.back() == last) TakeChunk(last, nullptr).reset();
    }
    if (IsRepeatLast()) MakeRepeatLast(transaction, false);
    if (hide && IsVisible()) RecordOrApply<COpHideMeasure>(transaction, this, true);
}

// ---------------------------------------------------------------------------------------------
// Owners

CSystemManager* CMeasure::GetSystemManager() {
    return m_system != nullptr ? m_system->GetSystemManager() : nullptr;
}

const CSystemManager* CMeasure::GetSystemManager() const {
    return m_system != nullptr ? m_system->GetSystemManager() : nullptr;
}

CScore* CMeasure::GetScore() { return m_system != nullptr ? m_system->GetScore() : nullptr; }

const CScore* CMeasure::GetScore() const { return m_system != nullptr ? m_system->GetScore() : nullptr; }

CTimeSignatureChunk* CMeasure::GetTimeSignature() const {
    return m_system != nullptr ? m_system->GetTimeSignature() : nullptr;
}

bool CMeasure::IsInOssiaStaff() const { return m_staff != nullptr && m_staff->GetOssiaPosition() != 0; }

CBarlineChunk* CMeasure::GetBarline(bool start) const {
    return m_system != nullptr ? m_system->GetBarline(start) : nullptr;
}

int32_t CMeasure::GetColumnIndex() const {
    if (m_staff != nullptr) {
        const std::vector<CMeasure*>& measures = m_staff->GetMeasures();
        // A linear search through the staff's vector, so its cost grows with the number of
        // columns. It answers -1 once Detach has nulled the slot.
        const auto found = std::find(measures.begin(), measures.end(), this);
        return found == measures.end() ? -1 : static_cast<int32_t>(found - measures.begin());
    }
    return m_system != nullptr ? m_system->FindMeasureIndex(this) : -1;
}

int32_t CMeasure::GetStaffIndex() const {
    if (m_staff != nullptr) {
        const int32_t index = m_staff->GetIndex();
        // The staff's own not-found value becomes -1, which the negative tests of callers such as
        // NearestInColumn rely on.
        return index == CStaff::kNotFound ? -1 : index;
    }
    // Without a staff link the place in the column serves, because AttachToSystem stores measures
    // there by staff index.
    return m_system != nullptr ? m_system->FindMeasureIndex(this) : -1;
}

// ---------------------------------------------------------------------------------------------
// Navigation

CMeasure* CMeasure::GetNextMeasure() { return NeighbourInRow(GetSystem(), GetStaffIndex(), true); }

const CMeasure* CMeasure::GetNextMeasure() const { return NeighbourInRow(GetSystem(), GetStaffIndex(), true); }

CMeasure* CMeasure::GetPreviousMeasure() { return NeighbourInRow(GetSystem(), GetStaffIndex(), false); }

const CMeasure* CMeasure::GetPreviousMeasure() const {
    return NeighbourInRow(GetSystem(), GetStaffIndex(), false);
}

CMeasure* CMeasure::GetMeasureBelow(bool skip) {
    return NearestInColumn(GetSystem(), GetStaffIndex(), 1, skip);
}

const CMeasure* CMeasure::GetMeasureBelow(bool skip) const {
    return NearestInColumn(GetSystem(), GetStaffIndex(), 1, skip);
}

CMeasure* CMeasure::GetMeasureAbove(bool skip) {
    return NearestInColumn(GetSystem(), GetStaffIndex(), -1, skip);
}

const CMeasure* CMeasure::GetMeasureAbove(bool skip) const {
    return NearestInColumn(GetSystem(), GetStaffIndex(), -1, skip);
}

// ---------------------------------------------------------------------------------------------
// Geometry

int32_t CMeasure::GetSystemWidth() const { return m_system != nullptr ? m_system->GetLaidOutWidth() : 0; }

int32_t CMeasure::GetSystemNominalWidth() const {
    // Without a column this answers the default width, not 0 as GetSystemWidth does.
    return m_system != nullptr ? m_system->GetNominalWidth() : CSystem::kDefaultWidth;
}

int32_t CMeasure::GetContentStart() const { return m_system != nullptr ? m_system->GetContentStart() : 0; }

int32_t CMeasure::GetContentWidth() const {
    if (m_system == nullptr) return 0;
    // The content end is an inset from the right edge, not an x: width 1000, start 100 and end 50
    // leave 850.
    return m_system->GetLaidOutWidth() - m_system->GetContentEnd() - m_system->GetContentStart();
}

int32_t CMeasure::GetStartOffsetFraction() const {
    const int32_t nominal = GetSystemNominalWidth();
    if (nominal == 0) return 0;
    // The margin is enlarged by an eighth in whole numbers: 80 becomes 90, and 15 becomes 16 with
    // the remainder dropped. Over a nominal width of 1800, 90 gives 0.05 of kPositionEnd.
    const double margin = static_cast<double>(static_cast<int64_t>(m_startMargin) * 9 / 8);
    return static_cast<int32_t>(margin / nominal * kPositionEnd);
}

// Uses the same enlarged margin as GetStartOffsetFraction, but over the laid-out content width: 90
// over 900 gives a tenth of kPositionEnd. The result therefore changes whenever the column is laid
// out wider or narrower.
int32_t CMeasure::GetSymbolUnit() const {
    const int32_t width = GetContentWidth();
    if (width == 0) return 0;
    const double unit = static_cast<double>(static_cast<int64_t>(m_startMargin) * 9 / 8);
    return static_cast<int32_t>(unit / width * kPositionEnd);
}

int32_t CMeasure::GetMinimumOffsetFraction() const {
    const int32_t width = GetContentWidth();
    // An empty content width answers 0 instead of dividing by it; this includes a measure without
    // a column.
    if (width == 0) return 0;
    const double offset = static_cast<double>(static_cast<int64_t>(m_minimumOffset) * 9 / 8);
    return static_cast<int32_t>(offset / width * kPositionEnd);
}

// Maps the leading offset to 0 and the nominal width to 32768: with offset 200 and width 1000, x
// 600 gives 400 / 800 of 32768 = 16384. Nothing is clamped, so an x left of the offset gives a
// negative position and one past the width more than 32768.
int32_t CMeasure::XToRelativePosition(int32_t x) const {
    const int32_t span = GetSystemNominalWidth() - m_leadingOffset;
    if (span == 0) return 0;
    return static_cast<int32_t>(static_cast<double>(x - m_leadingOffset) * 32768.0 / span);
}

int32_t CMeasure::GetMeasureDuration() const {
    const CTimeSignatureChunk* signature = GetTimeSignature();
    // A column without a time signature counts as one whole note long.
    return signature != nullptr ? signature->GetMeasureDuration() : kWholeNote;
}

// The products are formed in 64 bits: a full measure (32768 x 0x2A000) does not fit in 32.
int32_t CMeasure::FractionToDuration(int32_t fraction) const {
    // The division truncates, so going to a duration and back can lose a step: with a length of
    // 0x2A000 and 32768 for kPositionEnd, fraction 1 becomes duration 5, which DurationToFraction
    // turns into 0.
    return static_cast<int32_t>(static_cast<int64_t>(fraction) * GetMeasureDuration() / kPositionEnd);
}

int32_t CMeasure::DurationToFraction(int32_t duration) const {
    const int32_t length = GetMeasureDuration();
    // A length of 0 or less would divide by zero or flip the sign, so the answer is 0.
    if (length < 1) return 0;
    return static_cast<int32_t>(static_cast<int64_t>(duration) * kPositionEnd / length);
}
