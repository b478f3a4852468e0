#include "recognition/builder/ScoreBuilder.h"
#include "recognition/locate/LocEmitter.h"
#include "score/symbols/RestChunk.h"

bool CBuilderEmitter::SelectStave(int c, int32_t stave) { return m_builder.SelectStave(c, stave); }

void CBuilderEmitter::AddClef(int c, const int32_t rect[4], int32_t code) { m_builder.AddClef(c, rect, code); }

// The builder's key and time signature, grace-stem, long-pedal and guitar-chord emitters come with
// the score builder's symbol emitters; until then these items are not written.
void CBuilderEmitter::AddKeySignature(int, const int32_t*, int32_t, int32_t) {}
void CBuilderEmitter::AddTimeSignature(int, const int32_t*, int32_t, int32_t) {}
void CBuilderEmitter::AddGraceStem(int, const int32_t*, int32_t) {}
void CBuilderEmitter::AddLongPedal(int, const int32_t*, const std::vector<int32_t>&) {}
void CBuilderEmitter::AddGuitarChord(int, const int32_t*, const std::vector<uint8_t>&) {}

bool CBuilderEmitter::AddRest(int c, int32_t left, int32_t kind, int32_t, const int32_t rect[4], int32_t fermata) {
    CRestChunk* rest = m_builder.AddRest(c, left, kind & 0xF, 0, rect);
    if (rest == nullptr) return false;
    if (fermata != 0) rest->SetFermata(fermata);
    return true;
}

void CBuilderEmitter::AddJump(int c, const int32_t rect[4], int32_t kind) { m_builder.AddJump(c, rect, kind); }

void CBuilderEmitter::SetMultiMeasureRest(int c, const int32_t rect[4], int32_t count) {
    int32_t r[4] = {rect[0], rect[1], rect[2], rect[3]};
    m_builder.SetMultiMeasureRest(c, r, count);
}

void CBuilderEmitter::SetMeasureRepeat(int c, const int32_t rect[4], int32_t value) {
    m_builder.SetMeasureRepeat(c, rect, value != 0);
}
