#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "layout/LayoutPainter.h"
#include "painting/PainterFontCache.h"
#include "platform/gdi/DeviceContext.h"

class CArticulationSet;
class CBarlineChunk;
class CMonoBitmap;
struct TLayoutRecord;
class CGuitarChordChunkDrawer;
struct TTextBlock;
class CLayoutPage;
class CLayoutStaff;
class IEditorQueries;
class IPropertiesOwner;
class ITextStyleTable;
struct TLayoutRecord;

// Colour flags handed to every chunk's drawing.
enum EColorFlags : int {
    kColorSelected = 0x01,
    kColorHighlighted = 0x02,
    kColorHighlightedEvent = 0x04,
    kColorFull = 0x08,
    kColorHidden = 0x10,
    kColorPageBackground = 0x20,
    kColorKeep = 0x40,
    kColorBlack = 0x80,
};

// What the ending drawer learnt walking the barlines back and on: for a barline, where the ending
// running over it starts walking back (null for none); for an ending's start, whether a barline
// closes it. Kept for one paint on screen and, while the score's layout stays, across the pages
// of a print job, so that each barline is walked over once.
struct TEndingWalkMemo {
    std::unordered_map<const CBarlineChunk*, const CBarlineChunk*> startBack;
    std::unordered_map<const CBarlineChunk*, bool> closed;
    // The score and its layout generation the walks were made in: a new layout forgets them.
    const void* score = nullptr;
    uint32_t generation = 0;
    void Clear() {
        startBack.clear();
        closed.clear();
        score = nullptr;
        generation = 0;
    }
};

// A text to draw in a font kind.
struct TPainterText {
    int x = 0;
    int y = 0;
    int fontKind = 0;
    std::string text;
};

// A chord name: "b" and "#" in it are drawn as the music font's flat and sharp.
struct TChordNameRecord {
    int x = 0;
    int y = 0;
    std::string name;
    bool small = false;
};

// The paint context of a score: device context, zoom, colours, fonts and the geometry of the
// registered pages and staves. Positions of symbols are given in layout units (x) and pitch words
// (y) relative to the current staff.
class CScorePainter : public CPainterFontCache, public ILayoutPainter {
public:
    static constexpr int kColourCount = 17;

    explicit CScorePainter(const ITextStyleTable* textStyles = nullptr);
    ~CScorePainter();

    // The registered pages and the ending walks learnt over them are forgotten.
    void ResetLayout(int arrangement);

    // ---- painting state
    void BeginPaint(CDC* dc, bool monochrome, bool printing);
    void EndPaint();
    CDC* GetDC() const { return m_dc; }
    // The score document whose preferences the fonts read; also used as the font cache's document.
    void SetDocument(const IPropertiesOwner* document);
    // The application's preferences, read for the colours by BeginPaint; defaults without.
    void SetProgramPreferences(const IPropertiesOwner* program) { m_program = program; }
    const IPropertiesOwner* GetProgramPreferences() const { return m_program; }
    int GetStaffSpace() const;

    int GetStemWidth() const { return m_stemWidth; }
    bool IsMonochrome() const { return m_monochrome; }
    bool IsPrinting() const { return m_printing; }
    // The ending walks' memo while a paint runs; null outside one, where nothing may be kept.
    TEndingWalkMemo* GetEndingWalkMemo() { return m_dc != nullptr ? &m_endingWalks : nullptr; }
    void SetRehearsalLetters(bool letters) { m_rehearsalLetters = letters; }
    bool GetRehearsalLetters() const { return m_rehearsalLetters; }
    void SetVoiceColours(bool on) { m_voiceColours = on; }
    const ITextStyleTable* GetTextStyles() const { return m_textStyles; }

    // ---- colours
    void SetObjectColor(int flags, int voice, COLORREF colour);
    void RestoreObjectColor(int count);
    COLORREF ComputeObjectColor(int voice, int flags, COLORREF colour) const;
    COLORREF GetTintColor() const;
    COLORREF GetDefaultColour() const { return m_defaultColour; }
    COLORREF GetColourEntry(int entry) const { return m_colours[entry]; }
    void PushPen(COLORREF colour, int width, int style);
    void PushBrush(COLORREF colour);
    void PushTextColor(COLORREF colour);
    void PushColor(COLORREF colour);
    void PushRop2(int mode);
    void PopPens(int n);
    void PopBrushes(int n);
    void PopTextColors(int n);
    void PopRop2(int n);

    void ClipToOssiaRanges(const TOssiaRanges& ranges);
    void ResetClip();

    void DrawDragRect(const TRect& newRect, int newThicknessX, int newThicknessY, const TRect* oldRect,
                      int oldThicknessX, int oldThicknessY, const TRect& newClip, const TRect& oldClip);

