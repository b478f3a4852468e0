/*
 * Implements tool palettes whose buttons, separators and sliders are child widgets that paint
 * themselves. The box owns its controls, arranges them in rows or by width, and refreshes their
 * enabled and checked states through command routing. A button posts its command to the main
 * window on release, while a slider executes its command during each change of position and posts
 * it once more at the end of a drag. A button may own a popup box; a tool chosen there is copied
 * into the owner button, which then shows and issues that tool's command.
 */
#include "app/palettes/QVToolBox.h"

#include <QApplication>
#include <QColor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPoint>
#include <QStyle>
#include <QToolBar>

#include "app/palettes/ToolBitmaps.h"
#include "platform/core/StringTable.h"
#include "platform/qt/Frames.h"
#include "platform/qt/QtText.h"
#include "platform/qt/WinApp.h"

namespace {

constexpr int kPopupDelayMs = 500;
constexpr int kMarkerSize = 10;

// Looked up at each call, so painting follows a change of the application palette.
QColor ButtonFace() {
    return QApplication::palette().color(QPalette::Button);
}

}  // namespace

// The command is dropped silently when there is no application object or main window yet.
void PostCommandToMainWindow(int id) {
    if (CWinApp* app = CWinApp::Get(); app != nullptr && app->GetMainWnd() != nullptr) app->GetMainWnd()->PostCommand(id);
}

// ---- button

CQVToolBoxBtn::CQVToolBoxBtn(int width, int height, int normal, int hover, int disabled, int checked)
    : CQVToolBoxCtrl(width, height), m_bitmapIds{normal, hover, disabled, checked} {
    LoadBitmaps();
    // Without tracking, moves would arrive only while a mouse button is held, and mouseMoveEvent
    // could not show the hover picture.
    setMouseTracking(true);
}

CQVToolBoxBtn::~CQVToolBoxBtn() = default;

// Pictures are loaded at this button's own size and in the order of m_bitmapIds: normal, hover,
// disabled, checked. It must run again whenever the ids change, as CopyFrom and SetBitmaps do.
void CQVToolBoxBtn::LoadBitmaps() {
    for (size_t i = 0; i < m_bitmaps.size(); ++i) m_bitmaps[i] = LoadToolBitmap(m_bitmapIds[i], m_width, m_height);
}

void CQVToolBoxBtn::Create(CQVToolBox* parent, int id) {
    m_parentBox = parent;
    m_commandId = id;
    setParent(parent);
    setGeometry(0, 0, m_width, m_height);
    show();
}

// The button owns the popup and the caller gets a plain pointer for adding tools. Calling it again
// destroys the earlier popup, so pointers to that one must not be kept.
CQVToolBox* CQVToolBoxBtn::CreatePopupBar(CMDIFrameWnd& frame, int barId) {
    m_popup = std::make_unique<CQVToolBox>();
    m_popup->Create(&frame, 0x2812, barId);
    // Tools added without an explicit size match this button, so their pictures suit it when they
    // are copied into it.
    m_popup->SetDefaultButtonSize(m_width, m_height);
    m_popup->setWindowFlags(Qt::Tool);
    m_popup->hide();
    m_popup->SetOwnerButton(this);
    RegisterToolBitmaps(kIdbPopupMarker, kIdbPopupMarker, kIdbPopupMarker, kIdbPopupMarker, "");
    m_marker = QImage(kMarkerSize, kMarkerSize, QImage::Format_RGB32);
    m_marker.fill(0xFFFF00FF);
    QPainter painter(&m_marker);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    const QPoint arrow[3] = {QPoint(9, 3), QPoint(9, 9), QPoint(3, 9)};
    painter.drawPolygon(arrow, 3);
    return m_popup.get();
}

// Takes over the look, command, check and tooltip, but not the popup, the enabled state or the
// size. The next click on this button therefore issues the copied command.
void CQVToolBoxBtn::CopyFrom(const CQVToolBoxBtn& other) {
    m_bitmapIds = other.m_bitmapIds;
    LoadBitmaps();
    m_commandId = other.m_commandId;
    m_checked = other.m_checked;
    setToolTip(other.toolTip());
    update();
}

