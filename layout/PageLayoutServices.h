#pragma once

#include "layout/SpacingServices.h"

// The layout services a document attaches to its score: the spacing services, and the pages and
// lines of the parts.
class CPageLayoutServices : public CSpacingServices {
public:
    // The whole part is broken again; with the score's layout mode 3 onto one line.
    void RelayoutPart(CPart& part, int32_t fromColumn) override;
    bool FindLineOfColumn(const CPart& part, int32_t columnIndex, TLineSpan& line) override;
    // A column width snapshot of the part, captured.
    std::unique_ptr<IColumnWidths> CaptureColumnWidths(CPart& part, IProgressJob* progress, bool relayout) override;
    // Every line of every page of the part takes the line parameters of the column after it.
    void FinishPageLines(CPart& part, CUndoTransaction* transaction) override;
    void RelayoutPageLines(CLayoutPage& page) override;
    // Every page of the part whose rectangle in the painter meets the clip rectangle, without an
    // editor's marks.
    void DrawPages(CPart& part, ILayoutPainter* painter, const TRect& clip) override;
    void DrawPagesForEditor(CPart& part, ILayoutPainter* painter, const TRect& clip,
                            const IEditorQueries* editor) override;
    void RegisterPages(const CPart& part, CPageGeometry& painter) override;
    void FinishPageRegistration(CPageGeometry& painter) override;
    // Every page meeting the clip as an image page with its scanned image: the bitmap of a page
    // whose slot the cache has is made at the painter's zoom on first use and kept there.
    void DrawPageImages(CPart& part, ILayoutPainter* painter, const TRect& clip,
                        std::vector<std::unique_ptr<CMonoBitmap>>& images) override;
};
