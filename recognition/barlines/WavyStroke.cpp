#include "recognition/driver/PageRecognizer.h"

// The wavy vertical line test belongs to the symbol recognition; until it comes no stroke counts as
// wavy.
bool CPageRecognizer::IsWavyLineAt(const TShortRect&) { return false; }

bool CPageRecognizer::IsWavyLine(int32_t*, int16_t*, int, int) { return false; }

bool CPageRecognizer::IsWavyStroke(const TShortRect& rect) { return IsWavyLineAt(rect); }
