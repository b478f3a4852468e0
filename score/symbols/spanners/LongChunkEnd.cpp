/*
 * Anchors mark in a measure where a spanner begins or ends, and pass selection, deletion and voice
 * questions on to that spanner. On loading, Read keeps the spanner's id, ResolveLink joins the two
 * when both name each other, and DropAfterLoad takes out an anchor left unjoined. A drag goes from
 * DragTo through MoveToPosition, which settles measure and position, and back to DragTo to rebuild
 * the segments. Anchor and spanner hold plain pointers to each other, so links are made and undone
 * through the spanner's AttachAnchor and DetachAnchor.
 */
#include "score/symbols/spanners/LongChunkEnd.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/LayoutStaff.h"
#include "score/containers/Measure.h"
#include "score/symbols/spanners/LongChunkData.h"

CLongChunkEnd::CLongChunkEnd(uint32_t tag, uint32_t id) : CMeasureChunk(tag, id) {}

CLongChunkEnd::~CLongChunkEnd() {
    // The spanner must forget the anchor here, or its start or end pointer would dangle.
    if (m_data != nullptr) m_data->DetachAnchor(this);
}

std::unique_ptr<CScoreObject> CLongChunkEnd::Make(uint32_t tag, uint32_t id) {
    return std::make_unique<CLongChunkEnd>(tag, id);
}

void CLongChunkEnd::SetSelected(bool value) {
    CScoreObject::SetSelected(value);
    // Comparing first ends the exchange when the spanner hands the selection back to its anchors.
    if (m_data != nullptr && m_data->IsSelected() != value) m_data->SetSelected(value);
}

void CLongChunkEnd::Read(CEnfReader& reader) {
    CMeasureChunk::Read(reader);
    // The slot must already exist, which PrepareRefLists sees to; the id comes after the base
    // fields, as WriteBody puts it.
    GetRefList(kDataRefList)[0] = reader.ReadU32();
}

bool CLongChunkEnd::IsStartTag() const { return (GetTag() & 0xFF) == uint8_t('['); }

bool CLongChunkEnd::IsLoadedPairOf(const CLongChunkData* data) const {
    if (data == nullptr || !CLongChunkData::SameFamily(data->GetTag(), GetTag())) return false;
    const TRefIds& named = GetRefList(kDataRefList);
    if (named.empty() || named[0] != data->GetId()) return false;
    const TRefIds& anchors = data->GetRefList(CLongChunkData::kAnchorRefList);
    // Start anchors belong in slot 0 and end anchors in slot 1: a 'slu]' with id 12 pairs with the
    // list {11, 12} but not with {12, 11}.
    const size_t slot = IsStartTag() ? 0 : 1;
    return slot < anchors.size() && anchors[slot] == GetId();
}

void CLongChunkEnd::ResolveLink(CScoreObject* object) {
    if (object == nullptr) return;
    const TRefIds& ids = GetRefList(kDataRefList);
    const uint32_t dataId = ids.empty() ? 0 : ids[0];
    if (dataId != 0 && object->GetId() == dataId && CLongChunkData::SameFamily(object->GetTag(), GetTag())) {
        // Only a spanner of the anchor's own kind that names the anchor back takes it.
        auto* data = dynamic_cast<CLongChunkData*>(object);
        // An anchor already linked keeps its first spanner. An object with the right id and kind
        // that fails the test ends the search here and does not reach the base class.
        if (data != nullptr && IsLoadedPairOf(data) && m_data == nullptr) data->AttachAnchor(this);
        return;
    }
    CMeasureChunk::ResolveLink(object);
}

std::unique_ptr<CScoreObject> CLongChunkEnd::DropAfterLoad(TObjectList* removed) {
    // An anchor that names a measure which does not hold it is left to the loader.
    if (m_data != nullptr || m_measure == nullptr || !m_measure->GetChunks().contains(this)) return nullptr;
    return TakeFromMeasure(nullptr);
}

void CLongChunkEnd::Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags,
                         int32_t extra) const {}

TDeletion CLongChunkEnd::Delete(CUndoTransaction* transaction, int32_t flag) {
    // The spanner takes its anchors with it, so a caller should not count on this anchor after the
    // call.
    return m_data != nullptr ? m_data->Delete(transaction, 0) : false;
}

int32_t CLongChunkEnd::GetVoice() const { return m_data != nullptr ? m_data->GetVoice() : -1; }

int32_t CLongChunkEnd::GetCheckedTool() { return 0; }

void CLongChunkEnd::PrepareRefLists() {
    CMeasureChunk::PrepareRefLists();
    GetRefList(kDataRefList).assign(1, 0);
}

bool CLongChunkEnd::IsLongChunkEnd() const { return true; }

