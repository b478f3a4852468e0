#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "image/DibImage.h"
#include "recognition/barlines/BarlineFinder.h"
#include "recognition/barlines/BarlineStage.h"
#include "recognition/barlines/BarlineTable.h"
#include "recognition/barlines/MeasureBuilder.h"
#include "recognition/driver/OssiaPrePass.h"
#include "recognition/driver/RecognitionStages.h"
#include "recognition/driver/StaveWalk.h"
#include "recognition/rle/RleImage.h"
#include "recognition/signatures/DigitLoop.h"
#include "recognition/signatures/ProfileSpan.h"
#include "recognition/signatures/KeySignatureFinder.h"
#include "recognition/signatures/SignatureWork.h"
#include "recognition/signatures/TimeCode.h"
#include "recognition/staves/LineList.h"
#include "recognition/staves/StaveCandidate.h"
#include "recognition/staves/StaveFinder.h"
#include "recognition/staves/StaveSearchWork.h"
#include "recognition/staves/StaveTable.h"
#include "recognition/stems/MarkFinder.h"

class CLocContext;
struct TProfileView;
struct TClefSearch;
class CTextRecognizer;
class IRecognitionMessages;
class IPropertiesOwner;
class IProgressJob;
class CScoreBuilder;
struct TLayoutBuffers;
struct TRecogPage;
struct TStripProfile;

constexpr int32_t kOptionText = 515;
// A program preference: a chord symbol read from its name shows the name only, no frets.
constexpr int32_t kOptionChordNamesOnly = 532;

// A measure's (or a stave's) bands: the stave-start rectangle, above, on and below the lines.
struct TMeasureBands {
    TShortRect start;
    TShortRect upper;
    TShortRect stave;
    TShortRect lower;
};

constexpr int kStrokeBuffers = 10;
constexpr int kScratchRows = 11;
constexpr int kScratchRowValues = 3000;
constexpr int kMessageSignsMemory = 24657;
constexpr const char* kTextSignsMemory = "RecognizeSigns: Not enough memory.";
constexpr int kMessageChordsMemory = 24656;
constexpr const char* kTextChordsMemory = "RecognizeChords: Not enough memory.";

// The symbol stage's state for one page: whether the stage began (the localizer context bound and
// the progress range open), the page's text reader, from the stage to the emission, and its work
// memory: the signature frames of every measure column, the stroke buffers with their sizes, and the
// scratch rows of the measure column analysis (kScratchRows of kScratchRowValues) with their row
// table, null before the stage.
struct TSymbolStageMemory {
    bool begun = false;
    std::unique_ptr<CTextRecognizer> text;
    std::unique_ptr<TSignatureFrame[]> frames;
    int frameCount = 0;
    std::unique_ptr<uint8_t[]> strokes[kStrokeBuffers];
    size_t strokeSizes[kStrokeBuffers] = {};
    std::vector<int16_t> scratchRows;
    int16_t* scratchTable[kScratchRows] = {};
};

// The first measure of a stave's list: 2 when its first barline stands within one line spacing of
// the stave's left end (it opens the stave), else 1 (also for a stave without barlines).
int FirstMeasureIndex(const TStaveRecord& stave, const TBarlineList& list);
// Where the signatures of a stave end: the time signature's right edge when positive, else the
// last key accidental's, else the clef's.
int SignatureEnd(const TSignatureFrame& frame, int k);
// Every stave of a system starts its first measure (record 1's right word) after the widest
// signature block of the system; `systems` lists the stave indices of each system.
void SetFirstMeasureStarts(const TSignatureFrame& frame, const std::vector<std::vector<int>>& systems,
                           TBarlineTable& barlines);
// The two head-width seeds of a stave (filled, hollow), each 0 … 255.
void HeadWidthSeeds(const TStaveRecord& stave, int& filled, int& hollow);

// What the stages of one page hand on besides the recognizer's tables.
struct TPageRun {
    TRecogPage& page;
    IProgressJob* progress = nullptr;
    bool pageBegun = false;      // the page is open in the score builder
    bool barlinesFound = false;  // the barline stage found the page's barlines
};

