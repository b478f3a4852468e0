/*
 * Decides which voice each of an event's up to four chunks takes. The event is compared with a
 * reference: the next event for grace notes, otherwise the previous one together with what still
 * sounds at its time. A default order from high to low comes first; then every distinct
 * arrangement is priced against the reference, and the cheapest admitted one replaces it.
 * Throughout, an order maps voice to slot: entry n names the slot that voice n takes.
 */
#include "score/containers/VoiceOrder.h"

#include <algorithm>
#include <array>
#include <optional>
#include <cstdlib>

#include "platform/core/EnfVersion.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/base/ChunkCodes.h"

namespace {

// Far above the price of a matched pair, which with a turn of 2, rank 3 and the full gap is
// 329990. Arrangements that continue more voices therefore win.
constexpr int64_t kMissingVoice = 10000000;

int32_t BeamVoice(const CBeamChunkData& beam) { return beam.GetVoice(); }

// Squared distance between two pitch ranges, capped at 999; the lines may lie on different
// staves, so the difference is taken in 64 bits.
int64_t Gap(const TVoiceInfo& reference, const TVoiceInfo& candidate) {
    // Stays 0 when the two ranges touch or overlap.
    int64_t distance = 0;
    if (reference.bottomLine > candidate.topLine) {
        distance = int64_t(reference.bottomLine) - candidate.topLine;
    } else if (reference.topLine < candidate.bottomLine) {
        distance = int64_t(candidate.bottomLine) - reference.topLine;
    }
    // A distance of 31 gives 961; from 32 on the result is 999 and nothing is squared.
    return distance >= 32 ? 999 : std::min<int64_t>(999, distance * distance);
}

}  // namespace

TVoiceInfo::TVoiceInfo(const CDurationChunk* voice, bool graceEvent)
    : topLine(voice->GetTopLine()),
      bottomLine(voice->GetBottomLine()),
      startTime(voice->GetTime()),
      endTime(int32_t(int64_t(voice->GetTime()) + voice->GetDuration(true))),
      chunk(voice) {
    // Grace notes, chunks other than stems, and stems with a duration code of 2 or less keep the
    // default direction.
    if (!graceEvent && voice->GetTag() == enf::Tag("stem") && voice->GetDurationCode() > 2) {
        direction = voice->GetStemDirection() ? -1 : 1;
    }
}

// ---- CVoicesStruct

CVoicesStruct::~CVoicesStruct() = default;

// Fills voice n from slot permutation[n], with the identity when none is given. Old voices are
// cleared first, so the object can be filled again.
void CVoicesStruct::Init(const CVerticalEventChunk& event, const TPermutation* permutation) {
    m_event = &event;
    m_permutation = permutation != nullptr ? *permutation : TPermutation{0, 1, 2, 3};
    for (int32_t n = 0; n < kVoices; ++n) {
        const CDurationChunk* chunk = event.GetVoiceSlot(m_permutation[n]);
        m_voices[n].reset();
        if (chunk != nullptr) m_voices[n].emplace(chunk, event.IsGrace());
    }
}

bool CVoicesStruct::InitFromPrevious(const CVerticalEventChunk& event) {
    const CVerticalEventChunk* previous = event.GetPrevVe(false, false);
    if (previous == nullptr) return false;
    // With the identity order, voice n is slot n, which the loop below relies on when it fills
    // gaps by slot.
    Init(*previous, nullptr);
    // Times count from the measure's start, so only the events of the previous one's own measure can
    // still sound at its time.
    const uint32_t time = static_cast<uint32_t>(previous->GetTime());
    for (const CVerticalEventChunk* earlier = previous->GetPrevVe(true, false); earlier != nullptr;
         earlier = earlier->GetPrevVe(true, false)) {
        for (int32_t n = 0; n < kVoices; ++n) {
            const CDurationChunk* chunk = earlier->GetVoiceSlot(n);
            // Walking backwards, the chunk nearest to the previous event has precedence; a voice
            // already filled is not replaced.
            if (m_voices[n] || chunk == nullptr) continue;
            // For a previous event at 480, a chunk from 0 lasting 960 still sounds, while one
            // lasting 480 has just ended and is left out.
            const uint32_t end = static_cast<uint32_t>(int64_t(earlier->GetTime()) + chunk->GetDuration(false));
            if (end > time) m_voices[n].emplace(chunk, earlier->IsGrace());
        }
        if (std::all_of(m_voices.begin(), m_voices.end(), [](const auto& voice) { return voice.has_value(); })) break;
    }
    // The more voices the new event has, the more of the reference voices get rank 0 and can be
    // continued without penalty.
    RankByEndTime(event.CountVoices(false) - 1);
    return true;
}

