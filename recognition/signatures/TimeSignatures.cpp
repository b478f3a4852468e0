// Time signatures at the stave starts and behind key changes: one search per stave, a vote per
// system, the winner's items in the time-signature manager.
#include "recognition/signatures/TimeSignatures.h"

#include <algorithm>
#include <cstdlib>

#include "recognition/builder/ScoreBuilder.h"
#include "recognition/signatures/TimeSignatureFinder.h"
#include "recognition/locate/LocContext.h"
#include "recognition/signatures/TimeProfiles.h"

namespace {

constexpr int kBins = 20;
constexpr int kProfileSlots = 8;

// The value 1 .. 19 with the highest count, the larger on a tie; an 8 or 9 as often voted as 3
// gives way to 3.
int Winner(const int* bins) {
    int best = 1;
    for (int v = 1; v < kBins; ++v)
        if (bins[v] >= bins[best]) best = v;
    if ((best == 8 || best == 9) && bins[best] == bins[3]) best = 3;
    return best;
}

TShortRect Rect(int left, int top, int right, int bottom) {
    return {int16_t(left), int16_t(top), int16_t(right), int16_t(bottom)};
}

}  // namespace

CTimeSignatureFinder::CTimeSignatureFinder(const TPageMetrics& page, CRleImage& rle, CScoreBuilder* builder,
                                           CLocContext* locContext, TSignatureWork& work)
    : m_page(page), m_rle(rle), m_builder(builder), m_locContext(locContext), m_signatureWork(work) {}

int CTimeSignatureFinder::ClipRect(TShortRect& destination, const TShortRect& source) const {
    return ClipShortRectToPage(m_page.geometry, destination, source);
}

bool CTimeSignatureFinder::InflateRectInImage(TShortRect& rect, int dx, int dy) const {
    return InflateShortRectInPage(m_page.geometry, rect, dx, dy);
}

TTimeCode VoteTimeSignature(const TTimeCode* codes, int count) {
    int numerators[kBins] = {}, denominators[kBins] = {}, symbols[kBins] = {};
    for (int i = 0; i < count; ++i) {
        const TTimeCode code = codes[i];
        if (code.IsNumeric()) {
            if (code.Top() < kBins) ++numerators[code.Top()];
            if (code.Bottom() < kBins) ++denominators[code.Bottom()];
        } else if (code.Packed() >= 1 && code.Packed() < kBins) {
            ++symbols[code.Packed()];
        }
    }
    const int n = Winner(numerators), d = Winner(denominators), s = Winner(symbols);
    if (symbols[s] > numerators[n] || symbols[s] > denominators[d])
        return symbols[s] >= 1 && symbols[s] >= (count + 1) / 2 ? TTimeCode::FromPacked(s) : TTimeCode();
    if (numerators[n] < 1 || denominators[d] < 1) return {};
    // An eight alone is too often a misread three.
    if (n == 8 && count >= 2 && numerators[n] + denominators[d] < 3) return {};
    return TTimeCode::Numeric(n, d);
}

// Slot 0 .. 4 serve one test at a time; the digit search keeps its band profiles in slots 5 and 6
// and its group in slot 7 until the digits are read.
int16_t* CTimeSignatureFinder::TimeProfile(int slot) {
    const int side = std::max(m_page.geometry.width, m_page.geometry.height) + 1;
    if (side != m_signatureWork.timeProfileSide) {
        m_signatureWork.timeProfiles.assign(size_t(side) * kProfileSlots, 0);
        m_signatureWork.timeProfileSide = side;
    }
    return m_signatureWork.timeProfiles.data() +
           size_t(std::clamp(slot, 0, kProfileSlots - 1)) * size_t(side);
}

void CTimeSignatureFinder::RecognizeTimeSignatures(int column, TSignatureFrame& frame, TStaveTable& table) {
    if (m_builder != nullptr) {
        const int count = std::clamp(table.staveCount, 0, std::min<int>(kMaxStaves, TSignatureFrame::kStaves));
        m_builder->ResetCursor(column);
        int k = 0;
        while (k < count && m_builder->SelectSystem(column, CScoreBuilder::kAdvance)) {
            int staves[TSignatureFrame::kStaves];
            int n = 0;
            while (k < count && m_builder->SelectStaveInSystem(column, CScoreBuilder::kAdvance)) staves[n++] = k++;
            if (n > 0) RecognizeSystemTimeSignatures(staves, n, frame, table);
        }
    }
    m_locContext->Note("RecognizeTimeSignatures");
}

