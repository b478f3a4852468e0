// Key changes at measure starts: cancelling naturals, the decision against the old key, and the
// guard that tells a time signature or a barline from an accidental.

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "recognition/driver/PageRecognizer.h"
#include "recognition/signatures/KeySignatureFinder.h"
#include "recognition/locate/LocContext.h"
#include "recognition/locate/LocMgr.h"

namespace key_change {

constexpr int kListStart = 4;
constexpr int kListEnd = 1000;

// A run of columns of a profile: [start, end) and its highest count.
struct TRun {
    int start = -1;
    int end = -1;
    int peak = 0;
    bool Found() const { return start >= 0; }
    int Width() const { return end - start; }
};

// The first run of columns at or above `threshold` from column `from`.
TRun RunAtOrAbove(const int16_t* p, int from, int count, int threshold) {
    TRun run;
    int j = std::max(from, 0);
    while (j < count && p[j] < threshold) ++j;
    if (j >= count) return run;
    run.start = j;
    while (j < count && p[j] >= threshold) run.peak = std::max<int>(run.peak, p[j]), ++j;
    run.end = j;
    return run;
}

// The boxes of the column analysis' symbol list: a segment {x, width, length, centre} stands for
// the box {x, centre − length / 2, x + width, centre − length / 2 + length}. The column entry that
// follows its segments (same x and width) is left out.
int SymbolBoxes(const int16_t* list, TShortRect* boxes, int capacity) {
    if (list == nullptr) return 0;
    const int end = std::clamp<int>(list[0], kListStart, kListEnd);
    int count = 0;
    for (int i = kListStart; i + 4 <= end && count < capacity; i += 4) {
        const int16_t* e = list + i;
        const bool columnEntry = i > kListStart && e[-4] == e[0] && e[-3] == e[1] &&
                                 (i + 8 > end || e[4] != e[0] || e[5] != e[1]);
        if (columnEntry || e[1] <= 0 || e[2] <= 0) continue;
        const int top = e[3] - e[2] / 2;
        boxes[count++] = {e[0], int16_t(top), int16_t(e[0] + e[1]), int16_t(top + e[2])};
    }
    return count;
}

}  // namespace key_change

int CKeySignatureFinder::DecideKeyChange(int old, int r, int naturals, bool recounted) {
    const int oldKind = old & 0x300, newKind = r & 0x300;
    const int oldCount = old & 0xFF, newCount = r & 0xFF;
    // A signature at a measure's start is the new key, whatever key it follows; naturals only cancel.
    // Fewer signs of the old kind look for naturals behind them first, so that those are not read
    // as the notes' accidentals.
    if (r != 0) return naturals == 0 && !recounted && oldKind == newKind && newCount < oldCount ? -1 : 1;
    // Naturals alone change to no key when they cancel the whole old key.
    return naturals > 0 && naturals == oldCount ? 1 : 0;
}

int CKeySignatureFinder::RecognizeKeyChange(int k, int start, TSignatureFrame& frame) {
    m_locContext->Note("RecognizeKeyChange");
    return RecognizeKeyChangeOn(k, start, frame, m_symbolMemory.scratchTable[0]);
}

