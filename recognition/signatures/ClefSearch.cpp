// Clefs: the one opening each stave (bass, treble, C or percussion) and clef changes inside the
// measures of five-line staves. Candidates are cut from column profiles and rated by the shape
// scores.
#include <algorithm>
#include <cstdlib>

#include "recognition/driver/PageRecognizer.h"
#include "recognition/locate/LocContext.h"
#include "recognition/signatures/Clefs.h"
#include "recognition/signatures/SignatureRuns.h"

namespace {

// Strict lower bound for a clef change inside a measure: a score of exactly 0.86 is dropped. The
// start of a stave does not use it; there the best candidate of each kind is kept and
// DecideStartClef applies its own, lower limits.
constexpr double kInnerClefScore = 0.86;

int FirstLine(const TStaffLineSample& s) { return s.y[0]; }
// The clamp keeps the index within 0 to 11, so a lineCount of 0 reads y[0] and one of 5 reads
// y[4]. For a one-line stave this equals FirstLine, so the height is 0 and RecognizeStaveClef
// leaves early.
int LastLine(const TStaffLineSample& s) { return s.y[std::clamp(s.lineCount, 1, 12) - 1]; }

}  // namespace

// To the left the range grows over columns above t alone, but to the right it also crosses shallow
// dips. The outputs are written on success only; on -1 `position` keeps the caller's value.
int FindProfilePeak(const int16_t* profile, int length, int t, int& position, int& end, int& peakIndex) {
    if (position < 0 || position >= length || profile[position] <= t) return -1;
    int first = position;
    while (first > 0 && profile[first - 1] > t) --first;
    int last = position;
    int n = 0;
    for (int i = position + 1; i < length; ++i) {
        const int v = profile[i];
        // With t = 12 a column of 10 or less ends the peak at once, while 11 and 12 count as a dip
        // that may still be crossed.
        if (6 * v <= 5 * t) break;
        if (v <= t) {
            // The dip budget is t / 4 columns: t = 12 allows three, and the fourth ends the range.
            if (++n > t / 4) break;
            continue;
        }
        // A column above t wipes out most of the dip count, but not a long one: 3 becomes 0, 7
        // becomes 1. `last` moves on such columns alone, so a dip at the end stays outside the
        // range.
        n /= 4;
        last = i;
    }
    int peak = first;
    for (int i = first; i <= last; ++i)
        if (profile[i] > profile[peak]) peak = i;
    position = first;
    end = last;
    peakIndex = peak;
    return profile[peak];
}

// Tries each column from `from` on until one is above t. Both ends of the range are inclusive, and
// `first` and `last` stay untouched when -1 is returned. Going on from last + 1 gives disjoint
// ranges, because the column after a range is not above t.
int CPageRecognizer::NextProfilePeak(const int16_t* profile, int length, int t, int from, int& first, int& last) const {
    for (int p = std::max(from, 0); p < length; ++p) {
        int position = p, end = 0, peak = 0;
        if (::FindProfilePeak(profile, length, t, position, end, peak) >= 0) {
            first = position;
            last = end;
            return profile[peak];
        }
    }
    return -1;
}

// A score has to pass its own limit and also hold against the others: treble 0.70, bass 0.75, C
// 0.80 gives cClass, as treble loses to bass and bass to C. `percussion` comes with a result of 0
// and asks the caller to look for the two bars.
int DecideStartClef(double treble, double bass, double c, int cClass, bool& percussion) {
    percussion = false;
    if (treble <= 0.64 && bass <= 0.66 && c <= 0.55) {
        percussion = true;
        return 0;
    }
    if (treble > 0.64 && treble >= bass && treble >= c) return 1;
    if (bass > 0.66 && bass >= c) return 2;
    if (c > 0.55) return cClass;
    return 0;
}

