// Measure by measure passes of a staff that the score-wide commands and the completion of a
// recognised part run.
#include <algorithm>
#include <memory>
#include <vector>

#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/base/MeasureChunk.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/spanners/LongChunkData.h"
#include "score/symbols/spanners/TrillChunkData.h"

namespace {

constexpr uint32_t kOssiaSegmentTag = enf::Tag("oss~");

// Tells whether at least one measure reported a change. Empty slots are skipped, and a staff
// without measures gives false.
template <class TFn>
bool ApplyToEveryMeasure(const std::vector<CMeasure*>& measures, TFn fn) {
    bool any = false;
    for (CMeasure* measure : measures) {
        // The call stands before the "or" on purpose. Written the other way round, the first true
        // would short-circuit the rest and leave the following measures unprocessed.
        if (measure != nullptr) any = fn(*measure) || any;
    }
    return any;
}

// The counterpart for passes without a result. The list must not change while it runs, so a caller
// whose work may alter it hands in a copy, as RemoveUselessClefs does.
template <class TFn>
void EveryMeasure(const std::vector<CMeasure*>& measures, TFn fn) {
    for (CMeasure* measure : measures) {
        if (measure != nullptr) fn(*measure);
    }
}

bool HoldsTag(const CMeasure& measure, uint32_t tag) {
    return std::any_of(measure.GetChunks().begin(), measure.GetChunks().end(),
                       [tag](const CMeasureChunk* chunk) { return chunk != nullptr && chunk->GetTag() == tag; });
}

}  // namespace

bool CStaff::CompressVelocities(CUndoTransaction* transaction, double factor) {
    return ApplyToEveryMeasure(m_measures, [&](CMeasure& m) { return m.CompressVelocities(transaction, factor); });
}

bool CStaff::ResetVelocities(CUndoTransaction* transaction) {
    return ApplyToEveryMeasure(m_measures, [&](CMeasure& m) { return m.ResetVelocities(transaction); });
}

bool CStaff::CompressTempi(CUndoTransaction* transaction, double factor) {
    return ApplyToEveryMeasure(m_measures, [&](CMeasure& m) { return m.CompressTempi(transaction, factor); });
}

void CStaff::SetArpeggioStyle(CUndoTransaction* transaction, int32_t style) {
    EveryMeasure(m_measures, [&](CMeasure& m) { m.SetArpeggioStyle(transaction, style); });
}

void CStaff::SetDurationParams(CUndoTransaction* transaction, int32_t param, int32_t value, bool stems, bool rests) {
    EveryMeasure(m_measures, [&](CMeasure& m) { m.SetDurationParams(transaction, param, value, stems, rests); });
}

void CStaff::RefreshTextsOfStyle(CUndoTransaction* transaction, int32_t style) {
    EveryMeasure(m_measures, [&](CMeasure& m) { m.RefreshTextsOfStyle(transaction, style); });
}

void CStaff::SetStyleOfPreselectedTexts(CUndoTransaction* transaction, int32_t style) {
    EveryMeasure(m_measures, [&](CMeasure& m) { m.SetStyleOfPreselectedTexts(transaction, style); });
}

int32_t CStaff::GetLowestVerticalPosition(uint32_t tag, bool preselectedOnly) const {
    int32_t lowest = kNotFound;
    EveryMeasure(m_measures, [&](CMeasure& m) { lowest = std::min(lowest, m.GetMinVerticalPosition(tag, preselectedOnly)); });
    return lowest;
}

void CStaff::SetVerticalPositions(CUndoTransaction* transaction, uint32_t tag, bool preselectedOnly, int32_t value) {
    EveryMeasure(m_measures, [&](CMeasure& m) { m.SetVerticalPositions(transaction, tag, preselectedOnly, value); });
}

// Gives the hidden measures ahead of the first visible one that measure's margins. If measures 0
// and 1 are hidden and 2 is visible, 0 and 1 take the values of 2, and nothing after 2 is touched.
void CStaff::CopyFirstVisibleMargins(CUndoTransaction* transaction) {
    const auto first = std::find_if(m_measures.begin(), m_measures.end(),
                                    [](const CMeasure* m) { return m != nullptr && m->IsVisible(); });
    if (first == m_measures.end()) return;
    const CMeasure& model = **first;
    const int32_t start = model.GetParam(CMeasure::kParamStartMargin);
    // A start margin of -1 on the model ends the call before anything is copied, the paddings
    // included.
    if (start == -1) return;
    const int32_t left = model.GetParam(CMeasure::kParamLeftPadding);
    const int32_t right = model.GetParam(CMeasure::kParamRightPadding);
    for (auto it = m_measures.begin(); it != first; ++it) {
        if (*it != nullptr && !(*it)->IsVisible()) (*it)->SetMargins(transaction, left, right, start);
    }
}

