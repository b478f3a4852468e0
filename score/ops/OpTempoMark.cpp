#include "score/ops/OpTempoMark.h"

#include "score/symbols/TempoMarkChunk.h"

COpTempoMarkData::COpTempoMarkData(CTempoMarkChunk* mark, int32_t beatUnit, int32_t dots, int32_t beatsPerMinute,
                                   bool shown)
    : m_old{mark->GetBeatUnit(), mark->GetDots(), mark->GetBeatsPerMinute(), uint8_t(mark->IsShown() ? 1 : 0)},
      m_new{beatUnit, dots, beatsPerMinute, uint8_t(shown ? 1 : 0)} {
    SetDepth(1);
    SetPathEntry(kLevelChunk, mark);
    SetPathFromMeasure(mark->GetMeasure(), Ids(), Objects());
}

std::unique_ptr<COperation> COpTempoMarkData::MakeInverse() const {
    std::unique_ptr<COpTempoMarkData> inverse(new COpTempoMarkData(m_new, m_old));
    CopyAddressTo(*inverse);
    return inverse;
}

bool COpTempoMarkData::Apply() {
    if (!ResolveTargets()) return false;
    auto* mark = dynamic_cast<CTempoMarkChunk*>(GetPathObject<CScoreObject>(kLevelChunk));
    if (mark == nullptr) return false;
    mark->SetTempo(m_new.beatUnit, m_new.dots, m_new.beatsPerMinute, m_new.shown != 0);
    return true;
}
