#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "recognition/locate/LocContext.h"
#include "recognition/locate/LocExc.h"
#include "recognition/locate/StaveParams.h"
#include "recognition/rle/RleImage.h"
#include "recognition/stems/BeamManager.h"
#include "recognition/stems/LocStem.h"

namespace {

// Row of the parameter block that receives row profiles.
constexpr int32_t kProfileRow = 4;
// Values a transfer row holds.
constexpr int32_t kProfileCapacity = 3000;

int32_t Round(double v) { return int32_t(v + 0.5); }

}  // namespace

int32_t LineYAt(int32_t x, int32_t px, int32_t py, double slope) { return Round((x - px) * slope) + py; }

int32_t LineDistance(int32_t px, int32_t py, int32_t qx, int32_t qy, double slope) {
    return std::abs(Round((px - qx) * slope) + qy - py);
}

// Band geometry.

int32_t TStrokeTracer::YAt(int32_t x) const { return LineYAt(x, x1, y1, slope); }

bool TStrokeTracer::HasSimilarSlope(const TStrokeTracer& other) const { return std::fabs(slope - other.slope) < 0.9; }

void TStrokeTracer::SetEnds(int32_t newX1, int32_t newX2) {
    const int32_t leftY = newX1 == x1 ? y1 : YAt(newX1);
    const int32_t rightY = newX2 == x2 ? y2 : YAt(newX2);
    x1 = newX1;
    y1 = leftY;
    x2 = newX2;
    y2 = rightY;
}

void TStrokeTracer::UpdateSlope() {
    if (x2 != x1) slope = double(y2 - y1) / double(x2 - x1);
}

bool TStrokeTracer::IsRectMostlyBlack(const int32_t rect[4], int16_t* profile) const {
    const int64_t width = int64_t(rect[2]) - rect[0], height = int64_t(rect[3]) - rect[1];
    if (width < 3 || height < 3) return true;
    const CRleImage* image = context != nullptr ? context->Image() : nullptr;
    if (image == nullptr || image->RowList() == nullptr) return false;
    const TPageGeometry& page = image->Geometry();
    // Ink outside the page counts as white.
    const int32_t left = std::clamp(rect[0], 0, int32_t(page.width)), right = std::clamp(rect[2], 0, int32_t(page.width));
    const int32_t top = std::clamp(rect[1], 0, int32_t(page.height));
    const int32_t bottom = std::clamp(rect[3], 0, int32_t(page.height));
    if (left >= right || top >= bottom || bottom - top > kProfileCapacity) return false;
    int min = 0, max = 0, mean = 0;
    const TShortRect r{int16_t(left), int16_t(top), int16_t(right), int16_t(bottom)};
    image->GetRowProfile(r, min, max, mean, profile, image->RowList());
    int64_t black = 0;
    for (int32_t y = 0; y < bottom - top; ++y) black += profile[y];
    return black >= (width * height * 5 + 4) / 8;
}

bool TStrokeTracer::Join(const TStrokeTracer& b, int32_t h, CStaveParams& params) {
    if (!CanJoin(b, h, params)) return false;
    MergeSlope(b);
    if (b.x1 < x1) x1 = b.x1, y1 = b.y1;
    if (b.x2 > x2) x2 = b.x2, y2 = b.y2;
    thickness = (thickness + b.thickness + 1) / 2;
    return true;
}

void TStrokeTracer::Rows(int32_t reach, int32_t& top, int32_t& bottom) const {
    top = std::min(y1, y2);
    bottom = std::max(y1, y2);
    // Without a reach the two points alone: a slope fitted to the trace can put the line's row at
    // x2 off y2.
    if (reach != 0) {
        const int32_t a = YAt(x1 - reach), b = YAt(x2 + reach);
        top = std::min({top, a, b});
        bottom = std::max({bottom, a, b});
    }
    top += std::min(0, thickness);
    bottom += std::max(0, thickness);
}

bool TStrokeTracer::CanJoin(const TStrokeTracer& b, int32_t h, CStaveParams& params) const {
    const TStrokeTracer& a = *this;
    if (!(a.x1 <= b.x2 + h && b.x1 <= a.x2 + h)) return false;
    if (!(std::min(b.y1, b.y2) <= std::max(a.y1, a.y2) + a.thickness &&
          std::min(a.y1, a.y2) <= std::max(b.y1, b.y2) + b.thickness))
        return false;
    if (!(a.thickness >= b.thickness / 2 && b.thickness >= a.thickness / 2)) return false;
    if (!HasSimilarSlope(b)) return false;
    const int32_t v = int32_t(a.thickness * 3.0 * 0.25 + 1.5);
    if (LineDistance(b.x1, b.y1, a.x1, a.y1, a.slope) > v || LineDistance(b.x2, b.y2, a.x1, a.y1, a.slope) > v ||
        LineDistance(a.x1, a.y1, b.x1, b.y1, b.slope) > v || LineDistance(a.x2, a.y2, b.x1, b.y1, b.slope) > v)
        return false;
    if (a.x1 > b.x2 || b.x1 > a.x2) {
        // The facing end columns of the two and what lies between them must be mostly ink.
        const TStrokeTracer& l = a.x1 > b.x2 ? b : a;
        const TStrokeTracer& r = a.x1 > b.x2 ? a : b;
        const auto column = [](int32_t x, int32_t y, int32_t t, int32_t out[4]) {
            out[0] = x;
            out[2] = x + 1;
            out[1] = std::min(y, y + t);
            out[3] = std::max(y, y + t);
        };
        int32_t c1[4], c2[4];
        column(l.x2, l.y2, l.thickness, c1);
        column(r.x1 - 1, r.y1, r.thickness, c2);
        int32_t gap[4] = {std::min(c1[0], c2[0]), std::min(c1[1], c2[1]), std::max(c1[2], c2[2]),
                          std::max(c1[3], c2[3])};
        const int32_t width = gap[2] - gap[0];
        if (width <= 3) {
            gap[0] -= (5 - width) / 2;
            gap[2] += (5 - width) / 2;
        }
        if (!IsRectMostlyBlack(gap, params.GetTransferRow(kProfileRow))) return false;
    }
    return true;
}

