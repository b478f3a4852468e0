#pragma once

#include <cstdint>
#include <vector>

#include "recognition/marks/MarkSymbols.h"

class CLocContext;
class CRleImage;
struct TStaveTable;

// Offers the blobs of one free-symbol pass to the dynamics managers of the page's context (and to
// its pedal managers when option 522 is on): a blob is normalized to a candidate, its invariants
// are computed once, and the manager with the lowest score under 80 keeps it.
class CDynamicsChecker {
public:
    static constexpr int32_t kOptionPedals = 522;
    static constexpr int kAcceptLimit = 80;

    CDynamicsChecker(const CRleImage* image, const TStaveTable* table, CLocContext* context);
    ~CDynamicsChecker() { Clear(); }

    // True when a manager took the blob (left, top, right, bottom) of stave `stave`.
    bool Check(int32_t rect[4], int stave);
    void Clear() { m_visited.clear(); }

    // The candidate rectangle of a blob, or false when the blob cannot be one; `rect` is left as
    // far as the normalization got. A candidate is at most 4 S high and `widest` S wide.
    bool Normalize(int32_t rect[4], int stave, int widest = 4) const;
    // A run of touching letters (ppp, fff, pppp, ffff) is wider than a single mark.
    static constexpr int kWidestRun = 6;
    // Sets the invariants of the candidate.
    void Measure(const int32_t rect[4]);
    const TMarkInvariants& Invariants() const { return m_invariants; }
    int32_t BlackCount() const { return m_count; }
    const CMarkPixels& Pixels() const { return m_pixels; }
    const TStaveTable* Table() const { return m_table; }

private:
    struct TVisited {
        int32_t stave;
        int32_t rect[4];
    };
    bool MeetsItem(const int32_t rect[4]) const;
    bool PedalsOn() const;

    const CRleImage* m_image;
    const TStaveTable* m_table;
    CLocContext* m_context;
    CMarkPixels m_pixels;
    std::vector<TVisited> m_visited;
    TMarkInvariants m_invariants{};
    int32_t m_count = 0;
};
