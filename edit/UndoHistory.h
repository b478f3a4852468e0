#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "edit/Operation.h"

class IUndoHost;

// Command ids of Edit/Undo and Edit/Redo, which choose the list FillUndoRedoList fills.
constexpr int32_t kCommandEditUndo = 57643;
constexpr int32_t kCommandEditRedo = 57644;

// A document's committed operations with the cursor between what can be undone and redone.
class CUndoHistory {
public:
    // Longest list FillUndoRedoList produces.
    static constexpr size_t kMaxListEntries = 1000;

    CUndoHistory();
    ~CUndoHistory();

    CUndoHistory(const CUndoHistory&) = delete;
    CUndoHistory& operator=(const CUndoHistory&) = delete;

    // The owning document, told of every push, undo and redo; null for a history of its own.
    void SetDocument(IUndoHost* document) { m_document = document; }
    IUndoHost* GetDocument() const { return m_document; }

    bool CanUndo() const;
    bool CanRedo() const;
    // Undoes the current operation through a fresh inverse; false when there is nothing to undo.
    bool Undo();
    // Applies the operation after the current one; false when there is nothing to redo.
    bool Redo();
    // Drops the redo tail, appends the operation and makes it current.
    void Push(std::unique_ptr<COperation> operation);
    // Deletes every operation after the current one (all of them when none is current).
    void DropRedoTail();
    // Forgets every operation.
    void Clear();
    // The document was saved (or opened) with the operations through the current one done. Undo
    // and redo that come back to this place tell the document it is unmodified again.
    void MarkSaved();
    // The document changed outside the operations: no place is the saved one any more.
    void ForgetSaved() { m_savedValid = false; }
    bool IsAtSaved() const { return m_savedValid && CountUndoable() == m_savedCount; }
    // The current operation (the next to undo), or null.
    COperation* GetCurrent() const;
    // Operations from the first through the current one.
    int32_t CountUndoable() const;
    // Operations after the current one.
    int32_t CountRedoable() const;
    // Replaces the list with the names of the operations that undo (57643) or redo (57644) reach,
    // nearest first; any other command id leaves it empty.
    void FillUndoRedoList(std::vector<std::string>& list, int32_t commandId) const;

private:
    using TOperationList = std::list<std::unique_ptr<COperation>>;

    void NotifyEdit();
    // The operation after the current one, or end.
    TOperationList::iterator NextAfterCurrent();
    TOperationList::const_iterator NextAfterCurrent() const;

    TOperationList m_operations;
    TOperationList::iterator m_current;  // end() when none is current
    IUndoHost* m_document = nullptr;
    // Operations done when the document was saved, while that place is still in the list.
    int32_t m_savedCount = 0;
    bool m_savedValid = false;
};