// A stem end on a beam.

bool CLocStem::SetEndFromBeam(int32_t y, int32_t bx1, int32_t bx2, int32_t d, double slope, int32_t end) {
    if (end < 0 || end > 1) return false;
    const int32_t tip = end == 0 ? y : y + d;
    const int32_t own = end == 0 ? stem.top : stem.bottom;
    TStemEnd& e = ends[end];
    e.edgeY = std::abs(own - tip) <= (2 * d + 2) / 3 ? (tip + own) / 2 : tip;
    e.thickness = end == 0 ? d : -d;
    e.slope = slope;
    e.innerLeft = e.innerRight = e.edgeY + e.thickness;
    const int32_t reach = (3 * d + 1) / 2;
    e.leftCount = bx1 <= stem.left - reach ? 1 : 0;
    e.rightCount = bx2 >= stem.right + reach ? 1 : 0;
    if (e.leftCount == 0 && e.rightCount == 0) return false;
    if (end == 0) stem.top = y;
    else stem.bottom = y + d;
    return true;
}

bool CLocBeamPage::TestCrossingStem(const TRect& r, int32_t q, int32_t& end, CStaveParams& params) const {
    if (r.left > x2 + q || r.right < x1 - q) return false;
    const int32_t H = params.Height();
    const int32_t t = thickness;
    const int32_t yb = YAt((r.left + r.right + 1) / 2);
    const int32_t g = std::max(4, (H + 10) / 20);
    const int32_t a = (t + 1) / 2;
    const int32_t b = r.bottom - r.top < H ? 2 * a : a;
    const bool atTop = yb - a <= r.top && r.top <= yb + t + b;
    const bool atBottom = !atTop && yb - b <= r.bottom && r.bottom <= yb + t + a;
    const bool through = r.top < yb && r.top < yb + t && r.bottom > yb && r.bottom > yb + t;
    // A stem far above or below meets nothing (known before the gap's ink is counted).
    if (!atTop && !atBottom && !through && (r.top > yb + H || r.bottom < yb - H)) return false;
    // A stem off the beam's ends: the band's continuation up to it must be ink.
    int32_t gap[4] = {};
    bool beyond = false;
    if (r.left > x2 + g) {
        gap[0] = x2 + 1;
        gap[2] = r.left;
        gap[1] = std::min(y2, yb);
        gap[3] = std::max(y2, yb) + t;
        beyond = true;
    } else if (r.right < x1 - g) {
        gap[0] = r.right;
        gap[2] = x1;
        gap[1] = std::min(y1, yb);
        gap[3] = std::max(y1, yb) + t;
        beyond = true;
    }
    if (beyond) {
        if (gap[1] > gap[3]) std::swap(gap[1], gap[3]);
        params.ClipRectToPage(gap);
        if (!IsRectMostlyBlack(gap, params.GetTransferRow(kProfileRow))) return false;
    }
    if (atTop) {
        end = 0;
    } else if (atBottom) {
        end = 1;
    } else if (through) {
        end = yb + t / 2 - r.top >= r.bottom - t / 2 - yb ? 1 : 0;
    } else {
        // The stem stops short of the beam: few white rows may part them.
        int32_t rows[4] = {r.left, 0, r.right, 0};
        if (yb < r.top) {
            rows[1] = yb;
            rows[3] = r.top;
            end = 0;
        } else {
            rows[1] = r.bottom;
            rows[3] = yb;
            end = 1;
        }
        const int32_t gapHeight = rows[3] - rows[1];
        const CRleImage* image = context != nullptr ? context->Image() : nullptr;
        if (image == nullptr || image->RowList() == nullptr) return false;
        const TPageGeometry& page = image->Geometry();
        int32_t white = 0;
        for (int32_t y = rows[1]; y < rows[3]; ++y) {
            if (y < 0 || y >= page.height) {
                ++white;
                continue;
            }
            const uint16_t* record = image->GetRowRecord(y, image->RowList());
            const int32_t from = std::clamp(r.left, 0, int32_t(page.width)), to = std::clamp(r.right, 0, int32_t(page.width));
            if (from >= to || CRleImage::CountBlackInRange(from, to, record) == 0) ++white;
        }
        if (white > std::max(b, (gapHeight + 2) / 3)) return false;
    }
    if (r.top <= std::max(yb, yb + t) && r.bottom >= std::min(yb, yb + t) && r.right >= x1 && r.left <= x2) return true;
    int32_t tops = 0;
    for (int32_t i = 0; i < linkCount; ++i) tops += links[i].end == 0 ? 1 : 0;
    if (tops > 0 && tops < linkCount) return true;
    if (tops == 0) return end == 1;
    return end == 0;
}

// The search.

