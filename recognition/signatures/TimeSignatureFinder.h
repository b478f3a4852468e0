#pragma once

#include <cstdint>

#include "recognition/rle/RleImage.h"
#include "recognition/signatures/DigitLoop.h"
#include "recognition/signatures/SignatureWork.h"
#include "recognition/signatures/TimeCode.h"
#include "recognition/staves/StaveTable.h"

class CLocContext;
class CScoreBuilder;
struct TProfileView;

// The time signature search of a page: common and cut time, the digit pairs and the guard against
// a barline's shape, system by system into the signature frames. It reads the page's metrics, run
// lists and the builder's systems, notes its calls in the localizer context's log and works in the
// signature searches' time profiles. A finder holds no state of its own beyond what it is handed.
class CTimeSignatureFinder {
public:
    CTimeSignatureFinder(const TPageMetrics& page, CRleImage& rle, CScoreBuilder* builder, CLocContext* locContext,
                         TSignatureWork& work);

    // The time signatures of measure column `column` of every system into the frame.
    void RecognizeTimeSignatures(int column, TSignatureFrame& frame, TStaveTable& table);
    // One stave's search right of the start rectangle; on success the signature's box.
    TTimeCode RecognizeTimeSignatureAt(TShortRect& start, const TStaveRecord& stave);
    // 1 when the rectangle holds the shape of cut (common) time; lines at its left edge.
    int VerifyCutTime(const TShortRect& rect, const TStaffLineSample& lines);
    int VerifyCommonTime(const TShortRect& rect, const TStaffLineSample& lines);
    // 1028 unless the box holds a barline's shape (then 0).
    int CheckTimeSignatureShape(const TShortRect& box, const TStaveRecord& stave);
    // Both numbers of the box (allowed tops 1-6, 8, 9, 12; bottoms 2, 4, 8, 16, with 3, 6 and 9
    // read as 8); 1 when both are read.
    int ReadTimeSignatureDigits(const TShortRect& box, int& top, int& bottom, const TStaveRecord& stave);
    // True when `rows` rows in a row of the box hold no ink.
    bool HasWhiteBand(const TShortRect& box, int rows) const;
    // The upper and lower digit boxes, trimmed, and the five lines averaged over the box.
    void SplitTimeSignatureBoxes(const TShortRect& box, TShortRect& upper, TShortRect& lower, int lines[5],
                                 const TStaveRecord& stave);
    // 1 .. 9, 10 + the second digit of a number beginning with 1, or 0.
    int ReadTimeSignatureNumber(TShortRect box, int upperY, int middleY, int lowerY);
    int ClassifyTimeDigit(const TShortRect& box, int upperY, int middleY, int lowerY);
    // The hole of a half digit.
    EDigitLoop AnalyzeDigitLoop(const TShortRect& half, int startRow, bool upper);
    // 3, 6, 8, 9 or 0 from the holes of both halves.
    int ClassifyLoopDigit(const TShortRect& box, int middleY, int& flag);
    void TrimDigitBoxX(TShortRect& box);
    void TrimDigitBoxY(TShortRect& box);
    void NarrowWideDigitBox(TShortRect& box, int middleY);

private:
    // The part of `source` inside the page into `destination`: 1, or 0 when it is empty.
    int ClipRect(TShortRect& destination, const TShortRect& source) const;
    // The rectangle grown by dx and dy and clipped to the page; true when nothing was cut off.
    bool InflateRectInImage(TShortRect& rect, int dx, int dy) const;
    int SmallUnit() const { return m_page.smallUnit; }
    const TPageGeometry& Geometry() const { return m_page.geometry; }
    int16_t* TimeProfile(int slot);
    TProfileView DigitRowProfile(const TShortRect& rect, int slot);
    TProfileView DigitColumnProfile(const TShortRect& rect, int slot);
    // Columns from `left` to the first (last) black pixel of row y within [left, right); -1 none.
    int FirstInkInRow(int y, int left, int right) const;
    int LastInkInRow(int y, int left, int right) const;
    bool IsFourDiagonal(const TShortRect& box, int middleRow) const;
    void RecognizeSystemTimeSignatures(const int* staves, int n, TSignatureFrame& frame, TStaveTable& table);
    TTimeCode FindCommonTime(TShortRect& start, int x1, int x2, int regionRight, const TStaffLineSample& at, int h);
    TTimeCode FindTimeDigits(TShortRect& start, int regionLeft, int regionRight, const TStaveRecord& stave,
                       const TStaffLineSample& at, int h);
    TTimeCode TestTimeDigitGroup(TShortRect& start, const TShortRect& box, int from, const TStaveRecord& stave,
                           const TStaffLineSample& at, int h, bool& move);

    const TPageMetrics& m_page;
    CRleImage& m_rle;
    CScoreBuilder* m_builder;
    CLocContext* m_locContext;
    TSignatureWork& m_signatureWork;
};
