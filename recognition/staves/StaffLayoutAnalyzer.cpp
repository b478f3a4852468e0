#include "recognition/staves/StaffLayoutAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

TLayoutRect Union(const TLayoutRect& a, const TLayoutRect& b) {
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

TLayoutRect Intersect(const TLayoutRect& a, const TLayoutRect& b) {
    TLayoutRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                  std::min(a.bottom, b.bottom)};
    return r.Empty() ? TLayoutRect{} : r;
}

template <typename T>
void DropNulls(std::vector<std::unique_ptr<T>>& list) {
    list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
}

}  // namespace

// Lines.

const TLayoutRect& CStaffLineCluster::Bounds() {
    if (bounds.Empty())
        for (const TLayoutRect& s : segments) bounds = Union(bounds, s);
    return bounds;
}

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
    if (!bounds.Empty()) bounds = Union(bounds, segment);
}

// Candidates.

void CStaffCandidate::AddLine(CStaffLineCluster* line) {
    if (lines.empty() && !line->segments.empty()) rect = line->segments.front();
    line->owner = this;
    lines.push_back(line);
    for (const TLayoutRect& s : line->segments) rect = Union(rect, s);
}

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
        if (d > largest) largest = d, a = lines[i - 1]->centre, b = lines[i]->centre;
    }
}

int CStaffCandidate::GetMeanSpacing() const {
    if (lines.size() < 2) return 0;
    const unsigned sum = unsigned(lines.back()->centre - lines.front()->centre), n = unsigned(lines.size() - 1);
    return int((sum + n / 2) / n);
}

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

void CStaffLayoutAnalyzer::DeleteCandidate(CStaffCandidate* k) {
    for (auto& c : m_candidates)
        if (c.get() == k) {
            c->ReleaseLines();
            c.reset();
        }
}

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
    FilterCandidates();
    CompleteCandidates();
    MergeCandidates();
    RankCandidates();
    GroupCandidates();
    ComputePageSpacing();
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
    int g = std::max(3, (c.bottom - c.top) / 500);
    n = Profile(true, c, kContent, min, max, mean);
    firstLast(m_buffers[kContent].data(), n, [&](int v) { return v > g; }, first, last);
    if (first >= 0) c.bottom = c.top + last, c.top = c.top + first;
    g = std::max(3, (c.right - c.left) / 500);
    n = Profile(false, c, kContent, min, max, mean);
    firstLast(m_buffers[kContent].data(), n, [&](int v) { return v > g; }, first, last);
    if (first >= 0) c.right = c.left + last, c.left = c.left + first;
    if (c.Empty()) return false;
    m_content = c;
    return true;
}

void CStaffLayoutAnalyzer::FindSegments() {
    const int w = m_content.Width(), b = (w / 16) / 4;
    for (int i = 0; i < 16; ++i) {
        TLayoutRect strip{m_content.left + w * i / 16, m_content.top, m_content.left + w * (i + 1) / 16 - 1,
                          m_content.bottom};
        if (i > 0) strip.left -= b;
        if (i < 15) strip.right += b;
        FindSegmentsInStrip(strip);
    }
}

void CStaffLayoutAnalyzer::FindSegmentsInStrip(const TLayoutRect& strip0) {
    const TLayoutRect strip = Clipped(strip0);
    int min = 0, max = 0, mean = 0;
    const int n = Profile(true, strip, kStripRows, min, max, mean);
    const int t = min + std::max(5, (mean - min) / 4);
    const std::vector<int16_t>& rows = m_buffers[kStripRows];
    for (int y = 0; y < n;) {
        if (rows[size_t(y)] <= t) {
            ++y;
            continue;
        }
        const int y0 = y;
        while (y < n && rows[size_t(y)] > t) ++y;
        const TLayoutRect band = Clipped({strip.left - 2, strip.top + y0 - 2, strip.right + 2, strip.top + y + 2});
        int cmin = 0, cmax = 0, cmean = 0;
        const int m = Profile(false, band, kStripColumns, cmin, cmax, cmean);
        const std::vector<int16_t> p(m_buffers[kStripColumns].begin(), m_buffers[kStripColumns].begin() + m);
        for (int x = 0; x < m;) {
            if (p[size_t(x)] == 0) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < m) {
                if (p[size_t(x)] != 0) {
                    ++x;
                    continue;
                }
                bool more = false;
                for (int k = x; k < std::min(m, x + 5) && !more; ++k) more = p[size_t(k)] != 0;
                if (!more) break;
                ++x;
            }
            FindSegmentsInBlock({band.left + start, band.top, band.left + x, band.bottom});
        }
    }
}

