// Recognition into a new score document: the Begin Recognition dialog, the recognition job behind
// the multi-thread progress dialog, and the new score taken by the document.
#include <algorithm>
#include <filesystem>
#include <thread>

#include "app/Quavertine4Doc.h"
#include "app/document/PageImageLibrary.h"
#include "app/jobs/MultithreadProgressJob.h"
#include "app/shell/AppCommands.h"
#include "app/shell/Quavertine4App.h"
#include "dialogs/RecognitionDlg.h"
#include "image/DibImage.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "app/frames/MainFrame.h"
#include "recognition/driver/RecogJob.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"

namespace {

constexpr int32_t kSettingLanguage = 526;
constexpr unsigned kIdsUnsupportedImage = 63041;
// The request bits a cancelled recognition clears.
constexpr uint32_t kRecognitionRequestBits = 0x1 | 0x2 | 0x10 | 0x20 | 0x2000 | 0x8000;

// The argument is the document given to the job's constructor, and the user data is the lexicon
// set just before Run. The 1 or 0 returned here stands for success or failure.
int RecognitionJobProc(CMultithreadProgressJob* job, void* argument) {
    auto* document = static_cast<CQuavertine4Doc*>(argument);
    return document->RecognizeIntoDocument(job, static_cast<CLexicon*>(job->GetUserData())) ? 1 : 0;
}

// An inch is 0.0254 metres, and the added half rounds to nearest: 11811 per metre gives 299.9994,
// so 300.
int DotsPerInch(int32_t pelsPerMetre) { return int(pelsPerMetre * 0.0254 + 0.5); }

}  // namespace

IPageImageLibrary* CQuavertine4Doc::GetPageImageLibrary() {
    // Created on first use and owned by the document; later calls return the same library.
    if (!m_pageImages) m_pageImages = std::make_unique<CImageFilePageLibrary>();
    return m_pageImages.get();
}

// Returns null when the dialog is not confirmed. Otherwise it also measures the pages, in inches,
// for the list's maximum page size. Width and height are maximised separately, so they may come
// from different pages.
std::unique_ptr<CRecogList> CQuavertine4Doc::RunRecognitionDialog(const std::vector<std::string>& files) {
    auto list = std::make_unique<CRecogList>();
    CRecognitionDlg dialog(g_pApp, list.get());
    dialog.SetPendingFiles(files);
    if (dialog.DoModal() != IDOK) return nullptr;
    double width = 0.0;
    double height = 0.0;
    std::string unreadable;
    for (auto& entry : list->Items()) {
        if (entry->IsHeader()) continue;
        CGear& gear = entry->OpenImage();
        const TBitmapInfoHeader* header = entry->HasImage() ? gear.GetBitmapInfoHeader() : nullptr;
        if (header == nullptr || gear.GetBits() == nullptr) {
            unreadable += "\n" + entry->GetPath();
            continue;
        }
        const int x = DotsPerInch(header->biXPelsPerMeter);
        const int y = DotsPerInch(header->biYPelsPerMeter);
        // A page with an implausible resolution stays in the list but does not affect the maximum
        // size. The test also keeps a resolution of zero away from the divisions below.
        if (x < 200 || x > 1200 || y < 200 || y > 1200) continue;
        width = std::max(width, double(header->biWidth) / x);
        // A bitmap stored top-down has a negative height, hence the absolute value. At 300 dots
        // per inch, 3300 rows make 11 inches.
        height = std::max(height, double(std::abs(header->biHeight)) / y);
    }
    list->SetMaxPageSize(width, height);
    // A page whose file opened but whose picture cannot be read is left out of the run: say so.
    if (!unreadable.empty()) QvMessageBox(kIdsUnsupportedImage, QvLoadString(kIdsUnsupportedImage) + "\n" + unreadable, qvmb::kIconWarning);
    return list;
}

