#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "recognition/locate/StaveParams.h"

class CLocContext;
class CRleImage;
class ILocEmitter;
struct TStaveRecord;

// A rectangle {left, top, right, bottom}; all zero is empty.
struct TLongBox {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool operator==(const TLongBox&) const = default;
    bool IsZero() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    // No area: right <= left or bottom <= top.
    bool IsEmpty() const { return right <= left || bottom <= top; }
    int64_t Area() const { return int64_t(right - left) * (bottom - top); }
    // Edges touching count.
    bool Touches(const TLongBox& o) const {
        return left <= o.right && o.left <= right && top <= o.bottom && o.top <= bottom;
    }
    // The common area (empty when none).
    TLongBox Intersect(const TLongBox& o) const;
    TLongBox Union(const TLongBox& o) const;
    void ToArray(int32_t out[4]) const { out[0] = left, out[1] = top, out[2] = right, out[3] = bottom; }
};

// The kind codes of arcs and hairpins (the palette's tool codes).
enum ELongKind : int32_t {
    kLongTie = 16414,
    kLongSlur = 16436,
    kLongCrescendo = 16504,   // opening to the right
    kLongDiminuendo = 16505,  // opening to the left
};

// One arc (tie or slur) or hairpin.
struct CArcheInfo {
    // An arc: the seed run across, the curve's thickness at its apex; a hairpin: its whole box.
    TLongBox inner;
    int32_t stave = 0;
    int32_t kind = kLongSlur;
    // A hairpin's two lines (x, y, x, y) and their lengths.
    int32_t line1[4] = {};
    double length1 = 0;
    int32_t line2[4] = {};
    double length2 = 0;
    int32_t emitted = 0;
    int32_t leftEnd[2] = {};
    int32_t rightEnd[2] = {};
    // From end to end across; from the apex edge to the farther end vertically.
    TLongBox extent;
    int32_t bulgesDown = 0;

    bool IsHairpin() const { return kind == kLongCrescendo || kind == kLongDiminuendo; }
    // A hairpin line's y at column x (its second point's y when the line is vertical).
    int32_t GetLine1YAt(int32_t x) const;
    int32_t GetLine2YAt(int32_t x) const;
    void UpdateExtent();
    bool IsSame(const CArcheInfo& o) const { return inner == o.inner && kind == o.kind && stave == o.stave; }
};

// A tuplet: its number and the bracket halves (or their places) left and right of it.
struct CTuplet {
    static constexpr int32_t kUnclassified = 3;

    int32_t side = 0;  // +1 below the notes (hooks up), -1 above them
    int32_t stave = 0;
    TLongBox box;  // the union of the halves as they were set
    TLongBox leftHalf;
    TLongBox rightHalf;
    int32_t number = 3;
    TLongBox numberBox;
    int32_t kind = kUnclassified;  // 0 curved bracket, 1 square bracket, 2 beamed group

    void SetLeftHalf(const TLongBox& half);
    void SetRightHalf(const TLongBox& half);
    bool IsComplete() const { return !leftHalf.IsZero() && !rightHalf.IsZero(); }
    bool Overlaps(const TLongBox& r) const { return box.Touches(r); }
    // A number below 2 is kept as 3.
    void SetNumber(int32_t n) { number = n < 2 ? 3 : n; }
    // Where the number is sought: between the halves, or `gap` pixels beside the one half; the
    // box's rows extended by its height away from the notes.
    TLongBox GetNumberSearchBox(int32_t gap) const;
};

// A volta ending's bracket.
struct CEnding {
    TLongBox rect;
    int32_t stave = 0;
    bool leftHook = false;
    bool rightHook = false;
    int32_t number = 0;  // bit 0 for 1, bit 1 for 2, ... bit 7 for 8; 0 when none was read
};

// The symbols of a page drawn as long thin curves or lines across notes and measures: arcs,
// hairpins, tuplet brackets and numbers, endings. Found once per page after stems, heads, beams
// and the free symbols, written with the page's other symbols.
class CLongSymbols {
public:
    static constexpr int32_t kOptionTuplets = 517;
    // Reads the digits in a box of the page (its value 0 and up, or -1); the box becomes the
    // glyphs' own.
    using TNumberReader = std::function<int32_t(TLongBox& box)>;

