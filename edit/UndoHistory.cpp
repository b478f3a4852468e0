/*
 * Keeps committed operations in a list with an iterator on the last one done; end() means none is
 * done, whether the list is empty or everything was undone. Undo applies a fresh inverse and then
 * steps back, while Redo steps forward and then applies. The saved place is kept as a count of
 * done operations and compared after each step to clear the document's modified flag. Being a
 * std::list, it keeps the cursor valid when other operations are added or erased.
 */
#include "edit/UndoHistory.h"

#include <iterator>

#include "edit/Autosave.h"
#include "edit/UndoHost.h"
#include "platform/core/StringTable.h"

CUndoHistory::CUndoHistory() : m_current(m_operations.end()) {}

CUndoHistory::~CUndoHistory() = default;

bool CUndoHistory::CanUndo() const { return !m_operations.empty() && m_current != m_operations.end(); }

// With operations A, B and C, a cursor at end() can redo A, one on B can redo C, and one on C has
// nothing left.
bool CUndoHistory::CanRedo() const {
    if (m_operations.empty()) return false;
    return m_current == m_operations.end() || std::next(m_current) != m_operations.end();
}

bool CUndoHistory::Undo() {
    if (!CanUndo()) return false;
    NotifyEdit();
    // When no inverse is made, nothing is applied but the cursor still steps back.
    if (std::unique_ptr<COperation> inverse = (*m_current)->MakeInverse()) {
        inverse->Apply();
        if (m_document != nullptr) m_document->OnOperationApplied(*inverse);
    }
    // The first operation has no predecessor, so undoing it moves the cursor to end(). IsAtSaved
    // counts from the cursor and must be asked only after this move.
    m_current = m_current == m_operations.begin() ? m_operations.end() : std::prev(m_current);
    if (m_document != nullptr && IsAtSaved()) m_document->SetModifiedFlag(false);
    return true;
}

bool CUndoHistory::Redo() {
    if (!CanRedo()) return false;
    NotifyEdit();
    m_current = NextAfterCurrent();
    (*m_current)->Apply();
    if (m_document != nullptr) m_document->OnOperationApplied(**m_current);
    if (m_document != nullptr && IsAtSaved()) m_document->SetModifiedFlag(false);
    return true;
}

void CUndoHistory::Push(std::unique_ptr<COperation> operation) {
    if (!operation) return;
    NotifyEdit();
    // The undone operations must go first, or the new one would be placed behind them instead of
    // behind the current one.
    DropRedoTail();
    m_operations.push_back(std::move(operation));
    m_current = std::prev(m_operations.end());
}

void CUndoHistory::DropRedoTail() {
    // Example: saved with five done, then two undone, leaves a count of 3. Dropping the tail
    // removes operations 4 and 5, and 5 > 3 voids the saved place; otherwise two new pushes would
    // reach 5 and pass for the saved state.
    const auto tail = NextAfterCurrent();
    // The saved place goes with the operations dropped.
    if (tail != m_operations.end() && m_savedCount > CountUndoable()) m_savedValid = false;
    m_operations.erase(tail, m_operations.end());
}

void CUndoHistory::Clear() {
    // Must be asked before the list is emptied. If the document stood at its saved place, the
    // empty history with count 0 becomes that place; if not, no place is.
    m_savedValid = IsAtSaved();
    m_savedCount = 0;
    m_operations.clear();
    m_current = m_operations.end();
}

void CUndoHistory::MarkSaved() {
    m_savedCount = CountUndoable();
    m_savedValid = true;
}

COperation* CUndoHistory::GetCurrent() const {
    return m_current == m_operations.end() ? nullptr : m_current->get();
}

int32_t CUndoHistory::CountUndoable() const {
    if (m_current == m_operations.end()) return 0;
    // The distance leaves out the current operation, hence the 1: with the cursor on the third, 2
    // + 1 = 3.
    return static_cast<int32_t>(
        std::distance(m_operations.begin(), TOperationList::const_iterator(m_current)) + 1);
}

int32_t CUndoHistory::CountRedoable() const {
    return static_cast<int32_t>(std::distance(NextAfterCurrent(), m_operations.cend()));
}

void CUndoHistory::FillUndoRedoList(std::vector<std::string>& list, int32_t commandId) const {
    list.clear();
    auto append = [&list](const COperation& operation) {
        list.push_back(QvLoadString(operation.GetNameStringId()));
        return list.size() < kMaxListEntries;
    };
    if (commandId == kCommandEditUndo) {
        if (m_current == m_operations.end()) return;
        // Walks backwards and tests for the first operation before the decrement, since stepping
        // before begin() is not allowed.
        for (auto it = TOperationList::const_iterator(m_current);; --it) {
            if (!append(**it) || it == m_operations.begin()) break;
        }
    } else if (commandId == kCommandEditRedo) {
        for (auto it = NextAfterCurrent(); it != m_operations.end(); ++it) {
            if (!append(**it)) break;
        }
    }
}

void CUndoHistory::NotifyEdit() {
    if (m_document != nullptr) m_document->OnUndoableEdit();
}

// A cursor at end() stands before the first operation, so the next one is begin(); in an empty
// list that equals end().
CUndoHistory::TOperationList::iterator CUndoHistory::NextAfterCurrent() {
    return m_current == m_operations.end() ? m_operations.begin() : std::next(m_current);
}

CUndoHistory::TOperationList::const_iterator CUndoHistory::NextAfterCurrent() const {
    return m_current == m_operations.end() ? m_operations.cbegin()
                                           : std::next(TOperationList::const_iterator(m_current));
}
