#pragma once

#include <cstdint>

#include "edit/UndoTransaction.h"

// Opens one named level of a transaction and commits it when the scope ends; nothing without a
// transaction.
class CUndoStepScope {
public:
    CUndoStepScope(CUndoTransaction* transaction, int32_t name) : m_transaction(transaction) {
        if (m_transaction != nullptr) m_transaction->Begin(name);
    }
    ~CUndoStepScope() {
        if (m_transaction != nullptr) m_transaction->Commit();
    }
    CUndoStepScope(const CUndoStepScope&) = delete;
    CUndoStepScope& operator=(const CUndoStepScope&) = delete;

private:
    CUndoTransaction* m_transaction;
};
