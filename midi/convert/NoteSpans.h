#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// The notation of one voice's notes and gaps within a measure, in span units (1/512 of a whole
// note: a quarter is 128): notes and rests of notatable lengths (power-of-two values with any
// number of dots), split along a binary grid, a note's pieces tied one to the next.
namespace NoteSpans {

inline constexpr int32_t kWhole = 512;

// True when the set bits form one run down from the highest (a value with its dots), and for 0.
bool IsDottedLength(int32_t length);
// Start and start + length, each with every bit below the grid cleared.
void FloorSpanToGrid(int32_t start, int32_t length, int32_t grid, int32_t& floorStart, int32_t& floorEnd);
// p, or the next multiple of the grid above it.
int32_t RoundUpToGrid(int32_t p, int32_t grid);

struct TPiece {
    int32_t start = 0;
    int32_t length = 0;
    bool rest = false;
    // Tied from the piece before it (of the same note).
    bool tied = false;
};

// The pieces of one voice, cut wherever another event of the voice starts or ends (eventTimes,
// ascending).
class CVoiceSpans {
public:
    explicit CVoiceSpans(std::vector<int32_t> eventTimes) : m_times(std::move(eventTimes)) {}

    // A note from start for length on the beat grid: one piece when the length is notatable,
    // else split along the grid.
    void AddNote(int32_t start, int32_t length, int32_t beatGrid);
    // A gap, split from the whole-note grid.
    void AddRests(int32_t start, int32_t length);

    const std::vector<TPiece>& GetPieces() const { return m_pieces; }

private:
    void PlaceNote(int32_t s, int32_t n, int32_t g, bool cut);
    void SplitNote(int32_t s, int32_t n, int32_t g, bool cut);
    void EmitNote(int32_t s, int32_t n, int32_t g, bool cut);
    void SplitRests(int32_t s, int32_t n, int32_t g);
    void RestOrSplit(int32_t s, int32_t n, int32_t g);
    void EmitRest(int32_t s, int32_t n, int32_t g);
    // The event times strictly inside (s, s + n), ascending.
    std::vector<int32_t> CutsInside(int32_t s, int32_t n) const;

    std::vector<int32_t> m_times;
    std::vector<TPiece> m_pieces;
    bool m_noteStarted = false;
};

}  // namespace NoteSpans
