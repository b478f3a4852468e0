/*
 * Files an item under its id; a second item with the same id takes over the entry.
 */
#include "edit/PropertyGroup.h"

#include "edit/PropertyItem.h"

void CPropertyGroup::AddItem(CPropertyItem* item) { m_items[item->GetId()] = item; }
