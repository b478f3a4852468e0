#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GlyphTestSupport.h"
#include "recognition/classify/GlyphModels.h"
#include "recognition/classify/SymbolClassifier.h"

namespace {

// Class j scores feature j (doubled, less 0.5) minus its bias.
TSymbolModel FirstFeatures(std::array<double, 3> bias) {
    TSymbolModel model;
    model.scale.fill(2.0);
    model.offset.fill(-0.5);
    for (int j = 0; j < 3; ++j) model.weights[size_t(j)][size_t(j)] = 1.0;
    model.weights[3] = {0.0, 0.0, 0.0};
    model.bias = bias;
    return model;
}

TEST(SymbolClassifierTest, ClassifyKeepsTheBestAndSecondAboveZero) {
    const struct {
        std::vector<double> scores;  // what the classes score before their bias
        std::array<double, 3> bias;
        int32_t best, second;
        double bestScore;
    } cases[] = {
        {{0.2, 0.5, 0.4}, {0, 0, 0}, 1, 2, 0.5},
        {{0, 0, 0}, {0, 0, 0}, -1, -1, 0},
        {{-0.3, 0, -1}, {0, 0, 0}, -1, -1, 0},
        {{0.5, 0.5, 0}, {0, 0, 0}, 0, 1, 0.5},        // equal best: the earlier wins
        {{0.3, 0.1, 0.2}, {0, 0, 0}, 0, 2, 0.3},
        {{0.1, 0.2, 0.3}, {0, 0, 0}, 2, 1, 0.3},      // the old best becomes the second
        {{0, 0, 0.7}, {0, 0, 0}, 2, -1, 0.7},
        {{0, 0, 0}, {-0.25, 0.5, -0.125}, 0, 2, 0.25},  // scores subtract the bias
        {{0.6, 0.6, 0}, {0, 0.7, 0}, 0, -1, 0.6},
    };
    for (const auto& c : cases) {
        const TSymbolModel model = FirstFeatures(c.bias);
        CSymbolClassifier classifier(&model);
        CVector features(kGlyphFeatureCount);
        for (size_t j = 0; j < c.scores.size(); ++j) features.SetAt(int32_t(j), (c.scores[j] + 0.5) / 2.0);
        features.SetAt(3, 1000.0);  // weighs nothing
        double best = -1.0;
        int32_t second = 7;
        EXPECT_EQ(classifier.Classify(features, best, second), c.best) << c.scores[0] << " " << c.scores[1];
        EXPECT_EQ(second, c.second) << c.scores[0] << " " << c.scores[1];
        EXPECT_DOUBLE_EQ(best, c.bestScore) << c.scores[0] << " " << c.scores[1];
    }
}

// Names a glyph by its proportions (feature 0 = 10 x height / width of the image less one pixel,
// at most 99): tall ones class 1, wide ones class 2, those near 50 neither.
TSymbolModel ByProportion(const char* labels) {
    TSymbolModel model;
    model.scale[0] = 0.01;
    model.offset[0] = -0.5;
    model.weights[0] = {0.0, 1.0, -1.0};
    model.bias = {0.0, 0.1, 0.1};
    for (int j = 0; j < 3; ++j) model.labels[size_t(j)] = labels[j];
    return model;
}

TEST(SymbolClassifierTest, ImagesAnswerTheWinningLabelOrTheRejectCharacter) {
    const TSymbolModel grace = ByProportion("012");
    const TSymbolModel jumps = ByProportion("CS0");
    const struct {
        int32_t width, height;
        char image, region;  // ClassifyImage with "012", ClassifyRegion with "CS0"
    } cases[] = {
        {3, 41, '1', 'S'},   // feature 0 is 99
        {41, 11, '2', '0'},  // 2
        {11, 51, ' ', '0'},  // 50: every score below 0
        {0, 0, ' ', '0'},    // no pixels
    };
    for (const auto& c : cases) {
        CImage image(c.width, c.height);
        qvtest::FillBox(image, 0, 0, c.width, c.height);
        CSymbolClassifier graceTest(&grace);
        EXPECT_EQ(graceTest.ClassifyImage(image), c.image) << c.width << " x " << c.height;
        CSymbolClassifier jumpTest(&jumps);
        EXPECT_EQ(jumpTest.ClassifyRegion(image), c.region) << c.width << " x " << c.height;
        CSymbolClassifier off(static_cast<const TSymbolModel*>(nullptr));
        EXPECT_FALSE(off.IsOn());
        EXPECT_EQ(off.ClassifyImage(image), ' ');
        EXPECT_EQ(off.ClassifyRegion(image), '0');
    }
}

TEST(SymbolClassifierTest, OneClassifierGivesTheSameAnswerForTheSameGlyph) {
    const TSymbolModel grace = ByProportion("012");
    CImage tall(3, 41), wide(41, 11);
    qvtest::FillBox(tall, 0, 0, 3, 41);
    qvtest::FillBox(wide, 0, 0, 41, 11);
    CSymbolClassifier classifier(&grace);
    EXPECT_EQ(classifier.ClassifyImage(tall), '1');
    EXPECT_EQ(classifier.ClassifyImage(wide), '2');
    EXPECT_EQ(classifier.ClassifyImage(tall), '1');
    EXPECT_EQ(classifier.ClassifyImage(tall), '1');
}

// The classifiers of the installed models, with a refused grace-note model and no jump-sign model
// in `dir`: what differs from the expected refusals, a line each.
std::string RefusalsOfInstalledModels(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    fs::create_directories(dir / "models");
    {
        std::ofstream out(dir / "models" / "grace-notes.model");
        out << "labels 012\nscale 1 2\n";
    }
    setenv("QUAVERTINE_DATA_DIR", dir.c_str(), 1);

    CImage image(3, 41);
    qvtest::FillBox(image, 0, 0, 3, 41);
    CSymbolClassifier grace(ESymbolModel::GraceNotes);
    CSymbolClassifier jumps(ESymbolModel::JumpSigns);
    std::string wrong;
    const auto expect = [&wrong](bool holds, const std::string& what) {
        if (!holds) wrong += what + "\n";
    };
    expect(!grace.IsOn(), "the grace-note classifier is on");
    expect(!jumps.IsOn(), "the jump-sign classifier is on");
    expect(grace.ClassifyImage(image) == ' ', "the grace-note classifier names a glyph");
    expect(jumps.ClassifyRegion(image) == '0', "the jump-sign classifier names a glyph");
    const std::string graceMessage = GetGlyphModelMessage(EGlyphModel::GraceNotes);
    expect(graceMessage == (dir / "models" / "grace-notes.model").string() +
                               ":2: expected 183 numbers after \"scale\", found 2",
           "grace notes: " + graceMessage);
    const std::string jumpMessage = GetGlyphModelMessage(EGlyphModel::JumpSigns);
    expect(jumpMessage == "models/jump-signs.model:0: the file is not among the installed data",
           "jump signs: " + jumpMessage);
    fs::remove_all(dir);
    return wrong;
}

// The installed models are read once per process, and the tests that recognize pages read them
// too: the refusals are checked in a new process of this program (a re-run, not a fork, which would
// inherit the models read so far), in a folder of its own.
TEST(SymbolClassifierTest, MissingOrRefusedInstalledModelsLeaveTheTestsOff) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string wrong = RefusalsOfInstalledModels(
                std::filesystem::path(testing::TempDir()) / ("symbol-models-" + std::to_string(getpid())));
            std::fputs(wrong.c_str(), stderr);
            std::exit(wrong.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(SymbolClassifierTest, LoadingAFileNamesItWhenItCannotBeOpened) {
    std::string message;
    EXPECT_EQ(LoadSymbolModel("/nonexistent/grace-notes.model", message), nullptr);
    EXPECT_EQ(message, "/nonexistent/grace-notes.model:0: the file cannot be opened");
    EXPECT_EQ(LoadDigitModel("/nonexistent/digits.model", message), nullptr);
    EXPECT_EQ(message, "/nonexistent/digits.model:0: the file cannot be opened");
}

}  // namespace
