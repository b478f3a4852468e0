#pragma once

#include <cstdint>
#include <memory>

#include "recognition/barlines/BarlineStage.h"
#include "recognition/barlines/BarlineTable.h"
#include "recognition/rle/RleImage.h"
#include "recognition/staves/StaveTable.h"

class IRecognitionMessages;
struct TStripProfile;

// The barline stage of a page: barlines, repeat dots, brackets and braces of every stave, found in
// the run-length image over the stave table. It reads the page's metrics, run lists and staves
// (and writes the staves' line thickness and gap flags); what it finds and works in is the stage
// record's. A finder holds no state of its own: any number of them may work on one page in turn.
class CBarlineFinder {
public:
    CBarlineFinder(const TPageMetrics& page, CRleImage& rle, const std::unique_ptr<TStaveTable>& staves,
                   TBarlineStage& stage, IRecognitionMessages* messages = nullptr);

    // The barlines of every stave into the barline table; 1, or 0 (message 24646) when the profile
    // buffer cannot be had.
    int GetBarlines();
    // The barline test across the staves of a system: positive when a barline is confirmed in the
    // window.
    int TestStaveLink(TStaveRecord& stave, const TShortRect& window, int threshold);
    // The same on the window's column profile, measured by the caller.
    int TestStaveLink(TStaveRecord& stave, const TStripProfile& window, int threshold);
    // Runs of columns at or above the threshold, at most 99, into `runs`: word 0 = 2 x runs, word 1 =
    // 0, then (x, width) pairs; the result is word 0.
    int FindProfileRuns(int threshold, const TShortRect& rect, const int16_t* profile, int16_t* runs) const;
    // Candidate tests of run k of the current run list into record l of the current list; the
    // answer (0 none, 1 weak, 2 thin, 4 thick) is also the record's kind.
    int TestBarlineCandidate(int k, int l, int tolerance, TBarlineRecord& record, bool openAbove, bool openBelow);
    int TestSingleStaveBarline(int k, int l, int tolerance, TBarlineRecord& record);
    // Stroke measures of a strip's column profile: -1 (MeasureStroke only) or 0 none, 2 thin, 4 thick.
    int MeasureStroke(const TShortRect& strip, int threshold, int max, int mean, int& x, int& width,
                      const int16_t* profile) const;
    int MeasureStrokeOrNone(const TShortRect& strip, int threshold, int max, int mean, int& x, int& width,
                            const int16_t* profile) const;
    int MeasureFullStroke(const TShortRect& strip, int threshold, int max, int& x, int& width,
                          const int16_t* profile) const;
    int ClassifyFullStroke(const TShortRect& strip, int threshold, int max, const int16_t* profile) const;
    // Gap segments and system barlines.
    int TestGapSegment(int k, int l, int spacing, TBarlineRecord& record);
    int TestStrokeSides(TStaveRecord& stave, const TShortRect& stroke, int tolerance);
    int MergeGapSegments();
    int BarlinesFromGapSegments();
    int SpreadSystemBarlines(int first, int end, int mode);
    int PlaceSystemBarline(int index, int first, int end, int referenceY, int mode);
    int MeasureSystemStroke(const TShortRect& strip, int threshold, int& x, int& width, const int16_t* profile) const;
    int TestPlacedBarline(TStaveRecord& stave, const TShortRect& stroke, int tolerance);
    int TestStrokeUpperEnd(const TShortRect& stroke);
    int TestStrokeLowerEnd(const TShortRect& stroke);
    // Consistency over the systems, widths, repeat dots.
    int AlignSystemBarlines(TStaveTable& table, TBarlineTable& barlines);
    void ClassifyBarlineWidths(int first, int end);
    void FindRepeatDots();
    int TestRepeatDots(TBarlineRecord& record, int side, int kinds);
    // Brackets and braces left of the system starts.
    int FindSystemBrackets();
    int SplitProfileRuns(int16_t* runs, const int16_t* profile, int& position, const TShortRect& region, int stave,
                         int startColumn, int threshold) const;
    int IsBraceStaveShape(const TShortRect& region, const int16_t* levels) const;
    int IsBraceGapShape(const TShortRect& region, const int16_t* levels) const;
    // The wavy vertical line test (arpeggio signs): a wavy stroke is no barline.
    bool IsWavyStroke(const TShortRect& rect);
    bool IsWavyLineAt(const TShortRect& rect);

    TBarlineTable* Barlines() { return m_barlineStage.barlines.get(); }
    TBarlineTable* GapSegments() { return m_barlineStage.gaps.get(); }
    // The barline list of the stave being searched.
    TBarlineList* CurrentBarlines() { return m_barlineStage.current; }
    int16_t* BarlineRuns() { return m_barlineStage.runs; }
    TBarlineStage& BarlineStage() { return m_barlineStage; }
    // Makes stave i current in the stave table and its barline list the current list.
    void SetBarlineStave(int i);
    // The profile area of the barline tests, at least `values` long (grown only between tests).
    int16_t* BarlineProfileArea(int values);

    int SmallUnit() const { return m_page.smallUnit; }
    const TPageGeometry& Geometry() const { return m_page.geometry; }
    const TPageMetrics& Page() const { return m_page; }
    CRleImage& RleImage() { return m_rle; }
    TStaveTable* StaveTable() { return m_staves.get(); }
    const CStaveTableRef& StaveTableRef() const { return m_staveRef; }

private:
    const TPageMetrics& m_page;
    CRleImage& m_rle;
    const std::unique_ptr<TStaveTable>& m_staves;
    CStaveTableRef m_staveRef;
    TBarlineStage& m_barlineStage;
    IRecognitionMessages* m_messages;
};
