/*
 * Passes the drawing of slurs, hairpins, lines, brackets and beams on to a CScorePainter, adapting
 * argument types and order on the way. The painter normally adds its running x to the positions it
 * is given, while the positions here count from the page. Every shape therefore goes through
 * AtPageX, which sets the running x aside during the call. Colour is separate: it is selected
 * before a shape is drawn and restored afterwards by the caller.
 */
#include "painting/ScoreSpannerPainter.h"

#include <cstring>

#include "painting/ScorePainter.h"

// The old running x is saved before the reset and put back after drawing. Without the pop,
// whatever the painter drew next would land at the wrong x.
template <class TDraw>
void CScoreSpannerPainter::AtPageX(TDraw draw) {
    m_painter.PushRunningX();
    m_painter.ResetRunningX();
    draw();
    m_painter.PopRunningX();
}

// The painter takes the flags before the voice. Each selection needs one RestoreObjectColour,
// which takes back a single level.
void CScoreSpannerPainter::SelectObjectColour(uint32_t flags, int32_t voice) {
    m_painter.SetObjectColor(static_cast<int>(flags), voice, 0);
}

void CScoreSpannerPainter::RestoreObjectColour() { m_painter.RestoreObjectColor(1); }

void CScoreSpannerPainter::DrawArc(const std::array<TPoint, 4>& points, int32_t clipLeft, int32_t clipRight) {
    ::TPoint converted[4];
    // The painter uses the global TPoint, a different type from the one this class uses, so the
    // points are copied one by one.
    for (size_t i = 0; i < 4; ++i) converted[i] = {points[i].x, points[i].y};
    AtPageX([&] { m_painter.DrawSlur(converted, clipLeft, clipRight); });
}

void CScoreSpannerPainter::DrawHairpin(int32_t xStart, int32_t clipLeft, int32_t clipRight, int32_t xEnd,
                                       bool openAtEnd, int32_t top, int32_t bottom) {
    AtPageX([&] { m_painter.DrawHairpin(xStart, clipLeft, clipRight, xEnd, openAtEnd, top, bottom); });
}

// xStart is passed twice, once to place the word and once as the start of the line that may follow
// it.
void CScoreSpannerPainter::DrawTempoWord(int32_t kind, const TExtent& e) {
    AtPageX([&] {
        m_painter.DrawTempoChange(e.xStart, e.height, kind, static_cast<int>(e.flags), e.withLine, e.xStart,
                                  e.clipLeft, e.clipRight, e.xEnd);
    });
}

void CScoreSpannerPainter::DrawTempoText(const std::string& text, const TExtent& e) {
    AtPageX([&] {
        m_painter.DrawTempoChangeString(e.xStart, e.height, text, static_cast<int>(e.flags), e.withLine, e.xStart,
                                        e.clipLeft, e.clipRight, e.xEnd);
    });
}

void CScoreSpannerPainter::DrawDynamicsWord(int32_t kind, const TExtent& e) {
    AtPageX([&] {
        // Kind 1 selects one of the two words, and any other kind the other.
        m_painter.DrawCrescendoText(e.xStart, e.height, kind == 1, static_cast<int>(e.flags), e.withLine, e.xStart,
                                    e.clipLeft, e.clipRight, e.xEnd);
    });
}

void CScoreSpannerPainter::DrawDynamicsText(const std::string& text, const TExtent& e) {
    AtPageX([&] {
        m_painter.DrawCrescendoString(e.xStart, e.height, text, static_cast<int>(e.flags), e.withLine, e.xStart,
                                      e.clipLeft, e.clipRight, e.xEnd);
    });
}

void CScoreSpannerPainter::DrawOttava(const char* label, bool first, const TExtent& e) {
    // Only the exact label "8va" counts as above. A null label is caught before strcmp and, like
    // any other text, gives false.
    const bool above = label != nullptr && std::strcmp(label, "8va") == 0;
    AtPageX([&] { m_painter.DrawOctava(first, e.xStart, e.clipLeft, e.clipRight, e.xEnd, above, e.height); });
}

void CScoreSpannerPainter::DrawTrillLine(bool first, int32_t xStart, int32_t clipLeft, int32_t clipRight,
                                         int32_t xEnd, int32_t height, uint8_t accidental) {
    AtPageX([&] { m_painter.DrawTrillLine(first, xStart, clipLeft, clipRight, xEnd, height, accidental); });
}

void CScoreSpannerPainter::DrawGlissandoLine(TPoint from, TPoint to, int32_t clipLeft, int32_t clipRight) {
    AtPageX([&] { m_painter.DrawGlissando(from.x, from.y, to.x, to.y, clipLeft, clipRight); });
}

void CScoreSpannerPainter::DrawPedalBracket(int32_t xStart, int32_t clipLeft, int32_t clipRight, int32_t xEnd,
                                            int32_t height, int32_t hookTop) {
    AtPageX([&] { m_painter.DrawPedalBracket(xStart, clipLeft, clipRight, xEnd, height, hookTop); });
}

void CScoreSpannerPainter::DrawPedalLine(int32_t xStart, int32_t clipLeft, int32_t clipRight, int32_t xEnd,
                                         int32_t height, int32_t hookTop, const std::vector<int32_t>& changes) {
    const std::vector<int> notches(changes.begin(), changes.end());
    AtPageX([&] { m_painter.DrawPedalLine(xStart, clipLeft, clipRight, xEnd, height, hookTop, notches); });
}

void CScoreSpannerPainter::DrawBeamLines(const TBeamLine& b) {
    // A beam whose stems point down stacks its lines upward from the base.
    AtPageX([&] {
        m_painter.DrawBeams(b.count, b.length, b.rise, b.origin, b.clipLeft, b.clipRight, b.base, b.down, b.small);
    });
}

void CScoreSpannerPainter::DrawTupletBracket(const TTupletBracket& t) {
    AtPageX([&] {
        m_painter.DrawTupletBracket(t.originX, t.startHeight, t.clipLeft, t.clipRight, t.endX, t.endHeight, t.text,
                                    t.style, t.tablature, t.insideBracket);
    });
}

// Takes the same record as DrawBeamLines, but its small field has no effect here.
void CScoreSpannerPainter::DrawTremoloStrokes(const TBeamLine& b) {
    AtPageX([&] {
        m_painter.DrawTremoloBars(b.count, b.length, b.rise, b.origin, b.clipLeft, b.clipRight, b.base, b.down);
    });
}
