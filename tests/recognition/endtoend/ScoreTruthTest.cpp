// Multi-page scores recognized by one run: parts, staves, systems per page, measures per system,
// barline kinds and bracketing against the generator's truth.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "edit/ObjectIdCounter.h"
#include "recognition/driver/RecogJob.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "fixtures/recognition/driver/RecogTestHost.h"
#include "tests/recognition/endtoend/ScoreTruth.h"
#include "tests/score/ReloadedScore.h"
#include "tests/support/TestPaths.h"

namespace {

std::string PagePath(const std::string& name) { return std::string(qvtest::kPagesDir) + "/" + name; }

// The columns of a part grouped by page system: the page and top line of their first measure.
struct TRecognizedSystem {
    int page = 0;
    std::vector<const CSystem*> columns;
};

std::vector<TRecognizedSystem> SystemsOf(const CPart& part) {
    std::vector<TRecognizedSystem> systems;
    std::pair<int, int> last{-2, -2};
    const CSystemManager& manager = *part.GetSystemManager();
    for (int c = 0; c < manager.GetSystemCount(); ++c) {
        const CSystem* column = manager.GetSystem(c);
        const TMeasureExtraRecord rect = column->GetMeasure(0)->GetRecogRect();
        const std::pair<int, int> place{rect.page, rect.top};
        if (place != last) systems.push_back({rect.page, {}});
        systems.back().columns.push_back(column);
        last = place;
    }
    return systems;
}

int KindOf(const std::string& name) {
    static const std::map<std::string, int> kinds = {{"single", 1},      {"double", 2},    {"final", 3},
                                                     {"startrepeat", 4}, {"endrepeat", 5}, {"endstartrepeat", 6}};
    const auto found = kinds.find(name);
    return found != kinds.end() ? found->second : 0;
}

// Staff bracketing flags of a group from first to last: the group's bit, and its begin and end bits.
void ExpectGroup(const CSystemManager& manager, int first, int last, uint32_t group, uint32_t begins, uint32_t ends) {
    for (int s = first; s <= last; ++s) {
        const uint32_t flags = manager.GetStaff(s)->GetBracketing();
        EXPECT_TRUE(flags & group) << s;
        EXPECT_EQ((flags & begins) != 0, s == first) << s;
        EXPECT_EQ((flags & ends) != 0, s == last) << s;
    }
}

struct TPartCheck {
    std::string name;
    int pages;
};

const std::vector<TPartCheck> kParts = {{"piano3_300", 3}, {"quartet2_300", 2}};

// The piano and quartet scores' five pages, recognized once for the tests of this file by four
// workers (the run that ThreadSanitizer watches in scripts/tsan.sh).
class ScoreTruthTest : public ::testing::Test {
protected:
    struct TRun {
        CObjectIdCounter counter;
        CScore score;
        qvtest::CTestRunHost host{4};
        int result = 0;
    };

    static void SetUpTestSuite() {
        s_run = std::make_unique<TRun>();
        s_run->score.AttachDocument(nullptr, &s_run->counter);
        CRecogList list;
        for (const TPartCheck& part : kParts) {
            list.Append(std::make_unique<CRecogItem>(part.name, 0, std::make_unique<CRecogList>()));
            for (int p = 1; p <= part.pages; ++p)
                list.Append(std::make_unique<CRecogItem>(PagePath(part.name) + ".tif", p))->OpenImage();
        }
        CRecogJob job(&s_run->score, &list, nullptr);
        s_run->result = job.Recognize(&s_run->host);
    }
    static void TearDownTestSuite() { s_run.reset(); }

