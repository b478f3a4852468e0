#pragma once

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "midi/playback/StepRecordWindow.h"
#include "platform/qt/Dialog.h"

class CMidiPlayback;

// Windows virtual-key codes of the step-recording keys.
namespace vk {
constexpr int kReturn = 0x0D;
constexpr int kLeft = 0x25;
constexpr int kRight = 0x27;
constexpr int kDelete = 0x2E;
constexpr int kNine = 0x39;
constexpr int kNumpad0 = 0x60;
constexpr int kMultiply = 0x6A;
constexpr int kAdd = 0x6B;
constexpr int kSubtract = 0x6D;
constexpr int kDecimal = 0x6E;
constexpr int kDivide = 0x6F;
}  // namespace vk

// The step command of a key (310 to 327), 0 for any other key.
int KeyToStepCommand(int key, bool ctrl);
// The virtual-key code of a Qt key event (the keypad's keys as such), 0 when it has none.
int VirtualKeyOfQtKey(int qtKey, bool keypad);

// One bitmap as a panel of buttons: rectangles of the bitmap, each with the command it sends and the
// key that stands for it. Raised, pressed and latched buttons are drawn with 3D edges over the
// bitmap; a click released over its button sends the command to onCommand.
class CBtnBmpStatic : public QWidget {
public:
    struct CBtnData {
        int left = 0, top = 0, right = 0, bottom = 0;
        int command = 0;
        int key = 0;
        bool ctrl = false;
    };
    // The last button up to this index pressed by mouse or key stays drawn down.
    static constexpr int kLastLatching = 12;

    CBtnBmpStatic();
    void AddButton(int left, int top, int right, int bottom, int command, int key, bool ctrl);
    void SetStripBitmap(const QImage& bitmap);
    const QImage& GetStripBitmap() const { return m_strip; }
    int HitTest(int x, int y) const;
    int FindKey(int key, bool ctrl) const;
    // The keyboard's counterpart of a click: down highlights the key's button, up lets it go.
    void ShowKey(int key, bool ctrl, bool down);
    int GetPressed() const { return m_pressed; }
    int GetHover() const { return m_hover; }
    int GetKeyHighlighted() const { return m_keyHighlighted; }
    int GetLatched() const { return m_latched; }
    const std::vector<CBtnData>& GetButtons() const { return m_buttons; }
    std::function<void(int command)> onCommand;
    // Keys reaching the strip (down or up, with Ctrl); true when they were used.
    std::function<bool(int key, bool ctrl, bool down)> onKey;

    // The mouse, in strip pixels (the widget's events call these).
    void ButtonDown(int x, int y);
    void MoveTo(int x, int y, bool leftDown);
    void ButtonUp(int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    bool Key(QKeyEvent* event, bool down);
    void Latch(int index);
    std::vector<CBtnData> m_buttons;
    QImage m_strip;
    bool m_pressedLook = false;
    int m_pressed = -1;
    int m_hover = -1;
    int m_keyHighlighted = -1;
    int m_latched = 10;
};

// A small modeless window around a button strip, with Close and a check box; Close and Escape hide
// it and read the check box back.
class CCheckedWindow : public CDialog {
public:
    static constexpr int kStrip = 1088;
    static constexpr int kCheck = 1040;
    CCheckedWindow();
    // Title and check-box texts by string id; the strip shows the bitmap; false when nothing is made.
    bool CreateWithBitmap(unsigned titleId, unsigned checkId, const QImage& bitmap, bool show);
    CBtnBmpStatic* GetStrip() const { return m_strip; }
    int GetCheckState() const { return m_check; }

protected:
    void OnCreateControls() override;
    void OnCancel() override;
    void OnDestroy() override;

private:
    std::string m_checkText;
    QImage m_bitmap;
    CBtnBmpStatic* m_strip = nullptr;
    int m_check = 0;
};

// The "Step Time Recording Keyboard": the numeric keypad whose buttons and keys send the step
// commands 310 to 327 to the step entry of the recorder that shows it.
class CStepRecWnd : public CCheckedWindow, public IStepRecordWindow {
public:
    // Builds the window and its 20 buttons, hidden; its commands go to the recorder of the playback
    // object's attached session while that recorder's step window is this one.
    explicit CStepRecWnd(CMidiPlayback* playback = nullptr);
    void ShowStepWindow() override;
    // Told of every command sent (besides the recorder).
    void SetCommandSink(std::function<void(int command)> sink) { m_sink = std::move(sink); }
    void SendStepCommand(int command);
    // A key message while step recording runs: key down, key up or a character (the same table
    // serves all three). True when the key was a step key: its button shows it and on key down or
    // character its command is sent.
    enum EKeyMessage { kKeyDown, kKeyUp, kChar };
    bool RouteKey(EKeyMessage message, int key, bool ctrl);
    // A command message: ids 310 to 327 are sent.
    bool RouteCommand(int id);

    // The keypad picture the buttons lie on (300 x 240).
    static QImage MakeKeypadBitmap();

private:
    CMidiPlayback* m_playback;
    std::function<void(int)> m_sink;
};

// The step window of the recorder of the playback object's attached session (null: none).
CStepRecWnd* FindStepRecWnd(const CMidiPlayback* playback);
// The program's message filter for step recording: a key message (virtual-key code) or a command
// id reaching the program; true when the step window used it.
bool RouteStepRecMessage(const CMidiPlayback* playback, CStepRecWnd::EKeyMessage message, int key, bool ctrl);
bool RouteStepRecCommand(const CMidiPlayback* playback, int id);
