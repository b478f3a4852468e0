#pragma once

#include <QContextMenuEvent>

#include "app/palettes/QVToolBox.h"

// A floating symbol palette: a tool box that opens the palette menu on a right click anywhere
// on it (its buttons hand right clicks to it).
class CPaletteBar : public CQVToolBox {
public:
    CPaletteBar() = default;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};
