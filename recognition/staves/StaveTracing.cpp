/*
 * Finds the staves of a page, through the layout analyzer or from long horizontal lines. The
 * projection path collects line segments, cleans and merges them, and hands the list to the
 * tracing, which seeds a candidate at a segment, pushes both its ends outward and adds it to the
 * stave table. Once all candidates are in, the ends are refined, the staves grouped into systems,
 * the skew computed and split staves separated. Failed allocations in the tracing are reported
 * through a flag in the shared work memory, not through its result.
 */
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "edit/PropertiesOwner.h"
#include "recognition/staves/StaveFinder.h"
#include "recognition/driver/RecognitionMessages.h"

namespace {

// One more than kMaxStaves, since candidates are stored from slot 1.
constexpr int kCandidateSlots = 37;

}  // namespace

// The settings decide when there are any; the member is only the fallback without them.
bool CStaveFinder::UsesLayoutAnalyzer() const {
    return m_settings ? m_settings->GetInternalBool(kOptionLayoutAnalyzer) : m_useLayoutAnalyzer;
}

int CStaveFinder::FindStaves() { return UsesLayoutAnalyzer() ? FindStavesByLayout() : FindStavesByProjection(); }

int CStaveFinder::FindStavesByProjection() {
    // Reset before any early return, so that a page without lines does not keep the count of the
    // page before.
    m_staveSearch.strayLines = 0;
    std::unique_ptr<TLineList> list(new (std::nothrow) TLineList{});
    if (!list) {
        ShowRecognitionMessage(m_messages, 24649, "Can't allocate memory for longRuns", 24648);
        return 0;
    }
    if (CollectLines(*list, m_rle.RowList()) < 1) {
        // No line at all: a turned page of thin lines may still be read turned back.
        if (m_staves) m_staves->pageSkew = EstimateLineSkew();
        return 0;
    }
    RefineLineEnds(*list, 3);
    DropShortLines(*list, list->Header(kListMeanLength) / 8);
    MergeLineSegments(*list);
    RefineLineEnds(*list, 3);
    RefineLineEnds(*list, 3);
    // The longer the typical line, the stricter the cut. On a page 2400 wide, a mean of 1000 gives
    // a limit of 200, a mean of 1400 gives 466 and a mean of 1800 gives 900.
    const int mean = list->Header(kListMeanLength), width = m_page.geometry.width;
    if (mean < width / 2) DropShortLines(*list, mean / 5);
    else if (mean < 2 * width / 3) DropShortLines(*list, mean / 3);
    else DropShortLines(*list, mean / 2);
    EstimateSpacingAndDropIsolated(*list);
    m_staveSearch.traceBufferFailed = false;
    TraceStaves(*list);
    m_staveSearch.strayLines = CountStrayLines(*list);
    list->Header(kListCollected) = 0;
    // Only missing buffers count as failure here. A page whose lines gave no stave still returns
    // 1, so the number of staves has to be read from the table.
    if (m_staveSearch.traceBufferFailed) return 0;
    // A turned page of thin lines breaks them into pieces a row high: its staves are lost or come
    // out without their skew, and the page turned back is read instead.
    if (m_staves && m_staves->pageSkew == 0) m_staves->pageSkew = EstimateLineSkew();
    if (m_staves) m_staves->currentStave = m_staves->currentRecord = 0;
    return 1;
}

