#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "edit/Autosave.h"
#include "edit/ObjectIdCounter.h"
#include "edit/PropertiesOwner.h"
#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "score/containers/ScoreAtomContext.h"

class CPageLayoutServices;
class CScore;

// The score document: owns its score, its undo history and the transaction built on that history
// and on the document's object-id counter, and holds its preferences and internal settings.
class CQuavertine4Doc : public IPropertiesOwner,
                        public IUndoHost,
                        public IScoreAtomContext,
                        public IAutosaveDocument {
public:
    CQuavertine4Doc();
    ~CQuavertine4Doc() override;

    CQuavertine4Doc(const CQuavertine4Doc&) = delete;
    CQuavertine4Doc& operator=(const CQuavertine4Doc&) = delete;

    // A new score's preferences: every item at its default, then the document preferences take the
    // program's copies (none without a program owner).
    void ResetPreferencesForNewScore(const IPropertiesOwner* program);

    // Null while the document has no score.
    CScore* GetScore() const { return m_score.get(); }
    // Takes the score and makes it the document's own: attached to the document's preferences, id
    // counter and layout, and laid out.
    void SetScore(std::unique_ptr<CScore> score);

    // The counter every new score and MIDI object id is drawn from; 0 at construction.
    CObjectIdCounter& GetIdCounter() { return m_idCounter; }
    CUndoHistory& GetHistory() { return m_history; }
    CUndoTransaction& GetTransaction() { return *m_transaction; }
    CAutosave& GetAutosave() { return m_autosave; }

    void SetModifiedFlag(bool modified = true) override { m_modified = modified; }
    bool IsModified() const { return m_modified; }
    // Autosave counts the edits of a document that has a score.
    void OnUndoableEdit() override;
    CScore* GetAtomScore() override { return m_score.get(); }
    // Writes the score to the path as a score file, keeping the document's path and modified flag.
    bool SaveEnfCopy(const std::string& path) override;
    // The score file's bytes in memory, stored to the path by the autosave's thread.
    std::unique_ptr<IAutosaveSnapshot> TakeSnapshot(const std::string& path) override;
    // Takes the score of a recovery file: the document is marked retrieved and modified, and stays
    // untitled. False, with the document unchanged, when the file cannot be read as a score.
    bool OpenRecoveredFile(const std::string& path);
    bool IsRetrieved() const { return m_retrieved; }
    void ClearRetrieved() { m_retrieved = false; }

private:
    CObjectIdCounter m_idCounter;
    // Declared before the score, which points at it.
    std::unique_ptr<CPageLayoutServices> m_layout;
    std::unique_ptr<CScore> m_score;
    CUndoHistory m_history;
    std::unique_ptr<CUndoTransaction> m_transaction;
    CAutosave m_autosave;
    bool m_modified = false;
    bool m_retrieved = false;
};
