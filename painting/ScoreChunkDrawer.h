#pragma once

#include <cstdint>

#include "score/symbols/base/ChunkDrawer.h"

class CChunk;
class CScorePainter;

// Draws the chunks of a score through the score painter. Hit rectangles carry x from the start of
// their staff entry, so the painter's running x is the current staff row's x while a chunk draws;
// the current staff is the caller's.
class CScoreChunkDrawer : public IChunkDrawer {
public:
    explicit CScoreChunkDrawer(CScorePainter& painter) : m_painter(painter) {}

    void DrawRest(const CRestChunk& rest, const TChunkHitRect* rect, uint32_t flags) override;
    void DrawStem(const CStemChunk& stem, const TChunkHitRect* rect, uint32_t flags, bool drawHeads) override;
    void DrawNote(const CNoteChunk& note, const TChunkHitRect* rect, uint32_t flags) override;
    void DrawLedgerLines(const CStemChunk& stem, int32_t staffOffset) override;
    void DrawTabStem(const CTabulatureStemChunk& stem, const TChunkHitRect* rect, uint32_t flags,
                     bool drawHeads) override;
    void DrawTabNote(const CTabulatureNoteChunk& note, const TChunkHitRect* rect, uint32_t flags) override;
    void DrawVerticalEvent(const CVerticalEventChunk& event, const TChunkHitRect* rect, uint32_t flags,
                           bool drawChildren) override;
    void DrawArpeggio(const CArpeggioChunk& arpeggio, const TChunkHitRect* rect, uint32_t flags,
                      bool drawChildren) override;
    void DrawClef(const CClefChunk& clef, const TChunkHitRect* rect, uint32_t flags) override;
    void DrawKeySignature(const CKeySignatureChunk& key, const TChunkHitRect* rect, uint32_t flags) override;
    void DrawTimeSignature(const CTimeSignatureChunk& time, const TChunkHitRect* rect,
                           uint32_t flags) override;
    void DrawBarline(const CBarlineChunk& barline, const TChunkHitRect* rect, uint32_t flags,
                     bool drawChildren) override;
    void DrawJump(const CJumpChunk& jump, const TChunkHitRect* rect, uint32_t flags) override;
    void DrawTempoMark(const CTempoMarkChunk& mark, const TChunkHitRect* rect, uint32_t flags) override;
    void DrawTempoSymbol(const CTempoSymbolChunk& symbol, const TChunkHitRect* rect, uint32_t flags) override;
    void DrawDynamics(const CDynaSymbolChunk& dynamics, const TChunkHitRect* rect, uint32_t flags) override;
    void DrawExpression(const CExpressionChunk& expression, const TChunkHitRect* rect,
                        uint32_t flags) override;
    void DrawBreath(const CBreathChunk& breath, const TChunkHitRect* rect, uint32_t flags) override;
    void DrawRehearsal(const CRehearsalChunk& rehearsal, const TChunkHitRect* rect, uint32_t flags) override;
    void DrawPedal(const CPedalChunk& pedal, const TChunkHitRect* rect, uint32_t flags) override;
    void DrawText(const CTextChunk& text, const TChunkHitRect* rect, uint32_t flags) override;
    void DrawGuitarChord(const CGuitarChordChunk& chord, const TChunkHitRect* rect, uint32_t flags) override;
    void DrawMidiEvent(const CMidiChunk& chunk, const TChunkHitRect* rect, uint32_t flags) override;
    void DrawSpanner(const CLongChunk& segment, const TChunkHitRect* rect, uint32_t flags) override;
    void DrawMeasureStaff(const CMeasure& measure, uint32_t flags) override;

    // The column's syllables of every verse but the one being edited at its record, with hyphens
    // and extenders towards the previous and next lyric records of the staff entry (null at the
    // ends of the line).
    // line: where the entry's lyric lines start (a fine pitch). The syllables lie under lowestStep
    // (a staff step of the own staff; INT32_MAX for none) when the line of the lyrics is higher.
    void DrawLyrics(const CVerticalEventChunk& event, const TChunkHitRect& current, const TChunkHitRect* previous,
                    const TChunkHitRect* next, int32_t line, int32_t lowestStep = INT32_MAX);
    // The step under the marks below a stem or a rest with a fermata below; INT32_MAX for another
    // chunk.
    int LowestMarkStep(const CChunk& chunk);
    // Where a stem's marks begin above and below: clear of its heads and of its end.
    static void MarkSteps(const CStemChunk& stem, int& upper, int& lower);

private:
    // Runs a drawing with the running x at the current staff row's x and restores it.
    template <class TDraw>
    void AtPageX(TDraw draw);
    // Whether the tablature rhythm is drawn: the program's "Print note values", or on screen when
    // the flags ask for hidden symbols (then the flags gain the hidden colour).
    bool ShowsTabRhythm(uint32_t& flags) const;

    CScorePainter& m_painter;
};
