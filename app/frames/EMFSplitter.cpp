/*
 * Shows a score view alone or together with an image view that a factory makes on demand. The
 * widget order carries the meaning: the image is widget 0 in rows and widget 1 in columns, and the
 * getters rely on it. Init has to run before Split, which needs the factory. After panes are
 * added, removed or rearranged, UpdatePaneMembers tells the views their new place.
 */
#include "app/frames/EMFSplitter.h"

#include <QList>
#include <QObject>
#include <QResizeEvent>
#include <QTimer>

#include "platform/qt/Document.h"
#include "platform/qt/View.h"

CEMFSplitter::CEMFSplitter() {
    setOrientation(Qt::Vertical);
    setChildrenCollapsible(true);
    OnMessage(kMsgPostSplit, [this](uintptr_t position, intptr_t) -> intptr_t {
        // Other code may have split the frame between the posting and the handling of this
        // message.
        if (!IsSplit()) Split(static_cast<int>(position));
        return 0;
    });
    QObject::connect(this, &QSplitter::splitterMoved, this, [this](int, int) { OnSplitterMoved(); });
}

CEMFSplitter::~CEMFSplitter() = default;

void CEMFSplitter::Init(CView* scoreView, TViewFactory factory) {
    m_factory = std::move(factory);
    addWidget(scoreView);
    UpdatePaneMembers();
}

CView* CEMFSplitter::GetPane00() const {
    return count() > 0 ? dynamic_cast<CView*>(widget(0)) : nullptr;
}

CView* CEMFSplitter::GetImagePane() const {
    if (!IsSplit()) return nullptr;
    return dynamic_cast<CView*>(widget(m_arrangement == kColumns ? 1 : 0));
}

CView* CEMFSplitter::GetScorePane() const {
    if (count() == 0) return nullptr;
    if (!IsSplit()) return dynamic_cast<CView*>(widget(0));
    return dynamic_cast<CView*>(widget(m_arrangement == kColumns ? 0 : 1));
}

// In columns the right widget gets index 0 and the left one index 1. A score view left alone gets
// index 0.
void CEMFSplitter::UpdatePaneMembers() {
    const int n = count();
    for (int i = 0; i < n; ++i) {
        auto* view = dynamic_cast<CView*>(widget(i));
        if (view == nullptr) continue;
        // In rows the top pane is the image pane; in columns the right one.
        const int index = n == 1 ? 0 : (m_arrangement == kColumns ? n - 1 - i : i);
        view->SetPane(n, index);
    }
}

int CEMFSplitter::SplitExtent() const {
    return m_arrangement == kColumns ? width() : height();
}

// A factory that yields no view leaves the splitter unchanged. The position is held kMinPane from
// both ends: with an extent of 300, 500 becomes 290 and 3 becomes 10.
bool CEMFSplitter::Split(int position) {
    if (IsSplit() || !m_factory) return false;
    CView* score = GetScorePane();
    CView* image = m_factory();
    if (image == nullptr) return false;
    if (score != nullptr && score->GetDocument() != nullptr) image->AttachDocument(score->GetDocument());
    const int extent = std::max(SplitExtent(), 2 * kMinPane);
    const int first = std::clamp(position, kMinPane, std::max(kMinPane, extent - kMinPane));
    if (m_arrangement == kColumns) {
        addWidget(image);
        setSizes({first, extent - first});
    } else {
        insertWidget(0, image);
        setSizes({first, extent - first});
    }
    image->show();
    UpdatePaneMembers();
    // Runs last, when the view already has its document, size and pane index.
    image->OnInitialUpdate();
    return true;
}

void CEMFSplitter::DeleteImagePane() {
    CView* image = GetImagePane();
    if (image == nullptr) return;
    image->hide();
    // Unparenting takes the view out of the splitter, so the update below counts the score pane
    // alone.
    image->setParent(nullptr);
    delete image;
    UpdatePaneMembers();
}

void CEMFSplitter::ArrangeInRows() {
    if (m_arrangement == kRows) return;
    m_arrangement = kRows;
    const bool split = IsSplit();
    // The image still sits in its column place, while GetImagePane would already look in the row
    // place. Inserting a widget the splitter holds moves it.
    CView* image = split ? dynamic_cast<CView*>(widget(1)) : nullptr;
    setOrientation(Qt::Vertical);
    if (image != nullptr) insertWidget(0, image);
    if (split) setSizes({height() / 2, height() / 2});
    UpdatePaneMembers();
}

void CEMFSplitter::ArrangeInColumns() {
    if (m_arrangement == kColumns) return;
    m_arrangement = kColumns;
    const bool split = IsSplit();
    CView* image = split ? dynamic_cast<CView*>(widget(0)) : nullptr;
    setOrientation(Qt::Horizontal);
    if (image != nullptr) addWidget(image);
    if (split) setSizes({width() / 2, width() / 2});
    UpdatePaneMembers();
}

// In rows, a top pane 75 high in a client area of 400 by 300 gives 0.25.
double CEMFSplitter::Pane00AreaShare() const {
    if (!IsSplit()) return 0.0;
    const double client = static_cast<double>(width()) * static_cast<double>(height());
    if (client <= 0.0) return 0.0;
    const QList<int> extents = sizes();
    const double pane = m_arrangement == kColumns ? static_cast<double>(extents[0]) * height()
                                                  : static_cast<double>(extents[0]) * width();
    return pane / client;
}

// The removal waits for the event loop, so the view is not deleted inside the splitter's own
// signal. If several are queued, the later ones find no image pane and do nothing.
void CEMFSplitter::OnSplitterMoved() {
    if (!IsSplit()) return;
    const QList<int> extents = sizes();
    // A pane dragged away: the image pane's view goes, whichever pane vanished.
    if (extents[0] == 0 || extents[1] == 0) QTimer::singleShot(0, this, [this]() { DeleteImagePane(); });
}

void CEMFSplitter::resizeEvent(QResizeEvent* event) {
    QSplitter::resizeEvent(event);
    // Every resize divides a split frame into halves again.
    if (IsSplit()) {
        const int extent = SplitExtent();
        // The second pane takes the odd pixel: 301 divides into 150 and 151.
        setSizes({extent / 2, extent - extent / 2});
    }
}
