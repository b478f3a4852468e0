// Fuzzy shape scores of clef candidates: bass, treble and C clef. Each measures the candidate's
// ink in the run-length image, rates the ratios with weighted trapezoid rules and shrinks the
// candidate to its ink.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "recognition/driver/PageRecognizer.h"
#include "recognition/locate/StaveParams.h"
#include "recognition/signatures/Clefs.h"
#include "recognition/signatures/SignatureRuns.h"

namespace {

// One rule: weight, feet, shoulders, value.
void Rule(double (*rules)[7], int i, double weight, double lowFoot, double highFoot, double lowShoulder,
          double highShoulder, double value) {
    double* r = rules[i];
    r[0] = weight, r[1] = lowFoot, r[2] = highFoot, r[3] = lowShoulder, r[4] = highShoulder, r[5] = value, r[6] = 0;
}

// A ratio, or the rule's lower foot minus 1 when the denominator is 0 (membership 0, full weight).
double Ratio(double numerator, double denominator, double lowFoot) {
    return denominator == 0 ? lowFoot - 1 : numerator / denominator;
}

double MeanOf(const int16_t* p, int from, int to) {
    if (to <= from) return 0;
    int64_t sum = 0;
    for (int i = from; i < to; ++i) sum += p[i];
    return double(sum) / (to - from);
}


// A treble clef candidate's ink, its rows counted from extTop: the rows of staff lines marked in
// lineRow, and the box the ink fills.
struct TTrebleInk {
    const CRleImage& image;
    const int16_t* lineRow;
    int extTop, rows;
    int top, bottom, left, right;
    int width() const { return right - left; }
    int height() const { return bottom - top + 1; }
};

// The upper loop's hole, followed down at its middle: the rows it stays open, less the misses, for
// each row of the ink.
double UpperLoopHole(const TTrebleInk& ink) {
    const CRleImage& image = ink.image;
    const int16_t* lineRow = ink.lineRow;
    const int extTop = ink.extTop, top = ink.top, bottom = ink.bottom, left = ink.left, right = ink.right;
    const int H = ink.height(), inkW = ink.width();
    const double centre = (left + right) / 2.0;
    double value = 1.0 / H;
    for (int y = top; y <= top + H / 4; ++y) {
        if (lineRow[y]) continue;
        int runs[4][2];
        const int n = RowBlackRuns(image, y + extTop, left, right, runs, 4);
        if (n < 2) continue;
        int gapMiddle = -1;
        for (int g = 0; g + 1 < std::min(n, 3); ++g)
            if (runs[g + 1][0] - runs[g][1] <= inkW / 3) {
                gapMiddle = (runs[g][1] + runs[g + 1][0]) / 2;
                break;
            }
        if (gapMiddle < 0) continue;
        if (gapMiddle > centre) {
            int forRows = 1, misses = 0, missRun = 0;
            for (int z = y + 1; z <= bottom && missRun < 3; ++z) {
                if (lineRow[z]) continue;
                const bool white = !IsBlackAt(image, gapMiddle, z + extTop) &&
                                   FirstBlackFrom(image, z + extTop, left, gapMiddle) < gapMiddle &&
                                   FirstBlackFrom(image, z + extTop, gapMiddle, right) < right;
                if (white) {
                    ++forRows;
                    missRun = 0;
                } else {
                    ++misses;
                    ++missRun;
                }
            }
            value = double(forRows - std::max(0, misses - 3)) / H;
        }
        break;
    }
    return value;
}

// The middle stroke runs down to the left, followed from the row `from` (counted from extTop) to
// two thirds down the ink: rows where it moves left, less rows against, for each column of the ink.
double MiddleStrokeLeftward(const TTrebleInk& ink, int from) {
    const CRleImage& image = ink.image;
    const int16_t* lineRow = ink.lineRow;
    const int extTop = ink.extTop, E = ink.rows, top = ink.top, left = ink.left, right = ink.right;
    const int H = ink.height(), inkW = ink.width();
    const int to = top + 2 * H / 3;
    int forCount = 0, against = 0;
    int x = -1;
    bool startsLeft = false;
    for (int y = from; y <= to; ++y) {
        if (y < 0 || y >= E || lineRow[y]) continue;
        int runs[8][2];
        const int n = std::min(RowBlackRuns(image, y + extTop, left, right, runs, 8), 8);
        if (x < 0) {
            if (n == 0) continue;
            const auto& r = runs[n - 1];
            x = (r[0] + r[1]) / 2;
            startsLeft = x < left + inkW / 4;
            continue;
        }
        int found = -1;
        for (int i = 0; i < n; ++i)
            if (runs[i][0] <= x + 1 && x - 1 < runs[i][1]) found = i;
        if (found < 0) {
            ++against;
            continue;
        }
        const int m = (runs[found][0] + runs[found][1]) / 2;
        if (m < x) ++forCount;
        if (m > x) ++against;
        if (runs[found][1] - runs[found][0] > inkW / 2 + 2) ++against;
        x = m;
    }
    if (against <= 1 && forCount >= std::max(7, inkW / 7)) forCount += (inkW + 10) / 20;
    return startsLeft ? 1.0 / inkW : double(forCount - against) / inkW;
}

// The bowl in the lower half follows a circle through its widest row (two runs alike, no wider
// apart than a quarter of the candidate's width W): edges on the circle and closing in, less those
// off it, for each half column of the ink.
double LowerBowlRoundness(const TTrebleInk& ink, int W) {
    const CRleImage& image = ink.image;
    const int16_t* lineRow = ink.lineRow;
    const int extTop = ink.extTop, top = ink.top, bottom = ink.bottom, left = ink.left, right = ink.right;
    const int H = ink.height(), inkW = ink.width();
    double value = 0.1 - 1;
    if (inkW <= 4) return value;
    int best = -1, bestWidth = 0, bestRuns[2][2] = {};
    for (int y = top + H / 2; y < bottom - H / 4; ++y) {
        if (lineRow[y]) continue;
        int runs[8][2];
        const int n = std::min(RowBlackRuns(image, y + extTop, left, right, runs, 8), 8);
        if (n < 2) continue;
        const int span = runs[n - 1][1] - runs[0][0];
        const int wl = runs[0][1] - runs[0][0], wr = runs[n - 1][1] - runs[n - 1][0];
        if (4 * span < 3 * inkW || std::abs(wl - wr) >= (W + 2) / 4 || std::max(wl, wr) > 6 * std::min(wl, wr))
            continue;
        if (span > bestWidth) {
            best = y, bestWidth = span;
            bestRuns[0][0] = runs[0][0], bestRuns[0][1] = runs[0][1];
            bestRuns[1][0] = runs[n - 1][0], bestRuns[1][1] = runs[n - 1][1];
        }
    }
    if (best < 0) return value;
    const double cx = (bestRuns[0][0] + bestRuns[1][1]) / 2.0;
    const double radius = (bestRuns[1][1] - bestRuns[0][0]) / 2.0;
    const double tolerance = std::max(2.0, radius / 5);
    int forCount = 0, against = 0;
    int previousLeft = bestRuns[0][0], previousRight = bestRuns[1][1];
    for (int y = best + 1; y <= bottom && y - best < radius; ++y) {
        if (lineRow[y]) continue;
        int runs[8][2];
        const int n = std::min(RowBlackRuns(image, y + extTop, left, right, runs, 8), 8);
        if (n == 0) break;
        const double dy = y - best;
        const double halfWidth = std::sqrt(std::max(0.0, radius * radius - dy * dy));
        const int l = runs[0][0], r = runs[n - 1][1];
        (std::abs(l - (cx - halfWidth)) <= tolerance ? forCount : against) += 1;
        (std::abs(r - (cx + halfWidth)) <= tolerance ? forCount : against) += 1;
        (l >= previousLeft ? forCount : against) += 1;
        (r <= previousRight ? forCount : against) += 1;
        previousLeft = l, previousRight = r;
    }
    return (forCount - against) / (inkW / 2.0);
}

}  // namespace

