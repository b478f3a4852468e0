/*
 * Implements a pedal step and the proxies that repeat its controller changes on the other staves
 * of its bracket group. The step asks its line whether it is first, last or inner, and from that
 * derives its drag handles and the number, voice and value of its changes. Joining a measure or
 * changing position runs RefreshVisitors, which drops, moves and adds proxies to match. Step and
 * proxy point at each other while the proxy's measure owns it, so whichever goes first has to
 * clear the other's pointer.
 */
#include "score/symbols/spanners/LongPedalStepChunk.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "edit/ObjectIdCounter.h"
#include "platform/core/Assert.h"
#include "edit/UndoTransaction.h"
#include "score/containers/ChunkHitRect.h"
#include "score/containers/LayoutRecord.h"
#include "score/containers/LayoutRecordPool.h"
#include "score/containers/LayoutStaff.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/containers/StoredRanges.h"
#include "score/containers/System.h"
#include "score/symbols/events/TempoChange.h"
#include "score/symbols/spanners/LongPedalChunkData.h"
#include "score/symbols/base/ChunkCodes.h"

namespace {

// Drag flags of a step's records: move the step, set the height, set the hook.
constexpr int32_t kDragMove = 1;
constexpr int32_t kDragHeight = 2;
constexpr int32_t kDragHook = 4;
constexpr uint32_t kRecordDirectX = 2;

}  // namespace

// --- CLongPedalStepChunk ---

CLongPedalStepChunk::CLongPedalStepChunk(uint32_t id) : CLongChunkEnd(kTag, id) {}

// Each DeleteVisitor call takes the front entry out of m_visitors, which is what ends the loop.
CLongPedalStepChunk::~CLongPedalStepChunk() {
    while (!m_visitors.empty()) DeleteVisitor(m_visitors.front());
}

// The unchecked cast relies on a step being linked to pedal lines only, as SetData's parameter
// type ensures.
CLongPedalChunkData* CLongPedalStepChunk::GetLine() { return static_cast<CLongPedalChunkData*>(GetData()); }

const CLongPedalChunkData* CLongPedalStepChunk::GetLine() const {
    return static_cast<const CLongPedalChunkData*>(GetData());
}

void CLongPedalStepChunk::SetData(CLongPedalChunkData* data) { SetDataLink(data); }

// Depends on the line's list being sorted. The only step of a line is both first and last, and the
// callers that tell the two apart ask for first before last.
bool CLongPedalStepChunk::IsFirstStep() const {
    const CLongPedalChunkData* line = GetLine();
    return line != nullptr && !line->GetSteps().empty() && line->GetSteps().front() == this;
}

bool CLongPedalStepChunk::IsLastStep() const {
    const CLongPedalChunkData* line = GetLine();
    return line != nullptr && !line->GetSteps().empty() && line->GetSteps().back() == this;
}

int64_t CLongPedalStepChunk::PlaceInMeasure(const CMeasure& measure, int32_t position) {
    // The product is formed in double, so a wide measure cannot overflow it, and the result is cut
    // toward zero: width 1001 at position 16384 gives 500.5, hence 500.
    return static_cast<int64_t>(std::trunc(double(measure.GetContentWidth()) * position / 32768.0));
}

void CLongPedalStepChunk::CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records,
                                              TChunkHitRect* rect) {
    const CLongPedalChunkData* line = GetLine();
    if (pool == nullptr || rect == nullptr || line == nullptr || m_measure == nullptr) return;
    // Records count from the line's origin; the measure's x from the page.
    int32_t measureX = 0;
    if (rect->owner != nullptr && rect->owner->FindMeasureX(m_measure, measureX))
        measureX -= rect->owner->GetXOrigin();
    // Summed in 64 bits and clamped only at the end. If the measure's x was not found, measureX is
    // still 0.
    const int32_t x = qvrange::ClampCoordinate(int64_t{measureX} + m_measure->GetContentStart() +
                                               PlaceInMeasure(*m_measure, GetPosition()));
    auto add = [&](int32_t y, int32_t classValue, int32_t drag) {
        const int32_t index = pool->Allocate();
        TLayoutRecord* record = pool->Get(index);
        record->Fill(x, y, classValue, this, drag);
        record->flags |= kRecordDirectX;
        records.push_back(index);
    };
    const int32_t height = line->GetBasePosition();
    // An end step gets two handles, one at the line's height and one at the tip of the hook. An
    // inner step gets a single handle halfway along the hook, 1152 from the height with the
    // default hook of 2304, and can only be moved.
    if (IsFirstStep() || IsLastStep()) {
        add(height, 3, kDragMove | kDragHeight);
        add(height + line->GetHook(), 3, kDragMove | kDragHook);
    } else {
        add(height + line->GetHook() / 2, 2, kDragMove);
    }
}

