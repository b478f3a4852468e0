#pragma once

#include <cstdint>
#include <memory>

#include "recognition/rle/RleImage.h"

constexpr int kMaxStaves = 36;
constexpr int kMaxStaveSamples = 9;

// systemFlags and barFlags bits.
constexpr int32_t kStaveLeftStroke = 2;
constexpr int32_t kStaveJoinedBelow = 4;
constexpr int32_t kStaveJoinedAbove = 8;

// One stave of the page: 159 signed 32-bit words in a fixed layout that later stages index.
struct TStaveRecord {
    int32_t systemFlags;
    int32_t barFlags;
    int32_t gapFlags;
    int32_t bracketFlags;
    int32_t outerFlags;
    int32_t braceFlags;
    int32_t word6;
    int32_t lineThickness;
    int32_t spacing;
    int32_t topLineDrift;
    int32_t leftX;
    int32_t rightX;
    int32_t leftOffset;
    int32_t rightOffset;
    int32_t placementMode;
    int32_t word15;
    int32_t word16;
    int32_t endRegionLeft;
    int32_t endRegionRight;
    int32_t sampleCount;
    int32_t splitFlags;
    int32_t word21;
    int32_t word22;
    int32_t ossiaMark;
    TStaffLineSample samples[kMaxStaveSamples];  // samples 1 … sampleCount
};
static_assert(sizeof(TStaveRecord) == 636);

// The page's staves: a 6-word header and 36 records, 22,920 bytes. Word 5 holds the index of the
// record the loops walk (kept in step with the current stave), not its address.
struct TStaveTable {
    int32_t staveCount;
    int32_t previousStave;
    int32_t currentStave;
    int32_t nextStave;
    int32_t pageSkew;
    int32_t currentRecord;
    TStaveRecord records[kMaxStaves];

    void Clear();
    TStaveRecord& Current() { return records[currentRecord]; }
};
static_assert(sizeof(TStaveTable) == 22920);

// Reads the staff lines of the table's current stave; bound to the recognizer's owning pointer so
// it follows the table from page to page.
class CStaveTableRef {
public:
    explicit CStaveTableRef(const std::unique_ptr<TStaveTable>* table) : m_table(table) {}
    int GetStaffLinesAt(TStaffLineSample& sample) const;

private:
    const std::unique_ptr<TStaveTable>* m_table;
};

// Every stave's top-line drift (for staves longer than 16 large units) and the page skew in the
// header, positive when the lines descend to the right; returns the skew.
int ComputeStaveTableSkew(TStaveTable& table, int largeUnit);
// Completes the pair marks of a page made only of two-stave systems.
void MarkStaveTablePairs(TStaveTable& table);
