/*
 * Detects an octave figure near a stave by looking for a stacked pair of enclosed white regions in
 * the clef's columns. The constructor takes the line positions and spacing from the stave's first
 * sample, and every distance in the search scales with that spacing. Find tries a window below the
 * stave, then one above, and passes each to Holes, which turns run-length rows into a cell grid
 * and flood-fills its white parts. The resulting boxes are filtered by size, sorted by nearness to
 * the stave and tested as neighbouring pairs.
 */
#include "recognition/signatures/OctaveClefMark.h"

#include <algorithm>

#include "recognition/staves/StaveTable.h"

COctaveClefMark::COctaveClefMark(const CRleImage& image, const TStaveRecord& stave) : m_image(image) {
    const TStaffLineSample& s = stave.samples[0];
    // Clamping keeps the index n - 1 between 0 and 11 whatever the line count says.
    const int n = std::clamp(s.lineCount, 1, 12);
    m_top = s.y[0];
    m_bottom = s.y[n - 1];
    // Lines at 100 and 180 with n = 5 give 80 / 4 = 20; a single line has no gap to measure, so
    // the stave's own spacing stands in.
    m_space = n > 1 ? (m_bottom - m_top) / (n - 1) : stave.spacing;
}

int COctaveClefMark::ClefKind(int clefClass, int shift) {
    if (clefClass == 1 && shift != 0) return shift < 0 ? 7 : 6;
    if (clefClass == 2 && shift != 0) return shift < 0 ? 9 : 8;
    return clefClass;
}

bool COctaveClefMark::Black(int x, int y) const {
    int16_t start = int16_t(x), end = 0;
    return m_image.GetRowRunAt(start, end, y) == 0;
}

std::vector<TShortRect> COctaveClefMark::Holes(const TShortRect& window) const {
    std::vector<TShortRect> holes;
    const int w = window.right - window.left, h = window.bottom - window.top;
    // Without an interior cell nothing can be enclosed; this also stops negative sizes before they
    // reach the size_t product.
    if (w <= 2 || h <= 2) return holes;
    // 0 white, 1 black, 2 seen.
    std::vector<uint8_t> cells(size_t(w) * size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w;) {
            int16_t start = int16_t(window.left + x), end = 0;
            const int colour = m_image.GetRowRunAt(start, end, window.top + y);
            const int stop = std::min<int>(end - window.left, w);
            for (int k = x; k < stop; ++k) cells[size_t(y) * size_t(w) + size_t(k)] = colour == 0 ? 1 : 0;
            // Advancing by at least one column ends the loop even if a run reports no progress.
            x = std::max(stop, x + 1);
        }
    // A print's outline broken by a pixel still closes its hole.
    std::vector<uint8_t> closed = cells;
    // Reads cells but writes closed, so a filled pixel can't cause its neighbours to be filled in
    // turn.
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 1; x + 1 < w; ++x) {
            const size_t c = size_t(y) * size_t(w) + size_t(x);
            if (cells[c] == 0 && ((cells[c - 1] && cells[c + 1]) || (cells[c - size_t(w)] && cells[c + size_t(w)])))
                closed[c] = 1;
        }
    cells.swap(closed);
    std::vector<int> stack;
    for (int i = 0; i < w * h; ++i) {
        if (cells[size_t(i)] != 0) continue;
        // Starts inverted, so the first cell visited sets all four sides.
        TShortRect box{int16_t(w), int16_t(h), 0, 0};
        bool open = false;
        stack.assign(1, i);
        cells[size_t(i)] = 2;
        while (!stack.empty()) {
            const int c = stack.back();
            stack.pop_back();
            const int x = c % w, y = c / w;
            // A region touching the window's edge may continue outside it, so it isn't a hole. The
            // fill still runs on, marking its cells as seen.
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1) open = true;
            box.left = int16_t(std::min<int>(box.left, x));
            box.top = int16_t(std::min<int>(box.top, y));
            box.right = int16_t(std::max<int>(box.right, x + 1));
            box.bottom = int16_t(std::max<int>(box.bottom, y + 1));
            for (const int n : {c - 1, c + 1, c - w, c + w}) {
                // The x tests stop a step left or right from wrapping into the adjacent row.
                if (n < 0 || n >= w * h || (n == c - 1 && x == 0) || (n == c + 1 && x == w - 1)) continue;
                if (cells[size_t(n)] == 0) {
                    cells[size_t(n)] = 2;
                    stack.push_back(n);
                }
            }
        }
        if (!open)
            holes.push_back(TShortRect{int16_t(window.left + box.left), int16_t(window.top + box.top),
                                       int16_t(window.left + box.right), int16_t(window.top + box.bottom)});
    }
    return holes;
}

TOctaveClefMark COctaveClefMark::Find(const TShortRect& clef) const {
    TOctaveClefMark mark;
    const int S = m_space;
    if (S <= 0 || clef.right <= clef.left) return mark;
    const int width = m_image.Geometry().width, height = m_image.Geometry().height;
    const int left = std::max(0, int(clef.left)), right = std::min(width, int(clef.right));
    const auto search = [&](int top, int bottom, bool below) {
        TShortRect window{int16_t(left), int16_t(std::max(0, top)), int16_t(right), int16_t(std::min(height, bottom))};
        std::vector<TShortRect> holes = Holes(window);
        // Holes of a figure's size only (no pinholes, no clef loops).
        std::erase_if(holes, [&](const TShortRect& r) {
            const int hw = r.right - r.left, hh = r.bottom - r.top;
            // With S = 20, sides of 2 to 12 pixels pass.
            return hw < 2 || hh < 2 || 5 * hw > 3 * S || 5 * hh > 3 * S;
        });
        // The pair nearest the stave: one hole over the other, both within about a space.
        std::sort(holes.begin(), holes.end(), [&](const TShortRect& a, const TShortRect& b) {
            return below ? a.top < b.top : a.bottom > b.bottom;
        });
        for (size_t i = 0; i + 1 < holes.size(); ++i) {
            const TShortRect& near = holes[i];
            const TShortRect& far = holes[i + 1];
            const TShortRect& upper = below ? near : far;
            const TShortRect& lower = below ? far : near;
            const bool stacked = upper.bottom <= lower.top && lower.top - upper.bottom <= S / 3 &&
                                 std::max(upper.left, lower.left) < std::min(upper.right, lower.right);
            // With S = 20 the two holes may span at most 26 rows together.
            if (!stacked || 10 * (lower.bottom - upper.top) > 13 * S) continue;
            const int reach = below ? near.top - m_bottom : m_top - near.bottom;
            // The holes are sorted outward from the stave, so once one pair is too far, later ones
            // are too. With S = 20 the limit is 50 rows below and 70 above.
            if (2 * reach > (below ? 5 : 7) * S) return false;
            const int stroke = std::max(1, S / 5);
            mark.box = TShortRect{int16_t(std::min(upper.left, lower.left) - stroke), int16_t(upper.top - stroke),
                                  int16_t(std::max(upper.right, lower.right) + stroke), int16_t(lower.bottom + stroke)};
            return true;
        }
        return false;
    };
    // The figure below wins if both exist; when neither search succeeds, the shift stays 0 and the
    // box empty.
    if (search(m_bottom + S / 2, m_bottom + 4 * S, true)) mark.shift = -1;
    else if (search(m_top - 9 * S / 2, m_top - S / 2, false)) mark.shift = 1;
    return mark;
}
