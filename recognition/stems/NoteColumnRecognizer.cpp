#include "recognition/stems/NoteColumnRecognizer.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "recognition/locate/StaveParams.h"
#include "recognition/staves/StaveTable.h"
#include "recognition/stems/LocStem.h"

namespace {

// The stave's lines at column x (top line first).
TStaffLineSample LinesAt(const CStaveParams& params, int32_t x) {
    TStaffLineSample sample;
    sample.x = x;
    sample.lineCount = 5;
    InterpolateStaffLines(sample, *params.Stave());
    sample.lineCount = std::clamp(sample.lineCount, 0, 12);
    return sample;
}

int32_t Trunc(double v) { return int32_t(v); }

}  // namespace

int32_t CountLedgerLinesToHead(CLocContext& context, CStaveParams& params, int32_t position, const TRect& head) {
    if ((position >= 128 && position <= 136) || params.Stave() == nullptr) return 0;
    const bool above = position > 136;
    const int32_t d = above ? position - 136 : 128 - position;
    const int32_t most = std::min(d / 2 + 2, 20);
    const double space = params.Stave()->spacing;
    const TStaffLineSample lines = LinesAt(params, (head.left + head.right) / 2);
    if (lines.lineCount < 2) return 0;
    const int32_t left = head.left - Trunc(0.1 * (head.right - head.left));
    const int32_t right = head.right + Trunc(0.1 * (head.right - left));
    int32_t window[4] = {left, 0, right, 0};
    if (above) {
        window[1] = head.top + Trunc(0.3 * space);
        window[3] = Trunc(lines.y[0] - 0.5 * space);
    } else {
        window[1] = Trunc(lines.y[lines.lineCount - 1] + 0.5 * space);
        window[3] = head.bottom - Trunc(0.3 * space);
    }
    params.ClipRectToPage(window);
    CLocStem chord(&context);
    int32_t ys[20] = {};
    int32_t count = 0, topCode = 0;
    TRect seen;
    return chord.FindLedgerLines(window, lines, ys, count, topCode, seen, most, TRect{}, params);
}

CNoteColumnRecognizer::CNoteColumnRecognizer(const CRleImage& image, CLocContext& context)
    : m_image(image), m_context(context) {}

bool CNoteColumnRecognizer::IsBlack(int32_t x, int32_t y) const {
    int32_t a = 0, b = 0;
    return RowRun(x, y, a, b) == 0;
}

int CNoteColumnRecognizer::RowRun(int32_t x, int32_t y, int32_t& start, int32_t& end) const {
    int16_t s = int16_t(x), e = 0;
    const int colour = m_image.GetRowRunAt(s, e, y);
    start = s;
    end = e;
    return colour;
}

int CNoteColumnRecognizer::ColumnRun(int32_t x, int32_t y, int32_t& start, int32_t& end) const {
    int16_t s = int16_t(y), e = 0;
    const int colour = m_image.GetColumnRunAt(x, s, e);
    start = s;
    end = e;
    return colour;
}

int32_t CNoteColumnRecognizer::ColumnRunLength(int32_t x, int32_t y, int32_t top, int32_t bottom) const {
    int32_t a = 0, b = 0;
    if (ColumnRun(x, y, a, b) != 0) return 0;
    return std::max(0, std::min(b, bottom) - std::max(a, top));
}