void CTimeSignatureFinder::RecognizeSystemTimeSignatures(const int* staves, int n, TSignatureFrame& frame,
                                                   TStaveTable& table) {
    const int u = std::max<int>(m_page.smallUnit, 1);
    TTimeCode codes[TSignatureFrame::kStaves] = {};
    bool found[TSignatureFrame::kStaves] = {};
    for (int i = 0; i < n; ++i) {
        const int k = staves[i];
        TShortRect* signs = frame.signs[k];
        const int key = frame.key[k];
        const int accidentals = key > 0 && (key & 0xFF) < 8 ? key & 0xFF : 0;
        signs[8] = signs[accidentals];
        // A later column's key rectangles may be the stave start's: the search never starts left
        // of the column's own start.
        if (signs[8].right < signs[0].right) signs[8] = signs[0];
        const TStaveRecord& stave = table.records[k];
        TShortRect start = signs[8];
        TTimeCode code;
        if (stave.samples[0].lineCount == 5 && start.right >= stave.leftX && start.right < stave.rightX)
            code = RecognizeTimeSignatureAt(start, stave);
        if (!code.IsNone()) signs[8] = start;
        codes[i] = code;
        found[i] = !code.IsNone();
    }
    // The signatures of a system stand one above the other: a stave whose search found nothing (its
    // key narrower than the others', the signature beyond the search's reach) is searched again
    // from just left of the first signature found on another stave.
    int seen = 0;
    while (seen < n && !found[seen]) ++seen;
    for (int i = 0; i < n && seen < n; ++i) {
        const int k = staves[i];
        const TStaveRecord& stave = table.records[k];
        TShortRect* signs = frame.signs[k];
        const TShortRect& other = frame.signs[staves[seen]][8];
        const int x = other.left - 2 * u - (stave.samples[0].y[4] - stave.samples[0].y[0]) / 8;
        if (found[i] || stave.samples[0].lineCount != 5 || x <= signs[8].right || x < stave.leftX ||
            x >= stave.rightX) {
            continue;
        }
        TShortRect start{int16_t(x), signs[8].top, int16_t(x), signs[8].bottom};
        const TTimeCode code = RecognizeTimeSignatureAt(start, stave);
        if (code.IsNone()) continue;
        signs[8] = start;
        codes[i] = code;
        found[i] = true;
    }
    const TTimeCode vote = VoteTimeSignature(codes, n);
    if (vote.IsNone()) std::fill(codes, codes + n, TTimeCode());
    if (vote.IsSymbol()) {
        // The symbol must stand on every stave under the union of the found ones.
        TShortRect all{};
        bool any = false;
        for (int i = 0; i < n; ++i)
            if (found[i]) {
                const TShortRect& r = frame.signs[staves[i]][8];
                if (any) UnionShortRects(all, all, r);
                else all = r;
                any = true;
            }
        for (int i = 0; i < n; ++i) {
            TStaffLineSample lines{};
            lines.x = all.left - 2 * u;
            InterpolateStaffLines(lines, table.records[staves[i]]);
            TShortRect rect = Rect(all.left - 2 * u, lines.y[0] - 2 * u, all.right + 2 * u, lines.y[4] + 2 * u);
            ClipRect(rect, rect);
            const int ok = vote == TTimeCode::Cut() ? VerifyCutTime(rect, lines) : VerifyCommonTime(rect, lines);
            codes[i] = ok ? vote : TTimeCode();
        }
    }
    int nonzero = 0;
    for (int i = 0; i < n; ++i) nonzero += !codes[i].IsNone();
    if (vote.IsNone() || 4 * nonzero < n) {
        // No signature: block [8] marks where the preamble ends, at the last key accidental or at
        // minus the clef's right edge. The time entries keep the codes carried into the column.
        for (int i = 0; i < n; ++i) {
            const int k = staves[i];
            TShortRect* signs = frame.signs[k];
            const int key = frame.key[k];
            const int accidentals = key > 0 && (key & 0xFF) < 8 ? key & 0xFF : 0;
            const int x = accidentals > 0 ? signs[accidentals].right : -signs[0].right;
            signs[8] = Rect(x, signs[0].top, x, signs[0].bottom);
        }
        return;
    }
    int first = 0;
    while (first < n && !found[first]) ++first;
    const TShortRect model = frame.signs[staves[std::min(first, n - 1)]][8];
    // A symbol goes to the manager as a denominator of its own code over no numerator.
    const int numerator = vote.Top();
    const int denominator = vote.IsNumeric() ? vote.Bottom() : vote.Packed();
    for (int i = 0; i < n; ++i) {
        const int k = staves[i];
        TShortRect& r = frame.signs[k][8];
        if (!found[i]) r.left = model.left, r.right = model.right;
        frame.time[k] = vote;
        const int32_t rect[4] = {r.left, r.top, r.right, r.bottom};
        m_locContext->TimeSignatures().AddTimeSignature(i == 0 ? 1 : 0, k, rect, numerator, denominator);
    }
}