void CQVToolBoxBtn::SetBitmaps(int normal, int hover, int disabled, int checked) {
    m_bitmapIds = {normal, hover, disabled, checked};
    LoadBitmaps();
    update();
}

void CQVToolBoxBtn::SetCheck(bool checked) {
    m_checked = checked;
}

// Disabled wins over checked, and checked over hover, so a checked button looks the same while
// pressed. The hover state is itself used as a picture index, so its values must stay within
// m_bitmaps.
int CQVToolBoxBtn::GetPictureIndex() const {
    if (!isEnabled()) return kDisabled;
    if (m_checked) return kChecked;
    return m_hoverState;
}

// Composes the whole face in memory and draws it in one go, which avoids flicker. The inner scope
// ends the painter on the image before that image is drawn to the widget.
void CQVToolBoxBtn::paintEvent(QPaintEvent*) {
    QImage memory(m_width, m_height, QImage::Format_RGB32);
    memory.fill(ButtonFace());
    {
        QPainter painter(&memory);
        DrawTransparentBitmap(painter, 0, 0, m_width, m_height, m_bitmaps[size_t(GetPictureIndex())]);
        // Drawn last so that it lies over the picture, in the bottom right corner; on a 24 by 24
        // button it starts at 14, 14.
        if (m_popup) DrawTransparentBitmap(painter, m_width - kMarkerSize, m_height - kMarkerSize, kMarkerSize, kMarkerSize, m_marker);
    }
    QPainter(this).drawImage(0, 0, memory);
}

// Hands right clicks to the parent box with the position mapped to its coordinates. It returns
// true for the right button even without a parent, so callers stop handling the event either way.
bool CQVToolBoxCtrl::ForwardRightButton(QMouseEvent* event) {
    if (event->button() != Qt::RightButton) return false;
    if (QWidget* box = parentWidget()) {
        QMouseEvent forwarded(event->type(), mapTo(box, event->position()), event->globalPosition(), event->button(),
                              event->buttons(), event->modifiers());
        QCoreApplication::sendEvent(box, &forwarded);
    }
    return true;
}

void CQVToolBoxBtn::mousePressEvent(QMouseEvent* event) {
    if (ForwardRightButton(event) || IgnoresMouse()) return;
    if (event->button() == Qt::LeftButton) {
        m_hoverState = kHoverPressed;
        update();
        // Holding the button opens the popup after half a second; with Ctrl the delay is zero, as
        // with the middle button.
        if (m_popup) SetTimer(kPopupTimer, (event->modifiers() & Qt::ControlModifier) ? 0 : kPopupDelayMs);
        m_mouseDown = true;
    } else if (event->button() == Qt::MiddleButton) {
        update();
        if (m_popup) SetTimer(kPopupTimer, 0);
    }
}

// Shared end of a click and of opening the popup. The owner button is updated before the command
// is posted, and killing the timer keeps a short click from opening the popup afterwards.
void CQVToolBoxBtn::Release() {
    m_hoverState = kHoverNone;
    update();
    if (m_parentBox != nullptr) m_parentBox->UpdateOwnerButton(this, true);
    KillTimer(kPopupTimer);
    m_mouseDown = false;
    PostCommandToMainWindow(m_commandId);
}

void CQVToolBoxBtn::mouseReleaseEvent(QMouseEvent* event) {
    // m_mouseDown is required because PopUp may already have ended this press through Release; the
    // real mouse release would otherwise post the command twice.
    if (ForwardRightButton(event) || IgnoresMouse() || event->button() != Qt::LeftButton || !m_mouseDown) return;
    Release();
}

void CQVToolBoxBtn::mouseMoveEvent(QMouseEvent* event) {
    m_hoverState = (event->buttons() & Qt::LeftButton) ? kHoverPressed : kHoverOver;
    update();
}

void CQVToolBoxBtn::enterEvent(QEnterEvent*) {
    if (IgnoresMouse()) return;
    m_hoverState = kHoverOver;
    update();
}