bool CNoteColumnRecognizer::Recognize(const TRect& blob, int32_t stave, CStaveParams& params) {
    m_count = 0;
    m_found = 0;
    m_windows = 0;
    if (stave < 0 || stave > 35 || params.Stave() == nullptr) return false;
    m_stave = stave;
    m_params = &params;
    m_space = params.Stave()->spacing;
    if (m_space <= 0 || blob.IsEmpty()) return false;
    m_windows = Trunc((blob.bottom - blob.top) / (0.9 * m_space));
    if (m_windows <= 0) return false;
    int32_t top = blob.top;
    for (; top < blob.bottom; ++top) {
        int32_t a = 0, b = 0;
        const int colour = RowRun(blob.left, top, a, b);
        if (colour == 0 || b < blob.right) break;
    }
    const int32_t height = (blob.bottom - top) / m_windows;
    if (height <= 0) return false;
    int32_t lineTried = -1;
    for (int32_t i = 0; i < m_windows; ++i) {
        const TRect window{blob.left, top + i * height, blob.right, top + (i + 1) * height};
        if (TestWindow(window)) {
            SearchNeighbours(m_window.rect);
            continue;
        }
        if (blob.right - blob.left <= 2) continue;
        // Once more from just right of the window's thinnest column: a stroke standing before the
        // head. The window's own rows and columns: fitted, it may have lost the gap.
        int32_t best = -1, least = 0;
        for (int32_t x = window.left; x < window.right; ++x) {
            int32_t n = 0;
            for (int32_t y = window.top; y < window.bottom; ++y) n += IsBlack(x, y) ? 1 : 0;
            if (best < 0 || n < least) best = x, least = n;
        }
        if (best >= 0 && best + 1 < window.right) {
            TRect moved = window;
            moved.left = best + 1;
            if (TestWindow(moved)) {
                SearchNeighbours(m_window.rect);
                continue;
            }
        }
        // Wider than any head (the heads of a second side by side): a head's width at either end.
        const int32_t head = m_accepted > 0 ? Trunc(m_meanWidth) : Trunc(1.9 * m_space);
        if (blob.right - blob.left > Trunc(2.51 * m_space) && head > 0) {
            if (TestWindow(TRect{window.left, window.top, window.left + head, window.bottom}) ||
                TestWindow(TRect{window.right - head, window.top, window.right, window.bottom})) {
                SearchNeighbours(m_window.rect);
                continue;
            }
        }
        // A head on a staff line that runs along the window's top or bottom edge: the line splits
        // its hole and each window holds one half. Once more a window as high, centred on the line.
        const TStaffLineSample lines = LinesAt(params, (blob.left + blob.right) / 2);
        const int32_t reach = std::max<int32_t>(2, m_space / 5);
        for (int32_t l = 0; l < lines.lineCount; ++l) {
            const int32_t y = lines.y[l];
            const bool atEdge = std::abs(y - window.top) <= reach || std::abs(y - window.bottom) <= reach;
            if (!atEdge || y == lineTried || y - height / 2 < blob.top || y + height - height / 2 > blob.bottom)
                continue;
            lineTried = y;
            if (TestWindow(TRect{window.left, y - height / 2, window.right, y + height - height / 2})) {
                SearchNeighbours(m_window.rect);
                break;
            }
        }
    }
    return m_count > 0;
}

void CNoteColumnRecognizer::TrimTopBottom(TRect& w) const {
    // The left edge decides first; the right edge only where the left finds no such row.
    const auto lastOutsideAt = [&](int32_t from, int32_t step, int32_t rows, bool useLeft) {
        int32_t last = -1;
        const int32_t half = (w.right - w.left) / 2;
        for (int32_t k = 0; k < rows; ++k) {
            int32_t a = 0, b = 0;
            const int32_t y = from + step * k;
            const bool hit = useLeft ? RowRun(w.left, y, a, b) == 1 && b > w.left + half
                                     : RowRun(w.right - 1, y, a, b) == 1 && a < w.right - 1 - half;
            if (hit) last = k;
        }
        return last;
    };
    int32_t rows = (w.bottom - w.top) / 2;
    int32_t k = lastOutsideAt(w.top, 1, rows, true);
    if (k < 0) k = lastOutsideAt(w.top, 1, rows, false);
    if (k >= 0) w.top += k + 1;
    rows = (w.bottom - w.top) / 2;
    k = lastOutsideAt(w.bottom - 1, -1, rows, true);
    if (k < 0) k = lastOutsideAt(w.bottom - 1, -1, rows, false);
    if (k >= 0) w.bottom -= k + 1;
}

