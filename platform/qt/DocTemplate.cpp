/*
 * Builds the documents of one kind and owns them through m_documents. Opening goes in the order
 * document, registration, frame, view, contents, showing, so that a refusal at a late step can be
 * undone through the ordinary close path. Closing comes back the other way: the document destroys
 * its frames and then calls RemoveDocument, which deletes it, so a pointer to a document must not
 * be used after its close.
 */
#include "platform/qt/DocTemplate.h"

#include <algorithm>
#include <cctype>

#include "platform/qt/Document.h"
#include "platform/qt/Frames.h"
#include "platform/qt/View.h"
#include "platform/qt/WinApp.h"

namespace {

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
    // Sizes are compared first because std::equal reads as many characters of b as a has; the cast
    // keeps std::tolower off negative values, for which it is undefined.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

CDocTemplate::CDocTemplate(std::string docString, TDocumentFactory document, TFrameFactory frame, TViewFactory view)
    : m_docString(std::move(docString)),
      m_documentFactory(std::move(document)),
      m_frameFactory(std::move(frame)),
      m_viewFactory(std::move(view)) {}

CDocTemplate::~CDocTemplate() {
    // Runs while the list is still alive, since closing documents call back into RemoveDocument.
    CloseAllDocuments();
}

bool CDocTemplate::GetDocString(std::string& field, EDocStringIndex index) const {
    size_t start = 0;
    // Each pass skips one field: for "A\nB\nC" and index 1, start moves from 0 to 2 and the field
    // is "B". An empty field still gives true.
    for (int i = 0; i < index; ++i) {
        start = m_docString.find('\n', start);
        if (start == std::string::npos) {
            field.clear();
            return false;
        }
        ++start;
    }
    const size_t end = m_docString.find('\n', start);
    field = m_docString.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return true;
}

std::string CDocTemplate::ExtensionOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "/a.b/file" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return path.substr(dot);
}

CDocTemplate::EConfidence CDocTemplate::MatchDocType(const std::string& path, CDocument*& match) {
    match = nullptr;
    const std::string canonical = CDocument::CanonicalPath(path);
    for (const auto& document : m_documents) {
        if (!document->GetPathName().empty() && document->GetPathName() == canonical) {
            match = document.get();
            return yesAlreadyOpen;
        }
    }
    std::string extension;
    // Without the emptiness test, a template with no filter extension would claim paths that have
    // none either.
    if (GetDocString(extension, filterExt) && !extension.empty() && EqualsIgnoringCase(extension, ExtensionOf(path)))
        return yesAttemptNative;
    return yesAttemptForeign;
}

CMDIChildWnd* CDocTemplate::CreateNewFrame(CDocument* document) {
    if (!m_frameFactory || !m_viewFactory) return nullptr;
    CMDIChildWnd* frame = m_frameFactory();
    if (frame == nullptr) return nullptr;
    CView* view = m_viewFactory();
    if (view == nullptr) {
        delete frame;
        return nullptr;
    }
    frame->SetView(view);
    view->AttachDocument(document);
    // SetView ran before the view had its document, so the title is brought up to date again.
    frame->OnUpdateFrameTitle();
    return frame;
}

CDocument* CDocTemplate::OpenDocumentFile(const std::string& path, bool makeVisible) {
    std::unique_ptr<CDocument> owned = m_documentFactory ? m_documentFactory() : nullptr;
    if (!owned) return nullptr;
    CDocument* document = owned.get();
    document->SetDocTemplate(this);
    // Registered before the frame is made, so that both ways of refusing find it in the list.
    m_documents.push_back(std::move(owned));
    CMDIChildWnd* frame = CreateNewFrame(document);
    // Only a template without a frame factory may go on with no window.
    if (frame == nullptr && m_frameFactory) {
        RemoveDocument(document);
        return nullptr;
    }
    // A refusing document takes its frame with it; the frame was never shown.
    auto refuse = [&]() -> CDocument* {
        if (frame != nullptr) {
            document->OnCloseDocument();
        } else {
            RemoveDocument(document);
        }
        return nullptr;
    };
    if (path.empty()) {
        std::string name;
        GetDocString(name, fileNewName);
        if (name.empty()) name = "Untitled";
        // With the name "Doc" the titles run "Doc1", "Doc2"; a refused document uses up its
        // number.
        document->SetTitle(name + std::to_string(++m_untitledCount));
        if (!document->OnNewDocument()) return refuse();
    } else {
        if (!document->OnOpenDocument(path)) return refuse();
        document->SetPathName(path, true);
    }
    if (frame != nullptr && makeVisible) {
        CMDIFrameWnd* main = CWinApp::Get() != nullptr ? CWinApp::Get()->GetMainWnd() : nullptr;
        if (main != nullptr) {
            main->AddChild(frame);
        } else {
            frame->show();
        }
        if (CView* view = frame->GetActiveView()) view->OnInitialUpdate();
    }
    return document;
}

void CDocTemplate::RemoveDocument(CDocument* document) {
    const auto it = std::find_if(m_documents.begin(), m_documents.end(),
                                 [document](const std::unique_ptr<CDocument>& d) { return d.get() == document; });
    if (it == m_documents.end()) return;
    // Taken out of the list before deletion, so the destructor runs with the list already
    // consistent.
    std::unique_ptr<CDocument> owned = std::move(*it);
    m_documents.erase(it);
    owned.reset();
}

void CDocTemplate::CloseAllDocuments() {
    while (!m_documents.empty()) {
        CDocument* document = m_documents.back().get();
        const size_t before = m_documents.size();
        document->OnCloseDocument();
        // A close that left the count unchanged is finished here, else the loop would not end.
        if (m_documents.size() == before) RemoveDocument(document);
    }
}
