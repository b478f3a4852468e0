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

    virtual void DrawRest(const CRestChunk& rest, const TChunkHitRect* rect, uint32_t flags) = 0;
    virtual void DrawStem(const CStemChunk& stem, const TChunkHitRect* rect, uint32_t flags,
                          bool drawHeads) = 0;
    virtual void DrawNote(const CNoteChunk& note, const TChunkHitRect* rect, uint32_t flags) = 0;
    // The ledger lines of the stem's heads on the staff at the offset (-1 above, 0 own, +1 below).
    virtual void DrawLedgerLines(const CStemChunk& stem, int32_t staffOffset) = 0;
    virtual void DrawTabStem(const CTabulatureStemChunk& stem, const TChunkHitRect* rect, uint32_t flags,
                             bool drawHeads) = 0;
    virtual void DrawTabNote(const CTabulatureNoteChunk& note, const TChunkHitRect* rect, uint32_t flags) = 0;
    virtual void DrawVerticalEvent(const CVerticalEventChunk& event, const TChunkHitRect* rect,
                                   uint32_t flags, bool drawChildren) = 0;
    virtual void DrawArpeggio(const CArpeggioChunk& arpeggio, const TChunkHitRect* rect, uint32_t flags,
                              bool drawChildren) = 0;
    virtual void DrawClef(const CClefChunk& clef, const TChunkHitRect* rect, uint32_t flags) = 0;
    virtual void DrawKeySignature(const CKeySignatureChunk& key, const TChunkHitRect* rect,
                                  uint32_t flags) = 0;
    virtual void DrawTimeSignature(const CTimeSignatureChunk& time, const TChunkHitRect* rect,
                                   uint32_t flags) = 0;
    virtual void DrawBarline(const CBarlineChunk& barline, const TChunkHitRect* rect, uint32_t flags,
                             bool drawChildren) = 0;
    virtual void DrawJump(const CJumpChunk& jump, const TChunkHitRect* rect, uint32_t flags) = 0;
    virtual void DrawTempoMark(const CTempoMarkChunk& mark, const TChunkHitRect* rect, uint32_t flags) = 0;
    virtual void DrawTempoSymbol(const CTempoSymbolChunk& symbol, const TChunkHitRect* rect,
                                 uint32_t flags) = 0;
    virtual void DrawDynamics(const CDynaSymbolChunk& dynamics, const TChunkHitRect* rect,
                              uint32_t flags) = 0;
    virtual void DrawExpression(const CExpressionChunk& expression, const TChunkHitRect* rect,
                                uint32_t flags) = 0;
    virtual void DrawBreath(const CBreathChunk& breath, const TChunkHitRect* rect, uint32_t flags) = 0;
    virtual void DrawRehearsal(const CRehearsalChunk& rehearsal, const TChunkHitRect* rect,
                               uint32_t flags) = 0;
    virtual void DrawPedal(const CPedalChunk& pedal, const TChunkHitRect* rect, uint32_t flags) = 0;
    virtual void DrawText(const CTextChunk& text, const TChunkHitRect* rect, uint32_t flags) = 0;
    virtual void DrawGuitarChord(const CGuitarChordChunk& chord, const TChunkHitRect* rect,
                                 uint32_t flags) = 0;
    virtual void DrawMidiEvent(const CMidiChunk& chunk, const TChunkHitRect* rect, uint32_t flags) = 0;
    // A spanner segment: drawn through its DrawWith.
    virtual void DrawSpanner(const CLongChunk& segment, const TChunkHitRect* rect, uint32_t flags) = 0;
    // A measure's staff lines and furniture (repeat sign, highlight, rhythm error, multi-rest
    // count) at the running x of the measure.
    virtual void DrawMeasureStaff(const CMeasure& measure, uint32_t flags) {}
};