void CQVToolBoxBtn::leaveEvent(QEvent*) {
    // Leaving with the button still down opens the popup without waiting for the timer.
    if (m_popup && m_mouseDown) PopUp();
    m_hoverState = kHoverNone;
    update();
}

void CQVToolBoxBtn::OnTimer(int id) {
    if (id == kPopupTimer) PopUp();
}

// Release comes first, so opening the popup also issues the button's current command.
void CQVToolBoxBtn::PopUp() {
    Release();
    if (!m_popup) return;
    // The popup opens at the button's right edge, raised by two thirds of a title bar: a height of
    // 30 lifts it by 20 pixels.
    const int caption = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight) * 2 / 3;
    m_popup->ShowAt(mapToGlobal(QPoint(m_width, -caption)));
    // Recorded after showing, so UpdateOwnerButton can later tell whether the popup still has the
    // place and size it opened with.
    m_popup->SetPopupRect(m_popup->frameGeometry());
}

void CQVToolBoxBtn::OnToolSelected(int id) {
    if (m_popup) m_popup->SelectToolButtons(id);
    // The popup has to be searched first. If a tool in it matches, its box copies that tool into
    // this button, so m_commandId now equals id and the choice passes on to the next owner up. The
    // false leaves the popups open.
    if (id == m_commandId && m_parentBox != nullptr) m_parentBox->UpdateOwnerButton(this, false);
}

void CQVToolBoxBtn::ClosePopups() {
    if (m_popup) m_popup->ClosePopups();
}

// ---- separator

void CQVToolBoxSeparator::SetHorizontalShape() {
    const int w = m_width, h = m_height;
    m_width = std::min(w, h);
    m_height = std::max(w, h);
}

void CQVToolBoxSeparator::SetVerticalShape() {
    const int w = m_width, h = m_height;
    m_width = std::max(w, h);
    m_height = std::min(w, h);
}

void CQVToolBoxSeparator::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), ButtonFace());
}

// ---- slider

CQVToolBoxSlider::CQVToolBoxSlider() : CQVToolBoxCtrl(120, 16) {
    setMouseTracking(true);
}

void CQVToolBoxSlider::Create(CQVToolBox* parent, int id) {
    m_commandId = id;
    setParent(parent);
    setGeometry(0, 0, m_width, m_height);
    show();
}

void CQVToolBoxSlider::SetRange(int minimum, int maximum) {
    m_minimum = minimum;
    // Keeps the range at least one wide, because ThumbX divides by it. A reversed or empty range
    // such as 5 to 5 becomes 5 to 6.
    m_maximum = maximum > minimum ? maximum : minimum + 1;
    m_position = std::clamp(m_position, m_minimum, m_maximum);
}

// Maps the position onto the free travel, the width less the thumb, so the thumb stays inside the
// control at both ends.
int CQVToolBoxSlider::ThumbX() const {
    return (m_position - m_minimum) * (m_width - kThumbWidth) / (m_maximum - m_minimum);
}

void CQVToolBoxSlider::SetPos(int position) {
    // The command runs inside this call, and its handler may set the slider again; the guard makes
    // that inner call do nothing instead of recursing.
    if (m_guard) return;
    const int clamped = std::clamp(position, m_minimum, m_maximum);
    if (clamped == m_position) return;
    // Stored before the command runs, so that a handler reading the slider sees the new position.
    m_position = clamped;
    if (CWinApp* app = CWinApp::Get(); app != nullptr && app->GetMainWnd() != nullptr) {
        m_guard = true;
        app->GetMainWnd()->ExecuteCommand(m_commandId);
        m_guard = false;
    }
    update();
}

void CQVToolBoxSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ButtonFace());
    painter.setPen(isEnabled() ? QColor(0x60, 0x60, 0x60) : QColor(0xB0, 0xB0, 0xB0));
    painter.drawLine(kThumbWidth / 2, m_height / 2, m_width - kThumbWidth / 2, m_height / 2);
    const QColor thumb = !isEnabled() ? QColor(0xC8, 0xC8, 0xC8)
                         : (m_hover || m_dragging) ? QColor(0x98, 0xB5, 0xE2)
                                                   : QColor(0xE0, 0xE0, 0xE0);
    painter.setBrush(thumb);
    // An outlined rectangle covers one pixel more than its given width and height, hence the
    // subtraction.
    painter.drawRect(ThumbX(), 0, kThumbWidth - 1, m_height - 1);
}

