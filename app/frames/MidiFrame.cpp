/*
 * Keeps a piano-roll window of one or two stacked panes and makes the second follow the first.
 * SetView gives the splitter its upper view and a factory, and SplitRow later uses that factory to
 * add the lower pane, runs its first update and copies the upper pane's state into it. The three
 * sync methods copy from the view they are given to the other pane and share m_syncing. SetView
 * has to come before SplitRow, because a splitter without a factory refuses to split.
 */
#include "app/frames/MidiFrame.h"

#include <algorithm>
#include <QList>

#include "app/midiviews/MidiControllersView.h"
#include "app/midiviews/MidiScrView.h"
#include "midi/views/MidiViewBase.h"
#include "platform/qt/Document.h"
#include "platform/qt/View.h"

CMidiBaseFrame::CMidiBaseFrame() { resize(900, 600); }

CMidiSplitter::CMidiSplitter() {
    setOrientation(Qt::Vertical);
    setChildrenCollapsible(false);
}

void CMidiSplitter::Init(CView* top, TViewFactory bottom) {
    m_bottomFactory = std::move(bottom);
    if (top != nullptr) {
        top->setMinimumSize(kMinPane, kMinPane);
        addWidget(top);
    }
}

CView* CMidiSplitter::GetPane(int row) const {
    return row >= 0 && row < count() ? dynamic_cast<CView*>(widget(row)) : nullptr;
}

bool CMidiSplitter::SplitRow(int heightBefore) {
    if (count() >= 2 || !m_bottomFactory || heightBefore < 1) return false;
    CView* lower = m_bottomFactory();
    if (lower == nullptr) return false;
    lower->setMinimumSize(kMinPane, kMinPane);
    // The splitter may still be lower than the row asked for, so the total is raised until both
    // rows fit. With a 5-pixel handle, 300 asked for in a height of 200 gives a total of 315 and a
    // lower row of 10.
    const int total = std::max(height(), heightBefore + kMinPane + handleWidth());
    addWidget(lower);
    setSizes({heightBefore, std::max(kMinPane, total - heightBefore - handleWidth())});
    return true;
}

void CMidiSplitter::DeleteRow(int row) {
    if (count() < 2 || row < 0) return;
    if (QWidget* lower = widget(1)) {
        lower->hide();
        lower->deleteLater();
        // Taking the parent away removes the pane from the splitter at once, so count() is already
        // 1 while the deletion itself waits for the event loop.
        lower->setParent(nullptr);
    }
}

std::pair<int, int> CMidiSplitter::ProportionalHeights(int current0, int min0, int current1, int min1, int available) {
    // Rows of no height share the height equally.
    int lower = current0 > 0 && current1 > 0
                    ? static_cast<int>(available / (static_cast<double>(current0) / current1 + 1) + 0.5)
                    : available / 2;
    if (lower < min1 && min1 + min0 < available) lower = min1;
    int upper = available - lower;
    // The upper row's minimum wins when both do not fit: equal rows in 15 with minimums of 10
    // start as 7 and 8 and end as 10 and 5. The two results still add up to the available height.
    if (upper < min0) upper = min0;
    return {upper, available - upper};
}

void CMidiSplitter::resizeEvent(QResizeEvent* event) {
    if (count() == 2) {
        // The sizes are read before the base class handles the event, since its layout changes
        // them and the old proportion would be lost.
        const QList<int> current = sizes();
        const int available = event->size().height() - handleWidth();
        const auto [upper, lower] = ProportionalHeights(current[0], kMinPane, current[1], kMinPane, available);
        TWnd<QSplitter>::resizeEvent(event);
        setSizes({upper, lower});
        return;
    }
    TWnd<QSplitter>::resizeEvent(event);
}

CMidiFrame::CMidiFrame()
    : m_splitter(new CMidiSplitter), m_lowerFactory([]() -> CView* { return new CMidiControllersView; }) {}

