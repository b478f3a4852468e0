#pragma once

#include <cstdint>
#include <vector>

class CMidi;
class CMidiMeasure;
class CMidiNote;
class CMidiPart;
class CMidiTrack;
class CMidiTrackEvent;

// Note values in ticks of a root: code 1 is the breve, 2 the whole note ... 9 the 128th.
int32_t MidiDurationCodeToTicks(int32_t ticksPerQuarter, int32_t code);
// The value with its dots (each half the one before).
int32_t MidiNoteValueTicks(int32_t ticksPerQuarter, int32_t code, int32_t dots);
// The value scaled by numerator / denominator (2 / 3 makes the triplet grid).
int32_t MidiGridTicks(int32_t ticksPerQuarter, int32_t numerator, int32_t denominator, int32_t code, int32_t dots);
// The grid of a choice of the conversion's grid lists ("1/128", "1/1", "1/2", "1/4", "1/8",
// "1/8 Triplet", "1/16", "1/16 Triplet", "1/32", "1/32 Triplet"), in ticks.
int32_t MidiGridChoiceTicks(int32_t ticksPerQuarter, int32_t choice);
bool IsTripletGridChoice(int32_t choice);

// Snaps note starts and lengths (or ends) of MIDI measures to grids, and gives the notes of a
// chord one duration. Works in place, without undo.
class CMidiQuantizer {
public:
    enum ERounding : int32_t { kShorten = 0, kLengthen = 1, kJustify = 2 };

    int32_t rounding = kJustify;
    // How far from a grid multiple still counts as on it (triplet detection).
    int32_t tolerance = 0;
    // Notes forming triplet groups keep their times.
    bool interpretTuplets = false;
    bool selectedOnly = false;
    // A note whose length would snap to nothing keeps one step of the length grid instead of going
    // (a score written from the notes keeps short drum hits and staccato notes).
    bool keepShortNotes = false;

    // By the rounding mode: down, up, or to the nearest multiple (an exact half rounds down).
    int32_t RoundToGrid(int32_t value, int32_t grid) const;

    // Starts to the nearest multiple of the start grid; lengths rounded to the length grid.
    void SnapMidi(CMidi& root, int32_t startGrid, int32_t lengthGrid) const;
    void SnapPart(CMidiPart& part, int32_t startGrid, int32_t lengthGrid) const;
    void SnapTrack(CMidiTrack& track, int32_t startGrid, int32_t lengthGrid) const;
    void SnapMeasure(CMidiMeasure& measure, int32_t startGrid, int32_t lengthGrid) const;
    // Starts and ends each to the nearest multiple of their grid.
    void SnapMidiToNoteOffs(CMidi& root, int32_t startGrid, int32_t endGrid) const;
    void SnapPartToNoteOffs(CMidiPart& part, int32_t startGrid, int32_t endGrid) const;
    void SnapMeasureToNoteOffs(CMidiMeasure& measure, int32_t startGrid, int32_t endGrid) const;

    // With the flag, the notes starting together get the shortest, longest or mean duration by
    // the rounding mode; whatever the flag, a chord is cut where the next one starts.
    void AlignMidiChords(CMidi& root, bool align) const;
    void AlignPartChords(CMidiPart& part, bool align) const;
    void AlignChordDurations(CMidiMeasure& measure, bool align) const;

    // The notes of the measure's accepted triplet groups on the grid.
    std::vector<CMidiNote*> FindTupletNotes(CMidiMeasure& measure, int32_t grid) const;

private:
    void Snap(CMidiMeasure& measure, int32_t startGrid, int32_t endGrid, bool toNoteOffs) const;
    bool NearGrid(int32_t value, int32_t grid) const;
};