// For a staff from 100 to 140 the tolerance is 10: ink from 102 to 130 leaves 2 above and 10
// below, a difference of 8, so 4. Ink from 100 to 120 leaves 0 and 20, so 5.
int CClefClass(int inkTop, int inkBottom, int staffTop, int staffBottom) {
    const int a = inkTop - staffTop;
    const int b = staffBottom - inkBottom;
    if (std::abs(a - b) < (staffBottom - staffTop + 2) / 4) return 4;
    return a < b ? 5 : 3;
}

// The start found so far is dropped at each gap that is wide enough, so the block after the last
// such gap wins. With h = 40 a block starts at a column above 5, and a gap is three columns below
// 2.
int StaveStartBlock(const int16_t* profile, int width, int h) {
    const int w = (h + 4) / 8;
    int a = -1;
    int gapStart = -1;
    for (int i = 0; i + 1 < width; ++i) {
        const int v = profile[i];
        if (v > w && a < 0) a = i;
        if (v < 2) {
            if (gapStart < 0) gapStart = i;
            // Within the first third of the height a single white column is enough to drop the
            // start, since the gap after a bracket can be narrow.
            if (i - gapStart + 1 >= (h + 8) / 16 || i < (h + 2) / 3) a = -1;
        } else {
            gapStart = -1;
        }
    }
    return a;
}

// Borrows the accidental finder's profile buffer, so a profile kept there should not be relied on
// afterwards. A box with more rows than the buffer has values is turned down.
int CPageRecognizer::FindDot(const TShortRect& box, int minSize, int maxSize, TShortRect& dot) {
    const TProfileSpan profile = AccidentalFinder().SignProfile();
    if (box.bottom - box.top > profile.capacity) return 0;
    return MarkFinder().FindDot(box, profile.values, nullptr, minSize, maxSize, 0, dot) > 0 ? 1 : 0;
}

// Records the clef twice: in the sorted symbol list, when the search has one, and in the clef
// manager, from which RecognizeMeasureClef reads it back. The callers set 0x80 in `value` to mark
// a clef change.
int CPageRecognizer::AddInnerClef(int stave, int16_t* symbols, const TShortRect& rect, int value) {
    const int16_t entry[4] = {rect.left, rect.top, rect.right, rect.bottom};
    if (symbols != nullptr) InsertSortedRect(entry, symbols);
    const int32_t r[4] = {rect.left, rect.top, rect.right, rect.bottom};
    m_locContext->Clefs().AddItem(stave, r, value);
    return 1;
}

// In mode 0 one candidate is held back until a later one no longer overlaps it. With 0.90 held, an
// overlapping 0.88 is dropped, an overlapping 0.90 replaces it, and a disjoint 0.87 sends it to
// the lists and is held instead. The last one held needs FinishClefSearch. In mode 1 the earlier
// candidate wins a tie.
void CPageRecognizer::OfferClef(TClefSearch& search, const TShortRect& rect, double score, int clef) {
    if (search.mode == 1) {
        if (score > search.score) search.best = rect, search.score = score, search.clef = clef;
        return;
    }
    if (score <= kInnerClefScore) return;
    if (search.score >= 0) {
        if (ShortRectsOverlapInX(search.best, rect)) {
            if (score < search.score) return;
        } else {
            AddInnerClef(search.stave, search.symbols, search.best, search.clef | 0x80);
        }
    }
    search.best = rect, search.score = score, search.clef = clef;
}

// Clearing the score in mode 0 keeps the next finder from comparing with, or adding again, a clef
// already recorded. In mode 1 the result stays in `search` for the caller to read.
void CPageRecognizer::FinishClefSearch(TClefSearch& search) {
    if (search.mode == 0 && search.score > kInnerClefScore)
        AddInnerClef(search.stave, search.symbols, search.best, search.clef | 0x80);
    if (search.mode == 0) search.score = -1;
}