double ClefRuleRatio(double numerator, double denominator, double lowFoot) {
    return Ratio(numerator, denominator, lowFoot);
}

int CPageRecognizer::GetStaffSpaceRows(const TShortRect& rect, int (*ranges)[2]) const {
    for (int k = 0; k < 4; ++k) ranges[k][0] = ranges[k][1] = 0;
    if (m_signatureWork.stave == nullptr) return 0;
    TStaffLineSample a{}, b{};
    a.x = rect.left;
    b.x = std::max<int>(rect.left, rect.right - 1);
    InterpolateStaffLines(a, *m_signatureWork.stave);
    InterpolateStaffLines(b, *m_signatureWork.stave);
    if (a.lineCount < 5 || b.lineCount < 5) return 0;
    const int u = std::max<int>(m_page.smallUnit, 1);
    const int height = rect.bottom - rect.top;
    for (int k = 0; k < 4; ++k) {
        const int from = (a.y[k] + b.y[k]) / 2 + u - rect.top;
        const int to = (a.y[k + 1] + b.y[k + 1]) / 2 - u - rect.top;
        ranges[k][0] = std::clamp(from, 0, height);
        ranges[k][1] = std::clamp(to, 0, height);
    }
    return 1;
}

namespace {

// A bass clef candidate's ink: its row profile (rows counted from the candidate's top, y0 on the
// page), the rows from the head's top to the body's bottom and the candidate's columns.
struct TBassInk {
    const CRleImage& image;
    const int16_t* profile;
    int R, W;      // the candidate's rows and columns
    int top, bottom, middle, H;
    int left, right, y0;
};

// The rows the ink fills from the row profile: its top (the first of three inked rows in the upper
// half, 0 when too low) and its bottom (the last of three inked rows scanned up from the lower part,
// cut at the first empty row below the middle). False when the ink is shorter than a quarter.
bool FindBassRows(const int16_t* profile, int R, int W, int start, int& top, int& bottom) {
    const auto inkRow = [&](int y) { return y >= 0 && y < R && profile[y] >= 2 && profile[y] <= W - 3; };
    const auto three = [&](int y) { return inkRow(y) && inkRow(y + 1) && inkRow(y + 2); };
    top = 0;
    for (int y = 0; y <= R / 2; ++y)
        if (three(y)) {
            top = y;
            while (top < R && profile[top] < 2) ++top;
            break;
        }
    if (top > 3 * R / 8) top = 0;
    const int scanFrom = R - (start ? R / 8 : R / 4) - 2;
    bottom = R - R / 8 + 1;
    for (int y = scanFrom; y > R / 2; --y)
        if (inkRow(y) && inkRow(y - 1) && inkRow(y - 2)) {
            if (y != scanFrom) bottom = y;
            break;
        }
    bottom = std::min(bottom, R - 1);
    for (int y = R / 2; y < bottom; ++y)
        if (profile[y] < 2) {
            bottom = std::max(R / 2, y - 2);
            break;
        }
    const int H = bottom - top;
    return !(H < R / 4 || H <= 0);
}

// Rule 7: the tail rises to the right: its edges move right from row to row going up.
double BassTailRises(const TBassInk& ink) {
    const CRleImage& image = ink.image;
    const int16_t* profile = ink.profile;
    const int W = ink.W, left = ink.left, right = ink.right, y0 = ink.y0;
    int forCount = 0, against = 0, examined = 0;
    int previousLeft = -1, previousRight = -1;
    const int probe = (W + 4) / 8 + 1;
    for (int y = ink.bottom - 4; y >= ink.middle; --y) {
        if (y < 0 || profile[y] >= (5 * W + 3) / 6) continue;
        ++examined;
        const int l = FirstBlackFrom(image, y0 + y, left, right);
        if (l >= right) {
            previousLeft = -1;
            continue;
        }
        const int r = BlackEndNear(image, y0 + y, right - probe, left);
        if (previousLeft >= 0) {
            forCount += (l > previousLeft) + (r > previousRight);
            against += (l < previousLeft) + (r < previousRight);
        }
        const int mid = (l + r) / 2 - 1;
        if (!IsBlackAt(image, mid, y0 + y) || r - l >= W / 2) against += 2;
        previousLeft = l, previousRight = r;
    }
    const double value = Ratio(forCount - against, examined - 5, 0.15);
    return examined - 5 <= 0 ? 0.15 - 1 : std::min(1.0, value);
}

// Rule 8: the two dots right of the body, or dot-sized blobs at its right edge; the first dot's
// left and the dots' right edge into dotLeft and dotRight (the candidate's right edge without).
double BassDots(CPageRecognizer& recognizer, const TBassInk& ink, const TShortRect& rect, int& dotLeft,
                int& dotRight) {
    const int R = ink.R, W = ink.W, top = ink.top, bottom = ink.bottom, H = ink.H, right = ink.right, y0 = ink.y0;
    const int U = (R + 2) / 4;
    int found = 0, misplaced = 0;
    int firstQuarter = -1;
    for (int q = 0; q < 4 && found < 2; ++q) {
        const int qTop = q * R / 4, qBottom = (q + 1) * R / 4;
        if (qBottom <= top || qTop >= bottom) continue;
        const TShortRect boxes[3] = {
            {int16_t(right - 2), int16_t(y0 + qTop + 3), int16_t(right - 2 + U / 2), int16_t(y0 + qBottom - 3)},
            {int16_t(right + 1), int16_t(y0 + qTop + 3), int16_t(right + 1 + U / 2), int16_t(y0 + qBottom - 3)},
            {int16_t(right + 1), int16_t(y0 + qTop + 3), int16_t(right + 1 + U), int16_t(y0 + qBottom - 3)}};
        const int sizes[3] = {U / 2, U / 2, U};
        for (int b = 0; b < 3; ++b) {
            TShortRect dot{};
            if (!recognizer.FindDot(boxes[b], 3, std::max(3, sizes[b]), dot)) continue;
            if (b == 2 && dot.right > boxes[b].left + U + U / 16) continue;
            ++found;
            if (found == 1) {
                firstQuarter = q;
                dotLeft = dot.left;
                if (dot.top - y0 > top + H / 3) ++misplaced;
            } else if (q != firstQuarter + 1) {
                ++misplaced;
            }
            dotRight = std::max<int>(dotRight, dot.right);
            break;
        }
    }
    double value = std::min(2.0, found - 0.55 * misplaced);
    if (found == 0) {
        const int blobs = CountDotBlobs(ink.image, {int16_t(right - W / 4), rect.top, rect.right, rect.bottom}, R / 6);
        value = (blobs > 2 ? 4 - blobs : blobs) / 2.0;
    }
    return value;
}

// Rule 9: the body's curve: its right part (up to the dots) widens in the first quarter of the
// rows, then narrows.
double BassBodyCurve(const TBassInk& ink, int dotLeft) {
    double score = 0;
    double previous = -1;
    const int top = ink.top, H = ink.H;
    const int from = ink.left + ink.W / 2;
    const int to = std::min(dotLeft, ink.right);
    for (int y = top; y <= ink.bottom; ++y) {
        const double m = MeanBlackX(ink.image, ink.y0 + y, from, to);
        if (m < 0) {
            score -= 1.5;
            continue;
        }
        if (previous >= 0 && m != previous) {
            const bool rightward = m > previous;
            score += (y - top < H / 4) == rightward ? 1 : -1;
        }
        previous = m;
    }
    return Ratio(score, H, 0.05);
}

// Rule 10: below the head's curl the stroke turns right. The curl is taken where the head's left
// edge stands furthest left in the upper half (its first such row); from there the left edge is
// followed down, past the staff lines, until it leaves the head (a jump of a quarter width).
double BassCurlTurns(const TBassInk& ink) {
    const CRleImage& image = ink.image;
    const int W = ink.W, H = ink.H, left = ink.left, right = ink.right, y0 = ink.y0;
    const int rows = (H + 3) / 5;
    const auto lineRow = [&](int y) {
        int runs[8][2];
        const int n = RowBlackRuns(image, y0 + y, left, right, runs, 8);
        int black = 0;
        for (int i = 0; i < std::min(n, 8); ++i) black += runs[i][1] - runs[i][0];
        return 6 * black >= 5 * W + 3;
    };
    int curl = -1, curlX = right;
    for (int y = ink.top; y < ink.middle; ++y) {
        if (lineRow(y)) continue;
        const int l = FirstBlackFrom(image, y0 + y, left, right);
        if (l < curlX) curl = y, curlX = l;
    }
    int rightMoves = 0, leftMoves = 0;
    if (curl >= 0) {
        int previous = curlX;
        for (int y = curl + 1; y <= std::min(ink.bottom, curl + rows); ++y) {
            if (lineRow(y)) continue;
            const int l = FirstBlackFrom(image, y0 + y, left, right);
            if (l >= right || std::abs(l - previous) > W / 4) break;
            rightMoves += l > previous;
            leftMoves += l < previous;
            previous = l;
        }
    }
    return rightMoves < H / 20 || curl < 0 ? -1 : Ratio(rightMoves - leftMoves, rows, 0);
}

}  // namespace

