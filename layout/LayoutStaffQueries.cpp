// Queries of a staff entry over its measures.
#include "layout/LayoutStaffEntry.h"

#include <algorithm>

#include "score/containers/Measure.h"
#include "score/containers/StaffPosition.h"
#include "score/symbols/base/MeasureChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/AccelerandoChunkData.h"
#include "score/symbols/spanners/All8ChunkData.h"
#include "score/symbols/spanners/CrescendoChunkData.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "score/symbols/spanners/LongChunk.h"
#include "score/symbols/spanners/TrillChunkData.h"

namespace {

constexpr int32_t kFineStep = 256;

// The lowest fine pitch a spanner set by its base reaches: a hairpin's lower edge, or for words on
// their base with their line (ottava, trill, crescendo and tempo words) a step under the base;
// INT32_MAX for a spanner drawn at its notes.
int32_t LowestReachOfLine(const CLongChunkData& data) {
    switch (data.GetTag()) {
    case CHairpinChunkData::kTag:
        return data.GetBasePosition() - static_cast<const CHairpinChunkData&>(data).GetOpening();
    case CAccelerandoChunkData::kTag:
    case CAll8ChunkData::kTag:
    case CTrillChunkData::kTag:
    case CCrescendoChunkData::kTag: return data.GetBasePosition() - kFineStep;
    default: return INT32_MAX;
    }
}

}  // namespace

int32_t CLayoutStaffEntry::GetMaxVerseCount() const {
    int32_t verses = 0;
    for (const CMeasure* measure : m_measures) {
        if (measure) verses = std::max(verses, measure->GetVerseCount());
    }
    return verses;
}

bool CLayoutStaffEntry::HasLyricsInVerse(int32_t verse) const {
    bool any = false;
    for (const CMeasure* measure : m_measures) {
        if (!measure) continue;
        for (const CMeasureChunk* chunk = measure->GetFirstChunk(CVerticalEventChunk::kTag); chunk;
             chunk = measure->GetNextChunk(chunk, CVerticalEventChunk::kTag)) {
            const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk);
            if (!event) continue;
            if (event->GetLyric(verse).IsEmpty()) return false;
            any = true;
        }
    }
    return any;
}

CMeasureChunk* CLayoutStaffEntry::FindNextChunk(const CMeasureChunk* after, uint32_t tag) const {
    auto start = m_measures.begin();
    if (after) {
        start = std::find(m_measures.begin(), m_measures.end(), after->GetMeasure());
        if (start == m_measures.end()) return nullptr;
    }
    for (auto it = start; it != m_measures.end(); ++it) {
        if (!*it) continue;
        const bool fromChunk = after && it == start;
        CMeasureChunk* next = fromChunk ? (*it)->GetNextChunk(after, tag) : (*it)->GetFirstChunk(tag);
        if (next) return next;
    }
    return nullptr;
}

CMeasureChunk* CLayoutStaffEntry::GetFirstVerticalEvent() const {
    return FindNextChunk(nullptr, CVerticalEventChunk::kTag);
}

int32_t CLayoutStaffEntry::GetClefAreaWidth(int32_t i) const {
    if (i < 0 || i >= static_cast<int32_t>(m_measures.size()) || !m_measures[size_t(i)]) return 0;
    return m_measures[size_t(i)]->GetLeadingClefWidth(m_staffSpace);
}

int32_t CLayoutStaffEntry::GetKeyAreaWidth(int32_t i) const {
    if (i < 0 || i >= static_cast<int32_t>(m_measures.size()) || !m_measures[size_t(i)]) return 0;
    return m_measures[size_t(i)]->GetKeySignatureWidth(m_staffSpace, i == 0);
}

int32_t CLayoutStaffEntry::GetFirstMeasureParam3() const {
    return !m_measures.empty() && m_measures.front() ? m_measures.front()->GetParam(3) : 0;
}

int32_t CLayoutStaffEntry::GetLyricLine() const {
    const int32_t line = GetFirstMeasureParam3();
    if (StaffPosition::StaffSlot(line >> 8) != 1) return line;
    // Lines set below the staff keep the lyrics under them, a step clear of the lowest.
    int64_t lowest = line;
    for (const CMeasure* measure : m_measures) {
        if (measure == nullptr) continue;
        for (const CMeasureChunk* chunk : measure->GetChunks()) {
            const auto* segment = dynamic_cast<const CLongChunk*>(chunk);
            const CLongChunkData* data = segment != nullptr ? segment->GetLayoutData() : nullptr;
            if (data == nullptr || data->IsHidden() || StaffPosition::StaffSlot(data->GetBasePosition() >> 8) != 1) continue;
            const int32_t reach = LowestReachOfLine(*data);
            if (reach != INT32_MAX) lowest = std::min<int64_t>(lowest, int64_t{reach} - kFineStep);
        }
    }
    return static_cast<int32_t>(std::max<int64_t>(lowest, INT32_MIN));
}

int32_t CLayoutStaffEntry::GetLyricReachBelow(int32_t lineHeight) const {
    const int64_t verses = GetMaxVerseCount();
    if (verses <= 0) return 0;
    // The lyric line position is a fine pitch: a step, and 256ths of a half space upwards.
    const int32_t fine = GetLyricLine();
    // A line placed from a neighbouring staff is that staff's business.
    if (StaffPosition::StaffSlot(fine >> 8) != 1) return 0;
    const int64_t halfSteps256 = (int64_t{m_bottomPitch} - ((fine >> 8) & 0xFFFF)) * 256 - (fine & 0xFF) * 256 / 255;
    const int64_t top = halfSteps256 * m_staffSpace / 512;
    // The block of verses rises by an eighth of a line per verse, as it is drawn.
    const int64_t bottom = top - verses * lineHeight / 8 + verses * lineHeight;
    return static_cast<int32_t>(std::clamp<int64_t>(bottom, 0, INT32_MAX));
}
