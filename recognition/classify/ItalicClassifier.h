#pragma once

#include <array>
#include <cstdint>

#include "recognition/classify/Vector.h"

// Inputs: every glyph feature but 146 (the fourth right-profile value), in order.
constexpr int32_t kItalicInputCount = 182;

struct TItalicModel {
    std::array<double, kItalicInputCount> scale = {};
    std::array<double, kItalicInputCount> offset = {};
    std::array<double, kItalicInputCount> weights = {};
    double constant = 0.0;
};

// 1 when the glyph votes italic (decision value >= 0), else 0. Keeps no state: callers on any
// number of threads may share the model.
int ClassifyItalic(const TItalicModel& model, const CVector& features);