double CPageRecognizer::ScoreBassClef(TShortRect& rect, int16_t* profile, int capacity, int start) {
    const int R = rect.bottom - rect.top;
    const int W = rect.right - rect.left;
    if (R <= 0 || R > capacity || W < R / 4 || W > 2 * R) return 0;
    int min = 0, max = 0, mean = 0;
    if (!RowProfileIn(rect, min, max, mean, profile, capacity)) return 0;
    int top = 0, bottom = 0;
    if (!FindBassRows(profile, R, W, start, top, bottom)) return 0;
    const int H = bottom - top;
    // Staff-line rows and margins take the count of the nearest space row below them.
    int spaces[4][2];
    if (GetStaffSpaceRows(rect, spaces)) {
        const auto inSpace = [&](int y) {
            for (const auto& s : spaces)
                if (y >= s[0] && y < s[1]) return true;
            return false;
        };
        const int last = std::max(spaces[3][1] - 1, 0);
        for (int y = R - 1; y >= 0; --y) {
            if (inSpace(y)) continue;
            profile[y] = y > last ? profile[last] : (y + 1 < R ? profile[y + 1] : profile[y]);
        }
    }
    const int middle = top + H / 2;
    double rules[12][7];
    Rule(rules, 0, 1, 0, 0.25, 0, 0.125, double(top) / R);
    Rule(rules, 1, 1, 0.33, 1, 0.55, 0.8, double(H) / R);
    Rule(rules, 2, 1, 0.8, 3, 1.2, 2, Ratio(H, W, 0.8));
    const double upper = MeanOf(profile, top, middle), lower = MeanOf(profile, middle, bottom + 1);
    Rule(rules, 3, 1, 1, 10, 1.45, 6, lower == 0 ? 6 : upper / lower);
    const int quarter = (H + 2) / 4 + 1;
    Rule(rules, 4, 1, 0.175, 1, 0.38, 0.8, MeanOf(profile, top, top + quarter) / W);
    Rule(rules, 5, 1, 0, 0.5, 0.1, 0.3, MeanOf(profile, bottom + 1 - quarter, bottom + 1) / W);
    const double above = MeanOf(profile, middle - H / 4, middle), below = MeanOf(profile, middle, middle + H / 4);
    Rule(rules, 6, 1, 0.8, 4, 1.05, 3, Ratio(above, below, 0.8));

    const TBassInk ink{m_rle, profile, R, W, top, bottom, middle, H, rect.left, rect.right, rect.top};
    Rule(rules, 7, 1.5, 0.15, 1, 0.4, 1, BassTailRises(ink));
    int dotLeft = ink.right, dotRight = ink.right;
    Rule(rules, 8, 1.5, 0, 4, 1.75, 2.25, BassDots(*this, ink, rect, dotLeft, dotRight));
    Rule(rules, 9, 1.5, 0.05, 1, 0.2, 1, BassBodyCurve(ink, dotLeft));
    Rule(rules, 10, 1.5, 0, 2, 0.11, 2, BassCurlTurns(ink));
    const double score = FuzzyRuleMean(rules, 12);
    rect = {int16_t(ink.left), int16_t(ink.y0 + top), int16_t(std::max(ink.right, dotRight)), int16_t(ink.y0 + bottom)};
    return score;
}

