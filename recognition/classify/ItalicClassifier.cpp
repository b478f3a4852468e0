/*
 * Decides with one linear function over scaled features whether a glyph votes italic.
 */
#include "recognition/classify/ItalicClassifier.h"

namespace {

constexpr int32_t kLeftOutFeature = 146;

}  // namespace

int ClassifyItalic(const TItalicModel& model, const CVector& features) {
    std::array<double, kItalicInputCount> scaled;
    for (int32_t i = 0, feature = 0; i < kItalicInputCount; ++i, ++feature) {
        // From here on the feature runs one ahead of the input: input 145 reads feature 145, input
        // 146 reads 147 and the last, 181, reads 182.
        if (feature == kLeftOutFeature) ++feature;
        const double x = feature < features.GetSize() ? features.GetAt(feature) : 0.0;
        scaled[size_t(i)] = x * model.scale[size_t(i)] + model.offset[size_t(i)];
    }
    double d = 0.0;
    for (int32_t i = 0; i < kItalicInputCount; ++i) d += model.weights[size_t(i)] * scaled[size_t(i)];
    d -= model.constant;
    return d >= 0 ? 1 : 0;
}
