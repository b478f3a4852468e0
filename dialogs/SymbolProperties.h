#pragma once

#include <cstdint>

#include "score/ops/SymbolEdits.h"

class CBarlineChunk;
class CChunk;
class CScore;
class CUndoTransaction;
class IPropertiesOwner;

// What a property dialog run asks of the caller afterwards.
struct TSymbolPropertiesResult {
    bool opened = false;    // a dialog was shown for the symbol
    bool changed = false;   // OK was pressed and the values were applied as one undo step
    bool voiceTimes = false;  // the part's voice times are to be computed again
};

// Opens the property dialog of the symbol (a note or its stem, a rest, a key or time signature, a
// barline, a dynamic mark, a tempo word, an arpeggio, or a segment of a hairpin, slur, crescendo or
// decrescendo words, accelerando line, trill or tuplet), modally; on OK the values go to the score as one undo
// step in the transaction, Cancel changes nothing. Settings are the program's internal settings the
// dialogs' defaults use (may be null); the follow-ups are the edit mode's, done after a note's or
// rest's changed rhythm. Another symbol opens nothing.
TSymbolPropertiesResult EditSymbolProperties(CUndoTransaction* transaction, CChunk* symbol, IPropertiesOwner* settings,
                                             const SymbolEdits::TFollowUps& followUps = {});

// Asks the ending numbers of the alternative ending that starts at the barline; OK sets them as one
// "Insert alt repeat" step (none when they are unchanged or the barline went away meanwhile).
TSymbolPropertiesResult EditAlternativeEnding(CUndoTransaction* transaction, CBarlineChunk& barline);

// Whether the symbol has a property dialog.
bool HasSymbolProperties(const CChunk* symbol);
