#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>

// Runs calls posted from any thread on the thread that made it, in posting order, each once the
// event loop gets to it. Calls still waiting when it goes are dropped, so an owner that declares
// it before what its calls use never sees a call after those are gone.
class CPostedCalls {
public:
    CPostedCalls() = default;
    CPostedCalls(const CPostedCalls&) = delete;
    CPostedCalls& operator=(const CPostedCalls&) = delete;

    // Safe from any thread.
    void Post(std::function<void()> call) {
        QMetaObject::invokeMethod(&m_receiver, std::move(call), Qt::QueuedConnection);
    }

private:
    QObject m_receiver;
};
