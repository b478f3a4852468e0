#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/GdiTypes.h"
#include "recognition/ocr/GlyphComponent.h"

class CImage;
class CTextLineGrouper;

// One text line: its components from left to right.
class CComponentLine {
public:
    CComponentLine(CGlyphComponentList components, const CTextLineGrouper* grouper)
        : m_components(std::move(components)), m_grouper(grouper) {}
    const CGlyphComponentList& GetComponents() const { return m_components; }
    const CTextLineGrouper* GetGrouper() const { return m_grouper; }

private:
    CGlyphComponentList m_components;
    const CTextLineGrouper* m_grouper;
};

// Cuts the ink of a page region into text lines of components in reading order: drops noise and
// components outside the text regions, joins dots, colons and two-dot accents to their glyphs.
// Used once: SetRegions, SetImage, Run, then read the lines.
class CTextLineGrouper {
public:
    // Each region's top and bottom are compared as row numbers, both inside the region.
    void SetRegions(std::vector<TRect> regions) { m_regions = std::move(regions); }
    // The image to analyse, ink as set bits; Run consumes its ink.
    void SetImage(std::unique_ptr<CImage> image);
    void Run();

    const std::vector<std::unique_ptr<CComponentLine>>& GetLines() const { return m_lines; }
    // The components not (yet) assigned to a line.
    const CGlyphComponentList& GetComponents() const { return m_components; }

    bool IsDot(CGlyphComponent& component) const;
    bool IsDotPair(CGlyphComponent& q, CGlyphComponent& r) const;
    static bool IsTinyComponent(const CGlyphComponent& component);

private:
    void FilterByRegions();
    void MergeDotsAndAccents();
    // The components cut at the vertical gutters no component crosses, left column first, each in
    // list order; empties the component list.
    std::vector<CGlyphComponentList> SplitColumns(int32_t meanHeight);
    // The next line's components, or an empty list when none is left.
    CGlyphComponentList NextLine(int32_t meanHeight);

    int32_t m_verticalOffset = 0;
    std::unique_ptr<CImage> m_image;
    CGlyphComponentList m_components;
    std::vector<std::unique_ptr<CComponentLine>> m_lines;
    std::vector<TRect> m_regions;
};
