/*
 * Builds a page's groups in place; reusing an index destroys the group held there.
 */
#include "edit/PropertyCategory.h"

CPropertyGroup* CPropertyCategory::AddGroup(int index, uint32_t captionId, const TPropertyRect& rect) {
    auto& slot = m_groups[index];
    slot = std::make_unique<CPropertyGroup>(this, captionId, rect);
    return slot.get();
}