void CNoteColumnRecognizer::FitSides(TRect& w) const {
    if (w.IsEmpty()) return;
    const int32_t ym = (w.top + w.bottom) / 2;
    const int32_t rise = std::max(2, Trunc(0.1 * m_space));
    const int32_t thin = int32_t(std::ceil(0.4 * m_space));
    const int32_t width = m_image.Geometry().width;
    const auto run = [&](int32_t x) { return x < 0 || x >= width ? 0 : ColumnRunLength(x, ym, w.top, w.bottom); };
    // (a) out to the left while the outline's columns keep shrinking outward.
    for (int32_t previous = w.right - w.left; w.left > 0;) {
        const int32_t r = run(w.left - 1);
        if (r == 0 || r > previous) break;
        if (r == previous && run(w.left - 2) >= r) break;
        previous = r;
        --w.left;
    }
    // (b) white at the middle row, (c) thinner than a head's side unless the ink rises steeply.
    while (w.left < w.right - 1 && !IsBlack(w.left, ym)) ++w.left;
    while (w.left < w.right - 1 && run(w.left) <= thin) {
        const int32_t r1 = run(w.left + 1), r2 = run(w.left + 2);
        if (r1 > run(w.left) + rise && r2 > r1 + rise) break;
        ++w.left;
    }
    // (d) out to the right likewise; equal short runs are a ledger or staff line's end.
    int32_t previous = w.bottom - w.top, flat = 0;
    while (w.right < width && IsBlack(w.right, ym)) {
        const int32_t r = run(w.right);
        if (r > previous) break;
        if (r == previous && r < m_space / 2) {
            if (++flat > 3) {
                w.right -= 3;
                break;
            }
            if (run(w.right + 1) > r) break;
        } else {
            flat = 0;
        }
        previous = r;
        ++w.right;
    }
    // (e) one more column, then in past white at the middle row.
    if (w.right < width) ++w.right;
    while (w.right - w.left > 2 && !IsBlack(w.right - 1, ym)) --w.right;
    // (f) thin columns at the right go unless the ink rises steeply inward.
    while (w.right - w.left > 2 && run(w.right - 1) < Trunc(0.4 * m_space)) {
        const int32_t r1 = run(w.right - 2), r2 = run(w.right - 3);
        if (r1 > run(w.right - 1) + rise && r2 > r1 + rise) break;
        --w.right;
    }
}

void CNoteColumnRecognizer::ReachHollow(TRect& w) const {
    if ((w.bottom - w.top) / m_space >= 1) return;
    const int32_t height = m_image.Geometry().height;
    int32_t xm = (w.left + w.right) / 2;
    const auto inside = [&](int32_t a, int32_t b) { return a > w.left && b < w.right; };
    // Down through a hollow cut short at the window's bottom row, then through the ink closing it.
    for (int32_t a = 0, b = 0; w.bottom < height && RowRun(xm, w.bottom - 1, a, b) == 1 && inside(a, b);) {
        ++w.bottom;
        xm = (a + b) / 2;
    }
    for (int32_t a = 0, b = 0; w.bottom < height && RowRun(xm, w.bottom, a, b) == 0 && inside(a, b);) {
        ++w.bottom;
        xm = (a + b) / 2;
    }
    if ((w.bottom - w.top) / m_space >= 1) return;
    xm = (w.left + w.right) / 2;
    for (int32_t a = 0, b = 0; w.top > 0 && RowRun(xm, w.top, a, b) == 1 && inside(a, b);) {
        --w.top;
        xm = (a + b) / 2;
    }
}

void CNoteColumnRecognizer::KeepWidestPart(TRect& w) const {
    if (w.right - w.left < 3 || w.bottom - w.top < 3) return;
    // Rows a line crosses from side to side do not join the parts.
    std::vector<bool> line(size_t(w.bottom - w.top), false);
    for (int32_t y = w.top; y < w.bottom; ++y) {
        int32_t a = 0, b = 0;
        line[size_t(y - w.top)] = RowRun(w.left, y, a, b) == 0 && b >= w.right;
    }
    const auto clear = [&](int32_t x) {
        for (int32_t y = w.top; y < w.bottom;) {
            int32_t a = 0, b = 0;
            const int colour = ColumnRun(x, y, a, b);
            const int32_t stop = std::min(b, w.bottom);
            if (colour == 0)
                for (int32_t k = std::max(a, w.top); k < stop; ++k)
                    if (!line[size_t(k - w.top)]) return false;
            y = std::max(stop, y + 1);
        }
        return true;
    };
    std::vector<std::pair<int32_t, int32_t>> parts;
    for (int32_t x = w.left; x < w.right;) {
        while (x < w.right && clear(x)) ++x;
        const int32_t a = x;
        while (x < w.right && !clear(x)) ++x;
        if (x > a) parts.emplace_back(a, x);
    }
    if (parts.size() < 2) return;
    size_t best = 0;
    for (size_t i = 1; i < parts.size(); ++i)
        if (parts[i].second - parts[i].first > parts[best].second - parts[best].first) best = i;
    // Only a head's width beside narrow ink: a hollow head whose rows were trimmed to its widest
    // shows its two sides apart, and stays whole.
    if (10 * (parts[best].second - parts[best].first) < 12 * m_space) return;
    for (size_t i = 0; i < parts.size(); ++i)
        if (i != best && 10 * (parts[i].second - parts[i].first) > 6 * m_space) return;
    w.left = parts[best].first;
    w.right = parts[best].second;
}

