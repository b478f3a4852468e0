#pragma once

class IComboControl;

// 128 entries for 127 down to 0, each with the number as its value, named by the name set when
// named is true, else by the MIDI pitch name; the first entry is selected.
void FillInstrumentCombo(IComboControl& combo, bool named, int set);
