#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "recognition/barlines/BarlineFinder.h"
#include "recognition/barlines/BarlineStage.h"
#include "recognition/rle/RleImage.h"
#include "recognition/staves/LineList.h"
#include "recognition/staves/StaveCandidate.h"
#include "recognition/staves/StaveSearchWork.h"
#include "recognition/staves/StaveTable.h"

class IPropertiesOwner;
class IRecognitionMessages;

// Internal option 531 ("Recognize tablature, percussion and/or split systems"): the staff layout
// analyzer finds the staves instead of the line projection.
constexpr int32_t kOptionLayoutAnalyzer = 531;
// The end searches' profile buffer, in values.
constexpr size_t kSmallProjectionValues = 1250;
// A page whose long lines drift by at most this many rows over its width counts as level for the
// skew its rows' ink shows (a turn of about half a degree on an A4 page at 300 dpi).
constexpr int kLevelDrift = 20;

// The stave stage of a page: the staves of the run-length image into the stave table (cleared by
// the page lists), with their ends, lines, systems and skew. It reads the page's metrics and run
// lists and works in the stave search memory; the system grouping tries its barlines through the
// barline stage. A finder holds no state of its own: any number of them may work on one page in turn.
class CStaveFinder {
public:
    CStaveFinder(const TPageMetrics& page, CRleImage& rle, const std::unique_ptr<TStaveTable>& staves,
                 TStaveSearchWork& work, TBarlineStage& barlines, IRecognitionMessages* messages,
                 const IPropertiesOwner* settings, bool useLayoutAnalyzer);

    // The staves by the finder the settings choose; 1 when it found staves.
    int FindStaves();
    bool UsesLayoutAnalyzer() const;
    int FindStavesByProjection();
    int TraceStaves(TLineList& list);
    // The long lines of the list (over a quarter of the page's width) outside every stave of the
    // table that have another such line more than a small unit and at most two large units away.
    int CountStrayLines(TLineList& list) const;
    // End searches of a traced candidate (mode 0 reach, 1 improve; side 0 left, 1 right); 1 when
    // the end counts as reached.
    int ReachStaveEnd(TStaveCandidate& candidate, TLineList& list, int mode, int side);
    // A nearly white column in the end window moves the end there; 1 when one was found.
    int ImproveStaveEnd(TStaveCandidate& candidate, int& newEndX, TShortRect& window, int mode, int side);
    // One staff line in a row profile of `length` values near position + (v + 1) / 2; the peak's
    // width (0 = none), position = its first index met, peak = its maximum.
    int FindProfilePeak(int& position, int& peak, int v, int level, int floor, const int16_t* profile,
                        int length) const;
    // The first nearly white value read forward (side 1) or backward from the mirrored position
    // (side 0); position = its index, or length / -1 when there is none.
    void FindWhiteStretch(int& position, int length, int side, const int16_t* profile) const;
    // Re-measures the traced staves' lines and ends on the page; splits systems at a vertical gap
    // (later step).
    void RefineStaveEnds();
    void RefitSampleLines(const TShortRect& window, int level, int spacing, TStaffLineSample& sample,
                          const int16_t* profile);
    // True when the staff lines of `sample` cross the white columns [gapLeft, gapRight) stepping a
    // row (a slightly turned scan of thin lines): ink at the lines, none in the spaces, on both sides.
    bool IsStaffLineBreak(const TStaffLineSample& sample, int gapLeft, int gapRight) const;
    // Ink in column x between rows y0 and y1 (inclusive); the lines of `sample` with ink in column
    // x within half a small unit of their rows.
    bool HasInk(int x, int y0, int y1) const;
    int CountLinesInked(const TStaffLineSample& sample, int x) const;
    void FindLeftEnd(const TShortRect& window, int level, TStaveRecord& stave, const int16_t* profile);
    // Whether at most half the columns [left, right) (every half small unit) hold more than half
    // the lines of `sample`.
    bool IsMostlyUnlined(const TStaffLineSample& sample, int left, int right) const;
    // The opening stroke (a column of the stave's height) in the window, taken as the left end where
    // the columns before it are mostly unlined: the lines were traced into a name before the stave.
    void FindOpeningStroke(const TShortRect& window, TStaveRecord& stave, const int16_t* profile);
    void FindRightEnd(const TShortRect& window, int level, TStaveRecord& stave, const int16_t* profile);
    int SplitStaves();
    // The end searches' profile buffer (1,250 values), obtained when missing; null after a failed
    // allocation, reported with message 24643 and the given caption.
    int16_t* SmallProjection(int captionId);
    // The end region of a stave around its last sample; 1 when one was set.
    int FindEndRegion(TStaveRecord& stave, int16_t* profile, int extension);

