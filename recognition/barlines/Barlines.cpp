#include <algorithm>
#include <new>
#include <vector>

#include "recognition/barlines/BarlineStrips.h"
#include "recognition/driver/RecognitionMessages.h"

namespace {

constexpr int kMessageGetBarlines = 24646;
constexpr const char* kTextGetBarlines = "Get barlines: Not enough memory";

const TStaffLineSample& FirstSample(const TStaveRecord& s) { return s.samples[0]; }
const TStaffLineSample& LastSample(const TStaveRecord& s) {
    return s.samples[std::clamp(s.sampleCount, 1, kMaxStaveSamples) - 1];
}
int Top(const TStaffLineSample& s) { return s.y[0]; }
int Bottom(const TStaffLineSample& s) { return s.y[std::clamp(s.lineCount, 1, 12) - 1]; }

// True when the stroke [x1, x2) runs on unbroken from the current stave's outer line to the facing
// line of the stave beside it in the same system (below when `below`): a barline joining the two
// staves there, though their other barlines may stand apart.
bool JoinsNeighbour(CBarlineFinder& r, int x1, int x2, bool below) {
    const TStaveTable& table = *r.StaveTable();
    const int index = table.currentStave, other = below ? index + 1 : index - 1;
    if (index < 0 || other < 0 || other >= std::min(table.staveCount, kMaxStaves)) return false;
    if (!(table.records[index].systemFlags & (below ? kStaveJoinedBelow : kStaveJoinedAbove))) return false;
    const TStaffLineSample own = StaffLinesAt(r, (x1 + x2) / 2);
    TStaffLineSample lines;
    lines.x = (x1 + x2) / 2;
    InterpolateStaffLines(lines, table.records[other]);
    const int y1 = below ? LastLine(own) : LastLine(lines), y2 = below ? FirstLine(lines) : FirstLine(own);
    if (y2 <= y1) return false;
    const TStripProfile strip = ColumnStrip(r, x1, x2, y1, y2);
    return strip.Height() == y2 - y1 && strip.max >= strip.Height() - r.SmallUnit() / 2;
}

}  // namespace

// The rectangle of a stave's lines, 4S left of its first sample to 2S right of its end.
static TShortRect StaveRect(const CBarlineFinder& r, const TStaveRecord& s) {
    const int S = int16_t(s.spacing), u = r.SmallUnit();
    const TStaffLineSample& a = FirstSample(s);
    const TStaffLineSample& b = LastSample(s);
    int aTop = Top(a), aBottom = Bottom(a), bTop = Top(b), bBottom = Bottom(b);
    if (a.lineCount <= 3) {
        aTop -= S, aBottom += S;
        if (b.lineCount <= 3) bTop -= S, bBottom += S;
    }
    return ClampedStrip(r, a.x - 4 * S, std::min(aTop, bTop) - u, s.rightX + 2 * S, std::max(aBottom, bBottom) + u);
}

namespace {

// The page pass of the barline stage: the column profile area, the run list shared by the
// candidate tests, and the page's units.
struct TBarlinePagePass {
    CBarlineFinder& r;
    TStaveTable& table;
    int16_t* profile = nullptr;
    int16_t* runs = nullptr;
    int count = 0;  // staves of the table
    int u = 0;
    bool high = false;
    int min = 0, max = 0, mean = 0;  // of the last column profile

