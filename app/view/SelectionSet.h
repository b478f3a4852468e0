#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "app/view/ViewPoint.h"
#include "platform/gdi/GdiTypes.h"

class CChunk;
class CMeasure;
class CSystemManager;
struct TChunkHitRect;

// The rubber band: the corner a drag started at, the moving corner and the moving corner of the
// last drawing, so that the band is drawn and erased by exclusive-or while the view scrolls.
class CSelectionRect {
public:
    static constexpr int kLargeEnough = 40;

    CSelectionRect() = default;
    virtual ~CSelectionRect() = default;

    TPoint Start(const TViewPoint& point);
    void MoveTo(const TViewPoint& point);
    const TViewPoint& GetStart() const { return m_start; }
    const TViewPoint& GetEnd() const { return m_end; }
    void UpdateDirection() { m_upward = m_end.py < m_start.py; }
    bool IsUpward() const { return m_upward; }
    void SetUpward(bool upward) { m_upward = upward; }
    void ResetDrawing() { m_firstDrawing = true; }
    // The corners differ by more than 40 pixels in x or in y.
    bool IsLargeEnough() const;

    struct TDrawRects {
        TRect band;
        std::optional<TRect> previous;
        TRect clip;
    };
    // The new and the previous band (none at the first drawing) and the clip moved by the scroll
    // since the last drawing.
    TDrawRects GetDrawRects(const TRect& clip, int scrollX, int scrollY);

private:
    TViewPoint m_start;
    TViewPoint m_end;
    TViewPoint m_previousEnd;
    int m_scrollX = 0;
    int m_scrollY = 0;
    int m_previousScrollX = 0;
    int m_previousScrollY = 0;
    bool m_firstDrawing = true;
    bool m_upward = false;
};

// What the editor has selected: hit records of symbols, the chunks commands act on, and measures.
class CSelectionSet {
public:
    // Draws a hit record or a measure highlighted or plain.
    class IHighlighter {
    public:
        virtual ~IHighlighter() = default;
        virtual void DrawChunkHighlight(const TChunkHitRect* hit, bool on, bool withStaff) = 0;
        virtual void DrawMeasureHighlight(CMeasure* measure, bool on) = 0;
    };

    int GetState() const { return m_state; }
    void SetState(int state) { m_state = state; }

    void AddChunk(TChunkHitRect* hit) { m_chunks.push_back(hit); }
    void ClearChunks() { m_chunks.clear(); }
    void AddTarget(CChunk* chunk) { m_targets.push_back(chunk); }
    void ClearTargets() { m_targets.clear(); }
    void AddMeasure(CMeasure* measure) { m_measures.push_back(measure); }
    bool Contains(const TChunkHitRect* hit) const;
    bool ContainsMeasure(const CMeasure* measure) const;
    bool IsEmpty() const { return m_chunks.empty() && m_targets.empty() && m_measures.empty(); }
    const std::vector<TChunkHitRect*>& GetChunks() const { return m_chunks; }
    const std::vector<CChunk*>& GetTargets() const { return m_targets; }
    const std::vector<CMeasure*>& GetMeasures() const { return m_measures; }

    void SetBand(const CSelectionRect* band);
    const CSelectionRect* GetBand() const { return m_band; }
    TRect GetBandCorners() const { return {m_x1, m_y1, m_x2, m_y2}; }
    void SetCorners(const TRect& corners) {
        m_x1 = corners.left;
        m_y1 = corners.top;
        m_x2 = corners.right;
        m_y2 = corners.bottom;
    }

    // The chunks of the hit records that accept the tool under the mode bits, in order.
    void RebuildTargets(uint32_t modeBits, int32_t tool);
    void CommitPreselection();
    void DrawHighlights(IHighlighter& editor, bool on) const;
    // −2 without targets, the targets' voice when they agree, −1 when they differ.
    int CommonVoice() const;
    // The measure of the lowest staff index, then the lowest column (of that staff when not −1).
    CMeasure* GetFirstMeasure(int staff) const;
    int GetLowestMeasureNumber() const;
    int GetHighestMeasureNumber() const;
    // The full rectangle of staves by columns the measures spanned, staff by staff.
    void AddMeasuresInRange(CSystemManager& manager);
    // What this set holds that the other does not; no targets, no band.
    std::unique_ptr<CSelectionSet> Difference(const CSelectionSet& other) const;
    void DeriveMeasuresFromChunks();

private:
    int m_state = 0;
    std::vector<TChunkHitRect*> m_chunks;
    std::vector<CChunk*> m_targets;
    std::vector<CMeasure*> m_measures;
    const CSelectionRect* m_band = nullptr;
    int m_x1 = 0, m_y1 = 0, m_x2 = 0, m_y2 = 0;
};