void CNoteColumnRecognizer::AdjustWindow(TRect& w) const {
    if (w.right - w.left < Trunc(1.3 * m_space))
        w.right = w.left + (m_accepted > 0 ? Trunc(m_meanWidth) : 2 * m_space);
    w.right = std::min(w.right, int32_t(m_image.Geometry().width));
    TrimTopBottom(w);
    FitSides(w);
    TrimTopBottom(w);
    ReachHollow(w);
    FitSides(w);
    // A dot, or the end of a tie or a sign, apart from the head in the window: the head's part.
    const TRect fitted = w;
    KeepWidestPart(w);
    if (!(w == fitted)) {
        TrimTopBottom(w);
        FitSides(w);
    }
}

bool CNoteColumnRecognizer::MeasureHole(const TRect& w, int32_t from, int32_t to, int32_t& width, int32_t& height,
                                        double& mean, double& irregularity, int outline) const {
    width = height = 0;
    mean = irregularity = 0;
    if (to - from < 1) return true;
    const int32_t xm = (w.left + w.right) / 2;
    const int32_t ym = (from + to) / 2;
    // The rows of the hole: the spans of the outline's columns right of the middle through the
    // middle row, until a column lies inside the span seen.
    int32_t spanTop = 0, spanBottom = -1;
    bool started = false;
    for (int32_t x = xm; x < w.right; ++x) {
        int32_t a = 0, b = 0;
        if (ColumnRun(x, ym, a, b) != 0) {
            if (started) break;
            continue;
        }
        a = std::max(a, from + 1);
        b = std::min(b, to - 1);
        if (started && a > spanTop && b < spanBottom) break;
        spanTop = started ? std::min(spanTop, a) : a;
        spanBottom = started ? std::max(spanBottom, b) : b;
        started = true;
    }
    int32_t rows = 0, sum = 0, thinLeft = 0;
    for (int32_t y = spanTop; y < spanBottom; ++y) {
        int32_t a = 0, b = 0;
        int32_t run = 0;
        if (RowRun(xm, y, a, b) == 1) {
            a = std::max(a, w.left);
            b = std::min(b, w.right);
            run = std::max(0, b - a);
            int32_t c = 0, d = 0;
            if (a > w.left && RowRun(a - 1, y, c, d) == 0 && a - std::max(c, w.left) < 5) ++thinLeft;
        }
        width = std::max(width, run);
        sum += run;
        ++rows;
    }
    mean = rows > 0 ? double(sum) / rows : 0;
    if (thinLeft > 5) width = 0;
    // Height: the white columns of the first white row at the middle column from the middle down.
    int32_t yw = ym;
    while (yw < to && IsBlack(xm, yw)) ++yw;
    if (yw >= to) return true;
    int32_t a = 0, b = 0;
    RowRun(xm, yw, a, b);
    a = std::max(a, w.left);
    b = std::min(b, w.right);
    int32_t columns = 0, raised = 0, previousTop = 0;
    for (int32_t x = a; x < b; ++x) {
        int32_t c = 0, d = 0;
        if (ColumnRun(x, yw, c, d) != 1) continue;
        c = std::max(c, from);
        d = std::min(d, to);
        height = std::max(height, d - c);
        if (columns > 0 && c < previousTop) ++raised;
        previousTop = c;
        ++columns;
    }
    irregularity = columns > 0 ? double(raised) / columns : 0;
    // An open hole: white through the middle column in the second or the last row, where the
    // outline closes the hole.
    for (const auto& [y, edge] : {std::pair{from + 1, 1}, std::pair{to - 1, 2}}) {
        int32_t c = 0, d = 0;
        if ((outline & edge) != 0 && RowRun(xm, y, c, d) == 1 && c > w.left && d < w.right &&
            d - c > 0.4 * (w.right - w.left))
            return false;
    }
    return true;
}

