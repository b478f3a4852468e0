/*
 * Runs a job function on a thread of its own while a modal dialog on the calling thread shows its
 * progress. The job object is the dialog as well: the function and its workers update counts, text
 * and progress jobs, and a timer on the dialog's side polls them, computes the totals and redraws.
 * Cancelling only sets flags; the dialog stays until the function returns and the done flag is
 * seen. Counts, flags and the start tick are atomic and the job's text has a mutex, because both
 * threads use them.
 */
#include "app/jobs/MultithreadProgressJob.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMetaObject>
#include <QObject>
#include <QPoint>
#include <QProgressBar>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>

#include "app/shell/Quavertine4App.h"
#include "dialogs/RecognitionDlg.h"
#include "platform/core/StringTable.h"
#include "platform/qt/QtText.h"

// ---- the dialog

CMultithreadProgressDlg::CMultithreadProgressDlg(int workers)
    : CDialog(" Please Wait", 235, 97),
      m_dialogWorkers(std::max(workers, 0)),
      m_workerFractions(size_t(m_dialogWorkers), 0.0),
      m_startTick(CProgressDlg::GetTick()),
      m_workerTexts(size_t(m_dialogWorkers)) {}

CMultithreadProgressDlg::~CMultithreadProgressDlg() = default;

void CMultithreadProgressDlg::OnCreateControls() {
    AddStatic(kIdcMessage, m_messageText, {7, 7, 221, 11}, Qt::AlignHCenter | Qt::AlignTop);
    AddProgress(kIdcTotalBar, {7, 25, 221, 10});
    AddControl(kIdcWorkerBox, new QGroupBox, {15, 42, 204, 12});
    AddStatic(kIdcElapsedLabel, "Current Time:", {53, 58, 45, 8});
    AddStatic(kIdcElapsed, m_elapsedText, {103, 58, 30, 8});
    AddStatic(kIdcRemainingLabel, "Remaining time:", {46, 66, 52, 8});
    AddStatic(kIdcRemaining, m_remainingText, {103, 66, 30, 8});
    AddStatic(kIdcTotalLabel, "Total time:", {63, 77, 35, 8});
    AddStatic(kIdcTotal, m_totalText, {103, 77, 30, 8});
    AddButton(IDCANCEL, "Cancel", {161, 74, 50, 13});
    // No close box: only Cancel asks the job to stop.
    GetWindow()->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

bool CMultithreadProgressDlg::OnInitDialog() {
    // The timer is the dialog's regular look at the job; OnTimer stops it when the job is done.
    SetTimer(kTimerId, kTimerPeriod);
    // All bars run from 0 to 1000, the scale OnTimer converts fractions to.
    if (auto* total = dynamic_cast<QProgressBar*>(GetDlgItem(kIdcTotalBar))) total->setRange(0, 1000);
    QWidget* box = GetDlgItem(kIdcWorkerBox);
    // The box's place is taken before it grows, since every row is laid out from it.
    const QRect frame = box->geometry();
    const QFont labelFont = GetDlgItem(kIdcElapsedLabel)->font();
    m_workerBars.clear();
    m_workerLabels.clear();
    for (int i = 0; i < m_dialogWorkers; ++i) {
        // Each bar lies 40 pixels below the box's top plus 50 for each row before it, with its
        // label in the 20 pixels above. The second worker's bar is at 90 and its label at 70.
        const QRect bar(frame.x() + 10, frame.y() + 40 + kRowHeight * i, frame.width() - 20, 20);
        QProgressBar* progress = AddProgress(kIdcFirstWorkerBar + i, {});
        progress->setGeometry(bar);
        progress->setRange(0, 1000);
        QLabel* label = AddStatic(-1, std::string(), {});
        label->setGeometry(bar.translated(0, -20));
        label->setFont(labelFont);
        m_workerBars.push_back(progress);
        m_workerLabels.push_back(label);
    }
    // The rows make the dialog taller by the same amount above and below, the box taller, and the
    // times and Cancel move down below the rows.
    const int dy = kRowHeight * m_dialogWorkers;
    QWidget* window = GetWindow();
    QRect outer = window->geometry();
    // The template stands centred on the screen, as a dialog of its own does.
    if (const QScreen* screen = window->screen()) outer.moveCenter(screen->availableGeometry().center());
    window->setFixedSize(outer.width(), outer.height() + dy);
    // Moving up by half the added height keeps the dialog centred: four workers add 200 pixels, so
    // it moves up 100.
    window->move(outer.left(), outer.top() - dy / 2);
    box->setGeometry(frame.adjusted(0, 0, 0, dy));
    for (const int id : {IDCANCEL, kIdcElapsedLabel, kIdcRemainingLabel, kIdcTotalLabel, kIdcElapsed, kIdcRemaining,
                         kIdcTotal}) {
        if (QWidget* control = GetDlgItem(id)) control->move(control->pos() + QPoint(0, dy));
    }
    return true;
}

double CMultithreadProgressDlg::GetWorkerFraction(int worker) const {
    // An index outside the workers reads as no progress rather than past the vector.
    return worker >= 0 && worker < m_dialogWorkers ? m_workerFractions[size_t(worker)] : 0.0;
}

std::string CMultithreadProgressDlg::GetShownWorkerText(int worker) const {
    return worker >= 0 && worker < m_dialogWorkers ? m_workerTexts[size_t(worker)] : std::string();
}

QProgressBar* CMultithreadProgressDlg::GetWorkerBar(int worker) const {
    // Checked against the bars themselves, as there are none until OnInitDialog has made them.
    return worker >= 0 && size_t(worker) < m_workerBars.size() ? m_workerBars[size_t(worker)] : nullptr;
}

QLabel* CMultithreadProgressDlg::GetWorkerLabel(int worker) const {
    return worker >= 0 && size_t(worker) < m_workerLabels.size() ? m_workerLabels[size_t(worker)] : nullptr;
}

void CMultithreadProgressDlg::UpdateTotals() {
    if (m_job == nullptr) return;
    // Without items there is no whole to share out: the total stands at nothing.
    const int count = m_job->GetItemCount();
    // Each finished item counts whole and each worker adds its share of one item. With 4 items, 1
    // done and workers at 0.5 and 0.25, the total is 0.25 + 0.125 + 0.0625 = 0.4375.
    double total = count > 0 ? double(m_job->GetItemsDone()) / count : 0.0;
    for (int i = 0; i < m_dialogWorkers; ++i) {
        const CProgressJob* worker = m_job->GetWorker(i);
        m_workerFractions[size_t(i)] = worker != nullptr ? worker->GetFraction() : 0.0;
        m_workerTexts[size_t(i)] = worker != nullptr ? worker->GetText() : std::string();
        if (count > 0) total += m_workerFractions[size_t(i)] / count;
    }
    // Stored once, after the sum is complete, so a reader of the atomic sees no half-made total.
    m_totalFraction = total;
}

// Runs on each tick, and once more from Run when the job function has ended. It refreshes the
// figures first and looks at the done flag last, so the final state is drawn before the dialog
// ends.
void CMultithreadProgressDlg::OnTimer(int id) {
    if (id != kTimerId) return;
    UpdateTotals();
    // The clamp keeps a fraction outside 0 to 1 within the bar's range; 0.4375 becomes 437.
    const auto permille = [](double fraction) { return static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 1000); };
    for (int i = 0; i < m_dialogWorkers; ++i) {
        if (QProgressBar* bar = GetWorkerBar(i)) bar->setValue(permille(m_workerFractions[size_t(i)]));
        if (QLabel* label = GetWorkerLabel(i)) label->setText(QvText(m_workerTexts[size_t(i)]));
    }
    if (auto* total = dynamic_cast<QProgressBar*>(GetDlgItem(kIdcTotalBar))) total->setValue(permille(m_totalFraction));
    const uint32_t elapsed = (CProgressDlg::GetTick() - m_startTick.load()) / 1000;
    m_elapsedText = CProgressDlg::FormatSeconds(elapsed);
    // At 1 % or less the estimate would jump about, so the last total and remaining texts stay.
    // Later the time is scaled up by the fraction: 30 seconds at 0.4375 give a total of 68 and 38
    // remaining.
    if (const double fraction = m_totalFraction.load(); fraction > 0.01) {
        const uint32_t total = static_cast<uint32_t>(elapsed / fraction);
        m_totalText = CProgressDlg::FormatSeconds(total);
        m_remainingText = CProgressDlg::FormatSeconds(total > elapsed ? total - elapsed : 0);
    }
    // Copied through GetText, whose lock lets the job's thread change the text meanwhile.
    if (m_job != nullptr) m_messageText = m_job->GetText();
    if (IsWindow()) {
        SetDlgItemText(kIdcElapsed, m_elapsedText);
        SetDlgItemText(kIdcRemaining, m_remainingText);
        SetDlgItemText(kIdcTotal, m_totalText);
        SetDlgItemText(kIdcMessage, m_messageText);
    }
    if (m_done.load()) {
        KillTimer(kTimerId);
        EndDialog(0);
    } else {
        ShowWindow(true);
    }
}

