#pragma once

#include <cstdint>

class IUndoHost;

// Keeps a recovery copy of a document; here only the edit counting its undo history drives.
class CAutosave {
public:
    CAutosave();

    void SetDocument(IUndoHost* document) { m_document = document; }
    IUndoHost* GetDocument() const { return m_document; }
    // Counts one undoable edit (push, undo or redo) of the document.
    void OnEdit();
    int32_t GetEditCount() const { return m_editCount; }

private:
    IUndoHost* m_document = nullptr;
    int32_t m_editCount = 0;
};