    // The column profile of the rectangle into the profile area, the area's rest cleared.
    void Columns(const TShortRect& rect) {
        min = max = mean = 0;
        const int n = std::max(rect.right - rect.left, 0);
        std::fill(profile, profile + std::min<size_t>(size_t(n), r.BarlineStage().columns.size()), int16_t(0));
        CRleImage& rle = r.RleImage();
        if (n > 0 && rect.bottom > rect.top) rle.GetColumnProfile(rect, min, max, mean, profile, rle.ColumnList());
    }
};

// Pass 1: the column-ink level of plain columns of stave s, its line thickness.
void MeasureLineThickness(TBarlinePagePass& pass, int s) {
    pass.r.SetBarlineStave(s);
    TStaveRecord& stave = pass.table.records[s];
    stave.lineThickness = pass.u >= 4 ? pass.u / 2 : 2;
    const TShortRect rect = StaveRect(pass.r, stave);
    if (rect.bottom - rect.top >= 2000 || rect.right <= rect.left) return;
    pass.Columns(rect);
    int16_t* record = pass.r.BarlineProfileArea(8 + 2001);
    const int largest = CRleImage::ProfileHistogram(rect, pass.profile, record, 8 + 2001);
    record[6] = int16_t(stave.spacing);
    record[7] = int16_t(largest);
    int level = CRleImage::FindHistogramPeak(record);
    if (level >= rect.bottom - rect.top) {
        // No peak two values wide (a clean page whose plain columns all count alike): the most
        // frequent count is the level.
        level = stave.lineThickness;
        for (int v = 2, best = 0; v < rect.bottom - rect.top; ++v)
            if (record[8 + v] > best) best = record[8 + v], level = v;
    }
    stave.lineThickness = level;
}

// The window between a bar-connected stave and the one above it, from the upper stave's bottom
// line to the lower's top line; at a high resolution a tall gap keeps its middle half only.
TShortRect GapWindow(const TBarlinePagePass& pass, const TStaveRecord& upper, const TStaveRecord& lower) {
    const int S = int16_t(lower.spacing), u = pass.u;
    const TShortRect staveRect = StaveRect(pass.r, lower);
    int top = std::max(0, std::min(Bottom(FirstSample(upper)), Bottom(LastSample(upper))) - u);
    int bottom = std::min<int>(pass.r.Geometry().height, std::max(Top(FirstSample(lower)), Top(LastSample(lower))) + u);
    const int innerGap = std::min(Top(FirstSample(lower)), Top(LastSample(lower))) -
                         std::max(Bottom(FirstSample(upper)), Bottom(LastSample(upper)));
    if (pass.high && innerGap > 2 * S && bottom - top > 4 * S) {
        top += (bottom - 4 * S - top) >> 2;
        bottom -= (bottom - 4 * S - top) >> 2;
    }
    return TShortRect{staveRect.left, int16_t(top), staveRect.right, int16_t(bottom)};
}

// The runs of the gap's profile tested as segments into the gap list of stave t: those left of
// the stave start are marked wide, the one at the start is kept (weak at least), the later ones
// narrower than a space are kept when they are segments.
void ListGapSegments(TBarlinePagePass& pass, const TShortRect& gap, int t) {
    TStaveRecord& lower = pass.table.records[t];
    const int S = int16_t(lower.spacing), u = pass.u;
    int16_t* runs = pass.runs;
    TBarlineList& list = pass.r.GapSegments()->lists[t];
    int l = 1, k = 2;
    auto test = [&](TBarlineRecord& record) {
        record.top = gap.top;
        record.bottom = gap.bottom;
        return pass.r.TestGapSegment(k, l, S, record);
    };
    for (; k <= runs[0] && runs[k] + runs[k + 1] <= lower.leftX - u / 2; k += 2, ++l) {
        const int answer = test(list.records[l]);
        list.records[l].kind = answer == 2 || answer == 4 ? kBarlineWide : 0;
    }
    if (k <= runs[0] && runs[k] <= lower.leftX + u) {
        const int w = std::max(2 * u, 6);
        if (runs[k + 1] > w) {
            runs[k] = int16_t(lower.leftX - (w + 1) / 2);
            runs[k + 1] = int16_t(w);
        }
        const int answer = test(list.records[l]);
        list.records[l].kind = int16_t(answer ? answer : 1);
        ++l;
        k += 2;
    }
    for (; k <= runs[0]; k += 2) {
        if (runs[k + 1] >= S) continue;
        const int answer = test(list.records[l]);
        list.records[l].kind = int16_t(answer);
        if (answer != 0 && list.records[l].left > lower.leftX + u) ++l;
    }
    list.Count() = int16_t(l);
}

// Pass 2: stroke segments in the gap above stave t when it is bar-connected to the one above.
void FindGapSegments(TBarlinePagePass& pass, int t) {
    TStaveRecord& lower = pass.table.records[t];
    if (!(lower.barFlags & 8)) return;
    pass.table.currentStave = pass.table.currentRecord = t;
    TStaveRecord& upper = pass.table.records[t - 1];
    const TShortRect gap = GapWindow(pass, upper, lower);
    const int H = gap.bottom - gap.top;
    pass.Columns(gap);
    const int threshold = pass.high ? H / 2 : (H / 2 + pass.mean) / 2;
    pass.r.FindProfileRuns(threshold, gap, pass.profile, pass.runs);
    ListGapSegments(pass, gap, t);
    if (pass.r.GapSegments()->lists[t].Count() > 2) {
        upper.gapFlags |= 4;
        lower.gapFlags |= 8;
    }
}

// The strokes at the stave's start (from run k) into its list from record l: a stroke that
// passes the candidate tests is a start line. Strokes left of the start (braces, brackets) take
// no place in the list: a stave whose brace and bracket make two of them would stand a column out
// of step with the others. Answers the next free record; k moves past the runs taken.
int ListStartStrokes(TBarlinePagePass& pass, const TStaveRecord& stave, int& k, int l, int b) {
    const int u = pass.u;
    const int16_t* runs = pass.runs;
    TBarlineList& list = *pass.r.CurrentBarlines();
    while (k <= runs[0] && runs[k] <= stave.leftX - (u + 2) / 4 - 2 * u) k += 2;
    for (; k <= runs[0] && runs[k] < stave.leftX + u + u / 2 && runs[k + 1] < 4 * u; k += 2) {
        TBarlineRecord& record = list.records[l];
        int kind = pass.r.TestBarlineCandidate(k, l, b, record, false, false);
        if (kind != 0 && kind != 1) {
            kind = kBarlineStart;
            if (runs[k + 1] > 2 * u) {
                record.left = int16_t(stave.leftX);
                record.right = int16_t(stave.leftX + u);
            }
        }
        record.kind = int16_t(kind);
        if (kind != 0) ++l;
    }
    return l;
}

// The strokes narrower than four small units from run k on into the stave's list from record l;
// answers the list's count.
int ListBarlineStrokes(TBarlinePagePass& pass, const TStaveRecord& stave, int k, int l, int b) {
    const int u = pass.u;
    const int16_t* runs = pass.runs;
    TBarlineList& list = *pass.r.CurrentBarlines();
    for (; k <= runs[0]; k += 2) {
        if (runs[k + 1] >= 4 * u) continue;
        TBarlineRecord& record = list.records[l];
        int kind;
        if (stave.systemFlags & 12) {
            // A stroke may run on into a bar-connected gap at the end, or wherever it joins
            // the neighbouring stave (a group's barlines through staves whose ends stand apart).
            const bool lastRun = k == runs[0];
            const int x1 = runs[k], x2 = runs[k] + runs[k + 1];
            kind = pass.r.TestBarlineCandidate(k, l, b, record,
                                               ((stave.barFlags & 2) && lastRun) || JoinsNeighbour(pass.r, x1, x2, false),
                                               ((stave.barFlags & 4) && lastRun) || JoinsNeighbour(pass.r, x1, x2, true));
        } else {
            kind = pass.r.TestSingleStaveBarline(k, l, b, record);
        }
        record.kind = int16_t(kind);
        if (kind != 0) ++l;
    }
    return l;
}

// Pass 3: the barlines of stave t (made current) from its own strokes; false when its profile
// shows no stroke at all.
bool FindStaveBarlines(TBarlinePagePass& pass, int t) {
    const TStaveRecord& stave = pass.table.records[t];
    const TShortRect rect = StaveRect(pass.r, stave);
    pass.Columns(rect);
    const int T = stave.lineThickness, S = int16_t(stave.spacing);
    int Q = int16_t(2 * T - T / 8);
    if (pass.high) Q = std::max(Q, 2 * S);
    if (pass.r.FindProfileRuns(Q, rect, pass.profile, pass.runs) == 0) return false;
    const int b = int16_t(T / 8 + S);
    int k = 2;
    const int l = ListStartStrokes(pass, stave, k, 1, b);
    pass.r.CurrentBarlines()->Count() = int16_t(ListBarlineStrokes(pass, stave, k, l, b));
    return true;
}

}  // namespace