int CKeySignatureFinder::RecognizeKeyChangeOn(int k, int start, TSignatureFrame& frame, const int16_t* symbols) {
    if (m_staves == nullptr || k < 0 || k >= std::min(kMaxStaves, TSignatureFrame::kStaves)) return 0;
    const TStaveRecord& stave = m_staves->records[k];
    TStaffLineSample lines;
    if (!KeyLinesAt(start, stave, lines)) return 0;
    const int16_t l1 = int16_t(lines.y[0]), l5 = int16_t(lines.y[4]);
    TProfileSpan buf = m_accidentals.SignProfile();
    TShortRect* block = frame.signs[k];
    block[0] = {int16_t(start), l1, int16_t(start), l5};
    block[1] = block[0];
    const int clef = frame.clef[k] & 0x7F;
    const int old = frame.key[k];
    TShortRect naturalsBox = block[0];
    int naturals = FindKeyCancellation(clef, old, &naturalsBox, stave, symbols, buf);
    if (naturals > 0) {
        block[0] = naturalsBox;
        block[0].right = int16_t(block[0].right + m_page.smallUnit);
        block[1] = block[0];
    }
    TShortRect keyRects[8] = {};
    keyRects[0] = block[1];
    const int r = RecognizeKeySignatureOn(0, clef, keyRects, stave, buf);
    int decision = DecideKeyChange(old, r, naturals, false);
    if (decision < 0) {
        const TShortRect& last = keyRects[std::clamp((r & 0xFF) - 1, 0, 7)];
        TShortRect after{last.right, l1, last.right, l5};
        naturals = FindKeyCancellation(clef, old, &after, stave, symbols, buf);
        if (naturals > 0) naturalsBox = after;
        decision = DecideKeyChange(old, r, naturals, true);
    }
    const bool accepted = decision == 1;
    TShortRect timeStart = block[0];
    if (accepted) {
        const int count = r & 0xFF;
        frame.key[k] = int16_t(r != 0 ? r : -naturals);
        int16_t rects[8][4] = {};
        const TShortRect* from = r != 0 ? keyRects : &naturalsBox;
        for (int i = 0; i < std::max(count, 1); ++i)
            rects[i][0] = from[i].left, rects[i][1] = from[i].top, rects[i][2] = from[i].right, rects[i][3] = from[i].bottom;
        m_locContext->KeySignatures().AddKeySignature(k, r & 0x200, count, rects);
        if (naturals > 0) {
            const int32_t box[4] = {naturalsBox.left, naturalsBox.top, naturalsBox.right, naturalsBox.bottom};
            m_locContext->Trash().AddRect(k, box);
        }
        if (r != 0) {
            std::copy(keyRects, keyRects + std::min(count, 7), block + 1);
            timeStart = keyRects[std::clamp(count - 1, 0, 7)];
        } else {
            timeStart = naturalsBox;
        }
    } else {
        frame.key[k] = 0;
    }
    const TTimeCode time = m_times.RecognizeTimeSignatureAt(timeStart, stave);
    frame.time[k] = time;
    block[8] = timeStart;
    return accepted || !time.IsNone() ? 1 : 0;
}

void CKeySignatureFinder::TrimKeyChangeAtClef(int k, int bar, int m) {
    if (m < 1 || m >= m_symbolMemory.frameCount || k < 0 || k >= TSignatureFrame::kStaves) return;
    TSignatureFrame& opened = m_symbolMemory.frames[m - 1];
    const int key = opened.key[k];
    const int count = std::min(key & 0xFF, 7);
    if (key <= 0 || count <= 0) return;
    // The clef change nearest the barline.
    const CLocMgrClef& clefs = m_locContext->Clefs();
    int clefLeft = -1;
    for (int i = 0; i < clefs.GetCount(); ++i) {
        const TLocMgrData& item = clefs.GetItem(i);
        if (item.stave == k && (item.value & 0x80) != 0 && item.rect[0] > bar &&
            (clefLeft < 0 || item.rect[0] < clefLeft))
            clefLeft = item.rect[0];
    }
    if (clefLeft < 0) return;
    const TShortRect* signs = opened.signs[k] + 1;
    int kept = 0;
    while (kept < count && (signs[kept].left + signs[kept].right) / 2 < clefLeft) ++kept;
    if (kept == count) return;
    const int trimmed = kept > 0 ? (key & 0x300) | kept : 0;
    opened.key[k] = int16_t(trimmed);
    m_symbolMemory.frames[m].key[k] = int16_t(trimmed);
    CLocMgrKeySign& keys = m_locContext->KeySignatures();
    for (int i = keys.GetCount() - 1; i >= 0; --i) {
        const TLocMgrData& item = keys.GetItem(i);
        if (item.stave != k || item.rect[0] < bar) continue;
        keys.RemoveItem(i);
        break;
    }
    if (kept == 0) return;
    int16_t rects[8][4] = {};
    for (int i = 0; i < kept; ++i)
        rects[i][0] = signs[i].left, rects[i][1] = signs[i].top, rects[i][2] = signs[i].right,
        rects[i][3] = signs[i].bottom;
    keys.AddKeySignature(k, key & 0x200, kept, rects);
}