void CStaffLayoutAnalyzer::FindSegmentsInBlock(const TLayoutRect& block) {
    int min = 0, max = 0, mean = 0;
    const int n = Profile(true, block, kBlockRows, min, max, mean);
    const std::vector<int16_t> rows(m_buffers[kBlockRows].begin(), m_buffers[kBlockRows].begin() + n);
    const int t = (max + 2 * mean) / 3;
    for (int y = 0; y < n;) {
        if (rows[size_t(y)] < t || t <= 0) {
            ++y;
            continue;
        }
        const int y0 = block.top + y;
        while (y < n && rows[size_t(y)] >= t) ++y;
        const int y1 = block.top + y, h = y1 - y0;
        if (h >= block.Width() || !IsLineBand(block.left, y0, block.right, y1)) continue;
        int cmin = 0, cmax = 0, cmean = 0;
        const int m = Profile(false, {block.left, y0 - 3, block.right, y1 + 3}, kBlockColumns, cmin, cmax, cmean);
        const std::vector<int16_t> p(m_buffers[kBlockColumns].begin(), m_buffers[kBlockColumns].begin() + m);
        auto jump = [](int a, int b) { return std::abs(a - b) > 2 && (a >= 2 * b || b >= 2 * a); };
        auto emit = [&](int from, int to) {
            TLayoutRect s{block.left + from, y0, block.left + to, y1};
            int rmin = 0, rmax = 0, rmean = 0;
            const int k = Profile(true, s, kBlockTighten, rmin, rmax, rmean);
            const std::vector<int16_t>& r = m_buffers[kBlockTighten];
            int first = -1, last = -1;
            for (int i = 0; i < k; ++i)
                if (r[size_t(i)] != 0) {
                    if (first < 0) first = i;
                    last = i;
                }
            if (first < 0) return;
            s.bottom = s.top + last + 1;
            s.top += first;
            if (!s.Empty()) m_segments.push_back(s);
        };
        int start = -1;
        for (int i = 0; i <= m; ++i) {
            if (start >= 0) {
                bool end = i == m || p[size_t(i)] == 0;
                if (!end && i > start + 2 && jump(p[size_t(i)], p[size_t(i - 2)])) end = true;
                if (!end && i > start + 1 && jump(p[size_t(i)], p[size_t(i - 1)])) end = true;
                if (!end && i - start > 5 && 2 * p[size_t(i)] < h) end = true;
                if (end) {
                    emit(start, i);
                    start = -1;
                }
            }
            if (start < 0 && i < m && p[size_t(i)] != 0) start = i;
        }
    }
}

bool CStaffLayoutAnalyzer::IsLineBand(int x0, int y0, int x1, int y1) {
    const int h = y1 - y0;
    int min = 0, max = 0, mean = 0;
    const int m = Profile(false, {x0, y0 - 2 * h - 5, x1, y1 + 2 * h + 5}, kBand, min, max, mean);
    int n = 0;
    for (int i = 0; i < m; ++i) n += m_buffers[kBand][size_t(i)] > 3 * h;
    const int e = std::min(9 * (x1 - x0) / 10, x1 - x0 - 1);
    return n < e;
}

void CStaffLayoutAnalyzer::BuildLines() {
    MergeTouchingSegments();
    ComputeMeanThickness();
    SplitThickSegments();
    ClusterSegments();
    for (auto& line : m_lines)
        if (line->Width() < m_geometry.width / 10) line.reset();
    DropNulls(m_lines);
}

void CStaffLayoutAnalyzer::MergeTouchingSegments() {
    auto byLeft = [](const TLayoutRect& a, const TLayoutRect& b) { return a.left < b.left; };
    std::stable_sort(m_segments.begin(), m_segments.end(), byLeft);
    // Only segments of the same rows merge: walk each row pair's segments in left order.
    std::vector<size_t> order(m_segments.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const TLayoutRect &p = m_segments[a], &q = m_segments[b];
        return p.top != q.top ? p.top < q.top : p.bottom < q.bottom;
    });
    std::vector<bool> removed(m_segments.size(), false);
    for (size_t i = 0; i < order.size(); ++i) {
        if (removed[order[i]]) continue;
        TLayoutRect& s = m_segments[order[i]];
        for (size_t j = i + 1; j < order.size(); ++j) {
            const TLayoutRect& r = m_segments[order[j]];
            if (r.top != s.top || r.bottom != s.bottom || r.left > s.right) break;
            if (removed[order[j]]) continue;
            s.right = std::max(s.right, r.right);
            removed[order[j]] = true;
        }
    }
    std::vector<TLayoutRect> kept;
    for (size_t i = 0; i < m_segments.size(); ++i)
        if (!removed[i]) kept.push_back(m_segments[i]);
    m_segments.swap(kept);
}