// Recognizes pages on one worker: page units and geometry, the run-length image and the stave
// table of the current page. Members of later stages are added by their own folders.
class CPageRecognizer {
public:
    explicit CPageRecognizer(IRecognitionMessages* messages = nullptr);
    ~CPageRecognizer();
    CPageRecognizer(const CPageRecognizer&) = delete;
    CPageRecognizer& operator=(const CPageRecognizer&) = delete;

    // The page driver: runs the stages of kRecognitionStages in order; 1 when the page was
    // recognized, 0 otherwise (also when the page asks to be deskewed first: the record's deskew
    // request is then set).
    int RecognizePage(TRecogPage& page, IProgressJob* progress, CScoreBuilder* builder);
    // One stage of the page.
    EStageResult RunStage(ERecognitionStage stage, TPageRun& run);
    // The symbol, long-symbol and emission stages one after the other (true when they ran to their
    // end), then EndSymbols.
    bool RecognizeSymbols(TStaveTable& table, TRecogPage& page, IProgressJob* progress);
    // The stages of the located symbols: each true when it ran to its end. BeginSymbols binds the
    // localizer context and opens the progress range the three share; EndSymbols (after any of
    // them, or none) clears the context and closes the range.
    bool BeginSymbols(TStaveTable& table, TRecogPage& page, IProgressJob* progress);
    bool FindLongSymbols(IProgressJob* progress);
    bool EmitSymbols(IProgressJob* progress);
    void EndSymbols(IProgressJob* progress);
    // The page's localizer context (one per recognizer, cleared after every page).
    CLocContext& LocContext() { return *m_locContext; }

    // Signature and stroke analyses of the symbol stage (with the clef, key and time signature
    // recognition; until then each finds nothing and notes its call in the pass log).
    int RecognizeStaveClef(TShortRect& clef, TStaveRecord& stave, int k);
    int RecognizeMeasureClef(const TShortRect& window, int k);
    // The clef change standing across the window's left edge, the end of the key change read at
    // barline x `bar`: the measure is searched from the barline, and only clefs reaching past that
    // edge are kept. Returns the class of the rightmost kept (0 when none).
    int RecognizeClefBehindKey(const TShortRect& window, int bar, int k);
    // The area of measure b of the current stave; 0 when there is none.
    int GetMeasureBands(int b, TMeasureBands& area, const TBarlineList& list);
    void CollectMeasureStrokes(const TMeasureBands& area);
    // The bands over the stave's whole width; samples[0] and [1] receive its lines at both ends.
    int GetStaveBands(TStaffLineSample* samples, TMeasureBands& bands);
    void CollectStaveStrokes(const TMeasureBands& bands);

