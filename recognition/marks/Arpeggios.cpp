/*
 * Joins vertically adjacent blobs into arpeggio candidates and attaches them to the events beside
 * them. Every blob goes in through Add, which also refreshes the candidate's stave span; EmitAll
 * then walks systems and staves, asks FindFor for a match per event and hands it to the builder.
 * Stave numbers given to Add must count through the page as EmitAll's key does.
 */
#include "recognition/marks/Arpeggios.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "recognition/builder/ScoreBuilder.h"
#include "recognition/locate/LocContext.h"
#include "recognition/marks/MarkStaves.h"
#include "score/symbols/marks/VerticalEventChunk.h"

int CArpeggioCandidates::Add(int32_t l, int32_t t, int32_t r, int32_t b, int32_t stave) {
    const int n = m_count;
    // Running mean of twice the blob width, updated before matching: with one candidate, tolerance
    // 20 and a blob 14 wide, (20 + 28) / 2 = 24.
    m_tolerance = (n * m_tolerance + 2.0 * (r - l)) / (n + 1);
    for (int i = 0; i < n; ++i) {
        int16_t* c = m_rects[i];
        // The blob ends near the candidate's top, so it extends it upward; left and right stay
        // those of the first blob.
        if (std::abs(c[1] - b) < m_tolerance && std::abs(c[0] - l) < m_tolerance) {
            c[1] = int16_t(t);
            SetStaveSpan(stave, i);
            return 1;
        }
        if (std::abs(c[3] - t) < m_tolerance && std::abs(c[0] - l) < m_tolerance) {
            c[3] = int16_t(b);
            SetStaveSpan(stave, i);
            return 1;
        }
    }
    if (n >= kMax) return 0;
    m_rects[n][0] = int16_t(l), m_rects[n][1] = int16_t(t), m_rects[n][2] = int16_t(r), m_rects[n][3] = int16_t(b);
    m_used[n] = false;
    m_links[n] = nullptr;
    SetStaveSpan(stave, n);
    m_count = n + 1;
    return 1;
}

void CArpeggioCandidates::SetStaveSpan(int32_t k, int i) {
    const TStaveTable* table = m_context ? m_context->Table() : nullptr;
    const int count = m_context ? m_context->CountStaves() : 0;
    const int16_t* c = m_rects[i];
    int32_t top = 0, bottom = 0;
    // Stave k - 1 counts as reached once the candidate starts above its bottom line.
    m_topStave[i] = int16_t(k > 0 && MarkStaffLines(table, k - 1, c[0], top, bottom) && bottom > c[1] ? k - 1 : k);
    m_bottomStave[i] =
        int16_t(k < count - 1 && MarkStaffLines(table, k + 1, c[0], top, bottom) && top < c[3] ? k + 1 : k);
}

bool CArpeggioCandidates::FindFor(int32_t key, const int32_t e[4], int32_t rect[4], int& index) const {
    for (int i = 0; i < m_count; ++i) {
        const int16_t* c = m_rects[i];
        if (m_used[i] || (key != m_topStave[i] && key != m_bottomStave[i])) continue;
        // With tolerance 20 the event's left edge may lie up to 30 pixels, exclusive, either side
        // of the candidate's right edge.
        if (1.5 * m_tolerance > std::abs(e[0] - c[2]) && e[2] > c[2] && e[1] <= c[3] && e[3] >= c[1]) {
            for (int k = 0; k < 4; ++k) rect[k] = c[k];
            index = i;
            return true;
        }
    }
    return false;
}

int CArpeggioCandidates::EmitAll(CScoreBuilder& builder, int c) {
    const int32_t systems = builder.GetSystemCount();
    if (systems <= 0) return 0;
    int32_t key = 0;
    std::vector<CVerticalEventChunk*> events;
    for (int32_t s = 0; s < systems; ++s) {
        if (!builder.SelectSystem(c, s)) return 0;
        const int32_t staves = builder.GetSystemStaveCount(c);
        for (int32_t j = 0; j < staves; ++j) {
            if (!builder.SelectStaveInSystem(c, j)) return 0;
            events.clear();
            for (CVerticalEventChunk* event : builder.GetStaveVerticalEvents(events, c)) {
                const int32_t e[4] = {event->GetSourceLeft(), event->GetSourceTop(), event->GetSourceRight(),
                                      event->GetSourceBottom()};
                int32_t rect[4];
                int i = 0;
                if (!FindFor(key, e, rect, i)) continue;
                // Passing the stored link back lets a later stave's call receive the chunk an
                // earlier one returned.
                m_links[i] = builder.AddArpeggio(c, event, rect, m_links[i]);
                m_used[i] = true;
            }
            ++key;
            // Freed after each stave, so a candidate serves one event per stave yet can match
            // again on the next.
            for (bool& used : m_used) used = false;
        }
    }
    m_count = 0;
    return 1;
}
