#pragma once

#include "score/ops/SwapAtom.h"
#include "score/tables/ETextStyleMgr.h"

class CScore;

// Replaces the text styles of the score.
class COpScoreTextStylesChange : public TSwapAtom<COpScoreTextStylesChange, CETextStyleMgr> {
public:
    COpScoreTextStylesChange(CScore* score, const CETextStyleMgr& styles);
    explicit COpScoreTextStylesChange(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CScore* score, const CETextStyleMgr& styles);

    bool Apply() override;
};
