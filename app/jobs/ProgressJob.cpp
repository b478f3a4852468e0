#include "app/jobs/ProgressJob.h"

#include <QApplication>
#include <QMetaObject>
#include <QObject>
#include <QPushButton>
#include <QProgressBar>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/StringTable.h"

bool g_bDirectJobCall = false;

namespace {

// True on a job's worker thread: its progress calls never run the event loop, and asking Qt for the
// current thread there would make Qt adopt the thread for nothing.
thread_local bool t_onJobWorker = false;

CProgressDlg::TTickSource& TickSource() {
    static CProgressDlg::TTickSource source;
    return source;
}

// The end of one job's work on its thread, waited for by the job's caller.
class CWorkEnd {
public:
    void Signal() {
        // Notified under the lock: the waiter may destroy this object as soon as it sees the flag.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
        m_cv.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [this]() { return m_ended; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_ended = false;
};

// The threads that run the job functions, kept from one job to the next: a job does not pay for
// starting a thread and ending it again, and its work meets the heap arena and the thread's block
// cache that the last job left. A job started while every thread is busy (a job run during another
// job's wait) gets one more thread, which is kept as well. The threads and their list last until the
// process ends: a program that exits during a job (from a handler, or on the job's thread) must not
// wait for work that may itself wait for the main thread or for a Cancel nobody can press any more.
class CJobThreads {
public:
    static CJobThreads& Instance() {
        static CJobThreads* threads = new CJobThreads;
        return *threads;
    }

    // Runs `work` on a free thread; `end` is signalled once the thread no longer touches the work.
    void Start(std::function<void()> work, CWorkEnd* end) {
        CJobThread* thread = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_idle.empty()) {
                thread = m_idle.back();
                m_idle.pop_back();
            } else {
                m_threads.push_back(std::make_unique<CJobThread>(*this));
                thread = m_threads.back().get();
            }
        }
        thread->Give(std::move(work), end);
    }

private:
    class CJobThread {
    public:
        explicit CJobThread(CJobThreads& owner) : m_owner(owner), m_thread([this]() { Loop(); }) {}

        void Give(std::function<void()> work, CWorkEnd* end) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_work = std::move(work);
            m_end = end;
            m_wake.notify_one();
        }

    private:
        void Loop() {
            t_onJobWorker = true;
            for (;;) {
                std::function<void()> work;
                CWorkEnd* end = nullptr;
                {
                    std::unique_lock<std::mutex> lock(m_mutex);
                    m_wake.wait(lock, [this]() { return m_work != nullptr; });
                    work = std::move(m_work);
                    m_work = nullptr;
                    end = m_end;
                }
                work();
                work = nullptr;
                // Free again before the caller hears of the end, so that its next job finds this thread.
                m_owner.GiveBack(this);
                end->Signal();
            }
        }

        CJobThreads& m_owner;
        std::mutex m_mutex;
        std::condition_variable m_wake;
        std::function<void()> m_work;
        CWorkEnd* m_end = nullptr;
        std::thread m_thread;
    };

    void GiveBack(CJobThread* thread) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_idle.push_back(thread);
    }

    std::mutex m_mutex;
    std::vector<std::unique_ptr<CJobThread>> m_threads;
    std::vector<CJobThread*> m_idle;
};

}  // namespace

void CProgressDlg::SetTickSource(TTickSource source) {
    TickSource() = std::move(source);
}

uint32_t CProgressDlg::GetTick() {
    if (TickSource()) return TickSource()();
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

CProgressDlg::CProgressDlg() : CDialog(" Please Wait", 235, 114), m_startTick(GetTick()) {}

std::string CProgressDlg::FormatSeconds(uint32_t seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%02i:%02i:%02i", static_cast<int>(seconds / 3600),
                  static_cast<int>((seconds % 3600) / 60), static_cast<int>(seconds % 60));
    return text;
}

void CProgressDlg::OnCreateControls() {
    AddStatic(kIdcMessage, "Please Wait...", {7, 7, 221, 25}, Qt::AlignHCenter | Qt::AlignTop);
    AddProgress(kIdcBar, {7, 39, 221, 10});
    AddStatic(-1, "Current Time:", {83, 59, 45, 8});
    AddStatic(kIdcElapsed, "00:00:00", {134, 59, 30, 8});
    AddStatic(-1, "Remaining time:", {76, 68, 52, 8});
    AddStatic(kIdcRemaining, "00:00:00", {134, 68, 30, 8});
    AddStatic(-1, "Total time:", {93, 78, 35, 8});
    AddStatic(kIdcTotal, "00:00:00", {134, 78, 30, 8});
    AddButton(IDCANCEL, "Cancel", {95, 91, 50, 16});
    // No close box: only Cancel asks the job to stop.
    GetWindow()->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

bool CProgressDlg::OnInitDialog() {
    SetDlgItemText(kIdcElapsed, m_elapsedText);
    SetDlgItemText(kIdcRemaining, m_remainingText);
    SetDlgItemText(kIdcTotal, m_totalText);
    SetDlgItemText(kIdcMessage, GetMessageText());
    SetTimer(kTimerId, kTimerPeriod);
    if (auto* bar = dynamic_cast<QProgressBar*>(GetDlgItem(kIdcBar))) bar->setRange(0, 1000);
    if (m_showAtOnce) {
        m_suppressFirstShow = false;
        Refresh();
    }
    return true;
}

bool CProgressDlg::OnShowing() {
    if (m_suppressFirstShow) {
        m_suppressFirstShow = false;
        return false;
    }
    m_wasShown = true;
    return true;
}

void CProgressDlg::SetMessageText(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_textMutex);
    m_messageText = text;
}

