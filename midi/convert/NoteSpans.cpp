/*
 * Cuts a span of one voice into pieces of notatable length by recursing over a grid that is halved
 * when a length does not fit. Notes start from the caller's beat grid, rests from the whole note.
 * A notatable length goes to EmitNote or EmitRest, which cut it at the voice's event times and
 * send a remainder that is no longer notatable back to be split. Pieces are appended to one list,
 * and m_noteStarted tells through the recursion whether the current note already has one.
 */
#include "midi/convert/NoteSpans.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace NoteSpans {

bool IsDottedLength(int32_t length) {
    if (length <= 0) return length == 0;
    // Adding the lowest set bit to a single run of bits carries it into one bit.
    const uint64_t n = static_cast<uint32_t>(length);
    // 448 plus its lowest bit 64 gives 512, a single bit, so it passes; 320 plus 64 gives 384, two
    // bits, so it fails.
    const uint64_t sum = n + (n & (~n + 1));
    return (sum & (sum - 1)) == 0;
}

void FloorSpanToGrid(int32_t start, int32_t length, int32_t grid, int32_t& floorStart, int32_t& floorEnd) {
    // The mask works only for a grid that is a power of two.
    const int32_t mask = ~(grid - 1);
    floorStart = start & mask;
    floorEnd = (start + length) & mask;
}

int32_t RoundUpToGrid(int32_t p, int32_t grid) { return (p & (grid - 1)) == 0 ? p : (p + grid) & ~(grid - 1); }

std::vector<int32_t> CVoiceSpans::CutsInside(int32_t s, int32_t n) const {
    std::vector<int32_t> cuts;
    auto it = std::upper_bound(m_times.begin(), m_times.end(), s);
    for (; it != m_times.end() && *it < s + n; ++it) cuts.push_back(*it);
    return cuts;
}

void CVoiceSpans::AddNote(int32_t start, int32_t length, int32_t beatGrid) {
    m_noteStarted = false;
    if (IsDottedLength(length)) {
        PlaceNote(start, length, beatGrid, true);
    } else {
        // With no event times inside, start 64 and length 320 on grid 128 become 64 at 64 and a
        // tied 256 at 128.
        SplitNote(start, length, beatGrid, true);
    }
}

void CVoiceSpans::PlaceNote(int32_t s, int32_t n, int32_t g, bool cut) {
    if (g <= 0 || n <= 0) return;
    if (IsDottedLength(n)) {
        EmitNote(s, n, g, cut);
    } else {
        // Halving ends the recursion: a grid of 1 becomes 0, which SplitNote turns away.
        SplitNote(s, n, g / 2, cut);
    }
}

void CVoiceSpans::SplitNote(int32_t s, int32_t n, int32_t g, bool cut) {
    if (g <= 0 || n <= 0) return;
    int32_t a = 0, e = 0;
    FloorSpanToGrid(s, n, g, a, e);
    if (a == e) {
        PlaceNote(s, n, g, cut);
    } else if (e == a + g) {
        PlaceNote(s, e - s, g, cut);
        PlaceNote(e, s + n - e, g, cut);
    } else {
        // The span meets several grid lines, so the whole cells between m and e stay together as
        // one length.
        const int32_t m = RoundUpToGrid(s, g);
        PlaceNote(s, m - s, g, cut);
        PlaceNote(m, e - m, g, cut);
        PlaceNote(e, s + n - e, g, cut);
    }
}

void CVoiceSpans::EmitNote(int32_t s, int32_t n, int32_t g, bool cut) {
    std::vector<int32_t> bounds{s};
    if (cut) {
        for (int32_t w : CutsInside(s, n)) bounds.push_back(w);
    }
    bounds.push_back(s + n);
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        const int32_t start = bounds[i];
        const int32_t length = bounds[i + 1] - start;
        if (IsDottedLength(length)) {
            m_pieces.push_back({start, length, false, m_noteStarted});
            m_noteStarted = true;
        } else {
            // The bounds already hold the event times, so there is nothing left to cut by.
            SplitNote(start, length, g, false);
        }
    }
}

// Unlike AddNote, this splits before testing the length: 512 from 256 becomes two rests of 256
// that meet at 512.
void CVoiceSpans::AddRests(int32_t start, int32_t length) { SplitRests(start, length, kWhole); }

void CVoiceSpans::RestOrSplit(int32_t s, int32_t n, int32_t g) {
    if (n <= 0) return;
    if (IsDottedLength(n)) {
        EmitRest(s, n, g);
    } else {
        SplitRests(s, n, g / 2);
    }
}

void CVoiceSpans::SplitRests(int32_t s, int32_t n, int32_t g) {
    if (g <= 0 || n <= 0) return;
    int32_t a = 0, e = 0;
    FloorSpanToGrid(s, n, g, a, e);
    if (a == e) {
        RestOrSplit(s, n, g);
    } else if (e == a + g) {
        RestOrSplit(s, e - s, g);
        RestOrSplit(e, s + n - e, g);
    } else {
        const int32_t m = RoundUpToGrid(s, g);
        RestOrSplit(s, m - s, g);
        RestOrSplit(m, e - m, g);
        RestOrSplit(e, s + n - e, g);
    }
}

void CVoiceSpans::EmitRest(int32_t s, int32_t n, int32_t g) {
    std::vector<int32_t> bounds{s};
    for (int32_t w : CutsInside(s, n)) bounds.push_back(w);
    bounds.push_back(s + n);
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        const int32_t start = bounds[i];
        const int32_t length = bounds[i + 1] - start;
        if (IsDottedLength(length)) {
            m_pieces.push_back({start, length, true, false});
        } else {
            // The grid stays at 1 or more here, since SplitRests drops a span on grid 0.
            SplitRests(start, length, std::max(g / 2, 1));
        }
    }
}

}  // namespace NoteSpans
