#pragma once

#include <cstdint>
#include <memory>
#include <utility>

class CAtomOperation;
class CMultiOperation;
class CObjectIdCounter;
class CUndoHistory;
class IAtomContext;
class IUndoHost;

// The door through which model code changes a document: collects the atoms of one user action
// (each applied at once) into one undo step, and hands out new object ids.
class CUndoTransaction {
public:
    // With no history nothing is recorded; with no counter the transaction keeps its own.
    CUndoTransaction(IUndoHost* document, CUndoHistory* history, CObjectIdCounter* idCounter);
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
    IUndoHost* GetDocument() const { return m_document; }
    // Atoms act on this context (a score of its own, say) instead of the document when set.
    void SetContextOverride(IAtomContext* context) { m_contextOverride = context; }
    IAtomContext* GetContextOverride() const { return m_contextOverride; }
    int32_t GetNesting() const { return m_nesting; }
    bool IsOpen() const { return m_current != nullptr; }
    // The step being collected, or null.
    const CMultiOperation* GetCurrent() const { return m_current.get(); }

private:
    int32_t m_nesting = 0;
    IUndoHost* m_document = nullptr;
    IAtomContext* m_contextOverride = nullptr;
    std::unique_ptr<CMultiOperation> m_current;
    CUndoHistory* m_history = nullptr;
    CObjectIdCounter* m_idCounter = nullptr;
    std::unique_ptr<CObjectIdCounter> m_ownCounter;
};

// The one way model code makes an undoable change: when the transaction records, the atom built
// from the arguments is applied and collected; otherwise (no transaction, or one without a
// history) the same change is made at once by the atom's static Execute with the same arguments.
// The answer is the atom's or Execute's.
template <class TAtom, class... TArgs>
bool RecordOrApply(CUndoTransaction* transaction, TArgs&&... args) {
    if (transaction != nullptr && transaction->IsRecording()) {
        return transaction->Add(std::make_unique<TAtom>(std::forward<TArgs>(args)...));
    }
    return TAtom::Execute(std::forward<TArgs>(args)...);
}
