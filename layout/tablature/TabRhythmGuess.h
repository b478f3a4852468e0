#pragma once

#include <cstdint>
#include <vector>

class CDurationChunk;
class CMeasure;

// A note value a column of a tablature measure can take, with its part of the measure.
struct TDurationCandidate {
    int32_t durationCode = 0;
    int32_t dots = 0;
    uint32_t ticks = 0;
    double share = 0;  // ticks x 100 / measure duration
};

// Where a column of a tablature measure starts and where the next one starts, in percent of the
// measure's width, with the chunk that takes the column's value.
struct TEventShare {
    double share = 0;
    double endShare = 0;
    CDurationChunk* chunk = nullptr;
};

struct TRhythmAssignment {
    CDurationChunk* chunk = nullptr;
    int32_t durationCode = 0;
    int32_t dots = 0;
};

// Rhythm from spacing: gives the columns of a tablature measure the note values whose running sum
// follows the columns' horizontal positions. Changes the chunks directly, without undo.
class CTabRhythmGuess {
public:
    static constexpr uint32_t kEighth = 0x5400;
    static constexpr int32_t kWholeNote = 0x2A000;
    static constexpr int32_t kMeasureEnd = 32768;

    void Run(CMeasure& measure);

    int32_t GetMeasureDuration() const { return m_measureDuration; }
    const std::vector<TRhythmAssignment>& GetResults() const { return m_results; }

private:
    void ChooseMeasureDuration(const CMeasure& measure);
    void BuildCandidates();
    void CollectEvents(const CMeasure& measure);
    void Match();

    int32_t m_measureDuration = kWholeNote;
    std::vector<TDurationCandidate> m_candidates;
    std::vector<TEventShare> m_events;
    std::vector<TRhythmAssignment> m_results;
};
