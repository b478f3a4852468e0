#include "recognition/stems/Flags.h"

#include <algorithm>
#include <cstdlib>

#include "recognition/locate/StaveParams.h"
#include "recognition/rle/RleImage.h"
#include "recognition/staves/StaveTable.h"
#include "recognition/stems/HeadShapes.h"

namespace {

// Humps examined along one stem: six flags with the staff lines and heads beside them.
constexpr int kMaxHumps = 32;

struct TStaveSizes {
    int height = 0;     // H
    int lines = 5;      // line count
    int space = 20;     // S
    int thickness = 0;  // T: one line's thickness plus a fifth of a staff space
    // The staff space: from the stave's height where it has more than three lines.
    int Space() const {
        const int L = std::max(lines, 2);
        return L > 3 ? height / (L - 1) : space;
    }
};

// The black runs of row y that reach into columns left … right - 1: how many, the first's start
// and end, and the last's end.
struct TRowInk {
    int runs = 0, first = 0, firstEnd = 0, last = 0;
};

TRowInk InkIn(const CRleImage& image, int left, int right, int y) {
    TRowInk ink;
    right = std::min(right, int(image.Geometry().width));
    for (int x = std::max(left, 0), s = 0, e = 0; x < right; x = std::max(e, x + 1))
        if (RowRunAt(image, x, y, s, e)) {
            if (ink.runs++ == 0) {
                ink.first = s;
                ink.firstEnd = e;
            }
            ink.last = e;
        }
    return ink;
}

TStaveSizes SizesOf(const CStaveParams& params) {
    TStaveSizes s;
    s.height = params.Height();
    if (const TStaveRecord* stave = params.Stave()) {
        s.lines = stave->samples[0].lineCount;
        s.space = stave->spacing;
        // From the barline stage on, the record holds the column-ink level of the stave's lines
        // together: a line's thickness is its share of it. The margin for the rows bridged on
        // either side of a line grows with the music's size (4 pixels at 300 dpi).
        s.thickness = std::max(stave->lineThickness / std::max(s.lines, 1), 1) + std::max(s.Space() / 5, 1);
    }
    return s;
}

// A traced flag: enters as the stem's right edge, top and height, leaves as the flag's rectangle.
struct TFlagRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

void Unite(int32_t region[4], const TFlagRect& r, bool first) {
    if (first) {
        region[0] = r.left;
        region[1] = r.top;
        region[2] = r.right;
        region[3] = r.bottom;
        return;
    }
    region[0] = std::min(region[0], r.left);
    region[1] = std::min(region[1], r.top);
    region[2] = std::max(region[2], r.right);
    region[3] = std::max(region[3], r.bottom);
}

// The black run of the next row at probe p, between the stem limit and beyond; false when the
// probe hits white that holds no black within (x, x + ext) on either side, or an empty run.
bool ProbeRow(const CRleImage& image, int p, int y, int x, int ext, int stemLimit, int& s, int& e, bool& touches) {
    if (!RowRunAt(image, p, y, s, e)) {
        int q = -1;
        if (e > x && e < x + ext) q = e;
        else if (s - 1 > x && s - 1 < x + ext) q = s - 1;
        if (q < 0 || !RowRunAt(image, q, y, s, e)) return false;
    }
    if (e <= s) return false;
    touches = s < stemLimit;
    if (touches) s = stemLimit;
    return true;
}

// Follows the flag row by row from its peak away from the stem's tip; true when it is a flag.
bool TraceFlag(const CRleImage& image, TFlagRect& flag, int peak, int peakExtent, int w, const CStaveParams& params,
               bool up) {
    const TStaveSizes sizes = SizesOf(params);
    const int x0 = flag.left, y0 = flag.top, n = flag.right;
    int x = x0, ext = peakExtent, largest = peakExtent;
    const int limit = peakExtent + 1;
    int y = y0 + peak, length = 1, misses = 0, totalMisses = 0, drift = 0;
    int previousCentre = x0 + peakExtent / 2;
    const int stemLimit = x0 + w / 2;
    const int height = image.Geometry().height;
    bool hit = false;
    for (int rows = 0; rows <= n + 2 * sizes.space; ++rows) {
        const int next = up ? y + 1 : y - 1;
        if (next < 0 || next >= height) break;
        int probes[3] = {x + ext / 2, x + ext, x};
        if (hit) {
            probes[0] = x + ext;
            probes[1] = x + ext / 2;
        } else {
            auto far = [&](int px) {
                int s = 0, e = 0;
                if (!ColumnRunAt(image, px, y, s, e)) return 0;
                return up ? e - y : y + 1 - s;
            };
            if (far(x + ext) > far(x + ext / 2)) {
                probes[0] = x + ext;
                probes[1] = x + ext / 2;
            }
        }
        bool decided = false, stop = false;
        for (int k = 0; k < 3 && !decided; ++k) {
            if (k == 2 && !hit) break;
            int s = 0, e = 0;
            bool touches = false;
            if (!ProbeRow(image, probes[k], next, x, ext, stemLimit, s, e, touches)) continue;
            decided = true;
            const int l = e - s;
            if (touches || l > limit || l > ext + ext / 2) {
                ++misses;
                if (totalMisses + misses > sizes.thickness) stop = true;
                if (misses % 3 != 0 && drift != 0) x += drift > 0 ? 1 : -1;
                if (misses % 3 == 0) ++ext;
            } else {
                hit = true;
                x = (x + 3 * s) / 4;
                ext = (ext + 3 * l) / 4;
                const int centre = x + ext / 2;
                drift = drift / 2 + centre - previousCentre;
                previousCentre = centre;
                totalMisses += misses;
                length += misses + 1;
                misses = 0;
                largest = std::max(largest, e - x0);
            }
        }
        if (!decided) break;
        y = next;
        if (stop) break;
    }
    flag.left = x0;
    flag.right = x0 + largest;
    if (up) {
        flag.top = y0 + peak;
        flag.bottom = y0 + peak + length;
    } else {
        flag.top = y0 + peak - length;
        flag.bottom = y0 + peak;
    }
    const int L = sizes.lines;
    if (L > 3) {
        const int s = sizes.height / (L - 1);
        return length > sizes.height / L && flag.top >= y0 - s && flag.bottom <= y0 + n + s &&
               totalMisses <= length / 2 && largest >= sizes.height / (2 * L - 2);
    }
    const int s = sizes.space;
    return length > 4 * s / 5 && flag.top >= y0 - s && flag.bottom <= y0 + n + s && totalMisses <= length / 2 &&
           largest >= s / 2;
}

// Verdicts on a hump of the extent profile.
constexpr int kNoFlag = 0;     // no hump, or one that does not taper toward the tip
constexpr int kUntraced = 1;   // a tapering hump whose stroke could not be traced as a flag
constexpr int kTraced = 2;     // a flag

// A hump of the profile: its first row, peak and end, the verdict and the traced rectangle.
struct THump {
    int first = 0, peak = 0, end = 0;
    int verdict = kNoFlag;
    TFlagRect rect;
};

// The next hump's verdict; `peak` receives its peak.
int FindNextFlag(const CRleImage& image, int& position, int n, TFlagRect& candidate, const int16_t* v,
                 const CStaveParams& params, int w, bool up, int& peak) {
    if (w == 0) w = 1;
    int end = n;
    peak = flags::FindExtentPeak(v, position + 1, end);
    const int start = position;
    if (peak < 0 || end <= position) {
        position = n;
        return kNoFlag;
    }
    position = end;
    if (!flags::IsFlagTaper(peak, n, v, up)) return kNoFlag;
    if (end == start + 1 || peak == 0) return kNoFlag;
    return TraceFlag(image, candidate, peak, v[peak], w, params, up) ? kTraced : kUntraced;
}

}  // namespace

