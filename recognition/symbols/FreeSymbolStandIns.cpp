/*
 * Answers false for any blob, leaving the sign and value untouched.
 */
#include "recognition/symbols/FreeSymbolStandIns.h"

bool CMeasureRepeatRecognizer::Recognize(int, const int32_t*, int32_t*, int32_t&) { return false; }
