#pragma once

#include <cstdint>
#include <vector>

class CMeasure;
class CTabulatureNoteChunk;
class CUndoTransaction;
class CVerticalEventChunk;

// One way of putting a chord's fret notes on the strings of a tablature staff.
struct TFingeringCandidate {
    std::vector<CTabulatureNoteChunk*> noteOnString;  // per string, the note placed on it or null
    std::vector<int32_t> fretOnString;                // per string, the fret, or -1 without a note
    int32_t score = 0;
};

// Chooses the string and fret of every fret note of one column: the cheapest of every way of
// putting the notes, lowest first, on strictly rising strings, scored for playability.
class CTabFingering {
public:
    static constexpr int32_t kMaxHandPosition = 24;
    static constexpr int32_t kFretRange = 24;

    // Refingers the column's fret notes through the transaction (directly without one). A hand
    // position below 0 is taken from the lowest fret of the previous column. Notes beyond the
    // string count are deleted, the highest first.
    static void Assign(CUndoTransaction* transaction, CVerticalEventChunk& event, int32_t hand);

    // The cost of a candidate at a hand position; the cheapest is taken.
    static int32_t Score(const TFingeringCandidate& candidate, int32_t hand);

private:
    CTabFingering(CMeasure& measure, int32_t strings) : m_measure(measure), m_strings(strings) {}

    void SortNotes();
    void Enumerate(int32_t hand);

    CMeasure& m_measure;
    int32_t m_strings;
    std::vector<CTabulatureNoteChunk*> m_notes;
    std::vector<int32_t> m_keys;  // the notes' keys as they were before the run
    std::vector<TFingeringCandidate> m_candidates;
};