bool CKeySignatureFinder::CourtesyOnlyAt(int k, int x, int clef) {
    if (m_staves == nullptr || k < 0 || k >= kMaxStaves) return false;
    const TStaveRecord& stave = m_staves->records[k];
    TStaffLineSample lines;
    if (!KeyLinesAt(x, stave, lines)) return false;
    TProfileSpan buf = m_accidentals.SignProfile();
    TShortRect rects[8] = {};
    rects[0] = {int16_t(x), int16_t(lines.y[0]), int16_t(x), int16_t(lines.y[4])};
    TShortRect last = rects[0];
    const int key = RecognizeKeySignatureOn(0, clef & 0x7F, rects, stave, buf);
    if (key != 0) last = rects[std::clamp((key & 0xFF) - 1, 0, 7)];
    const bool time = !m_times.RecognizeTimeSignatureAt(last, stave).IsNone();
    if (key == 0 && !time) return false;
    return stave.rightX - last.right < stave.spacing;
}

// The strokes of a natural centred on row y in a window H / 2 wide from x: two narrow strokes
// standing like a natural's, the left one higher, the right one lower, less than H / 4 apart, each
// no wider than `strokeWidth`. The stroke threshold rises from H / 4 until they are found: below the
// right level the bars join a natural's strokes into one run, or a bar's end stands for the second
// stroke.
bool CKeySignatureFinder::FindCancellingNatural(int y, int x, int H, int strokeWidth, const TStaveRecord& stave,
                                            TProfileSpan buf, TShortRect& hit) {
    const int u = m_page.smallUnit;
    const int half = (H >> 1) - ((H + 8) >> 4);
    const TShortRect window{int16_t(x), int16_t(y - half), int16_t(x + (H >> 1)), int16_t(y + half)};
    int min = 0, max = 0, mean = 0;
    if (!m_accidentals.SignColumnProfile(window, buf, min, max, mean)) return false;
    const int columns = window.right - window.left;
    const int16_t* p = buf.values;
    // Vertical extents through the row at a stroke's heaviest column.
    const auto extent = [&](const key_change::TRun& s, int& top, int& bottom) {
        int best = s.start;
        for (int j = s.start; j < s.end; ++j)
            if (p[j] > p[best]) best = j;
        int16_t from = int16_t(y), to = 0;
        if (m_rle.GetColumnRunAt(window.left + best, from, to) != 0) return false;
        top = from, bottom = to;
        return true;
    };
    for (int threshold = H >> 2; threshold <= max; threshold += std::max(1, threshold >> 3)) {
        const key_change::TRun s1 = key_change::RunAtOrAbove(p, 0, columns, threshold);
        if (!s1.Found() || s1.start >= H >> 1) break;
        const key_change::TRun s2 = key_change::RunAtOrAbove(p, s1.end, columns, threshold);
        const int narrow = std::min(std::max(H >> 2, threshold - (threshold >> 3)), strokeWidth + 1);
        if (!s2.Found() || s1.Width() >= narrow || s2.Width() >= narrow || s2.start - s1.start >= H >> 2) continue;
        int t1 = 0, b1 = 0, t2 = 0, b2 = 0;
        if (!extent(s1, t1, b1) || !extent(s2, t2, b2)) continue;
        const int fall = b1 - t2;
        if (fall > H >> 2 && fall < (stave.lineThickness >> 1) + (H >> 1) && t2 - t1 >= u && b2 - b1 >= u &&
            (t2 - t1) + (b2 - b1) > 2 * u) {
            hit = {int16_t(window.left + s1.start), int16_t(t1), int16_t(window.left + s2.end), int16_t(b2)};
            return true;
        }
    }
    return false;
}

