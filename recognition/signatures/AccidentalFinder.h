#pragma once

#include <cstdint>

#include "recognition/rle/RleImage.h"
#include "recognition/signatures/ProfileSpan.h"
#include "recognition/signatures/SignatureWork.h"

// The accidental finders of a page: the shape tests of sharps, naturals and flats on the run-length
// page, the profile scans the key and note accidental searches share with them, and the accidentals
// in front of note heads. It reads the page's metrics and run lists and works in the signature
// searches' sign profile. A finder holds no state of its own beyond what it is handed.
class CAccidentalFinder {
public:
    CAccidentalFinder(const TPageMetrics& page, CRleImage& rle, TSignatureWork& work);

    // Accidental glyph tests (signatures/AccidentalGlyphs.cpp): 0, or a confidence in thousandths;
    // `out` receives the box on success. Every profile goes into `buf`, never past its capacity.
    int16_t ScoreSharpGlyph(const TShortRect& box, TShortRect& out, int y, int hw, int n, int H, TProfileSpan buf);
    int16_t ScoreNaturalGlyph(const TShortRect& box, TShortRect& out, int y, int hw, int n, int H, TProfileSpan buf);
    int16_t ScoreFlatGlyph(const TShortRect& box, TShortRect& out, int y, int H, TProfileSpan buf);
    // Profile scans shared by the sign finders; `count` bounds every read.
    static int FindFirstPeak(const int16_t* profile, int count, int key, int tolerance);
    static int FindLastPeak(const int16_t* profile, int start, int key, int tolerance);
    static int ProfileMinimum(const int16_t* profile, int from, int to);
    static bool HasAtMostOneDescent(const int16_t* profile, int count);
    static int CountEmptyRows(const TShortRect& rect, const int16_t* profile);
    static int RectOverlapPermille(const TShortRect& r, const TShortRect& s);
    // Column (row) profile of a rectangle into the buffer: 1 when measured; 0 and min = max =
    // mean = 0 for a rectangle outside the image, empty, or larger than the buffer.
    int SignColumnProfile(const TShortRect& rect, TProfileSpan buf, int& min, int& max, int& mean);
    int SignRowProfile(const TShortRect& rect, TProfileSpan buf, int& min, int& max, int& mean);
    // Black run length through (x, y), 0 for white or outside the image.
    int VerticalRunAt(int x, int y);
    // Vertical run lengths through row y for the columns [left, right) (as many as the buffer holds).
    int GetVerticalRunsAtRow(int left, int right, int y, TProfileSpan buf, int& max, int& min);
    int GetBridgedVerticalRunsAtRow(int left, int right, int y, TProfileSpan buf, int& max, int& min, int gap,
                                    int reach);
    // Runs at the rows interpolated from a to b for the columns a.x .. b.x - 1 (flags 0x8000: mirrored).
    int GetRunsAlongLine(TShortPoint a, TShortPoint b, TProfileSpan buf, int& max, int& min, int flags);
    // The sign tests' profile buffer of this worker, sized to the page before the symbol stage's
    // passes (SizeSignProfile, false when it cannot be had), so that no test allocates.
    TProfileSpan SignProfile();
    bool SizeSignProfile();
    // Accidentals in front of note heads (signatures/NoteAccidentals.cpp). On input each head's
    // rectangle ends the search at its left edge and its value's low half is its position code; on
    // output the rectangle is the accidental's box and the value its code (0 none, 8 natural, 32
    // flat, 48 double flat, 128 sharp, 192 double sharp). True when a head got one. `lines` holds
    // the rows of the stave's lines at the chord.
    bool RecognizeNoteAccidentals(TShortRect* heads, int32_t* values, int count, TProfileSpan buf,
                                  const TStaffLineSample& lines);
    int ScoreDoubleSharp(int x, int y, int H, TShortRect& out, TProfileSpan buf, const TStaffLineSample& lines);
    int FindNoteSharpOrNatural(int x, int code, int y, int H, TShortRect& out, TProfileSpan buf,
                               const TStaffLineSample& lines, int& outCode);
    int FindNoteFlat(int x, int code, int y, int H, TShortRect& out, TProfileSpan buf, const TStaffLineSample& lines);
    bool ChooseNoteAccidental(TNoteAccidentalWork& work, TProfileSpan buf);
    static TShortRect UnionPackedRects(const TShortRect& a, const TShortRect& b);

private:
    // The steps of ScoreDoubleSharp.
    bool FindDoubleSharpBox(int x, int y, int H, TProfileSpan buf, TShortRect& box);
    int ScoreDoubleSharpShape(const TShortRect& box, int y, int H, TProfileSpan buf);
    int ScoreDoubleSharpGaps(const TShortRect& box, int y) const;

    const TPageMetrics& m_page;
    CRleImage& m_rle;
    TSignatureWork& m_signatureWork;
};