    // ---- music glyphs (at the font cache's staff space, device positions)
    void DrawNoteheadGlyph(int x, int y, int shape, bool right, bool hollow, int headWidth);
    void DrawWholeNoteheadGlyph(int x, int y, int headClass, bool right);
    void DrawAltNoteheadGlyph(int x, int y, bool right, int headWidth);
    void DrawFlagGlyph(int x, int y, int flagCount, bool flip);
    void DrawAltFlagGlyph(int x, int y, int flagCount, bool flip);
    void DrawTremoloGlyph(int x, int y, int strokes, bool flip);
    void DrawDotGlyph(int x, int y);
    void DrawAccidentalGlyph(int x, int y, int code, bool right);
    void DrawAltAccidentalGlyph(int x, int y, int code, bool right);
    void DrawRestGlyph(int x, int y, int restKind);
    void DrawClefGlyph(int clefKind, bool small, int x, int y);
    void DrawArticulationGlyph(int x, int y, int kind, bool above);
    void DrawTrillAccidentalGlyph(int x, int y, int code);
    void DrawTimeSignatureGlyphs(int x, int y, int numerator, int denominator);
    void DrawBreathGlyph(int x, int y);
    void DrawPedalGlyph(int x, int y, int pedalKind);
    void DrawRehearsalGlyph(int x, int y, int n, bool letters);
    void DrawCodaGlyph(int x, int y);
    void DrawSegnoGlyph(int x, int y);
    void DrawMultiRestGlyph(int x, int y);
    void DrawMeasureMarkGlyph(int x, int y);
    void DrawBracketHookGlyph(bool top, int x, int y);

    // ---- words and text
    void DrawDynamicWord(int x, int y, int dynamicKind);
    void DrawDynamicText(int x, int y, const std::string& text);
    void DrawHairpinWord(int x, int y, bool crescendo);
    void DrawTempoChangeWord(int x, int y, int kind);
    void DrawTempoWord(int x, int y, int tempoKind);
    void DrawTempoText(int x, int y, const std::string& text);
    void DrawExpressionText(int x, int y, const std::string& text);
    void DrawOctavaWord(int x, int y, bool above);
    void DrawToCoda(int x, int y);
    void DrawTextTop(const TPainterText& text);
    void DrawTextCentered(const TPainterText& text);
    void DrawTextLeft(const TPainterText& text);
    void DrawTextRight(const TPainterText& text);
    void DrawTempoMark(int x, int y, int noteKey, int dots, int beatsPerMinute);
    void DrawTabFret(int x, int y, int fret, int maskWidth);
    int DrawMaskedText(int x, int y, const std::string& text, int maskWidth);
    // Returns the width of the drawn name.
    int DrawChordName(const TChordNameRecord& record);

    // ---- staff furniture (x relative to the measure, vertical places as pitch words)
    void DrawStaffLines(int count, int bottomStep, uint32_t hiddenMask, int width, bool markCentre, bool selected,
                        bool error, bool erase);
    void DrawBarline(int kind, bool atLineStart, bool atLineEnd);
    // One stroke through the staves of the line from the current row on; x and width in device units.
    void DrawBarlineStroke(int x, int width, bool forceJoin);
    void DrawBarlineSegment(int row, int x, int width, int joinCount);
    void DrawRepeatDots(int x);
    void DrawVoltas(bool atLineStart, bool atLineEnd, uint32_t passMask, bool endsHere);
    void DrawVoltaStart(int x, uint32_t passMask, int lineWidth);
    void DrawVoltaEnd(int x, int lineWidth);
    // The ending's line from `left` (layout units from the running x, 0 or less) to the barline at the
    // running x, or to the closing hook there when `hooked`.
    void DrawVoltaLine(int left, bool hooked);
    // The number half a space above the staff at the running x; with a clear step (a staff
    // position, 0 for none) high enough above it to clear an accidental written there.
    void DrawMeasureNumber(int number, int clearStep = 0);
    void DrawMultiRest(int x, int count);
    void DrawClef(int kind, int x, int step, bool small);
    void DrawClefLabel(int x, int step, const std::string& text);
    void DrawKeySignature(int x, int accidental, int naturalCount, const int* naturalSteps, int count,
                          const int* steps);
    void DrawTimeSignature(int x, int numerator, int denominator, bool small);

