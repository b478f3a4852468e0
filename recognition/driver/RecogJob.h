#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <vector>

#include "edit/ObjectIdCounter.h"
#include "image/Gear.h"
#include "recognition/builder/ScoreBuilder.h"

class CLexicon;
class CPageRecognizer;
class CRecogJob;
class CRecogList;
class CScore;
class IProgressJob;
class IPropertiesOwner;
class IRecognitionMessages;
struct TBitmapInfoHeader;

// What a recognition run needs of the application: the multi-thread progress job with one
// progress bar per worker, and the questions asked on the GUI thread. Called from the workers.
class IRecogRunHost {
public:
    virtual ~IRecogRunHost() = default;
    virtual int GetWorkerCount() const = 0;
    // Worker i's progress job.
    virtual IProgressJob* GetWorkerJob(int worker) = 0;
    virtual void ResetWorker(int worker) = 0;
    virtual void CountPageDone() = 0;
    virtual bool IsCancelled() const = 0;
    virtual void RequestCancel() = 0;
    virtual void SetText(const std::string& text) = 0;
    // Finished pages 0 of 1, the clock restarted, worker 0's bar reset, the text set.
    virtual void BeginPostProcessing(const std::string& text) = 0;
    // An OK/Cancel message box on the GUI thread; true for OK.
    virtual bool AskOkCancel(const std::string& text, const std::string& caption) = 0;
    // The recognition warning with two buttons on the GUI thread; 1 for the first button.
    virtual int AskWarning(const std::string& text, const std::string& firstButton, const std::string& secondButton) = 0;
    // Where the stages' messages go; may be null.
    virtual IRecognitionMessages* GetMessages() { return nullptr; }
};

// One entry of the page list: a page of an image file, or the header of a score part (with its
// group of pages).
class CRecogItem {
public:
    CRecogItem(std::string path, int32_t page, std::unique_ptr<CRecogList> group = nullptr);
    ~CRecogItem();
    CRecogItem(const CRecogItem&) = delete;
    CRecogItem& operator=(const CRecogItem&) = delete;

    // Loads the page into the holder unless it holds one already.
    CGear& OpenImage();
    bool HasImage() const;
    bool IsHeader() const { return m_group != nullptr; }

    const std::string& GetPath() const { return m_path; }
    int32_t GetPage() const { return m_page; }
    CGear& Gear() { return m_gear; }

private:
    std::string m_path;
    CGear m_gear;
    int32_t m_page;
    std::unique_ptr<CRecogList> m_group;
};

// The ordered page list of a run, owning its entries, with an iteration cursor.
class CRecogList {
public:
    CRecogItem* Append(std::unique_ptr<CRecogItem> item);
    size_t GetCount() const { return m_items.size(); }
    bool ResetIteration();
    CRecogItem* GetFirst();
    CRecogItem* GetNext();
    std::list<std::unique_ptr<CRecogItem>>& Items() { return m_items; }
    // The largest page width and height in inches among the pages of a known resolution; 0 until
    // measured.
    void SetMaxPageSize(double width, double height) {
        m_maxWidth = width;
        m_maxHeight = height;
    }
    double GetMaxPageWidth() const { return m_maxWidth; }
    double GetMaxPageHeight() const { return m_maxHeight; }

private:
    std::list<std::unique_ptr<CRecogItem>> m_items;
    std::list<std::unique_ptr<CRecogItem>>::iterator m_next = m_items.end();
    bool m_started = false;
    double m_maxWidth = 0.0;
    double m_maxHeight = 0.0;
};

// The page a worker is recognizing.
struct TRecogPage {
    std::string path;
    int32_t page = 0;
    TBitmapInfoHeader* image = nullptr;
    uint8_t* bits = nullptr;
    int32_t firstAttempt = 1;
    // 0, or the skew the staff detection reported on a first attempt.
    int32_t deskewRequest = 0;
    CRecogItem* entry = nullptr;
    bool newPart = false;
};