namespace flags {

void GetRunExtentProfile(const CRleImage& image, int x, int first, int last, int minX, int16_t* v) {
    for (int y = first; y <= last; ++y) {
        int s = 0, e = 0;
        v[y - first] = RowRunAt(image, x, y, s, e) ? int16_t(e - std::max(s, minX)) : int16_t(0);
    }
}

void CleanExtentProfile(int16_t* v, int n, int largest, bool filter) {
    if (filter) {
        for (int i = 0; i < n; ++i) {
            if (v[i] > largest) v[i] = -1;
            if (i < n - 1 && std::abs(v[i + 1] - v[i]) > 5) {
                v[i + 1] = -1;
                ++i;
            }
        }
        for (int i = 1; i < n - 1; ++i)
            if (v[i - 1] < 0 && v[i] >= 0 && (v[i + 1] < 0 || 2 * v[i] > 3 * v[i + 1])) v[i] = -1;
        for (int i = n - 2; i >= 1; --i)
            if (v[i + 1] < 0 && v[i] >= 0 && (v[i - 1] < 0 || 2 * v[i] > 3 * v[i - 1])) v[i] = -1;
    }
    int lastGood = -1;
    for (int i = 0; i < n;) {
        if (v[i] >= 0) {
            lastGood = i++;
            continue;
        }
        int j = i;
        while (j < n && v[j] < 0) ++j;
        const int ia = lastGood >= 0 ? lastGood : 0;
        const int a = lastGood >= 0 ? v[lastGood] : 0;
        int ib = j, b = 0;
        if (j < n) b = v[j];
        else ib = i + 1;
        for (int k = i; k < j; ++k) v[k] = int16_t(ib == ia ? a : a + (b - a) * (k - ia) / (ib - ia));
        i = j;
    }
}

int FindExtentPeak(const int16_t* v, int start, int& end) {
    const int count = end;
    int i = start;
    if (i >= count) return -1;
    while (i < count - 1 && v[i] <= v[i + 1]) ++i;
    int peak = i;
    int j = peak + 1;
    while (j < count - 1) {
        if (v[j] > v[peak]) peak = j;
        if (v[j + 1] > v[j] && !(v[j] > v[peak] / 3 + 1 && v[j] > 1)) break;
        ++j;
    }
    end = std::min(j, count);
    return peak;
}

bool IsFlagTaper(int peak, int n, const int16_t* v, bool up) {
    const int half = std::max(v[peak] / 2, 1);
    int c = v[peak];
    const int step = up ? -1 : 1;
    for (int k = peak + step; k >= 1 && k <= n - 2; k += step) {
        const int x = v[k];
        if (c - x > std::max(c / 2, 1)) return false;
        if (x > c || x <= half) return true;
        c = x;
    }
    return true;
}

}  // namespace flags

