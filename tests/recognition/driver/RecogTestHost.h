/*
 * Lets a test drive a recognition run with scripted answers. The host owns one job per worker, and
 * each job reads the host's single cancel flag, so a cancel set by the host, the test or the page
 * count reaches them at their next check. Set the answer fields before the run and read the
 * recorded texts after it, because a test's own access to them takes no lock.
 */
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "recognition/driver/RecogJob.h"
#include "score/containers/ProgressJob.h"

namespace qvtest {

// A worker's progress job that records nothing; cancel is the host's.
class CTestWorkerJob : public IProgressJob {
public:
    explicit CTestWorkerJob(const std::atomic<bool>* cancel) : m_cancel(cancel) {}
    void SetText(const std::string&) override {}
    void OpenRange(int32_t) override {}
    void Step() override {}
    void CloseRange() override {}
    bool Run(const std::function<bool()>& work) override { return work(); }
    bool IsCancelRequested() const override {
        // The throw comes before the flag is read, so a job with this set fails at its first check
        // even if the run is already cancelled.
        if (throwOnCancelCheck) throw std::runtime_error("page stage failed");
        return m_cancel->load();
    }
    bool throwOnCancelCheck = false;

private:
    const std::atomic<bool>* m_cancel;
};

// A run host for tests: answers the questions as told and counts what it was asked.
class CTestRunHost : public IRecogRunHost {
public:
    explicit CTestRunHost(int workers) : m_workers(workers) {
        for (int i = 0; i < workers; ++i) jobs.push_back(std::make_unique<CTestWorkerJob>(&cancel));
    }
    int GetWorkerCount() const override { return m_workers; }
    IProgressJob* GetWorkerJob(int worker) override { return jobs[size_t(worker)].get(); }
    void ResetWorker(int) override { ++resets; }
    void CountPageDone() override {
        // The atomic increment hands each count to one caller, so the equality holds once: with 2,
        // the second finished page cancels the run. The default -1 never matches, as counts start
        // at 1.
        if (++pagesDone == cancelAfterPages) cancel = true;
    }
    bool IsCancelled() const override { return cancel.load(); }
    void RequestCancel() override { cancel = true; }
    void SetText(const std::string&) override {}
    void BeginPostProcessing(const std::string&) override { ++postProcessing; }
    bool AskOkCancel(const std::string& text, const std::string& caption) override {
        // Workers may ask at the same moment, and a vector does not allow concurrent push_back.
        std::lock_guard lock(m_mutex);
        prompts.push_back(caption + ": " + text);
        return okToFailures;
    }
    int AskWarning(const std::string& text, const std::string&, const std::string&) override {
        std::lock_guard lock(m_mutex);
        warnings.push_back(text);
        return warningAnswer;
    }

    std::vector<std::unique_ptr<CTestWorkerJob>> jobs;
    std::atomic<bool> cancel{false};
    std::atomic<int> resets{0};
    std::atomic<int> pagesDone{0};
    std::atomic<int> postProcessing{0};
    int cancelAfterPages = -1;
    bool okToFailures = true;
    int warningAnswer = 1;
    std::vector<std::string> prompts;
    std::vector<std::string> warnings;

private:
    int m_workers;
    std::mutex m_mutex;
};

}  // namespace qvtest