    int ComputePageSkew();
    // The skew the page's rows of ink show, in columns per row step as the stave table's (positive
    // when the lines fall to the right); 0 for a level page. For a turned page whose staves the
    // lines' pieces could not make (or made with no skew).
    int EstimateLineSkew() const;
    void MarkStavePairs();
    // Groups the staves into systems by the strokes at their left ends and marks the barlines
    // joining their right ends; 1 on success, 0 (message 24641) when a window outgrows the page.
    int GetSystems();
    // The staff layout analyzer's finder: its staves, the skew, then the grouping; 1 when it found
    // staves.
    int FindStavesByLayout();

    // Collection of the long horizontal lines (staves/LineCollection.cpp).
    int CollectLines(TLineList& list, const uint16_t* rowList);
    int TrackLineBand(int firstRow, TLineList& list, int q, int c);
    int BlackRunLengthAt(const uint16_t* record, int x, int& end) const;
    int BridgedRunAt(const uint16_t* record, int x, int& end) const;
    int ExtendLineEnd(int16_t* segment, int side);
    // Extends the segments' ends (flags 1 right, 2 left) and stores their mean length; 1 when an end
    // moved.
    int RefineLineEnds(TLineList& list, int flags);
    int DropShortLines(TLineList& list, int length);
    int EstimateSegmentGap(TLineList& list);
    int MergeLineSegments(TLineList& list);
    int EstimateSpacingAndDropIsolated(TLineList& list);

    // Stave candidates (staves/StaveCandidate.cpp).
    void InitCandidateLine(int16_t* line, const TLineList& list, int segmentIndex, int a);
    void UpdateEndStatistics(TStaveCandidate& candidate, int side);
    int AdjustLineCount(TStaveCandidate& candidate, int pad);
    // Columns (every second one) along the candidate's line `index` over its longest line's extent
    // with ink within a fifth of a space of the line.
    int LineInk(TStaveCandidate& candidate, int index) const;
    // Stave assembly from line pairs (staves/StaveSeed.cpp).
    int ProbeLineBand(int y, int rows, int q, int c, TLineList& found);
    int SeedStave(int mode, int index, TStaveCandidate& candidate, TLineList& list);
    int ExtendStaveLines(TStaveCandidate& candidate, TLineList& list, int mode, int direction);
    int ExtendCandidateLineEnd(int16_t* endPoints, int side, int mode);
    // Stave records (staves/StaveRecords.cpp).
    int AddStave(TStaveTable& table, TStaveCandidate& candidate);
    void DropNonIncreasingSamples();
    // Whether a stave shorter than half the page has lines black over less than half their length:
    // the rows of a title's letters lined up, not a stave (a bold title can span a third of the page).
    bool IsRowsOfLetters(const TStaveRecord& stave) const;

    const TPageMetrics& Page() const { return m_page; }
    TStaveTable* StaveTable() { return m_staves.get(); }

private:
    CBarlineFinder BarlineFinder() {
        return CBarlineFinder(m_page, m_rle, m_staves, m_barlineStage, m_messages);
    }

    const TPageMetrics& m_page;
    CRleImage& m_rle;
    const std::unique_ptr<TStaveTable>& m_staves;
    CStaveTableRef m_staveRef;
    TStaveSearchWork& m_staveSearch;
    TBarlineStage& m_barlineStage;
    IRecognitionMessages* m_messages;
    const IPropertiesOwner* m_settings;
    bool m_useLayoutAnalyzer;
};
