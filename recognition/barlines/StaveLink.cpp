#include "recognition/driver/PageRecognizer.h"

// The barline test across two staves comes with the barline detection; until then no barline is
// confirmed.
int CPageRecognizer::TestStaveLink(TStaveRecord&, const TShortRect&, int) { return 0; }
