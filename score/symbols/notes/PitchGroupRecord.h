#pragma once

#include <cstdint>
#include <vector>

class CNoteBaseChunk;
class CVerticalEventChunk;

// The notes of one column that sound one key, the shortest value first.
struct TPitchGroup {
    int32_t key = 0;
    std::vector<CNoteBaseChunk*> notes;
};

// The notes of one column grouped by key, lowest key first, for matching a tablature staff with
// the staff above it. A matched record names its partner on the other staff.
struct TPitchGroupRecord {
    CVerticalEventChunk* event = nullptr;
    TPitchGroupRecord* partner = nullptr;
    std::vector<TPitchGroup> groups;

    // Into the group of the note's key, or a new group at the end.
    void AddNote(CNoteBaseChunk* note);
    // Orders every group's notes (longer duration code first, then fewer dots) and the groups by key.
    void Finish();
    // The record of a column: every voice hands its notes over.
    static TPitchGroupRecord Build(CVerticalEventChunk* event);
};
