/*
 * Lets tests send commands and mouse input to widgets and check which command ids result. A test
 * sets the update states it needs, triggers input, runs the event loop where delivery is queued,
 * then reads the recorded ids in order.
 */
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPoint>
#include <QPointF>

#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "platform/qt/Frames.h"
#include "platform/qt/WinApp.h"

namespace qvtest {

// An application whose main window records every command that reaches the end of the routing.
class CCommandRecordingApp : public CWinApp {
public:
    CCommandRecordingApp() : CWinApp("Recorder") {
        // Qt allows no widget before its application object exists, so this precedes the frame.
        EnsureQtApplication();
        SetMainWnd(std::make_unique<CMDIFrameWnd>());
    }
    bool OnCmdMsg(int id, CCmdUI* ui) override {
        // A null ui means execution: any id is recorded and reported as handled, even one missing
        // from states.
        if (ui == nullptr) {
            commands.push_back(id);
            return true;
        }
        const auto it = states.find(id);
        if (it == states.end()) return false;
        ui->Enable(it->second.first);
        ui->SetCheck(it->second.second);
        return true;
    }
    std::vector<int> commands;
    // Update answers by id: enabled, checked. Ids not listed have no handler.
    std::map<int, std::pair<bool, bool>> states;
};

// Posted events delivered.
inline void Deliver() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Events delivered for a while (timers included).
inline void Wait(int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        // Returns early once nothing is pending; the sleep then keeps the loop from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

inline void SendMouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button, QPoint at = {5, 5},
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Qt reports the buttons still down after the event: a left press carries the left button, its
    // release none.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), button, held, modifiers);
    // Delivery is synchronous, so the event can live on the stack.
    QCoreApplication::sendEvent(widget, &event);
}

inline void Click(QWidget* widget, QPoint at = {5, 5}) {
    SendMouse(widget, QEvent::MouseButtonPress, Qt::LeftButton, at);
    SendMouse(widget, QEvent::MouseButtonRelease, Qt::LeftButton, at);
}

}  // namespace qvtest