// Drops a signature that repeats the one in force. Each is compared with the last one kept, not
// with the first: counts 2, 2, 3, 2 of one kind lose only the second, since the last 2 follows a
// 3.
void CStaff::RemoveRedundantKeySignatures(CUndoTransaction* transaction) {
    const CKeySignatureChunk* kept = nullptr;
    // The walk runs over a copy of the list, so a deletion that touches m_measures cannot upset
    // the iteration.
    for (CMeasure* measure : std::vector<CMeasure*>(m_measures)) {
        CKeySignatureChunk* key = measure != nullptr ? measure->GetKeySignature() : nullptr;
        // A measure may answer with the very signature that is already kept. That is no
        // repetition, and deleting it would remove the one in force.
        if (key == nullptr || key == kept) continue;
        // Both count and kind must match, and the measure must own its signature. An equal one
        // that it does not own is not deleted but becomes the new reference.
        if (kept != nullptr && key->GetCount() == kept->GetCount() && key->GetKind() == kept->GetKind() &&
            measure->OwnsKeySignature()) {
            key->Delete(transaction, 0);
            continue;
        }
        kept = key;
    }
    // The links are renewed once, after the last deletion, because measures may have referred to
    // signatures that are now gone.
    LinkKeySignatures();
}

void CStaff::RemoveUselessClefs(CUndoTransaction* transaction) {
    const bool ready = m_ready;
    // The flag stays down while the clefs are removed, and the staff is refreshed once at the end
    // instead. The former value is put back rather than true, so a staff that was not ready on
    // entry does not become ready here.
    m_ready = false;
    EveryMeasure(std::vector<CMeasure*>(m_measures), [&](CMeasure& m) { m.RemoveUselessClefs(transaction); });
    m_ready = ready;
    RefreshIfReady();
}

void CStaff::RecomputeTrillsAndTuplets() {
    // The tag decides which cast is valid, and other kinds of long chunk are left alone. In both
    // branches the members are refreshed first, since the fitting step after it should work on the
    // current ones.
    WalkLongChunks([](CLongChunkData* data) {
        if (data->GetTag() == CTrillChunkData::kTag) {
            auto* trill = static_cast<CTrillChunkData*>(data);
            trill->RefreshMembers();
            trill->SnapToEvent();
        } else if (data->GetTag() == CTupletChunkData::kTag) {
            auto* tuplet = static_cast<CTupletChunkData*>(data);
            tuplet->RefreshMembers();
            tuplet->FitToBeams();
        }
    });
}

void CStaff::LinkPedalSteps() { UpdatePedalProxies(); }

bool CStaff::UpdateOssiaVisibility(CUndoTransaction* transaction) {
    // A staff that is not an ossia answers true without being changed. For an ossia staff the
    // result tells whether at least one measure holds a segment.
    if (!IsOssia()) return true;
    bool holdsOssia = false;
    for (CMeasure* measure : std::vector<CMeasure*>(m_measures)) {
        if (measure == nullptr) continue;
        if (HoldsTag(*measure, kOssiaSegmentTag)) {
            holdsOssia = true;
            // The second argument is true here, for an invisible measure that holds a segment, and
            // false below, for a visible one without.
            if (!measure->IsVisible()) measure->Hide(transaction, true);
        } else if (measure->IsVisible()) {
            // Everything but the clefs is deleted before the visibility changes. A measure that is
            // already invisible and has no segment is not entered, so its content stays.
            measure->DeleteChunksExceptTags(transaction, {CClefChunk::kTag});
            measure->Hide(transaction, false);
        }
    }
    return holdsOssia;
}

void CStaff::MoveContentTo(CStaff* other) {
    if (other == nullptr || other == this) return;
    while (!m_longChunks.empty()) other->AddLongChunk(TakeLongChunk(m_longChunks.front().get()));
    // Measures are paired by index. Where either side has none, the chunks of this staff's measure
    // stay where they are.
    for (size_t i = 0; i < m_measures.size(); ++i) {
        CMeasure* target = other->GetMeasure(static_cast<int32_t>(i));
        if (m_measures[i] != nullptr && target != nullptr) m_measures[i]->MoveAllChunksTo(target);
    }
}

bool CStaff::LooksLikePercussionStaff() const {
    const auto firstVisible = std::find_if(m_measures.begin(), m_measures.end(),
                                           [](const CMeasure* m) { return m != nullptr && m->IsVisible(); });
    if (firstVisible != m_measures.end() && (*firstVisible)->GetLineCount() < 5) {
        // The first measure is left out of this check, but hidden ones count. Line counts of 1, 1,
        // 1 give true, while 1, 1, 5 fall through to the test of the clefs.
        const bool fewLinesAfter = std::all_of(m_measures.begin() + std::min<size_t>(1, m_measures.size()),
                                               m_measures.end(),
                                               [](const CMeasure* m) { return m == nullptr || m->GetLineCount() <= 4; });
        if (fewLinesAfter) return true;
    }
    const CMeasure* first = GetMeasure(0);
    if (first == nullptr || first->GetStartClef() != nullptr) return false;
    return std::any_of(m_measures.begin(), m_measures.end(), [](const CMeasure* m) {
        return m != nullptr && m->GetStartClef() != nullptr && m->GetStartClef()->GetKind() == CClefChunk::kPercussion;
    });
}

int32_t CStaff::CountVisibleMeasuresWithLines(int32_t lines) const {
    // The line count must match exactly, so asking for 5 does not count a measure of 6 lines.
    return static_cast<int32_t>(std::count_if(m_measures.begin(), m_measures.end(), [lines](const CMeasure* m) {
        return m != nullptr && m->IsVisible() && m->GetLineCount() == lines;
    }));
}
