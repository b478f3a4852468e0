#include "recognition/symbols/FreeSymbolStandIns.h"

bool CDynamicsChecker::Check(int32_t*, int) { return false; }

bool CMeasureRepeatRecognizer::Recognize(int, const int32_t*, int32_t*, int32_t&) { return false; }

bool CNoteColumnRecognizer::Recognize(int32_t*, int, const CStaveParams&) { return false; }

void CFreeNoteLocator::AddHeadColumn(int, CNoteColumnRecognizer&) {}
