#include "score/containers/LayoutServices.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"

void CScore::AttachLayout(ILayoutServices* layout) {
    const bool fresh = layout != nullptr && layout != m_pLayout;
    m_pLayout = layout;
    if (!fresh) return;
    for (const auto& part : m_parts) {
        if (part) part->RelayoutVoices();
    }
}

void CScore::SetLayoutMode(int32_t mode) {
    m_layoutMode = mode;
    UpdatePartLayout(nullptr);
}

void CScore::UpdatePartLayout(CPart* part) {
    if (m_pLayout) {
        if (part) {
            m_pLayout->RelayoutPart(*part, 0);
        } else {
            for (const auto& each : m_parts) m_pLayout->RelayoutPart(*each, 0);
        }
    }
    AdvanceLayoutGeneration();
}

void CScore::AdvanceLayoutGeneration() {
    if (++m_layoutGeneration == 0) m_layoutGeneration = 1;
}
