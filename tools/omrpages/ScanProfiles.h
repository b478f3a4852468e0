#pragma once

#include <string>
#include <vector>

#include "tools/omrpages/PageDrawing.h"

namespace omrpages {

// How a page is spoilt after drawing: turned (degrees), bowed (curvature: rows move down by
// curvature × 6 pixels at 300 dpi at the page's left and right edges, quadratically from the
// middle), blurred (Gaussian sigma in pixels), thresholded (a pixel is ink where the blurred ink
// covers at least `threshold` of it), edge noise (pixels near the threshold flip at random) and
// specks (every pixel flips with probability `specks`). A profile with a keystone or a light falloff
// is a camera photo of the page instead, grey and not thresholded: seen in perspective (its top edge
// narrower than its bottom by `keystone` of the width, one top corner a little lower than the
// other), blurred by `sigma`, on grey paper lit unevenly (the darkest corner gets `falloff` less
// light than the brightest, so its ink also stands out less), with sensor noise.
struct TProfile {
    std::string name = "clean";
    double degrees = 0;
    double curvature = 0;
    double sigma = 0;
    double threshold = 0.5;
    bool edgeNoise = false;
    double specks = 0;
    double keystone = 0;
    double falloff = 0;
};
// clean, office (0.3°, sigma 0.7, specks 0.001), poor (1°, curvature 1, sigma 1.2, threshold 0.35,
// edge noise, specks 0.003), thin (0.3°, threshold 0.65, specks 0.001) and camera (a photo: 0.4°,
// keystone 0.03, sigma 1, falloff 0.5).
const std::vector<TProfile>& Profiles();
bool ProfileOf(const std::string& name, TProfile& profile);
// Everything of the profile but the turn, which the drawing does; the same seed spoils the same way.
// A photo fills the page's `grey` and leaves its ink as a threshold at half coverage would see it.
void SpoilPage(TGeneratedPage& page, const TProfile& profile, unsigned seed);

}  // namespace omrpages
