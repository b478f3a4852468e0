#include "dialogs/StepRecWnd.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPen>

#include <string>
#include <utility>

#include "midi/playback/MidiPlayback.h"
#include "midi/playback/MidiPlaybackSession.h"
#include "midi/playback/MidiRecorder.h"
#include "platform/core/StringTable.h"
#include "platform/qt/QtText.h"

namespace {

constexpr int kFirstStepCommand = 310;
constexpr int kLastStepCommand = 327;
constexpr unsigned kIdsStepTitle = 146;
constexpr unsigned kIdsStepCheck = 145;
// The strip's place in the window's template, before it takes its bitmap's size.
constexpr TDialogRect kStripRect{7, 7, 186, 130};

struct TStepButton {
    int left, top, right, bottom, command, key;
    bool ctrl;
    const char* label;
};

// The keypad's buttons, in index order (the indices decide latching).
constexpr TStepButton kStepButtons[] = {
    {150, 14, 199, 49, 310, vk::kDivide, false, "/"},
    {200, 14, 249, 49, 311, vk::kMultiply, false, "*"},
    {250, 14, 298, 49, 312, vk::kSubtract, false, "-"},
    {101, 50, 149, 99, 313, vk::kNumpad0 + 7, false, "7"},
    {150, 50, 199, 99, 314, vk::kNumpad0 + 8, false, "8"},
    {200, 50, 249, 99, 315, vk::kNumpad0 + 9, false, "9"},
    {101, 101, 149, 149, 320, vk::kNumpad0 + 4, false, "4"},
    {150, 101, 199, 149, 321, vk::kNumpad0 + 5, false, "5"},
    {200, 101, 249, 149, 322, vk::kNumpad0 + 6, false, "6"},
    {101, 150, 149, 199, 317, vk::kNumpad0 + 1, false, "1"},
    {150, 150, 199, 199, 318, vk::kNumpad0 + 2, false, "2"},
    {200, 150, 249, 199, 319, vk::kNumpad0 + 3, false, "3"},
    {101, 200, 199, 234, 316, vk::kNumpad0, false, "0"},
    {200, 200, 249, 234, 323, vk::kDecimal, false, "."},
    {8, 53, 37, 80, 324, vk::kLeft, false, "<"},
    {58, 53, 87, 80, 325, vk::kRight, false, ">"},
    {250, 126, 298, 234, 325, vk::kReturn, false, "Enter"},
    {8, 152, 37, 179, 326, vk::kLeft, true, "<<"},
    {58, 152, 87, 179, 327, vk::kRight, true, ">>"},
    {250, 50, 298, 124, 327, vk::kAdd, false, "+"},
};

}  // namespace

int KeyToStepCommand(int key, bool ctrl) {
    if (key >= vk::kNumpad0 && key <= vk::kNumpad0 + 9) {
        static constexpr int kDigits[10] = {316, 317, 318, 319, 320, 321, 322, 313, 314, 315};
        return kDigits[key - vk::kNumpad0];
    }
    switch (key) {
    case vk::kDivide: return 310;
    case vk::kMultiply: return 311;
    case vk::kSubtract: return 312;
    case vk::kNine: return 315;
    case vk::kDelete:
    case vk::kDecimal: return 323;
    case vk::kLeft: return ctrl ? 326 : 324;
    case vk::kRight: return ctrl ? 327 : 325;
    case vk::kReturn: return 325;
    case vk::kAdd: return 327;
    default: return 0;
    }
}

int VirtualKeyOfQtKey(int qtKey, bool keypad) {
    if (keypad) {
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return vk::kNumpad0 + (qtKey - Qt::Key_0);
        switch (qtKey) {
        case Qt::Key_Slash: return vk::kDivide;
        case Qt::Key_Asterisk: return vk::kMultiply;
        case Qt::Key_Minus: return vk::kSubtract;
        case Qt::Key_Plus: return vk::kAdd;
        case Qt::Key_Period:
        case Qt::Key_Comma: return vk::kDecimal;
        case Qt::Key_Enter: return vk::kReturn;
        default: break;
        }
    }
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return vk::kReturn;
    case Qt::Key_Left: return vk::kLeft;
    case Qt::Key_Right: return vk::kRight;
    case Qt::Key_Delete: return vk::kDelete;
    case Qt::Key_9: return vk::kNine;
    default: return 0;
    }
}

CBtnBmpStatic::CBtnBmpStatic() {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

void CBtnBmpStatic::AddButton(int left, int top, int right, int bottom, int command, int key, bool ctrl) {
    m_buttons.push_back({left, top, right, bottom, command, key, ctrl});
}

void CBtnBmpStatic::SetStripBitmap(const QImage& bitmap) {
    m_strip = bitmap;
    setFixedSize(bitmap.size());
    update();
}

int CBtnBmpStatic::HitTest(int x, int y) const {
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        const CBtnData& b = m_buttons[i];
        if (x >= b.left && x < b.right && y >= b.top && y < b.bottom) return int(i);
    }
    return -1;
}

