// The staff layout analyzer: its lines and stave candidates, its run over a page and the page's
// content area.
#include "recognition/staves/StaffLayoutAnalyzer.h"

#include <algorithm>

#include "recognition/staves/StaffLayoutRects.h"

using staff_layout::DropNulls;
using staff_layout::Intersect;
using staff_layout::Union;


// Lines.

const TLayoutRect& CStaffLineCluster::Bounds() {
    // An empty rectangle means the union is not worked out yet, so code that changes the segments
    // must reset `bounds` or extend it as Append does.
    if (bounds.Empty())
        for (const TLayoutRect& s : segments) bounds = Union(bounds, s);
    return bounds;
}

// The mean is that of the segments' middles, not weighted by width: rows 10 to 13 and 11 to 14 sum
// to 48, and 48 / 4 gives 12. Without segments it is 0, while top and bottom keep their inverted
// start values.
void CStaffLineCluster::GetStats(int& top, int& bottom, int& mean) const {
    top = 32767, bottom = -32768;
    int sum = 0;
    for (const TLayoutRect& s : segments) {
        top = std::min(top, s.top);
        bottom = std::max(bottom, s.bottom);
        sum += s.top + s.bottom;
    }
    mean = segments.empty() ? 0 : sum / (2 * int(segments.size()));
}

void CStaffLineCluster::ClipTo(const TLayoutRect& rect) {
    for (TLayoutRect& s : segments) s = Intersect(s, rect);
    segments.erase(std::remove_if(segments.begin(), segments.end(), [](const TLayoutRect& s) { return s.Empty(); }),
                   segments.end());
    bounds = {};
}

// The owner is copied as a bare pointer and no candidate's list changes; InsertMissingLine uses
// this to save a line and put it back.
void CStaffLineCluster::CopyFrom(const CStaffLineCluster& line) {
    segments = line.segments;
    bounds = line.bounds;
    centre = line.centre;
    owner = line.owner;
}

void CStaffLineCluster::UpdateCentre() {
    int top = 0, bottom = 0;
    GetStats(top, bottom, centre);
}

void CStaffLineCluster::Append(const TLayoutRect& segment) {
    segments.push_back(segment);
    // A union not yet computed has to stay empty: filled with this segment alone it would pass for
    // finished, and Bounds would leave out the earlier ones.
    if (!bounds.Empty()) bounds = Union(bounds, segment);
}

// Candidates.

void CStaffCandidate::AddLine(CStaffLineCluster* line) {
    if (lines.empty() && !line->segments.empty()) rect = line->segments.front();
    // The former owner's list is not touched here, so the caller has to take the line out of it or
    // delete that candidate.
    line->owner = this;
    lines.push_back(line);
    for (const TLayoutRect& s : line->segments) rect = Union(rect, s);
}

// Lines cut down to nothing leave the candidate but stay in the analyzer's list, free for another
// stave. The rectangle is taken as given, even if the remaining lines cover less.
void CStaffCandidate::SetRect(const TLayoutRect& r) {
    rect = r;
    for (CStaffLineCluster*& line : lines) {
        line->ClipTo(r);
        if (line->segments.empty()) {
            if (line->owner == this) line->owner = nullptr;
            line = nullptr;
        }
    }
    lines.erase(std::remove(lines.begin(), lines.end(), nullptr), lines.end());
}

void CStaffCandidate::GetSpacingRange(int& min, int& max) const {
    min = 32767, max = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        const int d = lines[i]->centre - lines[i - 1]->centre;
        min = std::min(min, d);
        max = std::max(max, d);
    }
    if (lines.size() < 2) min = 0;
}

void CStaffCandidate::GetLargestGap(int& a, int& b) const {
    int largest = -1;
    a = b = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        const int d = lines[i]->centre - lines[i - 1]->centre;
        // Centres 10, 20, 40 and 50 give a = 20 and b = 40; among equal gaps the first one wins.
        if (d > largest) largest = d, a = lines[i - 1]->centre, b = lines[i]->centre;
    }
}

int CStaffCandidate::GetMeanSpacing() const {
    if (lines.size() < 2) return 0;
    // The inner centres cancel out, so the first and last suffice. Adding n / 2 rounds to nearest:
    // five lines from 10 to 53 give (43 + 2) / 4 = 11. The lines must be sorted, since a negative
    // difference would wrap.
    const unsigned sum = unsigned(lines.back()->centre - lines.front()->centre), n = unsigned(lines.size() - 1);
    return int((sum + n / 2) / n);
}

// Each height counts by its width: 100 columns of height 3 and 50 of height 6 give 600 / 150 = 4.
int CStaffCandidate::GetLineThickness() const {
    long long area = 0, widths = 0;
    for (const CStaffLineCluster* line : lines)
        for (const TLayoutRect& s : line->segments) {
            area += (long long)s.Height() * s.Width();
            widths += s.Width();
        }
    return widths > 0 ? int(area / widths) : 0;
}

void CStaffCandidate::SortLines() {
    std::stable_sort(lines.begin(), lines.end(),
                     [](const CStaffLineCluster* a, const CStaffLineCluster* b) { return a->centre < b->centre; });
}

void CStaffCandidate::TakeLines(CStaffCandidate& other) {
    for (CStaffLineCluster* line : other.lines) AddLine(line);
    other.lines.clear();
    SortLines();
}

void CStaffCandidate::ReleaseLines() {
    for (CStaffLineCluster* line : lines)
        if (line->owner == this) line->owner = nullptr;
    lines.clear();
}

