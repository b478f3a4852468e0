#pragma once

#include <array>
#include <cstdint>

#include "recognition/classify/FeatureExtractor.h"
#include "recognition/classify/PictureOld.h"
#include "recognition/classify/Vector.h"

class CImage;

constexpr int32_t kSymbolClassCount = 3;

// Three linear class scores over the 183 glyph features, each feature scaled first:
// score j = -bias j + sum over i of (x i * scale i + offset i) * weight (i, j).
struct TSymbolModel {
    std::array<double, kGlyphFeatureCount> scale = {};
    std::array<double, kGlyphFeatureCount> offset = {};
    std::array<std::array<double, kSymbolClassCount>, kGlyphFeatureCount> weights = {};  // [feature][class]
    std::array<double, kSymbolClassCount> bias = {};
    std::array<char, kSymbolClassCount> labels = {'0', '1', '2'};
};

// The two models of the music-symbol tests: grace notes ("012": no grace note, the two grace-note
// classes) and jump signs ("CS0": coda, segno, neither).
enum class ESymbolModel { GraceNotes, JumpSigns };

// Names a small glyph image (ink is a set bit) by one of three classes. The whole image is
// stretched onto the 64 x 64 grid and measured by the classifier's own extractor. Lives for one
// test; the model is shared read-only. Without a model the classifier is off and rejects every
// glyph.
class CSymbolClassifier : public CNormalizedPictureInterfaceOld {
public:
    // The loaded model of that test (see GlyphModels.h); off when it could not be read.
    explicit CSymbolClassifier(ESymbolModel model);
    explicit CSymbolClassifier(const TSymbolModel* model);

    // The label of the winning class, or ' ' when no class wins (grace-note test).
    char ClassifyImage(const CImage& image);
    // The label of the winning class, or '0' when no class wins (jump-sign search).
    char ClassifyRegion(const CImage& image);

    // The class 0..2 with the highest score above 0, or -1; `best` gets its score (0 when none) and
    // `second` the runner-up above 0 (-1 when none). Equal scores keep the earlier class.
    int32_t Classify(const CVector& features, double& best, int32_t& second);

    // The 183 features of an image (at least one pixel) as the classification measures them.
    const CVector& Measure(const CImage& image);

    bool IsOn() const { return m_model != nullptr; }

private:
    char ClassifyGlyph(const CImage& image, char reject);

    const TSymbolModel* m_model = nullptr;
    CFeatureExtractor m_extractor;
    CVector m_features;
    CVector m_normalized;
    double m_bestScore = 0.0;
    int32_t m_secondClass = -1;
};
