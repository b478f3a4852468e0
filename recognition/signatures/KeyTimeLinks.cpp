// The key search's two links to the time-signature recognition: the digit reader in the key guard
// and the search behind a key change. Until the time-signature search is joined here they find
// nothing.

#include "recognition/driver/PageRecognizer.h"

int CPageRecognizer::KeyGuardDigits(const TShortRect&, TProfileSpan) { return 0; }

int CPageRecognizer::KeyChangeTimeSignature(TShortRect&, TProfileSpan, const TStaveRecord&) { return 0; }
