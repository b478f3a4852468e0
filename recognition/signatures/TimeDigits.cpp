// The digits of numeric time signatures: a fixed decision tree over row and column profiles of
// each digit's box and the white holes inside it.
#include <algorithm>
#include <cstdlib>

#include "recognition/signatures/TimeSignatureFinder.h"
#include "recognition/signatures/TimeProfiles.h"

namespace {

constexpr int kTopNumbers[] = {1, 2, 3, 4, 5, 6, 8, 9, 12, 15, 0};
constexpr int kBottomNumbers[] = {2, 4, 8, 16, 0};
constexpr int kLoopRows = 127;      // stroke records of one hole
constexpr int kDiagonalRows = 128;  // rows followed along a diagonal

// Profile slots of the digit tests.
enum { kRows, kLeftRows, kRightRows, kLeftQuarter, kRightQuarter, kThirdQuarter, kColumns, kLowerColumns };

bool IsAllowed(const int* list, int value) {
    for (; *list > 0; ++list)
        if (*list == value) return true;
    return false;
}

// Rises (falls) of at least two in a row profile over [a, b): a fall followed later by a rise.
bool HasWaist(const TProfileView& p, int a, int b) {
    a = std::max(a, 0);
    b = std::min(b, p.n);
    int high = -1;
    int low = -1;
    for (int i = a; i < b; ++i) {
        const int v = p.v[i];
        if (low < 0) {
            high = std::max(high, v);
            if (v <= high - 2) low = v;
        } else {
            if (v >= low + 2) return true;
            low = std::min(low, v);
        }
    }
    return false;
}

// More than two rises and more than two falls of at least two between neighbouring rows.
bool IsWavy(const TProfileView& p, int a, int b) {
    a = std::max(a, 0);
    b = std::min(b, p.n - 1);
    int rises = 0;
    int falls = 0;
    for (int i = a; i < b; ++i) {
        const int d = p.v[i + 1] - p.v[i];
        rises += d >= 2;
        falls += d <= -2;
    }
    return rises > 2 && falls > 2;
}

}  // namespace

TProfileView CTimeSignatureFinder::DigitRowProfile(const TShortRect& rect, int slot) {
    TProfileView view{TimeProfile(slot), 0};
    const TShortRect r = m_rle.ClipShortRectToImage(rect);
    if (IsShortRectEmpty(r) || !view.v) return view;
    int min = 0, max = 0, mean = 0;
    m_rle.GetRowProfile(r, min, max, mean, const_cast<int16_t*>(view.v), m_rle.RowList());
    view.n = r.bottom - r.top;
    return view;
}

// Counted along the window's rows, which stays cache-friendly as the page gains staves.
TProfileView CTimeSignatureFinder::DigitColumnProfile(const TShortRect& rect, int slot) {
    TProfileView view{TimeProfile(slot), 0};
    const TShortRect r = m_rle.ClipShortRectToImage(rect);
    if (IsShortRectEmpty(r) || !view.v || m_rle.RowList() == nullptr) return view;
    m_rle.GetColumnProfileAlongRows(r, const_cast<int16_t*>(view.v));
    view.n = r.right - r.left;
    return view;
}

int CTimeSignatureFinder::FirstInkInRow(int y, int left, int right) const {
    int16_t start = int16_t(left), end = 0;
    if (m_rle.GetRowRunAt(start, end, y) == 0) return 0;
    return end >= right ? -1 : end - left;
}

int CTimeSignatureFinder::LastInkInRow(int y, int left, int right) const {
    int16_t start = int16_t(right - 1), end = 0;
    if (m_rle.GetRowRunAt(start, end, y) == 0) return right - 1 - left;
    return start <= left ? -1 : start - 1 - left;
}

bool CTimeSignatureFinder::HasWhiteBand(const TShortRect& box, int rows) const {
    int run = 0;
    for (int y = box.top; y < box.bottom; ++y) {
        run = LastInkInRow(y, box.left, box.right) < 0 ? run + 1 : 0;
        if (run >= rows) return true;
    }
    return false;
}