int32_t CNoteColumnRecognizer::CountCrossings(const TRect& w) const {
    const int32_t h = w.bottom - w.top;
    const double tall = 0.2 * m_space;
    const auto extent = [&](int32_t a, int32_t b, int32_t y) {
        int32_t c = 0, d = 0;
        ColumnRun((a + b) / 2, y, c, d);
        return d - c;
    };
    // A run at most two columns wide one white column from other ink: a blurred outline's ragged
    // edge, no stroke of its own.
    const auto ragged = [&](int32_t a, int32_t b, int32_t y) {
        return b - a <= 2 && ((a - 2 >= w.left && IsBlack(a - 2, y)) || (b + 1 < w.right && IsBlack(b + 1, y)));
    };
    const auto outerRow = [&](int32_t y) {
        int32_t n = 0;
        for (int32_t x = w.left; x < w.right;) {
            int32_t a = 0, b = 0;
            const int colour = RowRun(x, y, a, b);
            b = std::min(b, w.right);
            const int32_t from = std::max(a, w.left);
            if (colour == 0 && (b - from > 2 || (extent(from, b, y) > tall && !ragged(from, b, y)))) ++n;
            x = std::max(b, x + 1);
        }
        return n;
    };
    int32_t count = outerRow(w.top + h / 4);
    if (count <= 2) {
        const int32_t y = (w.top + w.bottom) / 2;
        const int32_t xm = (w.left + w.right) / 2;
        int32_t n = 0;
        for (int32_t x = w.left; x < w.right;) {
            int32_t a = 0, b = 0;
            const int colour = RowRun(x, y, a, b);
            a = std::max(a, w.left);
            b = std::min(b, w.right);
            x = std::max(b, x + 1);
            if (colour != 0 || b - a < 3) continue;
            if (m_window.lineThrough && extent(a, b, y) <= tall) continue;
            // A stroke standing in the middle of the head, not one of its sides.
            const int32_t centre = (a + b) / 2;
            if (std::abs(centre - xm) < std::min(centre - w.left, w.right - centre)) n = 9;
            else ++n;
        }
        count = std::max(count, n);
        if (count <= 2) count = std::max(count, outerRow(w.top + 3 * h / 4));
    }
    return count;
}

int32_t CNoteColumnRecognizer::PositionOf(const TRect& w) const {
    const int32_t cx = (w.left + w.right) / 2, cy = (w.top + w.bottom) / 2;
    const TStaffLineSample lines = LinesAt(*m_params, cx);
    if (lines.lineCount < 2) return 0;
    const int32_t topY = lines.y[0], bottomY = lines.y[lines.lineCount - 1];
    // Half the lines' own distance here: the stave's spacing may be a row more, which puts a head
    // two ledger lines out a whole space low.
    const double half = bottomY > topY ? (bottomY - topY) / (2.0 * (lines.lineCount - 1)) : m_space / 2.0;
    const double l = (bottomY - cy) / half;
    int32_t v = int32_t(l);
    if (l - v > 0.5) ++v;
    const bool onLine = v % 2 == 0;
    if (onLine == m_window.lineThrough) return 128 + v;
    if (cy >= topY - half && cy <= bottomY + half) {
        // The nearest line with a line through the head, else the space holding its centre.
        const int32_t near = int32_t(std::lround(l));
        if (m_window.lineThrough) return 128 + (near % 2 == 0 ? near : (l > near ? near + 1 : near - 1));
        const int32_t below = int32_t(std::floor(l));
        return 128 + (below % 2 != 0 ? below : below + 1);
    }
    return 128 + v - 1;
}

// A window is a head when each step below passes: its ink, a staff or ledger line through it, its
// hole, its place on the stave, its proportions, the moments of its ink and the ledger lines that
// lead to it; m_window keeps what the steps measured.
bool CNoteColumnRecognizer::TestWindow(TRect w) {
    m_window = TNoteColumnWindow{};
    if (!PlaceWindow(w) || !InkInEveryInnerRow(w)) return false;
    FindLineThrough(w);
    if (!MeasureWindowHole(w) || !PlaceOnStave(w) || !FitsStaffSpace(w) || !HasHeadMoments(w) ||
        !LedgerLinesLeadToHead(w))
        return false;
    Store(w, m_window.position);
    return true;
}