TTimeCode CTimeSignatureFinder::RecognizeTimeSignatureAt(TShortRect& start, const TStaveRecord& stave) {
    const int u = std::max<int>(m_page.smallUnit, 1);
    const int width = m_page.geometry.width;
    const int x0 = start.right;
    TStaffLineSample at{};
    at.x = x0;
    InterpolateStaffLines(at, stave);
    if (at.lineCount < 5) return {};
    const int* y = at.y;
    const int h = y[4] - y[0];
    if (h < 8) return {};
    const int regionLeft = x0 + 2 * u;
    const int regionRight = std::min(x0 + 2 * h, width - u);
    if (regionRight - regionLeft < 2) return {};
    const auto linesAt = [&](int x) {
        TStaffLineSample s{};
        s.x = x;
        InterpolateStaffLines(s, stave);
        return s;
    };

    // The first dense column in the middle of the stave, and the dense block it begins.
    TProfileView c = DigitColumnProfile(Rect(regionLeft, y[1], regionRight, y[3]), 0);
    int max = ProfileMaxAt(c, 0, c.n - 1);
    int x1 = -1;
    for (int i = 0; i < c.n && x1 < 0; ++i)
        if (c.v[i] > max - max / 4) x1 = regionLeft + i;
    bool symbols = x1 >= 0 && max > 0;
    int x2 = x1;
    TShortRect band{};
    if (symbols) {
        const int left = std::max(regionLeft, x1 - h / 4);
        const TStaffLineSample l = linesAt(left);
        band = Rect(left, l.y[1], std::min(x1 + h / 2, regionRight), l.y[3]);
        c = DigitColumnProfile(band, 0);
        max = ProfileMaxAt(c, 0, c.n - 1);
        symbols = x1 - band.left < c.n;
    }
    if (symbols) {
        int threshold = std::min(c.v[x1 - band.left] + 1, max - max / 4);
        x2 = x1;
        while (x2 < band.left + c.n && c.v[x2 - band.left] > threshold) {
            const int v = c.v[x2 - band.left];
            threshold = std::max(threshold, v - v / 4);
            ++x2;
        }
    }

    // A stroke through the whole band: cut time, or digits with a one.
    if (symbols) {
        const int e = (h + 4) / 8;
        const TShortRect wide = Rect(band.left, band.top - e, band.right, band.bottom + e);
        const TProfileView w = DigitColumnProfile(wide, 1);
        int tallestAt = 0;
        const int tallest = ProfileMaxAt(w, 0, w.n - 1, &tallestAt);
        const int bandHeight = wide.bottom - wide.top;
        if (w.n > 0 && tallest >= bandHeight - h / 8) {
            int threshold = tallest / 2;
            int sl = tallestAt, sr = tallestAt + 1;
            while (sl > 0 && w.v[sl - 1] >= threshold) {
                --sl;
                threshold = std::max(threshold, w.v[sl] - w.v[sl] / 4);
            }
            threshold = tallest / 2;
            while (sr < w.n && w.v[sr] >= threshold) {
                threshold = std::max(threshold, w.v[sr] - w.v[sr] / 4);
                ++sr;
            }
            const int strokeLeft = wide.left + sl, strokeRight = wide.left + sr;
            if (strokeLeft > x2 && strokeRight - strokeLeft < 2 * u) {
                // The C's ends right of the stroke.
                const TShortRect right = Rect(strokeRight, wide.top, regionRight, wide.bottom);
                const TProfileView r = DigitColumnProfile(right, 2);
                int i = 0;
                while (i < r.n && r.v[i] < h / 4) ++i;
                while (i < r.n && r.v[i] >= h / 4) ++i;
                const int blockEnd = strokeRight + i;
                const int s = (h + 8) / 16;
                const int limit = u + (u + 1) / 2;
                bool cut = i > 0;
                for (int space : {0, 3}) {
                    const int middle = (y[space] + y[space + 1] + 1) / 2;
                    int mn = 0, mx = 0, mean = 0;
                    const TShortRect rows = m_rle.ClipShortRectToImage(Rect(x1, middle - s, blockEnd, middle + s + 1));
                    if (IsShortRectEmpty(rows)) cut = false;
                    else m_rle.GetRowProfile(rows, mn, mx, mean, TimeProfile(3), m_rle.RowList());
                    cut = cut && mn < limit && mean < limit;
                }
                if (cut) {
                    int mn = 0, mx = 0, mean = 0;
                    const TShortRect open = m_rle.ClipShortRectToImage(Rect(strokeRight, y[1] + 1, blockEnd, y[3]));
                    if (IsShortRectEmpty(open)) cut = false;
                    else m_rle.GetRowProfile(open, mn, mx, mean, TimeProfile(3), m_rle.RowList());
                    cut = cut && mn == 0;
                }
                if (cut) {
                    start = Rect(x1, wide.top, blockEnd, wide.bottom);
                    return TTimeCode::Cut();
                }
            }
            if (tallest >= bandHeight - h / 16) symbols = false;
        }
    }

    if (symbols && x1 < x2) {
        const TTimeCode code = FindCommonTime(start, x1, x2, regionRight, at, h);
        if (!code.IsNone()) return code;
    }
    return FindTimeDigits(start, regionLeft, regionRight, stave, at, h);
}

