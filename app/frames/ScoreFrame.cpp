/*
 * Turns the split-screen commands into splitter layouts and reports which layout is showing. The
 * command handlers rearrange, split or unsplit the splitter, and the update handlers work out
 * their check marks from its present state, so no separate mode has to be kept in step when the
 * user drags the bar. SetView supplies the first view and a way to make further ones through the
 * document's template.
 */
#include "app/frames/ScoreFrame.h"

#include "app/shell/Quavertine4App.h"
#include "dialogs/CheckedMessageBox.h"
#include "platform/qt/DocTemplate.h"
#include "platform/qt/Document.h"
#include "platform/qt/View.h"

namespace {
// Shares of pane 00 between these limits count as both panes showing; beyond them one pane counts
// as showing alone. A share of 0.5 therefore checks kCmdTiffAndEnf.
constexpr double kSmallShare = 0.2;
constexpr double kLargeShare = 0.8;
constexpr int kPrefOverlay = 73;
constexpr int kSettingAskOverlay = 1809;
constexpr unsigned kIdsOverlayQuestion = 22504;
constexpr unsigned kIdsKeepOverlay = 22505;
constexpr unsigned kIdsSplitScreen = 22506;
constexpr unsigned kIdsOverlayCaption = 22507;
constexpr unsigned kIdsDoNotShowAgain = 63051;
}  // namespace

CEMFFrame::CEMFFrame() : m_splitter(new CEMFSplitter) {
    resize(900, 700);
    OnCommand(kCmdSplitRows, [this]() { m_splitter->ArrangeInRows(); });
    OnUpdateCommand(kCmdSplitRows, [this](CCmdUI& ui) { ui.SetCheck(m_splitter->GetArrangement() == CEMFSplitter::kRows); });
    OnCommand(kCmdSplitColumns, [this]() { m_splitter->ArrangeInColumns(); });
    OnUpdateCommand(kCmdSplitColumns,
                    [this](CCmdUI& ui) { ui.SetCheck(m_splitter->GetArrangement() == CEMFSplitter::kColumns); });
    OnCommand(kCmdTiffAndEnf, [this]() {
        // The old image pane goes first, so that Split starts from a single pane and places the
        // bar afresh.
        m_splitter->DeleteImagePane();
        m_splitter->Split(m_splitter->SplitExtent() / 2);
    });
    OnUpdateCommand(kCmdTiffAndEnf, [this](CCmdUI& ui) {
        const double share = m_splitter->Pane00AreaShare();
        ui.SetCheck(m_splitter->IsSplit() && share > kSmallShare && share < kLargeShare);
    });
    OnCommand(kCmdTiffOnly, [this]() {
        m_splitter->DeleteImagePane();
        const bool columns = m_splitter->GetArrangement() == CEMFSplitter::kColumns;
        // The sliver left over is on opposite sides: columns split at 20, rows at 40 before the
        // end, so an extent of 700 gives 660. That is why the update handler below tests for a
        // small share in columns and a large one in rows.
        m_splitter->Split(columns ? 20 : m_splitter->SplitExtent() - 40);
    });
    OnUpdateCommand(kCmdTiffOnly, [this](CCmdUI& ui) {
        const double share = m_splitter->Pane00AreaShare();
        const bool columns = m_splitter->GetArrangement() == CEMFSplitter::kColumns;
        ui.SetCheck(m_splitter->IsSplit() && (columns ? share < kSmallShare : share > kLargeShare));
    });
    OnCommand(kCmdEnfOnly, [this]() { m_splitter->DeleteImagePane(); });
    OnUpdateCommand(kCmdEnfOnly, [this](CCmdUI& ui) {
        const double share = m_splitter->Pane00AreaShare();
        const bool columns = m_splitter->GetArrangement() == CEMFSplitter::kColumns;
        // Besides having no split, a bar dragged almost to the end counts too, with the limits the
        // other way round from kCmdTiffOnly.
        ui.SetCheck(!m_splitter->IsSplit() || (columns ? share > kLargeShare : share < kSmallShare));
    });
    OnCommand(kCmdCloseOverlay, [this]() { OnCloseOverlay(); });
}

// Asks (while setting 1809 is on) whether overlay stays the default view mode, then leaves the
// overlay for rows.
void CEMFFrame::OnCloseOverlay() {
    if (g_pApp != nullptr && g_pApp->GetInternalBool(kSettingAskOverlay)) {
        int check = 0;
        const int answer = ShowCheckedMessageBoxEx(kIdsOverlayCaption, kIdsOverlayQuestion, kIdsDoNotShowAgain,
                                                   kIdsKeepOverlay, kIdsSplitScreen, 0, 0, &check, -1);
        // An answer other than yes stores false. The answer affects only the stored preference, as
        // the overlay is left below either way.
        g_pApp->SetPrefBool(kPrefOverlay, answer == CCheckedMessageBox::kIdYes);
        if (check != 0) g_pApp->SetInternalBool(kSettingAskOverlay, false);
    }
    // Rows already in place are left alone.
    if (m_splitter->GetArrangement() != CEMFSplitter::kRows) m_splitter->ArrangeInRows();
}

void CEMFFrame::SetView(CView* view) {
    SetActiveView(view);
    // The document and its template are looked up when a pane is needed, not now; without either
    // the result is null.
    m_splitter->Init(view, [this]() -> CView* {
        CDocument* document = GetActiveDocument();
        CDocTemplate* docTemplate = document != nullptr ? document->GetDocTemplate() : nullptr;
        return docTemplate != nullptr ? docTemplate->CreateViewObject() : nullptr;
    });
    setWidget(m_splitter);
    OnUpdateFrameTitle();
}
