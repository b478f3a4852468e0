#include "recognition/driver/PageRecognizer.h"

// The wavy vertical line test belongs to the symbol recognition; until it comes no stroke counts as
// wavy.
bool CPageRecognizer::IsWavyLineAt(const TShortRect&) { return false; }

bool CPageRecognizer::IsWavyStroke(const TShortRect& rect) { return IsWavyLineAt(rect); }
