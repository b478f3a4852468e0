/*
 * Fills a combo box with the 128 MIDI numbers, highest first, so the initially selected entry 0
 * carries value 127.
 */
#include "midi/instruments/InstrumentCombo.h"

#include "midi/events/MidiPitchName.h"
#include "platform/core/ComboControl.h"
#include "score/tables/InstrumentNames.h"

void FillInstrumentCombo(IComboControl& combo, bool named, int set) {
    for (int n = 127; n >= 0; --n) {
        combo.AddItem(named ? GetInstrumentOrDrumName(static_cast<unsigned>(n), set) : FormatMidiPitchName(n), n);
    }
    combo.SelectItem(0);
}
