/*
 * Binding a stave only leaves a note in the context's log, and the search answers false without
 * writing its outputs.
 */
#include "recognition/locate/LocStandIns.h"

#include "recognition/locate/LocContext.h"

void CMultiMeasureRestFinder::Bind(const TStaveRecord&) { m_context->Note("CMultiMeasureRestFinder::Bind"); }

bool CMultiMeasureRestFinder::FindInMeasure(const TShortRect&, int32_t*, int32_t&) { return false; }
