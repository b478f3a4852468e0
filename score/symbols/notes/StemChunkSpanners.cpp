// The spanners covering a stem: slurs, hairpins and crescendo words, ottava lines, trills.
#include <algorithm>

#include "score/containers/Measure.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/LongChunkData.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "score/symbols/spanners/TrillChunkData.h"

namespace {

// Kind of an ottava line that sounds an octave up.
constexpr int32_t kOttavaUp = 5;

// Guards the index into the array of lists, which has no bounds check of its own.
bool IsList(int32_t list) { return list >= 0 && list < CStemChunk::kSpannerListCount; }

}  // namespace

// Registers both ways: the stem lists the spanner and the spanner is told of its member. The array
// of lists is created by the first spanner, so a stem without any carries just a null pointer.
void CStemChunk::AddCoveringSpanner(int32_t list, CLongChunkData* data) {
    if (!IsList(list) || data == nullptr) return;
    if (!m_covering) m_covering = std::make_unique<std::array<std::vector<CLongChunkData*>, kSpannerListCount>>();
    std::vector<CLongChunkData*>& covering = (*m_covering)[list];
    // A spanner added twice is listed once, yet AcceptMember still runs on the repeat.
    if (std::find(covering.begin(), covering.end(), data) == covering.end()) covering.push_back(data);
    data->AcceptMember(this);
}

void CStemChunk::RemoveCoveringSpanner(int32_t list, CLongChunkData* data) {
    if (!IsList(list) || data == nullptr) return;
    // The stem forgets the spanner before the spanner is told, and ForgetMember runs even when no
    // list was ever created.
    if (m_covering) std::erase((*m_covering)[list], data);
    data->ForgetMember(this);
}

// The reference is to the live list, so copy it before anything that may add or remove spanners. A
// bad index or a stem without lists gets the shared empty vector.
const std::vector<CLongChunkData*>& CStemChunk::GetCoveringSpanners(int32_t list) const {
    static const std::vector<CLongChunkData*> kNone;
    return IsList(list) && m_covering ? (*m_covering)[list] : kNone;
}

CSlurChunkData* CStemChunk::GetSlur(int32_t n) const {
    const std::vector<CLongChunkData*>& slurs = GetCoveringSpanners(kSlurList);
    // The unchecked cast relies on callers of AddCoveringSpanner putting nothing but slurs in
    // kSlurList.
    return n >= 0 && size_t(n) < slurs.size() ? static_cast<CSlurChunkData*>(slurs[n]) : nullptr;
}

CTrillChunkData* CStemChunk::GetTrill(int32_t n) const {
    const std::vector<CLongChunkData*>& trills = GetCoveringSpanners(kTrillList);
    return n >= 0 && size_t(n) < trills.size() ? static_cast<CTrillChunkData*>(trills[n]) : nullptr;
}

void CStemChunk::LeaveCoveringSpanners() {
    if (!m_covering) return;
    for (int32_t list = 0; list < kSpannerListCount; ++list) {
        // Works from a copy and empties the list first, so a call back into RemoveCoveringSpanner
        // from ForgetMember could not disturb the loop.
        const std::vector<CLongChunkData*> covering = (*m_covering)[list];
        (*m_covering)[list].clear();
        for (CLongChunkData* data : covering) data->ForgetMember(this);
    }
}

int32_t CStemChunk::GetOctaveShift() const {
    int32_t shift = 0;
    // Kinds other than kOttavaUp count as down: two lines up give 2, one up and one down cancel to
    // 0.
    for (const CLongChunkData* line : GetCoveringSpanners(kOttavaList)) shift += line->GetKind() == kOttavaUp ? 1 : -1;
    return shift;
}

namespace {

// The anchors of the spanners that end (or start) at the stem's event follow it to the position.
void MoveAnchors(CStemChunk& stem, CUndoTransaction* transaction, int32_t position, bool force, bool keep,
                 bool ends) {
    CVerticalEventChunk* event = stem.GetVerticalEvent();
    CMeasure* measure = event != nullptr ? event->GetMeasure() : nullptr;
    if (measure == nullptr) return;
    // Gathers the spanners in a separate vector, so moving an anchor cannot upset the iteration if
    // the stem's lists change.
    std::vector<CLongChunkData*> spanners;
    for (int32_t list = 0; list < CStemChunk::kSpannerListCount; ++list) {
        const std::vector<CLongChunkData*>& covering = stem.GetCoveringSpanners(list);
        spanners.insert(spanners.end(), covering.begin(), covering.end());
    }
    for (CLongChunkData* data : spanners) {
        if (ends ? !data->EndsAtEvent(event) : !data->StartsAtEvent(event)) continue;
        CLongChunkEnd* anchor = ends ? data->GetEndAnchor() : data->GetStartAnchor();
        // Without force, an anchor in another measure stays where it is.
        if (anchor == nullptr || (!force && anchor->GetMeasure() != measure)) continue;
        // An end anchor lags when it lies before the position, a start anchor when it lies after
        // it. For position 480, an end at 300 moves; one at 600 moves only if keep is false and
        // the spanner has several members, or if force brings it from another measure.
        const bool behind = ends ? anchor->GetPosition() < position : anchor->GetPosition() > position;
        if (anchor->GetMeasure() != measure || behind || (!keep && data->GetMemberCount() > 1)) {
            anchor->ChangeMeasure(transaction, measure, position);
        }
    }
}

}  // namespace

void CStemChunk::MoveSpannerEnds(CUndoTransaction* transaction, int32_t position, bool force, bool keep) {
    CDurationChunk::MoveSpannerEnds(transaction, position, force, keep);
    MoveAnchors(*this, transaction, position, force, keep, true);
}

void CStemChunk::MoveSpannerStarts(CUndoTransaction* transaction, int32_t position, bool force, bool keep) {
    CDurationChunk::MoveSpannerStarts(transaction, position, force, keep);
    MoveAnchors(*this, transaction, position, force, keep, false);
}
