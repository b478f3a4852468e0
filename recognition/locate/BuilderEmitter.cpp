/*
 * Passes located symbols on to the score builder, adapting arguments where the two interfaces
 * differ and otherwise handing them through unchanged. Stem chords are the one part with state:
 * AddStem keeps the builder's stem in m_stem, and the articulation, fermata, parameter, length and
 * note calls that follow work on it. So AddStem has to come first for each chord, and after one
 * that fails those calls do nothing until the next stem succeeds.
 */
#include "recognition/builder/ScoreBuilder.h"
#include "recognition/locate/LocEmitter.h"
#include "score/tables/GuitarChunkData.h"
#include "score/symbols/marks/PedalChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"

bool CBuilderEmitter::SelectStave(int c, int32_t stave) { return m_builder.SelectStave(c, stave); }

void CBuilderEmitter::AddClef(int c, const int32_t rect[4], int32_t code) { m_builder.AddClef(c, rect, code); }

void CBuilderEmitter::AddKeySignature(int c, const int32_t rect[4], int32_t accidental, int32_t count) {
    m_builder.AddKeySignature(c, rect, accidental, count);
}

void CBuilderEmitter::AddTimeSignature(int c, const int32_t rect[4], int32_t numerator, int32_t denominator) {
    m_builder.AddTimeSignature(c, rect, numerator, denominator);
}

void CBuilderEmitter::AddGraceStem(int c, const int32_t rect[4], int32_t value) { m_builder.AddGraceStem(c, rect, value); }

void CBuilderEmitter::AddLongPedal(int c, const int32_t rect[4], const std::vector<int32_t>& steps) {
    m_builder.AddLongPedal(c, rect, steps);
}

// A chord diagram: its record as the finder wrote it, named from the chord library.
void CBuilderEmitter::AddGuitarChord(int c, const int32_t* rect, const std::vector<uint8_t>& diagram) {
    // FromBytes gets only a pointer, so the length has to be checked here; a short record is
    // dropped without a report.
    if (diagram.size() < CGuitarChunkData::kRecordSize) return;
    m_builder.AddGuitarChord(c, rect, CGuitarChunkData::FromBytes(diagram.data()), false, 0);
}

// Only the low four bits of kind reach the builder: 0x12 goes in as 2. When the builder makes no
// rest the result is false, and dots and fermata go nowhere.
bool CBuilderEmitter::AddRest(int c, int32_t left, int32_t kind, int32_t dots, const int32_t rect[4], int32_t fermata) {
    CRestChunk* rest = m_builder.AddRest(c, left, kind & 0xF, 0, rect);
    if (rest == nullptr) return false;
    if (dots > 0) rest->SetDots(dots);
    if (fermata != 0) rest->SetFermata(fermata);
    return true;
}

void CBuilderEmitter::AddJump(int c, const int32_t rect[4], int32_t kind) { m_builder.AddJump(c, rect, kind); }

void CBuilderEmitter::SetMultiMeasureRest(int c, const int32_t rect[4], int32_t count) {
    // The builder works on a local copy, so the caller's rectangle stays as it was whatever the
    // call writes.
    int32_t r[4] = {rect[0], rect[1], rect[2], rect[3]};
    m_builder.SetMultiMeasureRest(c, r, count);
}

void CBuilderEmitter::SetMeasureRepeat(int c, const int32_t rect[4], int32_t value) {
    // The builder takes a flag here: values 1 and 2 give the same repeat.
    m_builder.SetMeasureRepeat(c, rect, value != 0);
}

CBeamChunkData* CBuilderEmitter::AddBeam(int c, int32_t y1, int32_t y2) { return m_builder.AddBeam(c, y1, y2); }

// Stem chords. The builder's stem takes a voice, not dots: the chord's dots are set on the stem.
bool CBuilderEmitter::AddStem(int c, int32_t x, int32_t durationCode, int32_t dots, bool up, CBeamChunkData* beam) {
    // Assigned before the test on purpose: a failed stem leaves m_stem null, so later calls can't
    // alter the previous chord's stem.
    m_stem = m_builder.AddStem(c, x, durationCode, 0, up, beam);
    if (m_stem == nullptr) return false;
    if (dots > 0) m_stem->SetDots(dots);
    return true;
}

void CBuilderEmitter::SetStemParam(int32_t index, int32_t value) {
    if (m_stem != nullptr) m_stem->SetParam(index, value);
}

void CBuilderEmitter::SetStemArticulations(const CArticulationSet& articulations) {
    if (m_stem != nullptr) m_stem->SetArticulations(articulations);
}

void CBuilderEmitter::SetStemFermata(int32_t value) {
    if (m_stem != nullptr) m_stem->SetFermata(value);
}

void CBuilderEmitter::AddNote(int32_t position, int32_t accidental, int32_t selector, const int32_t rect[4]) {
    // The call names neither stem nor cursor; m_stem serves only as a gate that drops the notes of
    // a chord whose stem failed.
    if (m_stem != nullptr) m_builder.AddNote(position, accidental, selector, rect);
}

void CBuilderEmitter::SetStemLength(int c, bool up, const int32_t rect[4]) {
    if (m_stem != nullptr) m_builder.SetStemLength(c, m_stem, up, rect);
}

void CBuilderEmitter::AddHairpin(int c, const int32_t rect[4], bool crescendo) { m_builder.AddHairpin(c, rect, crescendo); }

bool CBuilderEmitter::AddArc(int c, const int32_t left[2], const int32_t right[2], bool below, const int32_t inner[4],
                             const int32_t extent[4], bool slursAllowed, int32_t& kind) {
    // The builder takes one array of eight: inner fills places 0 to 3 and extent 4 to 7.
    const int32_t controls[8] = {inner[0], inner[1], inner[2], inner[3], extent[0], extent[1], extent[2], extent[3]};
    return m_builder.AddArc(c, left, right, below, controls, slursAllowed, kind);
}

void CBuilderEmitter::AddTuplet(int c, const int32_t rect[4], int32_t number) { m_builder.AddTuplet(c, rect, number); }

void CBuilderEmitter::AddEnding(int c, const int32_t rect[4], bool hasStart, bool hasEnd, int32_t number) {
    int32_t copy[4] = {rect[0], rect[1], rect[2], rect[3]};
    m_builder.AddEnding(c, copy, hasStart, hasEnd, number);
}

void CBuilderEmitter::AddDynamics(int c, const int32_t rect[4], int32_t level) { m_builder.AddDynamics(c, rect, level); }

void CBuilderEmitter::AddPedal(int c, const int32_t rect[4], bool down) {
    m_builder.AddPedal(c, rect, down ? CPedalChunk::kKindDown : CPedalChunk::kKindRelease);
}

// The unnamed argument is ignored; only the side goes on to the builder.
void CBuilderEmitter::AddOctaveLine(int c, const int32_t rect[4], int32_t, int32_t side) {
    m_builder.AddOctaveLine(c, rect, side);
}
