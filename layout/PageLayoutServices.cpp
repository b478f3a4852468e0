#include "layout/PageLayoutServices.h"

#include "layout/PageBreaker.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"

namespace {

constexpr int32_t kSingleLineMode = 3;

}  // namespace

void CPageLayoutServices::SpaceColumn(CSystem& column) {}

void CPageLayoutServices::RelayoutPart(CPart& part, int32_t fromColumn) {
    const CScore* score = part.GetScore();
    CPageBreaker::Relayout(part, score && score->GetLayoutMode() == kSingleLineMode);
}
