#pragma once

#include <memory>
#include <vector>

#include "recognition/rle/RleImage.h"
#include "recognition/staves/StaveTable.h"

// A rectangle of the layout analyzer: right and bottom exclusive.
struct TLayoutRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return left >= right || top >= bottom; }
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const TLayoutRect&) const = default;
};

class CStaffCandidate;

// One staff line, or a stretch of one: its segments, their union and their mean centre.
class CStaffLineCluster {
public:
    std::vector<TLayoutRect> segments;
    TLayoutRect bounds;  // empty until asked for
    int centre = 0;
    CStaffCandidate* owner = nullptr;

    const TLayoutRect& Bounds();
    int GetLeft() { return Bounds().left; }
    int GetRight() { return Bounds().right; }
    int Width() { return Bounds().Width(); }
    void GetStats(int& top, int& bottom, int& mean) const;
    void ClipTo(const TLayoutRect& rect);
    void CopyFrom(const CStaffLineCluster& line);
    void UpdateCentre();
    void Append(const TLayoutRect& segment);
};

// A stave being assembled from lines.
class CStaffCandidate {
public:
    TLayoutRect rect;
    std::vector<CStaffLineCluster*> lines;
    int rank = 0;
    int group = 0;
    int flags = 0;  // 1/2/4: left group, its first, its last stave; 0x10/0x20/0x40 the right group

    void AddLine(CStaffLineCluster* line);
    void SetRect(const TLayoutRect& r);
    void GetSpacingRange(int& min, int& max) const;
    void GetLargestGap(int& a, int& b) const;
    int GetMeanSpacing() const;
    int GetFirstLineCentre() const { return lines.front()->centre; }
    int GetLastLineCentre() const { return lines.back()->centre; }
    int GetLineThickness() const;
    void TakeLines(CStaffCandidate& other);
    void SortLines();
    void ReleaseLines();
};

// The analyzer's nine work buffers; they only grow, and a page recognizer keeps them from page to
// page.
struct TLayoutBuffers {
    std::vector<int16_t> buffers[9];
};

// The staff finder for tablature, percussion and split systems: short line segments in 16 strips,
// chained into lines, grouped into staves of 1 to 12 lines, side-by-side groups marked.
class CStaffLayoutAnalyzer {
public:
    // Without `shared` buffers the analyzer uses buffers of its own.
    CStaffLayoutAnalyzer(const CRleImage& image, const TPageGeometry& geometry, TLayoutBuffers* shared = nullptr);
    ~CStaffLayoutAnalyzer();
    CStaffLayoutAnalyzer(const CStaffLayoutAnalyzer&) = delete;
    CStaffLayoutAnalyzer& operator=(const CStaffLayoutAnalyzer&) = delete;

    bool Run();
    // The first 36 candidates as stave records; the number of candidates found.
    int WriteStaveTable(TStaveTable& table);
    size_t CandidateCount() const { return m_candidates.size(); }
    int PageSpacing() const { return m_pageSpacing; }
    double MeanLineThickness() const { return m_meanThickness; }
    const TLayoutRect& ContentArea() const { return m_content; }

    // Steps of Run, in order.
    bool FindContentArea();
    void FindSegments();
    void FindSegmentsInStrip(const TLayoutRect& strip);
    void FindSegmentsInBlock(const TLayoutRect& block);
    bool IsLineBand(int x0, int y0, int x1, int y1);
    void BuildLines();
    void MergeTouchingSegments();
    void ComputeMeanThickness();
    void SplitThickSegments();
    void ClusterSegments();
    void ResolveOverlaps();
    void ResolveLineOverlaps(CStaffLineCluster& line);
    void BuildCandidates();
    void UpdateLineCentres();
    void SplitAtGaps();
    bool FilterCandidates();
    void CompleteCandidates();
    bool InsertMissingLine(CStaffCandidate& k);
    bool AddOuterLine(CStaffCandidate& k);
    CStaffLineCluster* FindLineNear(int left, int right, int y, int tolX, int maxDist, int yMin, int yMax);
    void MergeLines(CStaffLineCluster& target, CStaffLineCluster& source);
    void MergeCandidates();
    void RankCandidates();
    void GroupCandidates();
    void ComputePageSpacing();
    void RemoveStraySingleLines();
    bool HasNotesAbove(CStaffCandidate& k);
    void MarkGroupEnds();
    void TrimCandidates();
    void WriteStaveRecord(CStaffCandidate& k, TStaveRecord& record, int pageSpacing);
    void FillLinePositions(int k, TStaveRecord& record, const CStaffLineCluster& line);

    std::vector<TLayoutRect>& Segments() { return m_segments; }
    std::vector<std::unique_ptr<CStaffLineCluster>>& Lines() { return m_lines; }
    std::vector<std::unique_ptr<CStaffCandidate>>& Candidates() { return m_candidates; }

private:
    enum TBuffer { kContent, kBand, kBlockRows, kBlockColumns, kBlockTighten, kStripRows, kStripColumns, kSingle, kTrim, kBuffers };
    // Profile of a rectangle clipped to the page (right at most W - 1, bottom at most H - 1) into one
    // of the work buffers; the number of values (0 for an empty rectangle).
    int Profile(bool rows, TLayoutRect rect, TBuffer buffer, int& min, int& max, int& mean);
    TLayoutRect Clipped(TLayoutRect rect) const;
    void DeleteCandidate(CStaffCandidate* k);
    void DeleteLine(CStaffLineCluster* line);
    void Compact();
    bool Available(const CStaffLineCluster* line) const;

    const CRleImage& m_image;
    const TPageGeometry& m_geometry;
    TLayoutBuffers m_ownBuffers;
    std::vector<int16_t>* m_buffers;
    TLayoutRect m_content;
    int m_strips = 0;
    std::vector<TLayoutRect> m_segments;
    std::vector<std::unique_ptr<CStaffLineCluster>> m_lines;
    std::vector<std::unique_ptr<CStaffCandidate>> m_candidates;
    double m_meanThickness = -1.0;
    int m_pageSpacing = -1;
};