int CStaveFinder::CountStrayLines(TLineList& list) const {
    if (!m_staves) return 0;
    const TStaveTable& table = *m_staves;
    const int u = m_page.smallUnit, l = m_page.largeUnit;
    const int staves = std::clamp(table.staveCount, 0, kMaxStaves);
    // A segment is inside when it overlaps the stave's width at all and its row is within one
    // spacing of the stave's full height over its samples. Lines from 200 to 280 with spacing 20
    // cover rows 180 to 300.
    const auto inside = [&](const int16_t* segment) {
        for (int i = 0; i < staves; ++i) {
            const TStaveRecord& stave = table.records[i];
            if (segment[kLineRight] < stave.leftX || segment[kLineLeft] > stave.rightX) continue;
            int top = 0, bottom = 0;
            bool any = false;
            for (int k = 0; k < std::clamp(stave.sampleCount, 0, kMaxStaveSamples); ++k) {
                const TStaffLineSample& sample = stave.samples[k];
                if (sample.lineCount < 1 || sample.lineCount > 12) continue;
                top = any ? std::min(top, sample.y[0]) : sample.y[0];
                bottom = any ? std::max(bottom, sample.y[sample.lineCount - 1]) : sample.y[sample.lineCount - 1];
                any = true;
            }
            if (any && segment[kLineRow] >= top - stave.spacing && segment[kLineRow] <= bottom + stave.spacing) return true;
        }
        return false;
    };
    std::vector<int> rows;
    for (int i = 1; i < list.Header(kListCount); ++i) {
        const int16_t* segment = list.Segment(i);
        if (4 * (segment[kLineRight] - segment[kLineLeft]) > m_page.geometry.width && !inside(segment))
            rows.push_back(segment[kLineRow]);
    }
    int stray = 0;
    for (size_t a = 0; a < rows.size(); ++a)
        for (size_t b = 0; b < rows.size(); ++b) {
            // Rows no more than u apart are taken as pieces of one line. With u = 5 and l = 20,
            // rows 100, 120 and 300 give 2: the first two vouch for each other and the third has
            // no neighbour within 40.
            const int distance = std::abs(rows[a] - rows[b]);
            if (a != b && distance > u && distance <= 2 * l) {
                ++stray;
                break;
            }
        }
    return stray;
}