// Turns an inclusive column range into a box with an exclusive right edge. The height is that of
// the search region, whatever band the profile was taken from.
TShortRect CPageRecognizer::ClefCandidate(const TClefSearch& search, int first, int last) const {
    TShortRect r{int16_t(search.region.left + first), search.region.top, int16_t(search.region.left + last + 1),
                 search.region.bottom};
    const int h = search.region.bottom - search.region.top;
    const TShortRect& a = search.leftStaff;
    const TShortRect& b = search.rightStaff;
    // On a tilted staff the rows are interpolated at the candidate's left edge. With tops 200 at x
    // = 100 and 220 at x = 300, a candidate at x = 150 gets top 205. The second test prevents a
    // division by zero.
    if (std::abs(a.top - b.top) > h / 8 && b.left != a.left) {
        const int x = r.left;
        const auto at = [&](int ya, int yb) { return ya + int64_t(yb - ya) * (x - a.left) / (b.left - a.left); };
        r.top = int16_t(at(a.top, b.top));
        r.bottom = int16_t(at(a.bottom, b.bottom));
    }
    return r;
}

// Each call overwrites search.profile. The answer is the number of valid columns, cut to the
// buffer's capacity, or 0 on failure, and callers must not read beyond it.
int CPageRecognizer::ClefRegionProfile(TClefSearch& search, const TShortRect& rect, int& min, int& mean) {
    int max = 0;
    if (!ColumnProfileIn(rect, min, max, mean, search.profile, search.capacity)) return 0;
    return std::min(rect.right - rect.left, search.capacity);
}

