/*
 * Keeps a document's path, title, modified flag and view list, and carries changes of title and
 * flag to the window titles. The view list drives the lifetime: when RemoveView takes the last
 * view, the document closes, and OnCloseDocument ends in the template deleting it. SaveModified is
 * a separate question that OnCloseDocument does not ask, so callers that must not lose changes ask
 * it first.
 */
#include "platform/qt/Document.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/qt/DocTemplate.h"
#include "platform/qt/Frames.h"
#include "platform/qt/View.h"
#include "platform/qt/WinApp.h"

namespace {

constexpr unsigned kIdsSaveChanges = 61718;  // "Save changes to %1?"
constexpr unsigned kIdsFailedToOpen = 61704;  // "Failed to open document."

std::string InsertArgument(std::string text, const std::string& argument) {
    const size_t at = text.find("%1");
    // Only the first %1 is replaced, so one inside the argument stays as text.
    if (at != std::string::npos) text.replace(at, 2, argument);
    return text;
}

}  // namespace

CDocument::~CDocument() {
    // The application must not call OnIdle on a deleted document.
    if (CWinApp* app = CWinApp::Get()) app->CancelIdleTime(this);
    for (CView* view : m_views) view->DetachDocument();
}

void CDocument::AskIdleTime() {
    if (CWinApp* app = CWinApp::Get()) app->AskIdleTime(this);
}

std::string CDocument::CanonicalPath(const std::string& path) {
    if (path.empty()) return path;
    std::error_code error;
    // weakly_canonical also takes a path whose last parts do not exist yet, as for a file still to
    // be written.
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    return error ? std::filesystem::absolute(path, error).lexically_normal().string() : canonical.string();
}

std::string CDocument::FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void CDocument::SetPathName(const std::string& path, bool addToRecentFiles) {
    m_pathName = CanonicalPath(path);
    SetTitle(FileNameOf(m_pathName));
    if (addToRecentFiles && CWinApp::Get() != nullptr) CWinApp::Get()->AddToRecentFileList(m_pathName);
}

void CDocument::ClearPathName() {
    m_pathName.clear();
}

void CDocument::SetTitle(const std::string& title) {
    m_title = title;
    UpdateFrameTitles();
}

void CDocument::SetModifiedFlag(bool modified) {
    if (m_modified == modified) return;
    m_modified = modified;
    UpdateFrameTitles();
}

bool CDocument::OnNewDocument() {
    m_pathName.clear();
    SetModifiedFlag(false);
    return true;
}

bool CDocument::OnOpenDocument(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // On some platforms a folder opens as a stream without error, hence the second test.
    if (!file || std::filesystem::is_directory(path)) {
        QvMessageBox(kIdsFailedToOpen, {}, qvmb::kOk | qvmb::kIconError);
        return false;
    }
    SetModifiedFlag(false);
    return true;
}

bool CDocument::OnSaveDocument(const std::string& path) {
    SetModifiedFlag(false);
    return true;
}

void CDocument::OnCloseDocument() {
    if (m_closing) return;
    // Destroying frames can lead back here through the view list; the flag stops a second close.
    m_closing = true;
    // The frames go first; their views leave the list as they are destroyed.
    // A frame may hold several views (a split window): each frame goes once, after every view let
    // go of the document.
    std::vector<CMDIChildWnd*> frames;
    for (CView* view : m_views) {
        view->DetachDocument();
        CMDIChildWnd* frame = view->GetParentFrame();
        if (frame != nullptr && std::find(frames.begin(), frames.end(), frame) == frames.end()) frames.push_back(frame);
    }
    // Emptied before the frames delete the views, so no dangling pointers stay in the list.
    m_views.clear();
    for (CMDIChildWnd* frame : frames) frame->DestroyFrame();
    if (m_template != nullptr) m_template->RemoveDocument(this);  // deletes this
}

bool CDocument::SaveModified() {
    if (!IsModified()) return true;
    const std::string name = m_pathName.empty() ? m_title : FileNameOf(m_pathName);
    const int answer = QvMessageBox(kIdsSaveChanges, InsertArgument(QvLoadString(kIdsSaveChanges), name),
                                    qvmb::kYesNoCancel | qvmb::kIconWarning);
    if (answer == qvmb::kIdCancel) return false;
    // No drops the changes: the close may go on with the flag still set.
    if (answer == qvmb::kIdNo) return true;
    return DoFileSave();
}

bool CDocument::DoFileSave() {
    // With no path the save fails, and SaveModified then holds back the close.
    if (m_pathName.empty()) return false;
    return OnSaveDocument(m_pathName);
}

void CDocument::OnChangedViewList() {
    // After the last view this may delete the document, so callers touch no member afterwards.
    if (m_views.empty() && !m_closing) OnCloseDocument();
}

void CDocument::AddView(CView* view) {
    if (std::find(m_views.begin(), m_views.end(), view) != m_views.end()) return;
    m_views.push_back(view);
    OnChangedViewList();
}

void CDocument::RemoveView(CView* view) {
    const auto it = std::find(m_views.begin(), m_views.end(), view);
    if (it == m_views.end()) return;
    m_views.erase(it);
    OnChangedViewList();
}

void CDocument::UpdateAllViews(CView* sender, long hint, void* object) {
    // A copy, because an OnUpdate that adds or removes a view would invalidate an iteration over
    // m_views itself.
    const std::vector<CView*> views = m_views;
    for (CView* view : views) {
        if (view != sender) view->OnUpdate(sender, hint, object);
    }
}

bool CDocument::OnCmdMsg(int id, CCmdUI* ui) {
    return DispatchOwnCommand(id, ui);
}

void CDocument::UpdateFrameTitles() {
    for (CView* view : m_views) {
        if (CMDIChildWnd* frame = view->GetParentFrame()) frame->OnUpdateFrameTitle();
    }
}
