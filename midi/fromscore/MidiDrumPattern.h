#pragma once

#include <cstdint>

class CDrumStyle;
class CDrumStyleList;
struct TDrumEvent;

// The drum-pattern cursor over a score's automatic drum styles: positioned at a measure index of
// the part, it yields the pattern notes the style of that measure plays there, and times them for
// a measure length and a time-signature numerator.
class CDrumPatternCursor {
public:
    explicit CDrumPatternCursor(CDrumStyleList& styles) : m_styles(styles) {}

    // The style whose range holds the measure; a measure outside every range, or a silent range,
    // yields nothing.
    void SetMeasure(int32_t measureIndex);
    // The next note of the pattern in the measure; null at its end.
    const TDrumEvent* NextNote();
    // Start and duration (at least 1) in ticks within a measure of the length.
    static int32_t GetStart(const TDrumEvent& note, int32_t measureLength, int32_t numerator);
    static int32_t GetDuration(const TDrumEvent& note, int32_t measureLength, int32_t numerator);

private:
    CDrumStyleList& m_styles;
    CDrumStyle* m_style = nullptr;
};
