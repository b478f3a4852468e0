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
// The playback state changed: a drum kit left recording when the take ended another way (the Stop
// command, the end of the range) lets the keys go.
void ReleasePcKeyboardAfterRecording();
// The application's pre-translation: true when the keyboard took the key (drum-kit recording).
bool PreTranslatePcKeyboard(QEvent* event);
// The application's pre-translation while step recording runs: true when the step window took the
// key (the keypad's keys, the arrows, Enter and Delete send its step commands).
bool PreTranslateStepRecording(QEvent* event);
