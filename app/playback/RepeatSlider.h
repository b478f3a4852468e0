#pragma once

#include <QEvent>
#include <QMouseEvent>
#include <QPoint>
#include <QRect>
#include <QSlider>
#include <QTimer>
#include <QWidget>

// A slider of the playback console: a press beside the thumb moves it one line towards the pointer
// at once, again after 350 ms, 150 ms later, then every 50 ms while the button is held, as long as
// the pointer stays on the slider and the thumb has not reached it. Dragging the thumb is the
// slider's own.
class CRepeatSlider final : public QSlider {
public:
    static constexpr int kTickMillis = 50;
    static constexpr int kFirstInterval = 7;

    explicit CRepeatSlider(Qt::Orientation orientation, QWidget* parent = nullptr);
    bool IsRepeating() const { return m_repeating; }
    // One tick of the repetition's timer.
    void Tick();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QRect Thumb() const;
    // Whether the pointer still lies beyond the thumb's near edge on the side of the press.
    bool PointerBeyondThumb() const;
    void Step();
    void Stop();

    QTimer m_timer;
    bool m_repeating = false;
    bool m_inside = false;
    // The press was before the thumb (left or top).
    bool m_before = false;
    QPoint m_pointer;
    int m_sinceLast = 0;
    int m_interval = kFirstInterval;
};
