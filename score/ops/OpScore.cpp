#include "score/ops/OpScore.h"

#include "score/containers/Score.h"

COpScoreTextStylesChange::COpScoreTextStylesChange(CScore* score, const CETextStyleMgr& styles)
    : TSwapAtom(score != nullptr ? score->GetTextStyles() : CETextStyleMgr(), styles, {}) {
    SetScore(score);
}

bool COpScoreTextStylesChange::Execute(CScore* score, const CETextStyleMgr& styles) {
    if (score == nullptr) return false;
    score->SetTextStyles(styles);
    return true;
}

bool COpScoreTextStylesChange::Apply() {
    if (!ResolveTargets()) return false;
    return Execute(GetScore(), m_new);
}
