/*
 * Runs recognition over a list of page images on several worker threads and gathers the results
 * into one main score. Each worker takes the next page under the job's lock, recognizes it with
 * its own recognizer outside the lock, and writes into a page score made for that page. Once the
 * workers have ended, the page scores are merged in the order the pages were taken, renumbered and
 * finished on the calling thread. The page list's position, the page scores and the rescale answer
 * are shared by the workers, so their methods count on the caller holding the lock.
 */
#include "recognition/driver/RecogJob.h"

#include <cmath>
#include <thread>

#include "edit/PropertiesOwner.h"
#include "edit/UndoTransaction.h"
#include "image/DibThreshold.h"
#include "platform/core/StringTable.h"
#include "recognition/driver/PageRecognizer.h"
#include "platform/core/JobProgress.h"
#include "score/containers/Score.h"
#include "score/stream/EnfIdCounter.h"
#include "score/stream/ObjectList.h"

namespace {

constexpr unsigned kStringRecognizing = 258;
constexpr unsigned kStringPostprocessing = 272;
constexpr unsigned kStringRescale = 381;
constexpr unsigned kStringRescaleYes = 382;
constexpr unsigned kStringRescaleNo = 383;
constexpr unsigned kStringRescan = 384;
constexpr unsigned kStringRescanYes = 385;
constexpr unsigned kStringRescanNo = 386;
constexpr unsigned kStringPageFailed = 24596;
constexpr unsigned kStringWarning = 24597;
constexpr int32_t kSettingPartLinking = 524;
constexpr int32_t kSettingOssias = 529;
constexpr int32_t kSettingTripletsOnly = 533;
// Each page score numbers its objects in a block of its own until the merge renumbers them all.
constexpr int32_t kPageIdBlock = 0x100000;

// Each value replaces the first "%d" still left, so values fill the placeholders strictly from
// left to right: "%d to %d" with 72 and 314 gives "72 to 314". Surplus values are dropped, and
// surplus placeholders stay in the text.
std::string FormatInts(std::string text, std::initializer_list<int> values) {
    for (int value : values) {
        const size_t at = text.find("%d");
        if (at == std::string::npos) break;
        text.replace(at, 2, std::to_string(value));
    }
    return text;
}

// "%s, p. %i" of the file name part of the path.
std::string PageLabel(const TRecogPage& page) {
    const size_t slash = page.path.find_last_of("\\/");
    const std::string name = slash == std::string::npos ? page.path : page.path.substr(slash + 1);
    return name + ", p. " + std::to_string(page.page);
}

}  // namespace

TRecogOptions RecogOptionsFrom(const IPropertiesOwner& settings) {
    TRecogOptions options;
    options.partLinking = settings.GetInternalInt(kSettingPartLinking);
    options.ossias = settings.GetInternalBool(kSettingOssias);
    options.limitToTriplets = settings.GetInternalBool(kSettingTripletsOnly);
    return options;
}

// ----- page list -----

CRecogItem::CRecogItem(std::string path, int32_t page, std::unique_ptr<CRecogList> group)
    : m_path(std::move(path)), m_page(page), m_group(std::move(group)) {}

CRecogItem::~CRecogItem() { m_gear.FreeImages(); }

bool CRecogItem::HasImage() const { return m_gear.GetImage() != nullptr && m_gear.GetBits() != nullptr; }

// Loads at most once: an image already held is returned as it is, changes included, and a header
// entry is never loaded. The caller has to test HasImage afterwards, since the gear is returned in
// either case.
CGear& CRecogItem::OpenImage() {
    if (!HasImage() && !IsHeader()) m_gear.LoadImage(m_path, m_page, nullptr);
    return m_gear;
}

CRecogItem* CRecogList::Append(std::unique_ptr<CRecogItem> item) {
    m_items.push_back(std::move(item));
    return m_items.back().get();
}

bool CRecogList::ResetIteration() {
    m_next = m_items.begin();
    m_started = true;
    return true;
}

CRecogItem* CRecogList::GetFirst() {
    ResetIteration();
    return GetNext();
}

// The position belongs to the list, not to the caller, so successive calls from different workers
// hand out different entries. At the end it keeps returning null until the iteration is reset.
CRecogItem* CRecogList::GetNext() {
    if (!m_started) ResetIteration();
    if (m_next == m_items.end()) return nullptr;
    return (m_next++)->get();
}

// ----- job -----

CRecogJob::CRecogJob(CScore* mainScore, CRecogList* pages, CLexicon* lexicon, const TRecogOptions& options)
    : m_pages(pages), m_mainScore(mainScore), m_lexicon(lexicon), m_options(options) {}

CRecogJob::~CRecogJob() = default;

void CRecogJob::ResetWorker(int worker) {
    if (m_host != nullptr) m_host->ResetWorker(worker);
}

