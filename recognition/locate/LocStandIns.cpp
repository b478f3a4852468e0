#include "recognition/locate/LocStandIns.h"

#include "recognition/locate/LocContext.h"

void CLongSymbols::Find() { m_context->Note("CLongSymbols::Find"); }

void CLongSymbols::EmitToScore(ILocEmitter&, int) { m_context->Note("CLongSymbols::EmitToScore"); }

void CMultiMeasureRestFinder::Bind(const TStaveRecord&) { m_context->Note("CMultiMeasureRestFinder::Bind"); }

bool CMultiMeasureRestFinder::FindInMeasure(const TShortRect&, int32_t*, int32_t&) { return false; }
