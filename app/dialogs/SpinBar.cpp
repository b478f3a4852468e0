/*
 * Turns a vertical scroll bar of range -1..1 into a pair of arrows that call step with +1 or -1;
 * other slider actions call nothing.
 */
#include "app/dialogs/SpinBar.h"

#include <QAbstractSlider>
#include <QObject>
#include <QScrollBar>

#include <utility>

QScrollBar* MakeSpinBar(std::function<void(int)> step) {
    auto* bar = new QScrollBar(Qt::Vertical);
    bar->setRange(-1, 1);
    bar->setValue(0);
    QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [bar, step = std::move(step)](int action) {
        // Qt takes the slider position as the value after this signal, so the reset keeps the bar
        // centred between its ends.
        bar->setSliderPosition(0);
        if (action == QAbstractSlider::SliderSingleStepSub) step(1);
        else if (action == QAbstractSlider::SliderSingleStepAdd) step(-1);
    });
    return bar;
}
