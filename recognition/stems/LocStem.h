#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/gdi/GdiTypes.h"
#include "recognition/rle/RleImage.h"

class CBeamChunkData;
class CLocContext;
class ILocEmitter;
class CStaveParams;
class CSymbolMask;
struct TSymbolModel;

// Rectangle helpers of the stem chords: the union of an empty rectangle with another is the other.
TRect UnionLocRects(const TRect& a, const TRect& b);
TRect LocRect(int32_t left, int32_t top, int32_t right, int32_t bottom);

// The lines (flags or beam lines) at one end of a stem.
struct TStemEnd {
    int32_t leftCount = 0;   // lines leaving the end toward the left
    int32_t rightCount = 0;  // toward the right
    int32_t edgeY = 0;       // outer edge of the first line at the stem (the tip)
    int32_t innerLeft = 0;   // inner edge of the lines counted on the left
    int32_t innerRight = 0;
    int32_t thickness = 0;   // one line, signed from the tip toward the heads: + at the top end
    double slope = 0;
    bool operator==(const TStemEnd&) const = default;
};

// One straight band: a beam, or a stroke traced at a stem end.
struct TStrokeTracer {
    explicit TStrokeTracer(CLocContext* context = nullptr) : context(context) {}
    void Clear();

    // A stroke traced from (x0, y0) toward x1, downward when y1 > y0; 1 when found.
    int TraceFromStem(int32_t x0, int32_t y0, int32_t x1, int32_t y1, CStaveParams& params);
    // Edge rows of the columns from x0 into `rows` (downward the stroke's top row, upward the row
    // below it); the number of columns followed.
    // `pinholes`: single columns off the edge are passed (`passed` tells whether one was).
    int32_t FollowStroke(int32_t x0, int32_t y0, int32_t dx, bool downward, int16_t* rows, CStaveParams& params,
                         bool pinholes, bool& passed);
    // Thickness and line count over the followed columns; may shorten n. 1 when measured.
    int MeasureStrokeLines(int32_t x0, int32_t dx, bool downward, int32_t& n, const int16_t* rows,
                           CStaveParams& params);
    // Slope and intercept of the edge; may shorten n. 1 when fitted.
    int FitStrokeLine(int32_t x0, int32_t dx, int32_t& n, const int16_t* rows, CStaveParams& params);
    // This end's tracer from the traces left and right of the stem; the found flag.
    int32_t Combine(const TStrokeTracer& left, const TStrokeTracer& right);
    // Slope and intercept weighted with another band's by their horizontal lengths.
    void MergeSlope(const TStrokeTracer& other);
    void AdjustLineCount(CStaveParams& params);

    // The band's edge at column x on the line through the left point.
    int32_t YAt(int32_t x) const;
    // Slopes differing by less than 0.9.
    bool HasSimilarSlope(const TStrokeTracer& other) const;
    // New end columns on the line through the old left point; an unchanged end keeps its y.
    void SetEnds(int32_t newX1, int32_t newX2);
    // The slope through the two points, when they differ in x.
    void UpdateSlope();
    // At least five eighths black (left, top, right, bottom; right and bottom exclusive); a
    // rectangle under 3 pixels either way counts as black. `profile` holds a row per pixel row.
    bool IsRectMostlyBlack(const int32_t rect[4], int16_t* profile) const;
    // Takes the other band when the two are one beam: ends within `h` columns, near in height,
    // thickness and slope, and a black gap between them. Changed only when it takes it.
    bool Join(const TStrokeTracer& other, int32_t h, CStaveParams& params);
    // Whether Join would take the other band (the page's profile row is still used).
    bool CanJoin(const TStrokeTracer& other, int32_t h, CStaveParams& params) const;
    // The rows the band covers at its two points and, with a reach, on its line `reach` columns
    // beyond them, its thickness included.
    void Rows(int32_t reach, int32_t& top, int32_t& bottom) const;

    // Small enough (56 bytes) that a chord's second tracer starts on its first tracer's last cache
    // line: a pass asking only whether either end has a stroke reads one line.
    int16_t found = 0;
    int16_t lineCount = 0;
    int32_t x1 = 0;  // first point (the left one once delivered)
    int32_t y1 = 0;
    int32_t x2 = 0;  // second point
    int32_t y2 = 0;
    int32_t thickness = 0;  // the band runs from the edge to the edge plus this
    double slope = 0;
    double intercept = 0;
    CBeamChunkData* beamData = nullptr;  // a beam record's score data; not owned
    CLocContext* context = nullptr;
    bool operator==(const TStrokeTracer&) const = default;
};

