/*
 * Classifies a small glyph image with three linear scores. ClassifyGlyph measures the image into
 * m_features, and Classify scales those features into m_normalized and lets BestLinearClass
 * choose. The two public entry points differ only in the character they return for a rejected
 * glyph.
 */
#include "recognition/classify/SymbolClassifier.h"

#include "recognition/classify/GlyphModels.h"
#include "recognition/classify/Image.h"
#include "recognition/classify/LinearScores.h"

CSymbolClassifier::CSymbolClassifier(ESymbolModel model) : CSymbolClassifier(GetSymbolModel(model)) {}

CSymbolClassifier::CSymbolClassifier(const TSymbolModel* model)
    : m_model(model), m_features(kGlyphFeatureCount), m_normalized(kGlyphFeatureCount) {
    // The extractor takes its pixels from this object, which is why Measure sets the image and the
    // stretching before it calls Compute.
    m_extractor.SetPicture(this);
}

char CSymbolClassifier::ClassifyImage(const CImage& image) { return ClassifyGlyph(image, ' '); }

char CSymbolClassifier::ClassifyRegion(const CImage& image) { return ClassifyGlyph(image, '0'); }

char CSymbolClassifier::ClassifyGlyph(const CImage& image, char reject) {
    if (!m_model || image.GetWidth() < 1 || image.GetHeight() < 1) return reject;
    Measure(image);
    const int32_t winner = Classify(m_features, m_bestScore, m_secondClass);
    return winner < 0 ? reject : m_model->labels[size_t(winner)];
}

const CVector& CSymbolClassifier::Measure(const CImage& image) {
    SetImage(&image, 0);
    SetNormalized(true);
    m_extractor.Compute(1);
    int32_t width = 0, height = 0;
    m_extractor.GetFeatures(kGlyphFeatureCount, m_features, width, height);
    return m_features;
}

int32_t CSymbolClassifier::Classify(const CVector& features, double& best, int32_t& second) {
    // Both outputs are set before the model is tested, so a caller gets defined values even when
    // the classifier is off.
    second = -1;
    best = 0.0;
    if (!m_model) return -1;
    for (int32_t i = 0; i < kGlyphFeatureCount; ++i) {
        const double x = i < features.GetSize() ? features.GetAt(i) : 0.0;
        m_normalized.SetAt(i, x * m_model->scale[size_t(i)] + m_model->offset[size_t(i)]);
    }
    return BestLinearClass(m_normalized, *m_model, kGlyphFeatureCount, kSymbolClassCount, best, second);
}
