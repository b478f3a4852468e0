#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDocument;
class CMDIChildWnd;
class CView;

// Creates documents of one kind with their frame and first view, from a document string of seven
// newline-separated fields: window title, document name, new-file name, filter name, filter
// extension, shell type id, shell type name. It owns the documents it created.
class CDocTemplate {
public:
    enum EDocStringIndex { windowTitle, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName };
    enum EConfidence { noAttempt, maybeAttemptForeign, maybeAttemptNative, yesAttemptForeign, yesAttemptNative, yesAlreadyOpen };

    using TDocumentFactory = std::function<std::unique_ptr<CDocument>()>;
    using TFrameFactory = std::function<CMDIChildWnd*()>;
    using TViewFactory = std::function<CView*()>;

    CDocTemplate(std::string docString, TDocumentFactory document, TFrameFactory frame, TViewFactory view);
    virtual ~CDocTemplate();

    // The field, or false when the string has no such field.
    bool GetDocString(std::string& field, EDocStringIndex index) const;
    const std::string& GetDocStringText() const { return m_docString; }

    // An open document of this template at the path (canonical paths, compared exactly) is
    // yesAlreadyOpen; the path's extension equal to the filter extension, ignoring case, is
    // yesAttemptNative; anything else yesAttemptForeign.
    virtual EConfidence MatchDocType(const std::string& path, CDocument*& match);
    // A new document (empty path) or the file's; null, with nothing left behind, when the document
    // refuses. The frame is shown only when the document is ready.
    virtual CDocument* OpenDocumentFile(const std::string& path, bool makeVisible = true);

    const std::vector<std::unique_ptr<CDocument>>& GetDocuments() const { return m_documents; }
    // Deletes the document (its frames are already gone).
    void RemoveDocument(CDocument* document);
    // Closes every document without asking.
    void CloseAllDocuments();
    // A frame and view for the document in addition to the ones it has; null when none could be made.
    CMDIChildWnd* CreateNewFrame(CDocument* document);
    // A new view object of the template's class (a splitter's second pane); null without a class.
    CView* CreateViewObject() const { return m_viewFactory ? m_viewFactory() : nullptr; }

protected:
    // The file extension of a path from its last '.', with the dot; empty when the file name has none.
    static std::string ExtensionOf(const std::string& path);

private:
    std::string m_docString;
    TDocumentFactory m_documentFactory;
    TFrameFactory m_frameFactory;
    TViewFactory m_viewFactory;
    std::vector<std::unique_ptr<CDocument>> m_documents;
    int m_untitledCount = 0;
};
