#include "recognition/locate/LocStandIns.h"

#include "recognition/locate/LocContext.h"

void CStemScanner::SetStave(int stave, CLocMgr*, CLocMgr*) {
    if (stave != m_stave) Reset();
    m_stave = stave;
}

void CStemScanner::Bind(const TShortRect*) { m_context->Note("CStemScanner::Bind"); }

void CStemScanner::RemoveNestedStems() {}

void CStemScanner::Reset() {
    m_stave = -1;
    m_stems.assign(1, 0);
}

void CLongSymbols::Find() { m_context->Note("CLongSymbols::Find"); }

void CLongSymbols::EmitToScore(ILocEmitter&, int) { m_context->Note("CLongSymbols::EmitToScore"); }

void CMultiMeasureRestFinder::Bind(const TStaveRecord&) { m_context->Note("CMultiMeasureRestFinder::Bind"); }

bool CMultiMeasureRestFinder::FindInMeasure(const TShortRect&, int32_t*, int32_t&) { return false; }