    // ---- notes, rests and tablature
    void DrawNotehead(int x, int headClass, int step, bool right, int shape);
    void DrawAltNotehead(int x, int step, bool right);
    void DrawAccidental(int x, int step, int code);
    void DrawAltAccidental(int x, int step, int code);
    void DrawDots(int x, int count, int n, const int* steps);
    // stemLength is signed, in fine units (256 a step); below 1 the stem points down.
    void DrawStem(int x, int durationCode, int lowestStep, int highestStep, int stemLength, bool small,
                  int tremoloStrokes, bool tremoloShift);
    void DrawLedgerLines(int x, int lowestLeft, int highestLeft, int lowestRight, int highestRight, int headType,
                         int bottomLineStep, int topLineStep);
    // Above marks stack upward from aboveStep, below marks downward from belowStep; without a
    // record only the fermata.
    void DrawArticulations(int x, int aboveStep, int belowStep, const CArticulationSet* record, int fermata);
    // The step just under the lowest of the marks DrawArticulations puts below belowStep.
    int ArticulationsBottom(int belowStep, const CArticulationSet* record, int fermata);
    void DrawRest(int x, int restKind, int step);
    void DrawTabRest(int x, int restKind, int dots, bool above);
    void DrawTabRhythm(int x, int durationCode, int dots, bool above);
    void DrawTabFretNumber(int x, int step, int fret);
    void DrawTabFrame(int x0, int fine0, int x1, int fine1);
    void DrawGhostNotehead(int x, int step);
    void DrawNoteConnector(int x0, int fine0, int x1, int fine1, bool dashed, int voice, int flags);
    // Device coordinates: dashes of the length along the longer axis, with gaps as long.
    void DrawDashedLine(int x0, int y0, int x1, int y1, int dash);

    // ---- beams and spanners (x relative to the measure, vertical places as fine pitch words)
    void DrawBeamBar(int length, int rise, int x, int clipX0, int clipX1, int fine, bool small, bool inner);
    void DrawBeams(int count, int length, int rise, int x, int clipX0, int clipX1, int fine, bool upward, bool small);
    void DrawTremoloBars(int count, int length, int rise, int x, int clipX0, int clipX1, int fine, bool upward);
    void DrawSlur(const TPoint points[4], int clipX0, int clipX1);
    void DrawHairpin(int xStart, int clipX0, int clipX1, int xEnd, bool crescendo, int fineEdge, int fineOther);
    void DrawCrescendoText(int x, int fine, bool crescendo, int flags, bool dashed, int xLineStart, int clipX0,
                           int clipX1, int xLineEnd);
    void DrawCrescendoString(int x, int fine, const std::string& text, int flags, bool dashed, int xLineStart,
                             int clipX0, int clipX1, int xLineEnd);
    void DrawTempoChange(int x, int fine, int kind, int flags, bool dashed, int xLineStart, int clipX0, int clipX1,
                         int xLineEnd);
    void DrawTempoChangeString(int x, int fine, const std::string& text, int flags, bool dashed, int xLineStart,
                               int clipX0, int clipX1, int xLineEnd);
    // startOffset in device units.
    void DrawDashedExtension(int xStart, int clipX0, int clipX1, int xEnd, int fine, int fineHook, int startOffset);
    void DrawOctava(bool first, int xStart, int clipX0, int clipX1, int xEnd, bool above, int fine);
    void DrawTrillLine(bool first, int xStart, int clipX0, int clipX1, int xEnd, int fine, int accidental);
    void DrawGlissando(int x0, int fine0, int x1, int fine1, int clipX0, int clipX1);
    void DrawPedalBracket(int xStart, int clipX0, int clipX1, int xEnd, int fineA, int fineB);
    // Notches in layout units after clipX0.
    void DrawPedalLine(int xStart, int clipX0, int clipX1, int xEnd, int fineLine, int fineHook,
                       const std::vector<int>& notches);
    void DrawTupletBracket(int xStart, int fineStart, int clipX0, int clipX1, int xEnd, int fineEnd,
                           const std::string& text, int shape, bool small, bool numberInside);
    void DrawArpeggio(int x, const CLayoutStaff* staffTop, int fineTop, const CLayoutStaff* staffBottom,
                      int fineBottom, int kind);

    // ---- measure symbols at (x, fine)
    void DrawDynamic(int x, int fine, int kind);
    void DrawDynamicString(int x, int fine, const std::string& text);
    void DrawTempoSymbol(int x, int fine, int kind);
    void DrawTempoSymbolText(int x, int fine, const std::string& text);
    void DrawMetronomeMark(int x, int fine, int beatUnit, int dots, int beatsPerMinute);
    void DrawExpression(int x, int fine, const std::string& text);
    void DrawBreath(int x, int fine);
    void DrawPedal(int x, int fine, int kind);
    void DrawRehearsal(int x, int fine, int number);
    void DrawJump(int x, int fine, int kind);
    void DrawTextBlock(int x, int fine, const TTextBlock& text);
    void DrawGuitarChord(int x, int fine, int scale, CGuitarChordChunkDrawer& drawer, int flags, int displayMode);

    // ---- lyrics: blocks of text style 1
    int GetLyricY(int fine, int verse, int verseCount);
    void DrawLyric(int x, int fine, int verse, int verseCount, const std::string& text);
    void DrawLyricFill(int x0, int x1, int fine, int verse, int verseCount, const std::string& text, bool snap);

