#include "app/jobs/MultithreadProgressJob.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/qt/WinApp.h"
#include "tests/app/AppTestSupport.h"

namespace {

// A job whose timer tick the test runs.
class TMultiJob : public CMultithreadProgressJob {
public:
    using CMultithreadProgressJob::CMultithreadProgressJob;
    void Tick() { OnTimer(kTimerId); }
    int Bar(int id) const {
        auto* bar = dynamic_cast<QProgressBar*>(GetDlgItem(id));
        return bar != nullptr ? bar->value() : -1;
    }
};

class MultithreadProgressJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApplication();
        CProgressDlg::SetTickSource([this]() { return m_now.load(); });
    }
    void TearDown() override { CProgressDlg::SetTickSource({}); }
    std::atomic<uint32_t> m_now{1000};
};

// Each worker adds a labelled bar 50 pixels below the last, ids 2043 on; the dialog grows by as
// much, half above and half below, and the times and Cancel move down below the rows.
TEST_F(MultithreadProgressJobTest, EachWorkerAddsALabelledRow) {
    TMultiJob none(0, 1, nullptr, nullptr);
    ASSERT_TRUE(none.Create(false));
    TMultiJob four(4, 1, nullptr, nullptr);
    ASSERT_TRUE(four.Create(false));
    const QRect small = none.GetWindow()->geometry();
    const QRect tall = four.GetWindow()->geometry();
    EXPECT_EQ(tall.height(), small.height() + 200);
    EXPECT_EQ(tall.top(), small.top() - 100);
    for (int i = 0; i < 4; ++i) {
        QWidget* bar = four.GetDlgItem(CMultithreadProgressDlg::kIdcFirstWorkerBar + i);
        ASSERT_NE(bar, nullptr) << i;
        EXPECT_EQ(bar, four.GetWorkerBar(i));
        ASSERT_NE(four.GetWorkerLabel(i), nullptr);
        EXPECT_EQ(four.GetWorkerLabel(i)->geometry().bottom() + 1, bar->geometry().top());
        if (i > 0) EXPECT_EQ(bar->y() - four.GetWorkerBar(i - 1)->y(), 50);
    }
    EXPECT_EQ(four.GetDlgItem(CMultithreadProgressDlg::kIdcFirstWorkerBar + 4), nullptr);
    EXPECT_EQ(four.GetDlgItem(IDCANCEL)->y(), none.GetDlgItem(IDCANCEL)->y() + 200);
    EXPECT_EQ(four.GetDlgItem(CMultithreadProgressDlg::kIdcTotal)->y(),
              none.GetDlgItem(CMultithreadProgressDlg::kIdcTotal)->y() + 200);
    EXPECT_EQ(four.GetDlgItem(CMultithreadProgressDlg::kIdcWorkerBox)->height(),
              none.GetDlgItem(CMultithreadProgressDlg::kIdcWorkerBox)->height() + 200);
    // The last row stays inside the grown box.
    EXPECT_LT(four.GetWorkerBar(3)->geometry().bottom(),
              four.GetDlgItem(CMultithreadProgressDlg::kIdcWorkerBox)->geometry().bottom());
}

// The total counts the items done and every worker's share of its item: 3 of 10 done and two
// workers half and a quarter through stand at 375 of 1000; each worker's bar and label show its
// own fraction and text, and the times follow the total.
TEST_F(MultithreadProgressJobTest, TheTotalCountsItemsDoneAndTheWorkersShares) {
    TMultiJob job(2, 10, nullptr, nullptr);
    ASSERT_TRUE(job.Create(false));
    job.SetItemsDone(3);
    job.GetWorker(0)->BeginRange(2);
    job.GetWorker(0)->Step(1);
    job.GetWorker(0)->SetText("Sonatina.tif, p. 2");
    job.GetWorker(1)->BeginRange(4);
    job.GetWorker(1)->Step(1);
    m_now += 30000;
    job.Tick();
    EXPECT_DOUBLE_EQ(job.GetTotalFraction(), 0.375);
    EXPECT_EQ(job.Bar(CMultithreadProgressDlg::kIdcTotalBar), 375);
    EXPECT_EQ(job.GetWorkerBar(0)->value(), 500);
    EXPECT_EQ(job.GetWorkerBar(1)->value(), 250);
    EXPECT_EQ(job.GetWorkerLabel(0)->text().toStdString(), "Sonatina.tif, p. 2");
    EXPECT_EQ(job.GetWorkerLabel(1)->text().toStdString(), "");
    EXPECT_EQ(job.GetElapsedText(), "00:00:30");
    EXPECT_EQ(job.GetTotalText(), "00:01:20");
    EXPECT_EQ(job.GetRemainingText(), "00:00:50");
    // A worker whose range ended reads its own fraction again, not the furthest it showed.
    job.GetWorker(0)->EndRange();
    job.Tick();
    EXPECT_EQ(job.GetWorkerBar(0)->value(), 0);
    // Without items there is no whole: the total stands at nothing.
    job.SetItemCount(0);
    job.Tick();
    EXPECT_EQ(job.GetTotalFraction(), 0.0);
    EXPECT_EQ(job.Bar(CMultithreadProgressDlg::kIdcTotalBar), 0);
}