// Does not end the dialog: the job function still has to notice the request and return, and
// OnTimer closes the dialog after that. The disabled button shows that the request was taken.
void CMultithreadProgressDlg::OnCancel() {
    m_cancel = true;
    if (m_job != nullptr) m_job->RequestCancel();
    EnableDlgItem(IDCANCEL, false);
}

// ---- the job

CMultithreadProgressJob::CMultithreadProgressJob(int workers, int items, TJobFunction function, void* argument)
    : CMultithreadProgressDlg(workers),
      m_itemCount(items),
      m_workerCount(m_dialogWorkers),
      m_function(function),
      m_argument(argument) {
    // The dialog half reaches the counts and workers through this pointer; until it is set,
    // UpdateTotals does nothing.
    m_job = this;
    // The worker count was copied from the dialog, where a negative number became 0, so jobs and
    // rows match in number.
    for (int i = 0; i < m_workerCount; ++i) m_workers.push_back(std::make_unique<CProgressJob>());
    // The stock text of the template until the job sets its own.
    m_text = m_messageText;
}

CMultithreadProgressJob::~CMultithreadProgressJob() = default;

CProgressJob* CMultithreadProgressJob::GetWorker(int worker) const {
    return worker >= 0 && size_t(worker) < m_workers.size() ? m_workers[size_t(worker)].get() : nullptr;
}

