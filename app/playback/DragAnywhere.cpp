/*
 * Moves or resizes a window from mouse events caught by an event filter. A left press on a free
 * spot records the pointer and the geometry, picks a mode and grabs the mouse. Moves then act by
 * that mode until the left release resets it and frees the mouse. Events not used here go on to
 * their widget.
 */
#include "app/playback/DragAnywhere.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>

CDragAnywhere* CDragAnywhere::Install(QWidget* window, int edges) {
    auto* drag = new CDragAnywhere(window, edges);
    window->installEventFilter(drag);
    for (QLabel* label : window->findChildren<QLabel*>()) label->installEventFilter(drag);
    return drag;
}

// The window is the QObject parent, so the filter is deleted with it and needs no other owner.
CDragAnywhere::CDragAnywhere(QWidget* window, int edges) : QObject(window), m_window(window), m_edges(edges) {}

bool CDragAnywhere::IsFreeSpot(QObject* watched) const {
    return watched == m_window || (qobject_cast<QLabel*>(watched) != nullptr && static_cast<QWidget*>(watched)->window() == m_window);
}

bool CDragAnywhere::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !IsFreeSpot(watched)) break;
        m_last = mouse->globalPosition().toPoint();
        m_pressed = m_last;
        m_start = m_window->geometry();
        const int y = m_window->mapFromGlobal(m_last).y();
        m_mode = EMode::kMove;
        if (m_edges > 0 && y < m_edges) m_mode = EMode::kTop;
        // Tested last, so the bottom wins where the bands overlap in a low window. With height 100
        // and edges 6, y 0 to 5 is the top band and 94 to 99 the bottom.
        if (m_edges > 0 && y >= m_window->height() - m_edges) m_mode = EMode::kBottom;
        m_window->grabMouse();
        return true;
    }
    case QEvent::MouseMove: {
        if (m_mode == EMode::kNone) break;
        const QPoint now = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        if (m_mode == EMode::kMove) {
            m_window->move(m_window->pos() + (now - m_last));
        } else {
            // The dragged edge gives way at the minimum height; the other edge stays.
            const int dy = now.y() - m_pressed.y();
            const int least = std::max(1, m_window->minimumHeight());
            QRect rect = m_start;
            // QRect's bottom is top + height - 1. From top 100, bottom 299 and least 50, the top
            // stops at 250 and the bottom at 149, each leaving a height of 50.
            if (m_mode == EMode::kTop) rect.setTop(std::min(m_start.top() + dy, m_start.bottom() + 1 - least));
            else rect.setBottom(std::max(m_start.bottom() + dy, m_start.top() + least - 1));
            m_window->setGeometry(rect);
        }
        m_last = now;
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (m_mode == EMode::kNone || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) break;
        m_mode = EMode::kNone;
        m_window->releaseMouse();
        return true;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}
