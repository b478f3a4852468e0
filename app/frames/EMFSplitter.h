#pragma once

#include <QResizeEvent>
#include <QSplitter>

#include <functional>

#include "platform/qt/Wnd.h"

class CView;

// The score window's splitter: the score pane alone, or with the image pane on top (rows) or on
// the right (columns). The view a split creates is always the image pane (index 0); the view that
// was there keeps its object (editor, zoom, place) as the score pane (index 1), and it is always the
// image pane's view that goes when the frame is no longer split.
class CEMFSplitter : public TWnd<QSplitter> {
public:
    enum { kRows = 0, kColumns = 1, kOverlay = 2 };
    static constexpr unsigned kMsgPostSplit = 0x800;
    static constexpr int kMinPane = 10;

    using TViewFactory = std::function<CView*()>;

    CEMFSplitter();
    ~CEMFSplitter() override;

    // The first pane, and where later panes come from.
    void Init(CView* scoreView, TViewFactory factory);
    int GetArrangement() const { return m_arrangement; }
    void SetArrangement(int arrangement) { m_arrangement = arrangement; }
    int GetPaneCount() const { return count(); }
    bool IsSplit() const { return count() == 2; }
    // Pane (0, 0): the top pane in rows, the left pane in columns.
    CView* GetPane00() const;
    CView* GetScorePane() const;
    CView* GetImagePane() const;

    // Splits at the position (height of row 0 in rows, width of column 0 in columns); false when
    // already split or the pane cannot be made.
    bool Split(int position);
    void PostSplit(int position) { PostMessage(kMsgPostSplit, static_cast<uintptr_t>(position), 0); }
    // Removes the image pane; the score pane stays, alone.
    void DeleteImagePane();
    void ArrangeInRows();
    void ArrangeInColumns();
    // The client extent across the split (height in rows, width in columns).
    int SplitExtent() const;
    // Moves the split bar as the user's drag does (position of the bar from the top or left).
    void DragSplitBar(int position) { moveSplitter(position, 1); }
    // Area of pane (0, 0) as a share of the client area; 0 when not split.
    double Pane00AreaShare() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdatePaneMembers();
    void OnSplitterMoved();

    int m_arrangement = kRows;
    TViewFactory m_factory;
    bool m_moving = false;
};
