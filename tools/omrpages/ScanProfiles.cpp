// The scan profiles: a drawn page spoilt as a scanner would.
#include "tools/omrpages/ScanProfiles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace omrpages {
namespace {

// A separable Gaussian blur of coverage values.
std::vector<float> Blur(std::vector<float> a, int width, int height, double sigma) {
    // Returning early for a zero sigma also keeps the kernel formula below from dividing by zero.
    if (sigma <= 0) return a;
    // The kernel reaches three sigmas to either side: sigma 0.7 gives r = 3 and seven weights.
    const int r = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<float> kernel(size_t(2 * r + 1));
    float sum = 0;
    for (int k = -r; k <= r; ++k) sum += kernel[size_t(k + r)] = float(std::exp(-k * k / (2 * sigma * sigma)));
    // Weights that sum to 1 keep solid ink at coverage 1, so thresholds mean the same at different
    // sigmas.
    for (float& k : kernel) k /= sum;
    std::vector<float> b(a.size(), 0.f);
    for (int y = 0; y < height; ++y) {
        const float* row = &a[size_t(y) * width];
        float* out = &b[size_t(y) * width];
        for (int x = 0; x < width; ++x) {
            float v = 0;
            // Clamping repeats the border pixel outwards, so ink touching the page's edge does not
            // fade there.
            for (int k = -r; k <= r; ++k) v += kernel[size_t(k + r)] * row[std::clamp(x + k, 0, width - 1)];
            out[x] = v;
        }
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float v = 0;
            // The column pass reads `b` and writes `a`, so it never mixes in values it has already
            // blurred.
            for (int k = -r; k <= r; ++k) v += kernel[size_t(k + r)] * b[size_t(std::clamp(y + k, 0, height - 1)) * width + x];
            a[size_t(y) * width + x] = v;
        }
    return a;
}

std::vector<float> Blur(const std::vector<uint8_t>& ink, int width, int height, double sigma) {
    return Blur(std::vector<float>(ink.begin(), ink.end()), width, height, sigma);
}

// The projective map that takes the four corners `from` to the four corners `to`, as the nine
// coefficients of (x, y) -> ((h0 x + h1 y + h2) / w, (h3 x + h4 y + h5) / w), w = h6 x + h7 y + 1.
std::array<double, 9> Homography(const std::array<std::pair<double, double>, 4>& from,
                                 const std::array<std::pair<double, double>, 4>& to) {
    // Multiplying out w makes each corner pair two linear equations in h0 to h7, with column 8 as
    // the right-hand side.
    double m[8][9] = {};
    for (int i = 0; i < 4; ++i) {
        const auto [x, y] = from[size_t(i)];
        const auto [u, v] = to[size_t(i)];
        const double rows[2][9] = {{x, y, 1, 0, 0, 0, -u * x, -u * y, u}, {0, 0, 0, x, y, 1, -v * x, -v * y, v}};
        for (int r = 0; r < 2; ++r) std::copy(rows[r], rows[r] + 9, m[2 * i + r]);
    }
    for (int c = 0; c < 8; ++c) {
        // Taking the largest entry as pivot matters here: a corner at x = 0 puts a zero on the
        // first diagonal place.
        int pivot = c;
        for (int r = c + 1; r < 8; ++r)
            if (std::fabs(m[r][c]) > std::fabs(m[pivot][c])) pivot = r;
        std::swap(m[c], m[pivot]);
        for (int r = 0; r < 8; ++r) {
            // A column without a usable pivot is passed over, and its coefficient is set to 0
            // below.
            if (r == c || m[c][c] == 0) continue;
            const double f = m[r][c] / m[c][c];
            for (int k = c; k < 9; ++k) m[r][k] -= f * m[c][k];
        }
    }
    std::array<double, 9> h{};
    // Elimination ran above and below the diagonal, so each unknown is one division with no back
    // substitution.
    for (int i = 0; i < 8; ++i) h[size_t(i)] = m[i][i] != 0 ? m[i][8] / m[i][i] : 0;
    h[8] = 1;
    return h;
}

// A phone photo of the drawn page (see TProfile).
void Photograph(TGeneratedPage& page, const TProfile& profile, std::mt19937& random) {
    const int w = page.width, h = page.height;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // The page as the camera sees it: each photo pixel looks back through the perspective.
    const double inset = profile.keystone * w / 2, tilt = (unit(random) < 0.5 ? -1 : 1) * 0.004 * h;
    // With keystone 0.03 and a width of 1000, inset is 15 and the top edge 970 wide. A positive
    // tilt lowers the left corner, a negative one the right. The corner order must match `drawn`.
    const std::array<std::pair<double, double>, 4> corners = {
        {{inset, std::max(0.0, tilt)}, {w - inset, std::max(0.0, -tilt)}, {double(w), double(h)}, {0.0, double(h)}}};
    const std::array<std::pair<double, double>, 4> drawn = {{{0.0, 0.0}, {double(w), 0.0}, {double(w), double(h)}, {0.0, double(h)}}};
    // The map runs from photo to drawn page, so each photo pixel finds a source and the warp
    // leaves no holes.
    const std::array<double, 9> back = Homography(corners, drawn);
    std::vector<float> cover(size_t(w) * h, 0.f);
    const auto inkAt = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < w && y < h && page.ink[size_t(y) * w + x] ? 1.f : 0.f;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The map works on pixel centres: half a pixel is added before it and taken off after
            // it, or the picture would shift.
            const double px = x + 0.5, py = y + 0.5, d = back[6] * px + back[7] * py + back[8];
            const double sx = (back[0] * px + back[1] * py + back[2]) / d - 0.5;
            const double sy = (back[3] * px + back[4] * py + back[5]) / d - 0.5;
            // Floor, not truncation, keeps the weights within 0 to 1 left of and above the page:
            // sx = -0.3 gives x0 = -1 and fx = 0.7.
            const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
            const float fx = float(sx - x0), fy = float(sy - y0);
            cover[size_t(y) * w + x] = (1 - fy) * ((1 - fx) * inkAt(x0, y0) + fx * inkAt(x0 + 1, y0)) +
                                       fy * ((1 - fx) * inkAt(x0, y0 + 1) + fx * inkAt(x0 + 1, y0 + 1));
        }
    cover = Blur(std::move(cover), w, h, profile.sigma);
    // The light: a slope from the lamp's side of the page with a vignette around the lens's centre.
    const double angle = unit(random) * 2 * 3.14159265358979, cx = w / 2.0, cy = h / 2.0;
    // `half` is the distance from centre to corner, which scales both slope and r to at most about
    // 1.
    const double half = std::hypot(cx, cy), ca = std::cos(angle), sa = std::sin(angle);
    constexpr double kPaper = 0.88, kInk = 0.1, kFlare = 12, kNoise = 3;
    std::normal_distribution<float> noise(0.f, float(kNoise));
    page.grey.assign(cover.size(), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = x - cx, dy = y - cy;
            const double slope = 0.5 + 0.5 * (dx * ca + dy * sa) / half, r = std::hypot(dx, dy) / half;
            const double light = 1 - profile.falloff * std::clamp(0.6 * slope + 0.4 * r * r, 0.0, 1.0);
            const size_t i = size_t(y) * w + x;
            // In full light paper comes to 12 + 255 × 0.88 = 236.4 and ink to 37.5; at half light
            // they are 124.2 and 24.75, before noise.
            const double level = kFlare + 255 * light * (kPaper - (kPaper - kInk) * cover[i]) + noise(random);
            page.grey[i] = uint8_t(std::clamp(std::lround(level), 0L, 255L));
            // The ink can be overwritten here because `cover` already holds all that was read from
            // it.
            page.ink[i] = cover[i] >= 0.5f ? 1 : 0;
        }
}

}  // namespace

