#pragma once

#include <cstdint>
#include <string>

// A drop-down list of the platform layer as the code below it fills it: entries with a text and a
// value, one of them selected. The Qt layer implements it over its combo box.
class IComboControl {
public:
    virtual ~IComboControl() = default;

    // Appends an entry; answers its index.
    virtual int AddItem(const std::string& text, intptr_t data) = 0;
    virtual void SelectItem(int index) = 0;
};
