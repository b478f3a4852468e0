#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CImage;

// Per-glyph results the reader may attach: scores by label, a label and one value.
struct CGlyphResultBlock {
    std::map<std::string, int32_t> scores;
    std::string label = "~";
    int32_t value = 0;
};

constexpr int32_t kNoGap = 0x7FFFFFFF;

// One connected ink component: its box in the grouped image and its own image, in which the
// component's pixels are 0 bits and every other pixel a 1 bit. Copies share the image.
class CGlyphComponent {
public:
    // Takes the image over; width and height follow it, the pixel count becomes -1.
    void AttachImage(std::unique_ptr<CImage> image);
    // Grows this component to the union of both boxes; in an overlap the other's image wins.
    void Merge(const CGlyphComponent& other);

    const CImage* GetImage() const { return m_image.get(); }
    int32_t Right() const { return x + width - 1; }
    int32_t Bottom() const { return y + height - 1; }

    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t leftGap = kNoGap;
    int32_t belowGap = kNoGap;
    int32_t dotState = -1;  // -1 not tested, 0 no, 1 yes
    // -1 ordinary; 0 a two-dot accent; > 0 an accent lies above, this is top minus the accent's top.
    int32_t accent = -1;
    int32_t pixelCount = 0;
    float real1 = 0.0f;
    float real2 = 0.0f;
    CGlyphResultBlock result;

private:
    std::shared_ptr<CImage> m_image;
};

using CGlyphComponentList = std::vector<CGlyphComponent>;

// The 8-connected ink components (set bits) of `image`, in the order of their first pixel in
// row-major order. Clears every ink bit of the image. Components wider than 350 or taller than
// 250 pixels are dropped.
CGlyphComponentList ExtractComponents(CImage& image);
