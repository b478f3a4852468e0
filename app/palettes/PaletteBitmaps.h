#pragma once

// Registers the pictures of the palette buttons (ids 41000 to 41743 and the blank 41096), drawn
// from the music font: notes, rests, clefs, signatures, barlines, marks and tempo and dynamic
// words, as a musician reads them. Safe to call more than once.
void RegisterPaletteBitmaps();
