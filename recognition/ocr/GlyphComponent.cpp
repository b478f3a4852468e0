/*
 * Splits a bitmap into connected groups of set pixels, each kept as a component with its own small
 * image, position and pixel count. ExtractComponents flood-fills the source and clears it as it
 * goes; Merge redraws two components in one image over their common box. Component images have the
 * opposite polarity to the source: ink is 0 on a ground of 1.
 */
#include "recognition/ocr/GlyphComponent.h"

#include <algorithm>
#include <deque>

#include "recognition/classify/Image.h"

namespace {

constexpr int32_t kMaxComponentWidth = 350;
constexpr int32_t kMaxComponentHeight = 250;

}  // namespace

// Takes the image over and sets the size from it, 0 for null. The pixel count becomes -1, so a
// caller that knows the count must set it afterwards.
void CGlyphComponent::AttachImage(std::unique_ptr<CImage> image) {
    m_image = std::shared_ptr<CImage>(std::move(image));
    width = m_image ? m_image->GetWidth() : 0;
    height = m_image ? m_image->GetHeight() : 0;
    pixelCount = -1;
}

void CGlyphComponent::Merge(const CGlyphComponent& other) {
    const int32_t left = std::min(x, other.x), top = std::min(y, other.y);
    const int64_t right = std::max<int64_t>(int64_t(x) + width, int64_t(other.x) + other.width);
    const int64_t bottom = std::max<int64_t>(int64_t(y) + height, int64_t(other.y) + other.height);
    auto merged = std::make_unique<CImage>(int32_t(right - left), int32_t(bottom - top));
    merged->Fill(1);
    if (m_image) merged->Paste(x - left, y - top, *m_image);
    if (other.m_image) merged->Paste(other.x - left, other.y - top, *other.m_image);
    // Summed before AttachImage resets pixelCount; both counts must already be set.
    const int32_t count = pixelCount + other.pixelCount;
    x = left;
    y = top;
    AttachImage(std::move(merged));
    pixelCount = count;
}

// Pixels touching at a corner belong together. Components come in the order in which a row-by-row
// scan meets their first pixel, and `image` has no set pixels left on return.
CGlyphComponentList ExtractComponents(CImage& image) {
    CGlyphComponentList components;
    const int32_t width = image.GetWidth(), height = image.GetHeight();
    std::deque<std::pair<int32_t, int32_t>> queue;
    std::vector<std::pair<int32_t, int32_t>> pixels;
    for (int32_t sy = 0; sy < height; ++sy) {
        const uint8_t* row = image.GetRow(sy);
        for (int32_t sx = 0; sx < width; ++sx) {
            // Blank pixels are passed 32 at a time (four bytes of a row), then 8.
            if ((sx & 31) == 0 && sx + 32 <= width &&
                (row[sx >> 3] | row[(sx >> 3) + 1] | row[(sx >> 3) + 2] | row[(sx >> 3) + 3]) == 0) {
                sx += 31;
                continue;
            }
            if ((sx & 7) == 0 && sx + 8 <= width && row[sx >> 3] == 0) {
                sx += 7;
                continue;
            }
            if (!image.GetPixel(sx, sy)) continue;
            // Cleared when queued, not when taken out, so that no pixel enters the queue twice.
            image.SetPixel(sx, sy, 0);
            queue.emplace_back(sx, sy);
            pixels.clear();
            int32_t left = sx, right = sx, top = sy, bottom = sy;
            while (!queue.empty()) {
                const auto [px, py] = queue.front();
                queue.pop_front();
                pixels.emplace_back(px, py);
                for (int32_t ny = std::max(0, py - 1); ny <= std::min(height - 1, py + 1); ++ny)
                    for (int32_t nx = std::max(0, px - 1); nx <= std::min(width - 1, px + 1); ++nx) {
                        if (!image.GetPixel(nx, ny)) continue;
                        image.SetPixel(nx, ny, 0);
                        queue.emplace_back(nx, ny);
                        left = std::min(left, nx);
                        right = std::max(right, nx);
                        top = std::min(top, ny);
                        bottom = std::max(bottom, ny);
                    }
            }
            const int32_t boxWidth = right - left + 1, boxHeight = bottom - top + 1;
            // An oversized group is already erased from the source and is simply dropped; a box of
            // exactly 350 by 250 is kept.
            if (boxWidth > kMaxComponentWidth || boxHeight > kMaxComponentHeight) continue;
            auto own = std::make_unique<CImage>(boxWidth, boxHeight);
            own->Fill(1);
            // The fill has cleared these source pixels, so GetPixel gives 0 here, which draws the
            // ink on the ground of 1.
            for (const auto& [px, py] : pixels) own->SetPixel(px - left, py - top, image.GetPixel(px, py));
            CGlyphComponent component;
            component.x = left;
            component.y = top;
            component.AttachImage(std::move(own));
            component.pixelCount = int32_t(pixels.size());
            components.push_back(std::move(component));
        }
    }
    return components;
}