int CTimeSignatureFinder::ReadTimeSignatureDigits(const TShortRect& box, int& top, int& bottom,
                                                  const TStaveRecord& stave) {
    top = bottom = 0;
    TShortRect upper, lower;
    int y[5] = {};
    SplitTimeSignatureBoxes(box, upper, lower, y, stave);
    // A number is drawn without a white row across it; heads a space high stacked with white rows
    // between them (a chord of whole notes) are no signature.
    const int band = std::max(3, (y[4] - y[0]) / 16);
    if (HasWhiteBand(upper, band) || HasWhiteBand(lower, band)) return 0;
    top = ReadTimeSignatureNumber(upper, y[0], y[1], y[2]);
    bottom = ReadTimeSignatureNumber(lower, y[2], y[3], y[4]);
    if (top > 0 && !IsAllowed(kTopNumbers, top)) top = 0;
    if (bottom == 3 || bottom == 6 || bottom == 9) bottom = 8;
    if (bottom > 0 && !IsAllowed(kBottomNumbers, bottom)) {
        bottom = 0;
        return 0;
    }
    return top != 0 && bottom != 0 ? 1 : 0;
}

void CTimeSignatureFinder::SplitTimeSignatureBoxes(const TShortRect& box, TShortRect& upper,
                                                   TShortRect& lower, int lines[5],
                                                   const TStaveRecord& stave) {
    TStaffLineSample a{}, b{};
    a.x = box.left;
    b.x = std::max<int>(box.left, box.right - 1);
    InterpolateStaffLines(a, stave);
    InterpolateStaffLines(b, stave);
    for (int i = 0; i < 5; ++i) lines[i] = (a.y[std::min(i, 11)] + b.y[std::min(i, 11)]) / 2;
    upper = {box.left, box.top, box.right, int16_t(lines[2] + 1)};
    lower = {box.left, int16_t(lines[2]), box.right, box.bottom};
    for (TShortRect* r : {&upper, &lower}) {
        TrimDigitBoxX(*r);
        TrimDigitBoxY(*r);
    }
}

int CTimeSignatureFinder::ReadTimeSignatureNumber(TShortRect box, int upperY, int middleY, int lowerY) {
    if (IsShortRectEmpty(box)) return 0;
    // A box at least 1.15 times as wide as high: 20 W >= 23 H.
    if (20 * (box.right - box.left) >= 23 * (box.bottom - box.top)) NarrowWideDigitBox(box, middleY);
    int W = box.right - box.left;
    const int H = box.bottom - box.top;
    // A one standing apart from the digit after it: a column beside its stroke holds no more than
    // the staff lines. Read whole, such a pair (15) passed for a six.
    if (W >= 3 && H > 0) {
        const auto ink = [&](int x) {
            int n = 0;
            for (int y = box.top; y < box.bottom;) {
                int16_t start = int16_t(y), end = 0;
                const int colour = m_rle.GetColumnRunAt(x, start, end);
                const int stop = std::min<int>(end, box.bottom);
                if (colour == 0) n += stop - std::max<int>(start, box.top);
                y = std::max(stop, y + 1);
            }
            return n;
        };
        // The staff lines' share of a column: the least ink of any column of the box.
        int lines = H;
        for (int x = box.left; x < box.right; ++x) lines = std::min(lines, ink(x));
        int one = -1, tallest = 0;
        for (int x = box.left; x < box.left + (W + 1) / 3; ++x)
            if (const int n = ink(x); n > tallest) tallest = n, one = x;
        int gap = -1;
        if (lines <= H / 4 && 5 * tallest >= 4 * H)
            for (int x = one + 1; x < box.left + W / 2 && gap < 0; ++x)
                if (ink(x) <= lines + 1) gap = x;
        if (gap > 0) {
            int x = gap + 1;
            while (x < box.right && ink(x) <= lines + 1) ++x;
            const TShortRect second{int16_t(x), box.top, box.right, box.bottom};
            if (4 * (second.right - second.left) >= W && 20 * (second.right - second.left) < 23 * H)
                if (const int digit = ClassifyTimeDigit(second, upperY, middleY, lowerY); digit > 0) return 10 + digit;
        }
    }
    if (23 * H >= 20 * W) {
        const int digit = ClassifyTimeDigit(box, upperY, middleY, lowerY);
        if (digit > 0) return digit;
    }
    // A number beginning with 1: a tall first column, a gap, then one digit.
    const TProfileView c = DigitColumnProfile(box, kColumns);
    W = c.n;
    if (W < 3) return 0;
    const int g = (W + 1) / 3;
    int one = 0;
    if (ProfileMaxAt(c, 0, g, &one) < (4 * H + 2) / 5) return 0;
    int gap = one;
    if (ProfileMinAt(c, one, one + g, &gap) > H / 2) return 0;
    // The second digit starts where the columns rise above the gap (staff lines cross it).
    int x = box.left + gap + 1;
    while (x < box.left + W && c.v[x - box.left] <= c.v[gap]) ++x;
    const TShortRect second{int16_t(x), box.top, box.right, box.bottom};
    if (IsShortRectEmpty(second) || 20 * (second.right - second.left) >= 23 * H) return 0;
    const int digit = ClassifyTimeDigit(second, upperY, middleY, lowerY);
    return digit > 0 ? 10 + digit : 0;
}

