// Page images recognized as the program recognizes a scanned page: a small TIFF file is the one
// page of a recognition run with one worker. A run that makes a score leaves its links whole; the
// score is laid out, its first pages drawn, and it saves into a score file that loads again
// without repairs. The page's text is read. Pages above 1,024 pixels a side are left out to keep
// each input quick.
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "edit/PropertiesOwner.h"
#include "fuzz/support/DrawnPages.h"
#include "fuzz/support/ScoreFile.h"
#include "image/TiffFile.h"
#include "layout/PageLayoutServices.h"
#include "platform/core/EnfWriter.h"
#include "platform/core/JobProgress.h"
#include "recognition/driver/RecogJob.h"

namespace {

constexpr uint32_t kMaxSide = 1024;
constexpr int32_t kDrawnPages = 2;

// A folder of this process's own for the page file, removed at exit.
struct TFolder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("qv-fuzz-recognition-" + std::to_string(::getpid()));
    TFolder() { std::filesystem::create_directories(path); }
    ~TFolder() {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
};

const std::filesystem::path& Folder() {
    static const TFolder folder;
    return folder.path;
}

class CQuietJob : public IProgressJob {
public:
    void SetText(const std::string&) override {}
    void OpenRange(int32_t) override {}
    void Step() override {}
    void CloseRange() override {}
    bool Run(const std::function<bool()>& work) override { return work(); }
    bool IsCancelRequested() const override { return false; }
};

// One worker that is never cancelled; questions are answered with their first choice.
class CQuietHost : public IRecogRunHost {
public:
    int GetWorkerCount() const override { return 1; }
    IProgressJob* GetWorkerJob(int) override { return &m_job; }
    void ResetWorker(int) override {}
    void CountPageDone() override {}
    bool IsCancelled() const override { return false; }
    void RequestCancel() override {}
    void SetText(const std::string&) override {}
    void BeginPostProcessing(const std::string&) override {}
    bool AskOkCancel(const std::string&, const std::string&) override { return true; }
    int AskWarning(const std::string&, const std::string&, const std::string&) override { return 1; }

private:
    CQuietJob m_job;
};

bool SmallPages(const uint8_t* data, size_t size) {
    auto file = OpenTiffMemory(data, size);
    int pages = 0;
    uint64_t pixels = 0;
    if (!file || MeasureTiffFile(file.get(), &pages, &pixels) != 0 || pages < 1) return false;
    for (int i = 0; i < pages; ++i) {
        if (SetTiffPage(file.get(), i) != 1) return false;
        uint32_t width = 0, height = 0;
        TIFFGetField(file->tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(file->tiff, TIFFTAG_IMAGELENGTH, &height);
        if (width > kMaxSide || height > kMaxSide) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!SmallPages(data, size)) return 0;
    qvfuzz::TQuietMessages quiet;
    const std::string path = (Folder() / "page.tif").string();
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    qvfuzz::TLoadedScore target;
    int result = 0;
    {
        CRecogList list;
        list.Append(std::make_unique<CRecogItem>("part", 0, std::make_unique<CRecogList>()));
        list.Append(std::make_unique<CRecogItem>(path, 1))->OpenImage();
        CRecogJob job(&target.score, &list, nullptr);
        // With the text of the page read and interpreted, as the program's default options do, and
        // the pedal marks and ossia staves looked for.
        IPropertiesOwner settings;
        settings.CreateInternalSettings(false);
        settings.AddBool(515, false, true);
        settings.AddBool(522, false, true);
        settings.AddBool(529, false, true);
        job.SetSettings(&settings);
        CQuietHost host;
        result = job.Recognize(&host);
    }
    if (result != 1) return 0;
    target.score.CheckInvariants();

    // As the document shows it: laid out on pages and drawn.
    CPageLayoutServices layout;
    target.score.AttachLayout(&layout);
    target.score.UpdatePartLayout(nullptr);
    qvfuzz::DrawFirstPages(target.score, kDrawnPages);
    target.score.CheckInvariants();

    qvfuzz::NumberInFileOrder(target.score);
    CEnfWriter writer;
    target.score.Save(writer, false);
    target.score.AttachLayout(nullptr);
    if (writer.HasFailed()) {
        std::fprintf(stderr, "the recognized score does not save: %s\n", writer.GetFailure().c_str());
        std::abort();
    }
    qvfuzz::TLoadedScore reopened;
    if (!reopened.Load(writer.GetBuffer())) {
        std::fprintf(stderr, "the recognized score's file does not load: %s\n", reopened.error.c_str());
        std::abort();
    }
    if (!reopened.warning.empty()) {
        std::fprintf(stderr, "the recognized score's file needs repairs: %s\n", reopened.warning.c_str());
        std::abort();
    }
    return 0;
}
