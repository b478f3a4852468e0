#pragma once

#include "edit/PropertiesOwner.h"

namespace qvfuzz {

// Both property sets of a document, each with items of every stored kind (ids 1 to 7 in the
// preferences, 101 to 107 in the internal settings), none of them tied to the settings store.
class CPropertyOwner : public IPropertiesOwner {
public:
    CPropertyOwner();
};

}  // namespace qvfuzz