void CStaffLayoutAnalyzer::ComputeMeanThickness() {
    double area = 0, widths = 0;
    for (const TLayoutRect& s : m_segments) {
        area += double(s.Width()) * s.Height();
        widths += s.Width();
    }
    m_meanThickness = widths > 0 ? area / widths : 0;
}

void CStaffLayoutAnalyzer::SplitThickSegments() {
    const int slice = 2 * int(std::ceil(m_meanThickness));
    const size_t count = m_segments.size();
    for (size_t i = 0; i < count; ++i) {
        const TLayoutRect s = m_segments[i];
        if (s.Height() <= 4 * m_meanThickness || slice <= 0) continue;
        const int k = s.Height() / slice;
        if (k == 0) continue;
        for (int j = 0; j < k; ++j) {
            TLayoutRect slice = s;
            slice.top = s.top + j * s.Height() / k;
            slice.bottom = s.top + (j + 1) * s.Height() / k;
            if (j == 0) m_segments[i] = slice;
            else m_segments.push_back(slice);
        }
    }
    std::stable_sort(m_segments.begin(), m_segments.end(),
                     [](const TLayoutRect& a, const TLayoutRect& b) { return a.left < b.left; });
}

void CStaffLayoutAnalyzer::ClusterSegments() {
    const int thick = 2 * int(m_meanThickness + 0.5) + 1;
    for (const TLayoutRect& s : m_segments) {
        CStaffLineCluster* best = nullptr;
        double bestD = 0;
        int bestH = 0;
        for (auto& line : m_lines) {
            const TLayoutRect& t = line->segments.back();
            if (s.top - t.bottom > 1 || t.top - s.bottom > 1) continue;
            const int a = std::abs(t.top - s.top) <= 1 && std::abs(t.bottom - s.bottom) <= 1 ? 20 : 8;
            int b = std::min(t.Height(), s.Height());
            if (b < 2) b = 2;
            if (s.left - t.right >= a * b) continue;
            if (s.left < t.left) continue;
            const int f1 = t.top - s.top, f2 = t.bottom - s.bottom;
            const int f = std::abs(f1) <= std::abs(f2) ? f1 : f2;
            const int e1 = t.bottom - s.top, e2 = t.top - s.bottom;
            const int e = std::abs(e1) <= std::abs(e2) ? e1 : e2;
            const double c = std::abs(f) < 2 * std::abs(e) ? std::abs(f) : 2.0 * std::abs(e);
            const double d = (std::abs((t.top + t.bottom) / 2.0 - (s.top + s.bottom) / 2.0) + c) / 2;
            if (d > std::min(t.Height(), s.Height()) + 1) continue;
            const int dh = std::abs(t.Height() - s.Height());
            if (!best || d < bestD || (d == bestD && dh < bestH)) best = line.get(), bestD = d, bestH = dh;
        }
        if (best) {
            best->Append(s);
        } else if (s.Height() <= thick && 4 * s.Height() < s.Width()) {
            auto line = std::make_unique<CStaffLineCluster>();
            line->Append(s);
            m_lines.push_back(std::move(line));
        }
    }
    for (auto& line : m_lines) line->UpdateCentre();
}

void CStaffLayoutAnalyzer::ResolveOverlaps() {
    for (auto& line : m_lines) ResolveLineOverlaps(*line);
}

