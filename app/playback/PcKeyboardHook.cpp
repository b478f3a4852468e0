/*
 * Keeps the process's one computer-keyboard instrument and offers it the application's key events
 * while it is active in mode 1. The drum-kit path turns a Qt key event into a Windows virtual-key
 * code before handing it on, and the step-recording path does the same through another converter.
 * Both pre-translations return false for events they do not handle. Only GetPcMidiKeyboard creates
 * the instrument; the other functions here look at the shared pointer and accept that it is null.
 */
#include "app/playback/PcKeyboardHook.h"

#include <QEvent>
#include <QKeyEvent>

#include <memory>

#include "app/shell/MidiSingletons.h"
#include "app/shell/Quavertine4App.h"
#include "dialogs/StepRecWnd.h"
#include "midi/playback/MidiPlayback.h"
#include "midi/playback/PcMidiKeyboard.h"

namespace {

// Function-local storage gives the pointer one home for the process and lets callers test for null
// without creating the object.
std::unique_ptr<CPcMidiKeyboard>& Keyboard() {
    static std::unique_ptr<CPcMidiKeyboard> keyboard;
    return keyboard;
}

}  // namespace

CPcMidiKeyboard* GetPcMidiKeyboard() {
    if (!Keyboard()) Keyboard() = std::make_unique<CPcMidiKeyboard>(g_pApp, GetMidiPlayback(true), GetMidiPortManager());
    return Keyboard().get();
}

void DeletePcMidiKeyboard() { Keyboard().reset(); }

int VirtualKeyOf(const QKeyEvent& event) {
    const int key = event.key();
    // Qt's values for A to Z and 0 to 9 are their ASCII codes, which are also the Windows codes,
    // so they pass unchanged.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) return key;
    // Both ranges run without gaps, so the offset carries over: F5 gives 0x70 + 4 = 0x74.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Space: return 0x20;
    // Qt reports the shifted symbol as a key of its own, so both symbols of one US key map to one
    // code; otherwise Shift would change which key is seen.
    case Qt::Key_Comma:
    case Qt::Key_Less: return 0xBC;
    case Qt::Key_Period:
    case Qt::Key_Greater: return 0xBE;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return 0xBD;
    case Qt::Key_Equal:
    case Qt::Key_Plus: return 0xBB;
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return 0xBA;
    case Qt::Key_Slash:
    case Qt::Key_Question: return 0xBF;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return 0xDE;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return 0xDB;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return 0xDD;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return 0xDC;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Tab: return 0x09;
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_End: return 0x23;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    default: return 0;
    }
}

void ReleasePcKeyboardAfterRecording() {
    CPcMidiKeyboard* keyboard = Keyboard().get();
    if (keyboard == nullptr || !keyboard->IsActive() || keyboard->GetMode() != 1) return;
    const CMidiPlayback* playback = GetMidiPlayback(false);
    // No playback object counts as no recording, so the keyboard stops then too; a take still
    // running leaves it active.
    if (playback == nullptr || !playback->IsRecording()) keyboard->Stop();
}

bool PreTranslatePcKeyboard(QEvent* event) {
    if (event == nullptr || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)) return false;
    CPcMidiKeyboard* keyboard = Keyboard().get();
    if (keyboard == nullptr || !keyboard->IsActive() || keyboard->GetMode() != 1) return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    const Qt::KeyboardModifiers modifiers = key.modifiers();
    return keyboard->PreTranslateKey(event->type() == QEvent::KeyPress, VirtualKeyOf(key), key.isAutoRepeat(),
                                     (modifiers & Qt::ShiftModifier) != 0, (modifiers & Qt::ControlModifier) != 0);
}

bool PreTranslateStepRecording(QEvent* event) {
    if (event == nullptr || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)) return false;
    const CMidiPlayback* playback = GetMidiPlayback(false);
    if (FindStepRecWnd(playback) == nullptr) return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    // Qt gives a keypad digit the same key value as the top-row digit and tells them apart only by
    // KeypadModifier, so that flag goes to the converter here.
    const int code = VirtualKeyOfQtKey(key.key(), (key.modifiers() & Qt::KeypadModifier) != 0);
    return RouteStepRecMessage(playback, event->type() == QEvent::KeyPress ? CStepRecWnd::kKeyDown : CStepRecWnd::kKeyUp,
                               code, (key.modifiers() & Qt::ControlModifier) != 0);
}