int CKeySignatureFinder::FindKeyCancellation(int clef, int oldKey, TShortRect* rects, const TStaveRecord& stave,
                                         const int16_t* symbols, TProfileSpan buf) {
    const int count = oldKey & 0xFF;
    if (count <= 0 || count > 7 || (oldKey & 0x300) == 0) return 0;
    const uint8_t* order = KeyOrder(clef, (oldKey & 0x200) != 0);
    if (order == nullptr) return 0;
    const int x = rects[0].right;
    TStaffLineSample lines;
    if (!KeyLinesAt(x, stave, lines)) return 0;
    const int l1 = lines.y[0], l5 = lines.y[4], H = l5 - l1, u = m_page.smallUnit;
    TShortRect boxes[250];
    const int boxCount = key_change::SymbolBoxes(symbols, boxes, 250);
    const int strokeWidth = 2 * (u + ((u + 1) >> 1));
    // The C clefs' keys may stand an octave off their table, as the key scan allows.
    const bool octaves = clef >= 3 && clef <= 5;
    const auto octave = [](int c) { return c <= 0x82 ? c + 7 : c >= 0x86 ? c - 7 : c; };
    // The first natural from the symbol list: its two strokes as two boxes. Answers its index in
    // the old key's order, or -1.
    TShortRect unite{};
    const auto fromBoxes = [&]() {
        int first = 0;
        while (first < boxCount && boxes[first].left <= x) ++first;
        if (first + 1 >= boxCount) return -1;
        const TShortRect& a = boxes[first];
        // The second stroke: the next box beside the first one's rows (the list also holds what
        // stands above and below the stave in the same columns).
        const auto overlaps = [&a](const TShortRect& b) {
            return (a.top >= b.top && a.top < b.bottom) || (a.bottom >= b.top && a.bottom < b.bottom);
        };
        int second = first + 1;
        while (second + 1 < boxCount && !overlaps(boxes[second]) && boxes[second + 1].left - a.right < H >> 2) ++second;
        const TShortRect& b = boxes[second];
        const int drop = a.bottom - b.top;
        if (a.left - x > 2 * (l5 - lines.y[1]) || a.left - x >= H >> 1 || !overlaps(b) || b.left - a.right >= H >> 2 ||
            a.right - a.left > strokeWidth || b.right - b.left > strokeWidth || drop < H >> 2 ||
            drop > (H >> 1) + (H >> 4) || std::abs(a.top - b.top) < u || std::abs(a.bottom - b.bottom) < u)
            return -1;
        // The natural's place among the lines and spaces.
        const int o = (b.top + a.bottom) / 2;
        const int reach = H + ((H + 4) >> 3);
        if (o < l1 - reach || o > l5 + reach) return -1;
        int code = 0, distance = 1 << 30;
        for (int c = 0x8A; c >= 0x7E; --c) {
            const int d = std::abs(PositionRow(c, lines) - o);
            if (d < distance) distance = d, code = c;
        }
        if (distance >= H >> 3) return -1;
        for (int i = 0; i < count; ++i)
            if (order[i] == code || (octaves && octave(order[i]) == code)) {
                unite = {a.left, std::min(a.top, b.top), b.right, std::max(a.bottom, b.bottom)};
                return i;
            }
        return -1;
    };
    // A natural by column profiles from column `from` at the old key's position i (a C clef's also
    // an octave off).
    const auto naturalAt = [&](int i, const TStaffLineSample& at, int from, TShortRect& hit) {
        for (int pass = 0; pass < (octaves ? 2 : 1); ++pass) {
            if (pass == 1 && octave(order[i]) == order[i]) break;
            const int code = pass == 0 ? order[i] : octave(order[i]);
            if (FindCancellingNatural(PositionRow(code, at), from, H, strokeWidth, stave, buf, hit)) return true;
        }
        return false;
    };
    int m = fromBoxes();
    // Where the column analysis joined the strokes into one box (a turned page), the first natural
    // is looked for by column profiles at each position of the old key in turn.
    for (int i = 0; i < count && m < 0; ++i) {
        TShortRect hit{};
        if (naturalAt(i, lines, x, hit)) m = i, unite = hit;
    }
    if (m < 0) return 0;
    TShortRect previous = unite;
    int verified = 1;
    for (int i = m + 1; i < count; ++i) {
        // Two strokes of a natural at the next position of the old key.
        TStaffLineSample at;
        if (!KeyLinesAt(previous.right + 1, stave, at)) break;
        TShortRect hit{};
        if (!naturalAt(i, at, previous.right + 1, hit)) continue;
        UnionShortRects(unite, unite, hit);
        previous = hit;
        ++verified;
    }
    const int naturals = count - m;
    if (2 * verified <= naturals) return 0;
    rects[0] = unite;
    return naturals;
}

