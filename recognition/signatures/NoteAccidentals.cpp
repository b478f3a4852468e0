// Accidentals in front of the heads of a chord: double sharps, sharps, naturals, flats and double
// flats left of each head, with the conflicts between the heads settled.

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "recognition/signatures/AccidentalFinder.h"

namespace note_accidental {

constexpr int kResult = 0;
constexpr int kFlat = 1;
constexpr int kDoubleSharp = 2;
constexpr int kSecond = 3;
// Passes before a chord whose search limits keep moving is given up.
constexpr int kMaxPasses = 8;

// The stave's first and last line rows at the chord.
void StaveRows(const TStaffLineSample& lines, int& first, int& last) {
    const int n = std::clamp(lines.lineCount, 1, 12);
    first = lines.y[0];
    last = lines.y[n - 1];
}

// Whether pairs of entries mirrored about the middle of [0, count) differ by at most 1 for a third
// of the entries.
bool Symmetric(const int16_t* p, int count) {
    int alike = 0;
    for (int i = 0; i < count / 2; ++i)
        if (std::abs(p[i] - p[count - 1 - i]) <= 1) alike += 2;
    return count > 0 && 3 * alike >= count;
}

}  // namespace note_accidental

TShortRect CAccidentalFinder::UnionPackedRects(const TShortRect& a, const TShortRect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// The box of a double sharp whose right edge is near column x, centred on row y: the span of inked
// columns around a seed a quarter of H left of x; false when there is none of a double sharp's
// width.
bool CAccidentalFinder::FindDoubleSharpBox(int x, int y, int H, TProfileSpan buf, TShortRect& box) {
    int16_t* p = buf.values;
    int min = 0, max = 0, mean = 0;
    const TShortRect window{int16_t(x - (H >> 1) - 1), int16_t(y - (H >> 3)), int16_t(x), int16_t(y + (H >> 3))};
    if (!SignColumnProfile(window, buf, min, max, mean)) return false;
    const int columns = window.right - window.left;
    const auto inked = [&](int i) { return i >= 0 && i < columns && p[i] > H >> 4; };
    // The seed may fall on the thin crossing of the arms: the nearest inked column then.
    int seed = x - (H >> 2) - window.left;
    for (int k = 1; k <= H >> 4 && !inked(seed); ++k) {
        if (inked(seed - k)) seed -= k;
        else if (inked(seed + k)) seed += k;
    }
    if (seed < 0 || seed >= columns || !inked(seed)) return false;
    // The span of columns above H / 16 around the seed; a white waist of at most H / 32 columns
    // where the two arms cross (engraved double sharps meet in a point) is bridged. A span narrower
    // than a double sharp may be one arm of a font whose arms cross in a short solid centre: then
    // up to H / 8 columns of less ink, none white, are bridged too.
    const int waist = std::max(1, H >> 5);
    const auto bridge = [&](int from, int step, bool light) {
        bool white = false;
        for (int k = 1; k <= (light ? std::max(waist + 1, H >> 3) : waist + 1); ++k) {
            const int i = from + k * step;
            if (inked(i)) return k;
            if (i < 0 || i >= columns) return 0;
            white = white || p[i] == 0;
            if (white && k > waist) return 0;
        }
        return 0;
    };
    const auto span = [&](bool light, int& l, int& r) {
        l = r = seed;
        for (int k = bridge(l, -1, light); k > 0; k = bridge(l, -1, light)) l -= k;
        for (int k = bridge(r, 1, light); k > 0; k = bridge(r, 1, light)) r += k;
    };
    int l = seed, r = seed;
    span(false, l, r);
    if (r - l + 1 < (H >> 3) + (H >> 4)) span(true, l, r);
    const int width = r - l + 1;
    if (width < H >> 3 || width > (H >> 3) + (H >> 2)) return false;
    box = {int16_t(window.left + l), window.top, int16_t(window.left + r + 1), window.bottom};
    return true;
}

// The shape points of a double sharp's box: a solid centre, symmetric profiles, the two diagonals
// alike, and the upper and lower, left and right halves alike; -1 when the box is no double sharp's.
int CAccidentalFinder::ScoreDoubleSharpShape(const TShortRect& box, int y, int H, TProfileSpan buf) {
    int16_t* p = buf.values;
    int min = 0, max = 0, mean = 0;
    const int width = box.right - box.left;
    const int rows = box.bottom - box.top;
    // A solid centre, strokes around it.
    const TShortRect centre{int16_t(box.left + width / 4), int16_t(box.top + rows / 3), int16_t(box.right - width / 4),
                            int16_t(box.bottom - rows / 3)};
    if (!SignColumnProfile(centre, buf, min, max, mean) || 2 * mean < centre.bottom - centre.top) return -1;
    if (!SignColumnProfile(box, buf, min, max, mean) || mean == max || mean == min) return -1;
    int score = 0;
    if (note_accidental::Symmetric(p, width)) score = 2;
    if (!SignRowProfile(box, buf, min, max, mean)) return -1;
    if (note_accidental::Symmetric(p, rows)) score += 2;
    // The two diagonals.
    if (2 * width > buf.capacity) return -1;
    int m1 = 0, m0 = 0, n1 = 0, n0 = 0;
    TProfileSpan first{buf.values, width}, second{buf.values + width, width};
    GetRunsAlongLine({box.left, box.top}, {box.right, box.bottom}, first, m1, m0, 0);
    GetRunsAlongLine({box.left, box.top}, {box.right, box.bottom}, second, n1, n0, 0x8000);
    const int longest = (H >> 3) + (H >> 2);
    if (m1 > longest || n1 > longest) return -1;
    int agree = 0;
    for (int i = 0; i < width; ++i)
        if (std::abs(first.values[i] - second.values[i]) <= 5) ++agree;
    if (agree >= width - (width >> 3) - 1) score += 2;
    // Upper and lower halves alike, left and right halves alike.
    if (2 * std::max(width, rows) <= buf.capacity) {
        const TProfileSpan a{buf.values, std::max(width, rows)}, b{buf.values + std::max(width, rows), std::max(width, rows)};
        int lo = 0, hi = 0, avg = 0;
        SignColumnProfile({box.left, box.top, box.right, int16_t(y)}, a, lo, hi, avg);
        SignColumnProfile({box.left, int16_t(y), box.right, box.bottom}, b, lo, hi, avg);
        int same = 0;
        for (int i = 0; i < width; ++i)
            if (std::abs(a.values[i] - b.values[i]) <= 3) ++same;
        if (same >= width - (width >> 3) - 1) score += 2;
        const int16_t mid = int16_t((box.left + box.right) >> 1);
        SignRowProfile({box.left, box.top, mid, box.bottom}, a, lo, hi, avg);
        SignRowProfile({mid, box.top, box.right, box.bottom}, b, lo, hi, avg);
        same = 0;
        for (int i = 0; i < rows; ++i)
            if (std::abs(a.values[i] - b.values[i]) <= 3) ++same;
        if (same >= rows - (rows >> 3) - 1) score += 2;
    }
    return score;
}

// The points of the white gaps between a double sharp's arms around its centre row y.
int CAccidentalFinder::ScoreDoubleSharpGaps(const TShortRect& box, int y) const {
    const int width = box.right - box.left, rows = box.bottom - box.top;
    int score = 0;
    // White gaps between the arms: across the centre column near the top and the bottom, along the
    // centre rows near the left and the right.
    const int cx = (box.left + box.right) >> 1;
    const auto rowGap = [&](int row) {
        int16_t start = int16_t(cx), end = 0;
        if (row < 0 || row >= m_page.geometry.height || !m_rle.RowList()) return false;
        return m_rle.GetRowRunAt(start, end, row) != 0 && end - start < width - width / 4;
    };
    const auto columnGap = [&](int column) {
        for (int row = y - 3; row <= y + 3; ++row) {
            int16_t start = int16_t(row), end = 0;
            if (column < 0 || column >= m_page.geometry.width || !m_rle.ColumnList()) return false;
            if (m_rle.GetColumnRunAt(column, start, end) != 0 && end - start < rows - rows / 4) return true;
        }
        return false;
    };
    for (int i = 0; i < rows / 3; ++i)
        if (rowGap(box.top + i)) {
            score += 3;
            break;
        }
    for (int i = 0; i < rows / 3; ++i)
        if (rowGap(box.bottom - 1 - i)) {
            score += 3;
            break;
        }
    for (int i = 0; i < width / 3; ++i)
        if (columnGap(box.left + i)) {
            score += 3;
            break;
        }
    for (int i = 0; i < width / 3; ++i)
        if (columnGap(box.right - 1 - i)) {
            score += 3;
            break;
        }
    return score;
}

int CAccidentalFinder::ScoreDoubleSharp(int x, int y, int H, TShortRect& out, TProfileSpan buf,
                                      const TStaffLineSample&) {
    TShortRect box;
    if (!FindDoubleSharpBox(x, y, H, buf, box)) return 0;
    const int shape = ScoreDoubleSharpShape(box, y, H, buf);
    if (shape < 0) return 0;
    const int score = shape + ScoreDoubleSharpGaps(box, y);
    if (score < 18) return 0;
    out = box;
    return score * 1000 / 22;
}

// Whether the stroke in `column` runs through half the rows y - n … y + n of a head and, for a head
// beyond the stave (lines first … last), on from the stave to the head's middle rows: a sign standing
// over a barline (a flat's stem on it) is no stroke from the stave. The buffer's first entries (the
// caller's profile) are kept.
static bool StrokeReachesHead(CAccidentalFinder& r, int column, int y, int n, int first, int last, TProfileSpan buf) {
    if (buf.capacity < 3) return true;
    const int16_t kept[3] = {buf.values[0], buf.values[1], buf.values[2]};
    const auto reaches = [&] {
        int min = 0, max = 0, mean = 0;
        if (!r.SignColumnProfile({int16_t(column), int16_t(y - n), int16_t(column + 1), int16_t(y + n)}, buf, min, max,
                                 mean))
            return true;
        if (max < n) return false;
        const int reach = (last - first) >> 3;
        if (y + reach >= first && y - reach <= last) return true;
        const int from = y < first ? y + reach : last, to = y < first ? first : y - reach;
        // The stroke may stand a column beside itself across a slightly turned page.
        if (!r.SignColumnProfile({int16_t(column - 1), int16_t(from), int16_t(column + 2), int16_t(to)}, buf, min, max,
                                 mean))
            return true;
        return 8 * max >= 7 * (to - from);
    }();
    std::copy(kept, kept + 3, buf.values);
    return reaches;
}

int CAccidentalFinder::FindNoteSharpOrNatural(int x, int code, int y, int H, TShortRect& out, TProfileSpan buf,
                                            const TStaffLineSample& lines, int& outCode) {
    int first = 0, last = 0;
    note_accidental::StaveRows(lines, first, last);
    const int n = 2 * H / 5;
    int16_t* p = buf.values;
    int min = 0, max = 0, mean = 0;
    TShortRect window{int16_t(x - (H >> 1) - (H >> 2)), int16_t(first), int16_t(x - 3), int16_t(last)};
    if (!SignColumnProfile(window, buf, min, max, mean)) return 0;
    int cut = -1;
    if (max > H - 1) {
        const int i = FindLastPeak(p, window.right - window.left - 1, max, 1);
        // A barline or stem that stops short of the head's rows (the head on ledger lines beyond
        // the stave) does not part the head from a sign standing over it.
        if (i >= 0 && StrokeReachesHead(*this, window.left + i, y, n, first, last, buf)) {
            cut = window.left + i + 2;
            window.left = int16_t(std::min<int>(cut, window.right));
        }
    }
    if (!SignColumnProfile({window.left, int16_t(y - n), window.right, int16_t(y + n)}, buf, min, max, mean) ||
        !(min < mean - 2 && max > mean + 2))
        return 0;
    const int columns = window.right - window.left;
    const int o = window.left + FindLastPeak(p, columns - 1, max, H >> 3);
    TShortRect box{int16_t(o - n), int16_t(y - n), int16_t(std::min(o + n, x)), int16_t(y + n)};
    if (cut >= 0) box.left = int16_t(std::max<int>(box.left, cut));
    if (box.left < 0 || box.right <= box.left) return 0;
    const int stroke = o - box.left;
    const int boxColumns = box.right - box.left;
    // A box cut at a stem may hold the sign from its first column (a sharp standing against the
    // stem): the left walk's threshold then takes the lightest column on either side of the stroke,
    // and a walk reaching the cut ends there.
    const bool atStem = cut >= 0 && box.left == cut;
    int lefts[2] = {}, rights[2] = {};
    for (int q = 0; q < 2; ++q) {
        const TShortRect quarter{box.left, int16_t(q == 0 ? y - (H >> 2) : y), box.right,
                                 int16_t(q == 0 ? y : y + (H >> 2))};
        if (!SignColumnProfile(quarter, buf, min, max, mean) || !(min < mean - 1 || max > mean + 1)) return 0;
        const int leftMin = stroke > 0 ? ProfileMinimum(p, 0, stroke) : p[0];
        const int rightMin = std::max(1, ProfileMinimum(p, std::min(stroke + 1, boxColumns - 1), boxColumns));
        const int tl = (mean + (atStem ? std::min(leftMin, rightMin) : leftMin)) >> 1;
        const int tr = (code & 1) == 0 ? (mean + rightMin) >> 1 : (mean + 3 * rightMin) >> 2;
        int l = stroke, r = stroke;
        while (l > 0 && p[l - 1] > tl) --l;
        // A walk stopping between the sign's strokes (ink before the sign raised the mean past its
        // bars) goes on to the other stroke when one stands within half of n and every column up to
        // it is heavier than the lightest right of the stroke, and ends past it as before.
        const int tall = (p[stroke] + tl) >> 1;
        int own = stroke;
        while (own > l && p[own - 1] >= tall) --own;
        if (std::none_of(p + l, p + own, [tall](int v) { return v >= tall; })) {
            int j = l;
            while (j > 0 && stroke - j < n / 2 && p[j - 1] < tall && p[j - 1] > rightMin) --j;
            if (j > 0 && j < l && p[j - 1] >= tall) {
                l = j - 1;
                while (l > 0 && p[l - 1] > tl) --l;
            }
        }
        while (r < boxColumns && p[r] > tr) ++r;
        lefts[q] = box.left + l;
        rights[q] = box.left + r;
    }
    const int left = std::max(lefts[0], lefts[1]);
    if (left == box.left && !atStem) return 0;
    const int right = std::min(rights[0], rights[1]);
    int wb = right - left;
    const int narrowest = (n >> 4) + (n >> 3) + (n >> 2);
    if (wb < narrowest || wb > 2 * n) return 0;
    box.left = int16_t(left), box.right = int16_t(right);
    // A run through the head's row longer than a stroke of the sign among its first H / 8 columns,
    // followed by a column shorter than the sign's strokes, is the stem of the note before reached
    // by the end of a bar: the box starts right of it. Heads against the stem (a chord's) are no
    // sign and keep the stem.
    const int longest = (H >> 4) + (H >> 3) + (H >> 2) + (H >> 1);
    int m = 0, least = 0;
    GetBridgedVerticalRunsAtRow(box.left, box.right, y, buf, m, least, H >> 3, H >> 3);
    int stem = -1;
    for (int i = 0; i < std::min(wb, H >> 3); ++i)
        if (p[i] > longest) stem = i;
    const int strokes = stem >= 0 && stem + 1 < wb ? *std::max_element(p + stem + 1, p + wb) : 0;
    if (stem >= 0 && 4 * p[stem + 1] < 3 * strokes) {
        box.left = int16_t(box.left + stem + 1);
        wb -= stem + 1;
        if (wb < narrowest) return 0;
    }
    // Ink through both halves.
    for (const TShortRect& half : {TShortRect{box.left, int16_t(y - n), box.right, int16_t(y)},
                                   TShortRect{box.left, int16_t(y), box.right, int16_t(y + n)}})
        if (!SignColumnProfile(half, buf, min, max, mean) || 2 * max < half.bottom - half.top) return 0;
    // Two long strokes, shorter ink between them.
    GetBridgedVerticalRunsAtRow(box.left, box.right, y, buf, m, least, H >> 3, H >> 3);
    if (m < H >> 2 || m > longest) return 0;
    const int i1 = FindFirstPeak(p, wb, m, m >> 2);
    const int i2 = FindLastPeak(p, wb - 1, m, m >> 2);
    const int limit = (m >> 1) + (m >> 2);
    if (i1 < 0 || i1 == i2 || i1 > wb / 2 || i2 < wb / 2 ||
        !std::any_of(p + std::min(i1, i2), p + std::max(i1, i2), [limit](int v) { return v < limit; }))
        return 0;
    TShortRect sharpBox{}, naturalBox{};
    int sharp = ScoreSharpGlyph(box, sharpBox, y, wb >> 1, n, H, buf);
    const int natural = ScoreNaturalGlyph(box, naturalBox, y, wb >> 1, n, H, buf);
    if (sharp < 150) sharp = 0;
    if (sharp == 0 && natural == 0) return 0;
    out = box;
    if (sharp >= natural) {
        outCode = 128;
        return sharp;
    }
    outCode = 8;
    return natural;
}

int CAccidentalFinder::FindNoteFlat(int x, int code, int y, int H, TShortRect& out, TProfileSpan buf,
                                  const TStaffLineSample& lines) {
    int first = 0, last = 0;
    note_accidental::StaveRows(lines, first, last);
    int16_t* p = buf.values;
    int min = 0, max = 0, mean = 0;
    // The window and bands are clipped to the page: a flat by its top or left edge is measured on it.
    TShortRect window = m_rle.ClipShortRectToImage({int16_t(x - (H >> 1)), int16_t(first), int16_t(x - 2), int16_t(last)});
    if (!SignColumnProfile(window, buf, min, max, mean)) return 0;
    if (max >= H - 2) {
        // Start right of the last tall column (a stem or barline) that reaches the head's rows.
        int i = FindLastPeak(p, window.right - window.left - 1, max, 2);
        if (i >= 0 && StrokeReachesHead(*this, window.left + i, y, 2 * H / 5, first, last, buf)) {
            while (i < window.right - window.left && p[i] > mean) ++i;
            window.left = int16_t(window.left + i);
        }
    }
    window.right = int16_t(x - 3);
    if (window.right <= window.left) return 0;
    const TShortRect band =
        m_rle.ClipShortRectToImage({window.left, int16_t(y - (H >> 1)), window.right, int16_t(y + (H >> 2))});
    if (!SignColumnProfile(band, buf, min, max, mean)) return 0;
    // A stroke through the whole band is a note's stem or a barline; a flat's stem ends at its
    // bowl's foot. The flat's stem is looked for right of the last such stroke (the band's profile
    // and mean at hand), its run through the head's row counted to `longest` rows at most.
    const int lastColumn = window.right - window.left - 1;
    const int bandRows = band.bottom - band.top;
    const int through = bandRows - (H >> 4);
    const auto flatRightOf = [&](int clear, int longest) -> int {
        const int top = *std::max_element(p + clear, p + lastColumn + 1);
        int stem = FindLastPeak(p + clear, lastColumn - clear, top, H >> 3);
        if (stem < 0) return 0;
        stem += clear;
        // The stem's left edge: its ink falls off leftwards; where it rises again the bowl of a
        // double flat's left flat begins.
        while (stem > clear && p[stem - 1] >= mean && p[stem - 1] <= p[stem]) --stem;
        TShortRect box{int16_t(window.left + stem), int16_t(y - (H >> 2)),
                       int16_t(std::min(window.left + stem + (H >> 3) + (H >> 1), x)), int16_t(y + (H >> 2))};
        if (box.right <= box.left) return 0;
        if (!SignColumnProfile(box, buf, min, max, mean) || !(min + 1 < mean && max - 1 > mean)) return 0;
        const int t = code < 0x80 ? (mean + 3 * min) >> 2 : (mean + min) >> 1;
        const int from = (H >> 5) + (H >> 3);
        const int columns = box.right - box.left;
        if (from > columns) return 0;
        int j = from;
        while (j < columns && p[j] > t) ++j;
        // A limit that cuts the box where the walk starts ends the bowl there when the bowl reaches it:
        // the left flat of a double flat touches the right one's stem.
        if (j == from && (j < columns || p[j - 1] <= t)) return 0;
        box.right = int16_t(box.left + j);
        if (j < H >> 4 || j > (H >> 3) + (H >> 2)) return 0;
        int tallMean = 0;
        const TShortRect tall =
            m_rle.ClipShortRectToImage({box.left, int16_t(y - (H >> 1)), box.right, int16_t(y + (H >> 2))});
        if (!SignColumnProfile(tall, buf, min, max, tallMean) || max <= H >> 2) return 0;
        // A beam crossing the flat's stem is no ink of the flat: rows whose run reaches H / 8 past both
        // sides of the box, in a band taller than H / 16 (a staff line is not), leave the columns' mean.
        if (SignRowProfile(tall, buf, min, max, mean)) {
            const int rows = tall.bottom - tall.top, width = tall.right - tall.left, reach = H >> 3;
            const auto crosses = [&](int row) {
                int16_t start = tall.left, end = 0;
                return m_rle.GetRowRunAt(start, end, row) == 0 && start <= tall.left - reach &&
                       end >= tall.right + reach;
            };
            int band = 0, beamRows = 0;
            for (int i = 0; i <= rows; ++i) {
                if (i < rows && p[i] >= width && crosses(tall.top + i)) {
                    ++band;
                    continue;
                }
                if (band > H >> 4) beamRows += band;
                band = 0;
            }
            tallMean = std::max(0, tallMean - beamRows);
        }
        const int w = box.right - box.left;
        int m = 0, least = 0;
        GetBridgedVerticalRunsAtRow(box.left, box.right, y, buf, m, least, 3, H >> 3);
        m = std::min(m, longest);
        if (m < H >> 2 || m > (H >> 2) + (H >> 1)) return 0;
        int m2 = 0, m0 = 0;
        GetVerticalRunsAtRow(box.left, box.right, y, buf, m2, m0);
        if (std::any_of(p + (w >> 1), p + w, [m2](int v) { return 4 * v >= 3 * m2; })) return 0;
        const int bowl = (m0 + tallMean) >> 1;
        if (std::none_of(p + std::min((w >> 2) + (w >> 1), w), p + w, [bowl](int v) { return v > bowl; }))
            return 0;
        return ScoreFlatGlyph(box, out, y, H, buf);
    };
    int clear = lastColumn + 1;
    while (clear > 0 && p[clear - 1] < through) --clear;
    if (clear > lastColumn) return 0;
    if (const int s = flatRightOf(clear, H); s > 0 || clear == 0) return s;
    // A flat whose foot touches the head of a note below runs on through the band into it: when
    // no flat stands right of the last stroke through the band and that stroke begins inside the
    // band (no stem or barline comes from above), the stroke is tried as the flat's stem, its run
    // counted from its top to the band's foot.
    if (!SignColumnProfile(band, buf, min, max, mean)) return 0;
    int stroke = clear - 1;
    while (stroke > 0 && p[stroke - 1] >= through) --stroke;
    int strokeTop = band.bottom;
    for (int i = stroke; i < clear; ++i) {
        int16_t start = band.top, end = 0;
        if (m_rle.GetColumnRunAt(window.left + i, start, end) == 0) return 0;
        strokeTop = std::min<int>(strokeTop, end);
    }
    return flatRightOf(stroke, band.bottom - strokeTop);
}

bool CAccidentalFinder::ChooseNoteAccidental(TNoteAccidentalWork& work, TProfileSpan buf) {
    using namespace note_accidental;
    TNoteAccidentalSlot& result = work.slots[kResult];
    TNoteAccidentalSlot& flat = work.slots[kFlat];
    if (result.score > 0 && flat.score > 0) {
        // A tall stroke through the flat's foot and the sign below it: the flat is part of that sign.
        const int flatHeight = flat.box.bottom - flat.box.top;
        const TShortRect span{std::min(result.box.left, flat.box.left), int16_t(flat.box.bottom - flatHeight / 4),
                              std::max(result.box.right, flat.box.right), result.box.bottom};
        int min = 0, max = 0, mean = 0;
        const int height = span.bottom - span.top;
        if (height > 0 && SignColumnProfile(span, buf, min, max, mean) && 4 * max >= 3 * height) flat.score = 0;
    }
    if (work.slots[kDoubleSharp].score > 0) {
        result = work.slots[kDoubleSharp];
    } else if (flat.score > result.score) {
        result = flat;
    }
    return result.score > 0;
}

bool CAccidentalFinder::RecognizeNoteAccidentals(TShortRect* heads, int32_t* values, int count, TProfileSpan buf,
                                               const TStaffLineSample& lines) {
    using namespace note_accidental;
    if (count <= 0 || heads == nullptr || values == nullptr) return false;
    int first = 0, last = 0;
    StaveRows(lines, first, last);
    const int H = last - first;
    if (H <= 0) return false;
    TNoteAccidentalWork work[64];
    count = std::min(count, 64);
    bool searching[64] = {};
    for (int i = 0; i < count; ++i) {
        work[i] = {};
        work[i].limit = heads[i].left;
        searching[i] = true;
    }
    const auto position = [&](int i) { return values[i] & 0xFFFF; };
    const auto scored = [&](int i) { return work[i].slots[kResult].score > 0; };
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        bool found = false;
        for (int i = 0; i < count; ++i) {
            if (!searching[i] || scored(i)) continue;
            searching[i] = false;
            TNoteAccidentalWork& w = work[i];
            for (TNoteAccidentalSlot& slot : w.slots) slot = {};
            const int y = (heads[i].top + heads[i].bottom) >> 1;
            const int x = w.limit;
            const int code = position(i);
            TShortRect box{};
            if (const int s = ScoreDoubleSharp(x, y, H, box, buf, lines); s > 0) w.slots[kDoubleSharp] = {true, box, 192, s};
            int foundCode = 0;
            // The sign of a lone head stands within a staff space and a half of it (a parenthesis
            // between them); strokes further left (the digits of a time signature before a line's
            // first note) are none. A chord's signs stand in columns further out.
            if (const int s = FindNoteSharpOrNatural(x, code, y, H, box, buf, lines, foundCode);
                s > 0 && (count > 1 || x - box.right <= (3 * H) >> 3))
                w.slots[kResult] = {false, box, foundCode, s};
            if (const int s = FindNoteFlat(x, code, y, H, box, buf, lines); s > 0) {
                TNoteAccidentalSlot& flat = w.slots[kFlat];
                flat = {true, box, 32, s};
                const int x2 = flat.box.left - 1;
                const int quarter = (flat.box.right - flat.box.left) / 4;
                TShortRect second{};
                const int s2 = FindNoteFlat(x2, code, y, H, second, buf, lines);
                if (s2 > 0 && flat.box.left - second.right <= quarter) {
                    // Two flats close together: a double flat.
                    w.slots[kSecond] = {true, second, 32, s2};
                    flat.code = 48;
                    flat.score = std::max(flat.score, s2);
                    flat.box = UnionPackedRects(flat.box, second);
                } else {
                    int glued = 0;
                    const int s3 = FindNoteSharpOrNatural(x2, code, y, H, second, buf, lines, glued);
                    if (s3 > 0) {
                        w.slots[kSecond] = {true, second, glued, s3};
                        if (flat.box.left - second.right <= quarter) {
                            flat.score = (flat.score + s3) / 2;
                            flat.box = UnionPackedRects(flat.box, second);
                        }
                    }
                }
            }
            if (ChooseNoteAccidental(w, buf)) found = true;
        }
        // Two heads cannot own one sign: the lower score searches again left of the winner.
        for (int i = 0; i < count; ++i)
            for (int j = i + 1; j < count; ++j) {
                if (!scored(i) || !scored(j)) continue;
                const TNoteAccidentalSlot& a = work[i].slots[kResult];
                const TNoteAccidentalSlot& b = work[j].slots[kResult];
                if (RectOverlapPermille(a.box, b.box) <= 500) continue;
                int loser = a.score < b.score ? i : j;
                if (a.score == b.score) {
                    int lo = 0, avg = 0, peakI = 0, peakJ = 0;
                    if (SignColumnProfile(a.box, buf, lo, peakI, avg) && SignColumnProfile(b.box, buf, lo, peakJ, avg))
                        loser = peakJ < peakI ? j : i;
                    else
                        loser = i;
                }
                const int winner = loser == i ? j : i;
                work[loser].slots[kResult].score = 0;
                work[loser].limit = work[winner].slots[kResult].box.left;
                searching[loser] = true;
            }
        // Near heads of one column share their search limits.
        for (int i = 0; i < count; ++i) {
            for (int j = std::max(0, i - 2); j <= std::min(count - 1, i + 2); ++j) {
                if (j == i || std::abs(position(i) - position(j)) > 5 || scored(j)) continue;
                if (!scored(i)) {
                    if (work[j].limit > work[i].limit) work[j].limit = work[i].limit, searching[j] = true;
                } else if (work[j].limit >= work[i].slots[kResult].box.left) {
                    work[j].limit = work[i].slots[kResult].box.left - 1;
                    searching[j] = true;
                }
            }
        }
        if (!found) break;
    }
    bool any = false;
    for (int i = 0; i < count; ++i) {
        if (scored(i)) {
            heads[i] = work[i].slots[kResult].box;
            values[i] = work[i].slots[kResult].code;
            any = true;
        } else {
            values[i] = 0;
        }
    }
    return any;
}
