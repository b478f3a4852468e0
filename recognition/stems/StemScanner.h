#pragma once

#include <cstdint>

#include "recognition/rle/RleImage.h"

class CLocContext;
class CLocMgr;
struct TStaveRecord;

// Finds the vertical strokes (stem candidates) of one stave, measure by measure. The candidates of
// all measures of the stave collect in one list: a 16-bit count, then left, top, right, bottom of
// each (right exclusive), in descending order of (left, top).
class CStemScanner {
public:
    static constexpr int kMaxCandidates = 1000;

    CStemScanner(CRleImage* image, CLocContext* context);

    // Empties the list and forgets the buffers, geometries and managers.
    void Clear();
    // Another stave empties the list; the same stave keeps it.
    void SetStave(int stave);
    // The items no stem may cross; set before every run.
    void SetManagers(CLocMgr* guitar, CLocMgr* clefs);
    // Scans the three bands of one measure (above the stave, the stave, below it). The geometries
    // above and below may be null; each buffer holds at least the page's width. Answers 1.
    int Run(const TStaveRecord* above, const TStaveRecord* stave, const TStaveRecord* below, int16_t* profile,
            int16_t* widthProfile, const TShortRect regions[3]);
    // Drops every candidate that its neighbour in the list contains.
    void RemoveContained();

    const int16_t* Candidates() const { return m_list; }
    int Count() const { return m_list[0]; }
    TShortRect Candidate(int i) const;
    int Stave() const { return m_stave; }

    // The steps of a scan.
    int ScanRegion(const TShortRect& region);
    // The rise of the region's profile after column b (1 … window, or window + 1 for a rise spread
    // over two columns), 0 for none.
    int EdgeAt(int b) const;
    // Column b falls by more than the threshold after it, and no column within a stroke's width
    // before it is lower by half the threshold: the stroke's rise is hidden by the other ink there.
    bool HidesRiseBefore(int b) const;
    // The black stretch of column x around y, joined across white gaps up to the tolerance (0), or
    // the longer white gap that holds y (1).
    int FindStroke(int x, int y, int16_t& start, int16_t& end) const;
    bool GrowStroke(TShortRect& candidate) const;
    bool MeasureWidth(TShortRect& candidate) const;
    bool BelongsToStave(const TShortRect& candidate) const;
    bool TrimByClefs(TShortRect& candidate) const;
    bool TrimByGuitarItems(TShortRect& candidate) const;
    int AddCandidate(const TShortRect& candidate);
    bool MergeCandidate(int entry, const TShortRect& candidate);

    int HeightThreshold() const { return m_heightThreshold; }
    int GapTolerance() const { return m_gapTolerance; }
    int MaximumWidth() const { return m_maxWidth; }

private:
    bool TrimByItems(const CLocMgr* manager, TShortRect& candidate) const;
    // The strokes of column x in the region; `apart`: only those overlapping no candidate found so far.
    void ScanColumn(int x, const TShortRect& region, bool apart);
    bool OverlapsCandidate(const TShortRect& candidate) const;
    void SetCandidate(int i, const TShortRect& rect);
    void InsertAt(int i, const TShortRect& rect);
    void RemoveAt(int i);
    int LineSpacing() const;

    CRleImage* m_image;
    CLocMgr* m_guitar = nullptr;
    CLocMgr* m_clefs = nullptr;
    int16_t m_stave = 0;
    int16_t m_window = 1;
    int16_t m_heightThreshold = 0;
    int16_t m_gapTolerance = 0;
    int16_t m_growSpan = 2;
    int16_t m_maxWidth = 6;
    int16_t* m_profile = nullptr;
    int16_t* m_widthProfile = nullptr;
    int m_profileLength = 0;  // values of the current region's profile
    const TStaveRecord* m_geometries[3] = {};  // above, this stave, below
    TShortRect m_regions[3];
    CLocContext* m_context;
    int16_t m_list[1 + 4 * kMaxCandidates];
};