int CBtnBmpStatic::FindKey(int key, bool ctrl) const {
    for (size_t i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i].key == key && m_buttons[i].ctrl == ctrl) return int(i);
    return -1;
}

void CBtnBmpStatic::Latch(int index) {
    if (index >= 0 && index <= kLastLatching) m_latched = index;
}

void CBtnBmpStatic::ShowKey(int key, bool ctrl, bool down) {
    if (down) {
        const int index = FindKey(key, ctrl);
        if (index < 0 || index == m_keyHighlighted) return;
        m_keyHighlighted = index;
        m_pressedLook = true;
        m_pressed = -1;
        Latch(index);
    } else {
        if (m_keyHighlighted < 0) return;
        m_keyHighlighted = -1;
    }
    update();
}

void CBtnBmpStatic::ButtonDown(int x, int y) {
    const int index = HitTest(x, y);
    if (index < 0 || index == m_pressed) return;
    m_pressed = index;
    m_pressedLook = true;
    Latch(index);
    update();
}

void CBtnBmpStatic::MoveTo(int x, int y, bool leftDown) {
    const int index = HitTest(x, y);
    if (leftDown && m_pressed >= 0) {
        const bool over = index == m_pressed;
        if (over != m_pressedLook) {
            m_pressedLook = over;
            update();
        }
        return;
    }
    if (index != m_hover) {
        m_hover = index;
        update();
    }
}

void CBtnBmpStatic::ButtonUp(int x, int y) {
    const int index = HitTest(x, y);
    const int pressed = m_pressed;
    m_hover = index;
    m_pressed = -1;
    update();
    if (pressed >= 0 && index == pressed && onCommand) onCommand(m_buttons[size_t(pressed)].command);
}

void CBtnBmpStatic::paintEvent(QPaintEvent*) {
    QImage canvas = m_strip.isNull() ? QImage(size(), QImage::Format_RGB32) : m_strip.convertToFormat(QImage::Format_RGB32);
    if (m_strip.isNull()) canvas.fill(Qt::lightGray);
    QPainter painter(&canvas);
    auto draw = [&](int index, bool down) {
        if (index < 0 || size_t(index) >= m_buttons.size()) return;
        const CBtnData& b = m_buttons[size_t(index)];
        if (down && !m_strip.isNull()) {
            // The button's own pixels one pixel right and down.
            const QRect r(b.left, b.top, b.right - b.left, b.bottom - b.top);
            painter.drawImage(r.translated(1, 1).topLeft(), m_strip.copy(r.adjusted(0, 0, -1, -1)));
        }
        const QColor topLeft = down ? QColor(128, 128, 128) : QColor(255, 255, 255);
        const QColor bottomRight = down ? QColor(255, 255, 255) : QColor(128, 128, 128);
        for (int inset = 0; inset < 2; ++inset) {
            const int l = b.left + inset, t = b.top + inset, r = b.right - inset, bo = b.bottom - inset;
            painter.setPen(QPen(topLeft, 1));
            painter.drawLine(l, bo, l, t);
            painter.drawLine(l, t, r, t);
            painter.setPen(QPen(bottomRight, 1));
            painter.drawLine(l, bo, r, bo);
            painter.drawLine(r, bo, r, t);
        }
    };
    const int shownDown = m_keyHighlighted >= 0 ? m_keyHighlighted : m_pressed;
    if (m_pressedLook) draw(shownDown, true);
    if (m_hover >= 0 && m_hover != shownDown) draw(m_hover, false);
    draw(m_latched, true);
    painter.end();
    QPainter(this).drawImage(0, 0, canvas);
}

void CBtnBmpStatic::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) ButtonDown(event->position().toPoint().x(), event->position().toPoint().y());
}

void CBtnBmpStatic::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

void CBtnBmpStatic::mouseMoveEvent(QMouseEvent* event) {
    MoveTo(event->position().toPoint().x(), event->position().toPoint().y(), (event->buttons() & Qt::LeftButton) != 0);
}

void CBtnBmpStatic::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) ButtonUp(event->position().toPoint().x(), event->position().toPoint().y());
}

bool CBtnBmpStatic::Key(QKeyEvent* event, bool down) {
    const int key = VirtualKeyOfQtKey(event->key(), (event->modifiers() & Qt::KeypadModifier) != 0);
    return key != 0 && onKey && onKey(key, (event->modifiers() & Qt::ControlModifier) != 0, down);
}

void CBtnBmpStatic::keyPressEvent(QKeyEvent* event) {
    if (!Key(event, true)) QWidget::keyPressEvent(event);
}

void CBtnBmpStatic::keyReleaseEvent(QKeyEvent* event) {
    if (!Key(event, false)) QWidget::keyReleaseEvent(event);
}

CCheckedWindow::CCheckedWindow() : CDialog("", 200, 170) {}

