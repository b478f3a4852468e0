#pragma once

#include <cstdint>
#include <memory>

class CAtomOperation;
class CMultiOperation;
class CQuavertine4Doc;
class CScore;
class CUndoHistory;

// The door through which model code changes a document: collects the atoms of one user action
// (each applied at once) into one undo step, and hands out new object ids.
class CUndoTransaction {
public:
    // With no history nothing is recorded; with no counter the transaction keeps its own.
    CUndoTransaction(CQuavertine4Doc* document, CUndoHistory* history, int32_t* idCounter);
    ~CUndoTransaction();

    CUndoTransaction(const CUndoTransaction&) = delete;
    CUndoTransaction& operator=(const CUndoTransaction&) = delete;

    // Opens one level; the outermost Begin starts a step named by the string id.
    void Begin(int32_t nameStringId);
    // Applies the atom and collects it; false (and the atom dropped) when no step is open or the
    // atom's target cannot be found.
    bool Add(std::unique_ptr<CAtomOperation> atom);
    // Closes one level; the outermost Commit pushes a non-empty step into the history.
    bool Commit();
    // Undoes what the open step collected and closes it, whatever the nesting.
    void Rollback();
    // Increments the object-id counter and returns the new id.
    int32_t NextObjectId();

    // Null when the transaction does not record: model code then changes objects directly.
    CUndoHistory* GetHistory() const { return m_history; }
    bool IsRecording() const { return m_history != nullptr; }
    CQuavertine4Doc* GetDocument() const { return m_document; }
    // Atoms act on this score instead of the document's when set.
    void SetScoreOverride(CScore* score) { m_scoreOverride = score; }
    CScore* GetScoreOverride() const { return m_scoreOverride; }
    int32_t GetNesting() const { return m_nesting; }
    bool IsOpen() const { return m_current != nullptr; }
    // The step being collected, or null.
    const CMultiOperation* GetCurrent() const { return m_current.get(); }

private:
    int32_t m_nesting = 0;
    CQuavertine4Doc* m_document = nullptr;
    CScore* m_scoreOverride = nullptr;
    std::unique_ptr<CMultiOperation> m_current;
    CUndoHistory* m_history = nullptr;
    int32_t* m_idCounter = nullptr;
    std::unique_ptr<int32_t> m_ownCounter;
};
