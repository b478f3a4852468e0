#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "recognition/locate/LocMgr.h"
#include "recognition/stems/BeamBands.h"
#include "recognition/stems/LocStem.h"

class CLocContext;
class CSymbolMask;
class ILocEmitter;

// One stem end a beam joins: stave index, stem index in the stave record, end (0 top, 1 bottom).
struct TBeamLink {
    int32_t stave = -1;
    int32_t stem = -1;
    int32_t end = 0;
    bool operator==(const TBeamLink&) const = default;
};

// One beam of the page: its band (the tracer part) and the stem ends it joins. A plain value,
// copied when the manager's array moves it.
class CLocBeamPage : public TStrokeTracer {
public:
    static constexpr int kLinks = 32;

    explicit CLocBeamPage(CLocContext* context = nullptr);
    // No links, both stave permission flags set.
    void Reset();
    void SetTracer(const TStrokeTracer& tracer) { static_cast<TStrokeTracer&>(*this) = tracer; }

    // Link i of 0 … link count - 1; CLocExc_BadNumStem (i) otherwise.
    void GetStemLink(int32_t i, int32_t& stave, int32_t& stem, int32_t& end) const;
    void SetStemLink(int32_t i, int32_t stave, int32_t stem, int32_t end);
    // False when the beam holds 32 links already; no check for duplicates.
    bool AddStemLink(int32_t stave, int32_t stem, int32_t end);
    bool HasStem(int32_t stave, int32_t stem) const;
    bool HasStemAtEnd(int32_t stave, int32_t stem, int32_t end) const;
    // The later links move down; CLocExc_BadNumStem (i) outside the links.
    void RemoveLink(int32_t i);
    // The chord of link i (taken as valid) through the context.
    CLocStem& GetLinkedStem(int32_t i) const;
    // By stave ascending, then stem index descending (left to right on the page).
    void SortLinks();
    // The other beam's links to stems not linked here, in its order, as far as room allows.
    void MergeLinks(const CLocBeamPage& other);
    // The stave with the most links (the first met of equals) and the side: 1 (the beam below its
    // stems' heads) when bottom-end links are at least as many as top-end ones. Answers the side;
    // CLocExc_NoStemsInBeam without links.
    int32_t GetMainStave(int32_t& stave, int32_t& side) const;
    // Whether a stem (rectangle, right and bottom exclusive) meets this beam, within `q` columns of
    // its ends; `end` gets the stem end that meets it (0 top, 1 bottom).
    bool TestCrossingStem(const TRect& stem, int32_t q, int32_t& end, CStaveParams& params) const;

    int32_t LinkCount() const { return linkCount; }

    int32_t linkCount = 0;
    int32_t endStrokeLinks = 0;  // links made from the stems' own end strokes
    TBeamLink links[kLinks];
    int32_t permissions[2] = {1, 1};  // the first stem's stave counters at creation
};

// The beams of a page between the located stems. Its base item list stays empty; the beams are
// kept by their left point, ascending, as they are added.
class CLocMgrBeam : public CLocMgr {
public:
    explicit CLocMgrBeam(CLocContext* context) : m_context(context) {}

