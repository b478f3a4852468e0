#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/GdiTypes.h"

class CLocContext;
class CRleImage;
class ILocEmitter;
class IProgressJob;
struct TStaveTable;

// An ottava mark found beside a stave: the dashes of its line, its rectangle (from the text's
// left to a staff space before the last dash), its stave (-1 once rejected) and side (+1 above
// the stave, -1 below, 0 undecided).
struct TOctaveBlock {
    std::vector<TRect> blobs;
    int32_t rect[4] = {};
    int32_t stave = 0;
    int32_t side = 0;
};

// Finds ottava marks ("8va" and its dashed line, usually closed by a hook) in the strips above and
// below every stave of a page: small flat blobs chained left to right, kept when the text just left
// of the chain reads as a word beginning with "8" or "g". Rectangles are half-open page pixels.
class CStaffTextFinder {
public:
    // The characters read in a page rectangle (page coordinates, labels as the OCR names them).
    struct TCharacter {
        TRect rect;
        std::string label;
    };
    using TReading = std::function<std::vector<TCharacter>(const TRect&)>;

    CStaffTextFinder(CLocContext* context, CRleImage* image);

    // The reading of a rectangle in place of the OCR with the installed models.
    void SetReading(TReading reading) { m_reading = std::move(reading); }

    // Scans every stave's strips (one progress step per stave), then drops blocks on the wrong
    // side of their stave and the duplicates of a strip shared by two staves.
    void Run(const TStaveTable& table, IProgressJob* progress);
    // Every block, in order, as an ottava line of its stave.
    void EmitOctaveLines(ILocEmitter& emitter, int c) const;
    // True when the rectangle overlaps a block's (both non-empty).
    bool HitsBlock(const int32_t rect[4]) const;
    const std::vector<TOctaveBlock>& Blocks() const { return m_blocks; }
    void Clear();

private:
    struct TGeometry {
        int32_t x0 = 0, xR = 0, H = 0, S = 1, T = 0;
        double slope = 0;
        int32_t y0 = 0;
        int32_t TopAt(int32_t x) const { return y0 + int32_t(double(x - x0) * slope); }
    };

    bool Geometry(int32_t i, TGeometry& g) const;
    bool StartsSystem(int32_t i) const;
    void ScanStrip(const TRect& strip);
    void CollectBlobs(const TRect& strip);
    void BuildChains();
    void ReadChains();
    int32_t FindHookSide(const TOctaveBlock& block) const;
    void ValidateBlocks();
    int32_t MaxColumnInk(TRect rect) const;
    std::vector<TCharacter> ReadWithOcr(const TRect& rect) const;

    CLocContext* m_context;
    CRleImage* m_image;
    const TStaveTable* m_table = nullptr;
    int32_t m_staveCount = 0;
    int32_t m_stave = 0;
    TGeometry m_geometry;
    int32_t m_pageWidth = 0, m_pageHeight = 0;
    std::vector<TRect> m_blobs;
    std::vector<std::vector<TRect>> m_chains;
    std::vector<TOctaveBlock> m_blocks;
    std::vector<uint8_t> m_strip;
    mutable std::vector<int16_t> m_profile;  // the hook test's column counts
    TReading m_reading;
};
