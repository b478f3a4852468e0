#pragma once

#include <cstdint>
#include <vector>

#include "recognition/locate/MultiMeasureRests.h"
#include "recognition/rle/RleImage.h"

class CLocContext;
class CLocMgr;
class ILocEmitter;
struct TStaveRecord;

// The recognizers the localizer context holds that come with later stages: each answers "none
// found" and notes its call in the context's pass log.

class CTabReader {
public:
    void Clear() {}
};
