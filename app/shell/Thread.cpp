/*
 * Runs a virtual body on a std::thread that first waits at a gate. Start makes the gate, open or
 * closed, and the thread; Resume opens it, and Join waits for the end.
 */
#include "app/shell/Thread.h"

#include <condition_variable>
#include <mutex>
#include <system_error>

struct TStartGate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
};

CThread::~CThread() {
    Resume();
    Join();
}

unsigned CThread::ThreadProc(void* parameter) {
    if (parameter == nullptr) return 1;
    static_cast<CThread*>(parameter)->Run();
    return 0;
}

bool CThread::Start(bool suspended, unsigned stackSize) {
    if (m_started) return false;
    m_started = true;
    m_gate = std::make_shared<TStartGate>();
    m_gate->open = !suspended;
    try {
        // The lambda holds its own share of the gate, so the mutex it waits on lives as long as
        // the thread uses it.
        std::shared_ptr<TStartGate> gate = m_gate;
        m_thread = std::thread([this, gate]() {
            {
                std::unique_lock<std::mutex> lock(gate->mutex);
                gate->opened.wait(lock, [&]() { return gate->open; });
            }
            ThreadProc(this);
        });
    } catch (const std::system_error&) {
        // m_started stays true, so a later Start is refused too.
        return false;
    }
    return true;
}

void CThread::Resume() {
    if (!m_gate) return;
    {
        std::lock_guard<std::mutex> lock(m_gate->mutex);
        m_gate->open = true;
    }
    m_gate->opened.notify_all();
}

void CThread::Join() {
    // A thread cannot join itself; called from Run, this returns at once.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}