void CLongPedalStepChunk::MoveBy(TLayoutRecord* record, int32_t x, int32_t y, CUndoTransaction* transaction) {
    CLongPedalChunkData* line = GetLine();
    if (record == nullptr || line == nullptr) return;
    // Height and hook belong to the line, so dragging one end changes them for the whole bracket.
    // Here y is an absolute height, not a distance.
    if (record->kind & kDragHeight) line->ChangeBasePosition(transaction, y);
    // Undoes the sum used for the handle: dropped at height + 3000, it sets a hook of 3000.
    if (record->kind & kDragHook) line->ChangeMainProperty(transaction, y - line->GetBasePosition());
    if (record->kind & kDragMove) DragTo(x - record->value, record->owner, transaction);
}

TDeletion CLongPedalStepChunk::Delete(CUndoTransaction* transaction, int32_t flag) {
    // The caller names the step.
    if (transaction != nullptr) transaction->Begin(0);
    // The step leaves its line while it is still in its measure, so the line never lists a step
    // that has been taken out.
    if (CLongPedalChunkData* line = GetLine()) AssociateStepUndoable(transaction, line, this, false);
    TDeletion deleted = CMeasureChunk::Delete(transaction, flag);
    if (transaction != nullptr) transaction->Commit();
    return deleted;
}

// Proxies depend on the step's staff and column, which are known only once it is in a measure.
void CLongPedalStepChunk::JoinedMeasure() { RefreshVisitors(); }

void CLongPedalStepChunk::SetPosition(int32_t position) {
    // The position has to be stored first, because RefreshVisitors copies m_position to the
    // proxies.
    CLongChunkEnd::SetPosition(position);
    RefreshVisitors();
}

// The result is a count of changes: two per voice at the first step, one at the last, three at an
// inner one. For four voices that makes 8, 4 and 12. A step without a line sends none.
int32_t CLongPedalStepChunk::GetChangeKind() {
    if (GetLine() == nullptr) return 0;
    if (IsFirstStep()) return 2 * kVoices;
    return IsLastStep() ? kVoices : 3 * kVoices;
}

int32_t CLongPedalStepChunk::GetChannel(int32_t event) {
    const int32_t perVoice = IsFirstStep() ? 2 : IsLastStep() ? 1 : 3;
    // Events are grouped by voice. At an inner step event 8 gives 8 / 3 = 2, so voice 2. The
    // second modulo keeps a negative event in range: -3 gives -1, then 3.
    return ((event / perVoice) % kVoices + kVoices) % kVoices;
}

int32_t CLongPedalStepChunk::GetController(int32_t event) { return kSustainController; }

int32_t CLongPedalStepChunk::GetValue(int32_t event) {
    // Within a voice the first step sends up, then down; an inner step sends up twice, then down.
    // Event 8 of an inner step has 8 % 3 = 2 and is the press.
    if (IsFirstStep()) return event % 2 != 0 ? kPressed : 0;
    if (IsLastStep()) return 0;
    return event % 3 == 2 ? kPressed : 0;
}

// Refused, since the value follows from the step's place in its line.
bool CLongPedalStepChunk::SetValueUndoable(CUndoTransaction* transaction, int32_t value) { return false; }

// All changes of a step share its one time, whatever the event.
int32_t CLongPedalStepChunk::GetTime(int32_t event) { return CMeasureChunk::GetTime(); }

bool CLongPedalStepChunk::SetMidiTrackUndoable(CUndoTransaction* transaction, CMidiSystem* system, int32_t value,
                                               int32_t time) {
    return MoveChunkToMidiTime(transaction, this, system, time);
}

void CLongPedalStepChunk::ForgetVisitor(CLongPedalStepVisitingChunk* visitor) { std::erase(m_visitors, visitor); }

CLongPedalStepVisitingChunk* CLongPedalStepChunk::FindVisitor(const CStaff* staff) const {
    for (CLongPedalStepVisitingChunk* visitor : m_visitors) {
        // A proxy that is in no measure does not count as present on a staff.
        if (visitor->GetMeasure() != nullptr && visitor->GetStaff() == staff) return visitor;
    }
    return nullptr;
}

void CLongPedalStepChunk::DeleteVisitor(CLongPedalStepVisitingChunk* visitor) {
    // Both links are cut before the proxy is destroyed, so its destructor finds no step and does
    // not call ForgetVisitor again.
    ForgetVisitor(visitor);
    visitor->SetVisitedStep(nullptr);
    // Its measure owns the visitor: taken out, it dies here.
    QV_ASSERT(visitor->GetMeasure() != nullptr);
    std::unique_ptr<CMeasureChunk> gone = visitor->TakeFromMeasure(nullptr);
}