// Common time right of the dense block x1 .. x2: a C of two staff spaces, open to the right.
TTimeCode CTimeSignatureFinder::FindCommonTime(TShortRect& start, int x1, int x2, int regionRight,
                                               const TStaffLineSample& at, int h) {
    // The unit of the stave's own size: a small stave (a cue or ossia size) draws a thinner C.
    const int u = std::clamp((h + 10) / 20, 1, std::max<int>(m_page.smallUnit, 1));
    const int* y = at.y;
    const TShortRect band = Rect(x2, y[1], regionRight, y[3]);
    const TProfileView c = DigitColumnProfile(band, 0);
    int i = std::min(u / 2, c.n);
    const int gapStart = i;
    while (i < c.n && c.v[i] < h / 4) ++i;
    const int gapEnd = i;
    while (i < c.n && c.v[i] >= h / 4) ++i;
    if (gapEnd >= c.n || gapEnd == gapStart) return {};
    const int end = x2 + i;
    if (gapEnd - gapStart > (h + 2) / 4 || end - x1 > (h + 1) / 2) return {};
    const int s = (h + 8) / 16;
    const auto rows = [&](int left, int right, int middle, int half, int& mn, int& mx, int& mean) {
        const TShortRect r = Rect(left, middle - half, right, middle + half + 1);
        mn = mx = mean = 0;
        if (IsShortRectEmpty(r)) return false;
        m_rle.GetRowProfile(r, mn, mx, mean, TimeProfile(3), m_rle.RowList());
        return true;
    };
    int mn = 0, mx = 0, mean = 0;
    for (int space : {0, 3}) {
        rows(x1 - u, end + u, (y[space] + y[space + 1] + 1) / 2, s, mn, mx, mean);
        if (mn != 0 || mean >= u) return {};
    }
    for (int space : {1, 2}) {
        rows(x1, end, (y[space] + y[space + 1] + 1) / 2, s, mn, mx, mean);
        if (mn <= u || mean <= u) return {};
    }
    // The C's back: a tall column through space 2 and a wide row through space 3.
    const int middle2 = (y[1] + y[2] + 1) / 2, middle3 = (y[2] + y[3] + 1) / 2;
    const TShortRect back2 = Rect(x1 - u, middle2 - s, x1 + 2 * u, middle2 + s + 1);
    const TShortRect back3 = Rect(x1 - u, middle3 - s, x1 + 2 * u, middle3 + s + 1);
    int a = 0, b = 0, meanA = 0;
    const int bandRows = 2 * s + 1;
    m_rle.GetColumnProfile(m_rle.ClipShortRectToImage(back2), a, mx, meanA, TimeProfile(4), m_rle.ColumnList());
    if (2 * mx <= bandRows) return {};
    m_rle.GetRowProfile(m_rle.ClipShortRectToImage(back3), a, b, meanA, TimeProfile(4), m_rle.RowList());
    if (2 * b <= bandRows) return {};
    // Open on the right.
    const TShortRect strip = Rect(end - 2 * u, y[1] + 1, end + u, y[3]);
    bool open = false;
    if (!IsShortRectEmpty(m_rle.ClipShortRectToImage(strip))) {
        m_rle.GetRowProfile(m_rle.ClipShortRectToImage(strip), mn, mx, mean, TimeProfile(4), m_rle.RowList());
        open = mn == 0;
    }
    if (!open) {
        int mn2 = 0, mx2 = 0, mean2 = 0, mn3 = 0, mx3 = 0, mean3 = 0;
        rows(x1, end, middle2, s, mn2, mx2, mean2);
        rows(x1, end, middle3, s, mn3, mx3, mean3);
        open = mx3 < mx2 && mean3 < mean2;
    }
    if (!open) return {};
    start = Rect(x1, y[1] - s, end, y[3] + s + 1);
    return TTimeCode::Common();
}

