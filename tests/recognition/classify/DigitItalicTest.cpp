/*
 * Checks two linear classifiers that work on a glyph's feature vector, one naming a digit and one
 * deciding whether the glyph is italic. The models are filled by hand with so few weights that a
 * score can be worked out on paper. The digit stages are tested apart, as scores, range check on
 * feature 0 and labels, and then together in Recognize, on features computed from an image. The
 * last test shares one model between eight threads and compares their answers with a
 * single-threaded run.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "recognition/classify/DigitClassifier.h"
#include "recognition/classify/Image.h"
#include "recognition/classify/ItalicClassifier.h"
#include "recognition/classify/NormalizedPicture.h"

namespace {

// Digit d scores feature d minus its bias.
TDigitModel IdentityDigits() {
    // Weights are indexed by input first and digit second, which the diagonal hides here but
    // weights[20][6] shows further down. Members not set here keep the model's defaults.
    TDigitModel model;
    model.scale.fill(1.0);
    for (int d = 0; d < kDigitCount; ++d) model.weights[size_t(d)][size_t(d)] = 1.0;
    model.maximum0.fill(99);
    return model;
}

TEST(DigitClassifierTest, ScoreKeepsTheBestAndSecondAboveZero) {
    const TDigitModel model = IdentityDigits();
    // A score counts only above 0, so zeros and negatives leave both digits at -1. With 1, 3 and 3
    // on digits 1, 3 and 8, the tie leaves 3 best while 8 takes the second place from 1.
    const struct {
        std::vector<double> x;  // features 0 .. 9
        int32_t best, second;
        double score;
    } cases[] = {
        {{}, -1, -1, 0},
        {{-1, -2, 0, 0, 0, 0, 0, 0, 0, -5}, -1, -1, 0},
        {{0, 0, 0.5, 0, 0, 0, 0, 2, 0, 0}, 7, 2, 2},
        {{0, 0, 0, 3, 0, 0, 0, 0, 3, 0}, 3, 8, 3},         // a tie keeps the lower digit best
        {{0, 1, 0, 3, 0, 0, 0, 0, 3, 0}, 3, 8, 3},
        {{0, 1, 0, 3, 0, 0, 0, 0, 0, 0}, 3, 1, 3},
        {{0, 2, 5, 0, 0, 0, 0, 0, 0, 4}, 2, 9, 5},         // a later second replaces an earlier one
        {{0.1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, -1, 0.1},
    };
    for (const auto& c : cases) {
        CDigitClassifier classifier(model);
        CVector features(kGlyphFeatureCount);
        for (size_t i = 0; i < c.x.size(); ++i) features.SetAt(int32_t(i), c.x[i]);
        // No case expects -7, so an output that Score fails to write shows up.
        double score = -7;
        int32_t second = -7;
        EXPECT_EQ(classifier.Score(features, score, second), c.best);
        EXPECT_EQ(second, c.second);
        EXPECT_DOUBLE_EQ(score, c.score);
    }
}

TEST(DigitClassifierTest, ScalesOffsetsAndBiasesEnterTheScores) {
    TDigitModel model = IdentityDigits();
    model.scale[4] = -2.0;
    model.offset[4] = 1.0;
    model.bias[4] = -0.5;  // digit 4 scores -2 x + 1.5
    model.weights[20][6] = 0.25;  // feature 20 counts for digit 6
    CDigitClassifier classifier(model);
    CVector features(kGlyphFeatureCount);
    features.SetAt(4, 0.5);
    features.SetAt(20, 4.0);
    double score = 0;
    int32_t second = 0;
    // Digit 4 gets -2 * 0.5 + 1 + 0.5 = 0.5, as the bias is subtracted. Digit 6 gets 0.25 * 4 = 1
    // and wins through a feature beyond the first ten.
    EXPECT_EQ(classifier.Score(features, score, second), 6);
    EXPECT_EQ(second, 4);
    EXPECT_DOUBLE_EQ(score, 1.0);
}

TEST(DigitClassifierTest, ProportionsOutsideTheDigitsRangeRefuseIt) {
    TDigitModel model = IdentityDigits();
    model.minimum0[3] = 10;
    model.maximum0[3] = 20;
    CDigitClassifier classifier(model);
    // 9.5 passes a minimum of 10 while 9 does not, as happens when the feature is rounded first.
    // The numbers -1, 10 and 200 have no range and come back unchanged, so they must not be used
    // to index the range tables.
    const struct {
        int32_t digit;
        double feature0;
        int32_t answer;
    } cases[] = {{3, 9, -1},  {3, 9.5, 3}, {3, 10, 3},  {3, 20, 3}, {3, 21, -1},
                 {3, 30, -1}, {-1, 15, -1}, {10, 15, 10}, {200, 15, 200}};
    for (const auto& c : cases) {
        CVector features(kGlyphFeatureCount);
        features.SetAt(0, c.feature0);
        EXPECT_EQ(classifier.CheckAspect(c.digit, features), c.answer) << c.digit << " at " << c.feature0;
    }
}

TEST(DigitClassifierTest, LabelsAreTheDigitCharacters) {
    const struct {
        int32_t digit;
        const char* label;
    } cases[] = {{-1, "_"}, {0, "0"}, {5, "5"}, {9, "9"}, {10, "_"}, {-200, "_"}};
    // Numbers on either side of 0 to 9 share one label, so the -1 for no digit can be passed in
    // without a check.
    for (const auto& c : cases) EXPECT_EQ(CDigitClassifier::GetLabel(c.digit), c.label);
}

TEST(DigitClassifierTest, RecognizeGivesTheGuessOfAComputedGlyph) {
    // A solid 10 x 20 box: raw region 9 x 19, feature 0 = 21; its grid's zone run means feed the
    // digit scores through feature 5 onwards.
    CImage image(10, 20);
    image.Fill(1);
    CNormalizedPictureInterface picture;
    // The extractor is given the picture and the picture the image, both by pointer, so they are
    // declared before it and outlive it. Compute has to run before Recognize reads the features.
    picture.SetRegion(&image, {0, 0, 10, 20}, 0, 0);
    CFeatureExtractor extractor;
    extractor.SetPicture(&picture);
    extractor.Compute(0);

    // Biases of -2 and -1 give digits 7 and 2 the scores 2 and 1, while the rest stay at -1.
    // Feature 0 is 21, which the range 21 to 21 still accepts and 22 to 30 refuses. A refused
    // winner moves to the second label, and raw still names it.
    const struct {
        const char* name;
        double bias7, bias2;
        int32_t min7, max7;
        TDigitGuess guess;
        int32_t raw;
    } cases[] = {
        {"no digit above 0", 1, 1, 0, 99, {"*", "_", -1}, -1},
        {"seven accepted", -2, 1, 20, 22, {"7", "_", 7}, 7},
        {"seven accepted, two second", -2, -1, 21, 21, {"7", "2", 7}, 7},
        {"seven refused by its range", -2, -1, 22, 30, {"*", "7", -1}, 7},
    };
    for (const auto& c : cases) {
        TDigitModel model;  // all weights 0: each score is minus its bias
        model.bias.fill(1.0);
        model.bias[7] = c.bias7;
        model.bias[2] = c.bias2;
        model.minimum0[7] = c.min7;
        model.maximum0[7] = c.max7;
        model.maximum0[2] = 99;
        CDigitClassifier classifier(model);
        int32_t raw = -9;
        const TDigitGuess guess = classifier.Recognize(extractor, &raw);
        EXPECT_EQ(guess.label, c.guess.label) << c.name;
        EXPECT_EQ(guess.secondLabel, c.guess.secondLabel) << c.name;
        EXPECT_EQ(guess.accepted, c.guess.accepted) << c.name;
        EXPECT_EQ(raw, c.raw) << c.name;
    }
}

TEST(ClassifyItalicTest, DecidesBySignWithAZeroDecisionItalic) {
    TItalicModel model;
    model.scale.fill(1.0);
    model.weights[0] = 1.0;
    model.weights[146] = -1.0;  // the input after the left-out feature 146 is feature 147
    // The decision is f0 - f147 - constant: 5 - 2 - 3 = 0 is italic, 5 - 2 - 3.5 = -0.5 is not.
    // Values of 100 or -9 in feature 146 change nothing.
    const struct {
        double f0, f146, f147, constant;
        int italic;
    } cases[] = {{0, 0, 0, 0, 1},  {2, 0, 2, 0, 1},   {2, 0, 3, 0, 0}, {2, 100, 2, 0, 1},
                 {5, 0, 2, 3, 1},  {5, 0, 2, 3.5, 0}, {0, -9, 0, 0, 1}};
    for (const auto& c : cases) {
        model.constant = c.constant;
        CVector features(kGlyphFeatureCount);
        features.SetAt(0, c.f0);
        features.SetAt(146, c.f146);
        features.SetAt(147, c.f147);
        EXPECT_EQ(ClassifyItalic(model, features), c.italic) << c.f0 << " " << c.f146 << " " << c.f147;
    }
}

TEST(ClassifyItalicTest, EightThreadsGiveTheSingleThreadAnswers) {
    TItalicModel model;
    for (int i = 0; i < kItalicInputCount; ++i) {
        model.scale[size_t(i)] = 0.01 * (i % 7 + 1);
        model.offset[size_t(i)] = model.scale[size_t(i)];
        model.weights[size_t(i)] = (i % 3) - 1.0;
    }
    model.constant = 0.5;
    std::vector<CVector> glyphs;
    for (int g = 0; g < 400; ++g) {
        CVector features(kGlyphFeatureCount);
        for (int i = 0; i < kGlyphFeatureCount; ++i) features.SetAt(i, (g * 31 + i * 17) % 64);
        glyphs.push_back(features);
    }
    std::vector<int> expected;
    for (const CVector& f : glyphs) expected.push_back(ClassifyItalic(model, f));
    // Both answers have to occur among the glyphs, or results mixed up between threads would go
    // unseen.
    ASSERT_NE(std::count(expected.begin(), expected.end(), 1), 0);
    ASSERT_NE(std::count(expected.begin(), expected.end(), 0), 0);
    // Sized before the threads start, so the outer vector does not move and each thread appends to
    // its own inner vector without a lock.
    std::vector<std::vector<int>> answers(8);
    std::vector<std::thread> threads;
    // The thread number is captured by value because the loop goes on changing it while earlier
    // threads run.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
                for (const CVector& f : glyphs) answers[size_t(t)].push_back(ClassifyItalic(model, f));
        });
    // Joining comes before the comparison because a failing ASSERT returns from the test, and
    // destroying a thread that is still joinable ends the program.
    for (std::thread& thread : threads) thread.join();
    // A thread makes 20 rounds over 400 glyphs, 8000 answers in all, and i % 400 leads back to the
    // glyph.
    for (int t = 0; t < 8; ++t)
        for (size_t i = 0; i < answers[size_t(t)].size(); ++i)
            ASSERT_EQ(answers[size_t(t)][i], expected[i % glyphs.size()]) << "thread " << t;
}

}  // namespace
