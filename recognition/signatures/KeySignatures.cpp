// Key signatures: the sharps and flats of a clef's fixed order after the clef and at measure
// starts, naturals that cancel the old key, and the guard against reading a time signature.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "recognition/driver/PageRecognizer.h"
#include "recognition/signatures/KeySignatureFinder.h"
#include "recognition/locate/LocContext.h"
#include "recognition/locate/LocMgr.h"

namespace key_signature {

constexpr int kSharpKind = 16;
constexpr int kFlatKind = 1;

// Position codes of the sharps and the flats in order for the clef classes 1 to 5.
constexpr uint8_t kSharps[5][7] = {{0x88, 0x85, 0x89, 0x86, 0x83, 0x87, 0x84},
                                   {0x86, 0x83, 0x87, 0x84, 0x81, 0x85, 0x82},
                                   {0x85, 0x82, 0x86, 0x83, 0x87, 0x84, 0x88},
                                   {0x87, 0x84, 0x88, 0x85, 0x89, 0x86, 0x83},
                                   {0x82, 0x86, 0x83, 0x87, 0x84, 0x88, 0x85}};
constexpr uint8_t kFlats[5][7] = {{0x84, 0x87, 0x83, 0x86, 0x82, 0x85, 0x88},
                                  {0x82, 0x85, 0x81, 0x84, 0x80, 0x83, 0x86},
                                  {0x81, 0x84, 0x80, 0x83, 0x86, 0x89, 0x85},
                                  {0x83, 0x86, 0x82, 0x85, 0x81, 0x84, 0x80},
                                  {0x85, 0x88, 0x84, 0x87, 0x83, 0x86, 0x82}};

// The row of table index (0 … 4) of a clef class, −1 for a class without tables (7 reads the treble
// tables, 8 the bass tables).
int TableRow(int clef) {
    switch (clef) {
    case 1:
    case 7:
        return 0;
    case 2:
    case 8:
        return 1;
    case 3:
    case 4:
    case 5:
        return clef - 1;
    default:
        return -1;
    }
}

}  // namespace key_signature

CKeySignatureFinder::CKeySignatureFinder(const TPageMetrics& page, CRleImage& rle,
                                         const std::unique_ptr<TStaveTable>& staves, CLocContext* locContext,
                                         TSymbolStageMemory& memory, CAccidentalFinder accidentals,
                                         CTimeSignatureFinder times)
    : m_page(page),
      m_rle(rle),
      m_staves(staves),
      m_locContext(locContext),
      m_symbolMemory(memory),
      m_accidentals(accidentals),
      m_times(times) {}

const uint8_t* CKeySignatureFinder::KeyOrder(int clef, bool flats) {
    const int row = key_signature::TableRow(clef);
    if (row < 0) return nullptr;
    return flats ? key_signature::kFlats[row] : key_signature::kSharps[row];
}

int CKeySignatureFinder::PositionRow(int code, const TStaffLineSample& lines) {
    const int* l = lines.y;  // l[0] the top line … l[4] the bottom line
    const int h = l[4] - l[0];
    int hi = 0x89, lo = 0x88, shift = 0;
    if (code > 0x88) hi = 0x91, lo = 0x90, shift = -h;
    else if (code < 0x80) hi = 0x81, lo = 0x80, shift = h;
    const int a = std::clamp((hi - code) >> 1, 0, 4), b = std::clamp((lo - code) >> 1, 0, 4);
    return ((l[a] + l[b]) >> 1) + shift;
}

bool CKeySignatureFinder::KeyLinesAt(int x, const TStaveRecord& stave, TStaffLineSample& lines) {
    lines = {};
    lines.x = x;
    lines.lineCount = 5;
    InterpolateStaffLines(lines, stave);
    return lines.y[4] > lines.y[0];
}

int CKeySignatureFinder::RecognizeKeySignature(int mode, int clef, TShortRect* rects) {
    m_locContext->Note("RecognizeKeySignature");
    if (m_staves == nullptr) return 0;
    return RecognizeKeySignatureOn(mode, clef, rects, m_staves->records[std::clamp(m_staves->currentStave, 0,
                                                                                        kMaxStaves - 1)],
                                   m_accidentals.SignProfile());
}

