#include "recognition/stems/StemScanner.h"

#include <algorithm>
#include <cstdlib>

#include "recognition/locate/LocContext.h"
#include "recognition/locate/LocMgr.h"
#include "recognition/staves/StaveTable.h"
#include "recognition/stems/StrokeRuns.h"

namespace {

// Descending list order: greater left first, then greater top.
bool Greater(const TShortRect& a, const TShortRect& b) {
    return a.left > b.left || (a.left == b.left && a.top > b.top);
}

bool Within(const TShortRect& inner, const TShortRect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The top and bottom staff line of a stave at column x.
void LinesAt(const TStaveRecord& stave, int x, int& top, int& bottom) {
    TStaffLineSample sample;
    sample.x = x;
    InterpolateStaffLines(sample, stave);
    const int count = std::clamp(sample.lineCount, 1, 12);
    top = sample.y[0];
    bottom = sample.y[count - 1];
}

}  // namespace

CStemScanner::CStemScanner(CRleImage* image, CLocContext* context) : m_image(image), m_context(context) {
    std::fill(std::begin(m_list), std::end(m_list), int16_t(0));
    Clear();
}

void CStemScanner::Clear() {
    m_list[0] = 0;
    m_profile = m_widthProfile = nullptr;
    m_profileLength = 0;
    for (const TStaveRecord*& geometry : m_geometries) geometry = nullptr;
    m_guitar = m_clefs = nullptr;
}

void CStemScanner::SetStave(int stave) {
    if (stave == m_stave) return;
    Clear();
    m_stave = int16_t(stave);
}

void CStemScanner::SetManagers(CLocMgr* guitar, CLocMgr* clefs) {
    m_guitar = guitar;
    m_clefs = clefs;
}

TShortRect CStemScanner::Candidate(int i) const {
    const int16_t* r = m_list + 1 + 4 * i;
    return TShortRect{r[0], r[1], r[2], r[3]};
}

void CStemScanner::SetCandidate(int i, const TShortRect& rect) {
    int16_t* r = m_list + 1 + 4 * i;
    r[0] = rect.left;
    r[1] = rect.top;
    r[2] = rect.right;
    r[3] = rect.bottom;
}

void CStemScanner::InsertAt(int i, const TShortRect& rect) {
    const int count = m_list[0];
    for (int j = count; j > i; --j) SetCandidate(j, Candidate(j - 1));
    SetCandidate(i, rect);
    m_list[0] = int16_t(count + 1);
}

void CStemScanner::RemoveAt(int i) {
    const int count = m_list[0];
    for (int j = i; j + 1 < count; ++j) SetCandidate(j, Candidate(j + 1));
    m_list[0] = int16_t(count - 1);
}

int CStemScanner::LineSpacing() const { return m_geometries[1] != nullptr ? m_geometries[1]->spacing : 0; }

int CStemScanner::Run(const TStaveRecord* above, const TStaveRecord* stave, const TStaveRecord* below,
                      int16_t* profile, int16_t* widthProfile, const TShortRect regions[3]) {
    m_geometries[0] = above;
    m_geometries[1] = stave;
    m_geometries[2] = below;
    m_profile = profile;
    m_widthProfile = widthProfile;
    for (int k = 0; k < 3; ++k) m_regions[k] = regions[k];
    m_growSpan = 4;
    const int spacing = stave->spacing;
    m_gapTolerance = int16_t(0.3 * spacing);
    m_heightThreshold = int16_t(0.4 * spacing);
    const int w = stave->lineThickness;
    m_maxWidth = int16_t(std::max(6, int((w / 5 + 2) * 1.3)));
    for (const TShortRect& region : m_regions) ScanRegion(region);
    return 1;
}

int CStemScanner::ScanRegion(const TShortRect& area) {
    if (m_image == nullptr || m_profile == nullptr || m_geometries[1] == nullptr) return 0;
    const TShortRect region = m_image->ClipShortRectToImage(area);
    if (IsShortRectEmpty(region) || m_image->ColumnList() == nullptr) return 0;
    int min = 0, max = 0, mean = 0;
    m_image->GetColumnProfile(region, min, max, mean, m_profile, m_image->ColumnList());
    m_profileLength = region.right - region.left;
    if (max < m_heightThreshold) return 0;
    for (int b = m_profileLength - m_window; b >= 0; --b) {
        const int d = EdgeAt(b);
        if (d == 0) continue;
        bool passed = false;
        for (int i = 1; i <= m_window - 1 && b - i >= 0; ++i)
            if (EdgeAt(b - i) == d + i) passed = true;
        if (passed) continue;
        ScanColumn(region.left + b + d, region, false);
    }
    // Then the strokes found only by their fall, where no stroke found by its rise lies.
    for (int b = m_profileLength - m_window; b >= 0; --b)
        if (HidesRiseBefore(b)) ScanColumn(region.left + b, region, true);
    return 1;
}

bool CStemScanner::OverlapsCandidate(const TShortRect& c) const {
    for (int k = 0; k < m_list[0]; ++k) {
        const TShortRect e = Candidate(k);
        if (std::min(e.right, c.right) >= std::max(e.left, c.left) &&
            std::min(e.bottom, c.bottom) >= std::max(e.top, c.top))
            return true;
    }
    return false;
}

void CStemScanner::ScanColumn(int x, const TShortRect& region, bool apart) {
    // A stroke found by its fall alone is at least half a staff line wide and stands free of other
    // ink on both sides over half a space of its rows: the ragged edge of a blotchy print's blot is
    // none.
    const int least = (m_geometries[1]->lineThickness / 5 + 1) / 2;
    const auto standsFree = [&](const TShortRect& c) {
        int rows = 0;
        for (int y = c.top; y < c.bottom; ++y)
            if (!qvstroke::IsBlack(*m_image, c.left - 1, y) && !qvstroke::IsBlack(*m_image, c.right, y))
                ++rows;
        return 2 * rows >= LineSpacing();
    };
    const auto add = [&](const TShortRect& c) {
        if (!apart || (c.right - c.left >= least && standsFree(c) && !OverlapsCandidate(c))) AddCandidate(c);
    };
    int y = region.top;
    while (y < region.bottom) {
        int16_t s = 0, e = 0;
        const int white = FindStroke(x, y, s, e);
        if (s == e) ++e;
        if (white) {
            y = std::max(y + 1, int(e));
            continue;
        }
        TShortRect candidate{int16_t(x), s, int16_t(x), e};
        TShortRect copy = candidate;
        const TShortRect* tested = &candidate;
        if (GrowStroke(candidate)) {
            if (MeasureWidth(candidate)) {
                if (BelongsToStave(candidate) && TrimByGuitarItems(candidate) && TrimByClefs(candidate))
                    add(candidate);
            } else {
                // A stroke too wide with its gaps bridged may be a narrow one beside other ink.
                const int16_t tolerance = m_gapTolerance;
                m_gapTolerance = 0;
                tested = &copy;
                if (GrowStroke(copy) && MeasureWidth(copy) && BelongsToStave(copy) &&
                    TrimByGuitarItems(copy) && TrimByClefs(copy))
                    add(copy);
                m_gapTolerance = tolerance;
            }
        }
        // Always onward, even when the retried stroke ended above the row searched.
        y = std::max(y + 1, tested->bottom + 2);
    }
}

bool CStemScanner::HidesRiseBefore(int b) const {
    const int n = m_profileLength;
    if (m_profile == nullptr || b < 1 || b + 1 >= n) return false;
    const int16_t* p = m_profile;
    if (p[b] <= p[b + 1] + m_heightThreshold) return false;
    // Every column within a stroke's width before it holds nearly as much ink elsewhere in its rows
    // (a title's letter above a stem): no rise into the stroke, only its fall after it.
    for (int k = std::max(0, b - m_maxWidth + 1); k < b; ++k)
        if (2 * (p[b] - p[k]) >= m_heightThreshold) return false;
    return true;
}

int CStemScanner::EdgeAt(int b) const {
    const int n = m_profileLength;
    if (m_profile == nullptr || b < 0 || b >= n) return 0;
    const int16_t* p = m_profile;
    if (b <= m_window && p[b] > m_heightThreshold) return 1;
    // Columns past the region's profile are not there to rise.
    for (int i = 1; i <= m_window && b + i < n; ++i)
        if (p[b] < p[b + i] - m_heightThreshold) return i;
    // A stem that steps a column sideways within its height (a turned page) rises over two
    // columns, each step too low for the threshold: the column two on holds all of it, and no
    // column beyond holds more (a rise going on is the near side of a wider stroke). Its own step
    // is at least half the threshold: a curve's side rises mostly in its first column and tails
    // off in the next.
    const int next = b + m_window, far = next + 1;
    if (far < n && p[b] < p[next] && p[next] < p[far] && p[b] < p[far] - m_heightThreshold &&
        p[next] >= p[far] - m_heightThreshold && 2 * (p[far] - p[next]) >= m_heightThreshold &&
        (far + 1 >= n || p[far + 1] <= p[far]))
        return m_window + 1;
    return 0;
}

int CStemScanner::FindStroke(int x, int y, int16_t& start, int16_t& end) const {
    if (x < 0 || x >= m_image->Geometry().width) {  // no column there: nothing to join
        start = end = int16_t(y);
        return 1;
    }
    int16_t a = int16_t(y), b = 0;
    const int white = m_image->GetColumnRunAt(x, a, b);
    if (white && b - a > m_gapTolerance) {
        start = a;
        end = b;
        return 1;
    }
    // Upward across short gaps to a long one or to the top of the column.
    int top = a;
    for (;;) {
        int16_t s = int16_t(top - 1), e = 0;
        const int w = m_image->GetColumnRunAt(x, s, e);
        if (s == e) {  // the page's top edge: the stretch keeps 2 rows off it
            top = s + 2;
            break;
        }
        if (w && e - s > m_gapTolerance) break;
        top = s;
    }
    int bottom = b;
    for (;;) {
        int16_t s = int16_t(bottom), e = 0;
        const int w = m_image->GetColumnRunAt(x, s, e);
        if (s == e) {
            bottom = s - 2;
            break;
        }
        if (w && e - s > m_gapTolerance) break;
        bottom = e;
    }
    start = int16_t(top);
    end = int16_t(std::max(bottom, top));
    return 0;
}

bool CStemScanner::GrowStroke(TShortRect& candidate) const {
    const int x = candidate.left;
    int16_t s = 0, e = 0;
    FindStroke(x, candidate.top, s, e);
    for (int i = 0; i <= m_growSpan; ++i) {
        int16_t s2 = 0, e2 = 0;
        if (FindStroke(x + i, (s + e) / 2, s2, e2) == 0) {
            s = std::min(s, s2);
            e = std::max(e, e2);
        }
    }
    candidate.top = s;
    candidate.bottom = e;
    return e - s > LineSpacing();
}

bool CStemScanner::MeasureWidth(TShortRect& candidate) const {
    candidate.right = m_regions[1].right;
    const TShortRect box = m_image->ClipShortRectToImage(candidate);
    if (IsShortRectEmpty(box) || m_widthProfile == nullptr || m_image->ColumnList() == nullptr) return false;
    candidate = box;
    const int width = candidate.right - candidate.left;
    // The profile of the box up to the first fall: columns are counted only as far as they are read.
    int16_t* p = m_widthProfile;
    int counted = 0;
    const auto count = [&](int upTo) {
        for (; counted <= upTo; ++counted)
            p[counted] = int16_t(CRleImage::CountBlackInRange(
                box.top, box.bottom, m_image->GetColumnRecord(box.left + counted, m_image->ColumnList())));
    };
    bool fell = false;
    for (int d = 0; d < width - m_window && !fell; ++d) {
        count(d + m_window);
        for (int i = 1; i <= m_window; ++i)
            if (p[d] >= p[d + i] + m_heightThreshold) {
                candidate.right = int16_t(candidate.left + d + i);
                fell = true;
                break;
            }
    }
    // Left while the column beside it is black over the whole height.
    while (candidate.left > 0) {
        int16_t s = candidate.top, e = 0;
        if (m_image->GetColumnRunAt(candidate.left - 1, s, e) != 0 || s > candidate.top || e < candidate.bottom) break;
        --candidate.left;
    }
    return candidate.right > candidate.left && candidate.right - candidate.left < m_maxWidth;
}

bool CStemScanner::BelongsToStave(const TShortRect& c) const {
    if (m_geometries[1] == nullptr) return false;
    const int x = (c.left + c.right) / 2;
    const int y0 = c.top, y1 = c.bottom;
    int top = 0, bottom = 0;
    LinesAt(*m_geometries[1], x, top, bottom);
    int f = 0;
    if (y1 < top) {
        f = top - y1;
    } else if (y1 > bottom) {
        f = y0 >= top ? y0 - bottom : std::min(top - y0, y1 - bottom);
    } else {
        if (y0 >= top) return true;
        f = top - y1;
    }
    int up = 1000, down = 1000;
    if (m_geometries[0] != nullptr) {
        int ta = 0, ba = 0;
        LinesAt(*m_geometries[0], x, ta, ba);
        up = y0 > ta ? y0 - ba : ta - y0;
    }
    if (m_geometries[2] != nullptr) {
        int tb = 0, bb = 0;
        LinesAt(*m_geometries[2], x, tb, bb);
        down = y1 < bb ? tb - y1 : y1 - bb;
    }
    return f <= std::min(up, down);
}

bool CStemScanner::TrimByClefs(TShortRect& candidate) const { return TrimByItems(m_clefs, candidate); }

bool CStemScanner::TrimByGuitarItems(TShortRect& candidate) const { return TrimByItems(m_guitar, candidate); }

bool CStemScanner::TrimByItems(const CLocMgr* manager, TShortRect& c) const {
    const int count = manager != nullptr ? manager->GetCount() : 0;
    for (int i = 0; i <= count; ++i) {
        int32_t r[4] = {};
        if (i < count) {
            std::copy(manager->GetItem(i).rect, manager->GetItem(i).rect + 4, r);
        } else {
            // Last, a dynamics or pedal mark that the stroke may belong to.
            int32_t mark[4] = {c.left, c.top, c.right, c.bottom};
            if (m_context == nullptr || !m_context->FindDynamicsOrPedal(mark)) break;
            std::copy(mark, mark + 4, r);
        }
        const int left = r[0], top = r[1], right = r[2], bottom = r[3];
        if (c.bottom <= bottom && c.top >= top && c.left >= left && c.right <= right) return false;
        const bool x0In = c.left >= left && c.left <= right;
        const bool x1In = c.right >= left && c.right <= right;
        if (!x0In && !x1In) continue;
        if (c.bottom >= top && c.bottom <= bottom) {
            c.bottom = int16_t(top);
            break;
        }
        if (c.top >= top && c.top <= bottom) {
            c.top = int16_t(bottom);
            break;
        }
        if (c.bottom < top || c.top > bottom) continue;
        // Across the item: the longer part stays.
        if (top - c.top <= c.bottom - bottom) c.top = int16_t(bottom);
        else c.bottom = int16_t(top);
        break;
    }
    return c.bottom - c.top > LineSpacing();
}

int CStemScanner::AddCandidate(const TShortRect& candidate) {
    const int count = m_list[0];
    if (count >= kMaxCandidates) return 0;
    if (count == 0) {
        InsertAt(0, candidate);
        return 1;
    }
    for (int k = count - 1; k >= 0; --k) {
        if (MergeCandidate(k, candidate)) return 1;
        if (Greater(Candidate(k), candidate)) {
            InsertAt(k + 1, candidate);
            return 1;
        }
    }
    InsertAt(0, candidate);
    return 1;
}

bool CStemScanner::MergeCandidate(int entry, const TShortRect& c) {
    const TShortRect e = Candidate(entry);
    if (std::min(e.right, c.right) < std::max(e.left, c.left)) return false;
    if (std::min(e.bottom, c.bottom) < std::max(e.top, c.top)) return false;
    const double h = std::max(e.bottom - e.top, c.bottom - c.top);
    if (h > 0 && std::abs(e.bottom - c.bottom) / h < 0.2 && std::abs(e.top - c.top) / h < 0.2) {
        const TShortRect merged{std::min(e.left, c.left), std::min(e.top, c.top), std::max(e.right, c.right),
                                std::max(e.bottom, c.bottom)};
        if (merged.left >= e.left) {
            SetCandidate(entry, merged);
            return true;
        }
        // A smaller left edge moves the entry on to keep the order.
        RemoveAt(entry);
        int j = entry;
        while (j < m_list[0] && !Greater(merged, Candidate(j))) ++j;
        InsertAt(j, merged);
        return true;
    }
    if (std::abs(e.left - c.left) < 2 && std::abs(e.right - c.right) < 2) {
        TShortRect joined = e;
        joined.top = std::min(e.top, c.top);
        joined.bottom = std::max(e.bottom, c.bottom);
        SetCandidate(entry, joined);
        return true;
    }
    return false;
}

void CStemScanner::RemoveContained() {
    for (int k = 0; k + 1 < m_list[0]; ++k) {
        const TShortRect a = Candidate(k), b = Candidate(k + 1);
        if (Within(a, b)) RemoveAt(k);
        else if (Within(b, a)) RemoveAt(k + 1);
    }
}