int CTimeSignatureFinder::ClassifyTimeDigit(const TShortRect& box, int, int middleY, int) {
    const TShortRect b = m_rle.ClipShortRectToImage(box);
    const int W = b.right - b.left;
    const int H = b.bottom - b.top;
    if (W < 2 || H < 4) return 0;
    const int m = middleY - b.top;
    const int half = W / 2;
    const int mid = (b.left + b.right) >> 1;
    const TProfileView P = DigitRowProfile(b, kRows);
    const TProfileView L = DigitRowProfile({b.left, b.top, int16_t(mid), b.bottom}, kLeftRows);
    const TProfileView R = DigitRowProfile({int16_t(mid), b.top, b.right, b.bottom}, kRightRows);
    const TProfileView LQ = DigitRowProfile({b.left, b.top, int16_t((b.left + mid) >> 1), b.bottom}, kLeftQuarter);
    const TProfileView RQ = DigitRowProfile({int16_t((mid + b.right) >> 1), b.top, b.right, b.bottom}, kRightQuarter);
    const TProfileView TQ = DigitRowProfile({int16_t(mid), b.top, int16_t((mid + b.right) >> 1), b.bottom}, kThirdQuarter);
    const TProfileView C = DigitColumnProfile(b, kColumns);
    const TProfileView CL = DigitColumnProfile({b.left, int16_t((b.top + b.bottom) >> 1), b.right, b.bottom}, kLowerColumns);
    const int cmax = ProfileMaxAt(C, 0, W - 1);

    // Two: a top arc, a foot across the box and a diagonal falling to the left.
    bool two = ProfileMean(R, 0, (H + 2) / 4) > (half + 4) / 8 && ProfileMean(R, (7 * H + 4) / 8, H - 1) > (half + 2) / 4 &&
               ProfileMinAt(R, m + H / 64, (7 * H + 4) / 8) <= (3 * half + 4) / 8 &&
               ProfileMean(P, (3 * H + 2) / 4, H - 1) >= (3 * W + 4) / 8 &&
               ProfileMean(L, 1, (H + 2) / 4) >= (half + 2) / 4 &&
               ProfileMean(L, (3 * H + 2) / 4, H - 2) >= (half + 2) / 4 - 1 &&
               ProfileMaxAt(CL, 0, CL.n - 1) - ProfileMean(CL, W / 4, 3 * W / 4) <= 2 * (H / 2) / 5;
    if (two) {
        int shrinks = 0, grows = 0, previous = -1, rows = 0;
        for (int y = b.top + m + 2; y < b.bottom && rows < kDiagonalRows; ++y, ++rows) {
            const int d = FirstInkInRow(y, b.left, b.right);
            if (d < 0) continue;
            if (previous < 0) {
                if (d > 0) previous = d;
                continue;
            }
            shrinks += d < previous;
            grows += d > previous;
            previous = d;
        }
        if (shrinks - grows >= 2) return 2;
    }

    // Loop digits: two tall sides with a low middle.
    int full = 0;
    for (int i = 0; i < C.n; ++i) full += C.v[i] >= H;
    if (full <= (2 * W + 2) / 4 + 1 && cmax >= (4 * H + 2) / 5) {
        int fi = 0, gi = half + 1;
        const int f = ProfileMaxAt(C, 0, half, &fi);
        const int g = ProfileMaxAt(C, half + 1, W - 1, &gi);
        const int low = std::min(f, g);
        const bool sides = cmax - low <= (2 * H + 2) / 5 && gi > fi && ProfileMinAt(C, fi, gi) <= low - (3 * H + 5) / 10;
        if (sides && ProfileMean(R, 2, m - 2) >= (half + 2) / 4 && ProfileMean(R, m + 2, H - 2) >= (half + 2) / 4 &&
            ProfileMean(R, (3 * H + 2) / 4, H - 2) > (half + 4) / 8) {
            const bool open6 = ProfileMinAt(R, H / 4, m) <= (half + 2) / 5;
            const int q = ProfileMean(RQ, 0, RQ.n - 1);
            const bool solidRight = (q + 1) / 2 >= W / 4 - ProfileMinAt(RQ, (H + 2) / 4, (3 * H + 2) / 4) &&
                                    !IsWavy(TQ, (H + 2) / 4, (3 * H + 2) / 4 - 1);
            const bool closedLeft = ProfileMinAt(L, (H + 2) / 4, (3 * H + 2) / 4) > (half + 4) / 8;
            const bool waistLeft = HasWaist(LQ, (H + 2) / 4, (3 * H + 2) / 4);
            if (ProfileMean(L, 2, (H + 2) / 4) >= (half + 2) / 4 && ProfileMean(L, (3 * H + 2) / 4, H - 2) >= (half + 2) / 4) {
                int flag = 0;
                int r = ClassifyLoopDigit(b, middleY, flag);
                if (r == 6) {
                    if (open6) return 6;
                    r = flag == 0 ? 8 : 0;
                }
                if (r == 8) {
                    if (!closedLeft) return 3;
                    if (!waistLeft) return 6;
                    return solidRight ? 9 : 8;
                }
                if (r == 9) return solidRight ? 9 : 3;
                if (r == 3) return 3;
            }
        }
    }

    // Five: a flat top with its stem on the left, a bowl open to the left below.
    int upperPeak = 0, lowerPeak = 0;
    ProfileMaxAt(L, H / 8, m - H / 8, &upperPeak);
    ProfileMaxAt(L, m + H / 8, (7 * H + 4) / 8, &lowerPeak);
    if (std::min(ProfileMinAt(L, H / 4, m), ProfileMinAt(L, m, (3 * H + 2) / 4)) <= (3 * half + 4) / 8 &&
        upperPeak <= (3 * H + 4) / 8 && lowerPeak >= (5 * H + 4) / 8 && ProfileMinAt(R, H / 4, m - H / 64) <= (half + 2) / 4) {
        bool openRight = false;
        for (int d = -2; d <= 2 && !openRight; ++d) {
            int16_t start = int16_t(mid - 1), end = 0;
            if (m_rle.GetRowRunAt(start, end, b.top + (H + 2) / 4 + d) == 1) openRight = start > b.left && end >= b.right;
        }
        if (openRight) {
            const EDigitLoop loop = AnalyzeDigitLoop(
                {b.left, int16_t(((b.top + b.bottom) >> 1) + 1), b.right, b.bottom}, b.bottom - 1, false);
            if (loop == EDigitLoop::kOpenLeft || loop == EDigitLoop::kRightThicker) return 5;
        }
    }

    // Four and one: nothing in the upper left quarter, a tall column.
    if (ProfileMean(LQ, (H + 4) / 8, m / 2) > (W / 4 + 1) / 2 || cmax < (3 * H + 2) / 4) return 0;
    const int e = (H + 4) / 8;
    const bool body = ProfileMean(P, m + e, H - e - 1) >= (H + 2) / 4 || ProfileMean(P, m, m + e - 1) >= (H + 1) / 2;
    int foot = 0;
    if (7 * H / 8 < 11 * H / 12) foot = ProfileMean(P, 7 * H / 8, 11 * H / 12);
    else if (5 * H / 6 < 7 * H / 8) foot = ProfileMean(P, 5 * H / 6, 7 * H / 8);
    else foot = ProfileMinAt(P, H - 5, H - 1);
    const bool stem = foot > (W + 4) / 8 && foot <= (3 * W + 2) / 4;
    const bool crossbar = ProfileMaxAt(P, m + e, H - e - 1) >= (5 * W + 4) / 9;
    if (body && stem && crossbar) return IsFourDiagonal(b, m) ? 4 : 0;

    const int c = (H + 5) / 10;
    const int g = ProfileMean(P, c, m - c);
    const int f = ProfileMean(P, m + c, H - c - 1);
    if (g >= (H + 4) / 8 && f >= (H + 4) / 8 && f + SmallUnit() / 2 < g &&
        ProfileMaxAt(P, m + c, H - c - 1) - ProfileMinAt(P, m + c, H - c - 1) <= W / 8)
        return 1;
    return 0;
}

