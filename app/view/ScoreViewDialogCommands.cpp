// The score view's commands that its editor carries out with a dialog, and the part-structure
// commands: Score Header, Text Styles, Add empty pages, Unify Signatures, Format Score, Default Voices,
// the Score-Part entries, Align chord symbols to the bottom, Reset Tempo, Bracketing and Automatic Drum
// Track.
#include <functional>
#include <utility>

#include "app/editor/ScoreEditor.h"
#include "app/view/ScoreView.h"
#include "score/containers/Score.h"

void CQuavertine4View::RegisterDialogCommands() {
    // Each runs the editor's operation, then the parts are laid out and every view follows.
    const std::pair<int, std::function<bool(CScoreEditor&)>> commands[] = {
        {kCmdScoreHeader, [](CScoreEditor& editor) { return editor.EditScoreHeader(); }},
        {kCmdTextStyles, [](CScoreEditor& editor) { return editor.EditTextStyles(0, false) >= 0; }},
        {kCmdAddEmptyPages, [](CScoreEditor& editor) { return editor.AddEmptyPages(); }},
        {kCmdUnifySignatures, [](CScoreEditor& editor) { return editor.UnifySignatures(); }},
        {kCmdFormatScore, [](CScoreEditor& editor) { return editor.FormatScore(); }},
        {kCmdDefaultVoices, [](CScoreEditor& editor) { return editor.DefaultVoices(); }},
        {kCmdInsertPartBefore, [](CScoreEditor& editor) { return editor.InsertPartBefore(); }},
        {kCmdInsertPartAfter, [](CScoreEditor& editor) { return editor.InsertPartAfter(); }},
        {kCmdRemovePart, [](CScoreEditor& editor) { return editor.RemoveCurrentPart(); }},
        {kCmdAlignChordSymbols, [](CScoreEditor& editor) { return editor.AlignChordSymbols(); }},
        {kCmdResetTempo, [](CScoreEditor& editor) { return editor.ResetTempoCurve(); }},
        {kCmdBracketing, [](CScoreEditor& editor) { return editor.EditBracketing(); }},
        {kCmdAutomaticDrumTrack, [](CScoreEditor& editor) { return editor.AutomaticDrumTrack(); }},
    };
    for (const auto& [id, command] : commands) {
        OnCommand(id, [this, command = command]() {
            if (m_editor == nullptr || GetScore() == nullptr) return;
            // A syllable or text being typed is stored first.
            m_editor->EndTextEdit(false);
            m_editor->EndFretEntry();
            command(*m_editor);
            if (CScore* score = GetScore()) score->UpdatePartLayout(nullptr);
            InvalidateAll(true);
            UpdateAllDocumentViews();
        });
        OnUpdateCommand(id, [this, id = id](CCmdUI& ui) {
            const bool removable = id != kCmdRemovePart || (m_editor != nullptr && m_editor->CanRemovePart());
            ui.Enable(m_editor != nullptr && !IsImagePane() && removable);
        });
    }
}
