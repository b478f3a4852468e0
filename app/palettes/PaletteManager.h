#pragma once

class CMainFrame;
class CQuavertine4Doc;
class QWidget;

// The symbol palettes' manager. The palettes are not built yet: the main frame's calls reach this
// object, which has no palette windows to place, show or store.
class CPaletteManager {
public:
    static constexpr int kFirstPalette = 16384;
    static constexpr int kLastPalette = 16390;

    void CreatePalettes(CMainFrame& frame) {}
    void PersistPositions(bool save) {}
    bool IsPaletteWindow(const QWidget* window) const { return false; }
    void AttachPaletteState(CQuavertine4Doc* document) {}
    void ShowPalette(int id, int mode) {}
    bool IsPaletteVisible(int id) const { return false; }
    void ShowAllPalettes(bool show) {}
    void ResetPalettePositions() {}
    void ClosePopups() {}
    void PlacePalettes(bool record) {}
    // The palette that a newly shown one replaces when Recycle is on (0: none).
    int m_paletteToReplace = 0;
};

extern CPaletteManager g_PaletteManager;
