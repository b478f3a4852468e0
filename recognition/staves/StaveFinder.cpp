/*
 * Sets up a stave finder over the page's shared data and runs the search based on layout analysis.
 * That search fills the stave table, stores the page skew and then groups the staves into systems.
 */
#include "recognition/staves/StaveFinder.h"

#include <memory>
#include <string>

#include "recognition/driver/RecognitionMessages.h"
#include "recognition/staves/StaffLayoutAnalyzer.h"

// The table's owning pointer is held by reference and may be null, so methods test it before use.
// The objects referred to must outlive the finder.
CStaveFinder::CStaveFinder(const TPageMetrics& page, CRleImage& rle, const std::unique_ptr<TStaveTable>& staves,
                           TStaveSearchWork& work, TBarlineStage& barlines, IRecognitionMessages* messages,
                           const IPropertiesOwner* settings, bool useLayoutAnalyzer)
    : m_page(page),
      m_rle(rle),
      m_staves(staves),
      m_staveRef(&staves),
      m_staveSearch(work),
      m_barlineStage(barlines),
      m_messages(messages),
      m_settings(settings),
      m_useLayoutAnalyzer(useLayoutAnalyzer) {}

int CStaveFinder::ComputePageSkew() { return m_staves ? ComputeStaveTableSkew(*m_staves, m_page.largeUnit) : 0; }

void CStaveFinder::MarkStavePairs() {
    if (m_staves) MarkStaveTablePairs(*m_staves);
}

int CStaveFinder::FindStavesByLayout() {
    if (!m_staves) return 0;
    // Created on first use and kept in the search memory, so later runs reuse the buffers.
    if (!m_staveSearch.layoutBuffers) m_staveSearch.layoutBuffers = std::make_unique<TLayoutBuffers>();
    CStaffLayoutAnalyzer analyzer(m_rle, m_page.geometry, m_staveSearch.layoutBuffers.get());
    if (!analyzer.Run()) return 0;
    // Staves beyond the table's capacity are reported as the projection finder does.
    if (analyzer.WriteStaveTable(*m_staves) > kMaxStaves)
        ShowRecognitionMessage(m_messages, kMessageTooManyStaves,
                               "This version recognize up to " + std::to_string(kMaxStaves) + " staves on page.",
                               kCaptionWarning);
    // The grouping's result is not passed on: 1 means the analyzer succeeded.
    m_staves->pageSkew = ComputePageSkew();
    GetSystems();
    return 1;
}