double CPageRecognizer::ScoreTrebleClef(TShortRect& rect, int16_t* profile, int capacity, int start) {
    const int R = rect.bottom - rect.top;
    const int W = rect.right - rect.left;
    const int third = capacity / 3;
    if (R <= 0 || W < R / 4 || W > 2 * R) return 0;
    const int staffTop = rect.top;
    const int extTop = std::max(0, rect.top - R / 4);
    const int extBottom = std::min<int>(m_page.geometry.height, rect.bottom + R / 4);
    const int E = extBottom - extTop;
    if (E <= 0 || E > third) return 0;
    int16_t* leftHalf = profile;
    int16_t* rightHalf = profile + third;
    int16_t* lineRow = profile + 2 * third;  // 1 for a staff-line row
    const int half = rect.left + W / 2;
    int min = 0, max = 0, mean = 0;
    RowProfileIn({rect.left, int16_t(extTop), int16_t(half), int16_t(extBottom)}, min, max, mean, leftHalf, third);
    RowProfileIn({int16_t(half), int16_t(extTop), rect.right, int16_t(extBottom)}, min, max, mean, rightHalf, third);
    const auto count = [&](int y) { return leftHalf[y] + rightHalf[y]; };
    const int full = (5 * W + 3) / 6;
    std::fill(lineRow, lineRow + E, int16_t(0));
    for (int y = 0; y < E; ++y)
        if (count(y) >= full) {
            lineRow[y] = 1;
            if (y + 1 < E) lineRow[y + 1] = 1;
            if (y >= 1 && (y < 2 || !lineRow[y - 2])) lineRow[y - 1] = 1;
        }
    // The ink from the middle row up and down.
    const int middle = (rect.top + rect.bottom) / 2 - extTop;
    const int reach = (R + 3) / 6;
    const auto follow = [&](int step) {
        int last = middle;
        int empty = 0;
        for (int y = middle; y >= 0 && y < E; y += step) {
            const bool outside = y + extTop < rect.top || y + extTop >= rect.bottom;
            if (lineRow[y]) {
                if (outside && std::abs(y - last) >= reach) break;
                continue;
            }
            if (count(y) == 0) {
                if (++empty >= 2) break;
                continue;
            }
            empty = 0;
            last = y;
        }
        return last;
    };
    int top = follow(-1), bottom = follow(1);
    int H = bottom - top + 1;
    if (H < R / 4) return 0;
    // A nearly full-height column near either side (a barline or bracket) is cut off with what is
    // outside it.
    int left = rect.left, right = rect.right;
    {
        int16_t* upperCols = profile;
        int16_t* lowerCols = profile + third;
        const int split = top + H / 2 + extTop;
        if (W <= third) {
            ColumnProfileIn({rect.left, int16_t(top + extTop), rect.right, int16_t(split)}, min, max, mean, upperCols, third);
            ColumnProfileIn({rect.left, int16_t(split), rect.right, int16_t(bottom + 1 + extTop)}, min, max, mean, lowerCols,
                            third);
            const int edge = (W + 3) / 6;
            const int tall = 7 * H / 8 + 1;
            for (int i = 0; i < edge && i < W; ++i) {
                const int a = upperCols[i], b = lowerCols[i];
                if (a + b >= tall || a > tall / 2 || b > tall / 2) left = rect.left + i + 1;
            }
            const int rightTall = 15 * H / 16;
            for (int i = W - 1; i >= W - edge && i >= 0; --i) {
                const int a = upperCols[i], b = lowerCols[i];
                if (a + b >= tall || a >= rightTall / 2 || b >= rightTall / 2) right = rect.left + i;
            }
        }
        if (right - left < 2) return 0;
        RowProfileIn({int16_t(left), int16_t(extTop), int16_t(right), int16_t(extBottom)}, min, max, mean, leftHalf, third);
        while (top < bottom && (lineRow[top] || leftHalf[top] == 0)) ++top;
        while (bottom > top && (lineRow[bottom] || leftHalf[bottom] == 0)) --bottom;
        // The profiles of the two halves again, for the refined box.
        const int h2 = left + (right - left) / 2;
        RowProfileIn({int16_t(left), int16_t(extTop), int16_t(h2), int16_t(extBottom)}, min, max, mean, leftHalf, third);
        RowProfileIn({int16_t(h2), int16_t(extTop), int16_t(right), int16_t(extBottom)}, min, max, mean, rightHalf, third);
    }
    H = bottom - top + 1;
    const int inkW = right - left;
    if (H < R / 4 || inkW < R / 4 || inkW > 2 * R) return 0;
    const int inkTop = top + extTop, inkBottom = bottom + extTop;

    double rules[10][7];
    if (start) Rule(rules, 0, 1, -0.4, 0.05, -0.4, -0.2, double(inkTop - staffTop) / R);
    else Rule(rules, 0, 1, -0.5, 0.25, -0.25, 0.05, double(inkTop - staffTop) / R);
    Rule(rules, 1, 1, 0.85, 1.75, 1, 1.5, double(H) / R);
    Rule(rules, 2, 1, 1.7, 3.66, 2.1, 3, Ratio(H, inkW, 1.7));
    int spaces[4][2];
    GetStaffSpaceRows(rect, spaces);
    const int offset = rect.top - extTop;
    double leftSum = 0, rightSum = 0;
    int rows = 0;
    for (const auto& s : spaces)
        for (int y = s[0] + offset; y < s[1] + offset; ++y) leftSum += leftHalf[y], rightSum += rightHalf[y], ++rows;
    Rule(rules, 3, 1, -0.25, 0.24, -0.125, 0.1, rows == 0 ? -1.25 : (leftSum - rightSum) / rows / inkW);
    const auto spaceMean = [&](int k) {
        double sum = 0;
        int n = 0;
        for (int y = spaces[k][0] + offset; y < spaces[k][1] + offset; ++y) sum += leftHalf[y] + rightHalf[y], ++n;
        return n == 0 ? 0.0 : sum / n;
    };
    Rule(rules, 4, 1, 0.01, 0.52, 0.165, 0.27, spaceMean(0) / inkW);
    Rule(rules, 5, 1, 0.22, 0.95, 0.5, 0.8, spaceMean(2) / inkW);

    const TTrebleInk ink{m_rle, lineRow, extTop, E, top, bottom, left, right};
    Rule(rules, 6, 1.25, 0, 0.5, 0.1, 0.33, UpperLoopHole(ink));
    Rule(rules, 7, 1.5, 0.05, 1.1, 0.25, 0.8,
         MiddleStrokeLeftward(ink, std::max(top + (H + 3) / 6, staffTop + R / 8 - extTop)));
    Rule(rules, 8, 1.5, 0.1, 8, 0.75, 8, LowerBowlRoundness(ink, W));
    const double score = FuzzyRuleMean(rules, 10);
    rect = {int16_t(left), int16_t(inkTop), int16_t(right), int16_t(inkBottom + 1)};
    return score;
}