void CLongPedalStepChunk::RefreshVisitors() {
    CStaff* own = GetStaff();
    const CSystem* column = m_measure != nullptr ? m_measure->GetSystem() : nullptr;
    // Iterates over a copy, because DeleteVisitor erases from m_visitors.
    for (CLongPedalStepVisitingChunk* visitor : std::vector<CLongPedalStepVisitingChunk*>(m_visitors)) {
        CStaff* staff = visitor->GetStaff();
        // A step without a staff keeps no proxy. The staff test also stands before the use of the
        // proxy's measure.
        const bool stays = own != nullptr && staff != nullptr && own->IsInSameGroup(staff) &&
                           visitor->GetMeasure()->GetSystem() == column;
        if (!stays) DeleteVisitor(visitor);
    }
    for (CLongPedalStepVisitingChunk* visitor : m_visitors) visitor->SetPosition(m_position);
    if (own == nullptr || column == nullptr) return;
    // Walks up to the group's first staff, and the next loop down to its last. The end flag is
    // tested after the proxy is ensured, so the outer staves are served too. With the step on the
    // third of four staves, this loop serves the second and first, the other the fourth. Outside a
    // group neither loop runs.
    for (CStaff* staff = own; staff != nullptr && (staff->GetBracketing() & kGroupMember) != 0;
         staff = staff->GetPreviousStaff()) {
        if (staff != own) EnsureVisitorIn(staff);
        if ((staff->GetBracketing() & kGroupFirst) != 0) break;
    }
    for (CStaff* staff = own; staff != nullptr && (staff->GetBracketing() & kGroupMember) != 0;
         staff = staff->GetNextStaff()) {
        if (staff != own) EnsureVisitorIn(staff);
        if ((staff->GetBracketing() & kGroupLast) != 0) break;
    }
}

void CLongPedalStepChunk::EnsureVisitorIn(CStaff* staff) {
    // Keeps it to one proxy per staff, so repeated refreshes add nothing.
    if (FindVisitor(staff) != nullptr) return;
    CMeasure* measure = staff->GetMeasure(m_measure->GetSystem()->GetIndex());
    // Without a measure there the proxy could never be found again: none is made.
    if (measure == nullptr) return;
    CObjectIdCounter* counter = staff->GetIdCounter();
    auto made = std::make_unique<CLongPedalStepVisitingChunk>(uint32_t(counter != nullptr ? counter->Next() : 0));
    // Registered, linked and positioned while made still owns it; the pointer is empty once
    // AdoptChunk has taken the proxy.
    m_visitors.push_back(made.get());
    made->SetVisitedStep(this);
    made->SetPosition(m_position);
    measure->AdoptChunk(std::move(made));
}

// --- CLongPedalStepVisitingChunk ---

CLongPedalStepVisitingChunk::CLongPedalStepVisitingChunk(uint32_t id) : CMeasureChunk(kTag, id) {}

CLongPedalStepVisitingChunk::~CLongPedalStepVisitingChunk() {
    // Covers a proxy that dies with its measure: the step drops its pointer. After DeleteVisitor
    // m_visited is already null.
    if (m_visited != nullptr) m_visited->ForgetVisitor(this);
    m_visited = nullptr;
}

TDeletion CLongPedalStepVisitingChunk::Delete(CUndoTransaction* transaction, int32_t flag) {
    return DeleteWithoutUndo();
}

// The queries below are answered by the visited step, so both staves send the same changes.
// Without a step the count is 0.
int32_t CLongPedalStepVisitingChunk::GetChangeKind() { return m_visited != nullptr ? m_visited->GetChangeKind() : 0; }

int32_t CLongPedalStepVisitingChunk::GetChannel(int32_t event) {
    return m_visited != nullptr ? m_visited->GetChannel(event) : 0;
}

int32_t CLongPedalStepVisitingChunk::GetController(int32_t event) {
    return m_visited != nullptr ? m_visited->GetController(event) : CLongPedalStepChunk::kSustainController;
}

int32_t CLongPedalStepVisitingChunk::GetValue(int32_t event) {
    return m_visited != nullptr ? m_visited->GetValue(event) : 0;
}

bool CLongPedalStepVisitingChunk::SetValueUndoable(CUndoTransaction* transaction, int32_t value) {
    return m_visited != nullptr && m_visited->SetValueUndoable(transaction, value);
}

int32_t CLongPedalStepVisitingChunk::GetTime(int32_t event) {
    return m_visited != nullptr ? m_visited->GetTime(event) : CMeasureChunk::GetTime();
}

bool CLongPedalStepVisitingChunk::SetMidiTrackUndoable(CUndoTransaction* transaction, CMidiSystem* system,
                                                       int32_t value, int32_t time) {
    // An edit made on the proxy is applied to the step itself.
    return m_visited != nullptr && m_visited->SetMidiTrackUndoable(transaction, system, value, time);
}
