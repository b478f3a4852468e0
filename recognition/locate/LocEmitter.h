#pragma once

#include <cstdint>
#include <vector>

class CBeamChunkData;
class CLocStem;
class CScoreBuilder;
class CStaveParams;
struct TStrokeTracer;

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
    // Beams: the score's data of a beam between its end heights, then each of its chords written
    // with the beam record, the chord's stave offset from the beam's main stave and the end the
    // beam meets.
    virtual CBeamChunkData* AddBeam(int c, int32_t y1, int32_t y2) = 0;
    virtual void AddBeamedChord(int c, CLocStem& chord, CStaveParams& params, int32_t staveOffset, int32_t beam,
                                int32_t side, int32_t end, TStrokeTracer& record) = 0;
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
    void AddBeamedChord(int c, CLocStem& chord, CStaveParams& params, int32_t staveOffset, int32_t beam,
                        int32_t side, int32_t end, TStrokeTracer& record) override;

private:
    CScoreBuilder& m_builder;
};
