#pragma once

#include "score/symbols/text/GuitarChordChunk.h"

// The diagram clipboard of the chord dialogs: one free-standing chord for the whole program whose
// diagram (frame, position and string words) is the last one copied. A frame of 0 means that
// nothing was copied yet.
class CGuchClipboard : public CGuitarChordChunk {
public:
    // Empty: frame 0.
    CGuchClipboard();

    // The program's clipboard, made on first use and kept until exit.
    static CGuchClipboard& Get();

    // Keeps the chord's diagram; its name is not taken.
    void CopyDiagram(const CGuitarChunkData& chord);
    // The kept diagram replaces the chord's (the name stays); false, changing nothing, while
    // nothing was copied.
    bool PasteDiagram(CGuitarChunkData& chord) const;
    bool HasDiagram() const { return GetChord().frame != 0; }
};