namespace {

// A C clef candidate's ink: the row profile of the candidate widened by a third of its height above
// and below (E rows from extTop), the count of a staff line's row, the candidate's columns and
// rows, and, once followed, the rows the ink fills.
struct TCClefInk {
    const CRleImage& image;
    const int16_t* profile;
    int extTop, E, full;
    int left, right, W, R;
    int inkTop = 0, inkBottom = 0, H = 0, midY = 0;
    bool FullRow(int y) const { return y >= 0 && y < E && profile[y] >= full; }
    // A row next to a full one is a line row too: on a turned page a line steps across the box and
    // its pixels in the rows beside it reach no full count. Rows from extTop.
    bool LineRow(int y) const { return FullRow(y) || FullRow(y - 1) || FullRow(y + 1); }
};

// The ink's top and bottom rows (from extTop), followed up and down from the candidate's middle to
// the first empty row, over the staff lines; outside the candidate a line row further than an
// eighth of its height from the last ink row ends the walk.
void FollowCClefRows(const TCClefInk& ink, const TShortRect& rect, int& top, int& bottom) {
    const int middle = (rect.top + rect.bottom) / 2 - ink.extTop;
    const int reach = (ink.R + 4) / 8;
    const auto follow = [&](int step) {
        int last = middle;
        for (int y = middle; y >= 0 && y < ink.E; y += step) {
            const bool outside = y + ink.extTop < rect.top || y + ink.extTop >= rect.bottom;
            if (ink.LineRow(y)) {
                if (outside && std::abs(y - last) > reach) break;
                continue;
            }
            if (ink.profile[y] == 0) break;
            last = y;
        }
        return last;
    };
    top = follow(-1);
    bottom = follow(1);
}

// Rule 3: the thick bar at the left runs the ink's height: the longest column run through the
// middle row in the left sixth, over the ink's height.
double CClefBarLength(const TCClefInk& ink) {
    int longest = 0;
    for (int x = ink.left; x < std::min(ink.right, ink.left + (ink.W + 3) / 6); ++x) {
        int16_t s = int16_t(ink.midY), e = 0;
        if (ink.image.GetColumnRunAt(x, s, e) == 0 && s <= ink.midY && ink.midY < e)
            longest = std::max(longest, std::min<int>(e, ink.inkBottom + 1) - std::max<int>(s, ink.inkTop));
    }
    return double(longest) / ink.H;
}

// Rule 4: the bar's width: the widest run of tall columns starting in the left sixth, against a
// quarter of the smaller of the candidate's and the ink's heights.
double CClefBarWidth(const TCClefInk& ink) {
    int widest = 0, run = 0;
    for (int x = ink.left; x < ink.left + ink.W / 3; ++x) {
        const bool tall = ColumnRunThrough(ink.image, x, ink.midY) > 3 * ink.H / 4;
        if (tall && (run > 0 || x - ink.left <= ink.W / 6)) ++run;
        else run = 0;
        widest = std::max(widest, run);
    }
    const int smaller = std::min(ink.R, ink.H);
    return smaller <= 3 ? 0.2 - 1 : widest / (smaller / 4.0);
}

// Where the right-hand arm of the rows from … to starts: the row nearest their centre (off the
// staff lines) whose last black run lies right of the box's middle, ends short of a quarter width
// past the box and is at least a sixteenth of the width long; the run's middle into startX.
bool FindCClefArmStart(const TCClefInk& ink, int from, int to, int& startRow, int& startX) {
    const int centreRow = (from + to) / 2;
    const int boxMiddle = ink.left + ink.W / 2;
    for (int d = 0; d <= (to - from) / 2; ++d)
        for (int y : {centreRow - d, centreRow + d}) {
            if (y < from || y > to || ink.LineRow(y - ink.extTop)) continue;
            int runs[8][2];
            const int n = std::min(RowBlackRuns(ink.image, y, ink.left, ink.right + ink.W / 4, runs, 8), 8);
            if (n == 0) continue;
            const auto& r = runs[n - 1];
            if (r[0] > boxMiddle && r[1] < ink.right + ink.W / 4 && r[1] - r[0] >= (ink.W + 8) / 16) {
                startRow = y, startX = (r[0] + r[1]) / 2;
                return true;
            }
        }
    return false;
}

// The values of rules 5 and 6 (upper half) or 7 and 8 (lower half): the right-hand arm of a half
// curls toward the middle. From its start the arm's run is followed up and down: its left edge
// should move left (edge) and its right edge too (outer); rows where the arm is lost, or ink
// crowds in on its left, count against.
struct TCClefArm {
    double edge = 0;
    double outer = 0;
};

TCClefArm FollowCClefArm(const TCClefInk& ink, int part) {
    const CRleImage& image = ink.image;
    const int left = ink.left, right = ink.right, W = ink.W;
    const int from = part == 0 ? ink.inkTop : ink.midY;
    const int to = part == 0 ? ink.midY : ink.inkBottom;
    int startRow = -1, startX = 0;
    int leftFor = 0, leftAgainst = 0, rightFor = 0, rightAgainst = 0, lost = 0, crowded = 0, length = 0;
    if (FindCClefArmStart(ink, from, to, startRow, startX)) {
        for (int step : {-1, 1}) {
            int x = startX;
            int previousLeft = -1, previousRight = -1;
            for (int y = startRow; y >= from && y <= to; y += step) {
                if (ink.LineRow(y - ink.extTop)) continue;
                int16_t s = int16_t(x), e = 0;
                const bool white = image.GetRowRunAt(s, e, y) != 0;
                if (white) {
                    ++lost;
                    // The black run left of the point.
                    if (s <= left) break;
                    int16_t s2 = int16_t(s - 1), e2 = 0;
                    if (image.GetRowRunAt(s2, e2, y) != 0) break;
                    s = s2, e = e2;
                }
                if (s < right - W / 3 - W / 4) break;
                ++length;
                if (previousLeft >= 0) {
                    leftFor += s < previousLeft;
                    leftAgainst += s > previousLeft;
                    rightFor += e < previousRight;
                    rightAgainst += e > previousRight;
                }
                const int gapStart = FirstBlackFrom(image, y, left, s) < s ? BlackEndNear(image, y, s - 1, left) : left;
                if (gapStart < left + W / 4) ++crowded;
                int runs[8][2];
                const int n = std::min(RowBlackRuns(image, y, std::max(left, s - (W + 4) / 8), s, runs, 8), 8);
                for (int i = 0; i < n; ++i)
                    if (runs[i][1] - runs[i][0] > 2) {
                        ++crowded;
                        break;
                    }
                previousLeft = s, previousRight = e;
                x = (s + e) / 2;
            }
        }
    }
    const bool bonus = leftFor > leftAgainst && rightAgainst < rightFor;
    const double extra = bonus ? length / 6.0 : 0;
    const double halfHeight = ink.H / 2.0;
    TCClefArm arm;
    arm.edge = (leftFor - leftAgainst - lost - crowded + 1 + extra) / halfHeight;
    arm.outer = (rightFor - rightAgainst - std::max(0, lost - 1) + extra) / halfHeight;
    return arm;
}

// Rule 9: the ink of the middle third of the columns, per row and column.
double CClefMiddleInk(const TCClefInk& ink) {
    const int w3 = ink.W / 3;
    if (w3 <= 0) return 0.25 - 1;
    int64_t sum = 0;
    for (int y = ink.inkTop; y <= ink.inkBottom; ++y) {
        int runs[16][2];
        const int n = std::min(RowBlackRuns(ink.image, y, ink.left + w3, ink.left + 2 * w3, runs, 16), 16);
        for (int i = 0; i < n; ++i) sum += runs[i][1] - runs[i][0];
    }
    return double(sum) / ink.H / w3;
}

}  // namespace

