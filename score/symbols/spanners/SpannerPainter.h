#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// What a spanner segment hands the painter when it draws: the layout's painter implements it. All
// x values are page x in 1/9144 inch, heights are spanner height words (staff step word x 256 plus
// fraction, with the staff selector bits).
class ISpannerPainter {
public:
    struct TPoint {
        int32_t x = 0;
        int32_t y = 0;
        bool operator==(const TPoint&) const = default;
    };
    // Where an extent line runs and where the segment may draw.
    struct TExtent {
        int32_t left = 0;       // the segment's left: the word is drawn only where xStart == left
        int32_t height = 0;     // base height
        uint32_t flags = 0;
        bool withLine = false;  // the flags ask for the dashed extent line
        int32_t xStart = 0;
        int32_t clipLeft = 0;
        int32_t clipRight = 0;
        int32_t xEnd = 0;
        bool operator==(const TExtent&) const = default;
    };

    virtual ~ISpannerPainter() = default;

    virtual void SelectObjectColour(uint32_t flags, int32_t voice) = 0;
    virtual void RestoreObjectColour() = 0;
    // A cubic Bezier curve clipped to [clipLeft, clipRight].
    virtual void DrawArc(const std::array<TPoint, 4>& points, int32_t clipLeft, int32_t clipRight) = 0;
    // A wedge from xStart to xEnd clipped to [clipLeft, clipRight]; open at the end when opening is
    // true, else at the start; the open end spans bottom..top.
    virtual void DrawHairpin(int32_t xStart, int32_t clipLeft, int32_t clipRight, int32_t xEnd, bool openAtEnd,
                             int32_t top, int32_t bottom) = 0;
    // Tempo lines: the kind's word (kind 3, 4, 9) or a free text.
    virtual void DrawTempoWord(int32_t kind, const TExtent& extent) = 0;
    virtual void DrawTempoText(const std::string& text, const TExtent& extent) = 0;
    // Crescendo words: "crescendo" (kind 1) or "decrescendo", or a free text.
    virtual void DrawDynamicsWord(int32_t kind, const TExtent& extent) = 0;
    virtual void DrawDynamicsText(const std::string& text, const TExtent& extent) = 0;
    // Ottava lines: the label ("8va" or "8vb") when first, then the extent line.
    virtual void DrawOttava(const char* label, bool first, const TExtent& extent) = 0;
    // Trills: the sign and the auxiliary note's accidental when first, then the wavy line from
    // xStart to xEnd clipped to [clipLeft, clipRight].
    virtual void DrawTrillLine(bool first, int32_t xStart, int32_t clipLeft, int32_t clipRight, int32_t xEnd,
                               int32_t height, uint8_t accidental) = 0;
    // Glissandos: the straight line from one head to the other clipped to [clipLeft, clipRight].
    virtual void DrawGlissandoLine(TPoint from, TPoint to, int32_t clipLeft, int32_t clipRight) = 0;
    // Pedal lines: the whole line runs from xStart to xEnd, the segment draws from clipLeft to
    // clipRight; the stroke lies at height and the hooks reach up to hookTop. A line with changes
    // gets a notch at each of the changes (x relative to clipLeft).
    virtual void DrawPedalBracket(int32_t xStart, int32_t clipLeft, int32_t clipRight, int32_t xEnd, int32_t height,
                                  int32_t hookTop) = 0;
    virtual void DrawPedalLine(int32_t xStart, int32_t clipLeft, int32_t clipRight, int32_t xEnd, int32_t height,
                               int32_t hookTop, const std::vector<int32_t>& changes) = 0;
    // Beam lines, tuplet brackets and tremolo strokes; the layout's painter draws them once it
    // knows how (nothing until then).
    struct TBeamLine {
        int32_t count = 0;   // number of parallel lines
        int32_t length = 0;  // the whole beam's length from its origin
        int32_t rise = 0;    // end height - start height over that length
        int32_t origin = 0;  // page x of the beam's start
        int32_t clipLeft = 0;
        int32_t clipRight = 0;
        int32_t base = 0;  // height at the origin
        bool down = false;
        bool small = false;
        bool operator==(const TBeamLine&) const = default;
    };
    virtual void DrawBeamLines(const TBeamLine& line) {}
    struct TTupletBracket {
        int32_t originX = 0;
        int32_t startHeight = 0;
        int32_t clipLeft = 0;
        int32_t clipRight = 0;
        int32_t endX = 0;
        int32_t endHeight = 0;
        std::string text;
        int32_t style = 0;
        bool tablature = false;
        bool insideBracket = false;
    };
    virtual void DrawTupletBracket(const TTupletBracket& bracket) {}
    // Strokes run along the line from the first stem's end (base) over the length with the rise.
    virtual void DrawTremoloStrokes(const TBeamLine& line) {}
};
