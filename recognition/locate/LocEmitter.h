#pragma once

#include <cstdint>
#include <vector>

class CArticulationSet;
class CBeamChunkData;
class CScoreBuilder;
class CStemChunk;

// Where the locator managers write what they located: the score builder's emitters, one call per
// item. CBuilderEmitter forwards to the page's CScoreBuilder; tests record the calls.
class ILocEmitter {
public:
    virtual ~ILocEmitter() = default;
    virtual bool SelectStave(int c, int32_t stave) = 0;
    virtual void AddClef(int c, const int32_t rect[4], int32_t code) = 0;
    virtual void AddKeySignature(int c, const int32_t rect[4], int32_t accidental, int32_t count) = 0;
    virtual void AddTimeSignature(int c, const int32_t rect[4], int32_t numerator, int32_t denominator) = 0;
    // True when a rest was written; `fermata` (0 none, -1 above, +1 below or both) is set on it.
    virtual bool AddRest(int c, int32_t left, int32_t kind, int32_t dots, const int32_t rect[4], int32_t fermata) = 0;
    virtual void AddJump(int c, const int32_t rect[4], int32_t kind) = 0;
    virtual void SetMultiMeasureRest(int c, const int32_t rect[4], int32_t count) = 0;
    virtual void AddGraceStem(int c, const int32_t rect[4], int32_t value) = 0;
    virtual void SetMeasureRepeat(int c, const int32_t rect[4], int32_t value) = 0;
    virtual void AddLongPedal(int c, const int32_t rect[4], const std::vector<int32_t>& steps) = 0;
    virtual void AddGuitarChord(int c, const int32_t rect[4], const std::vector<uint8_t>& diagram) = 0;
    // Beams: the score's data of a beam between its end heights (its chords then write themselves
    // with it).
    virtual CBeamChunkData* AddBeam(int c, int32_t y1, int32_t y2) = 0;

    // Stem chords: a stem at page x (false when no measure holds x), then its parameters,
    // articulations, fermata (-1 above, +1 below), notes and length. An emitter without stems
    // writes nothing.
    virtual bool AddStem(int, int32_t, int32_t, int32_t, bool, CBeamChunkData*) { return false; }
    virtual void SetStemParam(int32_t, int32_t) {}
    virtual void SetStemArticulations(const CArticulationSet&) {}
    virtual void SetStemFermata(int32_t) {}
    // Position code, accidental code, stave selector (-1 previous, 0 own, +1 next), source box.
    virtual void AddNote(int32_t, int32_t, int32_t, const int32_t*) {}
    virtual void SetStemLength(int, bool, const int32_t*) {}

    // Long symbols. An arc answers whether it was written, its kind becoming the tie's or the
    // slur's code; inner box and extent are rectangles. An emitter without them writes nothing.
    virtual void AddHairpin(int, const int32_t*, bool) {}
    virtual bool AddArc(int, const int32_t*, const int32_t*, bool, const int32_t*, const int32_t*, bool, int32_t&) {
        return false;
    }
    virtual void AddTuplet(int, const int32_t*, int32_t) {}
    // Free marks: a dynamics symbol of a level, a pedal mark (down, or its release).
    virtual void AddDynamics(int, const int32_t*, int32_t) {}
    virtual void AddPedal(int, const int32_t*, bool) {}
    // The score builder behind the emitter, for the passes that walk its systems (none in tests).
    virtual CScoreBuilder* Builder() { return nullptr; }
    virtual void AddEnding(int, const int32_t*, bool, bool, int32_t) {}
    // An ottava line over the rectangle of a stave, its side +1 above, -1 below, 0 undecided.
    virtual void AddOctaveLine(int, const int32_t*, int32_t, int32_t) {}
};

// The page's score builder as the managers' target.
class CBuilderEmitter : public ILocEmitter {
public:
    explicit CBuilderEmitter(CScoreBuilder& builder) : m_builder(builder) {}
    bool SelectStave(int c, int32_t stave) override;
    void AddClef(int c, const int32_t rect[4], int32_t code) override;
    void AddKeySignature(int c, const int32_t rect[4], int32_t accidental, int32_t count) override;
    void AddTimeSignature(int c, const int32_t rect[4], int32_t numerator, int32_t denominator) override;
    bool AddRest(int c, int32_t left, int32_t kind, int32_t dots, const int32_t rect[4], int32_t fermata) override;
    void AddJump(int c, const int32_t rect[4], int32_t kind) override;
    void SetMultiMeasureRest(int c, const int32_t rect[4], int32_t count) override;
    void AddGraceStem(int c, const int32_t rect[4], int32_t value) override;
    void SetMeasureRepeat(int c, const int32_t rect[4], int32_t value) override;
    void AddLongPedal(int c, const int32_t rect[4], const std::vector<int32_t>& steps) override;
    void AddGuitarChord(int c, const int32_t rect[4], const std::vector<uint8_t>& diagram) override;
    CBeamChunkData* AddBeam(int c, int32_t y1, int32_t y2) override;

    bool AddStem(int c, int32_t x, int32_t durationCode, int32_t dots, bool up, CBeamChunkData* beam) override;
    void SetStemParam(int32_t index, int32_t value) override;
    void SetStemArticulations(const CArticulationSet& articulations) override;
    void SetStemFermata(int32_t value) override;
    void AddNote(int32_t position, int32_t accidental, int32_t selector, const int32_t rect[4]) override;
    void SetStemLength(int c, bool up, const int32_t rect[4]) override;
    void AddHairpin(int c, const int32_t rect[4], bool crescendo) override;
    bool AddArc(int c, const int32_t left[2], const int32_t right[2], bool below, const int32_t inner[4],
                const int32_t extent[4], bool slursAllowed, int32_t& kind) override;
    void AddTuplet(int c, const int32_t rect[4], int32_t number) override;
    void AddEnding(int c, const int32_t rect[4], bool hasStart, bool hasEnd, int32_t number) override;
    void AddDynamics(int c, const int32_t rect[4], int32_t level) override;
    void AddPedal(int c, const int32_t rect[4], bool down) override;
    void AddOctaveLine(int c, const int32_t rect[4], int32_t stave, int32_t side) override;
    CScoreBuilder* Builder() override { return &m_builder; }

private:
    CScoreBuilder& m_builder;
    CStemChunk* m_stem = nullptr;  // the stem of the last AddStem
};