// The diagonal of a four: from the top, its left edge runs down and to the left to the crossbar.
bool CTimeSignatureFinder::IsFourDiagonal(const TShortRect& b, int m) const {
    const int W = b.right - b.left;
    const int H = b.bottom - b.top;
    // The tip: the row of the top tenth whose ink ends farthest from the right edge.
    int tip = 0, farthest = -1;
    for (int r = 0; r < std::max(1, (H + 5) / 10); ++r) {
        const int last = LastInkInRow(b.top + r, b.left, b.right);
        if (last >= 0 && W - 1 - last > farthest) farthest = W - 1 - last, tip = r;
    }
    int s = -1;
    for (int r = tip; r < m && s < 0; ++r) {
        const int first = FirstInkInRow(b.top + r, b.left, b.right);
        if (first >= 0 && 8 * first < 3 * W) s = r;
    }
    if (s < 0) return false;
    // Right of the diagonal, before the middle line: the gap to the stem, or the stem itself.
    bool right = false;
    const int x = b.left + 3 * W / 4;
    for (int r = s + 1; r < m && !right; ++r) {
        int16_t start = int16_t(x), end = 0;
        const int white = m_rle.GetRowRunAt(start, end, b.top + r);
        right = white ? !(start <= b.left && end >= b.right) : end - start < W / 2;
    }
    if (!right) return false;
    int t = 0, v = 0, previous = FirstInkInRow(b.top + s, b.left, b.right);
    for (int r = s + 1; r < H && r - s <= kDiagonalRows; ++r) {
        const int first = FirstInkInRow(b.top + r, b.left, b.right);
        if (first < 0) break;
        int16_t start = int16_t(b.left + first), end = 0;
        m_rle.GetRowRunAt(start, end, b.top + r);
        // The crossbar reaches across most of the box; an engraved diagonal is a third as wide.
        if (4 * (std::min<int>(end, b.right) - start) >= 3 * W) break;
        if (first == 0 || first > previous) ++v;
        else ++t;
        previous = first;
    }
    const int u = t + v;
    return u > 0 && t > (u + 4) / 8 && v < (u + 2) / 4 && t >= v + std::max(2, (u + 8) / 16);
}

