#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/jobs/ProgressJob.h"
#include "recognition/driver/RecogJob.h"

// The progress job of a recognition run: the dialog's bar counts finished pages, and every worker
// has a progress job of its own; the workers' questions go to the GUI thread.
class CMultithreadProgressJob : public CProgressJob, public IRecogRunHost {
public:
    CMultithreadProgressJob(int workers, int pages, TJobFunction function, void* argument);
    ~CMultithreadProgressJob() override;

    int GetWorkerCount() const override { return int(m_workers.size()); }
    IProgressJob* GetWorkerJob(int worker) override;
    void ResetWorker(int worker) override;
    void CountPageDone() override;
    bool IsCancelled() const override { return IsCancelRequested(); }
    void RequestCancel() override { CProgressJob::RequestCancel(); }
    void SetText(const std::string& text) override { CProgressJob::SetText(text); }
    void BeginPostProcessing(const std::string& text) override;
    bool AskOkCancel(const std::string& text, const std::string& caption) override;
    int AskWarning(const std::string& text, const std::string& firstButton, const std::string& secondButton) override;

    int GetPagesDone() const { return m_pagesDone.load(); }
    int GetPageCount() const { return m_pageCount.load(); }
    // Worker i's text and share of its page.
    std::string GetWorkerText(int worker) const;

private:
    class CWorkerJob;
    std::vector<std::unique_ptr<CWorkerJob>> m_workers;
    std::atomic<int> m_pagesDone{0};
    std::atomic<int> m_pageCount{0};
};