    // Signature frames of the current page (the symbol stage's), and their count.
    TSignatureFrame* Frames() const { return m_symbolMemory.frames.get(); }
    int FrameCount() const { return m_symbolMemory.frameCount; }
    CScoreBuilder* Builder() const { return m_builder; }
    // The builder the measure stages write to (the page driver sets it for each page).
    void SetBuilder(CScoreBuilder* builder) { m_builder = builder; }
    // The barlines handed to the symbol stage's barline locator, sorted by stave, then left x.
    const std::vector<TRegisteredBarline>& RegisteredBarlines() const { return m_barlineStage.registered; }
    // What the barline stages write and work in (barlines/BarlineStage.h).
    TBarlineStage& BarlineStage() { return m_barlineStage; }
    // The barline stage over this page's metrics, run lists, staves and barline record.
    CBarlineFinder BarlineFinder() { return CBarlineFinder(m_page, m_rle, m_staves, m_barlineStage, m_messages); }
    // The signature searches over this page's metrics, run lists and signature search memory; the
    // time signatures with the builder and the localizer context, the key signatures with the staves
    // and the symbol stage's frames as well.
    CAccidentalFinder AccidentalFinder() { return CAccidentalFinder(m_page, m_rle, m_signatureWork); }
    CTimeSignatureFinder TimeSignatureFinder() {
        return CTimeSignatureFinder(m_page, m_rle, m_builder, m_locContext.get(), m_signatureWork);
    }
    CKeySignatureFinder KeySignatureFinder() {
        return CKeySignatureFinder(m_page, m_rle, m_staves, m_locContext.get(), m_symbolMemory, AccidentalFinder(),
                                   TimeSignatureFinder());
    }
    // The marks around a stem chord and the dot search over this page's metrics and run lists.
    CMarkFinder MarkFinder() { return CMarkFinder(m_page, m_rle); }
    // The measure stage over this page's metrics, the builder and the barline stage.
    CMeasureBuilder MeasureBuilder() { return CMeasureBuilder(m_page, m_builder, BarlineFinder()); }
    // The ossia stage over this page's metrics, the builder, the barline stage, the localizer
    // context, the stave walk and the measure bands.
    COssiaPrePass OssiaPrePass() {
        return COssiaPrePass(m_page, m_builder, m_barlineStage, *m_locContext, StaveWalk(),
                             [this](int m, TMeasureBands& area, const TBarlineList& list) {
                                 return GetMeasureBands(m, area, list);
                             });
    }

    // Units and geometry of a 1-bit page from its header: 1, or 0 with a message for a page wider or
    // higher than 32,767 pixels, which the 16-bit geometry cannot hold (24647), or of a resolution
    // above kMaxRecognitionDpi (kMessageResolutionTooHigh).
    int SetPage(const TBitmapInfoHeader& header);
    // The run lists and a cleared stave table, then the staves; 1 when the chosen finder succeeded.
    int PrepareImage(const uint8_t* bits);
    // The stave stage: the page's specks cleaned where its staves allow it, then PrepareImage; with
    // `turnable`, a page whose staves show a skew keeps its bits as they were, to be turned.
    bool PrepareStaves(uint8_t* bits, bool turnable = false);
    // After PrepareImage(bits) answered `prepared`: where the projection finder found no staves on a
    // level page, or left long lines outside its staves, the staves of `source` with its lines'
    // dotted gaps closed (CloseLineGaps) replace them when there are more; the lists are built
    // again from `bits`. Whether the page has staves prepared now (0 too when those lists cannot
    // be built).
    int PrepareClosedLines(const uint8_t* source, const uint8_t* bits, int prepared);
    // The run lists, a cleared stave table and the two cleared barline tables only; 1 when they
    // exist.
    int BuildPageLists(const uint8_t* bits);
    // The settings the staff finder is chosen by: internal option 531 ("Recognize tablature,
    // percussion and/or split systems") picks the staff layout analyzer over the line projection.
    void SetSettings(const IPropertiesOwner* settings) { m_settings = settings; }
    // Without settings: the layout analyzer or the line projection as set here.
    void SetUseLayoutAnalyzer(bool on) { m_useLayoutAnalyzer = on; }
    // The stave stage over this page's metrics, run lists, stave table and stave search memory.
    CStaveFinder StaveFinder() {
        return CStaveFinder(m_page, m_rle, m_staves, m_staveSearch, m_barlineStage, m_messages, m_settings,
                            m_useLayoutAnalyzer);
    }
    // Frees every per-page block.
    void ReleasePage();

    int ClipRect(TShortRect& destination, const TShortRect& source) const;
    bool InflateRectInImage(TShortRect& rect, int dx, int dy) const;


    // A tall wavy line (an arpeggio) in the rectangle, tightened to it when found.
    bool IsWavyLine(int32_t rect[4], int16_t* buffer, int length, int periodLimit);
    // The page's barline and gap tables, which the barline stage (BarlineFinder) fills.
    TBarlineTable* Barlines() { return m_barlineStage.barlines.get(); }
    TBarlineTable* GapSegments() { return m_barlineStage.gaps.get(); }


