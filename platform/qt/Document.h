#pragma once

#include <string>
#include <vector>

#include "platform/qt/CmdTarget.h"

class CDocTemplate;
class CView;

// A document of the framework: a path, a title, a modified flag and the views that show it. It is
// owned by its template, which creates it with a frame and a first view and deletes it when it
// closes.
class CDocument : public CCmdTarget {
public:
    CDocument() = default;
    ~CDocument() override;
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;

    CDocTemplate* GetDocTemplate() const { return m_template; }
    void SetDocTemplate(CDocTemplate* docTemplate) { m_template = docTemplate; }

    // Paths are kept absolute and canonical (symbolic links and "." resolved, letter case kept).
    const std::string& GetPathName() const { return m_pathName; }
    // Takes the path, names the document after the file and, when asked, puts the path at the top of
    // the recent-file list.
    virtual void SetPathName(const std::string& path, bool addToRecentFiles = true);
    // The document becomes untitled.
    void ClearPathName();
    const std::string& GetTitle() const { return m_title; }
    virtual void SetTitle(const std::string& title);

    bool IsModified() const { return m_modified; }
    // A change of the flag shows in the windows' titles.
    virtual void SetModifiedFlag(bool modified = true);
    // What a window's title shows of the document: its title, then the modified mark while it holds
    // unsaved changes.
    static constexpr const char* kModifiedMark = " *";
    std::string GetWindowTitle() const { return m_modified ? m_title + kModifiedMark : m_title; }

    // A new empty document; false ends it.
    virtual bool OnNewDocument();
    // Checks that the file can be read; the document's own reading is the subclass's.
    virtual bool OnOpenDocument(const std::string& path);
    virtual bool OnSaveDocument(const std::string& path);
    // Closes every frame of the document and deletes it through its template.
    virtual void OnCloseDocument();
    // Asks to save a modified document (Yes, No, Cancel); false when the user cancels or the save
    // fails, so the close must not go on.
    virtual bool SaveModified();
    // Saves to the document's path, or asks for one; true when saved.
    virtual bool DoFileSave();
    // Called after a view was added or removed; with no view left the document closes.
    virtual void OnChangedViewList();
    // The idle time the document asked for (AskIdleTime).
    virtual void OnIdle() {}

    void AddView(CView* view);
    void RemoveView(CView* view);
    const std::vector<CView*>& GetViews() const { return m_views; }
    void UpdateAllViews(CView* sender, long hint = 0, void* object = nullptr);

    // Commands reach the document after its views.
    bool OnCmdMsg(int id, CCmdUI* ui) override;

    // The canonical form of a path as documents keep it.
    static std::string CanonicalPath(const std::string& path);
    // The file name of a path (after its last '/').
    static std::string FileNameOf(const std::string& path);

protected:
    void UpdateFrameTitles();
    // OnIdle runs once at the application's next idle time, after the events waiting now (the
    // paint of a view just shown among them); without an application it never runs.
    void AskIdleTime();

private:
    CDocTemplate* m_template = nullptr;
    std::string m_pathName;
    std::string m_title;
    bool m_modified = false;
    std::vector<CView*> m_views;
    bool m_closing = false;
};