std::string CProgressDlg::GetMessageText() const {
    std::lock_guard<std::mutex> lock(m_textMutex);
    return m_messageText;
}

void CProgressDlg::OnTimer(int id) {
    if (id != kTimerId) return;
    Refresh();
    if (m_done.load()) {
        KillTimer(kTimerId);
        EndDialog(0);
    } else {
        ShowWindow(true);
    }
}

void CProgressDlg::Refresh() {
    // A job stepping past its range reads as done, not as a negative remaining time.
    const double shown = std::clamp(m_shownFraction.load(), 0.0, 1.0);
    if (auto* bar = dynamic_cast<QProgressBar*>(GetDlgItem(kIdcBar))) bar->setValue(static_cast<int>(shown * 1000));
    const uint32_t elapsed = (GetTick() - m_startTick) / 1000;
    m_elapsedText = FormatSeconds(elapsed);
    if (shown > 0.01) {
        const uint32_t total = static_cast<uint32_t>(elapsed / shown);
        m_totalText = FormatSeconds(total);
        m_remainingText = FormatSeconds(total - elapsed);
    }
    SetDlgItemText(kIdcElapsed, m_elapsedText);
    SetDlgItemText(kIdcRemaining, m_remainingText);
    SetDlgItemText(kIdcTotal, m_totalText);
    SetDlgItemText(kIdcMessage, GetMessageText());
}

void CProgressDlg::OnCancel() {
    m_cancel = true;
    EnableDlgItem(IDCANCEL, false);
}

CProgressJob::CProgressJob(TJobFunction function, void* argument) : m_function(function), m_argument(argument) {
    Reset();
}

CProgressJob::~CProgressJob() = default;

void CProgressJob::PumpMessages() {
    m_fraction = m_position * m_step + m_offset;
    m_shownFraction = m_fraction.load();
    if (t_onJobWorker) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (app != nullptr && QThread::currentThread() == app->thread()) QCoreApplication::processEvents();
}

void CProgressJob::Reset() {
    SetMessageText("");
    m_fraction = 0.0;
    m_step = 1.0;
    m_offset = 0.0;
    m_count = 1;
    m_position = 0;
    m_ranges.clear();
    PumpMessages();
}

void CProgressJob::Step(int n) {
    m_position += n;
    PumpMessages();
}

void CProgressJob::SetPosition(int n) {
    m_position = n;
    PumpMessages();
}

void CProgressJob::BeginRange(int n) {
    m_ranges.push_front({m_fraction.load(), m_step, m_offset, m_count, m_position});
    m_count = n;
    m_position = 0;
    m_step = n > 0 ? m_step / n : 0.0;
    m_offset = m_fraction.load();
    PumpMessages();
}

void CProgressJob::EndRange() {
    if (m_ranges.empty()) return;
    const TRange saved = m_ranges.front();
    m_ranges.pop_front();
    m_fraction = saved.fraction;
    m_step = saved.step;
    m_offset = saved.offset;
    m_count = saved.count;
    m_position = saved.position;
}

void CProgressJob::SetText(const std::string& text) {
    SetMessageText(text);
    PumpMessages();
}

void CProgressJob::SetTextId(unsigned id) {
    SetText(QvLoadString(id));
}

int CProgressJob::Run() {
    if (m_function == nullptr) return 0;
    if (g_bDirectJobCall) {
        m_result = m_function(this, m_argument);
        m_done = true;
        return m_result;
    }
    // An exception of the job ends it and leaves the job again on the calling thread. The job's
    // end wakes this thread at once: nobody waits for the next tick.
    std::exception_ptr failure;
    QObject waker;
    const bool gui = QCoreApplication::instance() != nullptr;
    CWorkEnd end;
    CJobThreads::Instance().Start([this, &failure, &waker, gui]() {
        try {
            m_result = m_function(this, m_argument);
        } catch (...) {
            failure = std::current_exception();
            m_result = 0;
        }
        m_done = true;
        if (gui) QMetaObject::invokeMethod(&waker, [this]() { OnWorkerDone(); }, Qt::QueuedConnection);
    }, &end);
    // A job done within the first period needs no window at all.
    if (OutlastsFirstPeriod()) {
        m_showAtOnce = true;
        DoModal();
    }
    end.Wait();
    if (failure) std::rethrow_exception(failure);
    return m_result;
}

bool CProgressJob::OutlastsFirstPeriod() {
    // Without a GUI nothing is shown: the calling thread only waits for the job.
    if (QCoreApplication::instance() == nullptr) return false;
    QEventLoop loop;
    QTimer tick;
    tick.setSingleShot(true);
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
    tick.start(kTimerPeriod);
    m_firstPeriod = &loop;
    if (!m_done.load()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    m_firstPeriod = nullptr;
    return !m_done.load();
}

void CProgressJob::OnWorkerDone() {
    if (m_firstPeriod != nullptr) {
        m_firstPeriod->quit();
    } else if (IsWindow()) {
        OnTimer(kTimerId);
    }
}

int CProgressJob::RunWork(CProgressJob* job, void* argument) {
    const auto* work = static_cast<const std::function<bool()>*>(argument);
    return (*work)() ? 1 : 0;
}

bool CProgressJob::Run(const std::function<bool()>& work) {
    const TJobFunction function = m_function;
    void* argument = m_argument;
    m_function = &CProgressJob::RunWork;
    m_argument = const_cast<std::function<bool()>*>(&work);
    m_done = false;
    const int result = Run();
    m_function = function;
    m_argument = argument;
    return result != 0;
}
