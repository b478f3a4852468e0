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
struct TRect;

// What the model asks of the layout layer after an edit: spacing columns and laying a part out
// on pages and lines. The layout layer implements it and the document attaches it to the score;
// a score without one (model-only code, recognition before a window shows it) skips these steps.
class ILayoutServices {
public:
    virtual ~ILayoutServices() = default;

    // Re-spaces the measures of one column after its content changed.
    virtual void SpaceColumn(CSystem& column) = 0;
    // Lays the part out again from the given column onward: pages, lines and staff entries.
    virtual void RelayoutPart(CPart& part, int32_t fromColumn) = 0;
    // Completes the lines of every page of the part. A layout without the step does nothing.
    virtual void FinishPageLines(CPart& part, CUndoTransaction* transaction) {}
    // Draws every page of the part whose rectangle meets the clip rectangle.
    virtual void DrawPages(CPart& part, CScorePainter* painter, const TRect& clip) {}
    // Draws the part's page frames meeting the clip, with the image of a page where the cache has
    // a slot for it.
    virtual void DrawPageImages(CPart& part, CScorePainter* painter, const TRect& clip,
                                std::vector<std::unique_ptr<CMonoBitmap>>& images) {}
    // After recognition: the tablature step of one measure slot of a tablature staff (null for an
    // empty slot), and the matching of a tablature staff with the standard staff above it.
    virtual void PrepareTablatureMeasure(CMeasure* measure) {}
    virtual void MatchTablatureStaff(CStaff& tablature, CStaff& standard) {}
};
