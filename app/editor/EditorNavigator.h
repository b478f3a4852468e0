/*
 * Answers the buttons of a previous/next dialog by forwarding them to a score editor: CanMove asks
 * whether a step is possible, Move makes it and returns the editor's result. Both sync the editor
 * before they ask it anything, and a button id outside the six handled gives false.
 */
#pragma once

#include "app/editor/ScoreEditor.h"
#include "dialogs/EMFPrevNextDialog.h"

// The line dialogs' moves made by the score editor: parts, pages of the score in print order and
// lines, each move scrolled into view.
class CEditorNavigator final : public CEMFPrevNextDialog::INavigator {
public:
    explicit CEditorNavigator(CScoreEditor& editor) : m_editor(editor) {}

    bool CanMove(int button) override {
        m_editor.EnsureSynced();
        switch (button) {
        case CEMFPrevNextDialog::kIdcPrevPart: return m_editor.HasPrevPart();
        case CEMFPrevNextDialog::kIdcPrevPage: return m_editor.HasPrevPage();
        case CEMFPrevNextDialog::kIdcPrevLine: return m_editor.HasPrevLine();
        case CEMFPrevNextDialog::kIdcNextLine: return m_editor.HasNextLine();
        case CEMFPrevNextDialog::kIdcNextPage: return m_editor.HasNextPage();
        case CEMFPrevNextDialog::kIdcNextPart: return m_editor.HasNextPart();
        default: return false;
        }
    }
    bool Move(int button) override {
        // Synced here too, so that Move doesn't depend on a CanMove call having come just before
        // it.
        m_editor.EnsureSynced();
        switch (button) {
        case CEMFPrevNextDialog::kIdcPrevPart: return m_editor.PrevPart();
        case CEMFPrevNextDialog::kIdcPrevPage: return m_editor.PrevPageOfScore();
        case CEMFPrevNextDialog::kIdcPrevLine: return m_editor.PrevLine();
        case CEMFPrevNextDialog::kIdcNextLine: return m_editor.NextLine();
        case CEMFPrevNextDialog::kIdcNextPage: return m_editor.NextPageOfScore();
        case CEMFPrevNextDialog::kIdcNextPart: return m_editor.NextPart();
        default: return false;
        }
    }
    void RedrawView() override { m_editor.RedrawView(); }

private:
    // Borrowed, not owned: the editor must outlive the navigator.
    CScoreEditor& m_editor;
};