// One page score of a run: its own id counter, the score and the builder over it.
struct TPageScore {
    CObjectIdCounter counter;
    std::unique_ptr<CScore> score;
    std::unique_ptr<CScoreBuilder> builder;
    // The builder's counts, kept when it goes at the merge.
    TRecogStatistics statistics;
};

// A recognition worker: takes pages from the job until the list runs dry, each recognized on its
// own page recognizer into a page score of its own.
class CRecogThread {
public:
    CRecogThread(CRecogJob* job, int index);
    ~CRecogThread();
    CRecogThread(const CRecogThread&) = delete;
    CRecogThread& operator=(const CRecogThread&) = delete;

    // The page loop, then one release of the job's semaphore.
    void Run();
    // 1 when the page list ran dry, 0 when the worker stopped.
    int RecognizePages();

    CScoreBuilder* GetBuilder() const { return m_builder; }
    int GetIndex() const { return m_index; }
    CPageRecognizer& Recognizer() { return *m_recognizer; }

private:
    TBitmapInfoHeader* m_image = nullptr;
    CScore* m_pageScore = nullptr;
    CScoreBuilder* m_builder = nullptr;
    std::unique_ptr<CPageRecognizer> m_recognizer;
    CRecogJob* m_job;
    int m_index;
};

// The state all workers of one run share; the lock guards the page list, the page scores, page
// opening and the run's questions.
class CRecogJob {
public:
    CRecogJob(CScore* mainScore, CRecogList* pages, CLexicon* lexicon, const TRecogOptions& options = {});
    ~CRecogJob();

    // Runs the workers and merges their pages into the main score; 1 when a score was produced.
    int Recognize(IRecogRunHost* host);

    bool GetNextPage(TRecogPage& page, CRecogThread& worker, bool newPart);
    bool OpenRecogPage(TRecogPage& page, CRecogThread& worker);
    bool ReopenRotated(TRecogPage& page, CRecogThread& worker, double x);
    bool ClosePage(TRecogPage& page);
    CScoreBuilder* CreatePageScore();
    void DiscardPageScore(CScoreBuilder* builder);
    bool MergePageScores();
    void FinishScore(IProgressJob* progress);
    void CollectStatistics(TRecogStatistics& statistics) const;

    void ResetWorker(int worker);
    void CountPageDone();
    bool IsCancelled() const;

    std::mutex& Lock() { return m_lock; }
    IRecogRunHost* Host() const { return m_host; }
    // The settings the workers' recognizers read their options from during a run; may be null.
    void SetSettings(const IPropertiesOwner* settings) { m_settings = settings; }
    const IPropertiesOwner* Settings() const { return m_settings; }
    // The run's answers: "Rescan" was chosen; the rescale question's answer (0 not asked, 1
    // rescale, 2 keep).
    bool GetRescanRequest() const { return m_rescanRequest; }
    int GetRescaleAnswer() const { return m_rescaleAnswer; }
    size_t GetPageScoreCount() const { return m_pageScores.size(); }
    // Successful runs counted by the caller.

private:
    friend class CRecogThread;
    void Release() { m_semaphore->release(); }

    CRecogList* m_pages;
    std::vector<std::unique_ptr<TPageScore>> m_pageScores;
    CScore* m_mainScore;
    CLexicon* m_lexicon;
    TRecogOptions m_options;
    IRecogRunHost* m_host = nullptr;
    const IPropertiesOwner* m_settings = nullptr;
    std::unique_ptr<std::counting_semaphore<>> m_semaphore;
    std::mutex m_lock;
    int32_t m_pagesTaken = 0;
    bool m_rescanRequest = false;
    int m_rescaleAnswer = 0;
};

// The options of a run from the application's internal settings (524, 529, 533).
TRecogOptions RecogOptionsFrom(const IPropertiesOwner& settings);
// Internal setting 264 counts successful recognitions.
constexpr int32_t kSettingRecognitionCount = 264;

// The application's side of a run: the job's result, with the settings given to the workers'
// recognizers, internal setting 264 counting the successful runs and the statistics collected.
int RunRecognition(CRecogJob& job, IRecogRunHost* host, IPropertiesOwner* settings, TRecogStatistics* statistics);
