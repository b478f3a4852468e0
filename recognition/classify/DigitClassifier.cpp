/*
 * Turns one glyph's measurements into a digit guess. Recognize pulls the features from the
 * extractor into m_features, Score scales the first 69 of them into m_scaled and picks the best
 * linear score, and CheckAspect may then refuse the winner by its proportions. Both vectors are
 * overwritten by each call, so one object must not serve two threads at once.
 */
#include "recognition/classify/DigitClassifier.h"

#include "recognition/classify/LinearScores.h"

CDigitClassifier::CDigitClassifier(const TDigitModel& model)
    : m_model(model), m_scaled(kDigitFeatureCount), m_features(kGlyphFeatureCount) {}

int32_t CDigitClassifier::Score(const CVector& features, double& score, int32_t& second) {
    for (int32_t j = 0; j < kDigitFeatureCount; ++j) {
        const double x = j < features.GetSize() ? features.GetAt(j) : 0.0;
        m_scaled.SetAt(j, x * m_model.scale[size_t(j)] + m_model.offset[size_t(j)]);
    }
    return BestLinearClass(m_scaled, m_model, kDigitFeatureCount, kDigitCount, score, second);
}

std::string CDigitClassifier::GetLabel(int32_t digit) {
    return digit >= 0 && digit < kDigitCount ? std::string(1, char('0' + digit)) : std::string("_");
}

int32_t CDigitClassifier::CheckAspect(int32_t digit, const CVector& features) const {
    if (digit < 0 || digit >= kDigitCount || features.GetSize() < 1) return digit;
    const double x = features.GetAt(0);
    // The extractor writes feature 0 as a whole number, so the open interval accepts exactly the
    // stored range: for 12 to 20, both 12 and 20 pass while 11 and 21 give -1.
    const double lo = double(m_model.minimum0[size_t(digit)]) - 1, hi = double(m_model.maximum0[size_t(digit)]) + 1;
    return x > lo && x < hi ? digit : -1;
}

TDigitGuess CDigitClassifier::Recognize(const CFeatureExtractor& extractor, int32_t* raw) {
    int32_t width = 0, height = 0;
    extractor.GetFeatures(kGlyphFeatureCount, m_features, width, height);
    double score = 0.0;
    int32_t second = -1;
    const int32_t best = Score(m_features, score, second);
    if (raw) *raw = best;
    TDigitGuess guess;
    guess.accepted = CheckAspect(best, m_features);
    if (guess.accepted >= 0) {
        guess.label = GetLabel(guess.accepted);
        guess.secondLabel = GetLabel(second);
    } else {
        // Also reached when no digit scored above 0; best is then -1 and secondLabel becomes "_".
        guess.label = "*";
        guess.secondLabel = GetLabel(best);
    }
    return guess;
}
