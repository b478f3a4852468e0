#pragma once

class CPropertySet;
class CPropertyCategory;
class CPropertyGroup;
class CPropertyItem;

// Where the owner's definition calls currently add categories, groups, items and controls.
struct CPropertyDefinitionBuilder {
    CPropertySet* set = nullptr;
    CPropertyCategory* category = nullptr;
    int categoryCount = 0;
    CPropertyGroup* group = nullptr;
    int groupCount = 0;  // runs across all categories of the set
    CPropertyItem* lastItem = nullptr;

    void Reset(CPropertySet* newSet) { *this = CPropertyDefinitionBuilder{newSet}; }
};
