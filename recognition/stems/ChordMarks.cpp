/*
 * Finds the small signs around a stem chord and the grace note standing to its left.
 * DetectEndFeatures rebuilds the mark bits and their rectangles, first through the page
 * recognizer's mark finder and then through a mordent search in the run-length image. The fermata
 * and tenuto methods read or trim that result, so they depend on it having run before. The grace
 * search narrows a region beside the chord to one upright stroke, turns its ink into a bitmap for
 * the classifier and takes the staff position from the region's foot.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "edit/PropertiesOwner.h"
#include "recognition/classify/GlyphModels.h"
#include "recognition/classify/Image.h"
#include "recognition/classify/SymbolClassifier.h"
#include "recognition/driver/PageRecognizer.h"
#include "recognition/locate/LocContext.h"
#include "recognition/locate/LocExc.h"
#include "recognition/locate/StaveParams.h"
#include "recognition/rle/RleImage.h"
#include "recognition/staves/StaveTable.h"
#include "recognition/stems/LocStem.h"
#include "recognition/stems/MarkBits.h"
#include "recognition/stems/MordentAnalyzer.h"

namespace {

constexpr int32_t kOptionBowings = 523;

TShortRect ShortOf(const TRect& r) {
    // Coordinates saturate instead of wrapping: 40000 becomes 32767, where a plain cast would turn
    // it negative.
    const auto clip = [](int32_t v) { return int16_t(std::clamp(v, -32768, 32767)); };
    return TShortRect{clip(r.left), clip(r.top), clip(r.right), clip(r.bottom)};
}

// The stave's lines at column x.
TStaffLineSample LinesAt(const CStaveParams& params, int32_t x) {
    TStaffLineSample lines;
    lines.x = x;
    if (params.Stave() != nullptr) InterpolateStaffLines(lines, *params.Stave());
    // Even with no stave record to interpolate from, callers get a count of 1 to 12, so lineCount
    // - 1 is never a negative index.
    lines.lineCount = std::clamp(lines.lineCount, 1, 12);
    return lines;
}

bool RectsMeet(const TRect& a, const TRect& b) {
    // Touching edges do not count: a rectangle ending at 10 does not meet one starting at 10.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The rectangle's bottom grows while the row below holds a black run of at least `width` within
// its columns.
void ExtendRectDown(const CRleImage& image, int32_t rect[4], int32_t width) {
    const int32_t height = image.Geometry().height;
    const int32_t left = std::max(rect[0], 0), right = std::min(rect[2], int32_t(image.Geometry().width));
    while (rect[3] < height) {
        bool wide = false;
        for (int32_t x = left; x < right && !wide;) {
            int16_t s = int16_t(x), e = 0;
            const int white = image.GetRowRunAt(s, e, rect[3]);
            // A run that does not advance past x would loop forever, so it ends the scan of the
            // row.
            if (e <= x) break;
            // Only the part of the run inside the columns is measured: a run from 5 to 30 against
            // columns 10 to 20 counts as 10.
            if (!white) wide = std::min<int32_t>(e, right) - std::max<int32_t>(s, left) >= width;
            x = e;
        }
        if (!wide) break;
        ++rect[3];
    }
}

}  // namespace

int CLocStem::DetectEndFeatures(CStaveParams& params) {
    // Bits of an earlier call are dropped, but the old rectangles stay, so a rectangle means
    // something only while its bit is set.
    marks = 0;
    const TRect region = UnionLocRects(headsRect, stem);
    const int32_t xm = (region.left + region.right) / 2;
    const int32_t top = LinesAt(params, xm).y[0];
    const int32_t bottom = top + params.Height();
    const TStaveRecord* stave = params.Stave();
    CPageRecognizer* owner = context != nullptr ? context->Owner() : nullptr;
    if (owner != nullptr && stave != nullptr) {
        int16_t* rows[2] = {params.GetTransferRow(4), params.GetTransferRow(5)};
        const IPropertiesOwner* settings = context->Settings();
        const bool bowings = settings != nullptr && settings->GetInternalBool(kOptionBowings);
        TShortRect found[12];
        marks = uint32_t(owner->MarkFinder().FindChordMarks(ShortOf(region), stave->lineThickness,
                                                            params.FilledHeadWidth(), top, bottom, rows,
                                                            bowings, found));
        // The finder fills slots 0 to 11; slots 12 to 15 belong to the mordent search below.
        for (int32_t k = 0; k < 12; ++k)
            if (marks & (1u << k)) {
                const int16_t r[4] = {found[k].left, found[k].top, found[k].right, found[k].bottom};
                SetMarkRect(k, r);
            }
    }
    const CRleImage* image = context != nullptr ? context->Image() : nullptr;
    if (image == nullptr) return 0;
    CMordentAnalyzer mordents(*image, params);
    const int32_t r[4] = {region.left, region.top, region.right, region.bottom};
    const int32_t s[4] = {stem.left, stem.top, stem.right, stem.bottom};
    // A known direction gives the search the stem and a sign, -1 for direction 0 and 1 for
    // direction 1; any other direction searches from the region alone.
    const bool found = direction == 0 ? mordents.FindAtChord(r, s, -1)
                       : direction == 1 ? mordents.FindAtChord(r, s, 1)
                                        : mordents.FindFrom(r, 0, false);
    if (found) {
        const bool upper = mordents.Side() == 1;
        // A kMordent on side 1 lands in slot 14 and on the other side in 15; any other type takes
        // 12 or 13 in the same way.
        const int32_t k = mordents.Type() == CMordentAnalyzer::kMordent ? (upper ? 14 : 15) : (upper ? 12 : 13);
        const int32_t* m = mordents.Rect();
        markRects[k] = TRect{m[0], m[1], m[2], m[3]};
        marks |= 1u << k;
    }
    return marks != 0 ? 1 : 0;
}

bool CLocStem::IsArcInFermataRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    const auto holds = [&](const TRect& r) {
        // The fermata's box grows by half its size on each side, and both arc ends must fall
        // inside: a box from 100 to 140 accepts x from 80 to 159.
        const int32_t dx = r.Width() / 2, dy = r.Height() / 2;
        const auto in = [&](int32_t x, int32_t y) {
            return x >= r.left - dx && x < r.right + dx && y >= r.top - dy && y < r.bottom + dy;
        };
        return in(x1, y1) && in(x2, y2);
    };
    if (marks & kMarkFermataAbove) return holds(markRects[2]);
    if (marks & kMarkFermataBelow) return holds(markRects[3]);
    return false;
}

bool CLocStem::IsArcAtEnds(const int32_t arc[4]) const { return IsArcInFermataRegion(arc[0], arc[1], arc[2], arc[3]); }

int CLocStem::ClearMarksOnLedgerLines(const TRect& ledgers, CStaveParams& params) {
    if ((marks & (kMarkTenutoAbove | kMarkTenutoBelow)) == 0) return 0;
    TRect grown = ledgers;
    // The ledger area grows by a tenth of the stave's height, rounded (4 for a height of 40),
    // because a ledger line's fragment can pass for the short stroke of a tenuto.
    const int32_t g = (params.Height() + 5) / 10;
    grown.top -= g;
    grown.bottom += g;
    int cleared = 0;
    if ((marks & kMarkTenutoBelow) && RectsMeet(markRects[9], grown)) {
        marks &= ~uint32_t(kMarkTenutoBelow);
        cleared = 1;
    }
    if ((marks & kMarkTenutoAbove) && RectsMeet(markRects[8], grown)) {
        marks &= ~uint32_t(kMarkTenutoAbove);
        cleared = 1;
    }
    return cleared;
}

int32_t GracePosition(const CStaveParams& params, const TRect& box) {
    const int32_t y = (box.top + box.bottom) / 2;
    const TStaffLineSample lines = LinesAt(params, (box.left + box.right) / 2);
    const int32_t n = lines.lineCount;
    // Codes rise by one per half space going up. Five lines give 128 for the bottom line and 136
    // for the top one.
    const int32_t topCode = n + 131, bottomCode = 133 - n;
    const TStaveRecord* stave = params.Stave();
    const double h = (stave != nullptr ? stave->spacing : 0) / 2.0;
    const int32_t topLine = lines.y[0], bottomLine = lines.y[n - 1];
    if (h <= 0) return bottomCode;
    // With spacing 10 and the top line at 100, y = 88 lies 7 above the first space, one whole half
    // space more, so the code is 136 + 1 + 1 = 138.
    if (y < topLine - h) return topCode + 1 + int32_t((topLine - h - y) / h);
    if (y > bottomLine + h) return bottomCode - 1 - int32_t((y - bottomLine - h) / h);
    // Upward from the bottom line: each line, then the space half a space above it.
    const auto rowOf = [&](int32_t step) {
        const int32_t line = n - 1 - step / 2;
        return step % 2 == 0 ? double(lines.y[line]) : lines.y[line] - h;
    };
    // Climbs while the next row is at least as near, so a tie goes to the upper row. The limit of
    // 2 * (n - 1) ends the climb on the top line.
    int32_t step = 0;
    while (step < 2 * (n - 1) && std::fabs(y - rowOf(step + 1)) <= std::fabs(y - rowOf(step))) ++step;
    return bottomCode + step;
}

int CLocStem::LocateGraceStem(int32_t region[4], CStaveParams& params) {
    const CRleImage* image = context != nullptr ? context->Image() : nullptr;
    const TStaveRecord* stave = params.Stave();
    if (image == nullptr || stave == nullptr) return 0;
    const int32_t s = stave->spacing;
    const int32_t wh = params.HollowHeadWidth();
    const int32_t width = image->Geometry().width, height = image->Geometry().height;
    region[0] = std::max(region[0], 0);
    region[2] = std::min(region[2], width);
    region[3] = std::min(region[3], height);
    region[1] = std::clamp(region[1], 0, region[3]);
    if (region[0] >= region[2] || region[1] >= region[3]) return 0;
    int64_t black = 0;
    for (int32_t x = region[0]; x < region[2]; ++x)
        for (int32_t y = region[1]; y < region[3];) {
            int16_t a = int16_t(y), b = 0;
            const int white = image->GetColumnRunAt(x, a, b);
            if (b <= y) break;
            if (!white) {
                // A stroke reaching above a low region takes the region up with it.
                if (a < region[1] && region[3] - region[1] < 8 * s) region[1] = a;
                // Counted after the region may have risen, so this column's ink above the old top
                // is included; columns already passed are not counted again.
                black += std::min<int32_t>(b, region[3]) - std::max<int32_t>(a, region[1]);
            }
            y = b;
        }
    // The ink must at least fill a square one hollow head wide: 144 pixels for a width of 12.
    if (black < int64_t(wh) * wh) return 0;
    std::vector<int16_t> profile(size_t(region[2] - region[0]), 0);
    int min = 0, max = 0, mean = 0;
    const TRect box{region[0], region[1], region[2], region[3]};
    image->GetColumnProfile(ShortOf(box), min, max, mean, profile.data(), image->ColumnList());
    if (max < 1.6 * s) return 0;
    const int32_t column = region[0] + int32_t(std::find(profile.begin(), profile.end(), int16_t(max)) - profile.begin());
    int32_t runTop = 0, runEnd = 0;
    for (int32_t y = region[1]; y < region[3];) {
        int16_t a = int16_t(y), b = 0;
        const int white = image->GetColumnRunAt(column, a, b);
        if (b <= y) break;
        const int32_t from = std::max<int32_t>(a, region[1]), to = std::min<int32_t>(b, region[3]);
        // Of equally long runs the upper one is kept, because only a strictly longer run replaces
        // it.
        if (!white && to - from > runEnd - runTop) runTop = from, runEnd = to;
        y = b;
    }
    region[0] = column - wh / 2;
    region[2] = region[0] + wh;
    region[1] = runTop;
    region[3] = runEnd;
    const int32_t length = runEnd - runTop;
    // With spacing 10 the bare stroke must measure 15 to 31 rows. It is then extended down through
    // wide ink, and the total may not pass 35.
    if (length > 3.1 * s || length < 1.5 * s) return 0;
    ExtendRectDown(*image, region, wh / 5);
    return region[3] - region[1] > 3.5 * s ? 0 : 1;
}

int CLocStem::FindGraceNote(CStaveParams& params, TRect& rect, int32_t& position) {
    return FindGraceNote(params, rect, position, GetSymbolModel(ESymbolModel::GraceNotes));
}

int CLocStem::FindGraceNote(CStaveParams& params, TRect& rect, int32_t& position, const TSymbolModel* model) {
    const CRleImage* image = context != nullptr ? context->Image() : nullptr;
    if (image == nullptr || params.Stave() == nullptr) return 0;
    const int32_t wh = params.HollowHeadWidth();
    // The search covers the strip from one and a half head widths to 5 pixels left of the chord:
    // for bounds.left 200 and a width of 20, columns 170 to 195.
    int32_t region[4] = {std::max(0, int32_t(bounds.left - 1.5 * wh)), 0, bounds.left - 5, 0};
    const int32_t top = LinesAt(params, (region[0] + region[2]) / 2).y[0];
    region[1] = std::min(bounds.top, top);
    region[3] = std::max(bounds.bottom, top + params.Height());
    if (!LocateGraceStem(region, params)) return 0;
    // The region's ink as set bits.
    const int32_t w = region[2] - region[0], h = region[3] - region[1];
    if (w <= 0 || h <= 0) return 0;
    CImage glyph(w, h);
    const int32_t pageWidth = image->Geometry().width;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = std::max(region[0], 0); x < std::min(region[2], pageWidth);) {
            int16_t a = int16_t(x), b = 0;
            const int white = image->GetRowRunAt(a, b, region[1] + y);
            if (b <= x) break;
            if (!white)
                for (int32_t k = x; k < std::min<int32_t>(b, region[2]); ++k) glyph.SetPixel(k - region[0], y, 1);
            x = b;
        }
    CSymbolClassifier classifier(model);
    // Only a clear "no" refuses: the blank of no winning class counts as a grace note.
    if (classifier.ClassifyImage(glyph) == '0') return 0;
    // The lowest half head width of the region stands for the head. rect and position are written
    // only on success.
    const TRect head{region[0], region[3] - wh / 2, region[2], region[3]};
    position = GracePosition(params, head);
    rect = TRect{region[0], region[1], region[2], region[3]};
    return 1;
}
