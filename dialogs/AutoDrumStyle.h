#pragma once

#include "score/tables/DrumStyle.h"

// The drum style the automatic drum track dialog chose last, which a new drum-track MIDI document
// plays: one per process.
CDrumStyle& PendingAutoDrumStyle();
