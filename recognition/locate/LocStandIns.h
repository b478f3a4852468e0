#pragma once

#include <cstdint>
#include <vector>

#include "recognition/rle/RleImage.h"

class CLocContext;
class CLocMgr;
class ILocEmitter;
struct TStaveRecord;

// The recognizers the localizer context holds that come with later stages: each answers "none
// found" and notes its call in the context's pass log.

class CArpeggioCandidates {
public:
    void Clear() {}
    void Add(int32_t, const int32_t*) {}
};

class CStaffTextFinder {
public:
    void Clear() {}
};

class CTabReader {
public:
    void Clear() {}
};

class CMultiMeasureRestFinder {
public:
    explicit CMultiMeasureRestFinder(CLocContext* context) : m_context(context) {}
    void Bind(const TStaveRecord& stave);
    // True with the rest's rectangle and measure count when the band holds a multi-measure rest.
    bool FindInMeasure(const TShortRect& band, int32_t rect[4], int32_t& count);

private:
    CLocContext* m_context;
};
