/*
 * Makes a press on the slider's groove step the value towards the pointer, and repeat faster while
 * the button is held. The press records its side of the thumb and starts the timer; each tick
 * counts towards the current interval and steps when it is reached. Release, disabling or loss of
 * the active window ends the repeat. Other presses keep QSlider's own handling.
 */
#include "app/playback/RepeatSlider.h"

#include <QEvent>
#include <QMouseEvent>
#include <QObject>
#include <QRect>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWidget>

#include <algorithm>

CRepeatSlider::CRepeatSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {
    m_timer.setInterval(kTickMillis);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this]() { Tick(); });
}

QRect CRepeatSlider::Thumb() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

bool CRepeatSlider::PointerBeyondThumb() const {
    const QRect thumb = Thumb();
    // The test uses the side of the original press, so a thumb that passes the pointer stops there
    // instead of stepping back.
    if (orientation() == Qt::Horizontal) return m_before ? m_pointer.x() < thumb.left() : m_pointer.x() > thumb.right();
    return m_before ? m_pointer.y() < thumb.top() : m_pointer.y() > thumb.bottom();
}

void CRepeatSlider::Step() {
    // Towards the pointer: the left or top end holds the minimum unless the slider is shown turned.
    const bool towardsMinimum = m_before == (orientation() == Qt::Horizontal ? !invertedAppearance() : invertedAppearance());
    triggerAction(towardsMinimum ? SliderSingleStepSub : SliderSingleStepAdd);
}

void CRepeatSlider::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (event->button() != Qt::LeftButton || Thumb().contains(at) || !isEnabled()) {
        QSlider::mousePressEvent(event);
        return;
    }
    const QRect thumb = Thumb();
    m_before = orientation() == Qt::Horizontal ? at.x() < thumb.left() : at.y() < thumb.top();
    m_pointer = at;
    m_inside = true;
    m_repeating = true;
    m_sinceLast = 0;
    m_interval = kFirstInterval;
    m_timer.start();
    event->accept();
    // The step comes last because it can emit valueChanged: a slot that disables the slider then
    // reaches Stop after the timer has started.
    Step();
}

void CRepeatSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!m_repeating) {
        QSlider::mouseMoveEvent(event);
        return;
    }
    m_pointer = event->position().toPoint();
    m_inside = rect().contains(m_pointer);
    event->accept();
}

void CRepeatSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_repeating) {
        QSlider::mouseReleaseEvent(event);
        return;
    }
    Stop();
    event->accept();
}

void CRepeatSlider::changeEvent(QEvent* event) {
    // The button's release may not arrive in these cases, so the repeat is ended here.
    if (event->type() == QEvent::EnabledChange || (event->type() == QEvent::ActivationChange && !isActiveWindow())) Stop();
    QSlider::changeEvent(event);
}

void CRepeatSlider::Tick() {
    if (!m_repeating || !m_inside) return;
    if (++m_sinceLast < m_interval) return;
    // Once the thumb has reached the pointer the ticks go on without moving it.
    if (PointerBeyondThumb()) Step();
    m_sinceLast = 0;
    // Halves the wait, rounding down, but not below one tick: 9 becomes 4, then 2, then 1.
    m_interval = std::max(1, m_interval - (m_interval + 1) / 2);
}

void CRepeatSlider::Stop() {
    m_timer.stop();
    m_repeating = false;
}