int CKeySignatureFinder::RecognizeKeySignatureOn(int mode, int clef, TShortRect* rects, const TStaveRecord& stave,
                                             TProfileSpan buf) {
    const uint8_t* sharps = KeyOrder(clef, false);
    const uint8_t* flats = KeyOrder(clef, true);
    if (sharps == nullptr || flats == nullptr) return 0;
    const int x = rects[0].right;
    TShortRect sharpSet[8] = {}, flatSet[8] = {};
    sharpSet[0] = {int16_t(x), int16_t(key_signature::kSharpKind), int16_t(x), rects[0].bottom};
    flatSet[0] = {int16_t(x), int16_t(key_signature::kFlatKind), int16_t(x), rects[0].bottom};
    if (mode != 0) {
        if (clef == 1) sharpSet[0].left = sharpSet[0].right = int16_t(x - m_page.smallUnit);
        if (clef == 1 || clef == 4 || clef == 5 || clef == 7) flatSet[0].left = flatSet[0].right = int16_t(x + m_page.smallUnit);
    }
    const bool retry = clef >= 3 && clef <= 5;
    int sharpCount = ScanKeySignature(sharpSet, sharps, buf, stave, mode == 0, retry);
    int flatCount = ScanKeySignature(flatSet, flats, buf, stave, mode == 0, retry);
    if (sharpCount > 0 && flatCount > 0) {
        if (flatSet[0].left + m_page.smallUnit <= sharpSet[0].left) sharpCount = 0;
        else flatCount = 0;
    }
    if (sharpCount == flatCount) return 0;
    const bool flatsWin = flatCount > sharpCount;
    std::copy(flatsWin ? flatSet : sharpSet, (flatsWin ? flatSet : sharpSet) + 8, rects);
    return flatsWin ? (flatCount | 0x200) : (sharpCount | 0x100);
}

int CKeySignatureFinder::FindKeyAccidentalAt(int kind, TShortRect& window, int code, TProfileSpan buf,
                                         const TStaveRecord& stave) {
    if (kind == key_signature::kSharpKind) return FindKeySharpAt(window, code, buf, stave);
    if (kind == key_signature::kFlatKind) return FindKeyFlatAt(window, code, buf, stave);
    return 0;
}

int CKeySignatureFinder::ScanKeySignature(TShortRect* set, const uint8_t* order, TProfileSpan buf,
                                      const TStaveRecord& stave, bool inStave, bool retry) {
    const int kind = set[0].top;
    const int start = set[0].left;
    TStaffLineSample lines;
    if (!KeyLinesAt(start, stave, lines)) return 0;
    const int H = lines.y[4] - lines.y[0];
    const int limit = m_page.geometry.width - m_page.smallUnit;
    const int16_t top = int16_t(lines.y[0]), bottom = int16_t(lines.y[4]);
    // One accidental of the order in the window, also an octave off for the C clefs.
    const auto findAt = [&](TShortRect& window, int code) {
        const TShortRect saved = window;
        if (FindKeyAccidentalAt(kind, window, code, buf, stave) > 0) return true;
        if (!retry) return false;
        window = saved;
        if (code <= 0x82 && FindKeyAccidentalAt(kind, window, code + 7, buf, stave) > 0) return true;
        window = saved;
        if (code >= 0x86 && FindKeyAccidentalAt(kind, window, code - 7, buf, stave) > 0) return true;
        window = saved;
        return false;
    };
    const int width = inStave ? (H + 2) / 4 + (H + 1) / 2 : H;
    TShortRect window{int16_t(start), top, int16_t(std::min(start + width, limit)), bottom};
    if (!findAt(window, order[0])) return 0;
    if (!inStave && DetectTimeSignatureAt(window, buf, stave) != 0) return 0;
    // The sequence starts a unit left of the first sign, but not left of where the scan began: a
    // key after cancelling naturals stands that close to the last natural.
    const int16_t first = int16_t(std::max(window.left - m_page.smallUnit, start));
    window = {first, top, first, bottom};
    int previousLeft = start;
    for (int i = 0; i < 7; ++i) {
        window.right = int16_t(std::min(window.right + (H + 4) / 8 + (H + 2) / 4, limit));
        window.top = top, window.bottom = bottom;
        set[i] = window;
        bool found = findAt(set[i], order[i]);
        // The treble clef's seventh flat, on the top line in the table, is engraved in the first
        // space as well.
        if (!found && i == 6 && order == KeyOrder(1, true)) {
            set[i] = window;
            found = FindKeyAccidentalAt(kind, set[i], order[i] - 7, buf, stave) > 0;
        }
        if (!found) {
            set[i] = window;
            return i;
        }
        if (!inStave && set[i].left - previousLeft > H >> 2 && DetectTimeSignatureAt(set[i], buf, stave) != 0) return 0;
        previousLeft = set[i].left;
        window = {set[i].right, top, set[i].right, bottom};
        if (i + 1 < 8) set[i + 1] = window;
    }
    return 7;
}