void CQVToolBoxSlider::mousePressEvent(QMouseEvent* event) {
    if (ForwardRightButton(event) || event->button() != Qt::LeftButton) return;
    update();
    m_dragging = true;
    // The grab keeps moves coming when the pointer leaves the narrow slider during a drag. The
    // release handler must give it back.
    grabMouse();
}

void CQVToolBoxSlider::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        const int x = static_cast<int>(event->position().x());
        // Reverses ThumbX, with the pointer shifted by 7 pixels. Values past either end are
        // clamped by SetPos, which is virtual, so a derived slider such as the tempo one acts on
        // each drag step.
        SetPos(m_minimum + (m_maximum - m_minimum) * (x - 7) / (m_width - kThumbWidth));
    }
    update();
    m_hover = true;
}

void CQVToolBoxSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (ForwardRightButton(event) || event->button() != Qt::LeftButton) return;
    update();
    KillTimer(kPopupTimer);
    releaseMouse();
    m_dragging = false;
    // Posted even if the thumb never moved, so the command also marks the end of a drag.
    PostCommandToMainWindow(m_commandId);
}

void CQVToolBoxSlider::leaveEvent(QEvent*) {
    m_hover = false;
    update();
}

// ---- box

CQVToolBox::CQVToolBox() = default;

CQVToolBox::~CQVToolBox() {
    // Controls are children of this window: delete them before Qt would.
    m_controls.clear();
}

bool CQVToolBox::Create(CMDIFrameWnd* frame, uint32_t style, int id) {
    SetBarStyle(style);
    m_frame = frame;
    SetTitle(QvLoadString(static_cast<unsigned>(id)));
    SetDlgCtrlID(id);
    setGeometry(0, 0, 100, 200);
    return true;
}

CQVToolBoxBtn* CQVToolBox::AddButton(int id, int normal, int checked, int disabled, int hover) {
    return AddButton(id, m_buttonWidth, m_buttonHeight, normal, checked, disabled, hover);
}

// The order of the picture ids here differs from the button constructor's, which wants hover
// second and checked last. The returned pointer stays owned by the box.
CQVToolBoxBtn* CQVToolBox::AddButton(int id, int width, int height, int normal, int checked, int disabled, int hover) {
    auto button = std::make_unique<CQVToolBoxBtn>(width, height, normal, hover, disabled, checked);
    button->Create(this, id);
    CQVToolBoxBtn* result = button.get();
    m_controls.push_back(std::move(button));
    return result;
}

void CQVToolBox::AddSeparator() {
    auto separator = std::make_unique<CQVToolBoxSeparator>(10, m_buttonHeight);
    separator->setParent(this);
    separator->show();
    m_controls.push_back(std::move(separator));
}

// Takes ownership but sets no command id; the caller does that beforehand. The position comes from
// the next layout.
void CQVToolBox::AdoptControl(std::unique_ptr<CQVToolBoxCtrl> control) {
    control->setParent(this);
    control->show();
    m_controls.push_back(std::move(control));
}

// Searches depth first and tests a control before its popup. An owner button that has copied a
// tool's command is thus found ahead of the tool itself.
CQVToolBoxCtrl* CQVToolBox::FindControl(int id) const {
    for (const auto& control : m_controls) {
        if (control->GetID() == id) return control.get();
        if (CQVToolBox* popup = control->GetPopupBar()) {
            if (CQVToolBoxCtrl* found = popup->FindControl(id)) return found;
        }
    }
    return nullptr;
}

void CQVToolBox::SelectToolButtons(int id) {
    for (const auto& control : m_controls) control->OnToolSelected(id);
}

// Inner popups close before the box that holds them. A box without an owner button is not a popup
// and stays visible.
void CQVToolBox::ClosePopups() {
    for (const auto& control : m_controls) control->ClosePopups();
    if (m_owner != nullptr && isVisible()) Hide();
}

