/*
 * Collects atoms into one step between the outermost Begin and its Commit, applying each atom as
 * it arrives. Commit therefore only hands the finished step to the history and applies nothing
 * again, while Rollback applies the step's inverse.
 */
#include "edit/UndoTransaction.h"

#include "edit/MultiOperation.h"
#include "edit/ObjectIdCounter.h"
#include "edit/UndoHistory.h"
#include "edit/UndoHost.h"

CUndoTransaction::CUndoTransaction(IUndoHost* document, CUndoHistory* history, CObjectIdCounter* idCounter)
    : m_document(document), m_history(history), m_idCounter(idCounter) {
    // m_idCounter is the pointer in use either way; m_ownCounter is filled only when the
    // transaction must own the counter.
    if (m_idCounter == nullptr) {
        m_ownCounter = std::make_unique<CObjectIdCounter>();
        m_idCounter = m_ownCounter.get();
    }
}

CUndoTransaction::~CUndoTransaction() = default;

void CUndoTransaction::Begin(int32_t nameStringId) {
    // Inner levels only raise the count, so their names are ignored.
    if (m_nesting++ == 0) m_current = std::make_unique<CMultiOperation>(nameStringId);
}

bool CUndoTransaction::Add(std::unique_ptr<CAtomOperation> atom) {
    if (!atom || !m_current) return false;
    // The context has to be set before Apply, which acts on it.
    atom->SetContext(m_contextOverride != nullptr ? m_contextOverride : m_document);
    const bool applied = atom->Apply();
    if (m_document != nullptr) m_document->OnOperationApplied(*atom);
    if (!applied) return false;
    m_current->Add(std::move(atom));
    return true;
}

bool CUndoTransaction::Commit() {
    if (m_nesting <= 0) return false;  // no matching Begin
    // After two Begins the first Commit lowers 2 to 1 and leaves the step open; the second reaches
    // 0 and closes it.
    if (--m_nesting > 0) return true;
    std::unique_ptr<CMultiOperation> step = std::move(m_current);
    if (step && !step->IsEmpty() && m_history != nullptr) {
        // A history of the document marks it itself, as it does after undo and redo.
        if (m_document != nullptr && m_history->GetDocument() != m_document) m_document->SetModifiedFlag(true);
        m_history->Push(std::move(step));
    }
    return true;
}

void CUndoTransaction::Rollback() {
    if (!m_current) return;
    std::unique_ptr<CMultiOperation> step = std::move(m_current);
    if (std::unique_ptr<COperation> inverse = step->MakeInverse()) {
        inverse->Apply();
        if (m_document != nullptr) m_document->OnOperationApplied(*inverse);
    }
    // Commits still due from enclosing levels now find no matching Begin and return false.
    m_nesting = 0;
}

int32_t CUndoTransaction::NextObjectId() { return m_idCounter->Next(); }
