/*
 * Plays the drum style of one measure at a time: SetMeasure picks the style that NextNote then
 * draws from, while both timing functions keep no state.
 */
#include "midi/fromscore/MidiDrumPattern.h"

#include "score/tables/DrumStyle.h"
#include "score/tables/DrumStyleList.h"

void CDrumPatternCursor::SetMeasure(int32_t measureIndex) {
    m_styles.SeekMeasure(measureIndex);
    m_style = m_styles.Next();
    // An unnamed or empty style counts as none, so NextNote yields null at once.
    if (m_style != nullptr && (m_style->GetName().empty() || !m_style->HasEvents())) m_style = nullptr;
    if (m_style != nullptr) m_style->StartMeasure(measureIndex);
}

const TDrumEvent* CDrumPatternCursor::NextNote() { return m_style != nullptr ? m_style->NextEvent() : nullptr; }

int32_t CDrumPatternCursor::GetStart(const TDrumEvent& note, int32_t measureLength, int32_t numerator) {
    return note.GetStartTick(measureLength, numerator);
}

int32_t CDrumPatternCursor::GetDuration(const TDrumEvent& note, int32_t measureLength, int32_t numerator) {
    return note.GetDurationTicks(measureLength, numerator);
}