// Called by the job's procedure while RecognizePages waits in Run. The score is built aside and
// reaches m_recognized only on success, so the document's current score is untouched here.
bool CQuavertine4Doc::RecognizeIntoDocument(CMultithreadProgressJob* job, CLexicon* lexicon) {
    if (!m_pageList || job == nullptr) return false;
    auto score = std::make_unique<CScore>();
    score->AttachDocument(this, &m_idCounter);
    CRecogJob recognition(score.get(), m_pageList.get(), lexicon,
                          g_pApp != nullptr ? RecogOptionsFrom(*g_pApp) : TRecogOptions{});
    TRecogStatistics statistics;
    const bool ok = RunRecognition(recognition, job, g_pApp, &statistics) != 0;
    // Stored before the failure return, because RecognizePages reads it to decide how to react to
    // a failed run.
    m_rescanRequested = recognition.GetRescanRequest();
    if (!ok) return false;
    // Filled by position, so the order here must follow the summary's fields.
    m_recognitionSummary = {statistics.systems,      statistics.pages,         statistics.largestParts,
                            statistics.largestCount, statistics.largestPage,   statistics.smallestParts,
                            statistics.smallestCount, statistics.smallestPage};
    m_recognized = std::move(score);
    return true;
}

bool CQuavertine4Doc::RecognizePages(const std::vector<std::string>& files) {
    // Clears what an earlier run may have left, since both members are read after the job.
    m_rescanRequested = false;
    m_recognized.reset();
    m_pageList = RunRecognitionDialog(files);
    if (!m_pageList) {
        if (g_pApp != nullptr) g_pApp->ClearFlags(kRecognitionRequestBits);
        return false;
    }
    std::string firstPage;
    // The first real page names the new document. Its path is copied because the page list is
    // released before the name is used.
    for (auto& entry : m_pageList->Items()) {
        if (!entry->IsHeader()) {
            firstPage = entry->GetPath();
            break;
        }
    }
    // A worker per processor, at most eight: the progress dialog shows a row for each.
    constexpr int kMaxWorkers = 8;
    // hardware_concurrency may return 0 when the count is unknown, which the clamp turns into one
    // worker; 16 processors give eight.
    const int workers = std::clamp(int(std::thread::hardware_concurrency()), 1, kMaxWorkers);
    CLexicon* lexicon = g_pApp != nullptr ? g_pApp->GetLexicon(g_pApp->GetInternalInt(kSettingLanguage)) : nullptr;
    bool cancelled = false;
    bool result = false;
    {
        // The inner block ends the job's life before the page list it works on is released. The
        // cancel state therefore has to be read inside the block.
        CMultithreadProgressJob job(workers, int(m_pageList->GetCount()) - 1, RecognitionJobProc, this);
        job.SetUserData(lexicon);
        result = job.Run() != 0;
        // Cancel leaves no score behind, not even the pages done before it.
        cancelled = job.IsCancelRequested();
    }
    m_pageList.reset();
    // A cancel overrides a run that still reported success, so the branch below discards its
    // score.
    if (cancelled) result = false;
    if (!result) {
        m_recognized.reset();
        // A requested rescan posts the acquire command instead of showing a message. A plain
        // cancel stays silent, and only a run that failed by itself is reported.
        if (m_rescanRequested) {
            if (g_pApp != nullptr && g_pApp->GetMainFrame() != nullptr) g_pApp->GetMainFrame()->PostCommand(qvapp::kCmdAcquire);
        } else if (!cancelled) {
            QvMessageBox(0, "No music was recognized: no staves were found on the pages.", qvmb::kIconWarning);
        }
        return false;
    }
    // The new score must be in place first, as the loop below loads the page images through
    // m_score.
    SetScore(std::move(m_recognized));
    for (int32_t p = 0; p < m_score->GetPartCount(); ++p)
        if (CPart* part = m_score->GetPart(p)) part->GetPageImages().LoadAll(GetPageImageLibrary(), "");
    // The extension is appended, not substituted: "page.tif" becomes "page.tif.enf".
    SetPathName(firstPage + ".enf", false);
    return true;
}