// The analyzer.

CStaffLayoutAnalyzer::CStaffLayoutAnalyzer(const CRleImage& image, const TPageGeometry& geometry,
                                           TLayoutBuffers* shared)
    : m_image(image), m_geometry(geometry), m_buffers((shared ? shared : &m_ownBuffers)->buffers) {
    static_assert(kBuffers == sizeof(TLayoutBuffers::buffers) / sizeof(TLayoutBuffers::buffers[0]));
}

CStaffLayoutAnalyzer::~CStaffLayoutAnalyzer() {
    for (auto& k : m_candidates)
        if (k) k->ReleaseLines();
}

TLayoutRect CStaffLayoutAnalyzer::Clipped(TLayoutRect r) const {
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, m_geometry.width - 1);
    r.bottom = std::min(r.bottom, m_geometry.height - 1);
    return r;
}

// Value i belongs to row or column i of the clipped rectangle, not of the one passed in. The
// buffer can be longer than the result, so just the first n values count, and they last until the
// next call with the same buffer.
int CStaffLayoutAnalyzer::Profile(bool rows, TLayoutRect rect, TBuffer buffer, int& min, int& max, int& mean) {
    rect = Clipped(rect);
    min = max = mean = 0;
    if (rect.Empty()) return 0;
    const int n = rows ? rect.Height() : rect.Width();
    std::vector<int16_t>& b = m_buffers[buffer];
    if (int(b.size()) < n) b.assign(size_t(n), 0);  // grows, never shrinks
    const TShortRect r{int16_t(rect.left), int16_t(rect.top), int16_t(rect.right), int16_t(rect.bottom)};
    if (rows) m_image.GetRowProfile(r, min, max, mean, b.data(), m_image.RowList());
    else m_image.GetColumnProfile(r, min, max, mean, b.data(), m_image.ColumnList());
    return n;
}

// The slot stays behind as a null pointer so that loops over the list can go on; DropNulls or
// Compact closes the gaps afterwards.
void CStaffLayoutAnalyzer::DeleteCandidate(CStaffCandidate* k) {
    for (auto& c : m_candidates)
        if (c.get() == k) {
            c->ReleaseLines();
            c.reset();
        }
}

// Candidates' lists are not searched, so no candidate may still hold the line.
void CStaffLayoutAnalyzer::DeleteLine(CStaffLineCluster* line) {
    for (auto& l : m_lines)
        if (l.get() == line) l.reset();
}

void CStaffLayoutAnalyzer::Compact() {
    DropNulls(m_candidates);
    DropNulls(m_lines);
}

bool CStaffLayoutAnalyzer::Available(const CStaffLineCluster* line) const {
    return !line->owner || line->owner->lines.size() == 1;
}

bool CStaffLayoutAnalyzer::Run() {
    if (!FindContentArea()) return false;
    m_strips = 16;
    FindSegments();
    BuildLines();
    ResolveOverlaps();
    BuildCandidates();
    UpdateLineCentres();
    SplitAtGaps();
    if (!FilterCandidates()) return false;
    // The second pass tests the single lines split off at the end of the first against the stave
    // edges, and takes its mean spacing without the candidates just dropped.
    FilterCandidates();
    CompleteCandidates();
    MergeCandidates();
    RankCandidates();
    GroupCandidates();
    ComputePageSpacing();
    // HasNotesAbove measures with the page spacing, so that is computed before stray lines are
    // removed; group ends are marked after the removal so that no stray line holds a mark.
    RemoveStraySingleLines();
    MarkGroupEnds();
    TrimCandidates();
    return true;
}

bool CStaffLayoutAnalyzer::FindContentArea() {
    const int width = m_geometry.width, height = m_geometry.height;
    m_content = {};
    int min = 0, max = 0, mean = 0;
    TLayoutRect area{0, 0, width - 1, height - 1};
    auto firstLast = [](const int16_t* p, int n, auto test, int& first, int& last) {
        first = last = -1;
        for (int i = 0; i < n; ++i)
            if (test(p[i])) {
                if (first < 0) first = i;
                last = i;
            }
    };
    int first = -1, last = -1;
    int n = Profile(true, area, kContent, min, max, mean);
    firstLast(m_buffers[kContent].data(), n, [&](int v) { return v < width / 2; }, first, last);
    if (first < 0) return false;
    TLayoutRect c{0, first, 0, last};
    n = Profile(false, area, kContent, min, max, mean);
    firstLast(m_buffers[kContent].data(), n, [&](int v) { return v < height / 2; }, first, last);
    if (first < 0) return false;
    c.left = first;
    c.right = last;
    // The limit grows with the area but is at least 3: an extent of 2500 gives 5. If no row
    // exceeds it, the area keeps its former edges.
    int g = std::max(3, (c.bottom - c.top) / 500);
    n = Profile(true, c, kContent, min, max, mean);
    firstLast(m_buffers[kContent].data(), n, [&](int v) { return v > g; }, first, last);
    // Both offsets count from the old top, so the bottom has to be set first.
    if (first >= 0) c.bottom = c.top + last, c.top = c.top + first;
    g = std::max(3, (c.right - c.left) / 500);
    n = Profile(false, c, kContent, min, max, mean);
    firstLast(m_buffers[kContent].data(), n, [&](int v) { return v > g; }, first, last);
    if (first >= 0) c.right = c.left + last, c.left = c.left + first;
    if (c.Empty()) return false;
    m_content = c;
    return true;
}