void CStaffLayoutAnalyzer::ResolveLineOverlaps(CStaffLineCluster& line) {
    std::vector<TLayoutRect> copy = line.segments;
    std::stable_sort(copy.begin(), copy.end(), [](const TLayoutRect& a, const TLayoutRect& b) { return a.left < b.left; });
    while (copy.size() >= 2) {
        const TLayoutRect a = copy[0], b = copy[1];
        if (a.left == b.left && a.right == b.right) copy.erase(copy.begin() + (a.Height() > b.Height() ? 0 : 1));
        else if (b.left >= a.left && b.right <= a.right) copy.erase(copy.begin() + 1);
        else if (a.left == b.left && a.right <= b.right) copy.erase(copy.begin());
        else break;
    }
    std::vector<TLayoutRect> kept;
    for (const TLayoutRect& s : copy)
        if (kept.empty() || !(s.left >= kept.back().left && s.right <= kept.back().right)) kept.push_back(s);
    line.segments.clear();
    line.bounds = {};
    for (size_t i = 0; i + 1 < kept.size(); ++i) {
        TLayoutRect& g = kept[i];
        TLayoutRect& m = kept[i + 1];
        const TLayoutRect middle{m.left, (g.top + m.top) / 2, g.right, (g.bottom + m.bottom) / 2};
        const int oldRight = g.right;
        g.right = m.left;
        m.left = oldRight;
        line.segments.push_back(g);
        line.segments.push_back(middle);
    }
    if (!kept.empty()) line.segments.push_back(kept.back());
    // A slice cut away entirely leaves no segment behind.
    line.segments.erase(std::remove_if(line.segments.begin(), line.segments.end(),
                                       [](const TLayoutRect& s) { return s.top >= s.bottom; }),
                        line.segments.end());
}

void CStaffLayoutAnalyzer::UpdateLineCentres() {
    for (auto& line : m_lines) line->UpdateCentre();
}

void CStaffLayoutAnalyzer::MergeLines(CStaffLineCluster& target, CStaffLineCluster& source) {
    const int right = target.GetRight();
    size_t from = 0;
    while (from < source.segments.size() && source.segments[from].right < right) ++from;
    for (size_t i = from; i < source.segments.size(); ++i) target.Append(source.segments[i]);
    target.bounds = {};
    ResolveLineOverlaps(target);
    target.UpdateCentre();
}

void CStaffLayoutAnalyzer::BuildCandidates() {
    UpdateLineCentres();
    std::stable_sort(m_lines.begin(), m_lines.end(), [](const auto& a, const auto& b) { return a->centre < b->centre; });
    for (size_t li = 0; li < m_lines.size(); ++li) {
        CStaffLineCluster* c = m_lines[li].get();
        if (!c || c->owner) continue;
        const int tolC = c->Width() / 20 + 1;
        bool done = false;
        for (auto& kp : m_candidates) {
            if (done) break;
            CStaffCandidate& k = *kp;
            const TLayoutRect& cb = c->Bounds();
            const int a1 = k.rect.top - cb.bottom, a2 = k.rect.bottom - cb.top;
            const int a = std::abs(a1) < std::abs(a2) ? a1 : a2;
            if (100 * cb.Height() < std::abs(a)) continue;
            const int tol = std::min(tolC, k.rect.Width() / 20 + 1);
            const bool leftOk = std::abs(cb.left - k.rect.left) <= tol, rightOk = std::abs(cb.right - k.rect.right) <= tol;
            if (leftOk && rightOk) {
                k.AddLine(c);
                done = true;
                break;
            }
            if (!leftOk && !rightOk) continue;
            int cTop = 0, cBottom = 0, cMean = 0;
            c->GetStats(cTop, cBottom, cMean);
            for (auto& dp : m_lines) {
                CStaffLineCluster* d = dp.get();
                if (!d || d == c || d->owner) continue;
                int dTop = 0, dBottom = 0, dMean = 0;
                d->GetStats(dTop, dBottom, dMean);
                const bool touch = cBottom + 1 >= dTop - 1 && dBottom + 1 >= cTop - 1;
                if (!touch) continue;
                if (leftOk && std::abs(d->GetRight() - k.rect.right) <= tol && std::abs(d->GetLeft() - k.rect.left) > tol &&
                    c->GetRight() >= d->GetLeft()) {
                    MergeLines(*c, *d);
                    k.AddLine(c);
                    DeleteLine(d);
                    done = true;
                    break;
                }
                if (!leftOk && std::abs(d->GetLeft() - k.rect.left) <= tol &&
                    std::abs(d->GetRight() - k.rect.right) > tol && d->GetRight() >= c->GetLeft()) {
                    MergeLines(*d, *c);
                    k.AddLine(d);
                    DeleteLine(c);
                    done = true;
                    break;
                }
            }
        }
        if (!done) {
            auto k = std::make_unique<CStaffCandidate>();
            k->AddLine(c);
            m_candidates.push_back(std::move(k));
        }
    }
    DropNulls(m_lines);
}

