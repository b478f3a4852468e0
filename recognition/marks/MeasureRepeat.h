#pragma once

#include <cstdint>

#include "recognition/rle/RleImage.h"

struct TStaveTable;

// The one-measure repeat sign in the middle of a five-line stave: a thick slash from lower left to
// upper right between the second and fourth lines, a dot upper left and a dot lower right. The
// blob's rectangle is fitted to the sign and its rows scored half by half.
class CMeasureRepeatRecognizer {
public:
    void Bind(const CRleImage* image, const TStaveTable* table) {
        m_image = image;
        m_table = table;
    }
    // True with the sign's rectangle and its weak flag (score below 0.81) when the blob of the
    // stave is a measure-repeat sign (score at least 0.62).
    bool Recognize(int stave, const int32_t blob[4], int32_t sign[4], int32_t& weak);
    // The score of the last blob that passed the placement and frame tests (else -1).
    double LastScore() const { return m_score; }

    struct TSegment {
        int32_t start = 0, end = 0;
    };
    // The long black runs of row y between the rectangle's left and right edges: their count, the
    // first and the last.
    int CountSegments(int y, TSegment& first, TSegment& other) const;

private:
    bool CheckPlacement();
    // The frame of the sign around the blob; `overInk` grows it over inked columns too.
    bool FitFrame(bool overInk);
    double Score() const;
    double ScoreHalf(int from, int to, bool upper) const;
    // The first run from x of at least p1 pixels, joined over short runs between runs of its
    // colour; false when the row has none before the right edge.
    bool NextLongRun(int y, int x, bool& black, int& start, int& end) const;

    const CRleImage* m_image = nullptr;
    const TStaveTable* m_table = nullptr;
    int m_stave = 0;
    int32_t m_rect[4] = {};
    int m_l2 = 0, m_l3 = 0, m_l4 = 0;
    int m_p1 = 2, m_p2 = 2, m_p3 = 3;
    double m_score = -1;
};
