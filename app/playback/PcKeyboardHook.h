#pragma once

class CPcMidiKeyboard;
class QEvent;
class QKeyEvent;

// The computer keyboard as a MIDI keyboard of the process: made on first use over the program's
// settings, the playback object and the port manager; deleted at exit.
CPcMidiKeyboard* GetPcMidiKeyboard();
void DeletePcMidiKeyboard();
// The Windows virtual-key code of a key event (letters, digits, the space bar, punctuation of the
// US layout, the function and editing keys); 0 for a key it does not know.
int VirtualKeyOf(const QKeyEvent& event);
// The application's pre-translation: true when the keyboard took the key (drum-kit recording).
bool PreTranslatePcKeyboard(QEvent* event);
