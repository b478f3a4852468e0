#pragma once

#include <cstdint>
#include <memory>

#include "score/ops/OpDurationChunk.h"

class CRestChunk;

// Vertical position of a rest; successive changes of one rest merge.
class COpRestBasePitch : public CDurationChunkOperation {
public:
    COpRestBasePitch(CRestChunk* rest, int32_t position);
    COpRestBasePitch(const TIdPath& ids, CScore* score, int32_t newPosition, int32_t oldPosition);
    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;
    bool CanMerge(const COperation& later) const override;
    bool Merge(COperation& later) override;

private:
    int32_t m_newPosition;
    int32_t m_oldPosition;
};