// The y at column x of the line through p with the slope, and the vertical distance of p from
// the line through q.
int32_t LineYAt(int32_t x, int32_t px, int32_t py, double slope);
int32_t LineDistance(int32_t px, int32_t py, int32_t qx, int32_t qy, double slope);

// A note head found beside a stem.
struct TNoteHead {
    explicit TNoteHead(CLocContext* context = nullptr) : context(context) {}
    // Cleared, the context kept.
    void Clear();
    // An accepted head right of the stem at this position, everything else cleared.
    void Init(int32_t position, const TRect& rect);
    // The shape tests on the slot's rect (profile[0] its left column): 1 with filled set to 0
    // (hollow) or 1 (filled); the score is kept whenever one was computed.
    int TestHollowShape(const int16_t* profile, CStaveParams& params);
    int TestFilledShape(const int16_t* profile, CStaveParams& params, bool hidesFlag = false);

    int32_t valid = 0;
    TRect rect;
    int32_t left = 0;  // 1 left of the stem
    int32_t filled = 0;
    int32_t position = 0;  // half staff spaces upward, 132 the middle of the stave
    TRect accidentalRect;
    int32_t accidental = -1;  // recognition accidental code; -1 none
    int32_t accidentalPass = 0;
    int32_t dots = 0;
    TRect dotsRect;
    int32_t staveOffset = 0;  // -1 / +1 for a head given to the neighbouring stave
    double score = 0;
    CLocContext* context = nullptr;
    bool operator==(const TNoteHead&) const = default;
};

struct THeadCandidate {
    TRect rect;
    int32_t side = 0;  // 0 left of the stem, 1 right
    int32_t position = 0;
};

// The candidate boxes of one head search: working space of the search, not part of the chord.
struct THeadCandidates {
    static constexpr int kCapacity = 56;
    THeadCandidate items[kCapacity];
    int32_t count = 0;
};

// One located stem with everything that hangs on it: heads, end strokes, accidentals, dots and
// marks. A plain value: stave records copy chords byte for byte, so the head order is kept as slot
// indices, not pointers.
// The position code of the rectangle's middle against the stave's lines at its middle column.
int32_t GracePosition(const CStaveParams& params, const TRect& box);

class alignas(64) CLocStem {
public:
    static constexpr int kHeads = 16;
    static constexpr int kMarks = 16;

    explicit CLocStem(CLocContext* context = nullptr);
    // Empties the chord; the context stays.
    void Reset();
    bool operator==(const CLocStem&) const = default;
    void BindContext(CLocContext* context);
    CLocContext* Context() const { return context; }

    // Slot i of 0 … 15, used or not; CLocExc_BadNumNote (i) otherwise.
    TNoteHead& GetHead(int32_t i);
    // The head ordered k-th from the top (position high to low); null past the heads.
    TNoteHead* OrderedHead(int32_t k);
    // A head right of a stemless chord; the caller keeps the count below 16.
    void AddHead(int32_t position, const TRect& rect);
    // 0 <= i < head count; CLocExc_BadNumNote (i) otherwise.
    void RemoveHead(int32_t i);
    void RemoveHeadsOnSide(int32_t side);
    void RemoveHeadsOfKind(int32_t hollow);
    void OrderHeads();
    void UpdateHeadRects();
    void UpdateBounds(int32_t flag);
    void UpdateDirection();
    void SetMarkRect(int32_t k, const int16_t rect[4]);

    // Strokes at the stem ends; 1 when either end has one. May move the stem's top or bottom.
    int DetectEndStrokes(CStaveParams& params);
    // 1 when a white gap crosses the stem between the rows (first and last row in walking order).
    int FindWhiteGapAcross(int mode, int32_t from, int32_t to, int32_t x0, int32_t x1, int32_t& first,
                           int32_t& last) const;
    // The end's traced stroke; CLocExc_NotRecognizedBeam when there is none.
    TStrokeTracer& GetEndTracer(int32_t end);
    void ClearEndCounts(int32_t end);
    int GetEndBand(int32_t end, int32_t side, int32_t& x, int32_t& top, int32_t& bottom) const;
    void AdjustEndLineCount(CStaveParams& params, int32_t end);
    // Further beam or flag lines along the stem from the first one at the end.
    void CountBeamLinesAtEnd(int32_t end, CStaveParams& params);
    // The same count taken on past a space before the stem's other end, up to half a space, by
    // lines that run on along the beam past a head's width (a head's top may lie there; its ink is
    // no wider than the head).
    void CountBeamLinesAlongBeam(int32_t end, CStaveParams& params);
    // Further lines beyond the tip of a stem that meets its beam from the far side.
    void CountBeamLinesBeyondEnd(int32_t end, CStaveParams& params);
    // Once the heads are known: the count again from the end records as they were before it, with
    // lines closer than a space to the stem's other end taken while they stay clear of the heads;
    // kept where it finds more lines.
    void CountBeamLinesPastHeads(const TStemEnd before[2], CStaveParams& params);