    int Dpi() const { return m_page.dpi; }
    int SmallUnit() const { return m_page.smallUnit; }
    int LargeUnit() const { return m_page.largeUnit; }
    const TPageGeometry& Geometry() const { return m_page.geometry; }
    const TPageMetrics& Page() const { return m_page; }
    CRleImage& RleImage() { return m_rle; }
    TStaveTable* StaveTable() { return m_staves.get(); }
    const CStaveTableRef& StaveTableRef() const { return m_staveRef; }
    IRecognitionMessages* Messages() const { return m_messages; }

    // Signatures (signatures/): measure and stave bands, the measure column analysis, clefs.
    // Makes stave k of `table` current for the band and signature queries.
    void SelectStave(TStaveTable& table, int k);
    // The measure column analysis in the stave's scratch rows (`capacity` values each): row 0 the
    // symbol list, rows 1 to 3 the band lists, rows 4 and 5 profiles, rows 6 and 7 the regions left
    // out; 1 when the symbol list was built, 0 when the upper band is empty.
    int AnalyzeMeasureColumns(int16_t* const* rows, int capacity, const TMeasureBands& bands);
    // Appends {x, width, peak, 0} per run of columns at or above the threshold; the entry count.
    int FindColumnRuns(int threshold, const TShortRect& rect, const int16_t* profile, int16_t* list);
    void SubtractColumnProfile(const TShortRect& a, int16_t* profileA, const TShortRect& b, const int16_t* profileB);
    // The three band lists merged by x into `out` from its batch index; the entry count.
    int MergeColumnLists(int16_t* out, const int16_t* upper, const int16_t* stave, const int16_t* lower);
    void SplitSymbolColumns(int16_t* const* rows, int capacity, const TMeasureBands& bands);
    // Inserts a rectangle keeping the list ordered by left, then top; 0 when the row is full.
    int InsertSortedRect(const int16_t* entry, int16_t* list);
    // Profiles of a rectangle inside the image, at most `capacity` values; 0 (and zeros) otherwise.
    int ColumnProfileIn(const TShortRect& rect, int& min, int& max, int& mean, int16_t* buffer, int capacity) const;
    int RowProfileIn(const TShortRect& rect, int& min, int& max, int& mean, int16_t* buffer, int capacity) const;
    // The stage's scratch rows (kScratchRows of kScratchRowValues), null before the stage.
    int16_t* const* ScratchRows() { return m_symbolMemory.scratchTable; }
    // Clefs: the clef class (0 none) at the start of stave k and its rectangle, with the scratch
    // rows' profiles 4 and 5; clef changes of one measure of a five-line stave go to the clef
    // manager (value | 0x80) and into row 0's located symbols.
    int RecognizeStaveClef(TShortRect& clef, int16_t* const* rows, int capacity, TStaveRecord& stave, int k);
    int FindClefsInMeasure(const TShortRect& measure, int16_t* const* rows, int capacity, TStaveRecord& stave, int k);
    void FindBassClef(TClefSearch& search, int h);
    void FindTrebleClef(TClefSearch& search, int minimum);
    void FindCClef(TClefSearch& search);
    void FindPercussionClef(const TShortRect& region, const int16_t* profile, int width, TShortRect& rect, double& score);
    // Shape scores in [0, 1]; the rectangle shrinks to the ink.
    double ScoreBassClef(TShortRect& rect, int16_t* profile, int capacity, int start);
    double ScoreTrebleClef(TShortRect& rect, int16_t* profile, int capacity, int start);
    double ScoreCClef(TShortRect& rect, int16_t* profile, int capacity);
    // The rows of the four staff spaces inside the rectangle, from its top; 0 without five lines.
    int GetStaffSpaceRows(const TShortRect& rect, int (*ranges)[2]) const;
    int NextProfilePeak(const int16_t* profile, int length, int t, int from, int& first, int& last) const;
    int GetMeasureStaffBounds(const TShortRect& measure, TShortRect& left, TShortRect& right) const;
    int AddInnerClef(int stave, int16_t* symbols, const TShortRect& rect, int value);
    // A rated candidate: kept when best (mode 1), or held and added as a clef change (mode 0).
    void OfferClef(TClefSearch& search, const TShortRect& rect, double score, int clef);
    void FinishClefSearch(TClefSearch& search);
    // The dot test of the marks with the recognizer's own profile buffer: 1 with the dot's box.
    int FindDot(const TShortRect& box, int minSize, int maxSize, TShortRect& dot);
    // The stave the clef tests measure against.
    void SetSignatureStave(const TStaveRecord* stave) { m_signatureWork.stave = stave; }

private:
    // The symbol stage's stave walk over this page's builder, signature searches and barline stage.
    CStaveWalk StaveWalk() { return CStaveWalk(m_builder, m_signatureWork, m_barlineStage); }
    bool Option(int32_t id) const;
    void StepProgress(IProgressJob* progress) const;
    int AllocateStageMemory(const TStaveTable& table);
    // The symbol stage's steps, in the order RunSymbolStage takes them; each pass of a step catches
    // its own localizer exception.
    bool RunSymbolStage(TStaveTable& table, TRecogPage& page, IProgressJob* progress);
    bool ReadPageText(TStaveTable& table, TRecogPage& page, IProgressJob* progress);
    void FindStaveStartSignatures(TStaveTable& table);
    std::vector<std::vector<int>> StaveSystems(TStaveTable& table);
    void FindMeasureStarts(TStaveTable& table, const std::vector<std::vector<int>>& systems);
    void FindLaterTimeSignatures(TStaveTable& table);
    void CollectSystemStartStrokes(TStaveTable& table, const std::vector<std::vector<int>>& systems);
    bool LocateSymbols(TStaveTable& table, IProgressJob* progress);
    // A stage's run with the localizer's exceptions caught (false then).
    template <typename F>
    bool GuardStage(F&& f);
    void MeasureLoop(TStaveTable& table, int k);
    void JoinCourtesyColumns(const TStaveTable& table, const std::vector<std::vector<int>>& systems);
    void FindChordDiagrams(TStaveTable& table, int k);
    void LocalizeStave(TStaveTable& table, int k);
    void ReleaseStageMemory();
    // Signatures (signatures/).
    void SetBands(TMeasureBands& bands, int left, int right, int c, int h, int top, int bottom, bool measure) const;
    int StaveSpacing() const;
    TShortRect ClefCandidate(const TClefSearch& search, int first, int last) const;
    int ClefRegionProfile(TClefSearch& search, const TShortRect& rect, int& min, int& mean);
    // Subtracts the profiles of a list's rectangles (widened by a space) from a band's profile;
    // reach 1 stretches each up to the band's top, 2 down to its bottom.
    void SubtractExclusions(const TShortRect& band, int16_t* profile, const int16_t* list, int16_t* scratch,
                            int capacity, int reach);

    CScoreBuilder* m_builder = nullptr;
    std::unique_ptr<CLocContext> m_locContext;
    TSymbolStageMemory m_symbolMemory;
    IRecognitionMessages* m_messages;
    bool m_useLayoutAnalyzer = false;
    const IPropertiesOwner* m_settings = nullptr;
    TPageMetrics m_page;
    std::unique_ptr<TStaveTable> m_staves;
    CRleImage m_rle;
    CStaveTableRef m_staveRef;
    TStaveSearchWork m_staveSearch;
    TBarlineStage m_barlineStage;
    TSignatureWork m_signatureWork;
};

// The page units of a resolution in dots per inch (none, 0 or below, taken as 300).
struct TPageUnits {
    int dpi;
    int smallUnit;
    int largeUnit;
};
TPageUnits PageUnitsOf(int32_t xPelsPerMeter, int32_t yPelsPerMeter);
// The highest resolution a page is recognized at: the stages are made for scans of a few hundred
// dpi, and at 4,800 the units (75 and 800 pixels) stay well inside their 16-bit geometry.
constexpr int kMaxRecognitionDpi = 4800;
