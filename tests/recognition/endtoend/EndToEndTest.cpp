// Generated pages recognized by a whole run: the score's structure against the pages' truth, the
// score saved and loaded again, and four workers at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "edit/ObjectIdCounter.h"
#include "recognition/driver/RecogJob.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "tests/recognition/GeneratedPages.h"
#include "tests/score/ReloadedScore.h"
#include "fixtures/recognition/driver/RecogTestHost.h"
#include "tests/support/TestPaths.h"

namespace {

std::string PagePath(const std::string& name) { return std::string(qvtest::kPagesDir) + "/" + name; }

// The truth of a generated page: staves per system, top to bottom.
std::vector<int> SystemSizes(const std::string& name) {
    qvtest::TGeneratedPageFile page;
    std::string error;
    EXPECT_TRUE(qvtest::ReadGeneratedPage(PagePath(name), page, error)) << error;
    std::map<int, int> sizes;
    for (const qvtest::TTruthStave& stave : page.staves) ++sizes[stave.system];
    std::vector<int> result;
    for (const auto& [system, count] : sizes) result.push_back(count);
    return result;
}

struct TRecognized {
    CObjectIdCounter counter;
    CScore score;
    qvtest::CTestRunHost host;
    int result = 0;

    TRecognized(const std::vector<std::vector<std::string>>& parts, int workers) : host(workers) {
        score.AttachDocument(nullptr, &counter);
        CRecogList list;
        for (const auto& pages : parts) {
            list.Append(std::make_unique<CRecogItem>("part", 0, std::make_unique<CRecogList>()));
            for (const std::string& page : pages)
                list.Append(std::make_unique<CRecogItem>(PagePath(page) + ".tif", 1))->OpenImage();
        }
        CRecogJob job(&score, &list, nullptr);
        result = job.Recognize(&host);
    }
};

// Staves of the part in every page's columns: the page-marked staves are those with a recognition
// rectangle on that page.
int RecognizedPages(const CPart& part) { return int(part.GetPageTemplates().pageFormats.size()); }

// The piano pages at two resolutions and the quartet page as two parts by two workers, recognized
// once for the tests that read them.
class EndToEndTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_run = std::make_unique<TRecognized>(std::vector<std::vector<std::string>>{{"grand_300", "grand_400"}, {"quartet_300"}}, 2);
    }
    static void TearDownTestSuite() { s_run.reset(); }
    static std::unique_ptr<TRecognized> s_run;
};

std::unique_ptr<TRecognized> EndToEndTest::s_run;

TEST_F(EndToEndTest, PianoAndQuartetPagesBecomeTwoParts) {
    TRecognized& run = *s_run;
    ASSERT_EQ(run.result, 1);
    ASSERT_TRUE(run.host.prompts.empty()) << run.host.prompts.front();
    ASSERT_EQ(run.score.GetPartCount(), 2);
    const CPart& piano = *run.score.GetPart(0);
    const CPart& quartet = *run.score.GetPart(1);
    EXPECT_EQ(piano.GetSystemManager()->GetRegularStaffCount(), SystemSizes("grand_300").front());
    EXPECT_EQ(quartet.GetSystemManager()->GetRegularStaffCount(), SystemSizes("quartet_300").front());
    EXPECT_EQ(RecognizedPages(piano), 2);
    EXPECT_EQ(RecognizedPages(quartet), 1);
    // At least one column per system of each page.
    const size_t pianoSystems = SystemSizes("grand_300").size() + SystemSizes("grand_400").size();
    EXPECT_GE(size_t(piano.GetSystemManager()->GetSystemCount()), pianoSystems);
    EXPECT_GE(size_t(quartet.GetSystemManager()->GetSystemCount()), SystemSizes("quartet_300").size());
}

TEST_F(EndToEndTest, RecognizedScoreSavesAndLoadsAgain) {
    TRecognized& run = *s_run;
    ASSERT_EQ(run.result, 1);
    std::string error;
    const auto reloaded = qvtest::SaveAndReload(run.score, error);
    ASSERT_TRUE(reloaded) << error;
    const CScore& loaded = reloaded->score;
    ASSERT_EQ(loaded.GetPartCount(), 2);
    for (int p = 0; p < 2; ++p) {
        const CSystemManager& before = *run.score.GetPart(p)->GetSystemManager();
        const CSystemManager& after = *loaded.GetPart(p)->GetSystemManager();
        EXPECT_EQ(after.GetStaffCount(), before.GetStaffCount()) << p;
        EXPECT_EQ(after.GetSystemCount(), before.GetSystemCount()) << p;
        for (int s = 0; s < before.GetStaffCount(); ++s)
            EXPECT_EQ(after.GetStaff(s)->GetBracketing(), before.GetStaff(s)->GetBracketing()) << p << " " << s;
    }
}

// The run that ThreadSanitizer watches: four workers over more pages than workers, five pages at
// three resolutions (mostly 200 dpi, which cost half as much as the others).
TEST_F(EndToEndTest, FourWorkersRecognizeEveryPage) {
    TRecognized run({{"grand_200"}, {"quartet_200"}, {"single_200"}, {"grand_300"}, {"quartet_400"}}, 4);
    ASSERT_EQ(run.result, 1);
    EXPECT_EQ(run.host.pagesDone, 5);
    ASSERT_EQ(run.score.GetPartCount(), 5);
    const int expected[] = {2, 4, 1, 2, 4};
    for (int p = 0; p < 5; ++p) EXPECT_EQ(run.score.GetPart(p)->GetSystemManager()->GetRegularStaffCount(), expected[p]) << p;
}

}  // namespace
