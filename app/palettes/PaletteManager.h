#pragma once

#include <cstdint>

class CMainFrame;
class CQuavertine4Doc;
class QWidget;

// The palette manager: the edit-mode word, the selected tool and the staff lock that the score view
// and its editor read, and the entry points the main frame calls. The palette windows are not built
// yet: there is nothing to place, show or store.
class CPaletteManager {
public:
    static constexpr uint32_t EditShiftNudge = 0x8;
    static constexpr uint32_t EditInsert = 0x10;
    static constexpr uint32_t EditDeleteByGroup = 0x40;
    static constexpr uint32_t EditZoom = 0x800;
    static constexpr uint32_t EditNudge = 0x8000;
    static constexpr uint32_t EditShowHidden = 0x10000;
    static constexpr uint32_t EditProperties = 0x100000;
    static constexpr uint32_t EditHand = 0x200000;
    static constexpr uint32_t EditModeMask = 0x30BF58;

    static constexpr int kFirstPalette = 16384;
    static constexpr int kLastPalette = 16390;

    uint32_t GetEditMode() const { return m_editMode; }
    void SetEditMode(uint32_t word) { m_editMode = word; }
    // The bits of the mask are replaced by the bits given.
    void SetEditModeBits(uint32_t mask, uint32_t bits) { m_editMode = (m_editMode & ~mask) | (bits & mask); }
    bool IsModeSet(uint32_t bits) const { return (m_editMode & bits) != 0; }
    int32_t GetSelectedTool() const { return m_selectedTool; }
    void SelectTool(int32_t tool) { m_selectedTool = tool; }
    bool IsStaffLocked() const { return m_staffLocked; }
    void SetStaffLocked(bool locked) { m_staffLocked = locked; }
    // The pointer's shape follows the mode and tool; there is no tool cursor yet.
    void RefreshToolCursor(bool graphMode, bool graphModeAgain, bool moveCursor) {}

    // The main frame's calls.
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

private:
    uint32_t m_editMode = EditInsert;
    int32_t m_selectedTool = 0;
    bool m_staffLocked = false;
};

extern CPaletteManager g_PaletteManager;
