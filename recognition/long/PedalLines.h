#pragma once

#include <cstdint>
#include <vector>

#include "recognition/long/LongSymbols.h"

class CRleImage;
struct TStaveRecord;

// Decides whether a box below a stave holds a long pedal line: a thin horizontal line whose ends
// are short strokes, or hooks where the line rises to a change notch and goes on beyond it.
class CPedalLineAnalyzer {
public:
    CPedalLineAnalyzer(const CRleImage& image, const TStaveRecord& stave);

    // True when the box holds a line with a stroke or hook at an end, or a change notch.
    bool Analyze(const TLongBox& box);
    // The line found: its box and the columns of its changes (the farther out first).
    const TLongBox& Line() const { return m_current; }
    const std::vector<int32_t>& Changes() const { return m_changes; }

private:
    enum { kStroke = 0, kPlain = 1, kHook = 2 };
    bool TestLine(const TLongBox& box, bool continueLeft, bool continueRight, int depth);
    bool TestPiece(const TLongBox& box);
    double Score(bool plain);
    double ScoreLine();
    bool ExamineEnd(int32_t direction, int32_t& kind);
    void ContinuePastNotch(int32_t direction, int depth);
    bool IsBelowStave(const TLongBox& box) const;

    const CRleImage& m_image;
    const TStaveRecord& m_stave;
    int32_t m_space = 20;
    int32_t m_widest = 1;  // w: the widest stroke
    TLongBox m_test;
    TLongBox m_saved;
    TLongBox m_current;
    std::vector<int32_t> m_changes;
    int32_t m_leftKind = kPlain;
    int32_t m_rightKind = kPlain;
};