int CKeySignatureFinder::FindKeySharpAt(TShortRect& window, int code, TProfileSpan buf, const TStaveRecord& stave) {
    TStaffLineSample lines;
    if (!KeyLinesAt((window.left + window.right) >> 1, stave, lines)) return 0;
    const int l1 = lines.y[0], l5 = lines.y[4], H = l5 - l1;
    const int y = PositionRow(code, lines), n = 2 * H / 5;
    int16_t* p = buf.values;
    int min = 0, max = 0, mean = 0;
    // A barline or stem in the window cuts it on the right.
    TShortRect win = window;
    if (!m_accidentals.SignColumnProfile({win.left, int16_t(l1), win.right, int16_t(l5)}, buf, min, max,
                                         mean))
        return 0;
    const int columns = win.right - win.left;
    int cut = -1;
    const int16_t* white = std::find(p, p + columns, int16_t(0));
    if (white != p + columns) {
        if (white - p - 2 > 0) cut = win.left + int(white - p) - 2;
    } else if (max > H - 3) {
        const int i = m_accidentals.FindFirstPeak(p, columns, max, 4);
        if (i > 2) cut = win.left + i - 2;
    }
    if (cut >= 0) win.right = int16_t(cut);
    if (!m_accidentals.SignColumnProfile({win.left, int16_t(y - n), win.right, int16_t(y + n)}, buf, min, max, mean) ||
        !(min < mean - 2 && max > mean + 2))
        return 0;
    const int v = win.left + m_accidentals.FindFirstPeak(p, win.right - win.left, max, 7);
    TShortRect box{int16_t(std::max(v - n, 0)), int16_t(y - n), int16_t(v + n), int16_t(y + n)};
    if (cut >= 0) box.right = int16_t(std::min<int>(box.right, cut));
    if (box.right <= box.left) return 0;
    const int stroke = v - box.left;
    const int boxColumns = box.right - box.left;
    // Stroke extents in the upper and the lower quarter.
    int lefts[2] = {}, rights[2] = {};
    for (int q = 0; q < 2; ++q) {
        const TShortRect quarter{box.left, int16_t(q == 0 ? y - (H >> 2) : y), box.right,
                                 int16_t(q == 0 ? y : y + (H >> 2))};
        if (!m_accidentals.SignColumnProfile(quarter, buf, min, max, mean) ||
            !(min < mean - 1 || max > mean + 1))
            return 0;
        const int d = m_accidentals.ProfileMinimum(p, 0, std::min(n, boxColumns));
        const int t1 = (mean + d) >> 1;
        int left = 0;
        for (int j = stroke - 1; j >= 0 && p[j] > t1 && left < n; --j) ++left;
        const int e = m_accidentals.ProfileMinimum(p, std::min(n, boxColumns - 1), std::min(2 * n, boxColumns));
        const int tr = std::max(1, (code & 1) == 0 ? (mean + e) >> 1 : (mean + 3 * e) >> 2);
        int right = 0;
        for (int j = stroke; j < boxColumns && j < win.right - box.left && (q == 0 ? p[j] > tr : p[j] >= tr); ++j)
            ++right;
        lefts[q] = v - left;
        rights[q] = v + right;
    }
    const int left = std::max(lefts[0], lefts[1]);
    int right = std::min(rights[0], rights[1]);
    const int difference = std::abs(rights[0] - rights[1]);
    int trim = 0;
    if (difference < 3) right += difference, trim = difference;
    const int wb = right - left;
    if (wb < (n >> 3) + (n >> 4) + (n >> 2) || wb > 2 * n || (left + right) / 2 < window.left) return 0;
    box.left = int16_t(left), box.right = int16_t(right);
    // No long stroke above or below the sign (a stem or barline).
    for (const TShortRect& outside : {TShortRect{box.left, int16_t(y + n), box.right, int16_t(l5)},
                                      TShortRect{box.left, int16_t(l1), box.right, int16_t(y - n)}}) {
        const int height = outside.bottom - outside.top;
        if (height >= H >> 3 && m_accidentals.SignColumnProfile(outside, buf, min, max, mean) &&
            4 * max >= 3 * height)
            return 0;
    }
    // Two humps: the sharp's two strokes.
    if (!m_accidentals.SignColumnProfile(box, buf, min, max, mean)) return 0;
    if (m_accidentals.HasAtMostOneDescent(p, wb - trim) || 4 * wb < 2 * n) return 0;
    return m_accidentals.ScoreSharpGlyph(box, window, y, wb >> 1, n, H, buf);
}

