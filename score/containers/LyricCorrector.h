#pragma once

#include <string>

class IProgressJob;
struct TVerseLine;

// The text recognition's word correction of lyric lines, as the lyric pass of a staff uses it.
class ILyricCorrector {
public:
    virtual ~ILyricCorrector() = default;
    // Corrects the words of the line's text in place.
    virtual void CorrectLyricLine(TVerseLine& line, IProgressJob* progress) = 0;
    // Removes the recognition markers from a text (with the flag they become single spaces).
    virtual void RemoveTextMarkers(std::string& text, bool asSpaces) = 0;
};
