#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>

#include "platform/qt/Dialog.h"

class QEventLoop;
#include "platform/core/JobProgress.h"

// When true, a job runs its function in place: no thread, no dialog (the jukebox sets it while it
// opens its next file in the background).
extern bool g_bDirectJobCall;

// The progress dialog (template 309): a message line, a bar from 0 to 1000, the elapsed, remaining
// and total times and a Cancel button. The first attempt to show it is swallowed; the 500 ms timer
// shows it while the job runs. A job's dialog is made only at the first tick that finds the job
// still running, and then shows at once with the tick's values; the job's end ends it at once.
class CProgressDlg : public CDialog {
public:
    static constexpr int kTemplateId = 309;
    static constexpr int kIdcMessage = 2052;
    static constexpr int kIdcBar = 2042;
    static constexpr int kIdcElapsed = 2049;
    static constexpr int kIdcRemaining = 2050;
    static constexpr int kIdcTotal = 2051;
    static constexpr int kTimerId = 17;
    static constexpr int kTimerPeriod = 500;

    // A millisecond tick count (tests give their own clock).
    using TTickSource = std::function<uint32_t()>;
    static void SetTickSource(TTickSource source);
    static uint32_t GetTick();

    CProgressDlg();

    double GetShownFraction() const { return m_shownFraction.load(); }
    bool IsDone() const { return m_done.load(); }
    bool IsCancelFlagSet() const { return m_cancel.load(); }
    std::string GetElapsedText() const { return m_elapsedText; }
    std::string GetRemainingText() const { return m_remainingText; }
    std::string GetTotalText() const { return m_totalText; }
    // True once the dialog was shown (the timer found the job still running).
    bool WasShown() const { return m_wasShown; }

    // "%02i:%02i:%02i" of whole seconds.
    static std::string FormatSeconds(uint32_t seconds);

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnTimer(int id) override;
    void OnCancel() override;
    void OnOK() override {}
    bool OnShowing() override;

    // The bar and the three times from the shown fraction and the clock, and the message line.
    void Refresh();

    // The message line, set by the job from any thread.
    void SetMessageText(const std::string& text);
    std::string GetMessageText() const;

    std::atomic<double> m_shownFraction{0.0};
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_cancel{false};
    uint32_t m_startTick;
    // Made at the first tick rather than at the start: shown at once, with that tick's values.
    bool m_showAtOnce = false;

private:
    bool m_suppressFirstShow = true;
    bool m_wasShown = false;
    mutable std::mutex m_textMutex;
    std::string m_messageText;
    std::string m_elapsedText;
    std::string m_remainingText;
    std::string m_totalText;
};

// The job object of every long operation: one job function run on a worker thread while the
// progress dialog runs modally on the calling thread, reporting through nested ranges of steps.
class CProgressJob : public CProgressDlg, public IProgressJob {
public:
    using TJobFunction = int (*)(CProgressJob* job, void* argument);

    CProgressJob(TJobFunction function = nullptr, void* argument = nullptr);
    ~CProgressJob() override;

    // Runs the job function once and answers its result (GUI thread).
    int Run();

    void Step(int n);
    void SetPosition(int n);
    // A sub-range of n steps inside the current step; a range of no steps takes no share.
    void BeginRange(int n);
    void EndRange();
    void SetText(const std::string& text) override;
    void SetTextId(unsigned id);
    std::string GetText() const { return GetMessageText(); }
    bool IsCancelRequested() const override { return m_cancel.load(); }
    void RequestCancel() { m_cancel = true; }
    void Reset();

    double GetFraction() const { return m_fraction.load(); }
    int GetResult() const { return m_result; }

    // IProgressJob: the model's view of the same job.
    void OpenRange(int32_t steps) override { BeginRange(steps); }
    void Step() override { Step(1); }
    void CloseRange() override { EndRange(); }
    bool Run(const std::function<bool()>& work) override;

private:
    struct TRange {
        double fraction, step, offset;
        int count, position;
    };
    // Publishes the fraction and keeps the calling thread's messages flowing in place.
    void PumpMessages();
    // Waits one timer period for the job (user input held back); true when it is still running.
    bool OutlastsFirstPeriod();
    // On the calling thread when the job has returned: ends the wait or the dialog at once.
    void OnWorkerDone();
    static int RunWork(CProgressJob* job, void* argument);

    // Read by a multi-thread job's dialog while a worker steps.
    std::atomic<double> m_fraction{0.0};
    double m_step = 1.0;
    double m_offset = 0.0;
    int m_count = 1;
    int m_position = 0;
    std::list<TRange> m_ranges;
    int m_result = 0;
    TJobFunction m_function;
    void* m_argument;
    QEventLoop* m_firstPeriod = nullptr;
};