int CKeySignatureFinder::DetectTimeSignatureAt(const TShortRect& box, TProfileSpan buf, const TStaveRecord& stave) {
    TStaffLineSample lines;
    if (!KeyLinesAt((box.left + box.right) >> 1, stave, lines)) return 0;
    const int H = lines.y[4] - lines.y[0], u = m_page.smallUnit, l3 = lines.y[2];
    const int columns = std::min<int>(box.right - box.left, (H >> 2) - ((H + 8) >> 4));
    if (columns <= 0) return 0;
    const int16_t left = box.left, right = int16_t(box.left + columns);
    const int reach = (H + 2) >> 2, shift = (H + 1) >> 1, r = 2 * reach;
    struct TBand {
        TShortRect rect;
        int inked = 0;
        int empty = 0;
        int columnMin = 0;
        int columnMean = 0;
    } bands[3];  // upper, middle, lower
    for (int i = 0; i < 3; ++i) {
        TBand& band = bands[i];
        const int centre = l3 + (i - 1) * shift;
        band.rect = {left, int16_t(centre - reach), right, int16_t(centre + reach)};
        int min = 0, max = 0, mean = 0;
        if (!m_accidentals.SignRowProfile(band.rect, buf, min, max, mean)) return 0;
        band.empty = m_accidentals.CountEmptyRows(band.rect, buf.values);
        band.inked = r - band.empty;
        if (!m_accidentals.SignColumnProfile(band.rect, buf, min, max, mean)) return 0;
        band.columnMin = min, band.columnMean = mean;
    }
    const TBand& upper = bands[0];
    const TBand& middle = bands[1];
    const TBand& lower = bands[2];
    const int16_t* p = buf.values;
    // Common time: a C filling the middle band with little above and below.
    const auto thinOuter = [&](const TBand& band) {
        return band.inked < (H >> 2) - (H >> 4) && band.inked < band.columnMin + band.columnMean;
    };
    if (middle.empty <= u && thinOuter(upper) && thinOuter(lower)) {
        int min = 0, max = 0, mean = 0;
        m_accidentals.SignColumnProfile(middle.rect, buf, min, max, mean);
        int k = (middle.inked >> 4) + (middle.inked >> 1);
        int j = 0;
        while (j < columns && p[j] <= k) ++j;
        if (j >= columns) return 4;
        const int strokeStart = j;
        while (j < columns && p[j] > k) k = std::max(k, 3 * p[j] / 4), ++j;
        const int widest = std::clamp((upper.columnMin + lower.columnMin) / 2, u + (u >> 1), 2 * u);
        if (j - strokeStart > widest || j >= columns) return 4;
        while (j < columns && p[j] <= k) ++j;
        if (j < columns) {
            const int secondStart = j;
            while (j < columns && p[j] > k) ++j;
            if (j - secondStart > u + (u >> 1)) return 4;
        }
    }
    // Digits in the upper and the lower two spaces.
    const auto digitBand = [&](const TBand& band) {
        return band.inked >= (r - u + 1) >> 1 && band.inked <= (r + 2 * u + 1) >> 1;
    };
    if (middle.empty < u && digitBand(upper) && digitBand(lower)) {
        int top = 0, bottom = 0;
        return m_times.ReadTimeSignatureDigits(box, top, bottom, stave) ? top * 256 + bottom : 0;
    }
    // A thin bar first: a narrow stroke across the whole window.
    int min = 0, max = 0, mean = 0;
    TShortRect thin{int16_t(left - ((H + 4) >> 3)), int16_t(l3 - (reach + ((H + 4) >> 3))),
                    int16_t(right + ((H + 4) >> 3)), int16_t(l3 + reach + ((H + 4) >> 3))};
    thin = m_rle.ClipShortRectToImage(thin);
    if (!m_accidentals.SignColumnProfile(thin, buf, min, max, mean)) return 0;
    const int thinColumns = thin.right - thin.left, thinHeight = thin.bottom - thin.top;
    const key_change::TRun s1 = key_change::RunAtOrAbove(p, 0, thinColumns, H >> 1);
    key_change::TRun s2;
    int stopped = thinColumns;
    if (s1.Found()) {
        s2 = key_change::RunAtOrAbove(p, s1.end + u, thinColumns, H >> 1);
        stopped = s2.Found() ? s2.end : thinColumns;
        const int tolerance = (H + 8) >> 4;
        if (s1.Width() < 2 * u && thinHeight - max < (H + 16) >> 5 &&
            (!s2.Found() || s2.Width() >= 2 * u || std::abs(s1.peak - s2.peak) >= tolerance ||
             thinHeight - s1.peak >= tolerance || thinHeight - s2.peak >= tolerance))
            return 2;
    }
    // A thick bar first, then a thin one: the end of a piece or a repeat.
    int centre = 0;
    const int s1Start = s1.Found() ? s1.start : 0;
    if (stopped - s1Start > (H >> 4) + (H >> 2)) {
        centre = (left + right) >> 1;
    } else {
        const key_change::TRun full = key_change::RunAtOrAbove(p, 0, thinColumns, std::max(max, 1));
        centre = thin.left + (full.Found() ? (full.start + full.end) >> 1 : thinColumns >> 1);
    }
    const int halfWidth = ((H + 16) >> 5) + ((H + 2) >> 2), halfHeight = ((H + 4) >> 3) + ((H + 8) >> 4);
    const TShortRect thick = m_rle.ClipShortRectToImage(
        {int16_t(centre - halfWidth), int16_t(l3 - halfHeight), int16_t(centre + halfWidth), int16_t(l3 + halfHeight)});
    if (!m_accidentals.SignColumnProfile(thick, buf, min, max, mean)) return 0;
    const int thickColumns = thick.right - thick.left, thickHeight = thick.bottom - thick.top;
    const int startThreshold = std::max({max - (max >> 1), thickHeight - thickHeight / 2, (max + mean) >> 1});
    const auto stroke = [&](int from) {
        key_change::TRun run;
        int j = std::max(from, 0);
        while (j < thickColumns && p[j] <= startThreshold) ++j;
        if (j >= thickColumns) return run;
        run.start = j;
        int threshold = startThreshold;
        while (j < thickColumns && p[j] > threshold) {
            if (j + 4 < thickColumns) threshold = std::max(threshold, p[j] - p[j + 4] / 8);
            ++j;
        }
        run.end = j;
        return run;
    };
    const key_change::TRun t1 = stroke(0);
    if (!t1.Found()) return 0;
    const key_change::TRun t2 = stroke(t1.end + u);
    const int thickWidth = u + ((u + 1) >> 1);
    if (t2.Found() && std::abs(t1.Width() - t2.Width()) >= u && t1.Width() > thickWidth && t2.Width() <= thickWidth &&
        t2.start - t1.end >= u)
        return 2;
    return 0;
}
