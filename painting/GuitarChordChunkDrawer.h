#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/DeviceContext.h"
#include "score/tables/GuitarChunkData.h"

class CScorePainter;

// Draws a guitar chord: the fretboard diagram and the chord name above it or in its place.
class CGuitarChordChunkDrawer {
public:
    // Unit modes: sizes in centimetres, or taken as they are.
    static constexpr int kUnitsRaw = 0;
    static constexpr int kUnitsCentimetres = 1;

    // The drawer reads the record's frame, base fret and string words; an empty frame becomes six
    // strings and five fret lines in the record.
    CGuitarChordChunkDrawer(CGuitarChunkData& record, std::string name, const TLogFont& nameFont, COLORREF ownColour);
    virtual ~CGuitarChordChunkDrawer();

    void SetUnitMode(int mode) { m_unitMode = mode; }

    // x is the diagram's horizontal centre and y its bottom fret line. Display modes: 0 name and
    // fretboard, 1 fretboard only, 2 name only, 3 nothing. Flags: 0x08 the text in the own colour,
    // 0x80 in black. Returns the width of the name drawn through the painter.
    int Draw(CDC* dc, CScorePainter* painter, int x, int y, int scale, double baseSize, std::vector<int>* stringX,
             std::vector<int>* fretY, COLORREF gridColour, COLORREF markerColour, int flags, int displayMode);
    // Around a centre point.
    int DrawCentered(CDC* dc, CScorePainter* painter, int x, int y, int scale, double baseSize,
                     std::vector<int>* stringX, std::vector<int>* fretY, COLORREF gridColour,
                     COLORREF markerColour, int flags);
    // From a left edge, around a vertical centre.
    int DrawFromLeft(CDC* dc, CScorePainter* painter, int x, int y, int scale, double baseSize,
                     std::vector<int>* stringX, std::vector<int>* fretY, COLORREF gridColour,
                     COLORREF markerColour, int flags);

    // The width from the diagram's left edge to the right end of its fret label (or of the grid
    // when there is no label) at a scale, measured on dc.
    int MeasureWidth(CDC* dc, int scale, double baseSize);

    // Lengths of the last drawing.
    int GetStringSpacing() const { return m_stringSpacing; }
    int GetFretSpacing() const { return m_fretSpacing; }
    // The fret label's box in the last drawing; empty when none was drawn.
    const TRect& GetFretLabelRect() const { return m_labelRect; }

private:
    void ComputeLengths(int scale, double baseSize);
    int Length(double k) const;
    void NormaliseFrame();
    int StringCount() const { return m_record.frame >> 4; }
    int FretLineCount() const { return m_record.frame & 0x0F; }
    void DrawGrid(std::vector<int>* stringX, std::vector<int>* fretY);
    void DrawDot(int string, int fret);
    void DrawOpen(int string);
    void DrawMuted(int string);
    void DrawBarre(int from, int to, int fret);
    void DrawFretLabel();
    bool FretLabel(char (&text)[16], TLogFont& font) const;
    int DrawName(CScorePainter* painter, int displayMode);

    CGuitarChunkData& m_record;
    std::string m_name;
    TLogFont m_nameFont;
    COLORREF m_ownColour;
    int m_unitMode = kUnitsRaw;

    CDC* m_dc = nullptr;
    double m_units = 0;  // base size in drawing units
    int m_scale = 100;
    int m_stringSpacing = 0;
    int m_fretSpacing = 0;
    int m_radius = 0, m_pen = 1, m_lift = 0, m_nudge = 0, m_nut = 0;
    bool m_penRaised = false;
    int m_x0 = 0, m_y0 = 0;
    TRect m_labelRect;
    COLORREF m_gridColour = 0, m_markerColour = 0, m_textColour = 0;
};

// A chord name font: bold 700, height -10 (display mode 2: -14) times the size percent / 100.
void MakeChordFont(TLogFont& out, const std::string& face, bool bold, bool italic, int sizePercent, int displayMode);
