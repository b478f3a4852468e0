/*
 * Represents a region as a list of rectangles and combines two regions on a grid. Combine collects
 * the edges of both, sorts them into grid lines, tests each cell against both lists and merges the
 * kept cells into disjoint rectangles, ordered by band and then from left to right. Point tests,
 * the bounding box and shifting then walk the list.
 */
#include "platform/gdi/Region.h"

#include <algorithm>

namespace {

void AddEdges(const std::vector<TRect>& rects, std::vector<int32_t>& xs, std::vector<int32_t>& ys) {
    for (const TRect& r : rects) {
        xs.push_back(r.left);
        xs.push_back(r.right);
        ys.push_back(r.top);
        ys.push_back(r.bottom);
    }
}

bool CoversCell(const std::vector<TRect>& rects, int32_t x, int32_t y) {
    for (const TRect& r : rects)
        if (r.Contains({x, y})) return true;
    return false;
}

void SortUnique(std::vector<int32_t>& v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

}  // namespace

CRgn::CRgn(const TRect& rect) {
    // An empty rectangle adds nothing, so the region's list stays empty.
    if (!rect.IsEmpty()) m_rects.push_back(rect);
}

// Splits the plane at every edge of both regions and keeps the cells the operation selects; runs of
// selected cells in one band become one rectangle, and equal runs of adjacent bands are joined.
CRgn CRgn::Combine(const CRgn& a, const CRgn& b, ECombine mode) {
    std::vector<int32_t> xs, ys;
    AddEdges(a.m_rects, xs, ys);
    AddEdges(b.m_rects, xs, ys);
    SortUnique(xs);
    SortUnique(ys);
    CRgn out;
    std::vector<TRect> previousBand;
    // Written as j + 1 < size because size - 1 would wrap for two empty regions, which have no
    // edges.
    for (size_t j = 0; j + 1 < ys.size(); ++j) {
        std::vector<TRect> band;
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            // Every edge is a grid line, so no rectangle covers only part of a cell and its
            // top-left corner decides for all of it. Taking {5,0,10,5} from {0,0,10,10} by Diff
            // leaves {0,0,5,5} and {0,5,10,10}.
            const bool inA = CoversCell(a.m_rects, xs[i], ys[j]);
            const bool inB = CoversCell(b.m_rects, xs[i], ys[j]);
            bool keep = false;
            switch (mode) {
                case ECombine::And: keep = inA && inB; break;
                case ECombine::Or: keep = inA || inB; break;
                case ECombine::Xor: keep = inA != inB; break;
                case ECombine::Diff: keep = inA && !inB; break;
            }
            if (!keep) continue;
            // A dropped cell leaves a gap, so only touching cells extend the run.
            if (!band.empty() && band.back().right == xs[i])
                band.back().right = xs[i + 1];
            else
                band.push_back({xs[i], ys[j], xs[i + 1], ys[j + 1]});
        }
        // The size tests come first: they ensure that previousBand has a front and that std::equal
        // stays within it.
        const bool sameRuns = !band.empty() && band.size() == previousBand.size() &&
                              previousBand.front().bottom == ys[j] &&
                              std::equal(band.begin(), band.end(), previousBand.begin(),
                                         [](const TRect& p, const TRect& q) {
                                             return p.left == q.left && p.right == q.right;
                                         });
        if (sameRuns) {
            // The previous band's rectangles are the last ones in `out`, as many as this band has,
            // so they are stretched down in place.
            for (size_t k = out.m_rects.size() - band.size(); k < out.m_rects.size(); ++k)
                out.m_rects[k].bottom = ys[j + 1];
            // The copy must follow, or a third band with the same runs would fail the bottom test.
            for (TRect& r : previousBand) r.bottom = ys[j + 1];
            continue;
        }
        out.m_rects.insert(out.m_rects.end(), band.begin(), band.end());
        // An empty band is stored too, which keeps equal runs on either side of a gap separate.
        previousBand = band;
    }
    return out;
}

bool CRgn::Contains(TPoint p) const { return CoversCell(m_rects, p.x, p.y); }

TRect CRgn::GetBox() const {
    // An empty region gives the all-zero rectangle, and front() below needs at least one element.
    if (m_rects.empty()) return {};
    TRect box = m_rects.front();
    for (const TRect& r : m_rects) {
        box.left = std::min(box.left, r.left);
        box.top = std::min(box.top, r.top);
        box.right = std::max(box.right, r.right);
        box.bottom = std::max(box.bottom, r.bottom);
    }
    return box;
}

void CRgn::Offset(int32_t dx, int32_t dy) {
    for (TRect& r : m_rects) r.Offset(dx, dy);
}
