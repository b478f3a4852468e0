/*
 * Follows the score builder's cursor 0 through its systems and staves while a separate index
 * counts along the stave table, so record k is taken to be the k-th stave the builder hands out.
 */
#include "recognition/driver/StaveWalk.h"

#include <algorithm>

#include "recognition/builder/ScoreBuilder.h"
#include "recognition/locate/LocContext.h"

CStaveWalk::CStaveWalk(CScoreBuilder* builder, TSignatureWork& signatures, TBarlineStage& barlines)
    : m_builder(builder), m_signatures(signatures), m_barlines(barlines) {}

void CStaveWalk::Select(TStaveTable& table, int k) const {
    const int count = std::clamp(table.staveCount, 0, kMaxStaves);
    int previous = k - 1;
    while (previous >= 0 && table.records[previous].ossiaMark != 0) --previous;
    // With stave 2 an ossia, stave 1 gets stave 3 as its next; running off either end leaves -1.
    int next = k + 1;
    while (next < count && table.records[next].ossiaMark != 0) ++next;
    table.previousStave = previous;
    table.currentStave = k;
    table.nextStave = next < count ? next : -1;
    table.currentRecord = k;
    m_signatures.table = &table;
    if (m_barlines.barlines) m_barlines.current = &m_barlines.barlines->lists[k];
}

void CStaveWalk::Run(TStaveTable& table, const std::function<void(int k, bool first)>& f) const {
    const int count = std::clamp(table.staveCount, 0, std::min(kMaxStaves, int(CLocContext::kStaves)));
    m_builder->ResetCursor(0);
    int k = 0;
    while (m_builder->SelectSystem(0, CScoreBuilder::kAdvance)) {
        bool first = true;
        while (m_builder->SelectStaveInSystem(0, CScoreBuilder::kAdvance)) {
            // The index runs on across systems, so reaching the limit ends the whole walk.
            if (k >= count) return;
            Select(table, k);
            f(k, first);
            first = false;
            ++k;
        }
    }
}
