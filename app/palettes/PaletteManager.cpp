#include "app/palettes/PaletteManager.h"

CPaletteManager g_PaletteManager;