    explicit CLongSymbols(CLocContext* context) : m_context(context) {}
    ~CLongSymbols() { RemoveAll(); }
    CLongSymbols(const CLongSymbols&) = delete;
    CLongSymbols& operator=(const CLongSymbols&) = delete;

    void RemoveAll();
    // The search of the page the context is bound to.
    void Find();
    void EmitToScore(ILocEmitter& emitter, int c);

    // Rows upper .. lower (exclusive) of stave i's search band at its left end.
    bool SearchBand(int32_t i, int32_t& upper, int32_t& lower);
    // Arcs seen at both ends of an oval (ends close, or both pairs of ends joined by the outline
    // between them), and arcs of a title above the first stave, go.
    void CleanUpArcs();
    bool HitsTuplet(const TLongBox& r) const;
    bool IsHairpinCovered(size_t i) const;
    bool IsTupletDuplicate(size_t i) const;
    // A short arc from a grace note to the note after it is the grace note's own slur, no tie or
    // slur between the notes around it.
    bool IsGraceSlur(const CArcheInfo& arc) const;
    // Arcs lying inside a word the text reader read (the crown of a letter) go.
    void DropArcsInWords(const std::vector<TLongBox>& words);
    // An arc bulging down across most of the gap between two neighbouring words of a text line
    // (each gap from the left word's right to the right word's left, over both words' rows), no
    // deeper than half the line below it, is a lyric's elision, no slur: it goes.
    void DropElisions(const std::vector<TLongBox>& gaps);

    // A reader in place of the page's tuplet number reader (CTupletNumberReader).
    void SetNumberReader(TNumberReader reader) { m_readNumber = std::move(reader); }
    // A number 2 .. 10 in the box (the box becoming the number's), else -1.
    int32_t ReadNumberIn(TLongBox& box) const { return ReadNumberIn(box, 10); }
    // The same, numbers up to `most` (at least 10) accepted: a group of that many notes may carry one.
    int32_t ReadNumberIn(TLongBox& box, int32_t most) const;
    // Any number the reader finds in the box (the box becoming the number's), else -1.
    int32_t ReadAnyNumberIn(TLongBox& box) const;

    // Finds the detectors keep.
    void AddArc(std::unique_ptr<CArcheInfo> arc) { m_arcs.push_back(std::move(arc)); }
    void AddTuplet(std::unique_ptr<CTuplet> tuplet);
    void AddEnding(std::unique_ptr<CEnding> ending) { m_endings.push_back(std::move(ending)); }
    const std::vector<std::unique_ptr<CArcheInfo>>& Arcs() const { return m_arcs; }
    const std::vector<std::unique_ptr<CTuplet>>& Tuplets() const { return m_tuplets; }
    const std::vector<std::unique_ptr<CEnding>>& Endings() const { return m_endings; }

    // The seed detectors of stave `stave` (its parameter block bound with BindStave).
    bool BindStave(int32_t stave);
    // A top-down seed (a run at least 1.5 W wide) as a square tuplet bracket or one of its halves.
    void FindTupletBracket(int32_t left, int32_t y, int32_t right);
    // Halves without their partner look for it along their rows.
    void FinishTuplets();
    // A new arc outside the stave as a curved tuplet bracket: part of a known tuplet that spans it,
    // or a tuplet of its own when a number stands inside its curve; true when the arc is consumed.
    bool FindTupletOnArc(const CArcheInfo& arc);
    // The first complete tuplet whose box meets one of the arc's would-be halves; `spans` tells
    // whether it reaches across the arc's extent. Null when none meets them.
    const CTuplet* FindTupletBracketOver(const CArcheInfo& arc, bool& spans) const;
    // A number beside the middle of a beamed group (or at its stems' far ends) is a tuplet.
    void FindBeamTuplets();
    void FindBeamTuplet(int beam);
    struct TBeamGroup;
    int32_t ReadBeamTupletNumber(const TBeamGroup& group, TLongBox& box, TLongBox& number, int32_t& below);
    void AddBeamTuplets(const TBeamGroup& group, int32_t value, const TLongBox& box, const TLongBox& number,
                        int32_t below);
    // A number standing alone beyond unbeamed notes (centred on a chord or between two, no other
    // number beside it at its height) is a tuplet of as many chords around it as it tells.
    void FindLoneTupletNumbers();
    void FindLoneTupletNumbers(const std::vector<TLongBox>& chords);
    // A number beyond the stem end of one unbeamed chord whose stem carries tremolo strokes: the
    // chord alone is a tuplet (its strokes played as that many notes).
    void FindTremoloTuplet(const TLongBox& stem, const TLongBox& heads);
    // Strokes as thick as half a beam crossing the stem between its heads and its far end.
    bool HasTremoloStrokes(const TLongBox& stem, const TLongBox& heads) const;
    // A top-down seed as the bracket line of a volta ending over its stave (or the next one).
    bool FindEnding(int32_t left, int32_t y, int32_t right);
    bool IsInsideEnding(const TLongBox& r) const;
    // The mean height of the black column runs through row y over left .. right - 1, each at most
    // `beam` tall; 0 when there are none.
    int32_t MeanStrokeHeight(int32_t left, int32_t y, int32_t right, int32_t beam) const;

