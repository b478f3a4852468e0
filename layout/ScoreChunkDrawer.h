#pragma once

#include "score/symbols/ChunkDrawer.h"

class CScorePainter;

// Draws the chunks of a score through the score painter. Hit rectangles carry x from the start of
// their staff entry, so the painter's running x is the current staff row's x while a chunk draws;
// the current staff is the caller's.
class CScoreChunkDrawer : public IChunkDrawer {
public:
    explicit CScoreChunkDrawer(CScorePainter& painter) : m_painter(painter) {}

    void DrawRest(CRestChunk& rest, TChunkHitRect* rect, uint32_t flags) override;
    void DrawStem(CStemChunk& stem, TChunkHitRect* rect, uint32_t flags, bool drawHeads) override;
    void DrawNote(CNoteChunk& note, TChunkHitRect* rect, uint32_t flags) override;
    void DrawLedgerLines(CStemChunk& stem, int32_t staffOffset) override;
    void DrawTabStem(CTabulatureStemChunk& stem, TChunkHitRect* rect, uint32_t flags, bool drawHeads) override;
    void DrawTabNote(CTabulatureNoteChunk& note, TChunkHitRect* rect, uint32_t flags) override;
    void DrawVerticalEvent(CVerticalEventChunk& event, TChunkHitRect* rect, uint32_t flags,
                           bool drawChildren) override;
    void DrawArpeggio(CArpeggioChunk& arpeggio, TChunkHitRect* rect, uint32_t flags, bool drawChildren) override;
    void DrawClef(CClefChunk& clef, TChunkHitRect* rect, uint32_t flags) override;
    void DrawKeySignature(CKeySignatureChunk& key, TChunkHitRect* rect, uint32_t flags) override;
    void DrawTimeSignature(CTimeSignatureChunk& time, TChunkHitRect* rect, uint32_t flags) override;
    void DrawBarline(CBarlineChunk& barline, TChunkHitRect* rect, uint32_t flags, bool drawChildren) override;
    void DrawJump(CJumpChunk& jump, TChunkHitRect* rect, uint32_t flags) override;
    void DrawTempoMark(CTempoMarkChunk& mark, TChunkHitRect* rect, uint32_t flags) override;
    void DrawTempoSymbol(CTempoSymbolChunk& symbol, TChunkHitRect* rect, uint32_t flags) override;
    void DrawDynamics(CDynaSymbolChunk& dynamics, TChunkHitRect* rect, uint32_t flags) override;
    void DrawExpression(CExpressionChunk& expression, TChunkHitRect* rect, uint32_t flags) override;
    void DrawBreath(CBreathChunk& breath, TChunkHitRect* rect, uint32_t flags) override;
    void DrawRehearsal(CRehearsalChunk& rehearsal, TChunkHitRect* rect, uint32_t flags) override;
    void DrawPedal(CPedalChunk& pedal, TChunkHitRect* rect, uint32_t flags) override;
    void DrawText(CTextChunk& text, TChunkHitRect* rect, uint32_t flags) override;
    void DrawGuitarChord(CGuitarChordChunk& chord, TChunkHitRect* rect, uint32_t flags) override;
    void DrawMidiEvent(CMidiChunk& chunk, TChunkHitRect* rect, uint32_t flags) override;
    void DrawSpanner(CLongChunk& segment, TChunkHitRect* rect, uint32_t flags) override;
    void DrawMeasureStaff(CMeasure& measure, uint32_t flags) override;

    // The column's syllables of every verse but the one being edited at its record, with hyphens
    // and extenders towards the previous and next lyric records of the staff entry (null at the
    // ends of the line).
    void DrawLyrics(CVerticalEventChunk& event, const TChunkHitRect& current, const TChunkHitRect* previous,
                    const TChunkHitRect* next);

private:
    // Runs a drawing with the running x at the current staff row's x and restores it.
    template <class TDraw>
    void AtPageX(TDraw draw);
    // Whether the tablature rhythm is drawn: the program's "Print note values", or on screen when
    // the flags ask for hidden symbols (then the flags gain the hidden colour).
    bool ShowsTabRhythm(uint32_t& flags) const;

    CScorePainter& m_painter;
};