// Rebuilds the stave table from the line list. The result is the number of staves accepted before
// splitting, or 0 if the grouping into systems fails, so the table may hold more staves than it
// says.
int CStaveFinder::TraceStaves(TLineList& list) {
    if (!m_staves) return 0;
    TStaveTable& table = *m_staves;
    std::unique_ptr<TStaveCandidate[]> store(new (std::nothrow) TStaveCandidate[kCandidateSlots]());
    if (!store) {
        ShowRecognitionMessage(m_messages, 24643, "Memory", 0);
        m_staveSearch.traceBufferFailed = true;
        return 0;
    }
    if (!SmallProjection(0)) {
        m_staveSearch.traceBufferFailed = true;
        return 0;
    }
    // The end searches' profile buffer lives for this page's tracing.
    struct TRelease {
        std::vector<int16_t>& buffer;
        // Swapping with an empty vector gives the memory back on every way out of the function,
        // which clear() would not do.
        ~TRelease() { std::vector<int16_t>().swap(buffer); }
    } release{m_staveSearch.smallProjection};
    table.Clear();
    const int l = m_page.largeUnit;
    const int count = list.Header(kListCount);
    int slot = 1, previousRow = 0;
    auto leftX = [](TStaveCandidate& c) { return c.records[0][kLeftCluster]; };
    if (count > 3) {
        // The last start leaves two segments below it, because SeedStave reports success only with
        // at least three listed lines.
        for (int i = 1; i < count - 2; ++i) {
            if (list.Segment(i)[kLineRow] - previousRow >= l - l / 4) {
                TStaveCandidate candidate{};
                const int used = SeedStave(1, i, candidate, list);
                // A segment that seeds no stave (a beam or a text line above one) leaves the rows
                // below it open: the gap only skips the lines of a stave already taken.
                if (!used) continue;
                // The last argument names the end, 0 for left and 1 for right. Each move of an end
                // is followed by an update of that end's statistics before the next step.
                UpdateEndStatistics(candidate, 0);
                UpdateEndStatistics(candidate, 1);
                AdjustLineCount(candidate, 1);
                ExtendStaveLines(candidate, list, 1, 0);
                UpdateEndStatistics(candidate, 0);
                ExtendStaveLines(candidate, list, 1, 1);
                UpdateEndStatistics(candidate, 1);
                AdjustLineCount(candidate, 0);
                const bool leftReached = ReachStaveEnd(candidate, list, 0, 0) != 0;
                ExtendStaveLines(candidate, list, 1, 0);
                UpdateEndStatistics(candidate, 0);
                const bool rightReached = ReachStaveEnd(candidate, list, 0, 1) != 0;
                ExtendStaveLines(candidate, list, 1, 1);
                UpdateEndStatistics(candidate, 1);
                AdjustLineCount(candidate, 0);
                UpdateEndStatistics(candidate, 0);
                UpdateEndStatistics(candidate, 1);
                // At most five more rounds for a left end not yet reached, given up early once a
                // round leaves its position unchanged.
                for (int k = 0; !leftReached && k < 5; ++k) {
                    const int before = leftX(candidate);
                    ExtendStaveLines(candidate, list, 1, 0);
                    const bool reached = ReachStaveEnd(candidate, list, 0, 0) != 0;
                    UpdateEndStatistics(candidate, 0);
                    if (reached || leftX(candidate) == before) break;
                }
                // This second search, with the third argument set to 1, runs even when the end was
                // reached before.
                for (int k = 0; k < 5; ++k) {
                    const int before = leftX(candidate);
                    const bool improved = ReachStaveEnd(candidate, list, 1, 0) != 0;
                    UpdateEndStatistics(candidate, 0);
                    if (improved || leftX(candidate) == before) break;
                }
                // Unlike the left side, an unmoved end does not stop these rounds; only success or
                // the fifth round does.
                for (int k = 0; !rightReached && k < 5; ++k) {
                    ExtendStaveLines(candidate, list, 1, 1);
                    const bool reached = ReachStaveEnd(candidate, list, 0, 1) != 0;
                    UpdateEndStatistics(candidate, 1);
                    if (reached) break;
                }
                for (int k = 0; k < 5; ++k) {
                    const bool improved = ReachStaveEnd(candidate, list, 1, 1) != 0;
                    UpdateEndStatistics(candidate, 1);
                    if (improved) break;
                }
                // Checked before storing, as slot 37 would lie beyond the array. The staves
                // already in the table are kept and still go through the steps after the loop.
                if (slot > kMaxStaves) {
                    ShowRecognitionMessage(
                        m_messages, kMessageTooManyStaves,
                        "This version recognize up to " + std::to_string(kMaxStaves) + " staves on page.",
                        kCaptionWarning);
                    break;
                }
                store[slot] = candidate;
                AdjustLineCount(candidate, 0);
                if (AddStave(table, candidate)) {
                    // AddStave leaves currentStave one past the record it filled, hence the - 1.
                    if (IsRowsOfLetters(table.records[table.currentStave - 1])) {
                        // Taken back: the next stave takes its record.
                        table.currentStave = table.currentRecord = table.currentStave - 1;
                        --table.staveCount;
                    } else {
                        ++slot;
                        // Skips the listed lines the stave used: five lines from segment 10 put i
                        // on 14, and that row becomes the new previousRow. After a rejected
                        // candidate i stays on the seed, so lines just below it can still start a
                        // stave.
                        i += used - 1;
                    }
                }
            }
            previousRow = list.Segment(i)[kLineRow];
        }
    }
    // The order matters at the end: SplitStaves relies on the joined bits that tie a system
    // together, and it cuts records in two, so the skew is computed while the staves are still
    // whole.
    RefineStaveEnds();
    const int grouped = GetSystems();
    DropNonIncreasingSamples();
    table.pageSkew = ComputePageSkew();
    SplitStaves();
    store[0].records[0][0] = int16_t(slot);
    return grouped ? slot - 1 : 0;
}
