#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class CMeasure;
class CMeasureChunk;
class CSystem;
class CUndoTransaction;
class CVerticalEventChunk;
class ITextBlockMeasurer;

// One distinct time of a column over all its staves: the room the events at that time need in
// front of and after their place, the place the distribution gives them, and where the event of
// each staff stood before.
struct TSpacingEntry {
    static constexpr int32_t kNoPosition = INT32_MIN;

    int32_t key = 0;
    int32_t left = 0;
    int32_t right = 0;
    int32_t x = 0;
    std::vector<int32_t> oldX;
};

// Gives the symbols of one measure column their horizontal places: the free width is shared out in
// proportion to time after every vertical event got the room its accidentals, dots, flags, grace
// notes, clefs and lyric syllables need; events of all staves at the same time share one place. A
// column too narrow for that is widened once. Built for one column and one run.
class CColumnSpacer {
public:
    // Full content width of a measure in measure positions.
    static constexpr int32_t kMeasureWidth = 0x8000;
    // A column is spaced tightly only while at least this much of it stays free on a first try.
    static constexpr int32_t kMinimumFree = kMeasureWidth / 4;

    CColumnSpacer(CSystem& column, CUndoTransaction* transaction, bool allowWiden, int32_t firstStaff,
                  int32_t lastStaff);

    // Collects, distributes (widening once when allowed and needed) and moves the chunks of the
    // staves firstStaff..lastStaff. False when the column could not be spaced and nothing moved.
    bool Run();

    // The syllables are measured with it before every collection; without one their stored widths
    // count.
    void SetTextMeasurer(ITextBlockMeasurer* measurer) { m_measurer = measurer; }

    void Collect();
    void CollectFromMeasure(const CMeasure& measure, int32_t staff);
    void AddEntry(int32_t key, int32_t left, int32_t right, int32_t staff, int32_t oldX);
    // Every entry's x; false when the column has no duration or no room.
    bool Distribute();

    void ApplyToMeasure(CMeasure& measure, int32_t staff);
    bool MoveVerticalEvents(CMeasure& measure);
    bool MoveGraceNotesAndClefs(CMeasure& measure, int32_t staff);
    void MoveOtherChunks(CMeasure& measure, int32_t staff);
    // The new place of a point of the staff: interpolated between the old and new places of the
    // events around it.
    int32_t MapPosition(int32_t staff, int32_t position) const;
    // Where a clef that stood at the position before spacing goes: right after the event before
    // it, or two units in front of the event after it when there is room.
    int32_t ClefPosition(const CMeasure& measure, int32_t staff, int32_t position) const;

    const std::vector<TSpacingEntry>& GetEntries() const { return m_entries; }
    int32_t GetNeededWidth() const { return m_neededWidth; }

    // Upper bound of the passes that move the events, grace columns and clefs of one measure until
    // they settle.
    static int32_t PassLimit(const CMeasure& measure);

private:
    struct TNeighbour {
        int32_t oldX;
        int32_t x;
    };
    // Room in measure positions that the event's syllables need in front of and after its place:
    // half of each syllable (centred under the notes) and, after it, the gap to the next syllable,
    // wider for a hyphen.
    void LyricRoom(const CMeasure& measure, const CVerticalEventChunk& event, int64_t unit, int64_t& left,
                   int64_t& right) const;
    void FindNeighbours(int32_t staff, int32_t position, TNeighbour& previous, TNeighbour& next) const;
    const TSpacingEntry* FindEntry(int32_t key) const;
    // Moves the chunk toward the target as far as it accepts; true when it moved.
    bool MoveChunk(CMeasureChunk& chunk, int32_t target);

    // The place each clef of the measure being moved had before spacing.
    std::vector<std::pair<const CMeasureChunk*, int32_t>> m_clefOrigins;
    CSystem& m_column;
    CUndoTransaction* m_transaction;
    bool m_allowWiden;
    int32_t m_firstStaff;
    int32_t m_lastStaff;
    int32_t m_staffCount;
    int32_t m_neededWidth = 0;
    ITextBlockMeasurer* m_measurer = nullptr;
    // Width of a hyphen in the lyric style, in layout units.
    int32_t m_hyphenWidth = 0;
    std::vector<TSpacingEntry> m_entries;
};