    // The stave an arc outside stave i belongs to: a down arc (direction +1) above stave i goes to
    // the stave above when it lies nearer to it, an up arc (-1) below it to the stave below.
    int32_t ChooseStaveForArc(int32_t i, int32_t direction, int32_t x, int32_t y);
    // A long pedal line in or at the box below stave `stave`, kept in the context's pedal-line
    // manager (merged with one it meets); true when the box is, or became, part of one.
    bool FindLongPedalLine(const TLongBox& box, int32_t stave);

private:
    struct TSeed {
        int32_t left, y, right;
        bool topDown;
    };
    struct THook {
        int32_t length = 0;
        bool down = false;
    };
    void ScanStave(int32_t upper, int32_t lower);
    void ProcessSeed(const TSeed& seed);
    void ProcessShortSeed(const TSeed& seed);
    void FindArcAtSeed(const TSeed& seed);

    // Arcs (LongArcs.cpp). A limb of an arc: traced along its runs' left or right edges, down
    // (step +1, an arc bulging up) or up; inside the stave's span or outside.
    struct TArcLimb {
        bool left;
        int32_t step;
        bool inStave;
    };
    int32_t BeamThickness() const { return std::max(m_params.BeamThickness(), 1); }
    bool FindUpArcOutside(const TSeed& seed) { return FindArc(seed, false); }
    bool FindDownArcOutside(const TSeed& seed) { return FindArc(seed, false); }
    bool FindUpArcInStave(const TSeed& seed) { return FindArc(seed, true); }
    bool FindDownArcInStave(const TSeed& seed) { return FindArc(seed, true); }
    bool FindArc(const TSeed& seed, bool inStave);
    // A tie inside the stave no wider than a head and a half, from a seed on its crown shorter
    // than a seed; true when kept.
    bool FindShortTieInStave(const TSeed& seed);
    // No ink goes on past the end of a limb traced by `step` toward the apex (staff lines aside): a
    // note head's outline turns back in there.
    bool IsOpenLimbEnd(const int32_t end[2], bool left, int32_t step) const;
    bool TraceArcEnd(int32_t x, int32_t y, const TArcLimb& limb, bool snap, int32_t end[2], int depth) const;
    // An up limb outside the stave that stopped on its top line goes on under it when an arc's run
    // lies there; `end` moves to where it ends.
    void ContinueUnderTopLine(int32_t end[2], bool left) const;
    void FollowArcBranch(int32_t start, int32_t end, int32_t row, const TArcLimb& limb, bool snap,
                         int32_t startX, int32_t out[2], int depth) const;
    void GetBandLimits(int32_t x, int32_t y, int32_t& upper, int32_t& lower) const;
    bool IsThinAlongSeed(const TSeed& seed) const;
    int32_t RowBeyondStaffLine(int32_t x, int32_t row, int32_t step) const;
    bool IsThickAlongArc(const CArcheInfo& arc) const;
    bool IsFalseOutsideArc(const CArcheInfo& arc) const;
    bool IsFlatOrSolidInStave(const CArcheInfo& arc) const;
    // A head-wide arc whose outline goes on past its ends and closes under its middle (over it, for
    // an arc bulging down): the top of a note head's ring, as a whole note the heads missed.
    bool IsClosedUnderItself(const CArcheInfo& arc) const;
    double LimbDensity(const CArcheInfo& arc) const;
    bool MergeWithKnownArcs(const CArcheInfo& arc);
    bool JoinInStaveArc(const CArcheInfo& arc);
    // `left` ends, and `right` starts, short of a stem between them: two slurs chained at a note.
    bool AreChainedAtAStem(const CArcheInfo& left, const CArcheInfo& right) const;
    // Hairpins (LongHairpins.cpp); p and q are a line's points, the traced one moving.
    bool FindCrescendo(const TSeed& seed);
    bool FindDiminuendo(const TSeed& seed);
    bool TraceLineByLeftEdge(int32_t p[2], const int32_t q[2]) const;
    bool TraceLineByRightEdge(const int32_t p[2], int32_t q[2]) const;
    bool FindLowerLine(int32_t ax, int32_t ay, int32_t direction, int32_t reach, int32_t line[4]) const;
    bool IsHairpinShape(const CArcheInfo& hairpin, double shareLimit, double leftOverLimit) const;
    bool AssignHairpinStave(CArcheInfo& hairpin);
    bool KeepHairpin(std::unique_ptr<CArcheInfo> hairpin);
    bool TupletsOn() const;
    int32_t TopAt(int32_t x) const { return m_params.TopLineAt(x); }
    int32_t BottomAt(int32_t x) const { return m_params.TopLineAt(x) + m_params.Height(); }
    int32_t LineThickness() const;
    int32_t StaffSpace() const;
    int32_t HeadWidth() const { return m_params.HollowHeadWidth(); }
    bool IsSkipped(const CArcheInfo& arc);
    // Stave `stave` selected in the emitter: false when the page has no such stave or the emitter
    // refuses it.
    bool SelectStave(ILocEmitter& emitter, int c, int32_t stave) const;
    void EmitArc(CArcheInfo& arc, ILocEmitter& emitter, int c, bool slursAllowed);
    void EmitTuplets(ILocEmitter& emitter, int c, int32_t kind);
    // Long pedal lines on a tuplet number's rows that end beside the number or lie mostly along one
    // of the tuplet's halves: the halves of its bracket.
    void DropPedalLinesAtTupletNumbers();
    // Extends a thin line in row `y` to both sides; `top` the highest row it was extended in, `ends`
    // the rows its left and right ends were last extended in (a sloped line's ends).
    void ExtendLine(int32_t& left, int32_t& right, int32_t y, bool gaps, int32_t* top,
                    int32_t* ends = nullptr) const;
    THook FindHook(int32_t from, int32_t to, int32_t y) const;
    int32_t ChooseStave(int32_t direction, int32_t x, int32_t y) const;
    bool JoinHalf(CTuplet& x, const CTuplet& half) const;
    // The chords of stave `stave` whose stems stand in columns left .. right - 1: a bracket over so
    // many may carry a number above 10.
    int32_t ChordsUnder(int32_t stave, int32_t left, int32_t right) const;
    void FindMissingHalf(CTuplet& t);
    void ReadEndingNumbers(CEnding& ending, const CStaveParams& params, int32_t space);
    // The ending of the line left .. right - 1 at row y over stave `stave`, by its hooks; `piece`
    // when the line was split at a hook inside it. True when stored.
    bool StoreEnding(int32_t left, int32_t y, int32_t right, int32_t stave, bool piece);

    CLocContext* m_context;
    CStaveParams m_params;
    const TStaveRecord* m_stave = nullptr;
    int32_t m_index = 0;
    int32_t m_count = 0;
    std::vector<std::unique_ptr<CArcheInfo>> m_arcs;
    std::vector<std::unique_ptr<CTuplet>> m_tuplets;
    // The tuplets by bands of rows their boxes (widened by the hit margin) reach, so that a seed
    // looks only at the tuplets near its rows; an index is added again when its box grows.
    std::vector<std::vector<uint32_t>> m_tupletBands;
    void IndexTuplet(size_t i);
    // In list order, every tuplet whose widened box reaches rows top .. bottom (and maybe others).
    std::vector<size_t> TupletsNear(int32_t top, int32_t bottom) const;
    std::vector<std::unique_ptr<CEnding>> m_endings;
    TNumberReader m_readNumber;
    int32_t m_minLimb = 0;  // the seed's shortest arc limb: W / 2
};
