/*
 * Swaps the four values of a metronome mark as one unit, so undo brings them back together. The
 * constructor reads the old values straight from the mark, which must not be null.
 */
#include "score/ops/OpTempoMark.h"

#include "score/symbols/marks/TempoMarkChunk.h"

COpTempoMarkData::COpTempoMarkData(CTempoMarkChunk* mark, int32_t beatUnit, int32_t dots,
                                   int32_t beatsPerMinute, bool shown)
    : TSwapAtom(
          {mark->GetBeatUnit(), mark->GetDots(), mark->GetBeatsPerMinute(), uint8_t(mark->IsShown() ? 1 : 0)},
          {beatUnit, dots, beatsPerMinute, uint8_t(shown ? 1 : 0)}, {}) {
    SetDepth(1);
    SetPathEntry(kLevelChunk, mark);
    SetPathFromMeasure(mark->GetMeasure(), Ids(), Objects());
}

bool COpTempoMarkData::Apply() {
    if (!ResolveTargets()) return false;
    // The address yields a general score object. If it is not a tempo mark, the cast gives null
    // and Apply fails without a change.
    auto* mark = dynamic_cast<CTempoMarkChunk*>(GetPathObject<CScoreObject>(kLevelChunk));
    if (mark == nullptr) return false;
    mark->SetTempo(m_new.beatUnit, m_new.dots, m_new.beatsPerMinute, m_new.shown != 0);
    return true;
}
