#pragma once

#include "app/frames/ChildFrame.h"
#include "app/frames/EMFSplitter.h"

// The score document's window: a splitter with the score pane and, when split, the image pane.
// The first score window opens maximised.
class CEMFFrame : public CChildFrame {
public:
    // Commands of the split screen and the panes.
    static constexpr int kCmdSplitRows = 852;
    static constexpr int kCmdSplitColumns = 853;
    static constexpr int kCmdTiffAndEnf = 33218;
    static constexpr int kCmdEnfOnly = 33219;
    static constexpr int kCmdTiffOnly = 33220;
    static constexpr int kCmdCloseOverlay = 865;

    CEMFFrame();

    void SetView(CView* view) override;
    bool MaximizeWhenFirst() const override { return true; }
    CEMFSplitter& GetSplitter() { return *m_splitter; }
    const CEMFSplitter& GetSplitter() const { return *m_splitter; }

private:
    void OnCloseOverlay();
    CEMFSplitter* m_splitter;
};