void CRecogJob::CountPageDone() {
    if (m_host != nullptr) m_host->CountPageDone();
}

bool CRecogJob::IsCancelled() const { return m_host != nullptr && m_host->IsCancelled(); }

// Returns 1 only when at least one page score was merged; 0 without pages or host, when no worker
// could start, or when every page failed. The host has to be set before the workers are made,
// because their constructor takes the message sink from it.
int CRecogJob::Recognize(IRecogRunHost* host) {
    if (m_pages == nullptr || host == nullptr) return 0;
    m_host = host;
    m_pages->ResetIteration();
    host->SetText(QvLoadString(kStringRecognizing));

    const int workers = std::max(host->GetWorkerCount(), 1);
    try {
        m_semaphore = std::make_unique<std::counting_semaphore<>>(0);
    } catch (...) {
        return 0;
    }
    std::vector<std::unique_ptr<CRecogThread>> started;
    std::vector<std::thread> threads;
    for (int i = 0; i < workers; ++i) {
        auto worker = std::make_unique<CRecogThread>(this, i);
        try {
            threads.emplace_back(&CRecogThread::Run, worker.get());
        } catch (...) {
            break;  // a worker that cannot start is not waited for
        }
        // Moving the pointer leaves the worker object where it is, so the address given to the
        // running thread stays valid.
        started.push_back(std::move(worker));
    }
    // One acquire for each started worker, matching the single Release at the end of
    // CRecogThread::Run.
    for (size_t i = 0; i < started.size(); ++i) {
        m_semaphore->acquire();
        std::this_thread::yield();
    }
    // The joins come before the workers and the semaphore are destroyed: a thread may still be
    // returning from Release when its count has already been taken.
    for (std::thread& thread : threads) thread.join();
    started.clear();
    m_semaphore.reset();

    if (threads.empty() || !MergePageScores()) return 0;
    host->BeginPostProcessing(QvLoadString(kStringPostprocessing));
    FinishScore(host->GetWorkerJob(0));
    return 1;
}

// An entry without an image yields no page but marks the next one as the start of a new part;
// several in a row count as one. False means that the list is used up or that the page could not
// be opened, and the calling worker then stops taking pages.
bool CRecogJob::GetNextPage(TRecogPage& page, CRecogThread& worker, bool newPart) {
    for (;;) {
        page = {};
        page.newPart = newPart;
        CRecogItem* entry = m_pages->GetNext();
        if (entry == nullptr) return false;
        if (!entry->HasImage()) {
            newPart = true;
            continue;
        }
        page.entry = entry;
        page.path = entry->GetPath().substr(0, 255);
        return OpenRecogPage(page, worker);
    }
}

bool CRecogJob::OpenRecogPage(TRecogPage& page, CRecogThread& worker) {
    (void)worker;
    if (page.entry == nullptr) return false;
    CGear& gear = page.entry->OpenImage();
    if (!page.entry->HasImage()) return false;
    if (gear.GetBitmapInfoHeader()->biBitCount > 1) {
        // A grey or colour page (a photo's light may fall off across it) is thresholded as grey.
        ConvertPageToBilevel(gear.GetHandle());
        gear.Normalize();
    }
    // Read only after the conversion, so that the page gets the header and bits of the bilevel
    // image.
    TBitmapInfoHeader* header = gear.GetBitmapInfoHeader();
    if (header == nullptr) return false;
    page.image = header;
    page.bits = gear.GetBits();
    page.page = page.entry->GetPage();

    const double xDpi = header->biXPelsPerMeter * 0.0254, yDpi = header->biYPelsPerMeter * 0.0254;
    // The mean of both directions, rounded: 5,906 pixels per metre each way are 150.01, hence 150
    // dpi. A header without a resolution gives 0 and skips both questions below.
    const int dpi = int((xDpi + yDpi) / 2 + 0.5);
    if (dpi > 0 && dpi < 200) {
        const double widthInches = double(header->biWidth) / dpi;
        // A low resolution on a plausibly small sheet is believed: 1,000 pixels at 150 dpi are 6.7
        // inches, so only a new scan would help. Answering yes gives up this page and leaves the
        // request in the job; otherwise the page goes on as it is.
        if (widthInches < 8.5) {
            const std::string text = FormatInts(QvLoadString(kStringRescan), {dpi});
            if (m_host->AskWarning(text, QvLoadString(kStringRescanYes), QvLoadString(kStringRescanNo)) == 1) {
                m_rescanRequest = true;
                return false;
            }
        } else {
            // A sheet of 8.5 inches or more at this resolution suggests a wrong header, so the dpi
            // is worked out as if the page were about 8 by 10.5 inches. For 2,550 by 3,300 pixels
            // at 72 dpi, the smaller of 314.3 and 318.75 gives 314. The height may be negative in
            // a top-down bitmap, hence the absolute value.
            const int newDpi = int(std::min(std::abs(double(header->biHeight)) / 10.5, double(header->biWidth) / 8));
            // Asked once for the whole job: 0 is not asked yet, 1 yes, 2 no. The text shows the
            // first such page's numbers, while later pages are given a value from their own size.
            if (m_rescaleAnswer == 0) {
                const std::string text = FormatInts(QvLoadString(kStringRescale), {dpi, newDpi});
                m_rescaleAnswer =
                    m_host->AskWarning(text, QvLoadString(kStringRescaleYes), QvLoadString(kStringRescaleNo)) == 1 ? 1
                                                                                                                  : 2;
            }
            if (m_rescaleAnswer == 1) {
                // Only the stated resolution changes; the pixels are not resampled.
                header->biXPelsPerMeter = header->biYPelsPerMeter = int32_t(newDpi / 0.0254);
            }
        }
    }
    return true;
}