bool CVoicesStruct::InitFromNext(const CVerticalEventChunk& event) {
    const CVerticalEventChunk* next = event.GetNextVe(true, true);
    if (next == nullptr) return false;
    Init(*next, nullptr);
    return true;
}

// Ranks voices by how late they end, less a. Empty voices count as -1 and sort first: ends of 480
// and 960 with two empty voices stand at 2 and 3, so a = 1 gives ranks 1 and 2. Equal ends share a
// rank.
void CVoicesStruct::RankByEndTime(int32_t a) {
    std::array<int32_t, kVoices> ends{};
    for (int32_t n = 0; n < kVoices; ++n) ends[n] = m_voices[n] ? m_voices[n]->endTime : -1;
    std::array<int32_t, kVoices> sorted = ends;
    std::sort(sorted.begin(), sorted.end());
    for (int32_t n = 0; n < kVoices; ++n) {
        if (!m_voices[n]) continue;
        const int32_t first = int32_t(std::find(sorted.begin(), sorted.end(), ends[n]) - sorted.begin());
        m_voices[n]->rank = std::max(0, first - a);
    }
}

// Compares by address, voice by voice; a null entry matches an empty voice.
bool CVoicesStruct::HoldsChunks(const std::array<const CDurationChunk*, 4>& chunks) const {
    for (int32_t n = 0; n < kVoices; ++n) {
        if ((m_voices[n] ? m_voices[n]->chunk : nullptr) != chunks[n]) return false;
    }
    return true;
}

// Both arrays must change together, or the permutation would no longer name the slot each voice
// came from.
void CVoicesStruct::Swap(int32_t a, int32_t b) {
    std::swap(m_voices[a], m_voices[b]);
    std::swap(m_permutation[a], m_permutation[b]);
}

// ---- TVoiceOrder

bool TVoiceOrder::Compute(const CVerticalEventChunk& event, TOrder& order) {
    CVoicesStruct reference;
    const bool found = event.IsGrace() ? reference.InitFromNext(event) : reference.InitFromPrevious(event);
    DefaultOrder(event, order);
    if (!found) return true;

    // A candidate's cost is a sum over its voices and its admission an all-of: each depends only on
    // the voice and the slot it takes, so both are tabled once per slot and voice.
    std::array<const CDurationChunk*, kVoices> slots{};
    std::array<std::optional<TVoiceInfo>, kVoices> infos;
    for (int32_t slot = 0; slot < kVoices; ++slot) {
        slots[slot] = event.GetVoiceSlot(slot);
        if (slots[slot] != nullptr) infos[slot].emplace(slots[slot], event.IsGrace());
    }
    std::array<std::array<int64_t, kVoices>, kVoices> costs{};
    std::array<std::array<bool, kVoices>, kVoices> allowed{};
    for (int32_t n = 0; n < kVoices; ++n) {
        for (int32_t slot = 0; slot < kVoices; ++slot) {
            // The last argument marks a departure from the default order, so this needs
            // DefaultOrder to have run already.
            costs[n][slot] = VoiceCost(reference.Voice(n), infos[slot] ? &*infos[slot] : nullptr, slot != order[n]);
            allowed[n][slot] = slots[slot] == nullptr || Allows(*slots[slot], n);
        }
    }

    // The permutations in lexicographic order; one that puts the same chunks where an earlier one
    // did is the same arrangement. The first of the lowest cost wins.
    // An arrangement is told by the slot each voice takes, an empty slot counting as none.
    std::array<int32_t, 24> seen{};
    size_t seenCount = 0;
    TOrder permutation{0, 1, 2, 3};
    bool any = false;
    TOrder bestOrder{};
    int64_t bestCost = 0;
    do {
        int32_t arrangement = 0;
        for (int32_t n = 0; n < kVoices; ++n) {
            // Base 5 leaves room for four slots and an empty mark. With chunks in slots 0 and 1,
            // the orders 0, 1, 2, 3 and 0, 1, 3, 2 both give 175.
            arrangement = arrangement * 5 + (slots[permutation[n]] != nullptr ? permutation[n] + 1 : 0);
        }
        // In a do-while loop, continue still evaluates the condition, so skipping an arrangement
        // moves on to the next permutation.
        if (std::find(seen.begin(), seen.begin() + seenCount, arrangement) != seen.begin() + seenCount) continue;
        seen[seenCount++] = arrangement;
        int64_t cost = 0;
        bool admitted = true;
        for (int32_t n = 0; n < kVoices && admitted; ++n) {
            admitted = allowed[n][permutation[n]];
            cost += costs[n][permutation[n]];
        }
        if (!admitted) continue;
        if (!any || cost < bestCost) {
            bestOrder = permutation;
            bestCost = cost;
            any = true;
        }
    } while (std::next_permutation(permutation.begin(), permutation.end()));
    // When no arrangement is admitted, the default order stands.
    if (any) order = bestOrder;
    return true;
}

