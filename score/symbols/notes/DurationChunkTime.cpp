/*
 * Works out a chunk's length from its duration code, dots and tuplets, and what follows from them:
 * the tuplet ratio, the grid the duration falls on and the beams shared with its neighbours.
 * GetDuration gathers the chunk's own values and hands them to the static ComputeDuration, which
 * needs no chunk and starts from WrittenDuration. Nothing here changes the chunk.
 */
#include <algorithm>
#include <climits>
#include <numeric>

#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/base/ChunkHelpers.h"

namespace {

constexpr int kQuarterCode = 4;

// Product that stops at INT64_MAX instead of overflowing (factors are positive).
int64_t SaturatingMultiply(int64_t a, int64_t b) {
    // Dividing the limit tests for overflow without causing one; a zero factor must be kept out of
    // that division.
    if (a != 0 && b > INT64_MAX / a) return INT64_MAX;
    return a * b;
}

// Adds the dots to a written value: each dot adds half of what the one before added.
int64_t WithDots(int64_t value, int32_t dots) {
    int64_t add = value;
    for (int32_t i = 0; i < dots; ++i) {
        add /= 2;
        value += add;
    }
    return value;
}

}  // namespace

int32_t CDurationChunk::WrittenDuration(int32_t code, int32_t dots) {
    if (code < kFirstCode || code > kLastCode) return 0;
    // A quarter is 0x54000 >> 3 = 43008 ticks, dotted 43008 + 21504 = 64512. Even code 9 with six
    // dots halves without a remainder, from 1344 down to 21.
    return static_cast<int32_t>(WithDots(kBreve >> (code - 1), std::clamp(dots, 0, kMaxDots)));
}

int32_t CDurationChunk::ComputeDuration(int32_t code, int32_t dots, const std::vector<TTupletRatio>& tuplets,
                                        bool tremoloMember, bool grace) {
    int64_t value = WrittenDuration(code, dots);
    for (const TTupletRatio& ratio : tuplets) {
        // A tuplet without a sound ratio leaves the value alone.
        if (ratio.actual <= 0 || ratio.normal <= 0) continue;
        // Multiplying first keeps precision: a quarter under 3:2 gives 43008 * 2 / 3 = 28672. The
        // cap on the next line keeps the following product within 64 bits.
        value = value * ratio.normal / ratio.actual;
        value = std::min<int64_t>(value, INT32_MAX);
    }
    if (tremoloMember) value /= 2;
    if (grace) value /= 3;
    return SaturateToInt32(value);
}

std::vector<CDurationChunk::TTupletRatio> CDurationChunk::TupletRatios() const {
    std::vector<TTupletRatio> ratios;
    ratios.reserve(GetTuplets().size());
    for (const CTupletChunkData* tuplet : GetTuplets()) {
        ratios.push_back({tuplet->GetActualCount(), tuplet->GetNormalCount()});
    }
    return ratios;
}

int32_t CDurationChunk::GetDuration(bool raw) const {
    const bool grace = IsGrace();
    const int32_t value = ComputeDuration(m_durationCode, m_dots, TupletRatios(), IsTremoloMember(), grace);
    // A grace chunk returns here even when not raw, so grace time is deducted only from ordinary
    // chunks.
    if (grace || raw) return value;
    const int64_t graceShift = m_verticalEvent ? m_verticalEvent->GetGraceShift() : 0;
    return SaturateToInt32(int64_t(value) - graceShift - m_graceTimeTaken);
}

bool CDurationChunk::GetTupletRatio(int32_t& count, int32_t& normal) const {
    if (GetTuplets().empty()) return false;
    int64_t countProduct = 1;
    int64_t normalProduct = 1;
    for (const CTupletChunkData* tuplet : GetTuplets()) {
        // Nested ratios multiply, so 3:2 inside 5:4 gives 15 and 8. A count below 1 is taken as 1,
        // and the cap keeps each product in range.
        countProduct = std::min<int64_t>(countProduct * std::max(tuplet->GetActualCount(), 1), INT32_MAX);
        normalProduct = std::min<int64_t>(normalProduct * std::max(tuplet->GetNormalCount(), 1), INT32_MAX);
    }
    count = static_cast<int32_t>(countProduct);
    normal = static_cast<int32_t>(normalProduct);
    return true;
}

int64_t CDurationChunk::GetDurationDenominator() const {
    // The code and dots were brought into their ranges where they entered.
    const int32_t code = m_durationCode;
    // Shorter values and dots each double the grid: a dotted eighth gives 2, then 4, and under a
    // triplet 12.
    int64_t denominator = code <= kQuarterCode ? 1 : int64_t(1) << (code - kQuarterCode);
    denominator <<= m_dots;
    for (const CTupletChunkData* tuplet : GetTuplets()) {
        denominator = SaturatingMultiply(denominator, std::max(tuplet->GetActualCount(), 1));
    }
    return denominator;
}

int64_t CDurationChunk::CombineDenominators(int64_t a, int64_t b) {
    // Both arguments must be positive. Dividing by the common divisor first keeps the product
    // small: 4 and 6 give 2 * 6 = 12.
    return SaturatingMultiply(a / std::gcd(a, b), b);
}

int64_t CDurationChunk::ScaleFromQuarter(int64_t value) const {
    const int32_t code = m_durationCode;
    value = code <= kQuarterCode ? value * (int64_t(1) << (kQuarterCode - code))
                                 : value / (int64_t(1) << (code - kQuarterCode));
    // With 480 for a quarter, a dotted eighth goes 240, then 360, and under 3:2 ends at 240.
    value = WithDots(value, m_dots);
    for (const CTupletChunkData* tuplet : GetTuplets()) {
        if (tuplet->GetActualCount() <= 0 || tuplet->GetNormalCount() <= 0) continue;
        value = value * tuplet->GetNormalCount() / tuplet->GetActualCount();
    }
    return value;
}

void CDurationChunk::GetSharedBeamCounts(int32_t& previous, int32_t& next, bool force) const {
    previous = 0;
    next = 0;
    if (!m_beam) return;
    const int32_t own = m_durationCode - kQuarterCode;
    const CDurationChunk* before = m_beam->GetPreviousStem(this);
    const CDurationChunk* after = m_beam->GetNextStem(this);
    const int32_t p = before ? before->m_durationCode - kQuarterCode : 0;
    const int32_t n = after ? after->m_durationCode - kQuarterCode : 0;
    // With fewer beams on both sides, the surplus beams go to one side. A sixteenth (2) between
    // eighths (1) yields 1 and 2 for side 1, 2 and 1 for side 0, and 1 and 1 when forced. A
    // missing neighbour counts as 0.
    if (p < own && n < own) {
        previous = m_partialBeamSide != 0 || force ? p : own;
        next = m_partialBeamSide != 1 || force ? n : own;
    } else {
        previous = std::min(own, p);
        next = std::min(own, n);
    }
}
