#include "app/jobs/ProgressJob.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QProgressBar>
#include <QTimer>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/qt/WinApp.h"
#include "tests/app/AppTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

// A job whose timer tick can be run by the test, on a clock the test sets.
class TJob : public CProgressJob {
public:
    using CProgressJob::CProgressJob;
    void Tick() { OnTimer(kTimerId); }
};

class ProgressJobTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureQtApplication(); }
    void TearDown() override {
        CProgressDlg::SetTickSource({});
        g_bDirectJobCall = false;
    }
    uint32_t m_now = 1000;
    void UseTestClock() {
        CProgressDlg::SetTickSource([this]() { return m_now; });
    }
};

// Nested ranges: the example of the progress protocol.
TEST_F(ProgressJobTest, NestedRangesShareTheirStep) {
    TJob job;
    job.BeginRange(4);
    job.Step(1);
    job.Step(1);
    EXPECT_DOUBLE_EQ(job.GetFraction(), 0.5);
    job.BeginRange(10);
    for (int i = 0; i < 5; ++i) job.Step(1);
    EXPECT_DOUBLE_EQ(job.GetFraction(), 0.625);
    job.EndRange();
    EXPECT_DOUBLE_EQ(job.GetFraction(), 0.5);
    EXPECT_DOUBLE_EQ(job.GetShownFraction(), 0.625);  // the bar does not move back
    job.Step(1);
    EXPECT_DOUBLE_EQ(job.GetFraction(), 0.75);
    EXPECT_DOUBLE_EQ(job.GetShownFraction(), 0.75);
}

TEST_F(ProgressJobTest, ARangeOfNoStepsTakesNoShare) {
    TJob job;
    job.BeginRange(4);
    job.Step(1);
    job.BeginRange(0);
    job.Step(3);
    EXPECT_DOUBLE_EQ(job.GetFraction(), 0.25);
    job.EndRange();
    job.Step(1);
    EXPECT_DOUBLE_EQ(job.GetFraction(), 0.5);
    job.Reset();
    EXPECT_DOUBLE_EQ(job.GetShownFraction(), 0.0);
}

TEST_F(ProgressJobTest, TimesReadAsHoursMinutesAndSeconds) {
    UseTestClock();
    const struct {
        uint32_t elapsedMs;
        int stepsOf100;
        const char* elapsed;
        const char* total;
        const char* remaining;
    } cases[] = {{3725000, 0, "01:02:05", "", ""},
                 {60000, 25, "00:01:00", "00:04:00", "00:03:00"},
                 {60000, 1, "00:01:00", "", ""},  // 0.01 or less: no estimate
                 {60500, 50, "00:01:00", "00:02:00", "00:01:00"},
                 // A job that steps past its range: all done, nothing remains.
                 {60000, 150, "00:01:00", "00:01:00", "00:00:00"}};
    for (const auto& c : cases) {
        m_now = 1000;
        TJob job;
        job.BeginRange(100);
        job.Step(c.stepsOf100);
        m_now = 1000 + c.elapsedMs;
        job.Tick();
        EXPECT_EQ(job.GetElapsedText(), c.elapsed) << c.elapsedMs;
        EXPECT_EQ(job.GetTotalText(), c.total) << c.stepsOf100;
        EXPECT_EQ(job.GetRemainingText(), c.remaining) << c.stepsOf100;
    }
}

int QuickJob(CProgressJob*, void* argument) {
    return *static_cast<int*>(argument);
}

// A job done before the first tick never shows its dialog, and Run returns as soon as it is done
// rather than at the tick.
TEST_F(ProgressJobTest, AQuickJobNeverShowsTheDialog) {
    int value = 42;
    TJob job(&QuickJob, &value);
    const auto start = Clock::now();
    EXPECT_EQ(job.Run(), 42);
    EXPECT_FALSE(job.WasShown());
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 400);
}

// A job that runs until the dialog's first own tick lets it go, noting whether the dialog was
// visible then.
class TReleasingJob : public TJob {
public:
    TReleasingJob() : TJob(&Work, this) {}
    std::atomic<bool> released{false};
    bool visibleAtTick = false;
    Clock::time_point releasedAt{};

protected:
    void OnTimer(int id) override {
        if (!released.load()) {
            visibleAtTick = IsWindow() && GetWindow()->isVisible();
            releasedAt = Clock::now();
            released = true;
        }
        TJob::OnTimer(id);
    }

private:
    static int Work(CProgressJob* job, void* argument) {
        auto* self = static_cast<TReleasingJob*>(argument);
        job->BeginRange(2);
        job->Step(1);
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (!self->released.load() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return 5;
    }
};

// A job that outlasts the first period shows its dialog, which ends as soon as the job returns:
// not at the dialog's next tick, half a second later.
TEST_F(ProgressJobTest, TheDialogEndsWhenTheJobReturns) {
    TReleasingJob job;
    EXPECT_EQ(job.Run(), 5);
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - job.releasedAt).count();
    EXPECT_TRUE(job.visibleAtTick);
    EXPECT_TRUE(job.WasShown());
    EXPECT_LT(after, 400);
    EXPECT_FALSE(job.IsWindow());
}

struct TCancelState {
    std::atomic<bool> sawCancel{false};
    std::atomic<bool> finished{false};
    // Set by the test once it has looked at the dialog of the cancelled job.
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;

