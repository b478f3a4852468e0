#pragma once

#include <cstdint>

class CLocContext;
class CStaveParams;
class CSymbolMask;

// One located stem with its note-head slots, copied by value. Only what the stave record, the
// context and the mask pass touch is here; the head, stroke and mark analyses come with the stem
// chord recognition and answer "nothing found" until then (each noting its call in the context's
// pass log).
class CLocStem {
public:
    void Reset();
    void SetOwner(CLocContext* owner) { m_owner = owner; }
    CLocContext* Owner() const { return m_owner; }

    void DetectEndStrokes(CStaveParams& params);
    void RecognizeHeads(CStaveParams& params);
    bool IsArcAtEnds(const int32_t arc[4]) const;
    void MarkInMask(CSymbolMask& mask, int flag, CStaveParams& params);
    void OrderHeads();
    int FindAccidentals(CStaveParams& params, int mode);

    int32_t inserted = 0;       // set by CStaveRecord::InsertStemSorted
    int32_t rect[4] = {};       // the working stem rectangle
    int32_t firstRect[4] = {};  // the rectangle as first found

private:
    CLocContext* m_owner = nullptr;
};
