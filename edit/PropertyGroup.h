/*
 * Ties a framed box to its page and to the items shown in it, through pointers that own nothing.
 * The map is keyed by item id.
 */
#pragma once

#include <cstdint>
#include <map>

#include "edit/PropertyControlDef.h"

class CPropertyCategory;
class CPropertyItem;

// One framed box of a Properties dialog page. The items belong to the set.
class CPropertyGroup {
public:
    CPropertyGroup(CPropertyCategory* category, uint32_t captionId, const TPropertyRect& rect)
        : m_category(category), m_captionId(captionId), m_rect(rect) {}

    CPropertyCategory* GetCategory() const { return m_category; }
    uint32_t GetCaptionId() const { return m_captionId; }
    const TPropertyRect& GetRect() const { return m_rect; }

    void AddItem(CPropertyItem* item);
    // Forgets the pointer without deleting the item; an unknown id changes nothing. Call it before
    // an item is destroyed, or the map keeps a dangling pointer.
    void RemoveItem(int32_t id) { m_items.erase(id); }
    const std::map<int32_t, CPropertyItem*>& GetItems() const { return m_items; }

private:
    CPropertyCategory* m_category;
    uint32_t m_captionId;
    TPropertyRect m_rect;
    std::map<int32_t, CPropertyItem*> m_items;
};
