/*
 * Composes a document window's caption from the title, window number, suffix and modified mark,
 * and passes each title update on to the main window.
 */
#include "app/frames/ChildFrame.h"

#include <algorithm>
#include <vector>

#include "platform/qt/Document.h"
#include "platform/qt/QtText.h"
#include "platform/qt/View.h"
#include "platform/qt/WinApp.h"

// Windows are numbered in the order their first view appears in the document's list, and one with
// several views counts once: views in frames A, A, B make B number 2.
int CChildFrame::GetWindowNumber() const {
    const CDocument* document = GetActiveDocument();
    if (document == nullptr) return 0;
    std::vector<const CMDIChildWnd*> frames;
    for (const CView* view : document->GetViews()) {
        const CMDIChildWnd* frame = view->GetParentFrame();
        if (frame != nullptr && std::find(frames.begin(), frames.end(), frame) == frames.end()) frames.push_back(frame);
    }
    if (frames.size() < 2) return 0;
    const auto it = std::find(frames.begin(), frames.end(), this);
    return it == frames.end() ? 0 : static_cast<int>(it - frames.begin()) + 1;
}

std::string CChildFrame::ComposeTitle() const {
    const CDocument* document = GetActiveDocument();
    std::string title = document != nullptr ? document->GetTitle() : QvFromQt(windowTitle());
    // The limit covers the title and its number. A 514-character title has no room for ":2", so
    // the number is left out whole; the suffix and the mark are added beyond the limit.
    if (title.size() > kMaxTitle) title.resize(kMaxTitle);
    if (const int number = GetWindowNumber(); number > 0) {
        std::string tail(1, ':');
        tail += std::to_string(number);
        if (title.size() + tail.size() <= kMaxTitle) title += tail;
    }
    title += m_titleSuffix;
    if (document != nullptr && document->IsModified()) title += CDocument::kModifiedMark;
    return title;
}

void CChildFrame::OnUpdateFrameTitle() {
    if (GetActiveDocument() == nullptr) return;
    const QString title = QvText(ComposeTitle());
    if (windowTitle() != title) setWindowTitle(title);
    if (CWinApp* app = CWinApp::Get(); app != nullptr && app->GetMainWnd() != nullptr) app->GetMainWnd()->OnUpdateFrameTitle();
}