void CMultithreadProgressJob::SetText(const std::string& text) {
    std::lock_guard lock(m_textMutex);
    m_text = text;
}

// Returns a copy made under the lock, never a reference, since the other thread may replace the
// text right afterwards.
std::string CMultithreadProgressJob::GetText() const {
    std::lock_guard lock(m_textMutex);
    return m_text;
}

void CMultithreadProgressJob::SetTextId(unsigned id) { SetText(QvLoadString(id)); }

// Reaches the workers through their own progress jobs, so each can stop without knowing this
// object; the job's own flag follows for the function that started them.
void CMultithreadProgressJob::RequestCancel() {
    for (const auto& worker : m_workers) worker->RequestCancel();
    m_cancel = true;
}

void CMultithreadProgressJob::ResetWorker(int worker) {
    if (CProgressJob* job = GetWorker(worker)) job->Reset();
}

// Elapsed and estimated times are both measured from the start tick, so a new phase does not
// inherit the pace of the last one.
void CMultithreadProgressJob::RestartClock() {
    m_totalFraction = 0.0;
    m_startTick = CProgressDlg::GetTick();
}

void CMultithreadProgressJob::BeginPostProcessing(const std::string& text) {
    // The items done are cleared before the count drops to 1, so a tick in between cannot divide
    // the old number by 1 and show a full bar.
    m_itemsDone = 0;
    m_itemCount = 1;
    RestartClock();
    // The last phase reports on worker 0, whose progress from the phase before would otherwise
    // count towards the single item.
    ResetWorker(0);
    SetText(text);
}

// Without a function there is nothing to run and the result is 0. Otherwise the thread starts
// before the dialog opens, and the call returns only when both have ended.
int CMultithreadProgressJob::Run() {
    if (m_function == nullptr) return 0;
    m_done = false;
    std::exception_ptr failure;
    // The job's end ends the dialog at once rather than at the next tick.
    QObject waker;
    // Without a Qt application no dialog is opened, and the call simply waits for the thread.
    const bool gui = QCoreApplication::instance() != nullptr;
    std::thread thread([this, &failure, &waker, gui]() {
        try {
            m_result = m_function(this, m_argument);
        } catch (...) {
            // An exception leaving a thread's function would end the program, so it is kept here
            // and thrown again on the calling thread.
            failure = std::current_exception();
            m_result = 0;
        }
        // Set after the result and the failure are stored, and before the wake-up is posted, so
        // that the OnTimer call finds the job done.
        m_done = true;
        if (gui) {
            QMetaObject::invokeMethod(
                &waker, [this]() { if (IsWindow()) OnTimer(kTimerId); }, Qt::QueuedConnection);
        }
    });
    if (gui) DoModal();
    // Must come before the failure and result are read: the join makes the thread's writes visible
    // here. It must also precede the rethrow, as destroying a thread not yet joined ends the
    // program.
    thread.join();
    // A call posted after the dialog ended dies with the waker.
    if (failure) std::rethrow_exception(failure);
    return m_result;
}

// Carried over to the main thread, so the job function can ask from its own. Anything but OK
// counts as a refusal, and so does having no application object.
bool CMultithreadProgressJob::AskOkCancel(const std::string& text, const std::string& caption) {
    return g_pApp != nullptr && g_pApp->MessageBoxOnMainThread(text.c_str(), caption.c_str()) == IDOK;
}

// Answers 1 for the first button and 2 for everything else, including the case where there is no
// application to show the question.
int CMultithreadProgressJob::AskWarning(const std::string& text, const std::string& firstButton,
                                        const std::string& secondButton) {
    if (g_pApp == nullptr) return 2;
    CRecognitionWarningDlg warning(text, firstButton, secondButton);
    return g_pApp->RunOnMainThread(&warning) == IDOK ? 1 : 2;
}

// The text id is not used; a caption id of 0 or less gives an empty caption.
void CMultithreadProgressJob::ShowMessage(int, const std::string& text, int captionId) {
    if (g_pApp == nullptr) return;
    const std::string caption = captionId > 0 ? QvLoadString(unsigned(captionId)) : std::string();
    g_pApp->MessageBoxOnMainThread(text.c_str(), caption.c_str());
}
