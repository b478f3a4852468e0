#pragma once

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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CDocument* m_document = nullptr;
};