int CBarlineFinder::GetBarlines() {
    if (!m_staves || !m_barlineStage.barlines || !m_barlineStage.gaps) return 1;
    try {
        m_barlineStage.columns.assign(size_t(8) * m_page.geometry.stride, 0);  // 16 bytes per byte of a row
        BarlineProfileArea(m_page.geometry.width);
    } catch (const std::bad_alloc&) {
        std::vector<int16_t>().swap(m_barlineStage.columns);
        ShowRecognitionMessage(m_messages, kMessageGetBarlines, kTextGetBarlines, kCaptionError);
        return 0;
    }
    TStaveTable& table = *m_staves;
    TBarlinePagePass pass{*this, table, m_barlineStage.columns.data(), m_barlineStage.runs};
    pass.count = std::clamp(table.staveCount, 0, kMaxStaves);
    pass.u = m_page.smallUnit;
    pass.high = m_page.HighResolution();

    for (int s = 0; s < pass.count; ++s) MeasureLineThickness(pass, s);
    for (int t = 1; t < pass.count; ++t) FindGapSegments(pass, t);
    // The segments of each bar-connected system become its barlines.
    MergeGapSegments();
    BarlinesFromGapSegments();
    // Pass 3: the staves themselves, each system's barlines aligned once its staves are searched.
    int first = 0, searched = 0;
    for (int t = 0; t < pass.count; ++t) {
        SetBarlineStave(t);
        const TStaveRecord& stave = table.records[t];
        if (!(stave.systemFlags & 8)) first = searched = t;
        if (!(stave.gapFlags & 2)) {
            if (!FindStaveBarlines(pass, t)) continue;
            ++searched;
        }
        if (first < searched && !(stave.systemFlags & 4)) {
            AlignSystemBarlines(table, *m_barlineStage.barlines);
            ClassifyBarlineWidths(first, t + 1);
        }
    }

    FindRepeatDots();
    FindSystemBrackets();
    std::vector<int16_t>().swap(m_barlineStage.columns);
    return 1;
}