const std::vector<TProfile>& Profiles() {
    // The values follow the field order of TProfile; rows that stop after specks keep keystone and
    // falloff at 0 and so take the scanner path in SpoilPage.
    static const std::vector<TProfile> profiles = {
        {"clean", 0, 0, 0, 0.5, false, 0},
        {"office", 0.3, 0, 0.7, 0.5, false, 0.001},
        {"poor", 1.0, 1.0, 1.2, 0.35, true, 0.003},
        {"thin", 0.3, 0, 0, 0.65, false, 0.001},
        {"camera", 0.4, 0, 1.0, 0.5, false, 0, 0.03, 0.5},
    };
    return profiles;
}

// For an unknown name it returns false and leaves `profile` as it was.
bool ProfileOf(const std::string& name, TProfile& profile) {
    for (const TProfile& p : Profiles())
        if (p.name == name) {
            profile = p;
            return true;
        }
    return false;
}

// Works in place and in a fixed order: bow, blur and threshold, then specks, so that specks stay
// single sharp pixels.
void SpoilPage(TGeneratedPage& page, const TProfile& profile, unsigned seed) {
    const int w = page.width, h = page.height;
    if (w <= 0 || h <= 0) return;
    std::mt19937 random(seed * 2654435761u + 11u);
    // Either value alone selects the photo, which ignores curvature, threshold, edge noise and
    // specks.
    if (profile.keystone > 0 || profile.falloff > 0) {
        Photograph(page, profile, random);
        return;
    }
    if (profile.curvature != 0) {
        std::vector<uint8_t> bowed(page.ink.size(), 0);
        // The shift scales with resolution: curvature 1 gives 6 pixels at 300 dpi and 4 at 200.
        const double edge = profile.curvature * 6.0 * page.dpi / 300.0;
        for (int x = 0; x < w; ++x) {
            const double u = 2.0 * x / w - 1.0;
            const int dy = int(std::lround(edge * u * u));
            for (int y = 0; y < h; ++y) {
                const int sy = y - dy;
                // Rows without a source stay blank, and ink pushed past the bottom is lost.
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
            // The small tolerance keeps float rounding in the blur from dropping a pixel whose
            // coverage equals the threshold.
            bool ink = cover[i] >= float(profile.threshold) - 1e-4f;
            // A number is drawn only for pixels near the threshold, so changing this test's order
            // changes what a seed produces. At threshold 0.35, coverage between 0.15 and 0.55
            // flips one time in four.
            if (profile.edgeNoise && std::fabs(cover[i] - float(profile.threshold)) < 0.2f && unit(random) < 0.25f)
                ink = !ink;
            page.ink[i] = ink ? 1 : 0;
        }
    }
    // The geometric distribution needs a probability above 0.
    if (profile.specks > 0) {
        // Flips spaced geometrically: the same as a coin per pixel, quicker.
        std::geometric_distribution<size_t> gap(profile.specks);
        // `gap` counts the pixels left alone before the next flip, and the extra 1 steps past the
        // one just flipped. The flip relies on ink being 0 or 1.
        for (size_t i = gap(random); i < page.ink.size(); i += 1 + gap(random)) page.ink[i] ^= 1;
    }
}

}  // namespace omrpages
