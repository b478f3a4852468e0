#pragma once

#include <string>
#include <vector>

#include "midi/convert/MidiWriteBack.h"

class CMidiNote;
class CMidiTrack;
class CUndoTransaction;

// Where a recorded take went in the score.
struct TTakeIntoScore {
    // Why a staff refused the take; kNone when every staff took its notes.
    TWriteBackResult refused;
    // The track of the new staff that took the refused notes instead; null when none was needed
    // or none could take them.
    CMidiTrack* newTrack = nullptr;
    // Notes written into the score.
    int written = 0;

    // The take could not be written at all (the caller takes it back).
    bool IsLost() const { return refused.IsRefused() && newTrack == nullptr; }
    // What the user is told; empty when the take went where it was recorded.
    std::string Message() const;
};

// Message ids: the take went into a new staff (%d measure, %s reason, %s the new staff's name);
// the take could not be written (%s reason).
constexpr unsigned kIdsTakeIntoNewStaff = 24706;
constexpr unsigned kIdsTakeNotWritten = 24707;

// Writes the notes a take recorded into tracks that staves make into those staves, in the
// transaction's open step: the measures the notes reach are written back from their MIDI notes.
// When a staff refuses (notation a rewrite would lose, no voice free), its notes are not dropped:
// they go into a new staff under it, named after the track, whose empty measures take them.
TTakeIntoScore WriteTakeIntoScore(const std::vector<CMidiNote*>& notes, CUndoTransaction& transaction);