bool CRecogJob::ClosePage(TRecogPage& page) {
    if (page.entry == nullptr || !page.entry->HasImage()) return false;
    page.entry->Gear().FreeImages();
    page.entry = nullptr;
    page.image = nullptr;
    page.bits = nullptr;
    return true;
}

// The request x is the cotangent of the skew, so 100 turns the page by about -0.57 degrees. Zero
// means no request. The page is then opened anew, because its header and bits must be those of the
// turned image.
bool CRecogJob::ReopenRotated(TRecogPage& page, CRecogThread& worker, double x) {
    if (page.entry == nullptr || x == 0) return false;
    page.entry->Gear().Rotate(-std::atan(1.0 / x) * 57.29577950560105, 0);
    return OpenRecogPage(page, worker);
}

// Called right after a page is taken, under the same lock, which keeps the page scores in page
// order whichever worker finishes first. The counter starts at 0x100000 for the first page and
// 0x200000 for the second, so objects of different pages do not share numbers before the merge.
CScoreBuilder* CRecogJob::CreatePageScore() {
    auto page = std::make_unique<TPageScore>();
    page->counter.Set(int32_t(++m_pagesTaken) * kPageIdBlock);
    page->score = std::make_unique<CScore>();
    page->score->AttachDocument(m_mainScore != nullptr ? m_mainScore->GetDocument() : nullptr, &page->counter);
    page->builder = std::make_unique<CScoreBuilder>(page->score.get(), &page->counter, m_lexicon, m_options);
    CScoreBuilder* builder = page->builder.get();
    m_pageScores.push_back(std::move(page));
    return builder;
}

void CRecogJob::DiscardPageScore(CScoreBuilder* builder) {
    for (auto it = m_pageScores.begin(); it != m_pageScores.end(); ++it) {
        if ((*it)->builder.get() != builder) continue;
        std::unique_ptr<TPageScore> page = std::move(*it);
        m_pageScores.erase(it);
        // The builder goes before the score it was made on. The page's number block is not handed
        // out again.
        page->builder.reset();
        page->score.reset();
        return;
    }
}

bool CRecogJob::MergePageScores() {
    if (m_pageScores.empty() || m_mainScore == nullptr) return false;
    const bool fromBottom = m_options.partLinking == 0;
    for (auto& page : m_pageScores) {
        // The flag and the statistics are copied out first, since the builder is gone before the
        // merge.
        const bool newPart = page->builder->GetNewPartFlag();
        page->statistics = page->builder->GetStatistics();
        page->builder.reset();  // commits its transaction
        m_mainScore->MergePageScore(*page->score, newPart, fromBottom);
    }
    // Every object of the merged score gets a number from the main score's own counter, replacing
    // those of the page blocks.
    TObjectList objects;
    m_mainScore->CollectInto(objects);
    CEnfIdCounter(m_mainScore->GetIdCounter()).AssignIds(objects);
    return true;
}

void CRecogJob::FinishScore(IProgressJob* progress) {
    m_mainScore->SetParam(0, 1);
    m_mainScore->FinishRecognizedScore(nullptr, progress);
    CUndoTransaction transaction(nullptr, nullptr, m_mainScore->GetIdCounter());
    transaction.SetContextOverride(m_mainScore);
    transaction.Begin(0);
    m_mainScore->DeleteEmptyOssiaStaves(&transaction);
    transaction.Commit();
    m_mainScore->UpdatePartLayout(nullptr);
}