// Tells whether a chunk may take voice n. A permanent voice, the beam of a later member, the
// leader of a tremolo and a tied stem each bind it to one voice; the bindings must all agree with
// n.
bool TVoiceOrder::Allows(const CDurationChunk& chunk, int32_t n) {
    const int32_t fixed = chunk.GetPermanentVoice();
    if (fixed != -1 && fixed != n) return false;
    const CBeamChunkData* beam = chunk.GetBeam();
    // The first stem of a beam is free to choose; those after it must stay in the beam's voice.
    if (beam != nullptr && !chunk.IsFirstInBeam() && BeamVoice(*beam) != n) return false;
    if (chunk.GetTremolo() != nullptr && !chunk.IsTremoloLeader()) {
        const CDurationChunk* leader = chunk.GetTremoloPartner();
        if (leader != nullptr && leader->GetVoice() != n) return false;
    }
    CDurationChunk* tiedTo = chunk.GetTiedStem(0);
    return tiedTo == nullptr || tiedTo->GetTiedStem(1) == nullptr || tiedTo->GetVoice() == n;
}

// Sorts the slots from the highest top line down, with empty ones last. Chunks with a permanent
// voice stay in their slot and are sorted around. Top lines of 10 in slot 0 and 14 in slot 2 give
// the order 2, 0, 1, 3.
void TVoiceOrder::DefaultOrder(const CVerticalEventChunk& event, TOrder& order) {
    CVoicesStruct arrangement;
    arrangement.Init(event, nullptr);
    std::vector<int32_t> free;
    for (int32_t slot = 0; slot < kVoices; ++slot) {
        const TVoiceInfo* voice = arrangement.Voice(slot);
        if (voice == nullptr || voice->chunk->GetPermanentVoice() == -1) free.push_back(slot);
    }
    const int32_t count = int32_t(free.size());
    for (int32_t m = 1; m < count; ++m) {
        for (int32_t l = count - 1; l >= m; --l) {
            const TVoiceInfo* earlier = arrangement.Voice(free[l - 1]);
            const TVoiceInfo* later = arrangement.Voice(free[l]);
            bool moves = false;
            if (later != nullptr && earlier == nullptr) {
                moves = true;
            } else if (later != nullptr && earlier != nullptr) {
                // At equal height a voice with direction 1 goes first. Full equality moves
                // nothing, so such voices keep their slot order.
                moves = later->topLine > earlier->topLine ||
                        (later->topLine == earlier->topLine && later->direction == 1 && earlier->direction != 1);
            }
            if (moves) arrangement.Swap(free[l - 1], free[l]);
        }
    }
    order = arrangement.GetPermutation();
}

// The weights rank the criteria: one rank step costs 100000, one unit of turn 10000, and the gap
// at most 9990, so a lesser criterion decides when the greater ones are equal.
int64_t TVoiceOrder::VoiceCost(const TVoiceInfo* reference, const TVoiceInfo* candidate, bool moved) {
    int64_t cost = kMissingVoice;
    if (reference != nullptr && candidate != nullptr) {
        const int64_t turn = std::abs(reference->direction - candidate->direction);
        cost = 10 * (1000 * (turn + 10 * int64_t(reference->rank)) + Gap(*reference, *candidate));
    }
    // The other costs are multiples of 10 and at most four voices add 1, so this only breaks ties
    // in favour of the default order.
    return cost + (candidate != nullptr && moved ? 1 : 0);
}

// Prices a whole arrangement with the same per-voice cost that Compute puts in its table.
int64_t TVoiceOrder::Cost(const CVoicesStruct& reference, const CVoicesStruct& candidate, const TOrder& defaultOrder) {
    int64_t cost = 0;
    for (int32_t i = 0; i < kVoices; ++i) {
        cost += VoiceCost(reference.Voice(i), candidate.Voice(i), candidate.GetPermutation()[i] != defaultOrder[i]);
    }
    return cost;
}
