/*
 * Keeps a pedal line as a list of pointers to steps that live in measures, next to the line's own
 * kind, height and hook. Creating and pasting first make the line in a staff, then insert steps
 * and associate each with it, through recorded atoms or directly, depending on the transaction.
 * Loading takes two passes: Read fills the id lists, then ResolveLink turns ids into pointers.
 * Line and step point at each other, so both sides have to change together. The front and back
 * steps in score order give the line's ends, from which the segments are laid out before each is
 * handed its steps.
 */
#include "score/symbols/spanners/LongPedalChunkData.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "edit/UndoTransaction.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/containers/PasteAssociationsMap.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/ops/OpLongChunk.h"
#include "score/ops/OpMeasureChunk.h"
#include "score/ops/StepNames.h"
#include "score/symbols/spanners/LongPedalChunk.h"
#include "score/symbols/spanners/LongPedalStepChunk.h"

namespace {

// Score order of a step: its column, then its position.
std::pair<int32_t, int32_t> OrderOf(const CLongPedalStepChunk* step) {
    // A step without a measure or system gets column -1 and so sorts ahead of column 0. The column
    // decides before the position: column 2 at 30000 comes before column 3 at 0.
    const CMeasure* measure = step->GetMeasure();
    const CSystem* column = measure != nullptr ? measure->GetSystem() : nullptr;
    return {column != nullptr ? column->GetIndex() : -1, step->GetPosition()};
}

}  // namespace

CLongPedalChunkData::CLongPedalChunkData(uint32_t id, int32_t kind) : CLongChunkData(kTag, id), m_kind(kind) {}

CLongPedalChunkData::~CLongPedalChunkData() {
    // The steps stay in their measures without a line.
    std::vector<CLongPedalStepChunk*> steps;
    // The member list is emptied before the links are cut, so a call back into the line meanwhile
    // finds no steps.
    steps.swap(m_steps);
    for (CLongPedalStepChunk* step : steps) step->SetData(nullptr);
}

// Every segment made here is a CLongPedalChunk, which is what the static casts over m_segments
// rely on.
std::unique_ptr<CLongChunk> CLongPedalChunkData::MakeSegment(uint32_t id) {
    return std::make_unique<CLongPedalChunk>(id, this);
}

CLongPedalChunkData* CLongPedalChunkData::CreatePedalLine(CUndoTransaction* transaction, int32_t kind,
                                                          CMeasure* startMeasure, int32_t startPosition,
                                                          CMeasure* endMeasure, int32_t endPosition) {
    CStaff* staff = startMeasure != nullptr ? startMeasure->GetStaff() : nullptr;
    if (transaction == nullptr || staff == nullptr || endMeasure == nullptr) return nullptr;
    // The id is drawn first because creation reports only success or failure; the new object is
    // then found in the staff by that id.
    const auto id = uint32_t(transaction->NextObjectId());
    if (!SpannerAtoms::CreateLongChunk(transaction, staff, kTag, id, kind)) return nullptr;
    auto* data = dynamic_cast<CLongPedalChunkData*>(staff->FindChunkById(id));
    if (data == nullptr) return nullptr;
    InsertPedalStep(transaction, startMeasure, startPosition, data);
    InsertPedalStep(transaction, endMeasure, endPosition, data);
    return data;
}

CLongPedalStepChunk* CLongPedalChunkData::InsertPedalStep(CUndoTransaction* transaction, CMeasure* measure,
                                                          int32_t position, CLongPedalChunkData* data) {
    if (transaction == nullptr || measure == nullptr || data == nullptr) return nullptr;
    const auto id = uint32_t(transaction->NextObjectId());
    // Both branches give a bool: a recording transaction takes the insertion as an atom, otherwise
    // it is executed at once. The step is looked up by id afterwards either way, and a failed
    // insertion returns null without touching the line.
    const bool made = SpannerAtoms::Records(transaction)
                          ? transaction->Add(std::make_unique<COpMeasureChunkIns>(
                                measure, CLongPedalStepChunk::kTag, position, id, 0))
                          : COpMeasureChunkIns::Execute(measure, CLongPedalStepChunk::kTag, position, id, 0);
    auto* step = made ? dynamic_cast<CLongPedalStepChunk*>(measure->FindChunkById(id)) : nullptr;
    if (step != nullptr) AssociateStepUndoable(transaction, data, step, true);
    return step;
}

