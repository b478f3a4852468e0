#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Rectangle of a dialog control in pixels.
struct TPropertyRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool operator==(const TPropertyRect&) const = default;
};

// Kinds of dialog controls that edit or decorate a property item.
enum EPropertyControlKind : int32_t {
    kPropCtlLabel = 1,
    kPropCtlButton = 2,
    kPropCtlCheckBox = 3,
    kPropCtlRadioButton = 4,
    kPropCtlEdit = 6,
    kPropCtlComboBox = 8,
    kPropCtlSlider = 9,
};

// Extras of edit fields and sliders.
enum EPropertyControlExtra : int32_t {
    kPropExtraNone = 0,
    kPropExtraSliderLabel = 1,  // slider: a label shows its value
    kPropExtraButton = 2,       // edit field: a push button after it
    kPropExtraSpin = 7,         // edit field: a spin button attached to it
};

// How a control is tied to its item.
enum EPropertyBindMode : int32_t {
    kPropBindNone = 0,       // decoration
    kPropBindEdit = 1,       // the control that edits the item (id = item id)
    kPropBindSecondary = 2,  // a secondary control (id = item id + 0x4000)
};

constexpr int32_t kPropSecondaryIdOffset = 0x4000;
constexpr int32_t kPropDecorationId = 0xFFFF;

// One control of the Properties dialog, owned by its item.
struct TPropertyControlDef {
    int32_t kind = 0;
    int32_t extra = 0;
    bool sorted = false;
    int32_t radioOffset = 0;
    int32_t minimum = 0;
    int32_t maximum = 0;
    std::vector<std::string> texts;
    TPropertyRect rect;
    TPropertyRect secondRect;
    int32_t controlId = 0;
    int32_t swatchFlag = 0;
    uint32_t swatchColour = 0;
    int32_t categoryIndex = 0;
};