    static std::unique_ptr<TRun> s_run;
};

std::unique_ptr<ScoreTruthTest::TRun> ScoreTruthTest::s_run;

TEST_F(ScoreTruthTest, PianoAndQuartetScoresMatchTheirTruth) {
    CScore& score = s_run->score;
    const qvtest::CTestRunHost& host = s_run->host;
    const std::vector<TPartCheck>& parts = kParts;
    ASSERT_EQ(s_run->result, 1);
    ASSERT_TRUE(host.prompts.empty()) << host.prompts.front();
    ASSERT_EQ(score.GetPartCount(), 2);
    for (size_t p = 0; p < parts.size(); ++p) {
        SCOPED_TRACE(parts[p].name);
        const CPart& part = *score.GetPart(int(p));
        const CSystemManager& manager = *part.GetSystemManager();
        const std::vector<qvtest::TTruthPage> truth = qvtest::ReadScoreTruth(PagePath(parts[p].name) + ".txt");
        ASSERT_EQ(int(truth.size()), parts[p].pages);
        ASSERT_EQ(manager.GetRegularStaffCount(), truth[0].systems[0].staves);
        // The groups of the first system (the truth numbers the staves page-wide).
        const int staves = manager.GetRegularStaffCount();
        int groups = 0;
        for (const auto& bracket : truth[0].brackets)
            if (bracket.last < staves) ExpectGroup(manager, bracket.first, bracket.last, 0x10, 0x20, 0x40), ++groups;
        for (const auto& brace : truth[0].braces)
            if (brace.last < staves) ExpectGroup(manager, brace.first, brace.last, 0x100, 0x200, 0x400), ++groups;
        EXPECT_EQ(groups, 1);

        const std::vector<TRecognizedSystem> systems = SystemsOf(part);
        // The truth's systems in order with their barlines after the line's opening one, left to
        // right, as drawn. A start repeat right after the opening line stands, in the score, on the
        // barline between the lines: the column of the clef and key in front of it merges into the
        // measure after it, and the previous line's last column ends with the start repeat (which
        // the layout draws as a plain line at that line's end).
        struct TTruthSystem {
            int page = 0, number = 0, measures = 0;
            std::vector<int> kinds;
            bool openingRepeat = false;
        };
        std::vector<TTruthSystem> expected;
        for (size_t pg = 0; pg < truth.size(); ++pg) {
            for (size_t sy = 0; sy < truth[pg].systems.size(); ++sy) {
                std::vector<std::pair<double, int>> lines;
                for (const auto& b : truth[pg].barlines)
                    if (b.system == int(sy)) lines.push_back({b.left, KindOf(b.kind)});
                std::sort(lines.begin(), lines.end());
                ASSERT_GE(lines.size(), 2u);
                TTruthSystem system{int(pg), int(sy), truth[pg].systems[sy].measures, {}, false};
                system.openingRepeat = lines.size() > 2 && lines[1].second == 4 && lines[1].first - lines[0].first < 200;
                for (size_t i = system.openingRepeat ? 2 : 1; i < lines.size(); ++i) system.kinds.push_back(lines[i].second);
                expected.push_back(system);
            }
        }
        for (size_t i = 0; i + 1 < expected.size(); ++i)
            if (expected[i + 1].openingRepeat && !expected[i].kinds.empty()) expected[i].kinds.back() = 4;
        size_t next = 0;
        int kinds = 0, matching = 0;
        for (; next < expected.size(); ++next) {
            const TTruthSystem& want = expected[next];
            SCOPED_TRACE("page " + std::to_string(want.page) + " system " + std::to_string(want.number));
            ASSERT_LT(next, systems.size());
            EXPECT_EQ(systems[next].page, want.page);
            EXPECT_EQ(int(systems[next].columns.size()), want.measures);
            for (size_t c = 0; c < systems[next].columns.size() && c < want.kinds.size(); ++c) {
                ++kinds;
                if (systems[next].columns[c]->GetBarline(false)->GetKind() == want.kinds[c]) ++matching;
            }
            if (next == 0 && want.openingRepeat) EXPECT_EQ(systems[0].columns.front()->GetBarline(true)->GetKind(), 4);
        }
        EXPECT_EQ(next, systems.size());
        EXPECT_EQ(matching, kinds);
    }

    // Saved as a score file, the score loads again with the same structure.
    std::string error;
    const auto reloaded = qvtest::SaveAndReload(score, error);
    ASSERT_TRUE(reloaded) << error;
    const CScore& loaded = reloaded->score;
    ASSERT_EQ(loaded.GetPartCount(), 2);
    for (int p = 0; p < 2; ++p) {
        const CSystemManager& before = *score.GetPart(p)->GetSystemManager();
        const CSystemManager& after = *loaded.GetPart(p)->GetSystemManager();
        ASSERT_EQ(after.GetSystemCount(), before.GetSystemCount());
        ASSERT_EQ(after.GetStaffCount(), before.GetStaffCount());
        for (int c = 0; c < before.GetSystemCount(); ++c)
            EXPECT_EQ(after.GetSystem(c)->GetBarline(false)->GetKind(), before.GetSystem(c)->GetBarline(false)->GetKind());
        for (int s = 0; s < before.GetStaffCount(); ++s)
            EXPECT_EQ(after.GetStaff(s)->GetBracketing(), before.GetStaff(s)->GetBracketing());
    }
}

// Four workers take the five pages in turn.
TEST_F(ScoreTruthTest, FourWorkersTakeThePagesInTurn) {
    const CScore& score = s_run->score;
    const qvtest::CTestRunHost& host = s_run->host;
    ASSERT_EQ(s_run->result, 1);
    EXPECT_EQ(host.pagesDone, 5);
    ASSERT_EQ(score.GetPartCount(), 2);
    EXPECT_EQ(score.GetPart(0)->GetPageTemplates().pageFormats.size(), 3u);
    EXPECT_EQ(score.GetPart(1)->GetPageTemplates().pageFormats.size(), 2u);
    // Pages merge in page order: every column's page index follows the one before.
    for (int p = 0; p < 2; ++p) {
        const CSystemManager& manager = *score.GetPart(p)->GetSystemManager();
        int page = 0;
        for (int c = 0; c < manager.GetSystemCount(); ++c) {
            const int next = manager.GetSystem(c)->GetMeasure(0)->GetRecogRect().page;
            EXPECT_GE(next, page);
            page = next;
        }
    }
}

}  // namespace
