// The localizer context's two free-symbol scans.
#include "recognition/locate/LocContext.h"
#include "recognition/staves/StaveTable.h"
#include "recognition/symbols/FreeSymbolScanner.h"
#include "recognition/symbols/FreeSymbolStandIns.h"

void CLocContext::ScanFreeSymbols() {
    Note("ScanFreeSymbols");
    if (m_image == nullptr || m_table == nullptr || m_table->staveCount <= 0) return;
    CFreeSymbolScanner scanner(m_image, m_table, this);
    scanner.SetFlags(CFreeSymbolScanner::kFirstScan);
    m_lastScans[0] = scanner.Run(nullptr);
}

void CLocContext::RescanFreeSymbols() {
    Note("RescanFreeSymbols");
    if (m_image == nullptr || m_table == nullptr || m_table->staveCount <= 0) return;
    // The stem sink: the stemless note heads of the scan become stemless chords.
    CFreeNoteLocator sink(this);
    CFreeSymbolScanner scanner(m_image, m_table, this, &sink);
    scanner.SetFlags(CFreeSymbolScanner::kSecondScan);
    m_lastScans[1] = scanner.Run(nullptr);
}
