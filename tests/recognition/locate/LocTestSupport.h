#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recognition/locate/LocEmitter.h"

namespace qvtest {

// Records the emitters' calls as text: "stave 0", "clef 50 1", ...
class TRecordingEmitter : public ILocEmitter {
public:
    std::vector<std::string> calls;

    bool SelectStave(int, int32_t stave) override {
        Add("stave " + std::to_string(stave));
        for (int32_t missing : missingStaves)
            if (missing == stave) return false;
        return true;
    }
    void AddClef(int, const int32_t rect[4], int32_t code) override { Add("clef", rect, code); }
    void AddKeySignature(int, const int32_t rect[4], int32_t accidental, int32_t count) override {
        Add("key", rect, accidental, count);
    }
    void AddTimeSignature(int, const int32_t rect[4], int32_t numerator, int32_t denominator) override {
        Add("time", rect, numerator, denominator);
    }
    bool AddRest(int, int32_t, int32_t kind, int32_t dots, const int32_t rect[4], int32_t fermata) override {
        Add("rest", rect, kind, dots, fermata);
        return true;
    }
    void AddJump(int, const int32_t rect[4], int32_t kind) override { Add("jump", rect, kind); }
    void SetMultiMeasureRest(int, const int32_t rect[4], int32_t count) override { Add("multirest", rect, count); }
    void AddGraceStem(int, const int32_t rect[4], int32_t value) override { Add("grace", rect, value); }
    void SetMeasureRepeat(int, const int32_t rect[4], int32_t value) override { Add("repeat", rect, value); }
    void AddLongPedal(int, const int32_t rect[4], const std::vector<int32_t>& steps) override {
        Add("pedal", rect, int32_t(steps.size()));
    }
    void AddGuitarChord(int, const int32_t rect[4], const std::vector<uint8_t>& diagram) override {
        Add("chord", rect, int32_t(diagram.size()));
    }
    // "beam y1 y2" (its data a distinct non-null address per beam); SelectStave answers false for
    // the staves in `missingStaves`.
    CBeamChunkData* AddBeam(int, int32_t y1, int32_t y2) override {
        calls.push_back("beam " + std::to_string(y1) + " " + std::to_string(y2));
        return reinterpret_cast<CBeamChunkData*>(&beamData[beamCount++ % 8]);
    }
    // "hairpin left 1|0", "arc left kind slursAllowed" (answering `arcAnswer`, made a tie when
    // `arcTie`), "tuplet left top right bottom number", "ending left hooks number".
    void AddHairpin(int, const int32_t rect[4], bool crescendo) override { Add("hairpin", rect, int32_t(crescendo)); }
    bool AddArc(int, const int32_t left[2], const int32_t*, bool, const int32_t*, const int32_t*, bool slursAllowed,
                int32_t& kind) override {
        calls.push_back("arc " + std::to_string(left[0]) + " " + std::to_string(kind) + " " +
                        std::to_string(int(slursAllowed)));
        if (arcAnswer) kind = arcTie ? 16414 : 16436;
        return arcAnswer;
    }
    void AddTuplet(int, const int32_t rect[4], int32_t number) override {
        Add("tuplet", rect, rect[1], rect[2], rect[3], number);
    }
    void AddEnding(int, const int32_t rect[4], bool hasStart, bool hasEnd, int32_t number) override {
        Add("ending", rect, int32_t(hasStart), int32_t(hasEnd), number);
    }
    // "dynamics left level", "pedalmark left 1|0" (1 for pedal down).
    void AddDynamics(int, const int32_t rect[4], int32_t level) override { Add("dynamics", rect, level); }
    void AddPedal(int, const int32_t rect[4], bool down) override { Add("pedalmark", rect, int32_t(down)); }
    // "octave left top right bottom stave side".
    void AddOctaveLine(int, const int32_t rect[4], int32_t stave, int32_t side) override {
        Add("octave", rect, rect[1], rect[2], rect[3], stave, side);
    }
    bool arcAnswer = true;
    bool arcTie = false;
    std::vector<int32_t> missingStaves;
    int beamCount = 0;
    char beamData[8] = {};

private:
    bool Add(const std::string& call) {
        calls.push_back(call);
        return true;
    }
    // The call's name, the rectangle's left edge, then the values.
    template <typename... T>
    void Add(const char* name, const int32_t rect[4], T... values) {
        std::string text = std::string(name) + " " + std::to_string(rect[0]);
        ((text += " " + std::to_string(values)), ...);
        calls.push_back(text);
    }
};

}  // namespace qvtest