size_t CLocMgrBeam::FirstReaching(int32_t x) const {
    // The beams are ordered by x1 and none is longer than m_longest: those starting before
    // x - m_longest end before x.
    const int64_t from = int64_t(x) - m_longest;
    size_t lo = 0, hi = m_beams.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (m_beams[mid]->x1 < from) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

CStaveParams& CLocMgrBeam::GetBeamStaveParams(int i) {
    try {
        int32_t stave = 0, stem = 0, end = 0;
        GetBeam(i).GetStemLink(0, stave, stem, end);
        return m_context->GetStave(stave).Params();
    } catch (const CLocExc&) {
        return m_context->GetStave(0).Params();
    }
}

void CLocMgrBeam::Reposition(int i) {
    if (i < 0 || size_t(i) >= m_beams.size()) return;
    const auto at = m_beams.begin() + i;
    const int32_t x = (*at)->x1;
    // Toward the front past the beams starting right of it, else toward the back past those
    // starting left of it; the others keep their order.
    const auto before = std::upper_bound(m_beams.begin(), at, x, [](int32_t v, const auto& b) { return v < b->x1; });
    if (before != at) {
        std::rotate(before, at, at + 1);
        return;
    }
    const auto after = std::lower_bound(at + 1, m_beams.end(), x, [](const auto& b, int32_t v) { return b->x1 < v; });
    std::rotate(at, at + 1, after);
}

size_t CLocMgrBeam::PlaceOf(const CLocBeamPage& b) const {
    size_t at = FirstReaching(b.x1 + m_longest);  // the first beam starting at b's column or right of it
    for (; at < m_beams.size() && m_beams[at]->x1 == b.x1; ++at)
        if (m_beams[at].get() == &b) return at;
    return m_beams.size();
}

int32_t CLocMgrBeam::BandHeight() const {
    int32_t height = 1;
    for (int32_t s = 0; s < m_context->CountStaves(); ++s) {
        try {
            height = std::max(height, m_context->GetStave(s).Params().Height());
        } catch (const CLocExc& e) {
            m_context->LogException(e);
        }
    }
    return height;
}

template <class T>
int32_t CLocMgrBeam::IndexBands(TBeamBands<T>& bands, int32_t reach) const {
    bands.Reset(m_context->Image() != nullptr ? m_context->Image()->Geometry().height : 1, m_bandHeight);
    int32_t thickest = 0;
    for (size_t b = 0; b < m_beams.size(); ++b) {
        const CLocBeamPage& beam = *m_beams[b];
        int32_t top = 0, bottom = 0;
        beam.Rows(reach, top, bottom);
        if constexpr (std::is_pointer_v<T>) bands.Add(m_beams[b].get(), top, bottom);
        else bands.Add(b, top, bottom);
        thickest = std::max(thickest, std::abs(beam.thickness));
    }
    return thickest;
}

void CLocMgrBeam::AddBeamFromTracer(const TStrokeTracer& tracer, int32_t stave, int32_t stem, int32_t end) {
    CLocBeamPage beam(m_context);
    beam.SetTracer(tracer);
    beam.context = m_context;
    const CLocContext::TStaveCounters& counters = m_context->GetStaveCounters(stave);
    beam.permissions[0] = counters.first;
    beam.permissions[1] = counters.second;
    beam.AddStemLink(stave, stem, end);
    m_longest = std::max(m_longest, beam.x2 - beam.x1);
    m_beams.push_back(std::make_unique<CLocBeamPage>(beam));
    CLocBeamPage* added = m_beams.back().get();
    int32_t top = 0, bottom = 0;
    added->Rows(0, top, bottom);
    m_bands.Add(added, top, bottom);
    m_thickest = std::max(m_thickest, std::abs(added->thickness));
    Reposition(int(m_beams.size()) - 1);
}

void CLocMgrBeam::IndexBeams() { m_thickest = IndexBands(m_bands, 0); }

void CLocMgrBeam::EndCollecting() {
    m_collecting = false;
    m_bands.Clear();
}

void CLocMgrBeam::CollectStemEnd(CLocStem& chord, CStaveParams& params, int32_t stave, int32_t stem) {
    if (!m_collecting) {  // a single stem: the list may have changed since
        m_bandHeight = BandHeight();
        IndexBeams();
    }
    const int32_t H = params.Height();
    const int32_t width = m_context->Image() != nullptr ? m_context->Image()->Geometry().width : 0;
    for (int32_t end = 0; end < 2; ++end) {
        if (!chord.tracers[end].found) continue;
        const TStrokeTracer& tracer = chord.GetEndTracer(end);
        const int32_t limit = std::min(width - 1, std::max(tracer.x2, chord.stem.right) + H / 6);
        // In list order from the first beam that may reach the stroke or the stem, up to the limit:
        // the first beam that holds this stem (through its other end: a new record starts) or takes
        // the stroke. Only a beam sharing rows with the stroke takes it, and a beam holding the stem
        // meets the stem's rows: the bands around both hold every such beam.
        const int64_t from = int64_t(std::min(tracer.x1 - H / 6, chord.stem.left - 1)) - m_longest;
        int32_t top = 0, bottom = 0;
        tracer.Rows(0, top, bottom);
        top = std::min(top, chord.stem.top) - m_thickest;
        bottom = std::max(bottom, chord.stem.bottom) + m_thickest;
        m_bands.Collect(top, bottom, m_near);
        CLocBeamPage* first = nullptr;
        size_t firstPlace = 0;
        bool holds = false;
        for (CLocBeamPage* beam : m_near) {
            if (beam->x1 < from || beam->x1 > limit) continue;
            if (first != nullptr && beam->x1 > first->x1) continue;
            const bool own = beam->HasStem(stave, stem);
            if (!own && (beam->linkCount >= CLocBeamPage::kLinks || !beam->CanJoin(tracer, H / 6, params))) continue;
            const size_t place = PlaceOf(*beam);
            if (first == nullptr || place < firstPlace) first = beam, firstPlace = place, holds = own;
        }
        if (first != nullptr && !holds && first->Join(tracer, H / 6, params) && first->AddStemLink(stave, stem, end)) {
            m_longest = std::max(m_longest, first->x2 - first->x1);
            first->Rows(0, top, bottom);
            m_bands.Add(first, top, bottom);
            m_thickest = std::max(m_thickest, std::abs(first->thickness));
            Reposition(int(firstPlace));
            continue;
        }
        AddBeamFromTracer(tracer, stave, stem, end);
    }
}

void CLocMgrBeam::AttachCrossingStems(const std::vector<TStemAt>& stems) {
    for (std::unique_ptr<CLocBeamPage>& beam : m_beams) beam->endStrokeLinks = beam->linkCount;
    // A stem meets a beam within a quarter of its stave's height beyond the beam's ends, and only
    // when the beam's row at the stem lies within the stave's height (and a beam's thickness, twice)
    // of the stem: the bands of the beams' rows over those columns hold every beam a stem may meet.
    const int staves = m_context->CountStaves();
    std::vector<int32_t> quarters(size_t(std::max(staves, 0)));
    for (int32_t s = 0; s < staves; ++s) quarters[size_t(s)] = m_context->GetStave(s).Params().Height() / 4;
    int32_t reach = 0;
    for (const TStemAt& at : stems)
        reach = std::max(reach, quarters[size_t(at.stave)] + std::abs(at.rect.right - at.rect.left) + 1);
    TBeamBands<size_t>& bands = m_placeBands;
    const int32_t thickest = IndexBands(bands, reach);
    std::vector<size_t>& near = m_nearPlaces;
    // The stem ends whose own strokes a beam took, with that beam's own-stroke link count: a stem
    // carries its beams at one end, so a line it crosses is not taken at the other (an inner line of
    // its own beam, or one traced from an accidental standing on that line, would cut its heads off)
    // unless the crossing line's beam holds more stems by their own strokes than the one at that end.
    struct TStrokeEnd {
        TBeamLink link;
        int32_t links;
    };
    std::vector<TStrokeEnd> strokeEnds;
    for (const std::unique_ptr<CLocBeamPage>& beam : m_beams)
        for (int32_t i = 0; i < beam->endStrokeLinks; ++i) strokeEnds.push_back({beam->links[i], beam->endStrokeLinks});
    const auto order = [](const TStrokeEnd& a, const TStrokeEnd& b) {
        return std::tie(a.link.stave, a.link.stem, a.link.end) < std::tie(b.link.stave, b.link.stem, b.link.end);
    };
    std::sort(strokeEnds.begin(), strokeEnds.end(), order);
    // The most own-stroke links of a beam holding that stem end by its stroke; 0 when none does.
    const auto heldBy = [&](int32_t stave, int32_t stem, int32_t end) {
        const auto [first, last] = std::equal_range(strokeEnds.begin(), strokeEnds.end(),
                                                    TStrokeEnd{TBeamLink{stave, stem, end}, 0}, order);
        int32_t most = 0;
        for (auto it = first; it != last; ++it) most = std::max(most, it->links);
        return most;
    };
    for (const TStemAt& at : stems) {
        try {
            CStaveParams& params = m_context->GetStave(at.stave).Params();
            const int32_t H = params.Height();
            const int32_t q = H / 4;
            const TRect& r = at.rect;
            bands.Collect(r.top - H - 2 * thickest - 2, r.bottom + H + 2 * thickest + 2, near);
            const size_t start = FirstReaching(r.left - q);
            for (const size_t b : near) {
                if (b < start) continue;
                CLocBeamPage& beam = *m_beams[b];
                if (r.right < beam.x1 - q) break;
                if (beam.HasStem(at.stave, at.stem)) continue;
                int32_t end = 0;
                if (!beam.TestCrossingStem(r, q, end, params)) continue;
                if (heldBy(at.stave, at.stem, 1 - end) >= beam.endStrokeLinks && heldBy(at.stave, at.stem, end) == 0)
                    continue;
                beam.AddStemLink(at.stave, at.stem, end);
            }
        } catch (const CLocExc& e) {
            m_context->LogException(e);
        }
    }
}

namespace {

using TStemAt = CLocMgrBeam::TStemAt;

// Whether the beam holds stems meeting it from above and from below.
bool MetFromBothSides(const CLocBeamPage& beam) {
    int32_t tops = 0;
    for (int32_t i = 0; i < beam.linkCount; ++i) tops += beam.links[i].end == 0 ? 1 : 0;
    return tops != 0 && tops != beam.linkCount;
}

// The outermost stem at one end of a beam (side 0 the left end, 1 the right), as a link index, with
// its copies in other staves (one rectangle of `rects`, a link's stem each). A stem crossing the
// beam may already hold the end from the side most stems meet it: the far stem is then the
// outermost one meeting it from the other side, and that stem its taker (else -1).
struct TOuterStem {
    int32_t link = 0;
    int32_t linkedTaker = -1;
};

TOuterStem FindOuterStem(const CLocBeamPage& beam, const TRect* rects, int side) {
    int32_t outer = 0;
    for (int32_t i = 1; i < beam.linkCount; ++i)
        if (side == 1 ? rects[i].right > rects[outer].right : rects[i].left < rects[outer].left) outer = i;
    int32_t onOuterSide = 0, onOtherSide = 0;  // stems, each copy counted once
    for (int32_t i = 0; i < beam.linkCount; ++i) {
        bool copy = false;
        for (int32_t k = 0; k < i; ++k)
            copy = copy || (rects[k] == rects[i] && beam.links[k].end == beam.links[i].end);
        if (!copy) (beam.links[i].end == beam.links[outer].end ? onOuterSide : onOtherSide) += 1;
    }
    int32_t inner = -1;
    for (int32_t i = 0; i < beam.linkCount; ++i)
        if (beam.links[i].end != beam.links[outer].end &&
            (inner < 0 ||
             (side == 1 ? rects[i].right > rects[inner].right : rects[i].left < rects[inner].left)))
            inner = i;
    if (inner >= 0 && onOuterSide > onOtherSide) return {inner, outer};
    return {outer, -1};
}

// The stave holding most of the beam's other stems (the links not marked in `isE`) when they mostly
// meet the beam from the side other than `endE`; -1 otherwise.
int32_t OwnStave(const CLocBeamPage& beam, const bool* isE, int32_t endE) {
    int32_t same = 0, opposite = 0, own = -1, ownCount = 0;
    for (int32_t i = 0; i < beam.linkCount; ++i) {
        if (isE[i]) continue;
        (beam.links[i].end == endE ? same : opposite) += 1;
        int32_t count = 0;
        for (int32_t k = 0; k < beam.linkCount; ++k)
            count += !isE[k] && beam.links[k].stave == beam.links[i].stave ? 1 : 0;
        if (count > ownCount) own = beam.links[i].stave, ownCount = count;
    }
    return opposite <= same ? -1 : own;
}

// The middle of the gap between a beam's stave and its neighbour stave on the side of the outer
// stem's end `endE` (1: the neighbour above, 0: below).
struct TGapMiddle {
    int32_t middle;
    int32_t endE;

    // Whether the head end of a stem meeting the beam at `end` lies on the neighbour's side.
    bool Beyond(const TRect& r, int32_t end) const {
        const int32_t head = end == 1 ? r.top : r.bottom;
        return endE == 1 ? head < middle : head > middle;
    }
};

TGapMiddle GapMiddle(const CStaveParams& own, const CStaveParams& neighbour, int32_t x, int32_t endE) {
    const CStaveParams& P = own;
    const CStaveParams& N = neighbour;
    const int32_t middle = endE == 1 ? (N.TopLineAt(x) + N.Height() + P.TopLineAt(x) + 1) / 2
                                     : (P.TopLineAt(x) + P.Height() + N.TopLineAt(x) + 1) / 2;
    return {middle, endE};
}

// Whether the crossing stem already linked (`linkedTaker`) takes the end of the outer stem e: its
// copy in the beam's stave `own` meets the beam from the other stems' side within `reach` past e,
// its head on this side of the middle.
bool LinkedTakerTakes(const CLocBeamPage& beam, const TRect* rects, int32_t linkedTaker, int32_t own,
                      const TRect& e, int side, int32_t reach, const TGapMiddle& gap) {
    const TRect r = rects[linkedTaker];
    int32_t t = -1;
    for (int32_t i = 0; i < beam.linkCount; ++i)
        if (rects[i] == r && beam.links[i].stave == own) t = i;
    const int32_t apart = side == 1 ? r.left - e.right : e.left - r.right;
    return !(t < 0 || beam.links[t].end == gap.endE || apart < 0 || apart > reach ||
             gap.Beyond(r, beam.links[t].end));
}

// The stem that takes the end of the outer stem e: the nearest stem of the beam's stave `own`
// (`stems` sorted by stave) within `reach` past e, not yet the beam's, meeting the beam's line from
// the other stems' side with the band's ink reaching it, its head on this side of the middle, and
// no other beam holding that end of it. Null when there is none.
const TStemAt* FindTaker(const std::vector<TStemAt>& stems, const std::vector<std::unique_ptr<CLocBeamPage>>& beams,
                         const CLocBeamPage& beam, int32_t own, const TRect& e, int side, int32_t reach,
                         const TGapMiddle& gap, CStaveParams& P) {
    const TStemAt* taker = nullptr;
    int32_t nearest = 0;
    const auto first =
        std::partition_point(stems.begin(), stems.end(), [&](const TStemAt& at) { return at.stave < own; });
    for (auto at = first; at != stems.end() && at->stave == own; ++at) {
        if (beam.HasStem(at->stave, at->stem)) continue;
        const TRect& r = at->rect;
        const int32_t apart = side == 1 ? r.left - e.right : e.left - r.right;
        if (apart < 0 || apart > reach || (taker != nullptr && apart >= nearest)) continue;
        const int32_t beyond = side == 1 ? r.right - beam.x2 : beam.x1 - r.left;
        int32_t end = 0;
        if (!beam.TestCrossingStem(r, std::max(beyond, 0) + 1, end, P) || end == gap.endE || gap.Beyond(r, end))
            continue;
        // Not a stem whose end another beam holds.
        const auto holds = [&](const std::unique_ptr<CLocBeamPage>& other) {
            return other.get() != &beam && other->HasStemAtEnd(at->stave, at->stem, end);
        };
        if (std::any_of(beams.begin(), beams.end(), holds)) continue;
        taker = &*at, nearest = apart;
    }
    return taker;
}

// Removes the links marked in `isE`, keeping the count of own-stroke links in step.
void DropMarkedLinks(CLocBeamPage& beam, const bool* isE) {
    for (int32_t i = beam.linkCount - 1; i >= 0; --i)
        if (isE[i]) {
            if (i < beam.endStrokeLinks) --beam.endStrokeLinks;
            beam.RemoveLink(i);
        }
}

}  // namespace

void CLocMgrBeam::HandEndsToOwnSideStems(const std::vector<TStemAt>& stems) {
    const int32_t staves = m_context->CountStaves();
    bool moved = false;
    TRect rects[CLocBeamPage::kLinks];
    bool isE[CLocBeamPage::kLinks];
    for (std::unique_ptr<CLocBeamPage>& owned : m_beams) {
        CLocBeamPage& beam = *owned;
        // Only a beam met from both sides has a stem from the far side.
        if (!MetFromBothSides(beam)) continue;
        for (int side = 0; side < 2; ++side) {  // 0 the left end, 1 the right end
            if (beam.linkCount < 2) break;
            try {
                for (int32_t i = 0; i < beam.linkCount; ++i) rects[i] = beam.GetLinkedStem(i).stem;
                const TOuterStem outer = FindOuterStem(beam, rects, side);
                const TRect e = rects[outer.link];
                const int32_t endE = beam.links[outer.link].end;
                for (int32_t i = 0; i < beam.linkCount; ++i)
                    isE[i] = beam.links[i].end == endE && rects[i] == e;
                // The other stems must mostly meet the beam from the other side; the stave holding
                // most of them is the beam's.
                const int32_t own = OwnStave(beam, isE, endE);
                if (own < 0 || own >= staves) continue;
                // The outer stem's head end lies beyond the middle of the gap to the neighbour stave
                // on that side: its heads belong there.
                const int32_t neighbour = endE == 1 ? own - 1 : own + 1;
                if (neighbour < 0 || neighbour >= staves) continue;
                CStaveParams& P = m_context->GetStave(own).Params();
                const CStaveParams& N = m_context->GetStave(neighbour).Params();
                if (P.Stave() == nullptr || N.Stave() == nullptr) continue;
                const TGapMiddle gap = GapMiddle(P, N, e.left, endE);
                if (!gap.Beyond(e, endE)) continue;
                // A stem of the beam's stave within a head's width past it takes the end.
                const int32_t reach = std::max(P.FilledHeadWidth(), 1);
                if (outer.linkedTaker >= 0) {
                    if (!LinkedTakerTakes(beam, rects, outer.linkedTaker, own, e, side, reach, gap)) continue;
                    DropMarkedLinks(beam, isE);
                    ExtendToStems(beam);
                    moved = true;
                    continue;
                }
                const TStemAt* taker = FindTaker(stems, m_beams, beam, own, e, side, reach, gap, P);
                if (taker == nullptr) continue;
                DropMarkedLinks(beam, isE);
                beam.AddStemLink(taker->stave, taker->stem, 1 - endE);
                ExtendToStems(beam);
                m_longest = std::max(m_longest, beam.x2 - beam.x1);
                moved = true;
            } catch (const CLocExc& error) {
                m_context->LogException(error);
            }
        }
    }
    // A left end taken by a stem beyond it moved the beam's left point: the list stays in order.
    if (moved)
        std::stable_sort(m_beams.begin(), m_beams.end(),
                         [](const auto& a, const auto& b) { return a->x1 < b->x1; });
}

bool CLocMgrBeam::IsInnerBeam(const CLocBeamPage& a, const CLocBeamPage& b) {
    if (!(a.x1 <= b.x1 && b.x2 <= a.x2)) return false;
    const int32_t T = a.thickness + b.thickness;
    if (!(std::min(a.y1, a.y2) <= std::max(b.y1, b.y2) + T && std::min(b.y1, b.y2) <= std::max(a.y1, a.y2) + T))
        return false;
    if (LineDistance(b.x1, b.y1, a.x1, a.y1, a.slope) > T || LineDistance(b.x2, b.y2, a.x1, a.y1, a.slope) > T)
        return false;
    if (b.linkCount < 1) return false;
    const int32_t m = (m_context->GetStave(b.links[0].stave).Params().Height() + 2) / 4;
    for (int32_t i = 0; i < a.linkCount; ++i) {
        const TRect& r = a.GetLinkedStem(i).stem;
        if (r.left < b.x2 + m && r.right > b.x1 - m) return true;
    }
    return false;
}

void CLocMgrBeam::MergeBeams() {
    // Beam i takes the first later beam (in list order, left of its right end and a bit) that joins
    // it or lies within it, until none does. Both need the two beams' rows to meet within their
    // thicknesses: the later beams come from the bands around beam i's rows. The beams taken leave
    // the list at the end, so the list's places stay those of the bands.
    const size_t n = m_beams.size();
    TBeamBands<size_t>& bands = m_placeBands;
    const int32_t thickest = IndexBands(bands, 0);
    std::vector<char> taken(n, 0);
    std::vector<size_t>& near = m_nearPlaces;
    for (size_t i = 0; i + 1 < n; ++i) {
        if (taken[i]) continue;
        CStaveParams& params = GetBeamStaveParams(int(i));
        CLocBeamPage& a = *m_beams[i];
        for (bool merged = true; merged;) {
            merged = false;
            const int32_t h = (3 * a.thickness + 1) / 2;
            int32_t top = 0, bottom = 0;
            a.Rows(0, top, bottom);
            const int32_t margin = std::abs(a.thickness) + thickest;
            bands.Collect(top - margin, bottom + margin, near);
            for (const size_t j : near) {
                if (j <= i || taken[j]) continue;
                const CLocBeamPage& b = *m_beams[j];
                if (a.x2 + h <= b.x1) break;
                try {
                    if (a.Join(b, h, params) || IsInnerBeam(a, b)) {
                        a.MergeLinks(b);
                        taken[j] = 1;
                        merged = true;
                        a.Rows(0, top, bottom);
                        bands.Add(i, top, bottom);
                        break;
                    }
                } catch (const CLocExc& e) {
                    m_context->LogException(e);
                }
            }
        }
    }
    size_t kept = 0;
    for (size_t b = 0; b < n; ++b)
        if (!taken[b]) m_beams[kept++] = std::move(m_beams[b]);
    m_beams.resize(kept);
}

void CLocMgrBeam::TrimToStems() {
    // While the search runs, the stems' rectangles come from its gathered list (by stave, then
    // index, in compact rows) rather than from the chord records.
    std::vector<size_t> first;  // each stave's first entry in the list
    for (size_t k = 0; k < m_stems.size(); ++k)
        if (first.size() <= size_t(m_stems[k].stave)) first.resize(size_t(m_stems[k].stave) + 1, k);
    const auto stemRect = [&](const CLocBeamPage& beam, int32_t i) -> const TRect& {
        const TBeamLink& link = beam.links[i];
        if (beam.context == m_context && link.stave >= 0 && size_t(link.stave) < first.size() && link.stem >= 0) {
            const size_t k = first[size_t(link.stave)] + size_t(link.stem);
            if (k < m_stems.size() && m_stems[k].stave == link.stave && m_stems[k].stem == link.stem)
                return m_stems[k].rect;
        }
        return beam.GetLinkedStem(i).stem;
    };
    for (std::unique_ptr<CLocBeamPage>& owned : m_beams) {
        CLocBeamPage& beam = *owned;
        if (beam.linkCount < 1) continue;
        try {
            int32_t left = beam.x2, right = beam.x1;
            for (int32_t i = 0; i < beam.linkCount; ++i) {
                const TRect& r = stemRect(beam, i);
                left = std::min(left, r.left);
                right = std::max(right, r.right);
            }
            left = std::max(left, beam.x1);
            right = std::min(right, beam.x2);
            if (left != beam.x1 || right != beam.x2) beam.SetEnds(left, right);
        } catch (const CLocExc& e) {
            m_context->LogException(e);
        }
    }
}

void CLocMgrBeam::ExtendToStems(CLocBeamPage& beam) {
    if (beam.linkCount < 2) return;
    int32_t left = 0, right = 0;
    for (int32_t i = 0; i < beam.linkCount; ++i) {
        const TRect& r = beam.GetLinkedStem(i).stem;
        left = i == 0 ? r.left : std::min(left, r.left);
        right = i == 0 ? r.right : std::max(right, r.right);
    }
    const int32_t leftY = beam.YAt(left), rightY = beam.YAt(right);
    if (beam.x1 > left) beam.x1 = left, beam.y1 = leftY;
    if (beam.x2 < right) beam.x2 = right, beam.y2 = rightY;
}

bool CLocMgrBeam::JoinBeamLines(CLocBeamPage& a, CLocBeamPage& b, bool& removeA) {
    int32_t shared = 0, bottoms = 0;
    for (int32_t i = 0; i < a.linkCount; ++i) {
        shared += b.HasStemAtEnd(a.links[i].stave, a.links[i].stem, a.links[i].end) ? 1 : 0;
        bottoms += a.links[i].end == 1 ? 1 : 0;
    }
    if (shared == 0) return false;
    for (int32_t i = 0; i < b.linkCount; ++i) bottoms += b.links[i].end == 1 ? 1 : 0;
    const int32_t yB = LineYAt(a.x1, b.x1, b.y1, b.slope);
    // The line farther from most stems' heads stays.
    const int32_t tops = a.linkCount + b.linkCount - bottoms;
    removeA = tops > bottoms ? a.y1 > yB : a.y1 < yB;
    CLocBeamPage& stay = removeA ? b : a;
    const CLocBeamPage& other = removeA ? a : b;
    bool allShared = true;
    for (int32_t i = 0; i < other.linkCount && allShared; ++i)
        allShared = stay.HasStemAtEnd(other.links[i].stave, other.links[i].stem, other.links[i].end);
    if (!allShared) {
        stay.MergeSlope(other);
        stay.MergeLinks(other);
        ExtendToStems(stay);
    }
    return true;
}

void CLocMgrBeam::FilterAndJoinLines() {
    for (size_t i = 0; i < m_beams.size();) {
        bool remove = m_beams[i]->linkCount <= 1;
        if (!remove) {
            try {
                const int32_t H = GetBeamStaveParams(int(i)).Height();
                const CLocBeamPage& beam = *m_beams[i];
                const int32_t length = beam.x2 - beam.x1;
                remove = beam.endStrokeLinks > 1 ? length <= (H + 2) / 3 : length <= (H + 1) / 2;
            } catch (const CLocExc& e) {
                m_context->LogException(e);
            }
        }
        if (remove) m_beams.erase(m_beams.begin() + std::ptrdiff_t(i));
        else ++i;
    }
    // Two lines join only when they share a stem end, so only when they share a stave: the staves
    // of each beam's links, as bits, pass over the pairs of other staves in the same columns.
    const auto staveBits = [](const CLocBeamPage& beam) {
        uint64_t bits = 0;
        for (int32_t k = 0; k < beam.linkCount; ++k) {
            const int32_t stave = beam.links[k].stave;
            bits |= stave >= 0 && stave < 64 ? uint64_t(1) << stave : ~uint64_t(0);
        }
        return bits;
    };
    std::vector<uint64_t> staves(m_beams.size());
    for (size_t b = 0; b < m_beams.size(); ++b) staves[b] = staveBits(*m_beams[b]);
    for (size_t i = 0; i + 1 < m_beams.size();) {
        bool again = false;
        for (size_t j = i + 1; j < m_beams.size();) {
            if (m_beams[i]->x2 <= m_beams[j]->x1 - 2 * m_beams[j]->thickness) break;
            if ((staves[i] & staves[j]) == 0) {
                ++j;
                continue;
            }
            bool removeA = false, joined = false;
            try {
                joined = JoinBeamLines(*m_beams[i], *m_beams[j], removeA);
            } catch (const CLocExc& e) {
                m_context->LogException(e);
            }
            if (!joined) {
                ++j;
            } else if (removeA) {
                staves[j] = staveBits(*m_beams[j]);
                m_beams.erase(m_beams.begin() + std::ptrdiff_t(i));
                staves.erase(staves.begin() + std::ptrdiff_t(i));
                again = true;
                break;
            } else {
                staves[i] = staveBits(*m_beams[i]);
                m_beams.erase(m_beams.begin() + std::ptrdiff_t(j));
                staves.erase(staves.begin() + std::ptrdiff_t(j));
            }
        }
        if (!again) ++i;
    }
}

void CLocMgrBeam::EqualizeBeamThickness() {
    const int staves = m_context->CountStaves();
    if (staves == 0) return;
    const int32_t first = m_context->GetStave(0).Params().Height();
    for (int32_t s = 1; s < staves; ++s) {
        try {
            const int32_t h = m_context->GetStave(s).Params().Height();
            if (h <= (5 * first + 3) / 6 || h >= (7 * first + 3) / 6 || first <= (5 * h + 3) / 6 ||
                first >= (7 * h + 3) / 6)
                return;
        } catch (const CLocExc& e) {
            m_context->LogException(e);
        }
    }
    int64_t sum = 0;
    int32_t count = 0;
    for (int32_t s = 0; s < staves; ++s) {
        try {
            const CStaveParams& params = m_context->GetStave(s).Params();
            if (params.BeamThicknessWeight() > 1) {
                sum += params.BeamThickness();
                ++count;
            }
        } catch (const CLocExc& e) {
            m_context->LogException(e);
        }
    }
    if (count == 0) return;
    const int32_t mean = int32_t((sum + count / 2) / count);
    for (int32_t s = 0; s < staves; ++s) {
        try {
            m_context->GetStave(s).Params().SetBeamThickness(mean);
        } catch (const CLocExc& e) {
            m_context->LogException(e);
        }
    }
}

void CLocMgrBeam::AdjustEndLineCounts() {
    for (std::unique_ptr<CLocBeamPage>& owned : m_beams)
        for (int32_t i = 0; i < owned->linkCount; ++i) {
            CLocBeamPage& beam = *owned;
            try {
                const TBeamLink& link = beam.links[i];
                beam.GetLinkedStem(i).AdjustEndLineCount(m_context->GetStave(link.stave).Params(), link.end);
            } catch (const CLocExc& e) {
                m_context->LogException(e);
            }
        }
}

void CLocMgrBeam::DropBeamsAtHeldStemsOtherEnds() {
    // A stem carries beams at one end: a short stroke traced between two stems at their heads' end
    // (along an accidental's bowl into the next head) is no beam.
    const auto heldAtOtherEnd = [&](const CLocBeamPage& shortBeam, const TBeamLink& link) {
        for (const std::unique_ptr<CLocBeamPage>& other : m_beams) {
            if (other.get() == &shortBeam || other->linkCount <= shortBeam.linkCount) continue;
            for (int32_t i = 0; i < other->linkCount; ++i) {
                const TBeamLink& o = other->links[i];
                if (o.stave == link.stave && o.stem == link.stem && o.end != link.end) return true;
            }
        }
        return false;
    };
    for (size_t b = 0; b < m_beams.size();) {
        const CLocBeamPage& beam = *m_beams[b];
        bool held = beam.linkCount == 2;
        for (int32_t i = 0; held && i < beam.linkCount; ++i) held = heldAtOtherEnd(beam, beam.links[i]);
        if (held) m_beams.erase(m_beams.begin() + std::ptrdiff_t(b));
        else ++b;
    }
}

void CLocMgrBeam::SetStemEnds() {
    for (size_t b = 0; b < m_beams.size();) {
        CLocBeamPage& beam = *m_beams[b];
        beam.SortLinks();
        beam.UpdateSlope();
        for (int32_t i = 0; i < beam.linkCount;) {
            try {
                const TBeamLink link = beam.links[i];
                const int32_t bt = m_context->GetStave(link.stave).Params().BeamThickness();
                const int32_t d = (beam.thickness + 2 * bt + 1) / 3;
                CLocStem& chord = beam.GetLinkedStem(i);
                const int32_t y = beam.YAt((chord.stem.left + chord.stem.right) / 2);
                if (!chord.SetEndFromBeam(y, beam.x1, beam.x2, d, beam.slope, link.end)) {
                    beam.RemoveLink(i);
                    continue;
                }
            } catch (const CLocExc& e) {
                m_context->LogException(e);
            }
            ++i;
        }
        if (beam.linkCount == 0) m_beams.erase(m_beams.begin() + std::ptrdiff_t(b));
        else ++b;
    }
}

void CLocMgrBeam::FindBeams() {
    if (m_context == nullptr) return;
    m_context->Note("FindBeams");
    m_longest = 0;
    for (const std::unique_ptr<CLocBeamPage>& beam : m_beams) m_longest = std::max(m_longest, beam->x2 - beam->x1);
    m_bandHeight = BandHeight();
    IndexBeams();
    m_collecting = true;
    // The gathered stems hold the chords' rectangles until the stem ends are set: the list is
    // emptied once the search ends.
    struct TGathered {
        std::vector<TStemAt>& stems;
        TBeamBands<size_t>& bands;
        ~TGathered() {
            stems.clear();
            bands.Clear();
        }
    } gathered{m_stems, m_placeBands};
    {
        struct TCollected {  // the later steps remove beams: the index would point at them
            CLocMgrBeam& manager;
            ~TCollected() { manager.EndCollecting(); }
        } collected{*this};
        // The stems are gathered on the way, for the later steps to sweep in place of the records.
        m_stems.clear();
        const int staves = m_context->CountStaves();
        for (int32_t s = 0; s < staves; ++s) {
            CStaveRecord& record = m_context->GetStave(s);
            for (int32_t j = 0; j < record.Count(); ++j) {
                CLocStem& chord = record.GetStem(j);
                m_stems.push_back({s, j, chord.stem});
                if (!chord.tracers[0].found && !chord.tracers[1].found) continue;
                try {
                    CollectStemEnd(chord, record.Params(), s, j);
                } catch (const CLocExc& e) {
                    m_context->LogException(e);
                }
            }
        }
    }
    if (m_beams.empty()) return;
    AttachCrossingStems(m_stems);
    MergeBeams();
    HandEndsToOwnSideStems(m_stems);
    TrimToStems();
    FilterAndJoinLines();
    EqualizeBeamThickness();
    AdjustEndLineCounts();
    DropBeamsAtHeldStemsOtherEnds();
    SetStemEnds();
}