void CStaffLayoutAnalyzer::SplitAtGaps() {
    for (size_t i = 0; i < m_candidates.size(); ++i) {
        CStaffCandidate* k = m_candidates[i].get();
        if (!k || k->lines.size() < 3) continue;
        k->SortLines();
        int min = 32767, max = -1;
        size_t at = 0;
        for (size_t j = 1; j < k->lines.size(); ++j) {
            const int d = k->lines[j]->centre - k->lines[j - 1]->centre;
            min = std::min(min, d);
            if (d > max) max = d, at = j;
        }
        if (k->lines.size() <= 6 && max < 3 * min) continue;
        auto upper = std::make_unique<CStaffCandidate>(), lower = std::make_unique<CStaffCandidate>();
        const std::vector<CStaffLineCluster*> lines = k->lines;
        k->ReleaseLines();
        for (size_t j = 0; j < lines.size(); ++j) (j < at ? upper : lower)->AddLine(lines[j]);
        m_candidates[i].reset();
        m_candidates.push_back(std::move(upper));
        m_candidates.push_back(std::move(lower));
    }
    DropNulls(m_candidates);
}

bool CStaffLayoutAnalyzer::FilterCandidates() {
    int left = 32767, right = -1;
    for (auto& k : m_candidates)
        if (k->lines.size() >= 5) left = std::min(left, k->rect.left), right = std::max(right, k->rect.right);
    if (right < 0) return false;
    const int tol = (right - left) / 20 + 1;
    for (auto& k : m_candidates) {
        if (k->lines.size() >= 5) continue;
        bool keep = std::abs(k->rect.left - left) < tol && std::abs(k->rect.right - right) < tol;
        for (auto& f : m_candidates)
            if (!keep && f && f->lines.size() >= 5 && std::abs(f->rect.left - k->rect.left) < tol &&
                std::abs(f->rect.right - k->rect.right) < tol)
                keep = true;
        if (!keep) DeleteCandidate(k.get());
    }
    DropNulls(m_candidates);
    int sum = 0, count = 0;
    for (auto& k : m_candidates)
        if (k->lines.size() >= 2) sum += k->GetMeanSpacing(), ++count;
    if (count > 0) {
        const int a = sum / count;
        std::vector<std::unique_ptr<CStaffCandidate>> singles;
        for (auto& k : m_candidates) {
            if (k->lines.size() < 2 || k->GetMeanSpacing() <= 4 * a) continue;
            if (k->lines.size() == 2) {
                const std::vector<CStaffLineCluster*> lines = k->lines;
                k->ReleaseLines();
                for (CStaffLineCluster* line : lines) {
                    auto single = std::make_unique<CStaffCandidate>();
                    single->AddLine(line);
                    singles.push_back(std::move(single));
                }
            }
            DeleteCandidate(k.get());
        }
        DropNulls(m_candidates);
        for (auto& s : singles) m_candidates.push_back(std::move(s));
    }
    return true;
}

void CStaffLayoutAnalyzer::CompleteCandidates() {
    for (size_t i = 0; i < m_candidates.size(); ++i) {
        CStaffCandidate* k = m_candidates[i].get();
        if (!k || k->lines.size() < 2 || k->lines.size() > 4) continue;
        for (;;) {
            int min = 0, max = 0;
            k->GetSpacingRange(min, max);
            if (min + min / 2 >= max || !InsertMissingLine(*k)) break;
        }
    }
    DropNulls(m_candidates);
    for (size_t i = 0; i < m_candidates.size(); ++i) {
        CStaffCandidate* k = m_candidates[i].get();
        while (k && k->lines.size() >= 2 && k->lines.size() <= 4 && AddOuterLine(*k)) {
        }
    }
    Compact();
}

bool CStaffLayoutAnalyzer::InsertMissingLine(CStaffCandidate& k) {
    int a = 0, b = 0;
    k.GetLargestGap(a, b);
    CStaffLineCluster* l = FindLineNear(k.rect.left, k.rect.right, (a + b) / 2, k.rect.Width() / 10, (b - a) / 4, a, b);
    if (!l) return false;
    CStaffLineCluster saved;
    saved.CopyFrom(*l);
    const TLayoutRect savedRect = k.rect;
    CStaffCandidate* formerOwner = l->owner;
    if (formerOwner && formerOwner != &k) {
        auto& v = formerOwner->lines;
        v.erase(std::remove(v.begin(), v.end(), l), v.end());
    }
    k.AddLine(l);
    k.SetRect(savedRect);
    k.SortLines();
    int min = 0, max = 0;
    k.GetSpacingRange(min, max);
    if (max < 2 * min) {
        if (formerOwner && formerOwner != &k) DeleteCandidate(formerOwner);
        return true;
    }
    k.lines.erase(std::remove(k.lines.begin(), k.lines.end(), l), k.lines.end());
    l->CopyFrom(saved);
    if (formerOwner && formerOwner != &k) formerOwner->lines.push_back(l);
    k.rect = savedRect;
    return false;
}

