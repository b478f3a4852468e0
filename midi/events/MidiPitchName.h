#pragma once

#include <string>

// "C-5" for 60: the step letter, "#" for a sharp and the octave pitch / 12; 127 is "G-10".
std::string FormatMidiPitchName(int pitch);
