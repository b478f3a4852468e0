#pragma once

#include <cstdint>
#include <memory>

#include "recognition/rle/RleImage.h"
#include "recognition/signatures/AccidentalFinder.h"
#include "recognition/signatures/ProfileSpan.h"
#include "recognition/signatures/SignatureWork.h"
#include "recognition/signatures/TimeSignatureFinder.h"
#include "recognition/staves/StaveTable.h"

class CLocContext;
struct TSymbolStageMemory;

// The key signature search of a page: the sharps and flats of a clef's order at the stave starts
// and at measure starts, the naturals that cancel the old key, courtesy signatures and the guard
// against reading a time signature. It reads the page's metrics, run lists and staves, the symbol
// stage's signature frames and scratch rows, and writes key changes into the frames and the
// localizer context's key signature and clef lists; the sign tests are the accidental finder's and
// the time signature tests the time signature finder's. A finder holds no state of its own beyond
// what it is handed.
class CKeySignatureFinder {
public:
    CKeySignatureFinder(const TPageMetrics& page, CRleImage& rle, const std::unique_ptr<TStaveTable>& staves,
                        CLocContext* locContext, TSymbolStageMemory& memory, CAccidentalFinder accidentals,
                        CTimeSignatureFinder times);

    // Results: the count in the low byte, 0x100 sharps, 0x200 flats, 0 none. Position codes: 0x80 +
    // half spaces above the bottom line.
    // The order of the sharps (or flats) of a clef class; null for a class without one.
    static const uint8_t* KeyOrder(int clef, bool flats);
    // The row of a position code at the lines of `lines` (five lines, top first).
    static int PositionRow(int code, const TStaffLineSample& lines);
    // The five lines of a stave at column x; false when the stave has no height there.
    static bool KeyLinesAt(int x, const TStaveRecord& stave, TStaffLineSample& lines);
    // The search on the stave table's current stave; RecognizeKeySignatureOn on a given one.
    int RecognizeKeySignature(int mode, int clef, TShortRect* rects);
    int RecognizeKeySignatureOn(int mode, int clef, TShortRect* rects, const TStaveRecord& stave, TProfileSpan buf);
    int ScanKeySignature(TShortRect* set, const uint8_t* order, TProfileSpan buf, const TStaveRecord& stave,
                         bool inStave, bool retry);
    int FindKeyAccidentalAt(int kind, TShortRect& window, int code, TProfileSpan buf, const TStaveRecord& stave);
    int FindKeySharpAt(TShortRect& window, int code, TProfileSpan buf, const TStaveRecord& stave);
    int FindKeyFlatAt(TShortRect& window, int code, TProfileSpan buf, const TStaveRecord& stave);
    // Naturals right of rects[0].left that cancel `oldKey`: their number, their union box in rects[0].
    int FindKeyCancellation(int clef, int oldKey, TShortRect* rects, const TStaveRecord& stave,
                            const int16_t* symbols, TProfileSpan buf);
    // One cancelling natural centred on row y, in the window H / 2 wide from x; its box into `hit`.
    bool FindCancellingNatural(int y, int x, int H, int strokeWidth, const TStaveRecord& stave, TProfileSpan buf,
                               TShortRect& hit);
    // The key change at measure start x `start` of stave k, from the frame's key before it, on the
    // symbol list of the column analysis; RecognizeKeyChangeOn on a given symbol list (the stave's
    // scratch row 0).
    int RecognizeKeyChange(int k, int start, TSignatureFrame& frame);
    // RecognizeKeyChange on a given symbol list of the column analysis (the stave's scratch row 0).
    int RecognizeKeyChangeOn(int k, int start, TSignatureFrame& frame, const int16_t* symbols);
    // A clef change found right behind the key change read at barline x `bar` (column m - 1): the
    // key's signs from the clef's left edge on were the clef's ink, and go from the key of columns
    // m - 1 and m and from its key signature item.
    void TrimKeyChangeAtClef(int k, int bar, int m);
    // Whether only a key or time signature stands on stave k from x to the stave's right end (a
    // courtesy signature after a system's last barline).
    bool CourtesyOnlyAt(int k, int x, int clef);
    // Nonzero when a time signature (4 common, digits, 2 a bar-like figure) stands at the box.
    int DetectTimeSignatureAt(const TShortRect& box, TProfileSpan buf, const TStaveRecord& stave);
    // Whether a key change is taken (1) or not (0): old the key before, r the new result, naturals
    // the cancelled count. A signature found is always taken; naturals alone only when they cancel
    // the whole old key. −1 asks to look for naturals behind r's accidentals first (only while
    // `recounted` is false).
    static int DecideKeyChange(int old, int r, int naturals, bool recounted);

private:
    const TPageMetrics& m_page;
    CRleImage& m_rle;
    const std::unique_ptr<TStaveTable>& m_staves;
    CLocContext* m_locContext;
    TSymbolStageMemory& m_symbolMemory;
    CAccidentalFinder m_accidentals;
    CTimeSignatureFinder m_times;
};
