#pragma once

#include <cstddef>
#include <cstdint>

#include "recognition/classify/Vector.h"

// One-vs-rest linear scores x·w_c − b_c of a model with weights[feature][class] and bias[class]:
// answers the class of the highest score above 0 (-1 when none is), with that score in best (0 when
// none) and the class of the next highest score above 0 in second (-1 when none).
template <typename TModel>
int32_t BestLinearClass(const CVector& x, const TModel& model, int32_t features, int32_t classes, double& best,
                        int32_t& second) {
    int32_t bestClass = -1;
    double secondScore = 0.0;
    best = 0.0;
    second = -1;
    for (int32_t c = 0; c < classes; ++c) {
        double score = 0.0;
        for (int32_t i = 0; i < features; ++i) score += x.GetAt(i) * model.weights[size_t(i)][size_t(c)];
        score -= model.bias[size_t(c)];
        if (score > best) {
            second = bestClass;
            secondScore = best;
            bestClass = c;
            best = score;
        } else if (score > secondScore) {
            second = c;
            secondScore = score;
        }
    }
    return bestClass;
}
