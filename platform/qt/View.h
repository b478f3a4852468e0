#pragma once

#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include "platform/qt/Wnd.h"

class CDocument;
class CMDIChildWnd;

// A view of a document inside a frame. Commands reach the view first, then its document.
class CView : public TWnd<QWidget> {
public:
    CView();
    ~CView() override;

    CDocument* GetDocument() const { return m_document; }
    // Attaches the view to the document (AddView); a view has one document for its life.
    void AttachDocument(CDocument* document);
    // The document leaves before the view (it is closing).
    void DetachDocument() { m_document = nullptr; }
    CMDIChildWnd* GetParentFrame() const;

    virtual void OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }
    virtual void OnUpdate(CView* sender, long hint, void* object) { update(); }
    virtual void OnDraw(QPainter& painter) {}

    bool OnCmdMsg(int id, CCmdUI* ui) override;

    // The view's place in a split frame: the number of panes (1 or 2) and its index (with two panes
    // the image pane is 0 and the score pane 1; a single pane is 0).
    int GetPaneCount() const { return m_paneCount; }
    int GetPaneIndex() const { return m_paneIndex; }
    void SetPane(int count, int index) {
        m_paneCount = count;
        m_paneIndex = index;
    }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CDocument* m_document = nullptr;
    int m_paneCount = 1;
    int m_paneIndex = 0;
};
