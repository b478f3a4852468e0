/*
 * Ties a column to the clef recorded for it and falls back to the measure's start clef or a shared
 * default when it has none. SetClef leaves the old clef's list before it joins the new one, and
 * the destructor uses it too, so the clef's list does not keep a destroyed column.
 */
#include "score/symbols/marks/VeBaseChunk.h"

#include "score/containers/Measure.h"
#include "score/symbols/signatures/ClefChunk.h"

CVeBaseChunk::CVeBaseChunk(uint32_t tag, uint32_t id) : CMeasureChunk(tag, id) {}

CVeBaseChunk::~CVeBaseChunk() { SetClef(nullptr); }

CClefChunk* CVeBaseChunk::GetDefaultClef() {
    static CClefChunk clef(0);
    return &clef;
}

CClefChunk* CVeBaseChunk::GetClef() const {
    if (m_clef != nullptr) return m_clef;
    if (m_measure != nullptr && m_measure->GetStartClef() != nullptr) return m_measure->GetStartClef();
    return GetDefaultClef();
}

void CVeBaseChunk::SetClef(CClefChunk* clef) {
    if (clef == m_clef) return;
    if (m_clef != nullptr) m_clef->RemoveVerticalEvent(this);
    m_clef = clef;
    if (clef != nullptr) clef->AddVerticalEvent(this);
}

void CVeBaseChunk::ForgetClef(const CClefChunk* clef) {
    // Clears just the pointer: the clef is going away, so its list is not called back.
    if (clef == m_clef) m_clef = nullptr;
}
