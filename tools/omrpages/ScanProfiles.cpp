// The scan profiles: a drawn page spoilt as a scanner would.
#include "tools/omrpages/ScanProfiles.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace omrpages {
namespace {

// A separable Gaussian blur of the ink (0 or 1) into coverage values.
std::vector<float> Blur(const std::vector<uint8_t>& ink, int width, int height, double sigma) {
    std::vector<float> a(ink.begin(), ink.end());
    if (sigma <= 0) return a;
    const int r = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<float> kernel(size_t(2 * r + 1));
    float sum = 0;
    for (int k = -r; k <= r; ++k) sum += kernel[size_t(k + r)] = float(std::exp(-k * k / (2 * sigma * sigma)));
    for (float& k : kernel) k /= sum;
    std::vector<float> b(a.size(), 0.f);
    for (int y = 0; y < height; ++y) {
        const float* row = &a[size_t(y) * width];
        float* out = &b[size_t(y) * width];
        for (int x = 0; x < width; ++x) {
            float v = 0;
            for (int k = -r; k <= r; ++k) v += kernel[size_t(k + r)] * row[std::clamp(x + k, 0, width - 1)];
            out[x] = v;
        }
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float v = 0;
            for (int k = -r; k <= r; ++k) v += kernel[size_t(k + r)] * b[size_t(std::clamp(y + k, 0, height - 1)) * width + x];
            a[size_t(y) * width + x] = v;
        }
    return a;
}

}  // namespace

const std::vector<TProfile>& Profiles() {
    static const std::vector<TProfile> profiles = {
        {"clean", 0, 0, 0, 0.5, false, 0},
        {"office", 0.3, 0, 0.7, 0.5, false, 0.001},
        {"poor", 1.0, 1.0, 1.2, 0.35, true, 0.003},
        {"thin", 0.3, 0, 0, 0.65, false, 0.001},
    };
    return profiles;
}

bool ProfileOf(const std::string& name, TProfile& profile) {
    for (const TProfile& p : Profiles())
        if (p.name == name) {
            profile = p;
            return true;
        }
    return false;
}

void SpoilPage(TGeneratedPage& page, const TProfile& profile, unsigned seed) {
    const int w = page.width, h = page.height;
    if (w <= 0 || h <= 0) return;
    std::mt19937 random(seed * 2654435761u + 11u);
    if (profile.curvature != 0) {
        std::vector<uint8_t> bowed(page.ink.size(), 0);
        const double edge = profile.curvature * 6.0 * page.dpi / 300.0;
        for (int x = 0; x < w; ++x) {
            const double u = 2.0 * x / w - 1.0;
            const int dy = int(std::lround(edge * u * u));
            for (int y = 0; y < h; ++y) {
                const int sy = y - dy;
                if (sy >= 0 && sy < h) bowed[size_t(y) * w + x] = page.ink[size_t(sy) * w + x];
            }
        }
        page.ink.swap(bowed);
    }
    if (profile.sigma > 0 || profile.threshold != 0.5 || profile.edgeNoise) {
        // Without a blur the threshold still thins or thickens: coverage over a 3 × 3 box.
        const std::vector<float> cover = profile.sigma > 0 ? Blur(page.ink, w, h, profile.sigma) : Blur(page.ink, w, h, 0.6);
        std::uniform_real_distribution<float> unit(0.f, 1.f);
        for (size_t i = 0; i < cover.size(); ++i) {
            bool ink = cover[i] >= float(profile.threshold) - 1e-4f;
            if (profile.edgeNoise && std::fabs(cover[i] - float(profile.threshold)) < 0.2f && unit(random) < 0.25f)
                ink = !ink;
            page.ink[i] = ink ? 1 : 0;
        }
    }
    if (profile.specks > 0) {
        // Flips spaced geometrically: the same as a coin per pixel, quicker.
        std::geometric_distribution<size_t> gap(profile.specks);
        for (size_t i = gap(random); i < page.ink.size(); i += 1 + gap(random)) page.ink[i] ^= 1;
    }
}

}  // namespace omrpages