// Sums systems and pages, and keeps the extremes with their counts. Pages whose smallest part
// numbers are 2 (3 times), 2 (once) and 1 (twice) lead to 2 with 3, 2 with 4, then 1 with 2. On a
// tie the counts add up and the earlier page stays named.
void CRecogJob::CollectStatistics(TRecogStatistics& statistics) const {
    statistics = {};
    for (const auto& entry : m_pageScores) {
        const TRecogStatistics& page = entry->statistics;
        statistics.systems += page.systems;
        statistics.pages += page.pages;
        if (page.smallestParts < statistics.smallestParts) {
            statistics.smallestParts = page.smallestParts;
            statistics.smallestCount = page.smallestCount;
            statistics.smallestPage = page.smallestPage;
        } else if (page.smallestParts == statistics.smallestParts) {
            statistics.smallestCount += page.smallestCount;
        }
        if (page.largestParts > statistics.largestParts) {
            statistics.largestParts = page.largestParts;
            statistics.largestCount = page.largestCount;
            statistics.largestPage = page.largestPage;
        } else if (page.largestParts == statistics.largestParts) {
            statistics.largestCount += page.largestCount;
        }
    }
}

// ----- workers -----

CRecogThread::CRecogThread(CRecogJob* job, int index)
    : m_recognizer(std::make_unique<CPageRecognizer>(job->Host() != nullptr ? job->Host()->GetMessages() : nullptr)),
      m_job(job), m_index(index) {}

CRecogThread::~CRecogThread() = default;

void CRecogThread::Run() {
    try {
        RecognizePages();
    } catch (...) {
        // Taking or closing a page failed beyond recovery: this worker stops, the others go on.
    }
    // Outside the try block, so that it runs after an exception too; without it Recognize would
    // wait forever.
    m_job->Release();
}

// A page gets at most two attempts. When the first fails with a deskew request, the loop comes
// round with the same page, builder and page score, and opens the image turned; a second failure
// is final.
int CRecogThread::RecognizePages() {
    IRecogRunHost* host = m_job->Host();
    m_recognizer->SetSettings(m_job->Settings());
    TRecogPage page;
    bool retry = false;
    for (;;) {
        {
            // Held while the page is opened, including any question to the user, and released
            // before the recognition so that pages run in parallel.
            std::unique_lock lock(m_job->Lock());
            m_job->ResetWorker(m_index);
            if (retry) {
                m_job->ReopenRotated(page, *this, page.deskewRequest);
            } else {
                if (!m_job->GetNextPage(page, *this, false)) return 1;
                m_builder = m_job->CreatePageScore();
                if (m_builder == nullptr) return 0;
                m_pageScore = m_builder->GetScore();
                m_builder->BeginPart();
                m_builder->SetNewPartFlag(page.newPart);
            }
            m_image = page.image;
            if (IProgressJob* job = host->GetWorkerJob(m_index)) job->SetText(PageLabel(page));
            // Cleared only after ReopenRotated has used it, so that a request seen after the
            // attempt comes from that attempt.
            page.deskewRequest = 0;
            page.firstAttempt = retry ? 0 : 1;
        }
        int result = 0;
        try {
            result = m_recognizer->RecognizePage(page, host->GetWorkerJob(m_index), m_builder);
        } catch (...) {
            // A page that throws fails alone; the worker goes on.
            result = 0;
            // A request set before the exception is dropped, so the page counts as failed and is
            // not retried.
            page.deskewRequest = 0;
        }
        std::unique_lock lock(m_job->Lock());
        if (result != 0) {
            retry = false;
            m_job->CountPageDone();
            m_job->ClosePage(page);
            m_builder->EndPart();
            continue;
        }
        if (page.deskewRequest != 0 && !retry) {
            retry = true;
            continue;
        }
        retry = false;
        m_builder->EndPart();
        m_job->DiscardPageScore(m_builder);
        m_builder = nullptr;
        m_pageScore = nullptr;
        const std::string text = QvLoadString(kStringPageFailed) + PageLabel(page);
        // After a cancel the user is not asked again. Declining stops the whole run through the
        // host; accepting leaves this page out and takes the next one.
        if (m_job->IsCancelled() || !host->AskOkCancel(text, QvLoadString(kStringWarning))) {
            host->RequestCancel();
            return 0;
        }
    }
}

// Statistics and the recognition count are touched only after a successful run.
int RunRecognition(CRecogJob& job, IRecogRunHost* host, IPropertiesOwner* settings, TRecogStatistics* statistics) {
    // The job reads the settings during this run only.
    struct TRunSettings {
        // A destructor clears the settings pointer, so it is dropped on every way out, an
        // exception included.
        CRecogJob& job;
        ~TRunSettings() { job.SetSettings(nullptr); }
    } runSettings{job};
    job.SetSettings(settings);
    const int result = job.Recognize(host);
    if (result == 0) return 0;
    // A negative stored count is taken as 0, so the first success after it stores 1.
    if (settings != nullptr)
        settings->SetInternalInt(kSettingRecognitionCount, std::max(settings->GetInternalInt(kSettingRecognitionCount), 0) + 1);
    if (statistics != nullptr) job.CollectStatistics(*statistics);
    return result;
}
