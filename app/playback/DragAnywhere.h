#pragma once

#include <QEvent>
#include <QObject>
#include <QPoint>
#include <QRect>

class QWidget;

// A window without caption dragged by any free spot: a left press on the window itself or on one
// of its labels takes the pointer, each move moves the window by the pointer's movement, the
// release lets go. Other controls keep their clicks. With edges set, a press within that many
// pixels of the top or bottom edge of the window changes its height instead (never below its
// minimum height), as the sizing frame of a captioned window would.
class CDragAnywhere final : public QObject {
public:
    // Watches the window and its labels (those present now).
    static CDragAnywhere* Install(QWidget* window, int edges = 0);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CDragAnywhere(QWidget* window, int edges);
    bool IsFreeSpot(QObject* watched) const;

    enum class EMode { kNone, kMove, kTop, kBottom };
    QWidget* m_window;
    int m_edges;
    EMode m_mode = EMode::kNone;
    QPoint m_last;
    QRect m_start;
    QPoint m_pressed;
};