bool CCheckedWindow::CreateWithBitmap(unsigned titleId, unsigned checkId, const QImage& bitmap, bool show) {
    const std::string title = QvLoadString(titleId);
    m_checkText = QvLoadString(checkId);
    if (title.empty() || m_checkText.empty() || bitmap.isNull()) return false;
    m_bitmap = bitmap;
    SetCaption(title);
    if (!Create(false)) return false;
    // The strip takes the bitmap's size; the Close button and the check box move below it.
    const QRect strip = MapDialogRect(kStripRect);
    const int dy = bitmap.height() - strip.height();
    const int dx = bitmap.width() - strip.width();
    for (int id : {int(IDCANCEL), kCheck}) {
        QWidget* control = GetDlgItem(id);
        control->move(control->x() + (id == IDCANCEL ? dx : 0), control->y() + dy);
        if (id == kCheck) control->resize(control->width() + dx, control->height());
    }
    MoveWindow(GetWindow()->x(), GetWindow()->y(), GetWindow()->width() + dx, GetWindow()->height() + dy);
    if (show) ShowWindow(true);
    return true;
}

void CCheckedWindow::OnCreateControls() {
    m_strip = new CBtnBmpStatic;
    AddControl(kStrip, m_strip, kStripRect);
    if (!m_bitmap.isNull()) m_strip->SetStripBitmap(m_bitmap);
    AddCheckBox(kCheck, m_checkText, {7, 145, 120, 10});
    AddButton(IDCANCEL, "&Close", {143, 142, 50, 14});
}

void CCheckedWindow::OnCancel() {
    if (IsWindow()) {
        m_check = IsDlgButtonChecked(kCheck) ? 1 : 0;
        ShowWindow(false);
    }
}

void CCheckedWindow::OnDestroy() {
    m_strip = nullptr;
}

CStepRecWnd::CStepRecWnd(CMidiPlayback* playback) : m_playback(playback) {
    if (!CreateWithBitmap(kIdsStepTitle, kIdsStepCheck, MakeKeypadBitmap(), false)) return;
    for (const TStepButton& b : kStepButtons) GetStrip()->AddButton(b.left, b.top, b.right, b.bottom, b.command, b.key, b.ctrl);
    GetStrip()->onCommand = [this](int command) { SendStepCommand(command); };
    GetStrip()->onKey = [this](int key, bool ctrl, bool down) { return RouteKey(down ? kKeyDown : kKeyUp, key, ctrl); };
}

void CStepRecWnd::ShowStepWindow() { ShowWindow(true); }

void CStepRecWnd::SendStepCommand(int command) {
    if (m_sink) m_sink(command);
    if (FindStepRecWnd(m_playback) != this) return;
    m_playback->GetAttachedSession()->GetRecorder()->StepCommand(command);
}

CStepRecWnd* FindStepRecWnd(const CMidiPlayback* playback) {
    const CMidiPlaybackSession* session = playback != nullptr ? playback->GetAttachedSession() : nullptr;
    const CMidiRecorder* recorder = session != nullptr ? session->GetRecorder() : nullptr;
    return recorder != nullptr ? dynamic_cast<CStepRecWnd*>(recorder->GetStepWindow()) : nullptr;
}

bool RouteStepRecMessage(const CMidiPlayback* playback, CStepRecWnd::EKeyMessage message, int key, bool ctrl) {
    CStepRecWnd* window = FindStepRecWnd(playback);
    return window != nullptr && window->RouteKey(message, key, ctrl);
}

bool RouteStepRecCommand(const CMidiPlayback* playback, int id) {
    CStepRecWnd* window = FindStepRecWnd(playback);
    return window != nullptr && window->RouteCommand(id);
}

bool CStepRecWnd::RouteKey(EKeyMessage message, int key, bool ctrl) {
    const int command = KeyToStepCommand(key, ctrl);
    if (command == 0) return false;
    if (GetStrip() != nullptr) GetStrip()->ShowKey(key, ctrl, message != kKeyUp);
    if (message != kKeyUp) SendStepCommand(command);
    return true;
}

bool CStepRecWnd::RouteCommand(int id) {
    if (id < kFirstStepCommand || id > kLastStepCommand) return false;
    SendStepCommand(id);
    return true;
}

QImage CStepRecWnd::MakeKeypadBitmap() {
    QImage image(300, 240, QImage::Format_RGB32);
    image.fill(QColor(212, 208, 200));
    QPainter painter(&image);
    QFont font("Liberation Sans");
    font.setPixelSize(14);
    painter.setFont(font);
    for (const TStepButton& b : kStepButtons) {
        const QRect r(b.left, b.top, b.right - b.left, b.bottom - b.top);
        painter.fillRect(r, QColor(236, 233, 216));
        painter.setPen(Qt::black);
        painter.drawText(r, Qt::AlignCenter, QString::fromLatin1(b.label));
    }
    return image;
}
