/*
 * Runs whole recognition jobs over page files and generated blank pages, then checks what reached
 * the score and what the host was asked. List builds the page list, BlankBmp writes pages that are
 * bound to fail, and TRun holds the score that the job merges its pages into. CTestRunHost plays
 * the part of the user: a test sets its answers, cancellation and number of workers before the run
 * and reads its counters and messages afterwards. Tests that depend on which page comes first use
 * a single worker.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <string>

#include "edit/ObjectIdCounter.h"
#include "edit/PropertiesOwner.h"
#include "recognition/driver/PageRecognizer.h"
#include "recognition/driver/RecogJob.h"
#include "recognition/locate/LocContext.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/SystemManager.h"
#include "fixtures/recognition/driver/RecogTestHost.h"
#include "tests/support/TestPaths.h"

namespace {

using qvtest::CTestRunHost;

// The runs' pages are the 200 dpi ones where the resolution does not matter: a page recognized at
// 300 dpi costs twice as much.
std::string Page(const std::string& name) { return std::string(qvtest::kPagesDir) + "/" + name + ".tif"; }

// A blank 1-bit BMP written byte by byte: width x height at the resolution.
std::string BlankBmp(const std::string& name, int width, int height, int dpi) {
    const std::string path = ::testing::TempDir() + name + ".bmp";
    // BMP rows are padded to a multiple of four bytes: 1700 pixels take (1700 + 31) / 32 = 54
    // words, or 216 bytes.
    const int stride = ((width + 31) / 32) * 4;
    const uint32_t bitsSize = uint32_t(stride) * uint32_t(height);
    // The header stores pixels per metre as a whole number, rounded here: 200 dpi becomes 7874,
    // 150 dpi becomes 5906.
    const int32_t pelsPerMetre = int32_t(dpi / 0.0254 + 0.5);
    std::string bytes;
    // Appends the low size bytes of the value, lowest byte first as BMP requires, whatever the
    // byte order of the machine.
    const auto put = [&bytes](uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes.push_back(char((value >> (8 * i)) & 0xFF));
    };
    bytes += "BM";
    // 62 is the offset of the pixels: 14 bytes of file header, 40 of info header and two palette
    // entries of 4 bytes.
    put(62 + bitsSize, 4);
    put(0, 4);
    put(62, 4);
    put(40, 4);
    put(uint32_t(width), 4);
    put(uint32_t(height), 4);
    put(1, 2);
    put(1, 2);
    put(0, 4);
    put(bitsSize, 4);
    put(uint32_t(pelsPerMetre), 4);
    put(uint32_t(pelsPerMetre), 4);
    put(2, 4);
    put(0, 4);
    put(0x000000, 4);    // black
    put(0xFFFFFF, 4);    // white
    // A set bit selects palette entry 1, so the whole page is white and has no staves to find.
    bytes.append(bitsSize, char(0xFF));
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// A page list: "#name" makes a header, anything else a page (page 1 of the file).
std::unique_ptr<CRecogList> List(std::initializer_list<std::string> entries) {
    // The list is flat: a header item carries page number 0 and an empty list of its own, and the
    // pages after it belong to it by position. Pages have their image opened here, before the job
    // starts.
    auto list = std::make_unique<CRecogList>();
    for (const std::string& entry : entries) {
        if (entry[0] == '#') {
            list->Append(std::make_unique<CRecogItem>(entry.substr(1), 0, std::make_unique<CRecogList>()));
        } else {
            list->Append(std::make_unique<CRecogItem>(entry, 1))->OpenImage();
        }
    }
    return list;
}

// The score outlives each job, which exists only within Run, so tests can look at the merged parts
// afterwards.
struct TRun {
    // Declared before the score, and so destroyed after it, because the score is given a pointer
    // to the counter.
    CObjectIdCounter counter;
    CScore score;
    TRun() { score.AttachDocument(nullptr, &counter); }
    int Run(CRecogList& list, CTestRunHost& host, const TRecogOptions& options = {}) {
        CRecogJob job(&score, &list, nullptr, options);
        return job.Recognize(&host);
    }
    // Counts regular staves only; ossia staves are left out of this number.
    int32_t Staves(int part) const { return score.GetPart(part)->GetSystemManager()->GetRegularStaffCount(); }
};

TEST(RecogRunTest, HeaderWithoutPagesGivesNoScore) {
    TRun run;
    CTestRunHost host(2);
    auto list = List({"#Piano"});
    EXPECT_EQ(run.Run(*list, host), 0);
    EXPECT_EQ(run.score.GetPartCount(), 0);
    EXPECT_EQ(host.postProcessing, 0);
}

TEST(RecogRunTest, PagesMergeInTheOrderTheyWereTaken) {
    TRun run;
    CTestRunHost host(2);
    // Two workers may finish the pages in either order, so the stave counts 4, 1 and 2 show that
    // the merge follows the list. The header "#C" has no page before the next header and yields no
    // part, which leaves three parts from four headers.
    auto list = List({"#A", Page("quartet_200"), "#B", Page("single_200"), "#C", "#D", Page("grand_200")});
    ASSERT_EQ(run.Run(*list, host), 1);
    ASSERT_EQ(run.score.GetPartCount(), 3);
    EXPECT_EQ(run.Staves(0), 4);
    EXPECT_EQ(run.Staves(1), 1);
    EXPECT_EQ(run.Staves(2), 2);
    EXPECT_EQ(host.pagesDone, 3);
    EXPECT_EQ(host.postProcessing, 1);
    EXPECT_TRUE(host.prompts.empty());
    EXPECT_EQ(run.score.GetParam(0), 1);
    // The page scores are gone with the run: what is added to the parts later takes the score's ids.
    for (int part = 0; part < 3; ++part) EXPECT_EQ(run.score.GetPart(part)->GetSystemManager()->GetIdCounter(), &run.counter);
}

TEST(RecogRunTest, PagesWithoutHeaderJoinTheLastPart) {
    TRun run;
    CTestRunHost host(1);
    auto list = List({"#A", Page("single_200"), Page("single_200")});
    ASSERT_EQ(run.Run(*list, host), 1);
    ASSERT_EQ(run.score.GetPartCount(), 1);
    // Each merged page leaves one page format in its part, so the size tells how many pages were
    // joined.
    EXPECT_EQ(run.score.GetPart(0)->GetPageTemplates().pageFormats.size(), 2u);
}

TEST(RecogRunTest, FailedPageIsReportedAndLeftOut) {
    TRun run;
    CTestRunHost host(1);
    auto list = List({"#A", Page("single_200"), BlankBmp("blank", 1700, 2200, 200), Page("grand_200")});
    ASSERT_EQ(run.Run(*list, host), 1);
    ASSERT_EQ(host.prompts.size(), 1u);
    EXPECT_EQ(host.prompts[0], "WARNING: Recognition failed for page blank.bmp, p. 1");
    // pagesDone counts the pages that succeeded. The run goes on after the blank one, and the last
    // page still joins the same part.
    EXPECT_EQ(host.pagesDone, 2);
    ASSERT_EQ(run.score.GetPartCount(), 1);
    EXPECT_EQ(run.score.GetPart(0)->GetPageTemplates().pageFormats.size(), 2u);
}

TEST(RecogRunTest, CancelInThePromptStopsButKeepsThePagesDone) {
    TRun run;
    CTestRunHost host(1);
    // The host now answers the failure prompt with a cancel. With one worker the grand page has
    // not been started by then, so exactly one page is merged and the run still returns 1.
    host.okToFailures = false;
    auto list = List({"#A", Page("single_200"), BlankBmp("blank2", 1700, 2200, 200), Page("grand_200")});
    ASSERT_EQ(run.Run(*list, host), 1);
    EXPECT_EQ(host.pagesDone, 1);
    EXPECT_TRUE(host.cancel);
    EXPECT_EQ(run.score.GetPart(0)->GetPageTemplates().pageFormats.size(), 1u);
}

TEST(RecogRunTest, CancelDuringTheRunMergesThePagesDone) {
    TRun run;
    CTestRunHost host(1);
    // The cancel comes once the first page is done. A single worker takes the pages in turn, so
    // the other two add nothing.
    host.cancelAfterPages = 1;
    auto list = List({"#A", Page("single_200"), Page("grand_200"), Page("quartet_200")});
    ASSERT_EQ(run.Run(*list, host), 1);
    EXPECT_EQ(host.pagesDone, 1);
    EXPECT_EQ(run.score.GetPart(0)->GetPageTemplates().pageFormats.size(), 1u);
}

TEST(RecogRunTest, ExceptionFailsOnlyItsPage) {
    TRun run;
    CTestRunHost host(1);
    // The exception is raised inside the worker, at its check for cancellation. It must end as an
    // ordinary failed page with one prompt, and with no other page in the list the run returns 0.
    host.jobs[0]->throwOnCancelCheck = true;
    auto list = List({"#A", Page("single_200")});
    EXPECT_EQ(run.Run(*list, host), 0);
    EXPECT_EQ(host.prompts.size(), 1u);
}

TEST(RecogRunTest, SkewedPageIsRotatedOnceAndRecognizedAgain) {
    TRun run;
    CTestRunHost host(1);
    auto list = List({"#A", Page("grand_300_r+1.5")});
    ASSERT_EQ(run.Run(*list, host), 1);
    // The page, its rotated retry and the empty list.
    EXPECT_EQ(host.resets, 3);
    // The rotated retry belongs to the same page, so two passes still count as one page done.
    EXPECT_EQ(host.pagesDone, 1);
    EXPECT_EQ(run.Staves(0), 2);
}

TEST(RecogRunTest, LowResolutionPageIsProposedForRescalingOncePerRun) {
    CTestRunHost host(4);
    // Three pages that all need rescaling meet four workers, so several of them can reach the
    // question at about the same time. The job keeps the one answer and applies it to the rest.
    auto list = List({BlankBmp("wide150", 2550, 3300, 150), BlankBmp("wide150b", 2550, 3300, 150),
                      BlankBmp("wide150c", 2550, 3300, 150)});
    CRecogJob job(nullptr, list.get(), nullptr);
    EXPECT_EQ(job.Recognize(&host), 0);  // blank pages fail
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_EQ(host.warnings[0], "This image was scanned at original 150 dpi and will be rescaled to new 314 dpi.");
    EXPECT_EQ(job.GetRescaleAnswer(), 1);
    // 314 / 0.0254 is 12362.2, cut to 12362. Finding it in every header shows that the pages for
    // which no question was asked were rescaled too.
    for (auto& item : list->Items()) EXPECT_EQ(item->Gear().GetBitmapInfoHeader()->biXPelsPerMeter, int32_t(314 / 0.0254));
}

TEST(RecogRunTest, NarrowLowResolutionPageAsksToRescan) {
    CTestRunHost host(1);
    auto list = List({BlankBmp("narrow150", 1200, 1600, 150)});
    CRecogJob job(nullptr, list.get(), nullptr);
    EXPECT_EQ(job.Recognize(&host), 0);
    ASSERT_EQ(host.warnings.size(), 1u);
    // rfind with start position 0 can match only at the beginning, so this compares the start of
    // the message and leaves its rest open.
    EXPECT_EQ(host.warnings[0].rfind("This image was scanned at original 150 dpi. It should probably be rescanned", 0), 0u);
    EXPECT_TRUE(job.GetRescanRequest());
    EXPECT_TRUE(host.prompts.empty());  // the page was not tried
}

TEST(RecogRunTest, TwoHundredDpiAsksNothing) {
    CTestRunHost host(1);
    // 200 dpi is stored as 7874 pixels per metre, which converts back to 199.9996 dpi. This must
    // still pass as 200, without a question caused by the rounding.
    auto list = List({BlankBmp("exact200", 1200, 1600, 200)});
    CRecogJob job(nullptr, list.get(), nullptr);
    job.Recognize(&host);
    EXPECT_TRUE(host.warnings.empty());
    EXPECT_FALSE(job.GetRescanRequest());
}

TEST(RecogRunTest, SuccessfulRunsAreCounted) {
    class TSettings : public IPropertiesOwner {
    public:
        TSettings() {
            CreateInternalSettings(false);
            AddInt(kSettingRecognitionCount, false, 0);
        }
    } settings;
    TRun run;
    CTestRunHost host(1);
    auto list = List({"#A", Page("single_200")});
    CRecogJob job(&run.score, list.get(), nullptr);
    TRecogStatistics statistics;
    ASSERT_EQ(RunRecognition(job, &host, &settings, &statistics), 1);
    EXPECT_EQ(settings.GetInternalInt(kSettingRecognitionCount), 1);
    EXPECT_EQ(statistics.pages, 1);
    EXPECT_GT(statistics.systems, 0);
    // A run that returns 0 must not raise the count, even with the same score, host and settings
    // as the successful run before it.
    auto empty = List({"#A"});
    CRecogJob none(&run.score, empty.get(), nullptr);
    EXPECT_EQ(RunRecognition(none, &host, &settings, &statistics), 0);
    EXPECT_EQ(settings.GetInternalInt(kSettingRecognitionCount), 1);
}

TEST(RecogRunTest, WorkersReadTheirOptionsFromTheRunsSettings) {
    // Settings that note every option asked for, from any worker.
    class TRecordingSettings : public IPropertiesOwner {
    public:
        TRecordingSettings() {
            CreateInternalSettings(false);
            AddInt(kSettingRecognitionCount, false, 0);
        }
        bool GetInternalBool(int32_t id) const override {
            // Several workers can ask at once, and inserting into a set is not thread safe. The
            // set and the lock are mutable because the overridden getter is const.
            std::lock_guard lock(m_lock);
            asked.insert(id);
            return IPropertiesOwner::GetInternalBool(id);
        }
        mutable std::set<int32_t> asked;

    private:
        mutable std::mutex m_lock;
    };
    struct TCase {
        bool withSettings;
        int workers;
    };
    // Indexed by withSettings. Both cases with settings write entry 1, so the comparison at the
    // end uses the run with three workers.
    int32_t systems[2] = {};
    for (const TCase& c : {TCase{true, 1}, TCase{true, 3}, TCase{false, 1}}) {
        SCOPED_TRACE(testing::Message() << "settings " << c.withSettings << ", workers " << c.workers);
        TRecordingSettings settings;
        TRun run;
        CTestRunHost host(c.workers);
        auto list = List({"#A", Page("single_200")});
        CRecogJob job(&run.score, list.get(), nullptr);
        TRecogStatistics statistics;
        ASSERT_EQ(RunRecognition(job, &host, c.withSettings ? &settings : nullptr, &statistics), 1);
        EXPECT_EQ(statistics.pages, 1);
        EXPECT_GT(statistics.systems, 0);
        // The settings are the run's only: the job keeps no pointer to them afterwards.
        EXPECT_EQ(job.Settings(), nullptr);
        systems[c.withSettings] = statistics.systems;
        if (!c.withSettings) continue;
        // The options every page with staves reads: staff finding (the tablature pass reads the same
        // one), text and the staves' beams.
        for (int32_t id : {kOptionLayoutAnalyzer, kOptionText, CLocContext::kOptionHeavyBeams})
            EXPECT_EQ(settings.asked.count(id), 1u) << "option " << id;
    }
    // All options off read the page as no settings do.
    EXPECT_EQ(systems[0], systems[1]);
}

}  // namespace

// With ossias on, pages without ossias are read as before: no staff is taken for one.
TEST(RecogRunTest, OssiasOnFindNoneOnPagesWithoutThem) {
    for (const char* page : {"single_200", "grand_200", "quartet_200"}) {
        TRecogOptions options;
        options.ossias = true;
        TRun off, on;
        CTestRunHost hostOff(1), hostOn(1);
        auto listOff = List({"#A", Page(page)});
        auto listOn = List({"#A", Page(page)});
        ASSERT_EQ(off.Run(*listOff, hostOff), 1) << page;
        ASSERT_EQ(on.Run(*listOn, hostOn, options), 1) << page;
        CSystemManager* manager = on.score.GetPart(0)->GetSystemManager();
        // The total includes ossia staves and the regular count does not, so equal numbers mean
        // that no staff was taken for an ossia.
        EXPECT_EQ(manager->GetStaffCount(), manager->GetRegularStaffCount()) << page;
        EXPECT_EQ(on.Staves(0), off.Staves(0)) << page;
    }
}
