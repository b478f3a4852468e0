/*
 * Rounds a double to an integer by its hundredths digit and then its tenths digit, clamping
 * extremes.
 */
#include "recognition/classify/RoundDecimal.h"

#include <cmath>

int32_t RoundDecimal(double value) {
    if (!std::isfinite(value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    // For 2.56, 256 becomes 266, then 26.6 becomes 36.6, giving 3.
    double a = value * 100.0;
    if (std::fmod(std::trunc(a), 10.0) > 5.0) a += 10.0;
    double b = a / 10.0;
    if (std::fmod(std::trunc(b), 10.0) > 5.0) b += 10.0;
    const double result = std::trunc(b / 10.0);
    return result >= 2147483647.0 ? INT32_MAX : int32_t(result);
}
