#pragma once

#include <memory>

#include "score/ops/SwapAtom.h"
#include "score/symbols/text/TextData.h"

class CTextChunk;

// Replaces the block of a text chunk: its lines and its style.
class COpTextChangeData : public TSwapAtom<COpTextChangeData, CTextData> {
public:
    COpTextChangeData(CTextChunk* chunk, const CTextData& text);
    explicit COpTextChangeData(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CTextChunk* chunk, const CTextData& text);
    bool Apply() override;
    bool StaysInColumn() const override { return true; }
};