bool CStaffLayoutAnalyzer::AddOuterLine(CStaffCandidate& k) {
    const int s = k.GetMeanSpacing();
    const int above = k.GetFirstLineCentre() - s, below = k.GetLastLineCentre() + s, d = s / 2 + 1;
    CStaffLineCluster* taken = nullptr;
    for (auto& line : m_lines) {
        if (!line || line->owner == &k || !Available(line.get()) || 2 * line->Width() < k.rect.Width()) continue;
        const int da = std::abs(line->centre - above), db = std::abs(line->centre - below);
        if (std::min(da, db) < d) taken = line.get();
    }
    if (!taken) taken = FindLineNear(k.rect.left, k.rect.right, above, k.rect.Width() / 10, d, above - d, above + d);
    if (!taken) taken = FindLineNear(k.rect.left, k.rect.right, below, k.rect.Width() / 10, d, below - d, below + d);
    if (!taken) return false;
    CStaffCandidate* former = taken->owner;
    if (former && former != &k) DeleteCandidate(former);
    k.AddLine(taken);
    k.SortLines();
    return true;
}

CStaffLineCluster* CStaffLayoutAnalyzer::FindLineNear(int left, int right, int y, int tolX, int maxDist, int yMin,
                                                      int yMax) {
    CStaffLineCluster* best = nullptr;
    int bestD = maxDist;
    std::vector<CStaffLineCluster*> near;
    for (auto& line : m_lines) {
        if (!line || !Available(line.get()) || line->centre <= yMin || line->centre >= yMax) continue;
        near.push_back(line.get());
        const int l = line->GetLeft(), r = line->GetRight();
        if (std::abs(right - r) >= tolX && std::abs(left - l) >= tolX) continue;
        if (std::abs(line->Width() - (right - left)) >= tolX && l >= left) continue;
        const int d = std::abs(line->centre - y);
        if (d < bestD) best = line.get(), bestD = d;
    }
    if (best) return best;
    CStaffLineCluster *u = nullptr, *s = nullptr;
    bestD = maxDist;
    for (CStaffLineCluster* a : near)
        for (CStaffLineCluster* b : near) {
            if (a == b || std::abs(a->GetLeft() - left) >= tolX || std::abs(b->GetRight() - right) >= tolX) continue;
            if (!(a->GetRight() < b->GetLeft() && b->GetLeft() - a->GetRight() < 3 * tolX)) continue;
            const int d = std::abs((a->centre + b->centre) / 2 - y);
            if (d < bestD) u = a, s = b, bestD = d;
        }
    if (!u) return nullptr;
    MergeLines(*u, *s);
    if (s->owner) DeleteCandidate(s->owner);
    DeleteLine(s);
    return u;
}

void CStaffLayoutAnalyzer::MergeCandidates() {
    const int tol = m_content.Width() / 50 + 1;
    for (size_t i = 0; i < m_candidates.size(); ++i) {
        CStaffCandidate* k = m_candidates[i].get();
        if (!k || k->lines.empty()) continue;
        for (size_t j = i + 1; j < m_candidates.size(); ++j) {
            CStaffCandidate* p = m_candidates[j].get();
            if (!p || p->lines.empty() || std::abs(k->rect.right - p->rect.right) > tol) continue;
            bool merge = (k->rect.top < p->rect.top && p->rect.bottom < k->rect.bottom) ||
                         (p->rect.top < k->rect.top && k->rect.bottom < p->rect.bottom);
            if (!merge) {
                int b = 32767, min = 0, max = 0;
                if (k->lines.size() >= 2) k->GetSpacingRange(min, max), b = std::min(b, min);
                if (p->lines.size() >= 2) p->GetSpacingRange(min, max), b = std::min(b, min);
                if (b == 32767) continue;
                const int below = p->GetFirstLineCentre() - k->GetLastLineCentre();
                const int aboveGap = k->GetFirstLineCentre() - p->GetLastLineCentre();
                const int gap = aboveGap < below ? below : aboveGap;
                merge = gap < 2 * b;
            }
            if (!merge) continue;
            const TLayoutRect r{std::max(k->rect.left, p->rect.left), std::min(k->rect.top, p->rect.top),
                                std::max(k->rect.right, p->rect.right), std::max(k->rect.bottom, p->rect.bottom)};
            k->TakeLines(*p);
            k->SetRect(r);
            DeleteCandidate(p);
            break;
        }
    }
    DropNulls(m_candidates);
}

