/*
 * Hands context-menu events to the palette manager and stops their propagation.
 */
#include "app/palettes/PaletteBar.h"

#include "app/palettes/PaletteManager.h"

void CPaletteBar::contextMenuEvent(QContextMenuEvent* event) {
    g_PaletteManager.OnPaletteContextMenu(this, event->globalPos());
    event->accept();
}