    // The end record of a stem end linked to a beam whose edge crosses the stem's middle at y;
    // false when the beam reaches beyond neither side of the stem. Moves the stem's end onto it.
    bool SetEndFromBeam(int32_t y, int32_t bx1, int32_t bx2, int32_t d, double slope, int32_t end);

    // Marks around the chord (the marks word and its rectangles); nonzero when a mark was found.
    int DetectEndFeatures(CStaveParams& params);
    // Both points in the grown rectangle of a fermata found above (first) or below the chord.
    bool IsArcInFermataRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    // The arc (x1, y1, x2, y2) ends at a fermata of the chord.
    bool IsArcAtEnds(const int32_t arc[4]) const;
    // Tenuto bits whose rectangle meets the ledger-line rectangle grown by (H + 5) / 10 are cleared;
    // 1 when one was.
    int ClearMarksOnLedgerLines(const TRect& ledgers, CStaveParams& params);
    // A grace note left of the chord: its rectangle and the position code of its head; 1 when found.
    int FindGraceNote(CStaveParams& params, TRect& rect, int32_t& position);
    // The same with the given grace-note model (off when null) in place of the installed one.
    int FindGraceNote(CStaveParams& params, TRect& rect, int32_t& position, const TSymbolModel* model);
    // The region (left, top, right, bottom) holds a grace stem: the region becomes the stem's column
    // band with its head below; 1 when found.
    int LocateGraceStem(int32_t region[4], CStaveParams& params);

    // The heads along the stem, with their accidentals, dots and the free-end flags; 1 when the
    // chord has heads. CLocExc_BadRect for an empty stem rectangle.
    int RecognizeHeads(CStaveParams& params);
    // Candidates beside the stem tested and selected; the head count.
    int FindHeads(CStaveParams& params);
    // Candidate boxes at the line and space positions along the stem into `out`; their count.
    int BuildHeadCandidates(CStaveParams& params, THeadCandidates& out);
    // Staff and ledger line rows in the window (left, top, right, bottom; inclusive) from the top
    // down, at most `capacity`, with the code of the first; no line reaching into the stroke
    // region's rows is taken for a ledger line. The ledger lines seen (their bounds into `rect`).
    int FindLedgerLines(const int32_t window[4], const TStaffLineSample& lines, int32_t* ys, int32_t& count,
                        int32_t& topCode, TRect& rect, int32_t capacity, const TRect& strokes, CStaveParams& params);
    // Tests one candidate box into the slot; the slot's valid flag. With `hidesFlag` only as a
    // filled head that may hide a flag (THeadBox::hidesFlag).
    int TestHeadCandidate(TNoteHead& slot, int32_t left, int32_t position, const TRect& candidate,
                          CStaveParams& params, bool hidesFlag = false);
    // Filled heads at a stem end whose test saw a flag stack's tail and strokes as a bar: tried
    // again on their own rows when flags hang from the other end. The heads added.
    int FindHeadsBesideFlagTails(CStaveParams& params, const THeadCandidates& candidates);
    void SelectHeads(CStaveParams& params);
    // Hollow heads right of the stem inside the free-end flags of a filled chord go.
    void RemoveHeadsAmongFlags();
    // The accidentals in front of the heads (`pass` recorded with each); how many got one.
    int FindAccidentals(CStaveParams& params, int pass);
    // The dots right of the heads; from `pastFlags` on (a column right of the heads' window start),
    // only for the heads that have none yet: a dot set past the flags of an up stem.
    void FindDots(CStaveParams& params, int32_t pastFlags = 0);
    // The rows searched for the dots of a head, given the lowest row of the dots above it.
    static void DotRows(const TNoteHead& head, int32_t lowerLimit, int32_t& top, int32_t& bottom);