void CStaffLayoutAnalyzer::RankCandidates() {
    for (auto& k : m_candidates) {
        k->rank = 0;
        for (auto& o : m_candidates)
            if (o != k && o->rect.bottom <= k->rect.top) ++k->rank;
    }
    std::stable_sort(m_candidates.begin(), m_candidates.end(), [](const auto& a, const auto& b) {
        return a->rank != b->rank ? a->rank < b->rank : a->rect.left < b->rect.left;
    });
}

void CStaffLayoutAnalyzer::GroupCandidates() {
    const int tol = m_content.Width() / 10;
    TLayoutRect current, previous;
    int currentIndex = -1, previousIndex = -1;
    std::vector<int> groupFlags;
    auto matches = [&](const TLayoutRect& ref, const TLayoutRect& r) {
        return !ref.Empty() && std::abs(ref.Width() - r.Width()) < tol && std::abs(ref.left - r.left) < tol &&
               std::abs(ref.right - r.right) < tol;
    };
    for (auto& k : m_candidates) {
        if (matches(current, k->rect)) {
            k->group = currentIndex;
            current = Union(current, k->rect);
        } else if (matches(previous, k->rect)) {
            k->group = previousIndex;
            previous = Union(previous, k->rect);
        } else {
            previous = current;
            previousIndex = currentIndex;
            ++currentIndex;
            current = k->rect;
            k->group = currentIndex;
            groupFlags.push_back(0);
            if (!previous.Empty()) {
                if (k->rect.left < previous.right) {
                    previous = {};
                } else {
                    groupFlags[size_t(previousIndex)] |= 1;
                    groupFlags[size_t(currentIndex)] |= 0x10;
                }
            }
        }
    }
    for (auto& k : m_candidates) k->flags = groupFlags.empty() ? 0 : groupFlags[size_t(k->group)];
    std::stable_sort(m_candidates.begin(), m_candidates.end(), [](const auto& a, const auto& b) {
        if (a->group != b->group) return a->group < b->group;
        return a->rank != b->rank ? a->rank < b->rank : a->rect.left < b->rect.left;
    });
}

void CStaffLayoutAnalyzer::ComputePageSpacing() {
    int pairs = 0, weighted = 0;
    for (auto& k : m_candidates) {
        const int n = int(k->lines.size());
        if (n < 2) continue;
        pairs += n - 1;
        weighted += k->GetMeanSpacing() * (n - 1);
    }
    m_pageSpacing = pairs > 0 ? (pairs / 2 + weighted) / pairs : 20;
}

bool CStaffLayoutAnalyzer::HasNotesAbove(CStaffCandidate& k) {
    const int s = m_pageSpacing;
    for (const TLayoutRect& seg : k.lines.front()->segments) {
        int min = 0, max = 0, mean = 0;
        Profile(false, {seg.left - s, seg.top - s, seg.right + s, seg.top}, kSingle, min, max, mean);
        if (max > s / 2) return true;
    }
    return false;
}

void CStaffLayoutAnalyzer::RemoveStraySingleLines() {
    for (auto& k : m_candidates) {
        if (k->lines.size() != 1) continue;
        if (k->rect.top - m_content.top <= 4 || m_content.bottom - k->rect.bottom <= 4 || !HasNotesAbove(*k))
            DeleteCandidate(k.get());
    }
    DropNulls(m_candidates);
}

void CStaffLayoutAnalyzer::MarkGroupEnds() {
    auto first = [](CStaffCandidate& k) {
        if (k.flags & 1) k.flags |= 2;
        if (k.flags & 0x10) k.flags |= 0x20;
    };
    auto last = [](CStaffCandidate& k) {
        if (k.flags & 1) k.flags |= 4;
        if (k.flags & 0x10) k.flags |= 0x40;
    };
    for (size_t i = 0; i < m_candidates.size(); ++i)
        if (i == 0 || m_candidates[i]->group != m_candidates[i - 1]->group) {
            first(*m_candidates[i]);
            if (i > 0) last(*m_candidates[i - 1]);
        }
    if (!m_candidates.empty()) last(*m_candidates.back());
}