int CTimeSignatureFinder::ClassifyLoopDigit(const TShortRect& box, int, int& flag) {
    flag = 0;
    const int centre = (box.top + box.bottom) >> 1;
    const TShortRect upper{box.left, box.top, box.right, int16_t(centre)};
    const TShortRect lower{box.left, int16_t(centre + 1), box.right, box.bottom};
    const EDigitLoop U = AnalyzeDigitLoop(upper, upper.bottom - 1, true);
    const EDigitLoop D = AnalyzeDigitLoop(lower, lower.bottom - 1, false);
    using enum EDigitLoop;
    if (U == kNone || D == kNone) return 0;
    // Open to the left or heavier on the right: the half's ink leans right (a 3's halves, a 9's lower).
    const auto inkRight = [](EDigitLoop loop) { return loop == kOpenLeft || loop == kRightThicker; };
    if (inkRight(U) && inkRight(D)) {
        flag = U == kOpenLeft && D == kOpenLeft;
        return 3;
    }
    if (U == kOpenLeft && D == kClosed) return 3;
    if (U == kClosed && D == kClosed) {
        flag = 1;
        return 8;
    }
    if (U == kLeftThicker && D == kRightThicker) return 8;
    if ((U == kOpenRight || U == kLeftThicker) && D != kOpenRight && D != kOpenLeft) {
        flag = U == kOpenRight;
        return 6;
    }
    if (inkRight(D) && U == kClosed) {
        flag = D == kOpenLeft;
        return 9;
    }
    return 0;
}

