#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "edit/PropertiesOwner.h"
#include "recognition/staves/StaveFinder.h"
#include "recognition/driver/RecognitionMessages.h"

namespace {

constexpr int kCandidateSlots = 37;

}  // namespace

int CStaveFinder::FindStaves() {
    const bool layout = m_settings ? m_settings->GetInternalBool(kOptionLayoutAnalyzer) : m_useLayoutAnalyzer;
    return layout ? FindStavesByLayout() : FindStavesByProjection();
}

int CStaveFinder::FindStavesByProjection() {
    std::unique_ptr<TLineList> list(new (std::nothrow) TLineList{});
    if (!list) {
        ShowRecognitionMessage(m_messages, 24649, "Can't allocate memory for longRuns", 24648);
        return 0;
    }
    if (CollectLines(*list, m_rle.RowList()) < 1) return 0;
    RefineLineEnds(*list, 3);
    DropShortLines(*list, list->Header(kListMeanLength) / 8);
    MergeLineSegments(*list);
    RefineLineEnds(*list, 3);
    RefineLineEnds(*list, 3);
    const int mean = list->Header(kListMeanLength), width = m_page.geometry.width;
    if (mean < width / 2) DropShortLines(*list, mean / 5);
    else if (mean < 2 * width / 3) DropShortLines(*list, mean / 3);
    else DropShortLines(*list, mean / 2);
    EstimateSpacingAndDropIsolated(*list);
    m_staveSearch.traceBufferFailed = false;
    TraceStaves(*list);
    list->Header(kListCollected) = 0;
    if (m_staveSearch.traceBufferFailed) return 0;
    if (m_staves) m_staves->currentStave = m_staves->currentRecord = 0;
    return 1;
}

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
        ~TRelease() { std::vector<int16_t>().swap(buffer); }
    } release{m_staveSearch.smallProjection};
    table.Clear();
    const int l = m_page.largeUnit;
    const int count = list.Header(kListCount);
    int slot = 1, previousRow = 0;
    auto leftX = [](TStaveCandidate& c) { return c.records[0][kLeftCluster]; };
    if (count > 3) {
        for (int i = 1; i < count - 2; ++i) {
            if (list.Segment(i)[kLineRow] - previousRow >= l - l / 4) {
                TStaveCandidate candidate{};
                const int used = SeedStave(1, i, candidate, list);
                // A segment that seeds no stave (a beam or a text line above one) leaves the rows
                // below it open: the gap only skips the lines of a stave already taken.
                if (!used) continue;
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
                for (int k = 0; !leftReached && k < 5; ++k) {
                    const int before = leftX(candidate);
                    ExtendStaveLines(candidate, list, 1, 0);
                    const bool reached = ReachStaveEnd(candidate, list, 0, 0) != 0;
                    UpdateEndStatistics(candidate, 0);
                    if (reached || leftX(candidate) == before) break;
                }
                for (int k = 0; k < 5; ++k) {
                    const int before = leftX(candidate);
                    const bool improved = ReachStaveEnd(candidate, list, 1, 0) != 0;
                    UpdateEndStatistics(candidate, 0);
                    if (improved || leftX(candidate) == before) break;
                }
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
                    if (IsRowsOfLetters(table.records[table.currentStave - 1])) {
                        // Taken back: the next stave takes its record.
                        table.currentStave = table.currentRecord = table.currentStave - 1;
                        --table.staveCount;
                    } else {
                        ++slot;
                        i += used - 1;
                    }
                }
            }
            previousRow = list.Segment(i)[kLineRow];
        }
    }
    RefineStaveEnds();
    const int grouped = GetSystems();
    DropNonIncreasingSamples();
    table.pageSkew = ComputePageSkew();
    SplitStaves();
    store[0].records[0][0] = int16_t(slot);
    return grouped ? slot - 1 : 0;
}