double CPageRecognizer::ScoreCClef(TShortRect& rect, int16_t* profile, int capacity) {
    const int R = rect.bottom - rect.top;
    const int W = rect.right - rect.left;
    if (R <= 0 || W <= 0) return 0;
    const int extTop = std::max(0, rect.top - R / 3);
    const int extBottom = std::min<int>(m_page.geometry.height, rect.bottom + R / 3);
    const int E = extBottom - extTop;
    if (E <= 0 || E > capacity) return 0;
    int min = 0, max = 0, mean = 0;
    RowProfileIn({rect.left, int16_t(extTop), rect.right, int16_t(extBottom)}, min, max, mean, profile, capacity);
    TCClefInk ink{m_rle, profile, extTop, E, (7 * W + 4) / 8 + 1, rect.left, rect.right, W, R};
    int top = 0, bottom = 0;
    FollowCClefRows(ink, rect, top, bottom);
    ink.H = bottom - top + 1;
    ink.inkTop = top + extTop;
    ink.inkBottom = bottom + extTop;
    ink.midY = (ink.inkTop + ink.inkBottom) / 2;
    const double heightRatio = double(ink.H) / R;
    if (heightRatio < 0.575) return 0;
    const double slender = Ratio(ink.H, W, 1);
    if (slender >= 2.75 && W <= R / 2) return 0;

    double rules[11][7];
    Rule(rules, 0, 1, -0.625, 0.625, -0.375, 0.375, double(ink.inkTop - rect.top) / R);
    Rule(rules, 1, 1, 0.6, 1.4, 0.75, 1.2, heightRatio);
    Rule(rules, 2, 1, 1, 2.5, 1.5, 2, slender);
    Rule(rules, 3, 1.5, 0.8, 1, 0.93, 1, CClefBarLength(ink));
    Rule(rules, 4, 1.5, 0.2, 1, 0.4, 0.8, CClefBarWidth(ink));
    for (int part = 0; part < 2; ++part) {
        const TCClefArm arm = FollowCClefArm(ink, part);
        Rule(rules, 5 + 2 * part, 1.25, 0, 1, 0.2, 1, arm.edge);
        Rule(rules, 6 + 2 * part, 1.25, 0, 1, 0.3, 1, arm.outer);
    }
    Rule(rules, 9, 1, 0.25, 0.9, 0.45, 0.7, CClefMiddleInk(ink));
    const double score = FuzzyRuleMean(rules, 11);
    rect = {int16_t(ink.left), int16_t(ink.inkTop), int16_t(ink.right), int16_t(ink.inkBottom + 1)};
    return score;
}