bool CNoteColumnRecognizer::PlaceWindow(TRect& w) {
    const TRect page{0, 0, m_image.Geometry().width, m_image.Geometry().height};
    w.left = std::max(w.left, page.left);
    w.top = std::max(w.top, page.top);
    w.right = std::min(w.right, page.right);
    w.bottom = std::min(w.bottom, page.bottom);
    if (w.IsEmpty()) return false;
    AdjustWindow(w);
    m_window.rect = w;
    const double S = m_space;
    return !(w.IsEmpty() || w.bottom - w.top <= 0.5 * S || w.right - w.left <= 0.5 * S);
}

bool CNoteColumnRecognizer::InkInEveryInnerRow(const TRect& w) const {
    for (int32_t y = w.top + 1; y < w.bottom - 1; ++y) {
        bool ink = false;
        for (int32_t x = w.left; x < w.right && !ink;) {
            int32_t a = 0, b = 0;
            ink = RowRun(x, y, a, b) == 0;
            x = std::max(b, x + 1);
        }
        if (!ink) return false;
    }
    return true;
}

bool CNoteColumnRecognizer::FullRow(const TRect& w, int32_t y) const {
    int32_t a = 0, b = 0;
    return RowRun(w.left, y, a, b) == 0 && b >= w.right;
}

void CNoteColumnRecognizer::FindLineThrough(const TRect& w) {
    const int32_t height = w.bottom - w.top;
    const int32_t ym = (w.top + w.bottom) / 2;
    for (int32_t k = 0; k <= height / 4 && !m_window.lineThrough; ++k)
        for (int32_t y : {ym - k, ym + k})
            if (!m_window.lineThrough && y >= w.top && y < w.bottom && FullRow(w, y)) {
                int32_t a = y, b = y;
                while (a > w.top && FullRow(w, a - 1)) --a;
                while (b + 1 < w.bottom && FullRow(w, b + 1)) ++b;
                m_window.lineThrough = true;
                m_window.lineY = (a + b) / 2;
            }
    if (m_window.lineThrough &&
        std::abs(m_window.lineY - ym) > std::min(m_window.lineY - w.top, w.bottom - 1 - m_window.lineY))
        m_window.lineThrough = false;
}

bool CNoteColumnRecognizer::MeasureWindowHole(const TRect& w) {
    if (!m_window.lineThrough)
        return MeasureHole(w, w.top, w.bottom, m_window.holeWidth, m_window.holeHeight,
                           m_window.meanHoleWidth, m_window.irregularity);
    const double S = m_space;
    int32_t a = m_window.lineY, b = m_window.lineY;
    while (a > w.top && FullRow(w, a - 1)) --a;
    while (b + 1 < w.bottom && FullRow(w, b + 1)) ++b;
    int32_t wUp = 0, hUp = 0, wDown = 0, hDown = 0;
    double mUp = 0, mDown = 0, iUp = 0, iDown = 0;
    if (!MeasureHole(w, w.top, a, wUp, hUp, mUp, iUp, 1) ||
        !MeasureHole(w, b + 1, w.bottom, wDown, hDown, mDown, iDown, 2))
        return false;
    if (hUp == 0 || hDown == 0 || hUp > 0.8 * S || hDown > 0.8 * S) return false;
    m_window.holeHeight = hUp + hDown + (b - a + 1);
    m_window.holeWidth = std::max(wUp, wDown);
    m_window.meanHoleWidth = std::max(mUp, mDown);
    m_window.irregularity = std::max(hUp < 0.3 * S ? 0 : iUp, hDown < 0.3 * S ? 0 : iDown);
    return true;
}

bool CNoteColumnRecognizer::PlaceOnStave(const TRect& w) {
    m_window.position = PositionOf(w);
    if (m_window.position < 117 || m_window.position > 145) return false;
    for (int32_t i = 0; i < m_count; ++i)
        if (m_heads[i].position == m_window.position) return false;
    m_window.crossings = CountCrossings(w);
    return m_window.crossings < 3;
}