int CKeySignatureFinder::FindKeyFlatAt(TShortRect& window, int code, TProfileSpan buf, const TStaveRecord& stave) {
    TShortRect win = window;
    win.left = int16_t(win.left - m_page.smallUnit);
    TStaffLineSample lines;
    if (!KeyLinesAt((win.left + win.right) >> 1, stave, lines)) return 0;
    const int l1 = lines.y[0], l5 = lines.y[4], H = l5 - l1;
    const int y = PositionRow(code, lines);
    int16_t* p = buf.values;
    int min = 0, max = 0, mean = 0;
    if (!m_accidentals.SignColumnProfile({win.left, int16_t(l1), win.right, int16_t(l5)}, buf, min, max,
                                         mean))
        return 0;
    if (max > H - 3) {
        // The barline the window starts behind, in the unit added on the left, is no barline
        // closing the window: the window starts past it.
        const int lead = std::min<int>(m_page.smallUnit, win.right - win.left);
        int j = 0;
        while (j < lead && p[j] <= H - 3) ++j;
        if (j < lead) {
            while (j < win.right - win.left && p[j] > H - 3) ++j;
            win.left = int16_t(win.left + j);
            if (!m_accidentals.SignColumnProfile({win.left, int16_t(l1), win.right, int16_t(l5)}, buf, min,
                                                 max, mean))
                return 0;
        }
    }
    int cut = win.right;
    if (max > H - 3) {
        const int i = m_accidentals.FindFirstPeak(p, win.right - win.left, max, 4);
        if (i - 2 > 0) cut = win.left + i - 2;
    }
    const TShortRect band{win.left, int16_t(y - (H >> 2)), int16_t(cut), int16_t(y + (H >> 2))};
    if (!m_accidentals.SignColumnProfile(band, buf, min, max, mean)) return 0;
    // The stem: the first peak, its left edge where the columns drop below the mean. A run from the
    // window's left edge (past blank columns) that starts below the tallest column and falls, rising
    // a row or two at most, to a blank column within twice the unit added on the left is the end of
    // the sign in front (a C clef's bulbs reach past its box into that unit): the search starts at
    // the blank column. A flat's stem on the edge falls to its bowl, which is not blank.
    const int bandColumns = band.right - band.left;
    const int lead = std::min(bandColumns, 2 * (window.left - band.left));
    const int blank = min + 2;
    int from = 0;
    int edge = 0;
    while (edge < lead && p[edge] <= blank) ++edge;
    if (edge < lead && p[edge] < max) {
        int low = p[edge];
        while (edge < lead && p[edge] > blank && p[edge] <= low + 2) low = std::min<int>(low, p[edge++]);
        if (edge < lead && p[edge] <= blank) from = edge;
    }
    int stem = m_accidentals.FindFirstPeak(p + from, bandColumns - from, max, H >> 3);
    if (stem < 0) return 0;
    stem += from;
    while (stem > from && p[stem - 1] >= mean) --stem;
    TShortRect box{int16_t(win.left + stem), int16_t(y - (H >> 2)),
                   int16_t(std::min(win.left + stem + (H >> 3) + (H >> 1), cut)), int16_t(y + (H >> 2))};
    if (box.right <= box.left) return 0;
    // The bowl's right end.
    if (!m_accidentals.SignColumnProfile({box.left, int16_t(y - (H >> 3)), box.right, int16_t(y + (H >> 3))},
                                         buf, min, max, mean) ||
        !(min + 1 < mean && max - 1 > mean))
        return 0;
    const int t = (min + 2 * mean) / 3;
    // The walk starts where the bowl does: on a turned page its left side can stand up to H / 32
    // columns right of column H / 8.
    int j = H >> 3;
    const int columns = box.right - box.left;
    const int reach = std::min(columns, (H >> 3) + std::max(1, H >> 5));
    while (j < reach && p[j] <= t) ++j;
    const int bowl = j;
    while (j < columns && p[j] > t) ++j;
    if (j == bowl) return 0;
    box.right = int16_t(box.left + j);
    if (j < H >> 4 || j > (H >> 2) + (H >> 3)) return 0;
    if (!m_accidentals.SignColumnProfile(box, buf, min, max, mean) || max <= H >> 2) return 0;
    // No long stroke through the stem's column above or below the sign.
    const int16_t half = int16_t((box.left + box.right) >> 1);
    for (const TShortRect& outside : {TShortRect{box.left, int16_t(y + (H >> 2)), std::max(half, int16_t(box.left + 1)),
                                                 int16_t(l5)},
                                      TShortRect{box.left, int16_t(l1), std::max(half, int16_t(box.left + 1)),
                                                 int16_t(y - (H >> 1))}}) {
        const int height = outside.bottom - outside.top;
        if (height >= H >> 2 && m_accidentals.SignColumnProfile(outside, buf, min, max, mean) &&
            4 * max >= 3 * height)
            return 0;
    }
    return m_accidentals.ScoreFlatGlyph(box, window, y, H, buf);
}
