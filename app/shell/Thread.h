#pragma once

#include <memory>
#include <thread>

// A worker thread whose body is Run. The owner creates it, starts it, and deletes it after the
// thread has ended (the destructor waits for the end).
class CThread {
public:
    CThread() = default;
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Starts the thread (held until Resume when suspended); false when it cannot be created or was
    // started before. The
    // stack size is the system's.
    bool Start(bool suspended = false, unsigned stackSize = 0);
    void Resume();
    // Waits until the thread has ended.
    void Join();
    virtual void Run() = 0;
    // 1 for a null parameter; otherwise runs the thread's body and answers 0.
    static unsigned ThreadProc(void* parameter);

private:
    std::thread m_thread;
    std::shared_ptr<struct TStartGate> m_gate;
    bool m_started = false;
};
