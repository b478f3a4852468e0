#pragma once
// Transposing a list of measures to a new clef, a new key or by half steps, respelling every note.
#include <cstdint>
#include <vector>

class CMeasure;
class CTieChunkData;
class CUndoTransaction;
class IProgressJob;

struct TTransposeJob {
    std::vector<CMeasure*> measures;
    int32_t startingKey = 0;  // fifths, flats negative
    int32_t chosenKey = 0;
    int32_t voice = -1;  // -1: every voice
    bool adjustStems = false;
    bool moveRests = true;
    bool transposeSymbols = true;
    int32_t mode = 1;      // 0 clef, 1 key, 2 pitch
    int32_t strategy = 0;  // 0 keep line and space, 1 link accidentals to the key
    int32_t startingClef = 1;
    CUndoTransaction* transaction = nullptr;
    // Clef mode: the new clef; key mode: chosen key - starting key; pitch mode: half steps.
    int32_t p1 = 0;
    // Clef mode: octaves; key and pitch modes: 0 notes stay, 1 up, -1 down, 2 closest.
    int32_t p2 = 0;
    bool ask = false;
    bool armed = false;
    std::vector<CTieChunkData*> ties;

    void Arm(int32_t first, int32_t second, bool askFlag) {
        p1 = first;
        p2 = second;
        ask = askFlag;
        armed = true;
    }
};

// Runs the job inside the caller's open transaction; 1 when done, 0 when the job was not armed.
int32_t RunTransposeJob(TTransposeJob& job, IProgressJob* progress);
