#pragma once

#include <memory>

#include "score/ops/ScoreAtomOperation.h"
#include "score/symbols/TextData.h"

class CTextChunk;

// Replaces the block of a text chunk: its lines and its style.
class COpTextChangeData : public CScoreAtomOperation {
public:
    COpTextChangeData(CTextChunk* chunk, const CTextData& text);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    COpTextChangeData(CTextData oldText, CTextData newText) : m_old(std::move(oldText)), m_new(std::move(newText)) {}
    CTextData m_old;
    CTextData m_new;
};