bool CLongPedalChunkData::CommitPreselection() {
    // Read before m_selected is reset. The flag is set again only inside the loop, so a
    // preselected line without steps keeps it at 0.
    const bool preselected = IsPreselected();
    m_selected = 0;
    if (preselected) {
        for (CLongPedalStepChunk* step : std::vector<CLongPedalStepChunk*>(m_steps)) {
            step->SetSelected(true);
            m_selected = 1;
        }
    }
    return IsSelected();
}

void CLongPedalChunkData::PrepareRead() {
    CLongChunkData::PrepareRead();
    // Empties the ids of an earlier read, so that ResolveLink cannot accept a step on the strength
    // of a stale entry.
    GetRefList(kStepRefList).clear();
}

void CLongPedalChunkData::Read(CEnfReader& reader) {
    CLongChunkData::Read(reader);
    // A pedal line has no anchors: its steps take their place.
    GetRefList(kAnchorRefList).assign(2, 0);
    // Field order and widths mirror WriteBody: two bytes of kind, four of height, four of hook,
    // then the step ids. A change to one needs the same change in the other. Height and hook pass
    // through unsigned values, and negative ones survive the round trip.
    m_kind = reader.ReadU16();
    m_height = static_cast<int32_t>(reader.ReadU32());
    m_hook = static_cast<int32_t>(reader.ReadU32());
    reader.ReadIdList(GetRefList(kStepRefList));
}

void CLongPedalChunkData::ResolveLink(CScoreObject* object) {
    if (object == nullptr) return;
    if (object->GetTag() != CLongPedalStepChunk::kTag) {
        CLongChunkData::ResolveLink(object);
        return;
    }
    auto* step = dynamic_cast<CLongPedalStepChunk*>(object);
    if (step == nullptr) return;
    const TRefIds& listed = GetRefList(kStepRefList);
    // The link must hold from both sides; this is the line's side, a step whose id it has listed.
    if (std::find(listed.begin(), listed.end(), step->GetId()) == listed.end()) return;
    // Only a step that names this line back is taken, and a step belongs to one line.
    const TRefIds& named = step->GetRefList(CLongChunkEnd::kDataRefList);
    // The test for existing data also keeps a step that is offered twice from entering the list
    // twice.
    if (named.empty() || named[0] != GetId() || step->GetData() != nullptr) return;
    // Steps arrive here in the order they are resolved, not in score order; RebuildSegments sorts
    // them before the ends are used.
    m_steps.push_back(step);
    step->SetData(this);
}

void CLongPedalChunkData::WriteBody(CEnfWriter& writer) {
    CLongChunkData::WriteBody(writer);
    writer.WriteBigEndian(static_cast<uint32_t>(m_kind) & 0xFFFF, 2);
    writer.WriteBigEndian(static_cast<uint32_t>(m_height), 4);
    writer.WriteBigEndian(static_cast<uint32_t>(m_hook), 4);
    // The ids come from the linked steps, not from the list filled by Read, so an id that never
    // resolved is not written back.
    std::vector<uint32_t> ids;
    for (const CLongPedalStepChunk* step : m_steps) ids.push_back(step->GetId());
    writer.WriteIdList(ids);
}