    // ---- laid-out pages (LayoutPageDraw.cpp)
    void DrawLayoutPage(CLayoutPage& page, const IEditorQueries* editor, const TRect* clip) override;
    void DrawLayoutPageImage(const CLayoutPage& page, const CMonoBitmap* bitmap, const TRect& clip) override;

    // ---- pages and systems (page-relative values in layout units of the painter page)
    void DrawPageFrame(int page, bool imagePage);
    // The bitmap (made at the painter's zoom) over the page's scaled rectangle where it meets the
    // clip rectangle, white left transparent: each run of ink pixels of a row is filled in black.
    void DrawPageImage(int page, const CMonoBitmap& bitmap, const TRect& clip);
    void DrawMarginFrame(int page, int top, int bottom, int left, int right);
    // alignment < 0: left at the left margin, > 0: right at the right margin, 0: centred between.
    void DrawPageNumber(int page, bool atTop, int offset, int leftMargin, int rightMargin, int alignment, int number);
    void DrawPageHeaderCentered(int y, const std::string& text);
    void DrawPageHeaderRight(int y, const std::string& text);
    void DrawBracket(const CLayoutStaff* firstStaff, const CLayoutStaff* lastStaff);
    void DrawBracketBar(int x, int top, int bottom);
    void DrawBrace(const CLayoutStaff* firstStaff, const CLayoutStaff* lastStaff, bool shifted);
    void DrawBraceGlyph(int x, int yTop, int yBottom);
    // A part name from x = page left + xOffset, vertically centred on the staves from staff to
    // lastStaff (staff alone when null); a name that would reach the staff's start, or the brace
    // left of it, ends before them.
    void DrawPartName(const CLayoutStaff* staff, const std::string& text, int xOffset, bool small,
                      const CLayoutStaff* lastStaff = nullptr);
    void DrawStaffRangeTint(const CLayoutStaff* firstStaff, const CLayoutStaff* lastStaff);
    void DrawStaffSpacingGuides(const CLayoutStaff* firstStaff, const CLayoutStaff* lastStaff);

    // ---- editor marks
    void DrawVelocityMarker(int x, int fine);
    void DrawTempoCurveLineH(int x0, int x1, int fine);
    void DrawTempoCurveLineV(int x, int fine0, int fine1);
    // Returns the triangle's bounding rectangle.
    TRect DrawStaffHandle(int x, int dy);
    // A handle's square at its x and fine pitch; the handle keeps the device point.
    void DrawHandle(TLayoutRecord& handle);
    // A dotted line from the handle's device point to its partner's.
    void DrawLinkLine(const TLayoutRecord& handle);

    // ---- lines
    // Returns the number of steps the curve was evaluated in (0 when drawn as one thin curve or
    // not at all).
    static int DrawBezierArc(CDC* dc, const TPoint points[4], int thickness, bool filled);
    void DrawWavyLine(int x, int y, int length);
    void DrawArpeggioLine(int x, int yTop, int yBottom, bool arrow);

private:
    // One number of a time signature, centred on x at baseline y.
    void DrawTimeSignatureNumber(CDC* dc, int x, int y, int value);
    // The font cache keeps its own zoom and reference space: these are the geometry's.
    using CPageGeometry::m_referenceSpace;
    using CPageGeometry::m_zoom;

    // Lays the marks out from the two steps, drawing them when asked (at page x px); answers the
    // step under the lowest.
    int StackArticulations(int px, int aboveStep, int belowStep, const CArticulationSet* record, int fermata, bool draw);
    // The glyph of an index as a one-character text; nothing for an index outside the table.
    void DrawGlyph(int x, int y, int index);
    void DrawWord(int x, int y, int fontKind, const char* text);
    void DrawAligned(const TPainterText& text, uint32_t align);


    const IPropertiesOwner* m_document = nullptr;
    const IPropertiesOwner* m_program = nullptr;
    CDC* m_dc = nullptr;
    bool m_monochrome = false;
    bool m_printing = false;
    TEndingWalkMemo m_endingWalks;
    int m_stemWidth = 1;
    bool m_rehearsalLetters = false;
    bool m_voiceColours = true;
    std::vector<CPen> m_penStack;
    std::vector<CBrush> m_brushStack;
    std::vector<COLORREF> m_textColourStack;
    std::vector<int> m_rop2Stack;
    COLORREF m_defaultColour = 0;
    COLORREF m_colours[kColourCount] = {};
    const ITextStyleTable* m_textStyles = nullptr;
};

// Rounds to the nearest integer with the error of the previous rounding added first (ties round
// up); the carry becomes the new error.
int RoundWithCarry(double value, double* carry);
