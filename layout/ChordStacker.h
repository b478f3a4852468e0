#pragma once

#include <cstdint>
#include <vector>

class CDurationChunk;
class CNoteChunk;
class CStemChunk;
class CVerticalEventChunk;

// What is placed on one staff step of a vertical event so far.
struct TStackRow {
    // The head right of its stem placed last on this step, or null.
    CNoteChunk* head = nullptr;
    // First free quarter-column right of everything on this step; 0 while empty.
    int32_t extent = 0;
};

// The accidentals of the heads on one staff step.
struct TAccidentalSlot {
    int32_t row = 0;
    bool placed = false;
    // The quarter-column just right of the accidental.
    int32_t limit = 0;
    int32_t order = 0;
    int32_t headColumn = 0;
    int32_t above = 0;
    int32_t below = 0;
    int32_t width = 0;
    bool rightHead = false;
};

// Places the voices of one vertical event side by side so that no head, stem, flag or rest
// overlaps another, then puts the accidentals of the heads into columns to their left. Results are
// x offsets of the voice chunks and accidental columns of the heads, in quarters of a notehead
// width from the event's place. Built for one run.
class CChordStacker {
public:
    // Rows reach this many staff steps beyond the voices.
    static constexpr int32_t kRowMargin = 5;
    // Own-staff rows run from 256 steps below to 256 steps above the staff's base word.
    static constexpr int32_t kLowestRow = 0x87F00;
    static constexpr int32_t kHighestRow = 0x88100;
    // Width of a tablature stem's fret numbers, in quarters.
    static constexpr int32_t kTabStemWidth = 4;

    explicit CChordStacker(CVerticalEventChunk& event);

    void Arrange();

    // One run over the event (the layout services' StackChord).
    static void Stack(CVerticalEventChunk& event);

    const std::vector<TStackRow>& GetRows() const { return m_rows; }
    int32_t GetBottomRow() const { return m_bottomRow; }
    int32_t GetTopRow() const { return m_topRow; }
    const std::vector<TAccidentalSlot>& GetAccidentals() const { return m_accidentals; }

private:
    bool PrepareRows();
    void PlaceRest(CDurationChunk& chunk);
    void PlaceStem(CStemChunk& stem);
    void CollectAccidentals();
    void OrderAccidentals();
    void ComputeLimits();
    void WriteColumns();
    int32_t ObstacleAt(int32_t row) const;
    // The row on the step, or null outside the rows.
    TStackRow* RowAt(int32_t row);
    // Marks the rows lo..hi (clipped to the rows) as taken up to the extent.
    void Fill(int32_t lo, int32_t hi, int32_t extent);
    int32_t ClampInner(int32_t row, int32_t margin) const;

    CVerticalEventChunk& m_event;
    std::vector<CDurationChunk*> m_voices;
    std::vector<TStackRow> m_rows;
    std::vector<TAccidentalSlot> m_accidentals;
    int32_t m_bottomRow = 0;
    int32_t m_topRow = 0;
};