// Digits: groups of a digit in the upper and one in the lower half of the stave that start
// together.
TTimeCode CTimeSignatureFinder::FindTimeDigits(TShortRect& start, int regionLeft, int regionRight,
                                               const TStaveRecord& stave, const TStaffLineSample& at, int h) {
    const int u = std::max<int>(m_page.smallUnit, 1);
    const int* y = at.y;
    const TProfileView upper = DigitColumnProfile(Rect(regionLeft, y[0], regionRight, y[2]), 5);
    const TProfileView lower = DigitColumnProfile(Rect(regionLeft, y[2], regionRight, y[4]), 6);
    const int q = h / 4;
    const auto next = [q](const TProfileView& p, int from) {
        for (int i = std::max(from, 0); i < p.n; ++i)
            if (p.v[i] > q) return i;
        return -1;
    };
    const auto endOf = [q](const TProfileView& p, int from) {
        int i = from;
        while (i < p.n && p.v[i] > q) ++i;
        return i;
    };
    int ua = next(upper, 0), la = next(lower, 0);
    while (ua >= 0 && la >= 0) {
        const int ue = endOf(upper, ua), le = endOf(lower, la);
        bool move = true;
        if (std::abs(ua - la) < q) {
            const int meanStart = regionLeft + (ua + la) / 2;
            const TShortRect box = m_rle.ClipShortRectToImage(
                Rect(std::max(regionLeft, meanStart - q), y[0], regionLeft + (ue + le) / 2 + h / 2, y[4] + 1));
            const TTimeCode code = TestTimeDigitGroup(start, box, meanStart, stave, at, h, move);
            if (!move) return code;
        }
        // The band whose digit comes first moves on to its next digit.
        if (ua <= la) ua = next(upper, ue + u);
        else la = next(lower, le + u);
    }
    return {};
}