bool CMidiFrame::SplitRow(int heightBefore) {
    auto* top = dynamic_cast<CMidiScrView*>(m_splitter->GetPane(0));
    // Read before the split, so that the last step can put the upper pane back where it was.
    const int scrollX = top != nullptr ? top->GetScrollPixel(0) : 0;
    if (!m_splitter->SplitRow(heightBefore)) return false;
    if (auto* lower = dynamic_cast<CMidiScrView*>(m_splitter->GetPane(1))) lower->OnInitialUpdate();
    if (top != nullptr) {
        SyncPaneTrack(top);
        top->ScrollHorz(CScrView::kThumbTrack, scrollX);
    }
    return true;
}

void CMidiFrame::SetView(CView* view) {
    SetActiveView(view);
    // The factory and the document are looked up when the split happens, so a factory set after
    // SetView still counts. An empty one returns null, which leaves the window at one row.
    m_splitter->Init(view, [this]() -> CView* {
        if (!m_lowerFactory) return nullptr;
        CView* lower = m_lowerFactory();
        if (lower != nullptr && GetActiveDocument() != nullptr) lower->AttachDocument(GetActiveDocument());
        return lower;
    });
    setWidget(m_splitter);
    OnUpdateFrameTitle();
}

CMidiScrView* CMidiFrame::GetOtherPane(const CView* view) const {
    CView* top = m_splitter->GetPane(0);
    // A view that is not the upper pane gets the upper pane as its answer, even if it is in
    // neither row.
    CView* other = view == top ? m_splitter->GetPane(1) : top;
    return dynamic_cast<CMidiScrView*>(other);
}

void CMidiFrame::SyncPaneGeometry(CMidiScrView* view) {
    if (m_syncing || view == nullptr) return;
    CMidiScrView* other = GetOtherPane(view);
    if (other == nullptr || other->GetLogic() == nullptr || view->GetLogic() == nullptr) return;
    // Changing the other pane may lead back into a sync method; while the flag is set such a
    // nested call returns at once instead of bouncing between the panes.
    m_syncing = true;
    other->GetLogic()->SetHeaderWidth(view->GetLogic()->GetHeaderWidth());
    other->GetLogic()->SetHorzZoom(view->GetLogic()->GetHorzZoom());
    // The scroll position is in pixels, so it marks the same place in both panes only after the
    // zoom has been copied.
    other->ScrollHorz(CScrView::kThumbTrack, view->GetScrollPixel(0));
    other->update();
    m_syncing = false;
}

void CMidiFrame::SyncShowActualPlayback(CMidiScrView* view) {
    if (m_syncing || view == nullptr) return;
    CMidiScrView* other = GetOtherPane(view);
    if (other == nullptr || other->GetLogic() == nullptr || view->GetLogic() == nullptr) return;
    m_syncing = true;
    other->GetLogic()->SetValueMode(view->GetLogic()->GetValueMode());
    other->GetLogic()->OnMidiUpdate(view->GetLogic(), qvmidiview::kUpdateAll, nullptr);
    m_syncing = false;
}

void CMidiFrame::SyncPaneTrack(CMidiScrView* view) {
    if (m_syncing || view == nullptr) return;
    CMidiScrView* other = GetOtherPane(view);
    if (other == nullptr || other->GetLogic() == nullptr || view->GetLogic() == nullptr) return;
    m_syncing = true;
    other->GetLogic()->SetPart(view->GetLogic()->GetPart());
    auto* mine = dynamic_cast<CMidiPerTrackView*>(view->GetLogic());
    auto* theirs = dynamic_cast<CMidiPerTrackView*>(other->GetLogic());
    if (mine != nullptr && theirs != nullptr) theirs->SetTrack(mine->GetTrack());
    // The flag must be cleared before the next two calls, which would otherwise return without
    // doing anything.
    m_syncing = false;
    SyncShowActualPlayback(view);
    SyncPaneGeometry(view);
}