void CStaffLayoutAnalyzer::TrimCandidates() {
    for (auto& k : m_candidates) {
        const int n = int(k->lines.size());
        int min = 0, max = 0, mean = 0;
        const TLayoutRect r = k->rect;
        const int m = Profile(false, r, kTrim, min, max, mean);
        if (m == 0) continue;
        const std::vector<int16_t> p(m_buffers[kTrim].begin(), m_buffers[kTrim].begin() + m);
        for (int i = m - 1; i >= 1; --i)
            if (p[size_t(i)] > n) {
                k->SetRect({r.left, r.top, r.left + i, r.bottom});
                break;
            }
        const int width = k->rect.Width();
        for (int i = std::min({width - 1, k->rect.Height(), m - 1}); i >= 1; --i)
            if (p[size_t(i)] < n) {
                TLayoutRect t = k->rect;
                t.left = r.left + i;
                k->SetRect(t);
                break;
            }
    }
    for (auto& k : m_candidates)
        if (k->lines.empty()) DeleteCandidate(k.get());
    DropNulls(m_candidates);
}

int CStaffLayoutAnalyzer::WriteStaveTable(TStaveTable& table) {
    const int count = std::min<int>(int(m_candidates.size()), kMaxStaves);
    table.staveCount = count;
    table.previousStave = table.currentStave = table.nextStave = table.pageSkew = 0;
    table.currentRecord = 0;
    for (int i = 0; i < count; ++i) WriteStaveRecord(*m_candidates[size_t(i)], table.records[i], m_pageSpacing);
    return int(m_candidates.size());
}

void CStaffLayoutAnalyzer::WriteStaveRecord(CStaffCandidate& k, TStaveRecord& record, int pageSpacing) {
    record = TStaveRecord{};
    const int n = std::min<int>(int(k.lines.size()), 12);
    record.lineThickness = k.GetLineThickness();
    record.spacing = pageSpacing;
    record.leftX = k.rect.left;
    record.rightX = k.rect.right;
    record.sampleCount = 9;
    record.splitFlags = k.flags;
    for (int i = 0; i < 9; ++i) {
        record.samples[i].x = i * (k.rect.right - k.rect.left) / 8 + k.rect.left;
        record.samples[i].lineCount = n;
        record.samples[i].extra = pageSpacing;
    }
    for (int line = 0; line < n; ++line) FillLinePositions(line, record, *k.lines[size_t(line)]);
    if (n >= 2) {
        int sum = 0;
        for (int i = 0; i < 9; ++i)
            for (int line = 0; line + 1 < n; ++line) sum += record.samples[i].y[line + 1] - record.samples[i].y[line];
        record.spacing = sum / (9 * (n - 1));
    }
}

void CStaffLayoutAnalyzer::FillLinePositions(int k, TStaveRecord& record, const CStaffLineCluster& line) {
    if (line.segments.empty()) return;
    std::vector<std::pair<int, int>> points;
    const TLayoutRect& front = line.segments.front();
    points.push_back({front.left, (front.top + front.bottom) / 2});
    for (size_t i = 0; i + 1 < line.segments.size(); ++i) {
        const TLayoutRect &a = line.segments[i], &b = line.segments[i + 1];
        points.push_back({(a.right + b.left) / 2, ((a.top + a.bottom) + (b.top + b.bottom)) / 4});
    }
    const TLayoutRect& back = line.segments.back();
    points.push_back({back.right, (back.top + back.bottom) / 2});
    int s = 0;
    for (; s < 9 && record.samples[s].x <= points.front().first; ++s) record.samples[s].y[k] = points.front().second;
    for (size_t j = 0; j + 1 < points.size(); ++j) {
        const auto [x0, y0] = points[j];
        const auto [x1, y1] = points[j + 1];
        for (; s < 9 && record.samples[s].x <= x1; ++s)
            record.samples[s].y[k] = x1 == x0 ? y1 : y0 + (y1 - y0) * (record.samples[s].x - x0) / (x1 - x0);
    }
    for (; s < 9; ++s) record.samples[s].y[k] = points.back().second;
}
