#pragma once

#include <array>
#include <cstdint>

#include "recognition/locate/StaveParams.h"
#include "recognition/stems/LocStem.h"

// The stems located on one stave, kept by decreasing left edge, and the stave's parameter block.
class CStaveRecord {
public:
    static constexpr int kStems = 256;

    explicit CStaveRecord(CLocContext* context);
    void Clear();

    // Any slot 0 … 255; otherwise throws CLocExc_BadNumStem (i).
    CLocStem& GetStem(int32_t i);
    // 0 <= i <= min(count, 255); the chords from i up move one slot up.
    void InsertStem(int32_t i, const CLocStem& chord);
    // 0 <= i < count; the freed last slot is reset.
    void RemoveStem(int32_t i);
    // Before the first chord whose left edge is smaller; the copy and the given chord get the
    // inserted mark. A full record ignores it.
    void InsertStemSorted(CLocStem& chord);
    // The stave's transfer rows into the parameter block, then a chord per non-empty rectangle of
    // the candidate list (a count, then left, top, right, bottom each); throws
    // CLocExc_BadStaveParams before the block is set and CLocExc_NoEmptyStem when full.
    void AddStems(int16_t* const* transferRows, const int16_t* candidates);
    // Each chord in its own handler: a failing chord does not stop the others.
    void DetectAllEndStrokes();
    void RecognizeAllHeads();
    bool IsArcAtStemEnds(const int32_t arc[4]);

    int32_t Count() const { return m_count; }
    CStaveParams& Params() { return m_params; }

private:
    std::array<CLocStem, kStems> m_stems;
    int32_t m_count = 0;
    // No slot from here up was written or handed out since it was last reset: Clear resets only
    // the slots below.
    int32_t m_used = kStems;
    CStaveParams m_params;
    CLocContext* m_context;
};