    void RemoveAll() override;
    void Sort() override { FindBeams(); }
    // The beam search: the stem-end strokes collected into beams, crossing stems attached, beams
    // merged, trimmed, filtered and joined, thicknesses equalized, line counts corrected, and the
    // linked stem ends written. Steps after the first run only when it found a beam.
    void FindBeams();
    void CollectStemEnd(CLocStem& chord, CStaveParams& params, int32_t stave, int32_t stem);
    // The stem ends are collected: the index of the beams' rows is emptied.
    void EndCollecting();
    void AddBeamFromTracer(const TStrokeTracer& tracer, int32_t stave, int32_t stem, int32_t end);
    // Moves beam i to its place by left point.
    void Reposition(int i);
    // A stem of a page: its stave, its index in the stave record and its rectangle.
    struct TStemAt {
        int32_t stave, stem;
        TRect rect;
    };
    // The stems (every stem of the page, as the search gathered them) that cross a beam linked, but
    // not at the end opposite one whose own stroke a beam took.
    void AttachCrossingStems(const std::vector<TStemAt>& stems);
    // A beam's outermost stem that meets it from the far side, its heads past the middle of the gap
    // to the neighbour stave, gives the end to a stem of the beam's stave within a head's width
    // beyond it that meets the beam from the heads' side, its heads on that side too (also when
    // that stem is already linked as crossing the beam).
    void HandEndsToOwnSideStems(const std::vector<TStemAt>& stems);
    void MergeBeams();
    bool IsInnerBeam(const CLocBeamPage& a, const CLocBeamPage& b);
    void TrimToStems();
    void FilterAndJoinLines();
    bool JoinBeamLines(CLocBeamPage& a, CLocBeamPage& b, bool& removeA);
    void ExtendToStems(CLocBeamPage& beam);
    void EqualizeBeamThickness();
    void AdjustEndLineCounts();
    // A beam of two links whose stems a beam of more links holds at their other ends is dropped.
    void DropBeamsAtHeldStemsOtherEnds();
    void SetStemEnds();
    // The parameters of the stave of beam i's first link; stave 0's for a beam without links.
    CStaveParams& GetBeamStaveParams(int i);
    // Each beam with its chords (each written at the end the beam meets, with the beam's data and
    // its stave offset from the beam's main stave). A beam whose main stave cannot be selected is skipped (its chords
    // are written later without it); a beam left with fewer than two linked chords that hold lines
    // writes nothing, clears its chord's counts and is removed. A CLocExc skips that beam.
    // A beam whose chords lie two staves apart goes on the stave between them when that stave
    // has no chord of its own under it.
    void EmitAll(ILocEmitter& emitter, int c) override;
    // Each beam as quadrilaterals between neighbouring stems, a third of the beam thickness wider.
    void MarkInMask(CSymbolMask& mask) override;

    // Chord `stem` of a stave record is removed: its links go (and a beam without links), later
    // stems of that stave move down one.
    void RemoveStem(int32_t stave, int32_t stem);
    // A chord was inserted at `stem`: later stems move up one, and so do links to `stem` itself
    // unless `split` is 1 and the link is at a top end.
    void ShiftStemLinks(int32_t stave, int32_t stem, int32_t split);
    // Further lines of the stems that meet their beam from the other side (kneed beams).
    void CountMinorityBeamLines();

    // Inserted after the beams whose left point is not right of its own; its index.
    int AddBeam(const CLocBeamPage& beam);
    CLocBeamPage& GetBeam(int i);
    int GetBeamCount() const { return int(m_beams.size()); }
    // -1 for an index outside the beams.
    int GetBeamLinkCount(int i) const;
    int GetBeamMainStave(int i, int32_t& side) const;
    int GetBeamStart(int i, int32_t point[2]) const;
    int GetBeamEnd(int i, int32_t point[2]) const;

private:
    // Whether the stave holds a chord the beam does not link within the beam's columns.
    bool HasOwnChordUnder(const CLocBeamPage& beam, int32_t stave);
    // The first beam, in left-point order, that may reach column x: the scans of the first two
    // steps start there.
    size_t FirstReaching(int32_t x) const;
    // Beam b's place in the list (found by its left point); the list's size when it is not there.
    size_t PlaceOf(const CLocBeamPage& b) const;
    // The rows a band of beams is cut into: the tallest stave's height.
    int32_t BandHeight() const;
    // `bands` over the page's rows, bands m_bandHeight high, holding every beam (its place, or a
    // pointer to it) by its rows `reach` columns beyond its ends; the thickest beam's thickness.
    template <class T>
    int32_t IndexBands(TBeamBands<T>& bands, int32_t reach) const;

    CLocContext* m_context;
    std::vector<std::unique_ptr<CLocBeamPage>> m_beams;  // by left point
    int32_t m_longest = 0;  // no beam of the search is longer (x2 - x1)
    int32_t m_bandHeight = 1;  // BandHeight() once per search
    // While the stem ends are collected: the beams by the rows between their points, and the
    // thickest beam.
    void IndexBeams();
    TBeamBands<CLocBeamPage*> m_bands;
    std::vector<CLocBeamPage*> m_near;
    int32_t m_thickest = 0;
    bool m_collecting = false;
    std::vector<TStemAt> m_stems;  // the page's stems, gathered at the start of a search and emptied at its end
    // The later steps' index of the beams by their places in the list, emptied (its room kept) at a
    // search's end, and a query's answer.
    TBeamBands<size_t> m_placeBands;
    std::vector<size_t> m_nearPlaces;
};
