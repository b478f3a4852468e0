// The editor's side of Edit > Copy, Cut and Paste: the score clipboard, mirrored on the system's.
#include <string>
#include <vector>

#include "app/editor/PasteOptionsDialog.h"
#include "app/editor/ScoreEditor.h"
#include "app/palettes/PaletteManager.h"
#include "edit/UndoTransaction.h"
#include "platform/core/Clipboard.h"
#include "platform/core/MessageBox.h"
#include "score/clipboard/ScoreClipboard.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/System.h"
#include "score/ops/StepNames.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"

namespace {

using PM = CPaletteManager;

// Shown when the system's clipboard holds bytes under the score clipboard's format that do not
// read as a copy.
constexpr const char* kDamagedClipboard =
    "The clipboard holds music that cannot be read; nothing was pasted.";
// TakeSystemClipboard shows this on the reported size alone, before any bytes are fetched.
constexpr const char* kOversizedClipboard =
    "The clipboard holds too much to be music copied here; nothing was pasted.";
// Shown when Cut finds a selection it cannot copy; the selection stays.
constexpr const char* kCutManyParts =
    "Only music selected in one part can be cut; select in one part and cut again.";
// CutSelection picks this text when the copy failed although no more than one part holds selected
// music.
constexpr const char* kCutNothing = "The selection holds no music to copy; nothing was cut.";

}  // namespace

// The clipboard is built on the first call and then shared by every editor in the process, so
// music copied in one score can be pasted in another. The reference stays valid until the program
// ends.
CScoreClipboard& TheScoreClipboard() {
    static CScoreClipboard clipboard;
    return clipboard;
}

// Copies the selection to the score clipboard and then mirrors its bytes on the system's. The
// result tells whether the score clipboard took the music, and CutSelection deletes nothing unless
// it is true. A missing system clipboard does not count as a failure.
bool CScoreEditor::CopySelectedPart() {
    if (m_score == nullptr || !HasSelection()) return false;
    // The selection is brought up to date with the current mode and tool, and the preselection
    // committed, before the parts are counted; otherwise the count and the copy would work on an
    // older selection.
    m_selection->RebuildTargets(g_PaletteManager.GetEditMode() & PM::EditModeMask, g_PaletteManager.GetSelectedTool());
    m_selection->CommitPreselection();
    if (CScoreClipboard::CountSelectedParts(*m_score) != 1) return false;
    CPart* part = m_score->GetFirstSelectedPart();
    CScoreClipboard& clipboard = TheScoreClipboard();
    if (part == nullptr || !clipboard.CopySelection(*part, true, true)) return false;
    if (IClipboard* system = QvGetClipboard()) system->Put(kScoreClipboardFormat, clipboard.GetBytes(), {});
    return true;
}

void CScoreEditor::CopySelection() {
    // While a text is typed the copy is of its selected characters alone.
    if (m_textEditor != nullptr) {
        CopyEditedText();
        return;
    }
    SyncIfStale();
    CopySelectedPart();
    // The selection is dropped whether or not the copy succeeded; Cut keeps it when its copy
    // fails.
    ClearSelection(true);
    UpdateAllViews();
}

void CScoreEditor::CutSelection() {
    if (m_textEditor != nullptr) {
        CutEditedText();
        return;
    }
    EndFretEntry();
    SyncIfStale();
    if (!HasSelection()) return;
    // The copy comes before the deletion and decides whether it happens at all.
    if (!CopySelectedPart()) {
        // The clipboard keeps its previous copy, so deleting would lose the music for good.
        const bool manyParts = m_score != nullptr && CScoreClipboard::CountSelectedParts(*m_score) > 1;
        QvMessageBox(0, manyParts ? kCutManyParts : kCutNothing, qvmb::kOk | qvmb::kIconWarning);
        UpdateAllViews();
        return;
    }
    DeleteSelection();
    if (m_score != nullptr) m_score->UpdatePartLayout(nullptr);
    EnsureSynced();
    UpdateAllViews();
}

// True means the paste may go on, with the system's bytes or with what the score clipboard already
// held; false is returned after a message has told the user why nothing is pasted.
bool CScoreEditor::TakeSystemClipboard() {
    IClipboard* system = QvGetClipboard();
    if (system == nullptr) return true;
    // The size is tested before Get, so an oversized block is not read into the vector.
    if (system->Size(kScoreClipboardFormat) > kScoreClipboardMaxBytes) {
        QvMessageBox(0, kOversizedClipboard, qvmb::kOk | qvmb::kIconWarning);
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!system->Get(kScoreClipboardFormat, bytes)) return true;
    CScoreClipboard& clipboard = TheScoreClipboard();
    // Bytes equal to the held copy, as after a copy made in this program, are not parsed a second
    // time.
    if (bytes == clipboard.GetBytes()) return true;
    if (clipboard.SetBytes(bytes)) return true;
    QvMessageBox(0, kDamagedClipboard, qvmb::kOk | qvmb::kIconWarning);
    return false;
}

// Pastes at the pressed symbol: before or after a barline, at the position of a vertical event, or
// at the bare point for any other symbol.
void CScoreEditor::PasteAtChunk(CChunk* chunk, const TViewPoint& point, bool replace) {
    if (IsViewFlagSet() || m_transaction == nullptr || chunk == nullptr) return;
    SyncIfStale();
    if (auto* barline = chunk->GetTag() == CBarlineChunk::kTag ? dynamic_cast<CBarlineChunk*>(chunk) : nullptr) {
        CSystem* right = barline->GetRightColumn();
        CSystem* left = barline->GetLeftColumn();
        CSystem* column = right != nullptr ? right : left;
        CSystemManager* manager = column != nullptr ? column->GetSystemManager() : nullptr;
        if (manager == nullptr || !TakeSystemClipboard()) return;
        // New columns go in before the right column, or after the left one at the end. With a left
        // column of index 4 and no right one, the index is 5.
        const int32_t index = right != nullptr ? right->GetIndex() : left->GetIndex() + 1;
        CPasteOptionsPrompt prompt;
        TheScoreClipboard().PasteAtBarline(*manager, index, *m_transaction, replace, &prompt);
        FinishPaste();
        return;
    }
    auto* event = chunk->GetTag() == CVerticalEventChunk::kTag ? dynamic_cast<CVerticalEventChunk*>(chunk) : nullptr;
    if (event == nullptr || event->GetMeasure() == nullptr) {
        PasteAtPoint(point, replace);
        return;
    }
    // The clipboard is taken before Begin, so a refused clipboard leaves no step open.
    if (!TakeSystemClipboard()) return;
    m_transaction->Begin(kStepPaste);
    TheScoreClipboard().PasteAtPosition(*event->GetMeasure(), event->GetPosition(), *m_transaction, replace);
    m_transaction->Commit();
    FinishPaste();
}

void CScoreEditor::PasteAtPoint(const TViewPoint& point, bool replace) {
    if (IsViewFlagSet() || m_transaction == nullptr) return;
    SyncIfStale();
    int32_t position = 0;
    CMeasure* measure = MeasureAt(point.x, position);
    if (measure == nullptr || !TakeSystemClipboard()) return;
    m_transaction->Begin(kStepPaste);
    TheScoreClipboard().PasteAtPosition(*measure, position, *m_transaction, replace);
    m_transaction->Commit();
    FinishPaste();
}

// Shared end of the three paste paths: the part's layout is updated first, then the editor is
// synced to it, then the views are redrawn.
void CScoreEditor::FinishPaste() {
    if (m_score != nullptr) m_score->UpdatePartLayout(m_part);
    EnsureSynced();
    UpdateAllViews();
}