void CQVToolBox::ShowAt(QPoint screenPoint) {
    // The layout comes before showing, so that the box appears at its final size.
    Relayout(true);
    move(screenPoint);
    show();
    raise();
}

void CQVToolBox::Hide() {
    // When a dock holder surrounds the box, it is hidden in place of the box.
    if (GetDockHolder() != nullptr) GetDockHolder()->hide();
    else hide();
}

void CQVToolBox::UpdateOwnerButton(CQVToolBoxBtn* button, bool hide) {
    if (m_owner == nullptr) return;
    m_owner->CopyFrom(*button);
    // A popup that was moved or resized since it opened no longer matches its recorded rectangle
    // and stays open as a lasting palette.
    if (hide && frameGeometry() == m_popupRect) Hide();
}

// Breaks the row after m_buttonsPerRow controls, separators included. Four 24 by 24 buttons in one
// row start at x 2, 26, 50 and 74, and with the 2 pixel margins give 100 by 28.
QSize CQVToolBox::LayoutByCount() {
    int x = 2, y = 2, counter = 0, right = 0, bottom = 0;
    for (const auto& control : m_controls) {
        control->SetHorizontalShape();
        control->setGeometry(x, y, control->Width(), control->Height());
        right = std::max(right, x + control->Width());
        bottom = std::max(bottom, y + control->Height());
        ++counter;
        if (counter < m_buttonsPerRow) {
            x += control->Width();
        } else {
            counter = 0;
            x = 2;
            // The next row starts below the last control of this one, so controls in a row are
            // expected to share a height.
            y += control->Height();
        }
    }
    m_lastSize = QSize(right + 2, bottom + 2);
    return m_lastSize;
}

QSize CQVToolBox::LayoutByWidth() {
    int x = 2, y = 2, right = 0, bottom = 0;
    for (const auto& control : m_controls) {
        control->SetVerticalShape();
        control->setGeometry(x, y, control->Width(), control->Height());
        right = std::max(right, x + control->Width());
        bottom = std::max(bottom, y + control->Height());
        x += control->Width();
        // Wraps once x reaches the button width, counting the left margin. With a width of 24, a
        // 24 wide button ends its row at 26, while two 12 wide controls fit, at 2 and 14.
        if (x >= m_buttonWidth) {
            x = 2;
            y += control->Height();
        }
    }
    m_lastSize = QSize(right + 2, bottom + 2);
    return m_lastSize;
}

QSize CQVToolBox::CalcFixedLayout(bool, bool horizontal) {
    return horizontal ? LayoutByCount() : LayoutByWidth();
}

QSize CQVToolBox::CalcDynamicLayout(int, int mode) {
    // Only vertical docking uses the width layout; other modes, floating included, go by count.
    return mode == qvbar::kModeVertDock ? LayoutByWidth() : LayoutByCount();
}

void CQVToolBox::OnUpdateCmdUI(CMDIFrameWnd* target, bool disableIfNoHandler) {
    for (const auto& control : m_controls) {
        const int id = control->GetID();
        // Controls with these ids have no command to ask about.
        if (id == 0 || id == -1) continue;
        CCmdUI ui(id);
        // The box itself is asked first and the target only if it declines. Both the routing
        // result and WasHandled must agree before an answer counts.
        bool handled = OnCmdMsg(id, &ui) && ui.WasHandled();
        if (!handled && target != nullptr) {
            handled = target->OnCmdMsg(id, &ui) && ui.WasHandled();
            if (!handled && disableIfNoHandler) ui.Enable(false);
        }
        // With no answer and no wish to disable, the control keeps its present state.
        if (!handled && !disableIfNoHandler) continue;
        if (control->isEnabled() != ui.IsEnabled()) {
            control->setEnabled(ui.IsEnabled());
            control->update();
        }
        // A handler that sets no check leaves the control's own one alone, so checks set directly
        // on a button survive the update.
        if (ui.HasCheck() && control->GetCheck() != ui.IsChecked()) {
            control->SetCheck(ui.IsChecked());
            control->update();
        }
    }
}

void CQVToolBox::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), ButtonFace());
}
