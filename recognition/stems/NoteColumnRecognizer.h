#pragma once

#include <cstdint>

#include "platform/gdi/GdiTypes.h"
#include "recognition/rle/RleImage.h"

class CLocContext;
class CStaveParams;

// Ledger lines between a head outside the stave and the stave, as the head tests count them: the
// head's columns widened by a tenth of its width, from half a space outside the outermost line to
// 0.3 of a space inside the head's far edge, at most min(d / 2 + 2, 20) lines for a head d half
// spaces outside. 0 for a head from the bottom line (128) to the top line (136).
int32_t CountLedgerLinesToHead(CLocContext& context, CStaveParams& params, int32_t position, const TRect& head);

// One window of a blob as the head tests measured it (sizes in pixels).
struct TNoteColumnWindow {
    TRect rect;  // right and bottom exclusive
    bool lineThrough = false;
    int32_t lineY = 0;
    int32_t holeWidth = 0;
    int32_t holeHeight = 0;
    double meanHoleWidth = 0;
    double irregularity = 0;
    int32_t crossings = 0;
    int32_t ledgersFound = 0;
    int32_t ledgersExpected = 0;
    double phi1 = 0;
    double rootPhi2 = 0;
    int32_t position = 0;  // half spaces upward, 128 the bottom line
};

// A head the recognizer found: its rectangle (right and bottom exclusive) and position code.
struct TNoteColumnHead {
    TRect rect;
    int32_t position = 0;
};

// Hollow heads without a stem in a free blob (whole notes, alone or stacked as a chord): the blob
// is cut into windows about a space high, each window fitted to the ink and tested as a hollow head
// (hole, size, crossing strokes, moments, ledger lines), and around every head found its
// neighbours a second apart are tried. The heads stay until the next blob.
class CNoteColumnRecognizer {
public:
    static constexpr int kMaxHeads = 10;

    CNoteColumnRecognizer(const CRleImage& image, CLocContext& context);

    // True when the blob (right and bottom exclusive) of stave `stave` holds at least one head.
    bool Recognize(const TRect& blob, int32_t stave, CStaveParams& params);

    int32_t GetHeadCount() const { return m_count; }
    const TNoteColumnHead& GetHead(int32_t i) const { return m_heads[i]; }
    // The last window tested, as measured.
    const TNoteColumnWindow& LastWindow() const { return m_window; }

private:
    bool TestWindow(TRect window);
    // The steps of TestWindow, in order; each false refuses the window.
    // Clips the window to the page and fits it to the ink; false when too small for a head.
    bool PlaceWindow(TRect& w);
    bool InkInEveryInnerRow(const TRect& w) const;
    // A staff or ledger line through the head: a full row near the middle.
    void FindLineThrough(const TRect& w);
    bool MeasureWindowHole(const TRect& w);
    // The head's position, not one already found, and few crossings of its outline.
    bool PlaceOnStave(const TRect& w);
    // Proportions against the staff space.
    bool FitsStaffSpace(const TRect& w) const;
    bool HasHeadMoments(const TRect& w);
    bool LedgerLinesLeadToHead(const TRect& w);
    // Row y black across the whole window from its left edge.
    bool FullRow(const TRect& w, int32_t y) const;
    void AdjustWindow(TRect& w) const;
    void TrimTopBottom(TRect& w) const;
    void FitSides(TRect& w) const;
    void ReachHollow(TRect& w) const;
    // The widest run of columns between columns clear of ink but for lines across the window, when
    // it is a head's width and the rest narrow.
    void KeepWidestPart(TRect& w) const;
    // The hole of the head between rows from and to; false when it is open at an edge the outline
    // closes (`outline`: 1 the top, 2 the bottom, 3 both; the edge at a staff line through the head
    // is the line's).
    bool MeasureHole(const TRect& w, int32_t from, int32_t to, int32_t& width, int32_t& height, double& mean,
                     double& irregularity, int outline = 3) const;
    int32_t CountCrossings(const TRect& w) const;
    int32_t PositionOf(const TRect& w) const;
    void Store(const TRect& w, int32_t position);
    void SearchNeighbours(const TRect& head);

    bool IsBlack(int32_t x, int32_t y) const;
    // The run of row y (column x) through the point: 0 black, 1 white; [start, end).
    int RowRun(int32_t x, int32_t y, int32_t& start, int32_t& end) const;
    int ColumnRun(int32_t x, int32_t y, int32_t& start, int32_t& end) const;
    // The black run of column x through row y clipped to the rows [top, bottom); 0 when white.
    int32_t ColumnRunLength(int32_t x, int32_t y, int32_t top, int32_t bottom) const;

    const CRleImage& m_image;
    CLocContext& m_context;
    CStaveParams* m_params = nullptr;
    int32_t m_stave = -1;
    int32_t m_space = 0;
    int32_t m_windows = 0;
    TNoteColumnWindow m_window;
    int32_t m_accepted = 0;
    double m_meanHeight = 0;
    double m_meanWidth = 0;
    TNoteColumnHead m_heads[kMaxHeads];
    int32_t m_count = 0;
    int32_t m_found = 0;  // heads that passed, stored or not
};