// Cuts the profile into hills, a rise followed by a fall, and rates each hill alone and joined
// with one or two before it, so that a clef split into pieces is also rated whole. `h` is passed
// in because a measure search uses a slightly larger height than the region's.
void CPageRecognizer::FindBassClef(TClefSearch& search, int h) {
    int min = 0, mean = 0;
    const int width = ClefRegionProfile(search, search.region, min, mean);
    if (width < 4 || h <= 0) return;
    int16_t* p = search.profile;
    // Smoothing works in place, so p[i - 1] is already the new value: 0 0 8 0 0 becomes 0 2 5 1 0
    // after one pass. The two end columns keep their counts.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 1; i + 1 < width; ++i) p[i] = int16_t((p[i - 1] + 2 * p[i] + p[i + 1] + 2) / 4);
    int begin = 0;
    // At a stave's start, leading columns with at most a quarter of the height in ink are skipped,
    // up to a third of the height.
    if (search.mode == 1)
        while (begin < h / 3 && begin < width && p[begin] <= (h + 2) / 4) ++begin;
    enum { kNothing, kRising, kFalling };
    int previousStart = -1, previousLast = -1;
    int history[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
    // The shape score gets the second buffer because the scan goes on reading the profile after
    // each rating.
    const auto rate = [&](int first, int last) {
        if (last < first) return;
        TShortRect r = ClefCandidate(search, first, last);
        const double score = ScoreBassClef(r, search.second, search.capacity, search.mode);
        OfferClef(search, r, score, 2);
    };
    for (int guard = 0; begin < width && guard < width; ++guard) {
        const int scanStart = begin;
        int start = scanStart;
        int exit = -1;
        int from = scanStart;
        for (;;) {
            int state = kNothing;
            int flat = -1;
            exit = -1;
            for (int c = from; c < width; ++c) {
                const int v = p[c];
                // Slopes are measured over two or three columns and need a change of 3, so
                // single-pixel steps count as level.
                const bool rise = (c >= 2 && v >= p[c - 2] + 3) || (c >= 3 && v >= p[c - 3] + 3);
                const bool fall = (c >= 2 && v <= p[c - 2] - 3) || (c >= 3 && v <= p[c - 3] - 3);
                if (rise) {
                    // A new rise after a fall is the valley between two hills and ends the current
                    // one.
                    if (state == kFalling) {
                        exit = c;
                        break;
                    }
                    state = kRising;
                    flat = -1;
                } else if (fall) {
                    state = kFalling;
                    flat = -1;
                } else {
                    // Near the scan's start a level column is just noted, unless an earlier hill
                    // exists and the column is less than 3 above that hill's first column.
                    // Otherwise level stretches may move the start or end the hill.
                    const bool weighed = start > scanStart + 2 || (previousStart >= 0 && v < p[previousStart] + 3);
                    if (!weighed) {
                        if (flat < 0) flat = c;
                    } else if (state == kNothing) {
                        start = flat = c;
                    } else if (state == kFalling && flat >= 0 && c - flat > 2) {
                        // A fall that levels out ends the hill where the level began: level from
                        // column 20, noticed at 23, gives exit 21 and a last column of 20.
                        exit = c - 2;
                        break;
                    } else if (flat < 0) {
                        // A level stretch about as high as the start column is no part of a hill,
                        // so the start moves to its end and the search for a rise begins anew.
                        flat = c;
                    } else if (c - flat > 2 && 3 * std::abs(v - p[start]) < c - flat) {
                        state = kNothing;
                        start = flat = c;
                    }
                }
            }
            if (exit < 0) exit = width;
            // A hill that is too narrow is scanned on from its end with the same start, and so
            // merges with the next: for h = 40 anything under 4 columns. The test against `from`
            // makes sure each retry moves forward.
            if (exit < width && exit - start < h / 8 - 1 && exit > from) {
                from = exit;
                continue;
            }
            break;
        }
        if (exit <= start || (exit == width && exit == start + 1)) break;
        const int last = exit - 1;
        rate(start, last);
        if (previousLast >= 0 && start - previousLast <= h / 8 + 1) rate(previousStart, last);
        history[0][0] = history[1][0], history[0][1] = history[1][1];
        history[1][0] = history[2][0], history[1][1] = history[2][1];
        history[2][0] = start, history[2][1] = last;
        // Three hills are joined only when both gaps are small, at most 3 columns for h = 40. A
        // negative first entry means that fewer than three have been found.
        if (history[0][0] >= 0 && history[1][0] - history[0][1] <= (h + 8) / 16 &&
            history[2][0] - history[1][1] <= (h + 8) / 16)
            rate(history[0][0], last);
        previousStart = start;
        previousLast = last;
        if (exit >= width) break;
        // The next scan shares the last column of this hill, so a rise out of the valley is seen
        // from its foot. The second term forces progress when a hill ends where the scan began.
        begin = std::max(last, scanStart + 1);
    }
    FinishClefSearch(search);
}

// Peaks of a profile in turn, each rated alone and joined with one of the `back` ranges before it.
template <typename Rate>
static void WalkPeaks(const CPageRecognizer& recognizer, const int16_t* profile, int width, int t, int h, int back,
                      Rate&& rate) {
    constexpr int kMostBack = 3;
    int ranges[kMostBack][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
    // The newest range stands last in the array, so `back` = 2 looks at indices 1 and 2.
    back = std::clamp(back, 1, kMostBack);
    int from = 0;
    for (int guard = 0; guard < width; ++guard) {
        int first = 0, last = 0;
        if (recognizer.NextProfilePeak(profile, width, t, from, first, last) < 0) break;
        const int w = last - first + 1;
        // For h = 40 a peak is rated alone when 10 to 40 columns wide. A narrower one still enters
        // the ranges below and can count as part of a join.
        if (w >= h / 4 && w <= h) rate(first, last);
        for (int i = kMostBack - back; i < kMostBack; ++i) {
            const auto& r = ranges[i];
            if (r[0] < 0) continue;
            const int joined = last - r[0] + 1;
            // A join covers everything from the older range's start to this peak's end, including
            // peaks between them. The gap is measured from the older range's own end.
            if (joined <= h && first - r[1] <= h / 2 && joined >= h / 4) rate(r[0], last);
        }
        for (int i = 0; i + 1 < kMostBack; ++i) ranges[i][0] = ranges[i + 1][0], ranges[i][1] = ranges[i + 1][1];
        ranges[kMostBack - 1][0] = first, ranges[kMostBack - 1][1] = last;
        from = last + 1;
    }
}

// `m` must be the smallest column count of the same region, as staff ink raises every column. It
// shifts the threshold: h = 40 gives 13, m = 8 raises that to 14, and m = 4 lowers it to 9 through
// the 5 * m / 2 limit.
void CPageRecognizer::FindTrebleClef(TClefSearch& search, int m) {
    const int h = search.region.bottom - search.region.top;
    if (h <= 0) return;
    int t = (5 * h + 8) / 16 + (h < 30 ? 1 : 0);
    if (m > 2) {
        t = std::max(t, m + (h + 4) / 7);
        t = std::min(t, (5 * m + 1) / 2 - 1);
        const int q = (h - m) / 6;
        t = std::min(t, m + q + q / 2);
    }
    TShortRect accepted[40];
    int acceptedCount = 0;
    for (int pass = 0; pass < 2; ++pass) {
        TShortRect rect = search.region;
        int threshold = t;
        // The second pass profiles just the lowest three eighths, with a lower threshold, and
        // finds clefs whose columns do not stand out over the full height. For h = 40, t = 13 and
        // a band minimum of 4 the threshold is 5.
        if (pass == 1) rect.top = int16_t(search.region.top + (5 * h + 4) / 8);
        int min = 0, mean = 0;
        const int width = ClefRegionProfile(search, rect, min, mean);
        if (width <= 0) continue;
        if (pass == 1) threshold = std::max({(t - 1) / 2 - 2, (h + 5) / 10 + 1, min + 1});
        WalkPeaks(*this, search.profile, width, threshold, h, 2, [&](int first, int last) {
            TShortRect r = ClefCandidate(search, first, last);
            // A clef accepted in the first pass may already have left the held slot for the lists,
            // so OfferClef could not see the overlap and would add it twice. In mode 1 a single
            // best is kept and no such check is needed.
            if (pass == 1 && search.mode == 0)
                for (int i = 0; i < acceptedCount; ++i)
                    if (ShortRectsOverlapInX(accepted[i], r)) return;
            const double score = ScoreTrebleClef(r, search.second, search.capacity, search.mode);
            if (pass == 0 && search.mode == 0 && score > kInnerClefScore && acceptedCount < 40) accepted[acceptedCount++] = r;
            OfferClef(search, r, score, 1);
        });
    }
    FinishClefSearch(search);
}

void CPageRecognizer::FindCClef(TClefSearch& search) {
    const int h = search.region.bottom - search.region.top;
    if (h <= 0) return;
    TShortRect band = search.region;
    // Cutting a quarter off both ends leaves the two middle spaces: for h = 40, 20 rows, of which
    // a peak column must have more than 13 inked.
    band.top = int16_t(band.top + (h + 2) / 4);
    band.bottom = int16_t(band.bottom - (h + 2) / 4);
    int min = 0, mean = 0;
    const int width = ClefRegionProfile(search, band, min, mean);
    if (width <= 0) return;
    // The C clef's middle band shows four peaks (the thick bar, the thin one, the arms' meeting
    // point and their right side): the whole clef is a join over the three ranges before.
    WalkPeaks(*this, search.profile, width, (5 * h + 8) / 16, h, 3, [&](int first, int last) {
        TShortRect r = ClefCandidate(search, first, last);
        // The staff rows are saved before scoring because `r` is read again afterwards as the
        // ink's box.
        const int staffTop = r.top, staffBottom = r.bottom;
        const double score = ScoreCClef(r, search.second, search.capacity);
        OfferClef(search, r, score, CClefClass(r.top, r.bottom - 1, staffTop, staffBottom));
    });
    FinishClefSearch(search);
}

// Looks for two columns inked over about two spaces and less than one space apart. For a staff
// height of 40 that means 19 to 21 pixels and a distance of 5 to 9 columns. `rect` is also written
// for pairs that fail the run check, so it counts only when `score` is above 0.
void CPageRecognizer::FindPercussionClef(const TShortRect& region, const int16_t* profile, int width, TShortRect& rect,
                                         double& score) {
    score = 0;
    const int top = region.top;
    const int si = (region.bottom - region.top) / 4;
    const double s = si;
    if (si <= 0) return;
    int q = -si;
    for (int i = 0; i < width; ++i) {
        const double v = profile[i];
        if (!(v > 1.8 * s && v < 2.2 * s)) continue;
        const int d = i - q;
        // Columns this close belong to the same bar, so the reference moves along to its right
        // edge.
        if (d <= 0.4 * s) {
            q = i;
            continue;
        }
        if (d >= s) {
            q = i;
            continue;
        }
        // Each of the two columns adds 0.5 when its run through the second line starts near that
        // line and ends near the fourth. With top = 100 and a space of 10, the run must start at
        // 106 to 111 and its last pixel lie at 129 to 134.
        for (int x : {i, q}) {
            int16_t a = int16_t(top + si), b = 0;
            if (m_rle.GetColumnRunAt(region.left + x, a, b) != 0) continue;
            const int lastPixel = b - 1;
            if (a > top + s - 0.5 * s && a < top + s + 0.2 * s && lastPixel > top + 3 * s - 0.2 * s &&
                lastPixel < top + 3 * s + 0.5 * s)
                score += 0.5;
        }
        rect = {int16_t(region.left + q), int16_t(top + si), int16_t(region.left + i), int16_t(top + 3 * si)};
        if (score > 0) q = i;
    }
}

// Runs the bass, treble and C searches over one region in turn, saves the best of each, and lets
// DecideStartClef choose; the percussion bars are tried only when all three are weak. Answers 0
// and leaves `clef` alone when nothing is found.
int CPageRecognizer::RecognizeStaveClef(TShortRect& clef, int16_t* const* rows, int capacity, TStaveRecord& stave,
                                        int k) {
    m_signatureWork.stave = &stave;
    const TStaffLineSample& sample = stave.samples[0];
    const int x0 = stave.leftX;
    const int top = FirstLine(sample), bottom = LastLine(sample);
    const int h = bottom - top;
    if (h <= 0 || top < 0 || bottom > m_page.geometry.height) return 0;
    TClefSearch search;
    search.mode = 1;
    search.stave = k;
    search.profile = rows[4];
    search.second = rows[5];
    search.capacity = capacity;
    // The region starts a quarter of the height before the stave's left end and reaches nine
    // eighths past it: for h = 40, from x0 - 10 to x0 + 45.
    search.region = {int16_t(std::max(0, x0 - (h + 2) / 4)), int16_t(top),
                     int16_t(std::min(x0 + h * 9 / 8, m_page.geometry.width - 1)), int16_t(bottom)};
    if (search.region.right <= search.region.left) return 0;
    search.leftStaff = {search.region.left, int16_t(top), search.region.left, int16_t(bottom)};
    TStaffLineSample end{};
    end.x = search.region.right;
    InterpolateStaffLines(end, stave);
    search.rightStaff = {search.region.right, int16_t(FirstLine(end)), search.region.right, int16_t(LastLine(end))};
    int min = 0, mean = 0;
    int width = ClefRegionProfile(search, search.region, min, mean);
    const int a = StaveStartBlock(search.profile, width, h);
    if (a > 0) {
        search.region.left = int16_t(search.region.left + a);
        // The staff's left reference moves with the region, as ClefCandidate interpolates from it.
        search.leftStaff.left = search.leftStaff.right = search.region.left;
    }

    FindBassClef(search, h);
    const double bass = search.score;
    const TShortRect bassRect = search.best;
    // Without this reset the treble search would have to beat the bass score, and its result could
    // be the bass clef's box.
    search.score = -1;
    // The bass search smoothed the profile in place, so the minimum for the treble threshold is
    // taken from a fresh one.
    width = ClefRegionProfile(search, search.region, min, mean);
    FindTrebleClef(search, min);
    const double treble = search.score;
    const TShortRect trebleRect = search.best;
    search.score = -1;
    FindCClef(search);
    const double c = search.score;
    const TShortRect cRect = search.best;
    // When no C candidate was offered this holds an earlier search's class, which does no harm:
    // the score is then -1 and DecideStartClef does not use the class.
    const int cClass = search.clef;

    bool percussion = false;
    int result = DecideStartClef(treble, bass, c, cClass, percussion);
    if (percussion) {
        // The bars run from the second to the fourth line: the top line is left out of the
        // counts, as the bottom line is by the region's end.
        TShortRect bars = search.region;
        width = ClefRegionProfile(search, bars, min, mean);
        int thickness = stave.lineThickness;
        // Without a known line thickness it is measured at columns with the least ink, where the
        // run at the top row is most likely the bare line.
        for (int i = 0; i < width && thickness <= 0; ++i)
            if (search.profile[i] == min) thickness = ColumnRunThrough(m_rle, bars.left + i, top);
        bars.top = int16_t(bars.top + std::clamp(thickness, 0, h / 8));
        width = ClefRegionProfile(search, bars, min, mean);
        TShortRect r{};
        double score = 0;
        // The full region goes in with the trimmed profile: the columns match, and the rows must
        // still be counted from the top line.
        FindPercussionClef(search.region, search.profile, width, r, score);
        if (score > 0) {
            result = 10;
            clef = r;
        }
    } else if (result == 1) {
        clef = trebleRect;
    } else if (result == 2) {
        clef = bassRect;
    } else if (result != 0) {
        clef = cRect;
    }
    // The region began left of the stave, so the box is cut back to the stave's own start.
    if (result != 0) clef.left = int16_t(std::max<int>(clef.left, x0));
    return result;
}

// m_signatureWork.stave must be set before the call. The answer is the mean height plus about half
// the small unit: 40 at both ends with a unit of 3 gives 42.
int CPageRecognizer::GetMeasureStaffBounds(const TShortRect& measure, TShortRect& left, TShortRect& right) const {
    const auto at = [&](int x, TShortRect& r) {
        TStaffLineSample s{};
        s.x = x;
        InterpolateStaffLines(s, *m_signatureWork.stave);
        r = {int16_t(x), int16_t(std::clamp(FirstLine(s), 0, int(m_page.geometry.height))), int16_t(x),
             int16_t(std::clamp(LastLine(s), 0, int(m_page.geometry.height)))};
        return r.bottom - r.top;
    };
    const int lh = at(std::max<int>(measure.left, 0), left);
    const int rh = at(std::min<int>(measure.right, m_page.geometry.width), right);
    return (rh + lh + std::max<int>(m_page.smallUnit, 1) + 1) / 2;
}

// The answer is 0 in every case; the clefs found go to the clef manager and the symbol list
// through OfferClef and FinishClefSearch.
int CPageRecognizer::FindClefsInMeasure(const TShortRect& measure, int16_t* const* rows, int capacity, TStaveRecord& stave,
                                        int k) {
    m_signatureWork.stave = &stave;
    if (stave.samples[0].lineCount != 5) return 0;
    TClefSearch search;
    search.mode = 0;
    search.stave = k;
    search.profile = rows[4];
    search.second = rows[5];
    search.capacity = capacity;
    search.symbols = rows[0];
    const int H = GetMeasureStaffBounds(measure, search.leftStaff, search.rightStaff);
    if (H <= 0) return 0;
    // The window reaches past the measure's end by three eighths of the height and is first
    // profiled over its last H columns, just to find where the ink ends.
    const int rightEnd = std::min<int>(measure.right + 3 * H / 8, m_page.geometry.width - 1);
    const int left = std::max<int>(measure.left, rightEnd - H);
    if (rightEnd <= left) return 0;
    TShortRect region{int16_t(left), int16_t((search.leftStaff.top + search.rightStaff.top) / 2), int16_t(rightEnd),
                      int16_t((search.leftStaff.bottom + search.rightStaff.bottom) / 2)};
    int min = 0, mean = 0;
    int width = ClefRegionProfile(search, region, min, mean);
    while (width > 0 && search.profile[width - 1] <= (H + 10) / 20) --width;
    if (width <= 0) return 0;
    // The right edge must be set first: `width` counts from the window's old left edge, which the
    // next line replaces by the measure's start.
    region.right = int16_t(region.left + width);
    region.left = int16_t(std::max<int>(measure.left, 0));
    if (region.right <= region.left) return 0;
    search.region = region;
    FindBassClef(search, H);
    width = ClefRegionProfile(search, search.region, min, mean);
    FindTrebleClef(search, min);
    FindCClef(search);
    return 0;
}

// Supplies the shared scratch rows as buffers, and answers 0 when they are not allocated.
int CPageRecognizer::RecognizeStaveClef(TShortRect& clef, TStaveRecord& stave, int k) {
    m_locContext->Note("RecognizeStaveClef");
    if (m_symbolMemory.scratchTable[4] == nullptr) return 0;
    return RecognizeStaveClef(clef, m_symbolMemory.scratchTable, kScratchRowValues, stave, k);
}

int CPageRecognizer::RecognizeMeasureClef(const TShortRect& window, int k) {
    m_locContext->Note("RecognizeMeasureClef");
    if (m_symbolMemory.scratchTable[4] == nullptr || m_signatureWork.table == nullptr || k < 0 ||
        k >= kMaxStaves)
        return 0;
    // The clef and signatures opening the stave are no clef change.
    TShortRect measure = window;
    int start = m_signatureWork.table->records[k].leftX;
    if (m_symbolMemory.frames) start = std::max(start, SignatureEnd(m_symbolMemory.frames[0], k));
    measure.left = int16_t(std::max<int>(measure.left, start));
    if (measure.right <= measure.left) return 0;
    // The search only adds its clefs to the clef manager; the rightmost one it added is the clef in
    // force after the measure, which the key changes that follow read their positions by.
    CLocMgrClef& clefs = m_locContext->Clefs();
    // The items from this count on are taken to be the ones this search adds.
    const int before = clefs.GetCount();
    FindClefsInMeasure(measure, m_symbolMemory.scratchTable, kScratchRowValues,
                       m_signatureWork.table->records[k], k);
    int clef = 0, rightmost = -1;
    // The mask removes the 0x80 change mark, so callers get the plain class, or 0 when no clef was
    // added.
    for (int i = before; i < clefs.GetCount(); ++i)
        if (clefs.GetItem(i).rect[0] > rightmost) rightmost = clefs.GetItem(i).rect[0], clef = clefs.GetItem(i).value & 0x7F;
    return clef;
}

// Searches again from the barline but keeps only clefs that straddle the window's left edge. With
// the edge at 500, a clef from 480 to 510 stays, while 450 to 500 and 500 to 530 are removed. The
// inner call's answer is ignored because it may name a clef removed here.
int CPageRecognizer::RecognizeClefBehindKey(const TShortRect& window, int bar, int k) {
    CLocMgrClef& clefs = m_locContext->Clefs();
    const int before = clefs.GetCount();
    TShortRect measure = window;
    measure.left = int16_t(bar);
    RecognizeMeasureClef(measure, k);
    int clef = 0, rightmost = -1;
    // Going backwards keeps the indices still to be visited valid after a removal.
    for (int i = clefs.GetCount() - 1; i >= before; --i) {
        const TLocMgrData& item = clefs.GetItem(i);
        if (item.rect[0] >= window.left || item.rect[2] <= window.left) {
            clefs.RemoveItem(i);
            continue;
        }
        if (item.rect[0] > rightmost) rightmost = item.rect[0], clef = item.value & 0x7F;
    }
    return clef;
}
