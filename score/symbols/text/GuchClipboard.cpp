/*
 * Moves a diagram between chords by copying just frame, position and strings.
 */
#include "score/symbols/text/GuchClipboard.h"

CGuchClipboard::CGuchClipboard() { ClearFrets(); }

CGuchClipboard& CGuchClipboard::Get() {
    static CGuchClipboard clipboard;
    return clipboard;
}

void CGuchClipboard::CopyDiagram(const CGuitarChunkData& chord) {
    // SetChord takes a complete chord, so the held one is copied first and its other fields stay
    // unchanged.
    CGuitarChunkData kept = GetChord();
    kept.frame = chord.frame;
    kept.position = chord.position;
    kept.strings = chord.strings;
    SetChord(kept);
}

bool CGuchClipboard::PasteDiagram(CGuitarChunkData& chord) const {
    if (!HasDiagram()) return false;
    chord.frame = GetChord().frame;
    chord.position = GetChord().position;
    chord.strings = GetChord().strings;
    return true;
}
