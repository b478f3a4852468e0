#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/jobs/ProgressJob.h"
#include "platform/qt/Dialog.h"
#include "recognition/driver/RecogJob.h"
#include "recognition/driver/RecognitionMessages.h"

class CMultithreadProgressJob;
class QLabel;
class QProgressBar;

// The dialog of a job with several workers (template 25005): the message line, a total bar over
// all work items, one labelled bar per worker inside a group box that grows with their number, the
// elapsed, remaining and total times and Cancel. It is visible from the start of its modal run; a
// 500 ms timer reads the workers and ends the dialog once the job is done.
class CMultithreadProgressDlg : public CDialog {
public:
    static constexpr int kTemplateId = 25005;
    static constexpr int kIdcMessage = 2052;
    static constexpr int kIdcTotalBar = 2042;
    static constexpr int kIdcFirstWorkerBar = 2043;
    static constexpr int kIdcWorkerBox = 2100;
    static constexpr int kIdcElapsedLabel = 2091;
    static constexpr int kIdcRemainingLabel = 2092;
    static constexpr int kIdcTotalLabel = 2093;
    static constexpr int kIdcElapsed = 2049;
    static constexpr int kIdcRemaining = 2050;
    static constexpr int kIdcTotal = 2051;
    static constexpr int kTimerId = 17;
    static constexpr int kTimerPeriod = 500;
    // Pixels each worker row adds to the dialog.
    static constexpr int kRowHeight = 50;

    explicit CMultithreadProgressDlg(int workers);
    ~CMultithreadProgressDlg() override;

    int GetDialogWorkerCount() const { return m_dialogWorkers; }
    // Reads the items done and every worker job: their fractions, texts and the total fraction.
    void UpdateTotals();
    double GetTotalFraction() const { return m_totalFraction.load(); }
    double GetWorkerFraction(int worker) const;
    std::string GetShownWorkerText(int worker) const;
    bool IsDone() const { return m_done.load(); }
    bool IsCancelFlagSet() const { return m_cancel.load(); }
    std::string GetElapsedText() const { return m_elapsedText; }
    std::string GetRemainingText() const { return m_remainingText; }
    std::string GetTotalText() const { return m_totalText; }
    // The worker rows of the window (null before it exists).
    QProgressBar* GetWorkerBar(int worker) const;
    QLabel* GetWorkerLabel(int worker) const;

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnTimer(int id) override;
    void OnCancel() override;
    void OnOK() override {}

    int m_dialogWorkers;
    std::vector<QProgressBar*> m_workerBars;
    std::vector<QLabel*> m_workerLabels;
    std::atomic<double> m_totalFraction{0.0};
    std::vector<double> m_workerFractions;
    std::atomic<bool> m_done{false};
    std::atomic<uint32_t> m_startTick;
    std::atomic<bool> m_cancel{false};
    CMultithreadProgressJob* m_job = nullptr;
    std::string m_elapsedText = "00:00:00";
    std::string m_remainingText = "00:00:00";
    std::string m_totalText = "00:00:00";
    std::string m_messageText = "Please Wait...";
    std::vector<std::string> m_workerTexts;
};

// A job whose function runs on a thread of its own and starts workers that each report on a
// progress job of their own, which is never run; the dialog shows every worker and the whole. The
// function reads and writes the counts and the items done as it goes (a last phase may count as
// one item). Recognition runs under it, one worker per processor.
class CMultithreadProgressJob : public CMultithreadProgressDlg, public IRecogRunHost, public IRecognitionMessages {
public:
    using TJobFunction = int (*)(CMultithreadProgressJob* job, void* argument);

    CMultithreadProgressJob(int workers, int items, TJobFunction function, void* argument);
    ~CMultithreadProgressJob() override;

    // Runs the job function on a new thread behind the modal dialog; its result once both ended.
    int Run();

    void SetTextId(unsigned id);
    bool IsCancelRequested() const { return IsCancelFlagSet(); }
    // Every worker job is asked to stop, then the job itself.
    void RequestCancel() override;
    void ResetWorker(int worker) override;
    // A new phase: the total starts from nothing and the clock from now.
    void RestartClock();

    int GetItemCount() const { return m_itemCount.load(); }
    void SetItemCount(int count) { m_itemCount = count; }
    int GetItemsDone() const { return m_itemsDone.load(); }
    void SetItemsDone(int done) { m_itemsDone = done; }
    CProgressJob* GetWorker(int worker) const;
    std::string GetText() const;
    int GetResult() const { return m_result; }
    // Set by the owner before Run, for the job function.
    void SetUserData(void* data) { m_userData = data; }
    void* GetUserData() const { return m_userData; }

    // IRecogRunHost: the recognition driver's view of the job.
    int GetWorkerCount() const override { return m_workerCount; }
    IProgressJob* GetWorkerJob(int worker) override { return GetWorker(worker); }
    void CountPageDone() override { ++m_itemsDone; }
    bool IsCancelled() const override { return IsCancelRequested(); }
    void SetText(const std::string& text) override;
    void BeginPostProcessing(const std::string& text) override;
    bool AskOkCancel(const std::string& text, const std::string& caption) override;
    int AskWarning(const std::string& text, const std::string& firstButton, const std::string& secondButton) override;
    // The recognition stages' messages, shown on the GUI thread.
    IRecognitionMessages* GetMessages() override { return this; }
    void ShowMessage(int textId, const std::string& text, int captionId) override;

private:
    friend class CMultithreadProgressDlg;

    std::atomic<int> m_itemCount;
    int m_workerCount;
    std::atomic<int> m_itemsDone{0};
    std::vector<std::unique_ptr<CProgressJob>> m_workers;
    int m_result = 0;
    TJobFunction m_function;
    void* m_argument;
    void* m_userData = nullptr;
    mutable std::mutex m_textMutex;
    std::string m_text;
};
