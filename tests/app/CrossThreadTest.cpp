#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QTimer>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/qt/Dialog.h"
#include "platform/qt/Frames.h"
#include "tests/app/AppTestSupport.h"

namespace {

using qvtest::AppTest;
using qvtest::ProcessUntil;
using Clock = std::chrono::steady_clock;

class TAskDialog : public CDialog {
public:
    TAskDialog() : CDialog("Ask", 100, 50) {}

protected:
    void OnCreateControls() override {
        AddButton(IDOK, "OK", {5, 30, 40, 14}, true);
        AddButton(IDCANCEL, "Cancel", {50, 30, 40, 14});
    }
};

// A worker's dialog runs on the GUI thread; the worker looks for the answer every 500 ms and has it
// at its next look after the user's: within half a second.
TEST_F(AppTest, AWorkersDialogAnswersWithinAboutHalfASecond) {
    ASSERT_TRUE(Start());
    // The worker's waits are counted and last a few milliseconds instead of half a second.
    std::mutex mutex;
    std::vector<std::chrono::milliseconds> waits;
    m_app->SetCrossThreadWait([&](std::chrono::milliseconds period) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            waits.push_back(period);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    TAskDialog dialog;
    std::atomic<int> result{-1};
    Clock::time_point answered{};
    Clock::time_point returned{};
    size_t waitsWhenAnswered = 0;
    size_t waitsWhenReturned = 0;
    std::thread worker([&]() {
        result = m_app->RunOnMainThread(&dialog);
        returned = Clock::now();
        std::lock_guard<std::mutex> lock(mutex);
        waitsWhenReturned = waits.size();
    });
    // The dialog runs in the main window's handler, inside its own loop: a timer answers it once the
    // worker has waited a few times.
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&]() {
        if (CDialog::GetRunningModal() != &dialog || answered != Clock::time_point{}) return;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (waits.size() < 3) return;
            waitsWhenAnswered = waits.size();
        }
        answered = Clock::now();
        dialog.ClickDlgButton(IDCANCEL);
    });
    answer.start();
    ASSERT_TRUE(ProcessUntil([&]() { return result.load() != -1; }));
    worker.join();
    EXPECT_EQ(result.load(), IDCANCEL);
    for (const auto period : waits) EXPECT_EQ(period.count(), 500);
    // At most one wait between the answer and the worker's return: half a second with the real wait.
    EXPECT_LE(waitsWhenReturned, waitsWhenAnswered + 1);
    EXPECT_LE(std::chrono::duration_cast<std::chrono::milliseconds>(returned - answered).count(), 650);
}

// On the GUI thread the request cannot be served by the message loop: the dialog runs at once.
TEST_F(AppTest, OnTheGuiThreadTheDialogRunsDirectly) {
    ASSERT_TRUE(Start());
    TAskDialog dialog;
    QTimer::singleShot(10, [&]() { dialog.ClickDlgButton(IDOK); });
    EXPECT_EQ(m_app->RunOnMainThread(&dialog), IDOK);
}

// A modal dialog that nobody answers fails the test and is cancelled instead of waiting for ever.
TEST_F(AppTest, ADialogNobodyAnswersFailsTheTestAndEnds) {
    ASSERT_TRUE(Start());
    CDialog::SetModalHook([](CDialog& dialog, int& result) {
        result = IDCANCEL;
        if (dynamic_cast<CTaskDlg*>(&dialog) != nullptr) return true;
        qvtest::WatchModalRun(dialog, 50);
        return false;
    });
    TAskDialog dialog;
    int result = -1;
    EXPECT_NONFATAL_FAILURE(result = dialog.DoModal(), "a modal dialog was left open with nobody to answer it: \"Ask\"");
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(CDialog::GetRunningModal(), nullptr);
}

TEST_F(AppTest, WithoutAMainWindowRequestsAnswerZero) {
    ASSERT_TRUE(Start());
    m_app->CloseAllDocuments();
    m_app->DestroyMainWnd();
    TAskDialog dialog;
    int results[3] = {-1, -1, -1};
    std::thread worker([&]() {
        results[0] = m_app->RunOnMainThread(&dialog);
        results[1] = m_app->MessageBoxOnMainThread("text", "caption");
        results[2] = m_app->MessageBoxIdsOnMainThread(36, 0);
    });
    worker.join();
    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(results[1], 0);
    EXPECT_EQ(results[2], 0);
    EXPECT_TRUE(m_messages.empty());
}

// Message 2051 loads the ids it is given and keeps the earlier text or caption for an id of 0.
TEST_F(AppTest, MessageIdsOfZeroKeepTheEarlierText) {
    ASSERT_TRUE(Start());
    m_messages.clear();
    m_answers = {qvmb::kIdOk, qvmb::kIdCancel};
    int first = 0;
    int second = 0;
    std::thread worker([&]() {
        first = m_app->MessageBoxIdsOnMainThread(36, 57344);
        second = m_app->MessageBoxIdsOnMainThread(0, 0);
    });
    ASSERT_TRUE(ProcessUntil([&]() { return m_messages.size() == 2; }));
    worker.join();
    EXPECT_EQ(first, qvmb::kIdOk);
    EXPECT_EQ(second, qvmb::kIdCancel);
    EXPECT_EQ(m_messages[1].text, m_messages[0].text);
    EXPECT_EQ(m_app->CrossThreadText(), m_messages[0].text);
    EXPECT_EQ(m_app->CrossThreadCaption(), "Quavertine");
}

// Several workers asking at once are served one after the other, each with its own answer.
TEST_F(AppTest, RequestsOfSeveralWorkersAreServedOneAtATime) {
    ASSERT_TRUE(Start());
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    QvSetMessageBoxSink([&](unsigned, const std::string& text, unsigned) {
        most = std::max(most.load(), ++inside);
        qvtest::ProcessFor(20);
        --inside;
        return text == "a" ? qvmb::kIdOk : qvmb::kIdCancel;
    });
    int a = 0;
    int b = 0;
    std::thread first([&]() { a = m_app->MessageBoxOnMainThread("a", ""); });
    std::thread second([&]() { b = m_app->MessageBoxOnMainThread("b", ""); });
    ASSERT_TRUE(ProcessUntil([&]() { return a != 0 && b != 0; }));
    first.join();
    second.join();
    EXPECT_EQ(a, qvmb::kIdOk);
    EXPECT_EQ(b, qvmb::kIdCancel);
    EXPECT_EQ(most.load(), 1);
}

}  // namespace

#include "app/shell/Thread.h"

namespace {

class TCountingThread : public CThread {
public:
    std::atomic<int> runs{0};
    void Run() override { ++runs; }
};

TEST(ThreadTest, RunsItsBodyOnceAndStaysUntilItsOwnerDeletesIt) {
    auto thread = std::make_unique<TCountingThread>();
    ASSERT_TRUE(thread->Start(true, 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(thread->runs.load(), 0);  // suspended
    thread->Resume();
    thread->Join();
    EXPECT_EQ(thread->runs.load(), 1);
    EXPECT_FALSE(thread->Start(false, 0));  // one run per object
    EXPECT_EQ(CThread::ThreadProc(nullptr), 1u);
    EXPECT_EQ(CThread::ThreadProc(thread.get()), 0u);
    EXPECT_EQ(thread->runs.load(), 2);
}

}  // namespace
