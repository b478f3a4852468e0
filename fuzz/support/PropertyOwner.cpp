/*
 * Builds an owner with two property sets, each filled by one helper with seven items of different
 * kinds. Starting at 1 and 101, the ids run to 7 and 107 without overlap. Each set is created
 * before its pointer is dereferenced.
 */
#include "fuzz/support/PropertyOwner.h"

#include <memory>

#include "edit/PropertyItem.h"
#include "edit/PropertySet.h"

namespace qvfuzz {

namespace {

void AddItems(IPropertiesOwner& owner, CPropertySet& set, int32_t firstId) {
    owner.AddBool(firstId, false, true);
    owner.AddInt(firstId + 1, false, 7);
    owner.AddDouble(firstId + 2, false, 2.55);
    owner.AddString(firstId + 3, false, "text");
    owner.AddDword(firstId + 4, false, 0x00FF8000);
    set.AddItem(std::make_unique<CPropertyItem_font>(firstId + 5));
    set.AddItem(std::make_unique<CPropertyItem_filepath>(firstId + 6, "a/b"));
}

}  // namespace

CPropertyOwner::CPropertyOwner() {
    CreatePreferences(false);
    AddItems(*this, *GetPreferences(), 1);
    CreateInternalSettings(false);
    AddItems(*this, *GetInternalSettings(), 101);
    ResetAllToDefaults();
}

}  // namespace qvfuzz
