/*
 * Centres the music for output and takes that back afterwards. BeginCenteredPrint returns the
 * history's current operation, which the caller must hand to EndCenteredPrint. Both do nothing
 * more when the preference is off.
 */
#include "app/Quavertine4Doc.h"
#include "app/view/ScoreView.h"
#include "edit/ProgramProperties.h"
#include "layout/PreferenceReads.h"

namespace {

constexpr int32_t kPrefCenterMusic = 52;

bool CentresMusic() {
    return PreferenceBool(GetProgramProperties(), kPrefCenterMusic, true);
}

// A given view wins; otherwise the first score view that is no image pane, or null.
CQuavertine4View* ScorePane(CQuavertine4Doc& document, CQuavertine4View* view) {
    if (view != nullptr) return view;
    for (CView* candidate : document.GetViews()) {
        auto* scoreView = dynamic_cast<CQuavertine4View*>(candidate);
        if (scoreView != nullptr && !scoreView->IsImagePane()) return scoreView;
    }
    return nullptr;
}

}  // namespace

COperation* CQuavertine4Doc::BeginCenteredPrint(CQuavertine4View* view) {
    COperation* remembered = m_history.GetCurrent();
    if (!CentresMusic()) return remembered;
    if (CQuavertine4View* pane = ScorePane(*this, view)) pane->ApplyPageSetup(true);
    return remembered;
}

void CQuavertine4Doc::EndCenteredPrint(COperation* remembered, CQuavertine4View* view) {
    // An unchanged current operation means the page setup added nothing, so an undo would take
    // back the user's own edit.
    if (!CentresMusic() || m_history.GetCurrent() == remembered) return;
    if (CQuavertine4View* pane = ScorePane(*this, view)) {
        pane->UndoOrRedo(true, 1);
    } else {
        m_history.Undo();
    }
    // The undone centring would otherwise remain as something to redo.
    m_history.DropRedoTail();
}
