#include "recognition/signatures/OctaveClefMark.h"

#include <algorithm>
#include <cstdlib>

#include "recognition/staves/StaveTable.h"

COctaveClefMark::COctaveClefMark(const CRleImage& image, const TStaveRecord& stave) : m_image(image) {
    const TStaffLineSample& s = stave.samples[0];
    const int n = std::clamp(s.lineCount, 1, 12);
    m_top = s.y[0];
    m_bottom = s.y[n - 1];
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

// The first figure met going from row `from` by `step` up to `limit`, after the clef's own ink
// ends in a white row: its box over `columns`.
bool COctaveClefMark::FigureAt(const TShortRect& columns, int from, int step, int limit, TShortRect& box) const {
    const int height = m_image.Geometry().height;
    const auto inkInRow = [&](int y) {
        for (int x = columns.left; x < columns.right; ++x)
            if (Black(x, y)) return true;
        return false;
    };
    int y = from;
    const auto inside = [&](int r) { return r >= 0 && r < height && (step > 0 ? r <= limit : r >= limit); };
    while (inside(y) && inkInRow(y)) y += step;  // the clef's tail or top
    const int gapStart = y;
    while (inside(y) && !inkInRow(y)) y += step;  // the gap, closer than half a space
    if (!inside(y) || std::abs(y - gapStart) > m_space / 2) return false;
    const int first = y;
    while (inside(y) && inkInRow(y)) y += step;
    const int last = y - step;
    box.top = int16_t(std::min(first, last));
    box.bottom = int16_t(std::max(first, last) + 1);
    int left = columns.right, right = columns.left;
    for (int r = box.top; r < box.bottom; ++r)
        for (int x = columns.left; x < columns.right; ++x)
            if (Black(x, r)) left = std::min(left, x), right = std::max(right, x + 1);
    box.left = int16_t(left);
    box.right = int16_t(right);
    return right > left;
}

bool COctaveClefMark::IsEight(const TShortRect& box) const {
    const int h = box.bottom - box.top, w = box.right - box.left;
    if (m_space <= 0 || 10 * h < 5 * m_space || 10 * h > 14 * m_space || 10 * w < 3 * m_space || w > m_space ||
        w >= h)
        return false;
    // Down the middle columns: ink, a hole, the waist, a hole, ink.
    const int middle = (box.left + box.right) / 2;
    for (int x : {middle - 1, middle, middle + 1}) {
        int runs = 0;
        bool previous = false;
        for (int y = box.top; y < box.bottom; ++y) {
            const bool b = Black(x, y);
            if (b && !previous) ++runs;
            previous = b;
        }
        if (runs == 3) return true;
    }
    return false;
}

TOctaveClefMark COctaveClefMark::Find(const TShortRect& clef) const {
    TOctaveClefMark mark;
    if (m_space <= 0 || clef.right <= clef.left) return mark;
    // The figure stands under (over) the clef's middle, narrower than the clef.
    const int width = m_image.Geometry().width;
    const TShortRect columns{int16_t(std::max(0, int(clef.left))), 0, int16_t(std::min(width, int(clef.right))), 0};
    TShortRect box{};
    const int below = m_bottom + m_space / 2;
    if (FigureAt(columns, below, 1, below + 4 * m_space, box) && IsEight(box)) {
        mark.shift = -1;
        mark.box = box;
        return mark;
    }
    const int above = m_top - m_space / 2;
    if (FigureAt(columns, above, -1, above - 4 * m_space, box) && IsEight(box)) {
        mark.shift = 1;
        mark.box = box;
    }
    return mark;
}
