/*
 * Keeps one stave's chords in a fixed array whose first m_count slots are the live ones. m_used is
 * a high-water mark from which on the slots are still in their reset state, so emptying the record
 * touches only the slots below it. Inserting and removing shift whole chords by assignment, so a
 * reference taken before such a call may afterwards name a different chord. The parameters must be
 * filled before AddStems; the end stroke and head passes then work on the same block.
 */
#include "recognition/locate/StaveRecord.h"

#include <algorithm>

#include "recognition/locate/LocContext.h"
#include "recognition/locate/LocExc.h"

CStaveRecord::CStaveRecord(CLocContext* context) : m_context(context) {
    for (CLocStem& stem : m_stems) stem.BindContext(context);
    m_params.Reset();
    Clear();
}

void CStaveRecord::Clear() {
    m_count = 0;
    m_params.Reset();
    for (int32_t i = 0; i < m_used; ++i) m_stems[size_t(i)].Reset();
    m_used = 0;
}

// A slot beyond the count may be asked for; the count stays, but GetStem(9) raises m_used to at
// least 10 so that Clear resets it.
CLocStem& CStaveRecord::GetStem(int32_t i) {
    if (i < 0 || i >= kStems) throw CLocExc_BadNumStem(i);
    m_used = std::max(m_used, i + 1);
    return m_stems[size_t(i)];
}

void CStaveRecord::InsertStem(int32_t i, const CLocStem& chord) {
    if (i < 0 || i > m_count || i > kStems - 1 || m_count >= kStems) throw CLocExc_BadNumStem(i);
    for (int32_t j = m_count; j > i; --j) m_stems[size_t(j)] = m_stems[size_t(j - 1)];
    m_stems[size_t(i)] = chord;
    ++m_count;
    m_used = std::max(m_used, m_count);
}

void CStaveRecord::RemoveStem(int32_t i) {
    if (i < 0 || i >= m_count) throw CLocExc_BadNumStem(i);
    for (int32_t j = i; j + 1 < m_count; ++j) m_stems[size_t(j)] = m_stems[size_t(j + 1)];
    --m_count;
    m_stems[size_t(m_count)].Reset();
}

void CStaveRecord::InsertStemSorted(CLocStem& chord) {
    if (m_count < 0 || m_count >= kStems - 1) return;
    int32_t j = m_count;
    // The strict comparison puts a chord after those with the same left edge: 60 into 90, 60, 30
    // lands in slot 2.
    while (j > 0 && m_stems[size_t(j - 1)].stem.left < chord.stem.left) {
        m_stems[size_t(j)] = m_stems[size_t(j - 1)];
        --j;
    }
    chord.shared = 1;
    m_stems[size_t(j)] = chord;
    ++m_count;
    m_used = std::max(m_used, m_count);
}

void CStaveRecord::AddStems(int16_t* const* transferRows, const int16_t* candidates) {
    if (!m_params.IsValid()) throw CLocExc_BadStaveParams();
    m_params.SetTransferBuffer(transferRows);
    if (candidates == nullptr) return;
    const int n = candidates[0];
    for (int e = 0; e < n; ++e) {
        const int16_t* r = candidates + 1 + 4 * e;
        if (r[0] >= r[2] || r[1] >= r[3]) continue;
        if (m_count < 0 || m_count > kStems - 2) throw CLocExc_NoEmptyStem();
        CLocStem& chord = m_stems[size_t(m_count)];
        chord.stem = chord.firstRect = TRect{r[0], r[1], r[2], r[3]};
        // Counted before the detection, so a chord whose detection throws stays in the record,
        // while the rest of the list is not read.
        ++m_count;
        m_used = std::max(m_used, m_count);
        chord.DetectEndStrokes(m_params);
    }
}

void CStaveRecord::DetectAllEndStrokes() {
    for (int32_t i = 0; i < m_count; ++i) {
        try {
            GetStem(i).DetectEndStrokes(m_params);
        } catch (const CLocExc& e) {
            if (m_context) m_context->LogException(e);
        }
    }
}

void CStaveRecord::RecognizeAllHeads() {
    for (int32_t i = 0; i < m_count; ++i) {
        try {
            GetStem(i).RecognizeHeads(m_params);
        } catch (const CLocExc& e) {
            if (m_context) m_context->LogException(e);
        }
    }
}

bool CStaveRecord::IsArcAtStemEnds(const int32_t arc[4]) {
    for (int32_t i = 0; i < m_count; ++i)
        if (GetStem(i).IsArcAtEnds(arc)) return true;
    return false;
}
