#pragma once

#include "app/Quavertine4Doc.h"

// Clears the document's ready flag for a routine and puts the previous value back however the
// routine ends, an exception included.
class CReadyGuard {
public:
    explicit CReadyGuard(CQuavertine4Doc& document) : m_document(document), m_previous(document.m_ready) {
        document.m_ready = false;
    }
    ~CReadyGuard() { m_document.m_ready = m_previous; }
    CReadyGuard(const CReadyGuard&) = delete;
    CReadyGuard& operator=(const CReadyGuard&) = delete;

private:
    CQuavertine4Doc& m_document;
    bool m_previous;
};
