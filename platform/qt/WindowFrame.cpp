#include "platform/qt/WindowFrame.h"

#include <QEvent>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <algorithm>

namespace {

// The name of the waiting fit among a window's children.
const char* const kFitName = "qv-frame-fit";

QMargins FrameMargins(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

QSize InnerSize(const QRect& outer, const QMargins& margins) {
    return {std::max(1, outer.width() - margins.left() - margins.right()),
            std::max(1, outer.height() - margins.top() - margins.bottom())};
}

// Waits on a window placed before its frame was known: at the first move, resize or show that finds
// the frame, the window is sized so that the frame fills the rectangle, and the waiting ends.
class CFrameFit : public QObject {
public:
    CFrameFit(QWidget& window, const QRect& outer) : QObject(&window), m_window(&window), m_outer(outer) {
        setObjectName(QString::fromLatin1(kFitName));
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (watched != m_window || (type != QEvent::Move && type != QEvent::Resize && type != QEvent::Show))
            return false;
        const QMargins margins = FrameMargins(*m_window);
        if (margins.isNull()) return false;
        m_window->removeEventFilter(this);
        QWidget* window = m_window;
        const QRect outer = m_outer;
        deleteLater();
        window->resize(InnerSize(outer, margins));
        window->move(outer.topLeft());
        return false;
    }

private:
    QPointer<QWidget> m_window;
    QRect m_outer;
};

}  // namespace

QRect GetWindowFrameRect(const QWidget& window) { return window.frameGeometry(); }

void PlaceWindowFrame(QWidget& window, const QRect& outer) {
    // A fit still waiting from an earlier placement gives way.
    for (QObject* waiting : window.findChildren<QObject*>(QString::fromLatin1(kFitName), Qt::FindDirectChildrenOnly)) {
        window.removeEventFilter(waiting);
        delete waiting;
    }
    const QMargins margins = FrameMargins(window);
    // A top-level window moves by its frame's corner, whether its frame is known or not.
    window.move(outer.topLeft());
    window.resize(InnerSize(outer, margins));
    if (margins.isNull() && window.isWindow()) new CFrameFit(window, outer);
}
