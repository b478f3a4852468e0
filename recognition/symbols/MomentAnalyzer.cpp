/*
 * Measures the shape of the black pixels in a rectangle by walking the column runs instead of
 * testing single pixels. Compute has to run first: it stores the rectangle, the radius and the
 * count, which the pixel walk and GetMoment read back. It then takes the raw moments in one pass
 * and derives the central moments from them by algebra. The root functions combine only those
 * central moments, so they read no pixels.
 */
#include "recognition/symbols/MomentAnalyzer.h"

#include <algorithm>
#include <cmath>

#include "recognition/rle/RleImage.h"

namespace {
double IntPower(double v, int p) {
    double r = 1;
    for (int i = 0; i < p; ++i) r *= v;
    return r;
}
}  // namespace

template <typename F>
void CMomentAnalyzer::ForEachBlack(F&& f) const {
    if (m_image == nullptr) return;
    const int32_t left = m_rect[0], top = m_rect[1], right = m_rect[2], bottom = m_rect[3];
    const int32_t w = right - left, h = bottom - top;
    // A rectangle without extent has radius 0; dividing by 1 instead keeps the offsets finite.
    const double r = m_radius > 0 ? m_radius : 1;
    const int32_t height = m_image->Geometry().height;
    for (int32_t x = std::max(left, 0); x < std::min<int32_t>(right, m_image->Geometry().width); ++x) {
        int32_t y = std::max(top, 0);
        const int32_t end = std::min(bottom, height);
        while (y < end) {
            int16_t s = int16_t(y), e = 0;
            const int white = m_image->GetColumnRunAt(x, s, e);
            // A run that does not reach past y would keep the loop on the same row for good.
            if (e <= y) break;
            // A run may go on below the rectangle, so it is clipped to end. The centre uses
            // integer halves: a width of 5 gives offsets -2 to 2, a width of 4 gives -2 to 1.
            if (white == 0)
                for (int32_t row = y; row < std::min<int32_t>(e, end); ++row)
                    f((x - left - w / 2) / r, (row - top - h / 2) / r);
            y = e;
        }
    }
}

double CMomentAnalyzer::GetMoment(int p, int q) const {
    const int32_t w = m_rect[2] - m_rect[0], h = m_rect[3] - m_rect[1];
    if (m_count == 0 || w <= 1 || h <= 1) return 0;
    double sum = 0;
    ForEachBlack([&](double dx, double dy) { sum += IntPower(dx, p) * IntPower(dy, q); });
    return sum / m_count;
}

void CMomentAnalyzer::Compute(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    m_rect[0] = left, m_rect[1] = top, m_rect[2] = right, m_rect[3] = bottom;
    const double w = right - left, h = bottom - top;
    m_radius = std::sqrt(w * w + h * h) / 2;
    m_count = 0;
    // Counted in a pass of its own, so that Count holds even when the rectangle is too thin for
    // moments.
    ForEachBlack([&](double, double) { ++m_count; });
    m_meanX = m_meanY = 0;
    m_m11 = m_m20 = m_m02 = m_m03 = m_m30 = m_m12 = m_m21 = 0;
    m_mu11 = m_mu20 = m_mu02 = m_mu21 = m_mu12 = m_mu30 = m_mu03 = 0;
    if (m_count == 0 || w <= 1 || h <= 1) return;
    // One pass for every raw moment.
    double s10 = 0, s01 = 0;
    ForEachBlack([&](double dx, double dy) {
        s10 += dx, s01 += dy;
        m_m11 += dx * dy, m_m20 += dx * dx, m_m02 += dy * dy;
        m_m03 += dy * dy * dy, m_m30 += dx * dx * dx;
        m_m12 += dx * dy * dy, m_m21 += dx * dx * dy;
    });
    const double n = m_count;
    m_meanX = s10 / n, m_meanY = s01 / n;
    for (double* m : {&m_m11, &m_m20, &m_m02, &m_m03, &m_m30, &m_m12, &m_m21}) *m /= n;
    const double x = m_meanX, y = m_meanY;
    // Central moments follow from the raw ones without another pass over the pixels. Offsets 0 and
    // 1 give a mean of 0.5 and a raw second moment of 0.5, so 0.5 - 0.25 = 0.25.
    m_mu20 = m_m20 - x * x;
    m_mu02 = m_m02 - y * y;
    m_mu11 = m_m11 - x * y;
    m_mu30 = m_m30 - 3 * x * m_m20 + 2 * x * x * x;
    m_mu03 = m_m03 - 3 * y * m_m02 + 2 * y * y * y;
    m_mu21 = m_m21 - y * m_m20 - 2 * x * m_m11 + 2 * x * x * y;
    m_mu12 = m_m12 - x * m_m02 - 2 * y * m_m11 + 2 * x * y * y;
}

double CMomentAnalyzer::GetRootPhi2() const {
    const double a = m_mu20 - m_mu02;
    return std::sqrt(a * a + 4 * m_mu11 * m_mu11);
}

double CMomentAnalyzer::GetRootPhi3() const {
    const double a = m_mu30 - 3 * m_mu12, b = 3 * m_mu21 - m_mu03;
    return std::sqrt(a * a + b * b);
}

double CMomentAnalyzer::GetRootPhi4() const {
    const double a = m_mu30 + m_mu12, b = m_mu21 + m_mu03;
    return std::sqrt(a * a + b * b);
}

double CMomentAnalyzer::GetRootPhi5() const {
    const double a = m_mu30 + m_mu12, b = m_mu21 + m_mu03;
    const double v = (m_mu30 - 3 * m_mu12) * a * (a * a - 3 * b * b) + (3 * m_mu21 - m_mu03) * b * (3 * a * a - b * b);
    // The sum can be negative, and the root of a negative number is NaN, so the magnitude is
    // taken.
    return std::sqrt(std::fabs(v));
}

double CMomentAnalyzer::GetRootPhi6() const {
    const double a = m_mu30 + m_mu12, b = m_mu21 + m_mu03;
    const double v = (m_mu20 - m_mu02) * (a * a - b * b) + 4 * m_mu11 * a * b;
    return std::sqrt(std::fabs(v));
}
