/*
 * Stacks an up and a down arrow that hand +1 or -1 to a callback; the value itself stays with the
 * caller.
 */
#include "dialogs/UpDown.h"

#include <QObject>
#include <QSizePolicy>
#include <QToolButton>
#include <QVBoxLayout>

CUpDown::CUpDown(std::function<void(int delta)> step) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const int delta : {1, -1}) {
        auto* button = new QToolButton;
        button->setArrowType(delta > 0 ? Qt::UpArrow : Qt::DownArrow);
        button->setAutoRepeat(true);
        // Pressing an arrow leaves the keyboard focus where it was.
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Auto-repeat emits clicked again and again, so holding steps on.
        QObject::connect(button, &QToolButton::clicked, [step, delta]() { step(delta); });
        layout->addWidget(button);
    }
}