    void Release() {
        {
            const std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
    }
};

// Waits for the cancel, then goes on working until the test releases it.
int WaitForCancel(CProgressJob* job, void* argument) {
    auto* state = static_cast<TCancelState*>(argument);
    job->BeginRange(4);
    job->Step(1);
    while (!job->IsCancelRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    state->sawCancel = true;
    {
        std::unique_lock lock(state->mutex);
        state->changed.wait_for(lock, std::chrono::seconds(10), [&] { return state->released; });
    }
    state->finished = true;
    return 7;
}

// Cancel greys the button and asks the job to stop; the dialog stays until the job returns.
TEST_F(ProgressJobTest, CancelGreysTheButtonAndTheDialogWaitsForTheJob) {
    TCancelState state;
    TJob job(&WaitForCancel, &state);
    bool checked = false;
    QTimer::singleShot(800, [&]() {
        ASSERT_TRUE(job.IsWindow());
        EXPECT_TRUE(job.GetWindow()->isVisible());
        auto* bar = dynamic_cast<QProgressBar*>(job.GetDlgItem(CProgressDlg::kIdcBar));
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->maximum(), 1000);
        EXPECT_EQ(bar->value(), 250);
        job.ClickDlgButton(IDCANCEL);
        EXPECT_FALSE(job.IsDlgItemEnabled(IDCANCEL));
        qvtest::ProcessFor(100);
        EXPECT_TRUE(job.GetWindow()->isVisible());
        EXPECT_TRUE(job.IsCancelRequested());
        EXPECT_FALSE(state.finished.load());
        checked = true;
        state.Release();
    });
    EXPECT_EQ(job.Run(), 7);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(state.sawCancel.load());
    EXPECT_TRUE(job.WasShown());
}

// The Enter key does nothing; only the job's end closes the dialog.
TEST_F(ProgressJobTest, EnterDoesNotCloseTheDialog) {
    TCancelState state;
    TJob job(&WaitForCancel, &state);
    QTimer::singleShot(700, [&]() {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(job.GetWindow(), &enter);
        EXPECT_TRUE(job.GetWindow()->isVisible());
        EXPECT_FALSE(job.IsCancelRequested());
        job.RequestCancel();
        state.Release();
    });
    EXPECT_EQ(job.Run(), 7);
}

// With g_bDirectJobCall the job runs in place: same thread, no dialog.
TEST_F(ProgressJobTest, ADirectCallRunsInPlace) {
    g_bDirectJobCall = true;
    std::thread::id ranOn;
    TJob job;
    const auto start = Clock::now();
    EXPECT_TRUE(job.Run([&]() {
        ranOn = std::this_thread::get_id();
        return true;
    }));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_FALSE(job.WasShown());
    EXPECT_FALSE(job.IsWindow());
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 400);
}

// An exception of the job reaches the caller of Run after the dialog has ended.
TEST_F(ProgressJobTest, AnExceptionOfTheJobReachesTheCaller) {
    TJob job;
    EXPECT_THROW(job.Run([]() -> bool { throw std::runtime_error("damaged"); }), std::runtime_error);
    EXPECT_FALSE(job.IsWindow());
}

// The thread of a job that has returned runs the next job. Thread ids come back for new threads,
// so the thread counts its jobs in a variable of its own.
TEST_F(ProgressJobTest, TheNextJobRunsOnTheThreadOfTheLastOne) {
    static thread_local int jobsOnThisThread = 0;
    int seen[2] = {};
    for (int& jobs : seen) {
        TJob job;
        EXPECT_TRUE(job.Run([&]() {
            jobs = ++jobsOnThisThread;
            return true;
        }));
    }
    EXPECT_EQ(jobsOnThisThread, 0);
    EXPECT_EQ(seen[1], seen[0] + 1);
}

// A job run during another job's wait gets a thread of its own: the outer job returns only once
// the inner one has returned, so with a single shared thread neither would end.
TEST_F(ProgressJobTest, AJobRunDuringAnothersWaitRunsBesideIt) {
    std::atomic<bool> innerDone{false};
    std::thread::id outerOn;
    std::thread::id innerOn;
    bool innerResult = false;
    QTimer::singleShot(50, [&]() {
        TJob inner;
        innerResult = inner.Run([&]() {
            innerOn = std::this_thread::get_id();
            return true;
        });
        innerDone = true;
    });
    TJob outer;
    EXPECT_TRUE(outer.Run([&]() {
        outerOn = std::this_thread::get_id();
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (!innerDone.load() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return innerDone.load();
    }));
    EXPECT_TRUE(innerResult);
    EXPECT_NE(innerOn, outerOn);
    EXPECT_NE(innerOn, std::this_thread::get_id());
}

// The process ends when the program exits while a job's work still runs (here it waits for a Cancel
// that nobody will press): the exit does not wait for the job's thread. Should the exit hang, the
// alarm ends the process with a signal instead of a zero exit code; it leaves the sanitized exit
// time enough on a loaded machine, where it took over 2 s.
[[noreturn]] void ExitDuringAJob() {
    EnsureQtApplication();
    QTimer::singleShot(100, []() {
        alarm(30);
        std::exit(0);
    });
    TCancelState state;
    TJob job(&WaitForCancel, &state);
    job.Run();
    std::_Exit(1);
}

TEST(ProgressJobDeathTest, ExitDuringAJobEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitDuringAJob(), testing::ExitedWithCode(0), "");
}

}  // namespace
