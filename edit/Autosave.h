#pragma once

#include <cstdint>

class CQuavertine4Doc;

// Keeps a recovery copy of a document; here only the edit counting its undo history drives.
class CAutosave {
public:
    CAutosave();

    void SetDocument(CQuavertine4Doc* document) { m_document = document; }
    CQuavertine4Doc* GetDocument() const { return m_document; }
    // Counts one undoable edit (push, undo or redo) of the document.
    void OnEdit();
    int32_t GetEditCount() const { return m_editCount; }

private:
    CQuavertine4Doc* m_document = nullptr;
    int32_t m_editCount = 0;
};
