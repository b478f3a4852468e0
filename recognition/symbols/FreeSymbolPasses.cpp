// The localizer context's two free-symbol scans.
#include "recognition/locate/FreeNoteLocator.h"
#include "recognition/locate/LocContext.h"
#include "recognition/staves/StaveTable.h"
#include "recognition/symbols/FreeSymbolScanner.h"
#include "recognition/marks/MeasureRepeat.h"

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
    // Stemless note heads are found by the free-note locator's own cut of the stave strips, whose
    // blobs its recognizer is measured on; the scanner's second scan leaves them to it.
    CFreeSymbolScanner scanner(m_image, m_table, this);
    scanner.SetFlags(CFreeSymbolScanner::kSecondScan & ~CFreeSymbolScanner::kNoteColumns);
    m_lastScans[1] = scanner.Run(nullptr);
    LocateStemlessNotes(*this);
    ReconcileMarks();
}