    // Settling a chord against its neighbours. A pair operation answers 1 when one of the two
    // chords must be dropped; `out` then tells which: 1 this chord, 0 the other.
    // Heads of the two chords that overlap inside `region`: flags 1 shared (same position), 2
    // contested; 1 when there is either. An accidental on one of two shared heads is copied to the
    // other.
    int CompareHeads(CLocStem& other, const TRect& region, int32_t* ownFlags, int32_t* otherFlags, int32_t& shared,
                     int32_t& conflicts, int32_t& lowest, int32_t& highest);
    // Heads on the wrong side of the stem or doubled at a position go (only flagged ones when
    // flags are given); 1 when heads were removed.
    int DropStrayHeads(const int32_t* flags);
    // 0 … 2: how well the stem looks like a stem of its own against the other chord.
    int SplitScore(CStaveParams& params, const CLocStem& other) const;
    int ResolveSharedHeads(CLocStem& other, int32_t& out, CStaveParams& params);
    // The stem limited to the rows; heads left outside it go. 1 when a head was removed.
    int ClipStem(int32_t top, int32_t bottom);
    int IsCutByNeighbourAccidentals(CLocStem& other, int32_t& out, CStaveParams& params);
    int IsPartOfNeighbourFlag(CLocStem& other, int32_t& out, CStaveParams& params);
    int RemoveAccidentalsOverlapping(const CLocStem& other, CStaveParams& params);
    // An accidental in the rectangle: out 1 (and 1) when it belongs to its head, so that the
    // rectangle holds a false symbol; otherwise such accidentals go and the answer is 1 when one
    // went.
    int RemoveAccidentalsInRect(const TRect& rect, int32_t& out);
    int TrimDotsByRect(const TRect& rect);
    void UpdateChordDots();
    // Two voices on one stem line: the upper part stays here (up), the lower goes to `split`
    // (down). CLocExc_NoEmptyNote when `split` has no free slot.
    int NeedsSplit(CStaveParams& params) const;
    void SplitOff(CLocStem& split);
    void SplitByKind(CLocStem& split);
    // A chord two staves share: heads lying on the other stave get its offset and position.
    void AssignHeadsToStaves(const CLocStem& other, CStaveParams& otherParams, int32_t upward);
    // 1 when the chord is no stem chord; a kept chord is trimmed to its heads and gets its marks.
    int IsFalseStem(CStaveParams& params);

    // Written into the score through the emitter (cursor c); nothing for a chord without heads.
    void EmitToScore(ILocEmitter& emitter, int c, CStaveParams& params, int32_t staveOffset, int32_t end,
                     CBeamChunkData* beam);
    // The duration code the chord is written with, from the given end's line counts.
    int32_t DurationCode(int32_t end) const;
    // Painted into the symbol mask: everything (flag 0) or only the accidentals found later (1).
    void MarkInMask(CSymbolMask& mask, int flag, CStaveParams& params);

    // The fields the passes over every chord of a page read come first, a cache line for the stem
    // rectangles, one for the end records and two for the tracers (both found flags on the first),
    // then the chord's summary, and the head slots and mark rectangles last.
    CLocContext* context = nullptr;
    int32_t valid = 0;
    int32_t shared = 0;  // also the mark of CStaveRecord::InsertStemSorted
    TRect stem;          // the working stem rectangle
    TRect firstRect;     // the stem rectangle as first found
    TRect bounds;
    TStemEnd ends[2];  // top end first
    TStrokeTracer tracers[2];
    int32_t direction = 0;  // 0 stem up (heads at the bottom), 1 down
    int32_t headCount = 0;
    TRect headsRect;
    TRect headsAndAccidentalsRect;
    int32_t filled = 1;
    int32_t stemless = 0;
    int32_t leftHeads = 0;
    int32_t rightHeads = 0;
    int32_t ledgerCount = 0;
    TRect ledgerRect;
    int32_t dotCount = 0;
    int32_t dotsRight = 0;
    uint32_t marks = 0;
    int32_t freeEndFlags = 0;
    TRect freeEndRect;
    int32_t emitted = 0;
    int8_t order[kHeads];  // slot indices by position, high first; -1 past the heads
    TNoteHead heads[kHeads];
    TRect markRects[kMarks];  // rectangle k belongs to mark bit 1 << k

private:
    void ClearHeadSlots();
};

// The cache lines the field order above is for.
static_assert(std::is_standard_layout_v<CLocStem>);
static_assert(offsetof(CLocStem, context) == 0 && offsetof(CLocStem, bounds) + sizeof(TRect) <= 64,
              "the context and the stem rectangles share the first line");
static_assert(offsetof(CLocStem, ends) == 64 && sizeof(CLocStem::ends) == 64, "the end records fill the second line");
static_assert(offsetof(CLocStem, tracers) == 128 && sizeof(TStrokeTracer) == 56,
              "the tracers start the third line, both found flags on it");