// A new phase as one item: the total is worker 0's fraction and the clock starts again.
TEST_F(MultithreadProgressJobTest, ANewPhaseRestartsTheClockAndTheTotal) {
    TMultiJob job(2, 6, nullptr, nullptr);
    ASSERT_TRUE(job.Create(false));
    job.SetItemsDone(6);
    job.GetWorker(0)->BeginRange(4);
    job.GetWorker(0)->Step(3);
    m_now += 95000;
    job.Tick();
    EXPECT_EQ(job.GetElapsedText(), "00:01:35");
    job.BeginPostProcessing("Recognition postprocessing, please wait...");
    EXPECT_EQ(job.GetItemsDone(), 0);
    EXPECT_EQ(job.GetItemCount(), 1);
    EXPECT_EQ(job.GetTotalFraction(), 0.0);
    EXPECT_EQ(job.GetWorker(0)->GetFraction(), 0.0);
    EXPECT_EQ(job.GetWorker(0)->GetText(), "");
    job.GetWorker(0)->BeginRange(5);
    job.GetWorker(0)->Step(2);
    job.Tick();
    EXPECT_EQ(job.GetElapsedText(), "00:00:00");
    EXPECT_DOUBLE_EQ(job.GetTotalFraction(), 0.4);
    EXPECT_EQ(job.GetDlgItemText(CMultithreadProgressDlg::kIdcMessage), "Recognition postprocessing, please wait...");
}

// The job function runs on a thread of its own while the dialog shows from the start; Run answers
// its result once it returned, and an exception of the function reaches the caller.
TEST_F(MultithreadProgressJobTest, RunAnswersTheFunctionsResult) {
    struct TState {
        std::thread::id thread;
        bool visible = false;
    } state;
    TMultiJob job(
        3, 2,
        [](CMultithreadProgressJob* self, void* argument) {
            auto* seen = static_cast<TState*>(argument);
            seen->thread = std::this_thread::get_id();
            // Long enough for a tick to show the dialog.
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            self->CountPageDone();
            return 42;
        },
        &state);
    QTimer::singleShot(100, [&job, &state]() { state.visible = job.IsWindow() && job.GetWindow()->isVisible(); });
    EXPECT_EQ(job.Run(), 42);
    EXPECT_TRUE(state.visible);
    EXPECT_NE(state.thread, std::this_thread::get_id());
    EXPECT_TRUE(job.IsDone());
    EXPECT_EQ(job.GetItemsDone(), 1);
    EXPECT_FALSE(job.IsWindow() && job.GetWindow()->isVisible());

    TMultiJob failing(1, 1, [](CMultithreadProgressJob*, void*) -> int { throw std::runtime_error("page"); }, nullptr);
    EXPECT_THROW(failing.Run(), std::runtime_error);
}

// Cancel asks every worker to stop and greys the button; the dialog stays until the function
// returns.
TEST_F(MultithreadProgressJobTest, CancelReachesEveryWorkerAndTheDialogWaits) {
    std::atomic<bool> release{false};
    TMultiJob job(
        3, 3,
        [](CMultithreadProgressJob* self, void* argument) {
            auto* go = static_cast<std::atomic<bool>*>(argument);
            while (!go->load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            int cancelled = 0;
            for (int i = 0; i < self->GetWorkerCount(); ++i) cancelled += self->GetWorker(i)->IsCancelRequested() ? 1 : 0;
            return cancelled;
        },
        &release);
    bool stillShown = false;
    bool greyed = false;
    QTimer::singleShot(100, [&job]() { job.ClickDlgButton(IDCANCEL); });
    QTimer::singleShot(1200, [&]() {
        stillShown = job.IsWindow() && job.GetWindow()->isVisible();
        greyed = !job.IsDlgItemEnabled(IDCANCEL);
        release = true;
    });
    EXPECT_EQ(job.Run(), 3);
    EXPECT_TRUE(job.IsCancelRequested());
    EXPECT_TRUE(job.IsCancelled());
    EXPECT_TRUE(stillShown);
    EXPECT_TRUE(greyed);
}

}  // namespace