CLongChunkEnd* CLongPedalChunkData::DetachAnchor(CLongChunkEnd* anchor) {
    // Called from the step's destructor too, when only its anchor part is left: compared by address.
    const auto found = std::find_if(m_steps.begin(), m_steps.end(), [anchor](const CLongPedalStepChunk* step) {
        return static_cast<const CLongChunkEnd*>(step) == anchor;
    });
    if (found == m_steps.end()) return nullptr;
    m_steps.erase(found);
    // The segments hold pointers to steps, so their lists are emptied along with the removal;
    // AssignStepsToSegments fills them again.
    for (CLongChunk* segment : m_segments) static_cast<CLongPedalChunk*>(segment)->ClearSteps();
    // The link is cut through the anchor's own SetDataLink, because the step part of the object
    // may already be destroyed.
    if (anchor->GetData() == this) anchor->SetDataLink(nullptr);
    return anchor;
}

void CLongPedalChunkData::SortSteps() {
    // Stable, so steps at the same column and position keep their relative order and the line's
    // first and last step do not swap from one sort to the next.
    std::stable_sort(m_steps.begin(), m_steps.end(),
                     [](const CLongPedalStepChunk* a, const CLongPedalStepChunk* b) { return OrderOf(a) < OrderOf(b); });
}

void CLongPedalChunkData::AddStep(CLongPedalStepChunk* step) {
    if (step == nullptr || std::find(m_steps.begin(), m_steps.end(), step) != m_steps.end()) return;
    // A step belongs to one line.
    if (CLongPedalChunkData* former = step->GetLine(); former != nullptr && former != this) former->RemoveStep(step);
    m_steps.push_back(step);
    // Sorted at once, since IsFirstStep and IsLastStep simply compare with the front and back of
    // this list.
    SortSteps();
    step->SetData(this);
}

void CLongPedalChunkData::RemoveStep(CLongPedalStepChunk* step) {
    if (step == nullptr) return;
    // Only the pointer is compared until a match is found, so Delete can call this for a step that
    // has already left the line.
    const auto found = std::find(m_steps.begin(), m_steps.end(), step);
    if (found == m_steps.end()) return;
    m_steps.erase(found);
    // The segments' step lists are handed out again at the next layout.
    for (CLongChunk* segment : m_segments) static_cast<CLongPedalChunk*>(segment)->ClearSteps();
    // A step that is by now bound to another line keeps that link.
    if (step->GetLine() == this) step->SetData(nullptr);
}

CMeasure* CLongPedalChunkData::GetStartMeasure() const {
    return m_steps.empty() ? nullptr : m_steps.front()->GetMeasure();
}

CMeasure* CLongPedalChunkData::GetEndMeasure() const {
    return m_steps.empty() ? nullptr : m_steps.back()->GetMeasure();
}

void CLongPedalChunkData::RebuildSegments() {
    // Comes first, because the start and end measures and the layout's x range are read from the
    // front and back of the list.
    SortSteps();
    RebuildSegmentList();
    LayoutSegments();
}

void CLongPedalChunkData::LayoutSegments() {
    if (m_segments.empty() || m_steps.empty()) return;
    LayoutSegmentsBetween(m_steps.front()->GetX(), m_steps.back()->GetX());
    AssignStepsToSegments();
}

void CLongPedalChunkData::AssignStepsToSegments() {
    SortSteps();
    for (CLongChunk* segment : m_segments) static_cast<CLongPedalChunk*>(segment)->ClearSteps();
    // Segments and steps are walked together, which relies on both being in score order. With
    // segments in measures A, B and C and steps in A and C, the first step takes index 0 and the
    // second searches on from 0 to index 2. Several steps in one measure share its segment.
    size_t current = 0;
    for (CLongPedalStepChunk* step : m_steps) {
        size_t i = current;
        while (i < m_segments.size() && m_segments[i]->GetMeasure() != step->GetMeasure()) ++i;
        // A step whose measure has no segment is passed over, and current stays put so that the
        // next step still searches from the last match.
        if (i == m_segments.size()) continue;
        static_cast<CLongPedalChunk*>(m_segments[i])->AddStep(step);
        current = i;
    }
}

