/*
 * Keeps one page's groups sorted by index and owns them, while the set is only pointed to. Each
 * group gets a pointer back to its category, so the category must stay at one address while they
 * live.
 */
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "edit/PropertyGroup.h"

class CPropertySet;

// One page of the Properties dialog: its caption and its groups by index.
class CPropertyCategory {
public:
    CPropertyCategory(CPropertySet* set, uint32_t captionId) : m_set(set), m_captionId(captionId) {}

    CPropertySet* GetSet() const { return m_set; }
    uint32_t GetCaptionId() const { return m_captionId; }

    CPropertyGroup* AddGroup(int index, uint32_t captionId, const TPropertyRect& rect);
    const std::map<int, std::unique_ptr<CPropertyGroup>>& GetGroups() const { return m_groups; }

private:
    CPropertySet* m_set;
    uint32_t m_captionId;
    std::map<int, std::unique_ptr<CPropertyGroup>> m_groups;
};
