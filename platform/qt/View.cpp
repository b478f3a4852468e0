/*
 * Ties a view to its document: attaching registers it there, destruction takes it out, unhandled
 * commands pass on to the document, and painting goes to OnDraw.
 */
#include "platform/qt/View.h"

#include "platform/qt/Document.h"
#include "platform/qt/Frames.h"
#include <QPaintEvent>

CView::CView() {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

CView::~CView() {
    // Cleared before RemoveView, so anything that calls back into this view meanwhile finds no
    // document.
    CDocument* document = m_document;
    m_document = nullptr;
    if (document != nullptr) document->RemoveView(this);
}

void CView::AttachDocument(CDocument* document) {
    m_document = document;
    if (document != nullptr) document->AddView(this);
}

CMDIChildWnd* CView::GetParentFrame() const {
    for (QWidget* parent = parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
        if (auto* frame = dynamic_cast<CMDIChildWnd*>(parent)) return frame;
    }
    return nullptr;
}

bool CView::OnCmdMsg(int id, CCmdUI* ui) {
    if (DispatchOwnCommand(id, ui)) return true;
    return m_document != nullptr && m_document->OnCmdMsg(id, ui);
}

void CView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    OnDraw(painter);
}
