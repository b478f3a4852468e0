#pragma once

#include <cstdint>

class CArpeggioChunk;
class CLocContext;
class CScoreBuilder;

// The arpeggio signs of a page: the wavy-line blobs of the free-symbol scans joined into upright
// candidates (at most 100), each with the first and last stave it reaches, attached at emission to
// the first vertical event right of it on each of those staves.
class CArpeggioCandidates {
public:
    static constexpr int kMax = 100;

    explicit CArpeggioCandidates(CLocContext* context = nullptr) : m_context(context) {}
    void Reset() { m_count = 0; }
    void Clear() { Reset(); }
    // 1 when the blob of stave k joined a candidate or became one, 0 when the store is full.
    int Add(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t stave);
    void Add(int32_t stave, const int32_t rect[4]) { Add(rect[0], rect[1], rect[2], rect[3], stave); }
    // The first unused candidate reaching stave `key` whose right edge the event passes, within
    // 1.5 D of the event's left edge and overlapping it in height.
    bool FindFor(int32_t key, const int32_t event[4], int32_t rect[4], int& index) const;
    // 0 when a system or stave cannot be selected (candidates kept), else 1 with the store emptied.
    int EmitAll(CScoreBuilder& builder, int c);

    int Count() const { return m_count; }
    const int16_t* Rect(int i) const { return m_rects[i]; }
    int TopStave(int i) const { return m_topStave[i]; }
    int BottomStave(int i) const { return m_bottomStave[i]; }
    double Tolerance() const { return m_tolerance; }

private:
    void SetStaveSpan(int32_t stave, int i);

    CLocContext* m_context;
    int m_count = 0;
    double m_tolerance = 0;
    int16_t m_rects[kMax][4] = {};
    bool m_used[kMax] = {};
    CArpeggioChunk* m_links[kMax] = {};
    int16_t m_topStave[kMax] = {};
    int16_t m_bottomStave[kMax] = {};
};
