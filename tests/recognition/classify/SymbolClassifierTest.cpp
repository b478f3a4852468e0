#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// The installed models are read once per process: this is the only test that reads them.
TEST(SymbolClassifierTest, MissingOrRefusedInstalledModelsLeaveTheTestsOff) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(testing::TempDir()) / "symbol-models";
    fs::create_directories(dir / "models");
    {
        std::ofstream out(dir / "models" / "grace-notes.model");
        out << "labels 012\nscale 1 2\n";
    }
    const char* saved = std::getenv("QUAVERTINE_DATA_DIR");
    const std::string savedValue = saved ? saved : "";
    setenv("QUAVERTINE_DATA_DIR", dir.c_str(), 1);

    CImage image(3, 41);
    qvtest::FillBox(image, 0, 0, 3, 41);
    CSymbolClassifier grace(ESymbolModel::GraceNotes);
    CSymbolClassifier jumps(ESymbolModel::JumpSigns);
    EXPECT_FALSE(grace.IsOn());
    EXPECT_FALSE(jumps.IsOn());
    EXPECT_EQ(grace.ClassifyImage(image), ' ');
    EXPECT_EQ(jumps.ClassifyRegion(image), '0');
    EXPECT_EQ(GetGlyphModelMessage(EGlyphModel::GraceNotes),
              (dir / "models" / "grace-notes.model").string() + ":2: expected 183 numbers after \"scale\", found 2");
    EXPECT_EQ(GetGlyphModelMessage(EGlyphModel::JumpSigns),
              "models/jump-signs.model:0: the file is not among the installed data");

    if (saved)
        setenv("QUAVERTINE_DATA_DIR", savedValue.c_str(), 1);
    else
        unsetenv("QUAVERTINE_DATA_DIR");
    fs::remove_all(dir);
}

TEST(SymbolClassifierTest, LoadingAFileNamesItWhenItCannotBeOpened) {
    std::string message;
    EXPECT_EQ(LoadSymbolModel("/nonexistent/grace-notes.model", message), nullptr);
    EXPECT_EQ(message, "/nonexistent/grace-notes.model:0: the file cannot be opened");
    EXPECT_EQ(LoadDigitModel("/nonexistent/digits.model", message), nullptr);
    EXPECT_EQ(message, "/nonexistent/digits.model:0: the file cannot be opened");
}

}  // namespace
