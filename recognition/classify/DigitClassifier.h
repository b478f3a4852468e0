#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "recognition/classify/FeatureExtractor.h"
#include "recognition/classify/Vector.h"

constexpr int32_t kDigitFeatureCount = 69;
constexpr int32_t kDigitCount = 10;

// A linear score per digit over features 0 to 68, scaled first, and the proportions (feature 0)
// seen for each digit.
struct TDigitModel {
    std::array<double, kDigitFeatureCount> scale = {};
    std::array<double, kDigitFeatureCount> offset = {};
    std::array<std::array<double, kDigitCount>, kDigitFeatureCount> weights = {};  // [feature][digit]
    std::array<double, kDigitCount> bias = {};
    std::array<int32_t, kDigitCount> minimum0 = {};  // feature 0 range per digit
    std::array<int32_t, kDigitCount> maximum0 = {};
};

// The answer for one glyph: the accepted digit's character and the runner-up's, or "*" and the
// best digit's character when the glyph is refused ("_" stands for no digit).
struct TDigitGuess {
    std::string label;
    std::string secondLabel;
    int32_t accepted = -1;
};

// Reads a glyph that can only be a digit. Lives for one glyph.
class CDigitClassifier {
public:
    explicit CDigitClassifier(const TDigitModel& model);

    // The best digit scoring above 0 (ties keep the lower), or -1; `score` gets its score (0 when
    // none) and `second` the runner-up (-1 when none).
    int32_t Score(const CVector& features, double& score, int32_t& second);
    // "0" .. "9"; "_" for any other value.
    static std::string GetLabel(int32_t digit);
    // The digit when feature 0 lies strictly between its minimum - 1 and maximum + 1, else -1; a
    // value that is no digit is returned unchanged.
    int32_t CheckAspect(int32_t digit, const CVector& features) const;
    // Reads the features of a computed extractor and classifies them; `raw` gets the best digit
    // before the proportions check.
    TDigitGuess Recognize(const CFeatureExtractor& extractor, int32_t* raw = nullptr);

private:
    const TDigitModel& m_model;
    CVector m_scaled;
    CVector m_features;
};