// One digit group in `box` from the column `from`: its extent, the ink around it, then its
// digits. `move` stays set when the search goes on with the next digit.
TTimeCode CTimeSignatureFinder::TestTimeDigitGroup(TShortRect& start, const TShortRect& box, int from,
                                                   const TStaveRecord& stave, const TStaffLineSample& at,
                                                   int h, bool& move) {
    move = true;
    const int u = std::max<int>(m_page.smallUnit, 1);
    const int* y = at.y;
    if (IsShortRectEmpty(box) || from < box.left || from >= box.right) return {};
    const TProfileView c = DigitColumnProfile(box, 7);
    const int mn = ProfileMinAt(c, 0, c.n - 1);
    int sum = 0;
    for (int i = 0; i < c.n; ++i) sum += c.v[i];
    const int mean = (sum + c.n / 2) / c.n;
    const int threshold = std::max(3 * mn / 2, (mn + mean) / 2);
    // The group grows while the count stays above the threshold, over gaps of up to 3 units
    // (between the digits of a number).
    int l = from - box.left, r = l;
    for (;;) {
        while (l > 0 && c.v[l - 1] > threshold) --l;
        int g = l - 1;
        while (g >= 0 && l - g <= 3 * u && c.v[g] <= threshold) --g;
        if (g < 0 || l - g > 3 * u) break;
        l = g;
    }
    for (;;) {
        while (r < c.n && c.v[r] > threshold) ++r;
        int g = r;
        while (g < c.n && g - r < 3 * u && c.v[g] <= threshold) ++g;
        if (g >= c.n || g - r >= 3 * u) break;
        r = g;
    }
    if (r - l < h / 8) return {};
    // A thin stroke at the group's ends (a four's crossbar) stays under the threshold: should the
    // digits not read, they are read once more with up to half a space of columns next to the group
    // that hold ink besides the staff lines (the profile's slot is the digit reader's afterwards).
    const int halfSpace = (h + 4) / 8;
    int wl = l, wr = r;
    while (wl > 0 && l - wl < halfSpace && c.v[wl - 1] >= mn + 2) --wl;
    while (wr < c.n && wr - r < halfSpace && c.v[wr] >= mn + 2) ++wr;
    const int left = box.left + l, right = box.left + r;
    // No ink just above and below the stave.
    const int s = (h + 8) / 16;
    const auto clearOutside = [&](int x0, int x1) {
        for (const int row : {y[0] - halfSpace, y[4] + halfSpace}) {
            const TShortRect band = m_rle.ClipShortRectToImage(Rect(x0, row - s - u, x1, row + s + u + 1));
            int bmn = 0, bmx = 0, bmean = 0;
            if (!IsShortRectEmpty(band)) m_rle.GetRowProfile(band, bmn, bmx, bmean, TimeProfile(3), m_rle.RowList());
            if (bmn != 0) return false;
        }
        return true;
    };
    if (!clearOutside(left, right)) return {};
    // Ink in the middle of every staff space.
    const int t = (u + 4) / 8;
    for (int space = 0; space < 4; ++space) {
        const bool odd = space % 2 == 0;  // spaces 1 and 3
        const int middle = (y[space] + y[space + 1] + 1) / 2;
        const auto fails = [&](int row, int& smax) {
            const TShortRect band = m_rle.ClipShortRectToImage(Rect(left, row - s, right, row + s + 1));
            int smn = 0, smean = 0;
            smax = 0;
            if (IsShortRectEmpty(band)) return true;
            m_rle.GetRowProfile(band, smn, smax, smean, TimeProfile(3), m_rle.RowList());
            return (smn <= u / 2 - t - (odd ? 1 : 0) && smean <= 2 * u) || smean <= u - t || smax <= u / 2 - t + u;
        };
        int smax = 0;
        if (fails(middle, smax)) {
            int again = 0;
            if (smax <= u / 2 + u - t || fails(middle + (odd ? 1 : -1), again)) return {};
        }
    }
    move = false;
    const TShortRect digits = Rect(left, y[0], right, y[4] + 1);
    // Not a solid block.
    const int inset = (right - left + 4) / 8;
    const TShortRect inner = Rect(left + inset, digits.top, right - inset, digits.bottom);
    if (!IsShortRectEmpty(inner)) {
        int imn = 0, imx = 0, imean = 0;
        m_rle.GetColumnProfile(inner, imn, imx, imean, TimeProfile(3), m_rle.ColumnList());
        const int height = inner.bottom - inner.top;
        if (imean >= height - height / 16) return {};
    }
    if (CheckTimeSignatureShape(digits, stave) == 0) return {};
    int top = 0, bottom = 0;
    if (ReadTimeSignatureDigits(digits, top, bottom, stave)) {
        start = digits;
        return TTimeCode::Numeric(top, bottom);
    }
    if (wl == l && wr == r) return {};
    const TShortRect wider = Rect(box.left + wl, digits.top, box.left + wr, digits.bottom);
    if (!clearOutside(wider.left, wider.right) || CheckTimeSignatureShape(wider, stave) == 0 ||
        !ReadTimeSignatureDigits(wider, top, bottom, stave))
        return {};
    start = wider;
    return TTimeCode::Numeric(top, bottom);
}

