#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class CDurationChunk;
class CVerticalEventChunk;

// One rhythmic chunk seen as a voice: its pitch range, time span, stem direction and rank.
struct TVoiceInfo {
    int32_t topLine = 0;
    int32_t bottomLine = 0;
    int32_t startTime = 0;
    int32_t endTime = 0;
    int32_t rank = -1;
    // +1 stem up, -1 stem down, 0 for rests, grace events and notes without stem.
    int32_t direction = 0;
    const CDurationChunk* chunk = nullptr;

    TVoiceInfo(const CDurationChunk* chunk, bool graceEvent);
};

// One arrangement of an event's voices: voice n holds the chunk of slot permutation[n].
class CVoicesStruct {
public:
    using TPermutation = std::array<int32_t, 4>;

    CVoicesStruct() = default;
    virtual ~CVoicesStruct();

    // The event's slots in the permutation (identity for null).
    void Init(const CVerticalEventChunk& event, const TPermutation* permutation);
    // The previous event's slots, empty voices filled from earlier events still sounding; ranked.
    bool InitFromPrevious(const CVerticalEventChunk& event);
    // The next non-grace event of the measure in identity order, unranked.
    bool InitFromNext(const CVerticalEventChunk& event);
    void RankByEndTime(int32_t a);
    // Whether voice n holds chunks[n] (null: empty) for every voice.
    bool HoldsChunks(const std::array<const CDurationChunk*, 4>& chunks) const;

    const TVoiceInfo* Voice(int32_t n) const { return m_voices[n] ? &*m_voices[n] : nullptr; }
    const TPermutation& GetPermutation() const { return m_permutation; }
    // Exchanges two voices with their permutation entries.
    void Swap(int32_t a, int32_t b);

private:
    std::array<std::optional<TVoiceInfo>, 4> m_voices;
    TPermutation m_permutation{0, 1, 2, 3};
    const CVerticalEventChunk* m_event = nullptr;
};

// The order of the four voice slots of a vertical event that continues its neighbour's voices.
class TVoiceOrder {
public:
    using TOrder = std::array<int32_t, 4>;

    // Fills the order (voice n takes the chunk of slot order[n]); the identity moves nothing.
    static bool Compute(const CVerticalEventChunk& event, TOrder& order);

    static void DefaultOrder(const CVerticalEventChunk& event, TOrder& order);
    // What a voice adds to an arrangement's cost when it takes the candidate (null: empty) against
    // the reference's voice; moved when the candidate's slot is not the default order's.
    static int64_t VoiceCost(const TVoiceInfo* reference, const TVoiceInfo* candidate, bool moved);
    // The cost of a whole arrangement against the reference: the sum of its voices' costs.
    static int64_t Cost(const CVoicesStruct& reference, const CVoicesStruct& candidate, const TOrder& defaultOrder);

private:
    // Whether the chunk may stand in voice n (its permanent voice, beam, tremolo and tie allow it).
    static bool Allows(const CDurationChunk& chunk, int32_t n);
};