void CLongChunkEnd::WriteBody(CEnfWriter& writer) {
    CMeasureChunk::WriteBody(writer);
    // An id of 0 stands for no spanner, and ResolveLink ignores it on reading.
    writer.WriteBigEndian(m_data != nullptr ? m_data->GetId() : 0, 4);
}

void CLongChunkEnd::BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace,
                                  std::vector<int32_t>& rects, uint32_t flags) {}

void CLongChunkEnd::SelectIfVoice(const int32_t* voices, int32_t count) {
    for (int32_t i = 0; voices != nullptr && i < count; ++i) {
        // Selection is added and never cleared. A voice of -1, also the answer without a spanner,
        // matches when the list itself holds -1.
        if (GetVoice() == voices[i]) SetSelected(true);
    }
}

bool CLongChunkEnd::IsStartAnchor() const { return m_data != nullptr && m_data->GetStartAnchor() == this; }

bool CLongChunkEnd::IsEndAnchor() const { return m_data != nullptr && m_data->GetEndAnchor() == this; }

void CLongChunkEnd::SetDataRefId(uint32_t id) {
    // The assignment below needs the list to exist, and lists already prepared are left as they
    // are.
    if (GetRefListCount() < size_t(kChunkRefLists)) PrepareRefLists();
    GetRefList(kDataRefList).assign(1, id);
}

void CLongChunkEnd::DragTo(int32_t x, CLayoutStaff* line, CUndoTransaction* transaction) {
    if (line == nullptr || m_measure == nullptr) return;
    int32_t measureX = 0;
    if (!line->FindMeasureX(m_measure, measureX)) return;
    const double width = m_measure->GetContentWidth();
    if (width <= 0) return;
    // x counts from the line's origin, as a handle drag passes it.
    const double offset = double(x) - (double(measureX) - line->GetXOrigin()) - m_measure->GetContentStart();
    // The share of the content width becomes the same share of kMeasureEnd: offset 50 in width 200
    // gives a quarter of it. Truncation goes towards zero, so a drag less than one unit left of
    // the content stays at 0 and does not roll back a measure.
    const double position = std::trunc(offset / width * kMeasureEnd);
    // The limits keep the conversion to int32_t defined and leave room for the sum in
    // MoveToPosition.
    MoveToPosition(line, int32_t(std::clamp(position, double(INT32_MIN / 2), double(INT32_MAX / 2))), transaction);
    if (m_data != nullptr) m_data->RebuildSegments();
}

void CLongChunkEnd::MoveToPosition(CLayoutStaff* line, int32_t position, CUndoTransaction* transaction) {
    if (m_measure == nullptr) return;
    CMeasure* first = line != nullptr ? line->GetFirstMeasure() : nullptr;
    CMeasure* last = line != nullptr ? line->GetLastMeasure() : nullptr;
    auto moveInto = [&](CMeasure* target) {
        MoveToMeasure(transaction, target);
        if (!target->IsVisible()) target->Hide(transaction, true);
    };
    if (position < 0 && m_measure != first) {
        if (CMeasure* previous = m_measure->GetPreviousMeasure()) {
            moveInto(previous);
            // Wraps into 0 to kMeasureEnd - 1, so -1 becomes kMeasureEnd - 1. The anchor goes back
            // one measure at most, however far the position lies outside.
            position = ((position + kMeasureEnd) % kMeasureEnd + kMeasureEnd) % kMeasureEnd;
        } else {
            position = 0;
        }
    } else if (position > kMeasureEnd && m_measure != last) {
        if (CMeasure* next = m_measure->GetNextMeasure()) {
            moveInto(next);
            // Wraps into 1 to kMeasureEnd, since the end itself still belongs to a measure:
            // kMeasureEnd + 1 becomes 1, and twice kMeasureEnd becomes kMeasureEnd.
            position = (position - 1) % kMeasureEnd + 1;
        } else {
            position = kMeasureEnd;
        }
    }
    // Within one measure the start stays at least one unit before the end. With the end at 100, a
    // start sent to 120 lands on 99; with the start at 100, an end sent to 90 lands on 101. This
    // follows the roll because it compares the measures the anchors finally stand in.
    if (m_data != nullptr) {
        const CLongChunkEnd* start = m_data->GetStartAnchor();
        const CLongChunkEnd* end = m_data->GetEndAnchor();
        if (this == start && end != nullptr && end->GetMeasure() == m_measure && position > end->GetPosition() - 1) {
            position = end->GetPosition() - 1;
        }
        if (this == end && start != nullptr && start->GetMeasure() == m_measure &&
            position < start->GetPosition() + 1) {
            position = start->GetPosition() + 1;
        }
    }
    MoveTo(transaction, position);
    if (m_data != nullptr) m_data->AdjustAnchors(transaction);
}