int CountFreeEndFlags(const CRleImage& image, const int32_t stem[4], bool up, int32_t region[4],
                      const CStaveParams& params, int32_t* farthest) {
    int16_t* v = params.GetTransferRow(4);
    const TStaveSizes sizes = SizesOf(params);
    const int n = stem[3] - stem[1];
    if (farthest) *farthest = up ? stem[1] : stem[3];
    if (n <= 1 || stem[2] <= stem[0]) return 0;
    flags::GetRunExtentProfile(image, stem[2] - 1, stem[1], stem[3], stem[2] - 1, v);
    const int e = sizes.lines == 5 ? sizes.height : 4 * sizes.space;
    const int largest = e / 5;
    flags::CleanExtentProfile(v, n, largest, true);
    // Flags stacked closely (one or two white rows between them at the stem) run into the next
    // flag, a staff line or the head and past the head end before they can be traced far. A
    // tapering hump whose trace is refused still counts when it follows a traced flag within a
    // staff space, continuing the stack. Every counted hump is at least half as wide at its peak
    // as a traced flag must grow, and taller at a quarter of its peak than a staff line crossing
    // the stem with a bridged row on either side (T is the line thickness plus 4): a flag's root
    // widens over many rows, so that a line lying over its widest rows leaves it tall enough.
    const int L = std::max(sizes.lines, 2);
    const int space = sizes.Space();
    const int widest = std::max(L > 3 ? sizes.height / (4 * L - 4) : sizes.space / 4, 2);
    const int tallest = std::max(sizes.thickness - 1, 2);
    THump humps[kMaxHumps];
    // A stroke crossing the stem (a tremolo's slash) reaches as far left of it as right over most
    // of its rows, no further than a flag may reach (a staff line or a head goes on); a flag leaves
    // the stem's left side alone.
    auto crossesStem = [&](int y, int extent) {
        int s = 0, e = 0;
        return stem[0] > 0 && RowRunAt(image, stem[0] - 1, y, s, e) && 2 * (stem[0] - s) >= extent &&
               stem[0] - s <= largest;
    };
    auto flagLike = [&](const THump& hump) {
        const int extent = v[hump.peak];
        if (extent < widest) return false;
        int rows = 0, crossing = 0;
        for (int i = hump.first; i <= std::min(hump.end, n - 1); ++i)
            if (4 * v[i] >= extent) {
                ++rows;
                crossing += crossesStem(stem[1] + i, extent) ? 1 : 0;
            }
        return rows >= tallest && 2 * crossing < rows;
    };
    int humpCount = 0, position = 0, count = 0;
    while (position < n - 1 && count < 6 && humpCount < kMaxHumps) {
        THump& hump = humps[humpCount];
        hump.rect = TFlagRect{stem[2], stem[1], n, 0};
        hump.first = position + 1;
        hump.verdict =
            FindNextFlag(image, position, n, hump.rect, v, params, stem[2] - stem[0], up, hump.peak);
        hump.end = position;
        if (hump.verdict == kNoFlag) continue;
        if (!flagLike(hump)) continue;
        if (hump.verdict == kTraced) ++count;
        ++humpCount;
    }
    for (bool grown = count > 0; grown && count < 6;) {
        grown = false;
        for (int i = 0; i < humpCount && count < 6; ++i) {
            if (humps[i].verdict != kUntraced) continue;
            const THump* previous = i > 0 ? &humps[i - 1] : nullptr;
            const THump* next = i + 1 < humpCount ? &humps[i + 1] : nullptr;
            const bool before = previous && previous->verdict == kTraced && humps[i].peak - previous->peak <= space;
            const bool after = next && next->verdict == kTraced && next->peak - humps[i].peak <= space;
            if (before || after) {
                humps[i].verdict = kTraced;
                ++count;
                grown = true;
            }
        }
    }
    bool first = true;
    for (int i = 0; i < humpCount; ++i)
        if (humps[i].verdict == kTraced) {
            Unite(region, humps[i].rect, first);
            first = false;
            if (farthest && (up ? humps[i].peak > *farthest - stem[1] : humps[i].peak < *farthest - stem[1]))
                *farthest = stem[1] + humps[i].peak;
        }
    return count;
}