bool CNoteColumnRecognizer::FitsStaffSpace(const TRect& w) const {
    const double S = m_space;
    const int32_t width = w.right - w.left, height = w.bottom - w.top;
    const auto within = [&](double v, double lo, double hi) { return v > lo * S && v < hi * S; };
    if (!within(m_window.holeHeight, 0.49, 1.01) || !within(m_window.holeWidth, 0.24, 0.91)) return false;
    if (!within(width, m_window.lineThrough ? 1.29 : 1.32, 2.51) || !within(height, 0.49, 1.51)) return false;
    if (m_window.irregularity >= 0.4) return false;
    return m_window.lineThrough || m_window.meanHoleWidth > 3;
}

// Moments of the ink about the window's centre, in half diagonals.
bool CNoteColumnRecognizer::HasHeadMoments(const TRect& w) {
    const int32_t width = w.right - w.left, height = w.bottom - w.top;
    {
        const double r = std::sqrt(double(width) * width + double(height) * height) / 2;
        double n = 0, m10 = 0, m01 = 0, m20 = 0, m02 = 0, m11 = 0;
        for (int32_t x = w.left; x < w.right; ++x)
            for (int32_t y = w.top; y < w.bottom;) {
                int32_t a = 0, b = 0;
                const int colour = ColumnRun(x, y, a, b);
                b = std::min(b, w.bottom);
                if (colour == 0)
                    for (int32_t k = std::max(a, w.top); k < b; ++k) {
                        const double dx = (x - w.left - width / 2) / r, dy = (k - w.top - height / 2) / r;
                        n += 1;
                        m10 += dx, m01 += dy, m20 += dx * dx, m02 += dy * dy, m11 += dx * dy;
                    }
                y = std::max(b, y + 1);
            }
        if (n == 0) return false;
        m10 /= n, m01 /= n, m20 /= n, m02 /= n, m11 /= n;
        const double mu20 = m20 - m10 * m10, mu02 = m02 - m01 * m01, mu11 = m11 - m10 * m01;
        m_window.phi1 = mu20 + mu02;
        m_window.rootPhi2 = std::sqrt((mu20 - mu02) * (mu20 - mu02) + 4 * mu11 * mu11);
    }
    const double phi1 = m_window.phi1, c = m_window.rootPhi2;
    // The bounds of C are those of an oval as wide as engravers draw a whole note (1.9 spaces):
    // a window holding a staff line's rows at an edge, or a line through the head, elongates it.
    if (!m_window.lineThrough) return phi1 > 0.31 && phi1 < 0.422 && c > 0.02 && c < 0.25;
    if (!(phi1 > 0.24 && phi1 < 0.37)) return false;
    return c > 0.06 && c < 0.235;
}

// Ledger lines between a head outside the stave and the stave.
bool CNoteColumnRecognizer::LedgerLinesLeadToHead(const TRect& w) {
    const int32_t p = m_window.position;
    if (p < 127 || p > 137) {
        m_window.ledgersExpected = p < 127 ? (128 - p) / 2 : (p - 136) / 2;
        m_window.ledgersFound = CountLedgerLinesToHead(m_context, *m_params, p, w);
        // A head on a ledger line may show the edge of its outline toward the stave, half a space
        // from the line, as one line more.
        const bool edge = p % 2 == 0 && m_window.ledgersFound == m_window.ledgersExpected + 1;
        if (m_window.ledgersFound == 0 || (m_window.ledgersFound != m_window.ledgersExpected && !edge)) return false;
    }
    return true;
}

void CNoteColumnRecognizer::Store(const TRect& w, int32_t position) {
    if (m_count < kMaxHeads) m_heads[m_count++] = TNoteColumnHead{w, position};
    ++m_found;
    ++m_accepted;
    const double n = m_accepted;
    m_meanHeight = ((w.bottom - w.top) + (n - 1) * m_meanHeight) / n;
    m_meanWidth = ((w.right - w.left) + (n - 1) * m_meanWidth) / n;
}

void CNoteColumnRecognizer::SearchNeighbours(const TRect& head) {
    const int32_t w = head.right - head.left, e = (head.bottom - head.top) / 2;
    const int32_t m = Trunc(0.7 * w);
    const auto at = [&](int32_t dx, int32_t dy) { return TRect{head.left + dx, head.top + dy, head.right + dx, head.bottom + dy}; };
    const auto either = [&](int32_t full, int32_t part, int32_t dy) { return TestWindow(at(full, dy)) || TestWindow(at(part, dy)); };
    either(-w, -m, e);
    either(w, m, e);
    if (!either(w, m, -e)) return;
    either(-w, -m, -e);
}
