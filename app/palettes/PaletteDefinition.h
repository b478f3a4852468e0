#pragma once

#include <vector>

// The seven symbol palettes: their buttons in order, the button size and the buttons per row, and
// the pop-up bars that buttons own. Each button has four pictures from a base id: the base
// (normal), base + 1 (checked), base + 2 (disabled), base + 3 (hover).
struct TPaletteButtonDef {
    int id;
    int bitmap;
    int popup = -1;  // index into PopupDefinitions(), -1 for none
};

struct TPopupDef {
    int barId;
    int perRow;
    std::vector<TPaletteButtonDef> buttons;
};

struct TPaletteDef {
    int id;
    int buttonWidth;
    int buttonHeight;
    int perRow;
    // From this button on the buttons are 23 × 23; -1 keeps the size for all.
    int smallFrom;
    std::vector<TPaletteButtonDef> buttons;
};

// The blank button of the key-signature pop-up, and its one picture.
constexpr int kBlankButtonId = -1;
constexpr int kBlankBitmap = 41096;
constexpr int kFirstPopupBar = 16366;
constexpr int kLastPopupBar = 16383;
constexpr int kRehearsalPopup = 16366;
constexpr int kFirstRehearsalTool = 16536;
constexpr int kRehearsalBitmap = 41577;

// In the order the palettes are created.
const std::vector<TPaletteDef>& PaletteDefinitions();
const std::vector<TPopupDef>& PopupDefinitions();
