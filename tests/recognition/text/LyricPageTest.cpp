// A song drawn through the program's painter (tools/omrpages "lyrics": one stave a system, a verse
// under its notes) recognized with text on: the syllables land on their notes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "edit/ObjectIdCounter.h"
#include "edit/PropertiesOwner.h"
#include "recognition/driver/PageRecognizer.h"
#include "recognition/driver/RecogJob.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/text/LyricSyllable.h"
#include "fixtures/recognition/driver/RecogTestHost.h"
#include "tests/support/TestPaths.h"

namespace {

std::string PagePath(const std::string& name) { return std::string(qvtest::kPagesDir) + "/" + name; }

// The drawn syllables in the order of their notes ("mer-" goes on with a hyphen).
std::vector<std::string> DrawnSyllables(const std::string& name) {
    std::vector<std::string> syllables;
    std::ifstream in(PagePath(name) + ".txt");
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find(" text ");
        if (line.rfind("word ", 0) == 0 && at != std::string::npos) syllables.push_back(line.substr(at + 6));
    }
    return syllables;
}

// The first verse of the only part's first staff, event by event, column by column.
std::vector<std::string> ReadSyllables(const CScore& score) {
    std::vector<std::string> syllables;
    const CSystemManager* manager = score.GetPartCount() > 0 ? score.GetPart(0)->GetSystemManager() : nullptr;
    if (manager == nullptr) return syllables;
    for (int32_t c = 0; c < manager->GetSystemCount(); ++c) {
        const CMeasure* measure = manager->GetSystem(c)->GetMeasure(0);
        if (measure == nullptr) continue;
        std::vector<CVerticalEventChunk*> events;
        measure->CollectVerticalEvents(events);
        for (const CVerticalEventChunk* event : events)
            for (const CLyricSyllable& syllable : event->GetLyrics())
                if (syllable.GetVerse() == 0 && !syllable.GetText().empty())
                    syllables.push_back(syllable.GetText() + (syllable.GetSeparator() == '-' ? "-" : ""));
    }
    return syllables;
}

// How many of `truth` `found` holds in order (their longest common run, gaps allowed).
size_t InOrder(const std::vector<std::string>& truth, const std::vector<std::string>& found) {
    std::vector<std::vector<size_t>> common(truth.size() + 1, std::vector<size_t>(found.size() + 1, 0));
    for (size_t i = 1; i <= truth.size(); ++i)
        for (size_t j = 1; j <= found.size(); ++j)
            common[i][j] = truth[i - 1] == found[j - 1] ? common[i - 1][j - 1] + 1
                                                        : std::max(common[i - 1][j], common[i][j - 1]);
    return common[truth.size()][found.size()];
}

TEST(LyricPageTest, AVerseUnderTheOnlyStaveOfItsSystemsIsReadOntoItsNotes) {
    const std::vector<std::string> truth = DrawnSyllables("lyrics_300");
    ASSERT_GE(truth.size(), 24u);
    CObjectIdCounter counter;
    CScore score;
    score.AttachDocument(nullptr, &counter);
    qvtest::CTestRunHost host(1);
    CRecogList list;
    list.Append(std::make_unique<CRecogItem>("part", 0, std::make_unique<CRecogList>()));
    list.Append(std::make_unique<CRecogItem>(PagePath("lyrics_300") + ".tif", 1))->OpenImage();
    CRecogJob job(&score, &list, nullptr);
    // Text on; lyrics outside systems off, as the program starts.
    IPropertiesOwner options;
    options.CreateInternalSettings(false);
    options.AddBool(kOptionText, false, true);
    job.SetSettings(&options);
    ASSERT_EQ(job.Recognize(&host), 1);
    job.SetSettings(nullptr);
    const std::vector<std::string> found = ReadSyllables(score);
    const size_t right = InOrder(truth, found);
    std::printf("lyrics: %zu of %zu syllables on their notes in order, %zu read\n", right, truth.size(), found.size());
    std::string read;
    for (const std::string& syllable : found) read += syllable + " ";
    // Every note under which a syllable stands gets one, in the verse's order.
    EXPECT_EQ(found.size(), truth.size()) << read;
    EXPECT_GE(right * 100, truth.size() * 60) << read;
}

}  // namespace