int CountFlagInHead(const CRleImage& image, const int32_t stem[4], bool up, const int32_t region[4],
                    int32_t farthest, const int32_t head[4], const CStaveParams& params) {
    const TStaveSizes sizes = SizesOf(params);
    const int space = sizes.Space();
    const int width = region[2] - stem[2];
    if (space <= 0 || width <= 2 || head[3] <= head[1]) return 0;
    if (up ? region[3] < head[1] - space : region[1] > head[3] + space) return 0;
    if ((up ? head[1] - farthest : farthest - head[3]) <= space / 4) return 0;
    // The flags' outer half, from the head's far third on past the head by up to a space: rows of
    // a stroke no wider than a quarter space after rows as wide as the head; lines crossing the
    // stroke are passed over.
    const int left = stem[2] + width / 2, right = std::min(stem[2] + width + 2, int(image.Geometry().width));
    const int narrow = std::max(space / 4, 2);
    const int third = (head[3] - head[1]) / 3;
    const int from = up ? head[3] - third : head[1] + third;
    const int to = up ? std::min(head[3] + space, int(image.Geometry().height) - 1) : std::max(head[1] - space, 0);
    const int step = up ? 1 : -1;
    int tail = 0, wide = 0;
    for (int y = from; up ? y <= to : y >= to; y += step) {
        const TRowInk ink = InkIn(image, left, right, y);
        if (ink.runs == 0) break;
        if (ink.firstEnd - ink.first <= narrow) {
            ++tail;
            wide = 0;
        } else if (tail > 0 && ++wide > sizes.thickness) {
            break;
        }
    }
    return tail >= space / 3 ? 1 : 0;
}

