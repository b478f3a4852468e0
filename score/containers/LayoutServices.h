#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CLayoutPage;
class CMeasure;
class CMonoBitmap;
class CPart;
class CPageGeometry;
class ILayoutPainter;
class CStaff;
class CSystem;
class CUndoTransaction;
class CVerticalEventChunk;
class IEditorQueries;
class IProgressJob;
struct TRect;

// How the lines of a part shared their widths among their columns when it was captured; kept over
// a change that gives the lines new widths.
class IColumnWidths {
public:
    virtual ~IColumnWidths() = default;
    // Lays the part out and gives every recorded column its old share of its new line, through the
    // transaction (null: directly). Answers the number of lines recorded.
    virtual int32_t Rescale(CUndoTransaction* transaction) = 0;
};

// One line of a part's last layout: its first column's index, its column count and the width its
// columns share (the page's usable width less the line's indents).
struct TLineSpan {
    int32_t firstColumn = 0;
    int32_t columnCount = 0;
    int32_t width = 0;
};

// What the model asks of the layout layer after an edit: spacing columns and laying a part out
// on pages and lines. The layout layer implements it and the document attaches it to the score;
// a score without one (model-only code, recognition before a window shows it) skips these steps.
class ILayoutServices {
public:
    virtual ~ILayoutServices() = default;

    // Re-spaces the measures of one column after its content changed, widening it when it is too
    // narrow; the moves and the resize go through the transaction (null: applied directly).
    virtual void SpaceColumn(CSystem& column, CUndoTransaction* transaction) = 0;
    // Places the column's voices side by side and the accidentals of its heads in columns (x
    // offsets and accidental columns); the column's Restack asks it. A layout without the step
    // leaves them as they are.
    virtual void StackChord(CVerticalEventChunk& event) {}
    // Lays the part out again from the given column onward: pages, lines and staff entries. The
    // part keeps what is made (CPart::SetPageLayout); with the score's layout mode 3 every column
    // goes on one line of one page.
    virtual void RelayoutPart(CPart& part, int32_t fromColumn) = 0;
    // Completes the lines of every page of the part. A layout without the step does nothing.
    virtual void FinishPageLines(CPart& part, CUndoTransaction* transaction) {}
    // The page lays its lines out again (CScore::RelayoutAllPageLines).
    virtual void RelayoutPageLines(CLayoutPage& page) {}
    // Draws every page of the part whose rectangle meets the clip rectangle.
    virtual void DrawPages(CPart& part, ILayoutPainter* painter, const TRect& clip) {}
    // The same for the editor that shows them (null when printing).
    virtual void DrawPagesForEditor(CPart& part, ILayoutPainter* painter, const TRect& clip,
                                    const IEditorQueries* editor) {
        DrawPages(part, painter, clip);
    }
    // Enters the part's pages, in order, in the painter's page and staff tables.
    virtual void RegisterPages(const CPart& part, CPageGeometry& painter) {}
    // The painter completes its tables after the last part registered.
    virtual void FinishPageRegistration(CPageGeometry& painter) {}
    // Draws the part's page frames meeting the clip, with the image of a page where the cache has
    // a slot for it.
    virtual void DrawPageImages(CPart& part, ILayoutPainter* painter, const TRect& clip,
                                std::vector<std::unique_ptr<CMonoBitmap>>& images) {}
    // The line of the part's last layout that holds the column index (searching the pages in
    // order); false when none does or the part has no layout.
    virtual bool FindLineOfColumn(const CPart& part, int32_t columnIndex, TLineSpan& line) { return false; }
    // Records the width of every line of the part and of its columns, with relayout after laying
    // the part out first. Null from a layout without pages: there is nothing to rescale.
    virtual std::unique_ptr<IColumnWidths> CaptureColumnWidths(CPart& part, IProgressJob* progress, bool relayout) {
        return nullptr;
    }

    // Tablature: chooses the strings and frets of a column's fret notes through the transaction
    // (a hand position below 0 is taken from the previous column).
    virtual void AssignTabFrets(CUndoTransaction* transaction, CVerticalEventChunk& event, int32_t hand) = 0;
    // After recognition: note values of a tablature measure from the spacing of its columns, then of a
    // tablature staff from an agreeing ordinary staff above it (true when they agreed and were copied).
    virtual void GuessTabRhythm(CMeasure& measure) = 0;
    virtual bool MatchTabStaff(CStaff& tablature, CStaff& companion) = 0;
};
