#pragma once

#include <cstdint>

class CArpeggioChunk;
class CBarlineChunk;
class CBreathChunk;
class CClefChunk;
class CDynaSymbolChunk;
class CExpressionChunk;
class CGuitarChordChunk;
class CJumpChunk;
class CKeySignatureChunk;
class CLongChunk;
class CMeasure;
class CMidiChunk;
class CNoteChunk;
class CPedalChunk;
class CRehearsalChunk;
class CRestChunk;
class CStemChunk;
class CTabulatureNoteChunk;
class CTabulatureStemChunk;
class CTempoMarkChunk;
class CTempoSymbolChunk;
class CTextChunk;
class CTimeSignatureChunk;
class CVerticalEventChunk;
struct TChunkHitRect;

// What a chunk hands the layout when it draws one of its hit rectangles: the layout implements
// it over its painter. flags are the colour flags of the drawing; extra is the chunk's drawing
// argument (draw heads for stems, draw children for columns, barlines and arpeggios).
class IChunkDrawer {
public:
    virtual ~IChunkDrawer() = default;

    virtual void DrawRest(CRestChunk& rest, TChunkHitRect* rect, uint32_t flags) = 0;
    virtual void DrawStem(CStemChunk& stem, TChunkHitRect* rect, uint32_t flags, bool drawHeads) = 0;
    virtual void DrawNote(CNoteChunk& note, TChunkHitRect* rect, uint32_t flags) = 0;
    // The ledger lines of the stem's heads on the staff at the offset (-1 above, 0 own, +1 below).
    virtual void DrawLedgerLines(CStemChunk& stem, int32_t staffOffset) = 0;
    virtual void DrawTabStem(CTabulatureStemChunk& stem, TChunkHitRect* rect, uint32_t flags, bool drawHeads) = 0;
    virtual void DrawTabNote(CTabulatureNoteChunk& note, TChunkHitRect* rect, uint32_t flags) = 0;
    virtual void DrawVerticalEvent(CVerticalEventChunk& event, TChunkHitRect* rect, uint32_t flags,
                                   bool drawChildren) = 0;
    virtual void DrawArpeggio(CArpeggioChunk& arpeggio, TChunkHitRect* rect, uint32_t flags,
                              bool drawChildren) = 0;
    virtual void DrawClef(CClefChunk& clef, TChunkHitRect* rect, uint32_t flags) = 0;
    virtual void DrawKeySignature(CKeySignatureChunk& key, TChunkHitRect* rect, uint32_t flags) = 0;
    virtual void DrawTimeSignature(CTimeSignatureChunk& time, TChunkHitRect* rect, uint32_t flags) = 0;
    virtual void DrawBarline(CBarlineChunk& barline, TChunkHitRect* rect, uint32_t flags, bool drawChildren) = 0;
    virtual void DrawJump(CJumpChunk& jump, TChunkHitRect* rect, uint32_t flags) = 0;
    virtual void DrawTempoMark(CTempoMarkChunk& mark, TChunkHitRect* rect, uint32_t flags) = 0;
    virtual void DrawTempoSymbol(CTempoSymbolChunk& symbol, TChunkHitRect* rect, uint32_t flags) = 0;
    virtual void DrawDynamics(CDynaSymbolChunk& dynamics, TChunkHitRect* rect, uint32_t flags) = 0;
    virtual void DrawExpression(CExpressionChunk& expression, TChunkHitRect* rect, uint32_t flags) = 0;
    virtual void DrawBreath(CBreathChunk& breath, TChunkHitRect* rect, uint32_t flags) = 0;
    virtual void DrawRehearsal(CRehearsalChunk& rehearsal, TChunkHitRect* rect, uint32_t flags) = 0;
    virtual void DrawPedal(CPedalChunk& pedal, TChunkHitRect* rect, uint32_t flags) = 0;
    virtual void DrawText(CTextChunk& text, TChunkHitRect* rect, uint32_t flags) = 0;
    virtual void DrawGuitarChord(CGuitarChordChunk& chord, TChunkHitRect* rect, uint32_t flags) = 0;
    virtual void DrawMidiEvent(CMidiChunk& chunk, TChunkHitRect* rect, uint32_t flags) = 0;
    // A spanner segment: drawn through its DrawWith.
    virtual void DrawSpanner(CLongChunk& segment, TChunkHitRect* rect, uint32_t flags) = 0;
    // A measure's staff lines and furniture (repeat sign, highlight, rhythm error, multi-rest
    // count) at the running x of the measure.
    virtual void DrawMeasureStaff(CMeasure& measure, uint32_t flags) {}
};
