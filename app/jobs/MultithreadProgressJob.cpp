#include "app/jobs/MultithreadProgressJob.h"

#include <algorithm>

#include "app/shell/Quavertine4App.h"
#include "platform/qt/Dialog.h"

// One worker's progress: its text and its position, read by the dialog.
class CMultithreadProgressJob::CWorkerJob : public IProgressJob {
public:
    explicit CWorkerJob(CMultithreadProgressJob* owner) : m_owner(owner) {}
    void SetText(const std::string& text) override {
        std::lock_guard lock(m_mutex);
        m_text = text;
    }
    std::string GetText() const {
        std::lock_guard lock(m_mutex);
        return m_text;
    }
    void OpenRange(int32_t) override {}
    void Step() override {}
    void CloseRange() override {}
    bool Run(const std::function<bool()>& work) override { return work(); }
    bool IsCancelRequested() const override { return m_owner->IsCancelRequested(); }
    void Reset() { SetText({}); }

private:
    CMultithreadProgressJob* m_owner;
    mutable std::mutex m_mutex;
    std::string m_text;
};

CMultithreadProgressJob::CMultithreadProgressJob(int workers, int pages, TJobFunction function, void* argument)
    : CProgressJob(function, argument), m_pageCount(std::max(pages, 0)) {
    for (int i = 0; i < std::max(workers, 1); ++i) m_workers.push_back(std::make_unique<CWorkerJob>(this));
}

CMultithreadProgressJob::~CMultithreadProgressJob() = default;

IProgressJob* CMultithreadProgressJob::GetWorkerJob(int worker) {
    return worker >= 0 && size_t(worker) < m_workers.size() ? m_workers[size_t(worker)].get() : nullptr;
}

std::string CMultithreadProgressJob::GetWorkerText(int worker) const {
    return worker >= 0 && size_t(worker) < m_workers.size() ? m_workers[size_t(worker)]->GetText() : std::string();
}

void CMultithreadProgressJob::ResetWorker(int worker) {
    if (worker >= 0 && size_t(worker) < m_workers.size()) m_workers[size_t(worker)]->Reset();
}

void CMultithreadProgressJob::CountPageDone() { ++m_pagesDone; }

void CMultithreadProgressJob::BeginPostProcessing(const std::string& text) {
    m_pagesDone = 0;
    m_pageCount = 1;
    ResetWorker(0);
    CProgressJob::SetText(text);
}

bool CMultithreadProgressJob::AskOkCancel(const std::string& text, const std::string& caption) {
    return g_pApp != nullptr && g_pApp->MessageBoxOnMainThread(text.c_str(), caption.c_str()) == IDOK;
}

int CMultithreadProgressJob::AskWarning(const std::string& text, const std::string& firstButton,
                                        const std::string&) {
    // The two-button recognition warning comes with the Begin Recognition dialog; until then OK
    // stands for its first button.
    if (g_pApp == nullptr) return 2;
    return g_pApp->MessageBoxOnMainThread((text + "\n\nOK: " + firstButton).c_str(), "WARNING") == IDOK ? 1 : 2;
}
