#pragma once

#include <cstdint>
#include <vector>

#include "score/symbols/spanners/LongChunk.h"

class CBeamChunkData;
class CDurationChunk;

// Line counts at one stem of a beam segment (and at the neighbours before and after it).
struct TBeamStemEntry {
    int32_t x = 0;
    // Lines towards the previous / next stem, or half-beams on that side.
    int32_t left = 0;
    int32_t right = 0;
    // The stem's own lines: duration code - 4.
    int32_t own = 0;
    uint8_t hookLeft = 0;
};

// One segment of a beam in one measure ('bea~'): the members standing in its measure and the line
// counts between them. Never stored; its beam rebuilds it.
class CBeamChunk : public CLongChunk {
public:
    static constexpr int32_t kToolNone = 0;
    // Handle kinds: the start and the end height.
    static constexpr int32_t kHandleStartHeight = 0;
    static constexpr int32_t kHandleEndHeight = 1;
    static constexpr int32_t kHandleClassBeam = 1;
    static constexpr uint32_t kRecordHandle = 1;

    CBeamChunk(uint32_t id, CBeamChunkData* data);
    ~CBeamChunk() override;

    void MoveBy(TLayoutRecord* record, int32_t x, int32_t y, CUndoTransaction* transaction) override;
    void CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records, TChunkHitRect* rect) override;
    int32_t GetCheckedTool() override { return kToolNone; }
    int32_t GetVoice() const override { return -1; }
    bool IsPreselected() const override;
    void SetPreselected() override;
    void ClearPreselected() override;
    void BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace, std::vector<int32_t>& rects,
                       uint32_t flags) override;
    int32_t GetBasePosition() const override { return 0; }
    void DrawWith(ISpannerPainter& painter, const TChunkHitRect& rect, uint32_t flags) const override;

    void AppendStem(CDurationChunk* stem);
    void RemoveStem(CDurationChunk* stem);
    void ClearStems();
    CDurationChunk* GetFirstStem() const { return m_stems.empty() ? nullptr : m_stems.front(); }
    CDurationChunk* GetLastStem() const { return m_stems.empty() ? nullptr : m_stems.back(); }
    const std::vector<CDurationChunk*>& GetStems() const { return m_stems; }
    std::vector<TBeamStemEntry>& Entries() { return m_entries; }
    const std::vector<TBeamStemEntry>& GetEntries() const { return m_entries; }

private:
    CBeamChunkData* Beam();
    const CBeamChunkData* Beam() const;

    std::vector<CDurationChunk*> m_stems;
    std::vector<TBeamStemEntry> m_entries;
};
