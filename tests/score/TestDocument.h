#pragma once

#include <functional>
#include <memory>

#include "edit/Autosave.h"
#include "edit/ObjectIdCounter.h"
#include "edit/PropertiesOwner.h"
#include "edit/UndoHistory.h"
#include "edit/UndoHost.h"
#include "edit/UndoTransaction.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/ScoreAtomContext.h"
#include "score/containers/ScoreFileCache.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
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
        m_fileCache.MarkAll();
        if (m_score) m_score->AttachDocument(this, &m_idCounter);
    }
    // The score file's pieces as an autosave takes them: only what the atoms applied since the last
    // take marked is written afresh.
    CScoreFileCache& GetFileCache() { return m_fileCache; }
    CObjectIdCounter& GetIdCounter() { return m_idCounter; }
    CUndoHistory& GetHistory() { return m_history; }
    CUndoTransaction& GetTransaction() { return m_transaction; }

    void SetModifiedFlag(bool modified = true) override { m_modified = modified; }
    bool IsModified() const { return m_modified; }
    void OnUndoableEdit() override { ++m_edits; }
    void OnOperationApplied(const COperation& operation) override { m_fileCache.NoteApplied(operation); }
    int GetEditCount() const { return m_edits; }
    CScore* GetAtomScore() override { return m_score.get(); }

private:
    CObjectIdCounter m_idCounter;
    std::unique_ptr<CScore> m_score;
    CUndoHistory m_history;
    CUndoTransaction m_transaction;
    CScoreFileCache m_fileCache;
    bool m_modified = false;
    int m_edits = 0;
};

// Fills one measure of a grid score; the transaction applies without recording.
using TFillMeasure = std::function<void(CUndoTransaction& direct, CMeasure& measure, int column, int staff)>;

// Appends an empty part of the given staves and columns to the document's score, its first column
// in 4/4, and answers the part's system manager. Each column's measures are filled as the column is
// made, staff by staff, when fill is given. The document is a CTestDocument or any other with its
// score, id counter and undo host.
template <class TDocument>
CSystemManager* AppendGridPart(TDocument& doc, int staves, int columns, const TFillMeasure& fill = {}) {
    auto part = std::make_unique<CPart>(doc.GetIdCounter().Next());
    part->InitEmpty(doc.GetScore());
    CSystemManager* manager = part->GetSystemManager();
    doc.GetScore()->AppendPart(std::move(part));
    CUndoTransaction direct(&doc, nullptr, &doc.GetIdCounter());
    for (int s = 0; s < staves; ++s) manager->InsertStaffAt(0, 0, s);
    for (int c = 0; c < columns; ++c) {
        CSystem* column = manager->InsertSystemRaw(c, CSystem::kDefaultWidth, 1);
        if (c == 0) {
            direct.Begin(0);
            column->SetTimeSignature(&direct, 4, 4);
            direct.Commit();
        }
        if (!fill) continue;
        for (int s = 0; s < staves; ++s) fill(direct, *column->GetMeasure(s), c, s);
    }
    return manager;
}

// Gives the document a new score holding one such part.
template <class TDocument>
CSystemManager* MakeGridScore(TDocument& doc, int staves, int columns, const TFillMeasure& fill = {}) {
    doc.SetScore(std::make_unique<CScore>());
    return AppendGridPart(doc, staves, columns, fill);
}

}  // namespace qvtest
