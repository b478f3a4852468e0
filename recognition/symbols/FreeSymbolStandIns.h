#pragma once

#include <cstdint>

#include "recognition/rle/RleImage.h"

struct TStaveTable;

// The recognizers the free-symbol scanner offers its blobs to that come with later stages: each
// answers "nothing found". Their real classes replace these, keeping the entry points.

// Measure-repeat signs.
class CMeasureRepeatRecognizer {
public:
    void Bind(const CRleImage* image, const TStaveTable* table) {
        m_image = image;
        m_table = table;
    }
    // True with the sign's rectangle and value when the blob is a measure-repeat sign.
    bool Recognize(int stave, const int32_t blob[4], int32_t sign[4], int32_t& value);

private:
    const CRleImage* m_image = nullptr;
    const TStaveTable* m_table = nullptr;
};
