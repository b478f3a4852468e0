/*
 * Checks that a score passes imports on to the importers attached to it and answers what they
 * answer, with ImportNiff answering false while none are attached. Test doubles record the calls
 * in order and keep the progress text, so one comparison covers the whole sequence for both a
 * succeeding and a failing importer.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "edit/UndoTransaction.h"
#include "platform/core/JobProgress.h"
#include "score/containers/Score.h"
#include "score/containers/ScoreImport.h"

namespace {

// Importers that answer as told and keep what they were asked.
class TRecordingImporters : public IScoreImporters {
public:
    bool ImportNiff(CScore& score, CUndoTransaction& transaction, const std::string& source) override {
        // The suffix shows up only while the transaction records. The strings expected below lack
        // it, which is how the test proves that an import stays out of the undo history.
        calls.push_back("niff " + source + (transaction.IsRecording() ? " recorded" : ""));
        return succeed;
    }
    bool ImportMusicXml(CScore& score, CUndoTransaction& transaction, const std::string& path,
                        IProgressJob* job) override {
        calls.push_back("xml " + path + (job != nullptr ? " with job" : "") +
                        (transaction.IsRecording() ? " recorded" : ""));
        return succeed;
    }
    void PrepareTextMetrics(CScore&) override { calls.push_back("metrics"); }

    bool succeed = true;
    std::vector<std::string> calls;
};

class TTextJob : public IProgressJob {
public:
    void SetText(const std::string& value) override { text = value; }
    void OpenRange(int32_t) override {}
    void Step() override {}
    void CloseRange() override {}
    // Runs the work at once on the calling thread, so the calls are complete when ImportMusicXml
    // returns.
    bool Run(const std::function<bool()>& work) override {
        ++runs;
        return work();
    }
    std::string text;
    int runs = 0;
};

TEST(ScoreImport, FilesGoToTheAttachedImportersOutsideTheHistory) {
    CScore score;
    EXPECT_FALSE(score.ImportNiff("a.nif"));

    TRecordingImporters importers;
    score.AttachImporters(&importers);
    for (const bool succeed : {true, false}) {
        SCOPED_TRACE(succeed);
        importers.succeed = succeed;
        importers.calls.clear();
        // Read before both imports, as the final check covers the two together: 2 + 2 = 4 on
        // success, 0 on failure.
        const uint32_t generation = score.GetLayoutGeneration();
        EXPECT_EQ(score.ImportNiff("a.nif"), succeed);
        TTextJob job;
        EXPECT_EQ(score.ImportMusicXml("C:\\music\\b.xml", &job), succeed);
        // The metrics are prepared after a failed import too, so the same list holds in both
        // rounds.
        EXPECT_EQ(importers.calls,
                  (std::vector<std::string>{"niff a.nif", "metrics", "xml C:\\music\\b.xml with job", "metrics"}));
        EXPECT_EQ(job.runs, 1);
        EXPECT_EQ(job.text, "Loading file\nC:\\music\\b.xml\nplease wait...");
        // Two layouts of every part after each successful import.
        EXPECT_EQ(score.GetLayoutGeneration(), generation + (succeed ? 4u : 0u));
    }
}

}  // namespace
