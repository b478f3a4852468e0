#pragma once

#include <memory>

#include "edit/Autosave.h"
#include "edit/ObjectIdCounter.h"
#include "edit/PropertiesOwner.h"
#include "edit/UndoHistory.h"
#include "edit/UndoHost.h"
#include "edit/UndoTransaction.h"
#include "score/containers/Score.h"
#include "score/containers/ScoreAtomContext.h"
#include "score/settings/DocumentPreferences.h"

namespace qvtest {

// What model tests need of a document: a score, its id counter, undo history and transaction,
// and the document's preference sets with their defaults.
class CTestDocument : public IPropertiesOwner, public IUndoHost, public IScoreAtomContext {
public:
    CTestDocument() : m_transaction(this, &m_history, &m_idCounter) {
        m_history.SetDocument(this);
        DefineDocumentPreferences(*this, {});
        DefineDocumentInternalSettings(*this);
    }
    ~CTestDocument() override { m_history.Clear(); }

    CScore* GetScore() const { return m_score.get(); }
    void SetScore(std::unique_ptr<CScore> score) {
        m_history.Clear();
        m_score = std::move(score);
        if (m_score) m_score->AttachDocument(this, &m_idCounter);
    }
    CObjectIdCounter& GetIdCounter() { return m_idCounter; }
    CUndoHistory& GetHistory() { return m_history; }
    CUndoTransaction& GetTransaction() { return m_transaction; }

    void SetModifiedFlag(bool modified = true) override { m_modified = modified; }
    bool IsModified() const { return m_modified; }
    void OnUndoableEdit() override { ++m_edits; }
    int GetEditCount() const { return m_edits; }
    CScore* GetAtomScore() override { return m_score.get(); }

private:
    CObjectIdCounter m_idCounter;
    std::unique_ptr<CScore> m_score;
    CUndoHistory m_history;
    CUndoTransaction m_transaction;
    bool m_modified = false;
    int m_edits = 0;
};

}  // namespace qvtest