EDigitLoop CTimeSignatureFinder::AnalyzeDigitLoop(const TShortRect& half, int startRow, bool upper) {
    using enum EDigitLoop;
    const int left = half.left, right = half.right, hh = half.bottom - half.top;
    if (hh < 2 || right - left < 3 || half.top < 0 || half.bottom > Geometry().height) return kNone;
    // The white run at (x, y): its start and end; false on black.
    const auto whiteAt = [this](int x, int y, int& s, int& e) {
        int16_t start = int16_t(x), end = 0;
        const int white = m_rle.GetRowRunAt(start, end, y);
        s = start, e = end;
        return white == 1;
    };
    const auto bounded = [&](int s, int e) { return e > s && !(s <= left && e >= right) && e > left && s < right; };
    int y = std::clamp(startRow - hh / 2, int(half.top), half.bottom - 1);
    int s = 0, e = 0;
    const int cx = (left + right) >> 1;
    if (!whiteAt(cx, y, s, e)) {
        // The black run at the centre: the hole just left of it, else just right of it.
        const int blackStart = s, blackEnd = e;
        if (!(blackStart - 1 >= left && whiteAt(blackStart - 1, y, s, e) && bounded(s, e)) &&
            !(blackEnd < right && whiteAt(blackEnd, y, s, e) && bounded(s, e)))
            return kNone;
    } else if (!bounded(s, e)) {
        return kNone;
    }
    int c = (std::max(s, left) + std::min(e, right)) / 2;
    // Up to the hole's top.
    while (y - 1 >= half.top && whiteAt(c, y - 1, s, e)) {
        --y;
        c = (std::max(s, left) + std::min(e, right)) / 2;
    }
    // Down to its bottom, the strokes on both sides of it recorded.
    int16_t leftStroke[kLoopRows], rightStroke[kLoopRows], holeLeft[kLoopRows], holeRight[kLoopRows];
    int n = 0;
    for (; y < half.bottom; ++y) {
        if (!whiteAt(c, y, s, e)) break;
        if (s <= left) return kOpenLeft;
        if (e >= right) return kOpenRight;
        if (n < kLoopRows) {
            int bs = 0, be = 0;
            whiteAt(s - 1, y, bs, be);  // the black run ending at the hole
            leftStroke[n] = int16_t(s - std::max(bs, left));
            whiteAt(e, y, bs, be);
            rightStroke[n] = int16_t(std::min(be, right) - e);
            holeLeft[n] = int16_t(s);
            holeRight[n] = int16_t(e);
            ++n;
        }
        c = (s + e) / 2;
    }
    EDigitLoop code = kClosed;
    if (n > 3) {
        // The rows nearer the digit's middle: the lower ones of an upper hole.
        const int from = upper ? n / 2 : 0;
        const int to = upper ? n : (n + 1) / 2;
        int sumLeft = 0, sumRight = 0;
        int minLeft = 1 << 20, minRight = 1 << 20;
        for (int i = from; i < to; ++i) {
            sumLeft += leftStroke[i];
            sumRight += rightStroke[i];
            const int j = std::min(i + 1, to - 1);
            minLeft = std::min(minLeft, (leftStroke[i] + leftStroke[j] + 1) / 2);
            minRight = std::min(minRight, (rightStroke[i] + rightStroke[j] + 1) / 2);
        }
        const int F = sumLeft / (to - from), G = sumRight / (to - from);
        const int I = std::max(2, ((F + G) / 2 + 1) / 3);
        if (minLeft < minRight - I || G - I >= F) code = kRightThicker;
        else if (minRight < minLeft - I || F - I >= G) code = kLeftThicker;
    }
    // A hole widens down to its middle and narrows below it.
    int agree = 0, disagree = 0;
    for (int i = 1; i < n; ++i) {
        const int sign = 2 * i <= n ? 1 : -1;
        const int dl = (holeLeft[i - 1] - holeLeft[i]) * sign;
        const int dr = (holeRight[i] - holeRight[i - 1]) * sign;
        agree += (dl > 0) + (dr > 0);
        disagree += (dl < 0) + (dr < 0);
    }
    return agree >= disagree ? code : kNone;
}

namespace {
// The column x is white from within s of `from` to within s of `to`, through `probe`.
bool WhiteThrough(const CRleImage& rle, int x, int probe, int from, int to, int s) {
    int16_t start = int16_t(probe), end = 0;
    if (rle.GetColumnRunAt(x, start, end) != 1) return false;
    return start <= from + s && end >= to - s;
}
}  // namespace