int CountFlagTailInFurtherHead(const CRleImage& image, const int32_t stem[4], bool up, int count, int32_t farthest,
                               const int32_t nearest[4], const int32_t further[4], const CStaveParams& params) {
    const int space = SizesOf(params).Space();
    const int rows = std::min(nearest[3] - nearest[1], further[3] - further[1]) / 4;
    if (count < 2 || space <= 0 || rows < 2) return 0;
    // The stack's pitch from the tip to the farthest counted peak; the next flag's place must lie
    // in the nearest head.
    const int tip = up ? stem[1] : stem[3];
    const int pitch = std::abs(farthest - tip) / count;
    const int next = up ? farthest + pitch : farthest - pitch;
    if (pitch <= 0 || next < nearest[1] || next >= nearest[3]) return 0;
    const int height = image.Geometry().height;

    // Up stems: the tail leaves the further head's far side. Past the rows of the head and of the
    // lines along it (and white rows within a quarter space), a stub apart from the stem, in the
    // flags' outer half, no wider than a quarter space over an eighth of a space (two rows at least)
    // and ending in white: a dot's top rows widen.
    if (up) {
        const int flagsRight = std::max<int>(further[2], stem[2] + 2);
        const int left = (stem[2] + flagsRight) / 2, narrow = std::max(space / 4, 2);
        int stub = 0, k = 0;
        bool white = false;
        for (int y = further[3] - 1; k < space && y < height; ++k, ++y) {
            const TRowInk ink = InkIn(image, left, flagsRight, y);
            if (ink.runs == 0) {
                if (stub > 0) {
                    white = true;
                    break;
                }
                if (k > space / 4) break;
            } else if (ink.runs == 1 && ink.first > stem[2] && ink.last < flagsRight + 2 &&
                       ink.last - ink.first <= narrow) {
                ++stub;
            } else if (stub > 0 || k >= space / 2) {
                break;
            }
        }
        if (white && stub >= std::max(space / 8, 2)) return 1;
    }

    // Or the tail ends in the further head's quarter toward the nearest one, which then reaches
    // farther right than the nearest head's quarter on the same side: by a quarter space over the
    // rows compared, two rows at least by two pixels or more (an edge a pixel off on every row is
    // the scan's noise). A row's right end is that of the ink in the head's right half: 0 on white,
    // -1 on a row a line crosses (running on past the head), and neither is compared.
    auto rightEnd = [&](const int32_t head[4], int y) {
        if (y < 0 || y >= height) return 0;
        const TRowInk ink = InkIn(image, (head[0] + head[2]) / 2, head[2], y);
        if (ink.runs == 0) return 0;
        return ink.last >= head[2] + 2 ? -1 : ink.last;
    };
    int gain = 0, compared = 0, reaching = 0;
    for (int i = 0; i <= rows + 1; ++i) {
        // From the row past the head's edge inward: a head's box may leave out its last row.
        const int yf = up ? further[1] - 1 + i : further[3] + 1 - i;
        const int yn = up ? nearest[1] - 1 + i : nearest[3] + 1 - i;
        const int ef = rightEnd(further, yf), en = rightEnd(nearest, yn);
        if (ef <= 0 || en <= 0) continue;
        gain += ef - en;
        reaching += ef - en >= 2 ? 1 : 0;
        ++compared;
    }
    return compared >= 2 && reaching >= 2 && gain >= space / 4 ? 1 : 0;
}

int CountFreeEndFlagsHymnal(const CRleImage& image, const int32_t stem[4], bool up, int32_t region[4],
                            const CStaveParams& params) {
    int16_t* buffer = params.GetTransferRow(4);
    const int h = params.FilledHeadWidth();
    const int H = int16_t(params.Height());
    const int q = H / 4;
    const int left = stem[2], right = std::min<int>(stem[2] + h, image.Geometry().width);
    const int top = up ? stem[1] : stem[1] + q;
    const int bottom = up ? stem[3] - q : stem[3];
    const int n = bottom - top;
    if (n <= 0 || right <= left || h <= 0 || H < 8) return 0;
    TShortRect strip;
    SetShortRect(strip, left, top, right, bottom);
    int lo = 0, hi = 0, mean = 0;
    image.GetRowProfile(strip, lo, hi, mean, buffer, image.RowList());
    int16_t* second = params.GetTransferRow(5);
    const int t = h / 3;
    int count = 0;
    bool any = false;
    for (int i = 0; i < n;) {
        if (buffer[i] <= t) {
            ++i;
            continue;
        }
        int j = i + 1;
        while (j < n && buffer[j] >= t) ++j;
        if (j - i > H / 8) {
            TShortRect band;
            SetShortRect(band, left, top + i, right, top + j);
            image.GetRowProfile(band, lo, hi, mean, second, image.RowList());
            int64_t black = 0;
            for (int k = 0; k < j - i; ++k) black += second[k];
            if (black <= int64_t(j - i) * h * 3 / 4) {
                Unite(region, TFlagRect{left, top + i, right, top + j}, !any);
                any = true;
                count += (j - i + H / 8) / (H / 4);
            }
        }
        i = j + 1;
    }
    return count;
}
