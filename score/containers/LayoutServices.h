#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CMeasure;
class CMonoBitmap;
class CPart;
class CScorePainter;
class CStaff;
class CSystem;
class CUndoTransaction;
class CVerticalEventChunk;
struct TRect;

// What the model asks of the layout layer after an edit: spacing columns and laying a part out
// on pages and lines. The layout layer implements it and the document attaches it to the score;
// a score without one (model-only code, recognition before a window shows it) skips these steps.
class ILayoutServices {
public:
    virtual ~ILayoutServices() = default;

    // Re-spaces the measures of one column after its content changed, widening it when it is too
    // narrow; the moves and the resize go through the transaction (null: applied directly).
    virtual void SpaceColumn(CSystem& column, CUndoTransaction* transaction) = 0;
    // Lays the part out again from the given column onward: pages, lines and staff entries. The
    // part keeps what is made (CPart::SetPageLayout); with the score's layout mode 3 every column
    // goes on one line of one page.
    virtual void RelayoutPart(CPart& part, int32_t fromColumn) = 0;
    // Completes the lines of every page of the part. A layout without the step does nothing.
    virtual void FinishPageLines(CPart& part, CUndoTransaction* transaction) {}
    // Draws every page of the part whose rectangle meets the clip rectangle.
    virtual void DrawPages(CPart& part, CScorePainter* painter, const TRect& clip) {}
    // Draws the part's page frames meeting the clip, with the image of a page where the cache has
    // a slot for it.
    virtual void DrawPageImages(CPart& part, CScorePainter* painter, const TRect& clip,
                                std::vector<std::unique_ptr<CMonoBitmap>>& images) {}

    // Tablature: chooses the strings and frets of a column's fret notes through the transaction
    // (a hand position below 0 is taken from the previous column).
    virtual void AssignTabFrets(CUndoTransaction* transaction, CVerticalEventChunk& event, int32_t hand) = 0;
    // After recognition: note values of a tablature measure from the spacing of its columns, then of a
    // tablature staff from an agreeing ordinary staff above it (true when they agreed and were copied).
    virtual void GuessTabRhythm(CMeasure& measure) = 0;
    virtual bool MatchTabStaff(CStaff& tablature, CStaff& companion) = 0;
};