void CTimeSignatureFinder::TrimDigitBoxX(TShortRect& box) {
    const int W = box.right - box.left;
    const int H = box.bottom - box.top;
    if (W < 2 || H < 4) return;
    const int s = (H + 4) / 8;
    const int middle = (box.top + box.bottom) / 2;
    // An edge column is dropped when it is white through both halves (a digit's lower part may
    // reach further than its upper part), and the box grows only into columns inked through both
    // (not into a stem or barline stub beside the digits in one half).
    const auto outside = [&](int x) { return x < 0 || x >= Geometry().width; };
    const auto upperWhite = [&](int x) { return WhiteThrough(m_rle, x, box.top + H / 4, box.top, middle, s); };
    const auto lowerWhite = [&](int x) { return WhiteThrough(m_rle, x, box.bottom - H / 4, middle, box.bottom, s); };
    const auto whiteInBoth = [&](int x) { return outside(x) || (upperWhite(x) && lowerWhite(x)); };
    const auto inkedInBoth = [&](int x) { return !outside(x) && !upperWhite(x) && !lowerWhite(x); };
    int left = box.left, right = box.right;
    while (left < right && whiteInBoth(left)) ++left;
    while (right > left && whiteInBoth(right - 1)) --right;
    if (left == box.left)
        while (left > 0 && inkedInBoth(left - 1)) --left;
    if (right == box.right)
        while (right < Geometry().width && inkedInBoth(right)) ++right;
    const int net = (right - left) - W;
    if (right > left && (std::abs(net) <= (W + 2) / 5 || (net > 0 && right - left < H))) {
        box.left = int16_t(left);
        box.right = int16_t(right);
    }
}

void CTimeSignatureFinder::TrimDigitBoxY(TShortRect& box) {
    const int W = box.right - box.left;
    const int H = box.bottom - box.top;
    if (W < 1 || H < 2) return;
    const int x = (box.left + box.right) >> 1;
    const uint16_t* rows = m_rle.RowList();
    const auto black = [&](int y, int from, int to) {
        return y >= 0 && y < Geometry().height ? CRleImage::CountBlackInRange(from, to, m_rle.GetRowRecord(y, rows)) : 0;
    };
    // A staff line across the box; where a slanted line steps to the row before it, the rest of
    // the row is white and the row before black.
    const auto spans = [&](int y, int before) {
        int16_t start = int16_t(x), end = 0;
        if (m_rle.GetRowRunAt(start, end, y) != 0) return false;
        if (start <= box.left && end >= box.right) return true;
        if (before < 0 || (start > box.left && end < box.right)) return false;
        const int from = start <= box.left ? end : box.left;
        const int to = start <= box.left ? box.right : start;
        return black(y, from, to) == 0 && black(before, from, to) == to - from;
    };
    const auto empty = [&](int y) {
        int16_t start = int16_t(box.left), end = 0;
        return m_rle.GetRowRunAt(start, end, y) == 1 && end >= box.right;
    };
    // Rows passed from one edge: staff-line rows (one row that does not span may be stepped over),
    // then white rows.
    const auto pass = [&](int y, int step, int limit) {
        const int lines = (H + 5) / 10;
        int passed = 0;
        bool retried = false;
        int before = -1;
        while (passed < lines && y != limit) {
            if (spans(y, before)) {
                before = y;
                y += step, ++passed;
            } else if (!retried && y + step != limit && spans(y + step, -1)) {
                retried = true;
                before = y + step;
                y += 2 * step, passed += 2;
            } else {
                break;
            }
        }
        while (y != limit && empty(y)) y += step;
        return y;
    };
    const int top = pass(box.top, 1, box.bottom);
    const int bottom = pass(box.bottom - 1, -1, top - 1) + 1;
    if (bottom <= top) return;
    if (std::max(top - box.top, box.bottom - bottom) < (H + 3) / 6) {
        box.top = int16_t(top);
        box.bottom = int16_t(bottom);
    }
}

void CTimeSignatureFinder::NarrowWideDigitBox(TShortRect& box, int middleY) {
    const int H = box.bottom - box.top;
    const int d = (H + 5) / 10;
    int left = box.right, right = box.left;
    for (int y = box.top; y < box.bottom; ++y) {
        if (y - box.top <= d || box.bottom - y <= d || std::abs(y - middleY) <= d) continue;
        const int first = FirstInkInRow(y, box.left, box.right);
        if (first > 0) left = std::min(left, box.left + first);
        const int last = LastInkInRow(y, box.left, box.right);
        if (last >= 0 && box.left + last < box.right - 1) right = std::max(right, box.left + last + 1);
    }
    if (left < right) {
        box.left = int16_t(left);
        box.right = int16_t(right);
    }
}
