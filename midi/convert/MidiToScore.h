#pragma once

#include <cstdint>

class CMidi;
class CMidiMeasure;
class CScore;
class CUndoTransaction;
class IProgressJob;

// The choices of the MIDI-to-score conversion.
struct TMidiToScoreOptions {
    // Quantization off: the notes keep their ticks.
    bool none = false;
    // Grid list choices of the NoteOn and NoteOff grids (6 = "1/16", 5 = "1/8 Triplet").
    int32_t noteOnGrid = 6;
    int32_t noteOffGrid = 6;
    // 0: note-offs snapped to their grid; 1: durations rounded by the rounding mode.
    int32_t offMode = 0;
    // 0 shorten, 1 lengthen, 2 justify.
    int32_t rounding = 2;
    // Voices per staff less one (0..3).
    int32_t maxVoiceIndex = 0;
    // A format 0 file is split into a track per channel.
    bool byChannel = true;
    // 0: lines take the measures the layout gives them; n: every n measures share a line's width.
    int32_t measuresPerSystem = 0;
};

// The source MIDI root made ready, in place and without undo: snapped to the grids, chords of one
// voice aligned, a format 0 track split by channel.
void PrepareMidiForScore(CMidi& root, const TMidiToScoreOptions& options);

// The most columns a conversion makes over all its parts: a longer MIDI model (a file whose last
// tick lies far away) is refused before anything is made.
constexpr int32_t kMaxMidiToScoreColumns = 10000;
// The message that refuses a model of more columns.
constexpr unsigned kIdsMidiTooLongForScore = 24690;

// The id of the message that refuses converting the root, or 0 when it can be converted.
unsigned MidiToScoreRefusal(const CMidi& root);

// Writes the prepared root into the score: a part per MIDI part (each new one in front), a staff
// per track that is not fixed, a column per MIDI system with its time signature, notes, rests,
// ties, clefs, keys, lyrics and the first tempo. The transaction applies directly. False when the
// root is refused, a part could not be made or the progress was cancelled; the score then keeps
// none of the parts the conversion began. A note that overlaps the notes of more voices than
// allowed takes a further voice; notesLeftOut, when given, receives how many notes the score
// could not hold (all four voices sounding, or too short to be written), for the user to be told.
bool ConvertMidiToScore(CMidi& root, CScore& score, CUndoTransaction& transaction, int32_t maxVoiceIndex,
                        IProgressJob* progress = nullptr, int32_t* notesLeftOut = nullptr);

// The message telling how many notes (%d) a conversion left out.
constexpr unsigned kIdsMidiNotesLeftOut = 24699;

// Hands the notes of the measure voices, the lowest free one first (stored in each note); notes
// that find none of the four free keep -1. Answers the voices used, one bit each.
uint32_t AssignMeasureVoices(CMidiMeasure& measure, int32_t maxVoiceIndex);
