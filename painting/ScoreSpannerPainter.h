#pragma once

#include "score/symbols/spanners/SpannerPainter.h"

class CScorePainter;

// What a spanner segment asks of the painter, drawn by the score painter. Segments give x from the
// start of their staff entry, so the running x is the current staff row's x for each call.
class CScoreSpannerPainter : public ISpannerPainter {
public:
    explicit CScoreSpannerPainter(CScorePainter& painter) : m_painter(painter) {}

    void SelectObjectColour(uint32_t flags, int32_t voice) override;
    void RestoreObjectColour() override;
    void DrawArc(const std::array<TPoint, 4>& points, int32_t clipLeft, int32_t clipRight) override;
    void DrawHairpin(int32_t xStart, int32_t clipLeft, int32_t clipRight, int32_t xEnd, bool openAtEnd, int32_t top,
                     int32_t bottom) override;
    void DrawTempoWord(int32_t kind, const TExtent& extent) override;
    void DrawTempoText(const std::string& text, const TExtent& extent) override;
    void DrawDynamicsWord(int32_t kind, const TExtent& extent) override;
    void DrawDynamicsText(const std::string& text, const TExtent& extent) override;
    void DrawOttava(const char* label, bool first, const TExtent& extent) override;
    void DrawTrillLine(bool first, int32_t xStart, int32_t clipLeft, int32_t clipRight, int32_t xEnd, int32_t height,
                       uint8_t accidental) override;
    void DrawGlissandoLine(TPoint from, TPoint to, int32_t clipLeft, int32_t clipRight) override;
    void DrawPedalBracket(int32_t xStart, int32_t clipLeft, int32_t clipRight, int32_t xEnd, int32_t height,
                          int32_t hookTop) override;
    void DrawPedalLine(int32_t xStart, int32_t clipLeft, int32_t clipRight, int32_t xEnd, int32_t height,
                       int32_t hookTop, const std::vector<int32_t>& changes) override;
    void DrawBeamLines(const TBeamLine& line) override;
    void DrawTupletBracket(const TTupletBracket& bracket) override;
    void DrawTremoloStrokes(const TBeamLine& line) override;

private:
    // Runs a drawing with the running x at the current staff row's x and restores it.
    template <class TDraw>
    void AtPageX(TDraw draw);

    CScorePainter& m_painter;
};