TDeletion CLongPedalChunkData::Delete(CUndoTransaction* transaction, int32_t flag) {
    BeginStep(transaction, kStepDeletePedal);
    if (SpannerAtoms::Records(transaction)) {
        // Recorded first, so that undo gives the re-created line its height and hook back.
        ChangeBasePosition(transaction, m_height);
        ChangeMainProperty(transaction, m_hook);
        SetHidden(transaction, false);
    }
    // Each step leaves the line as it goes; one that does not is taken out, so the loop ends.
    const std::vector<CLongPedalStepChunk*> steps = m_steps;
    // Runs over a copy, because deleting a step removes it from m_steps through
    // AssociateStepUndoable.
    for (CLongPedalStepChunk* step : steps) {
        if (std::find(m_steps.begin(), m_steps.end(), step) == m_steps.end()) continue;
        step->Delete(transaction, 0);
        RemoveStep(step);
    }
    // The line itself goes last, once its list is empty, and still inside the step opened by
    // BeginStep.
    TDeletion taken = DeleteAnchorsAndData(transaction);
    CommitStep(transaction);
    return taken;
}

void CLongPedalChunkData::CopyPropertiesFrom(CUndoTransaction* transaction, CLongChunkData* other) {
    if (other == nullptr) return;
    // The kind is not copied here; PasteCopy passes it when it creates the new line.
    ChangeBasePosition(transaction, other->GetBasePosition());
    ChangeMainProperty(transaction, other->GetParam());
}

bool AssociateStepUndoable(CUndoTransaction* transaction, CLongPedalChunkData* data, CLongPedalStepChunk* step,
                           bool add) {
    if (data == nullptr || step == nullptr) return false;
    // Inserting and deleting a step both pass through here, so under a recording transaction the
    // membership is recorded as an atom of its own.
    if (SpannerAtoms::Records(transaction)) {
        return transaction->Add(std::make_unique<COpLongChunkAssociate>(data, step, add));
    }
    return COpLongChunkAssociate::ExecuteMember(data, step, add);
}

void CLongPedalChunkData::PasteCopy(CStaff* target, CUndoTransaction* transaction, CPasteAssociationsMap* map,
                                    int32_t startColumn, int32_t positionShift) {
    if (map == nullptr || target == nullptr || transaction == nullptr) return;
    // Where the pasted steps go; a line needs two of them.
    std::vector<std::pair<CMeasure*, int32_t>> places;
    // All places are collected before anything is created, so a paste that finds fewer than two
    // leaves the score untouched. Steps whose measure the map does not resolve are left out.
    for (const CLongPedalStepChunk* step : m_steps) {
        const CMeasure* from = step->GetMeasure();
        CMeasure* measure = from != nullptr ? map->LookupAt(from->GetId(), step->GetPosition()) : nullptr;
        if (measure == nullptr) continue;
        // Summed in 64 bits so that a large shift cannot overflow. A step at three quarters of a
        // measure shifted by half gives 1.25 times kPositionEnd, which the loop turns into a
        // quarter of the next measure. A sum of exactly kPositionEnd stays where it is, and a
        // negative one is clamped to 0.
        int64_t at = int64_t(positionShift) + step->GetPosition();
        while (at > CMeasure::kPositionEnd && measure->GetNextMeasure() != nullptr) {
            at -= CMeasure::kPositionEnd;
            measure = measure->GetNextMeasure();
        }
        // Past the staff's last measure the step stays at its end.
        places.emplace_back(measure, int32_t(std::clamp<int64_t>(at, 0, CMeasure::kPositionEnd)));
    }
    if (places.size() < 2) return;
    const uint32_t id = uint32_t(transaction->NextObjectId());
    if (!SpannerAtoms::CreateLongChunk(transaction, target, GetTag(), id, m_kind)) return;
    auto* copy = dynamic_cast<CLongPedalChunkData*>(target->FindChunkById(id));
    if (copy == nullptr) return;
    copy->CopyPropertiesFrom(transaction, this);
    for (const auto& [measure, position] : places) InsertPedalStep(transaction, measure, position, copy);
}