int CTimeSignatureFinder::VerifyCutTime(const TShortRect& rect, const TStaffLineSample& lines) {
    const int u = std::max<int>(m_page.smallUnit, 1);
    const int* y = lines.y;
    const int hh = y[4] - y[0];
    const TProfileView c = DigitColumnProfile(rect, 0);
    if (c.n == 0 || hh < 8) return 0;
    int stroke = 0;
    const int tallest = ProfileMaxAt(c, 0, c.n - 1, &stroke);
    int strokeEnd = stroke + 1;
    while (strokeEnd < c.n && c.v[strokeEnd] == tallest) ++strokeEnd;
    if (tallest < y[3] - y[0]) return 0;
    if (stroke == 0 || ProfileMaxAt(c, 0, stroke - 1) < (hh + 4) / 4) return 0;
    const int e = (hh + 4) / 8, s = (hh + 8) / 16;
    const int bands[2][2] = {{y[0] - e, y[2]}, {y[2], y[4] + e}};
    for (const auto& rows : bands) {
        const TProfileView b = DigitColumnProfile(Rect(rect.left, rows[0], rect.right, rows[1]), 1);
        if (b.n == 0) return 0;
        int at = 0;
        const int top = ProfileMaxAt(b, 0, b.n - 1, &at);
        if (top < s || top > s + (hh + 1) / 2) return 0;
        int end = at + 1;
        while (end < b.n && b.v[end] == top) ++end;
        const int tolerance = std::max(end - at, (u + 1) / 2);
        if (at > strokeEnd - 1 + tolerance || end - 1 < stroke - tolerance) return 0;
    }
    return 1;
}

int CTimeSignatureFinder::VerifyCommonTime(const TShortRect& rect, const TStaffLineSample& lines) {
    const int u = std::max<int>(m_page.smallUnit, 1);
    const int* y = lines.y;
    const int hh = y[4] - y[0];
    if (hh < 8 || IsShortRectEmpty(rect)) return 0;
    const int s = (hh + 8) / 16;
    const auto rowMean = [&](int top, int bottom, int left, int right, int* mn = nullptr) {
        const TShortRect r = m_rle.ClipShortRectToImage(Rect(left, top, right, bottom));
        int a = 0, b = 0, mean = 0;
        if (IsShortRectEmpty(r)) return -1;
        m_rle.GetRowProfile(r, a, b, mean, TimeProfile(2), m_rle.RowList());
        if (mn) *mn = a;
        return mean;
    };
    // The outer spaces are empty (the first tried once more a little higher).
    if (rowMean(y[0] + s, y[1] - s, rect.left, rect.right) != 0 &&
        rowMean(y[0] + s - (u + 2) / 4, y[1] - s - (u + 2) / 4, rect.left, rect.right) != 0)
        return 0;
    if (rowMean(y[3] + s, y[4] - s, rect.left, rect.right) != 0) return 0;
    // Along the lines 2 and 4 the arcs are even.
    const int e = (hh + 4) / 8;
    for (const auto& rows : {std::pair{y[0] + e, y[1]}, std::pair{y[3], y[4] - e}}) {
        const TShortRect r = m_rle.ClipShortRectToImage(Rect(rect.left, rows.first, rect.right, rows.second));
        if (IsShortRectEmpty(r)) return 0;
        int a = 0, mx = 0, mean = 0;
        m_rle.GetColumnProfile(r, a, mx, mean, TimeProfile(2), m_rle.ColumnList());
        if (mx > mean + 4) return 0;
    }
    if (rowMean(y[1] + s, y[3] - s, rect.left, rect.right) < s) return 0;
    const int middle = (rect.left + rect.right) / 2;
    {
        const TShortRect r = m_rle.ClipShortRectToImage(Rect(middle, y[2] + s, rect.right, y[3]));
        if (IsShortRectEmpty(r)) return 0;
        int a = 0, mx = 0, mean = 0;
        m_rle.GetColumnProfile(r, a, mx, mean, TimeProfile(2), m_rle.ColumnList());
        if (mx < mean + 2) return 0;
    }
    int mn = 0;
    if (rowMean(y[1], y[2], rect.left, middle, &mn) < 0 || mn == 0) return 0;
    if (rowMean(y[2], y[3], rect.left, middle, &mn) < 0 || mn == 0) return 0;
    return 1;
}
