#pragma once

#include <QResizeEvent>
#include <QSplitter>
#include <functional>
#include <utility>

#include "app/frames/ChildFrame.h"
#include "platform/qt/Wnd.h"

class CMidiScrView;
class CView;

// The window of a MIDI view that needs no second pane (overview, event list, karaoke).
class CMidiBaseFrame : public CChildFrame {
public:
    CMidiBaseFrame();
};

// The piano-roll window's splitter: at most two rows, the view of row 0 kept for good; the lower
// row is made by the factory and is always the one that goes.
class CMidiSplitter : public TWnd<QSplitter> {
public:
    using TViewFactory = std::function<CView*()>;
    static constexpr int kMinPane = 10;

    CMidiSplitter();
    void Init(CView* top, TViewFactory bottom);
    int GetRowCount() const { return count(); }
    CView* GetPane(int row) const;
    // A second row below one of the given height; false when already split or no lower view can be
    // made.
    bool SplitRow(int heightBefore);
    // Row 0 asked for deletes row 1; nothing with one row.
    void DeleteRow(int row);
    // The heights of rows 0 and 1 in the available height, the lower row keeping its share.
    static std::pair<int, int> ProportionalHeights(int current0, int min0, int current1, int min1, int available);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    TViewFactory m_bottomFactory;
};

// The piano roll's window: the piano roll on top and, split off below, a view that follows its
// part, track, value mode, header width, horizontal zoom and scroll position.
class CMidiFrame : public CMidiBaseFrame {
public:
    CMidiFrame();
    void SetView(CView* view) override;
    CMidiSplitter& GetSplitter() { return *m_splitter; }
    // The lower row's views come from here (a controllers view unless replaced; none keeps the
    // window at one row).
    void SetLowerViewFactory(CMidiSplitter::TViewFactory factory) { m_lowerFactory = std::move(factory); }
    // Splits off the lower pane below an upper row of the height: it gets its first update and
    // follows the upper pane, whose horizontal position stays. False when already split.
    bool SplitRow(int heightBefore);
    // The pane that is not the given one, when both are MIDI views.
    CMidiScrView* GetOtherPane(const CView* view) const;
    void SyncPaneGeometry(CMidiScrView* view);
    void SyncShowActualPlayback(CMidiScrView* view);
    void SyncPaneTrack(CMidiScrView* view);
    bool IsSyncing() const { return m_syncing; }

private:
    CMidiSplitter* m_splitter;
    CMidiSplitter::TViewFactory m_lowerFactory;
    bool m_syncing = false;
};
