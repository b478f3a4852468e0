#pragma once

#include <QCursor>

#include <array>
#include <cstdint>

class CMainFrame;
class CQuavertine4Doc;
class QWidget;

// The palette manager: the tool state table of the palette tools, the custom tool values, the
// edit-mode word, the mouse cursor for the tool and mode, and the staff lock that the score view
// and its editor read, with the entry points the main frame calls. The palette windows are not
// built yet: there is nothing to place, show or store.
class CPaletteManager {
public:
    // Edit-mode word.
    static constexpr uint32_t EditStemFlipped = 0x1;
    static constexpr uint32_t EditStemDown = 0x2;
    static constexpr uint32_t EditShiftNudge = 0x8;
    static constexpr uint32_t EditInsert = 0x10;
    static constexpr uint32_t EditDeleteByGroup = 0x40;
    static constexpr uint32_t EditSelect = 0x100;
    static constexpr uint32_t EditSelectOther = 0x200;
    static constexpr uint32_t EditVoice = 0x400;
    static constexpr uint32_t EditZoom = 0x800;
    static constexpr uint32_t EditPaste = 0x1000;
    static constexpr uint32_t EditPasteReplace = 0x2000;
    static constexpr uint32_t EditToolsByProgram = 0x4000;
    static constexpr uint32_t EditNudge = 0x8000;
    static constexpr uint32_t EditShowHidden = 0x10000;
    static constexpr uint32_t EditProperties = 0x100000;
    static constexpr uint32_t EditHand = 0x200000;
    static constexpr uint32_t EditAutoSpacing = 0x400000;
    static constexpr uint32_t EditAutoBeaming = 0x800000;
    static constexpr uint32_t EditModeMask = 0x30BF58;

    // Tool state bytes.
    static constexpr uint8_t ToolPaletteMask = 0x1F;
    static constexpr uint8_t ToolSelected = 0x20;
    static constexpr uint8_t ToolEnabled = 0x40;
    static constexpr uint8_t ToolExclusive = 0x80;

    // Tools.
    static constexpr int kFirstTool = 16400;
    static constexpr int kLastTool = 16573;
    static constexpr int kToolCount = kLastTool - kFirstTool + 1;
    static constexpr int kToolNoteBreve = 16400;
    static constexpr int kToolNoteWhole = 16401;
    static constexpr int kToolNoteHalf = 16402;
    static constexpr int kToolNoteQuarter = 16403;
    static constexpr int kToolNoteEighth = 16404;
    static constexpr int kToolNote32nd = 16406;
    static constexpr int kToolNote128th = 16408;
    static constexpr int kToolCluster = 16409;
    static constexpr int kToolRightBeam = 16410;
    static constexpr int kToolMiddleBeam = 16411;
    static constexpr int kToolLeftBeam = 16412;
    static constexpr int kToolGraceNote = 16413;
    static constexpr int kToolRestBreve = 16422;
    static constexpr int kToolRestWhole = 16423;
    static constexpr int kToolRest128th = 16430;
    static constexpr int kToolMultiRest = 16431;
    static constexpr int kToolDot = 16432;
    static constexpr int kToolDoubleDot = 16433;
    static constexpr int kToolCustomTime = 16497;
    static constexpr int kToolCustomGroup = 16503;

    // Cursors of the program's own resources; 0 is the standard arrow.
    static constexpr int kCursorArrow = 0;
    static constexpr int kCursorPaste = 165;
    static constexpr int kCursorNudge = 212;
    static constexpr int kCursorPencil = 221;
    static constexpr int kCursorHandOpen = 342;
    static constexpr int kCursorHandClosed = 343;
    static constexpr int kCursorSelect = 19353;
    static constexpr int kCursorErase = 20602;
    static constexpr int kCursorZoom = 20603;
    static constexpr int kCursorShowHidden = 20607;

    static constexpr int kFirstPalette = 16384;
    static constexpr int kLastPalette = 16390;

    CPaletteManager();

    // ---- edit modes
    uint32_t GetEditMode() const { return m_editMode; }
    void SetEditMode(uint32_t word) { m_editMode = word; }
    // The bits of the mask are replaced by the bits given; the new word.
    uint32_t SetEditModeBits(uint32_t mask, uint32_t bits) {
        m_editMode = bits | (m_editMode & ~mask);
        return m_editMode;
    }
    bool IsModeSet(uint32_t bits) const { return (m_editMode & bits) != 0; }

    // ---- tools
    // The lowest exclusive selected tool; 0 when none.
    int GetSelectedTool() const;
    // The lowest selected tool (exclusive or not) in the range; 0 when none.
    int FindSelectedToolInRange(int first, int last) const;
    bool IsToolActive(int id) const;
    bool IsToolEnabled(int id) const;
    bool IsToolSelected(int id) const;
    uint8_t GetToolState(int id) const;
    // Toggles the tool with the exclusion, beam and enabling rules; false (after refreshing the
    // cursor) for an id outside the tools.
    bool SelectTool(int id);
    void ClearToolSelection(bool all);
    void SaveToolState();
    // The exclusive mode bits a toggling mode returns to.
    uint32_t GetSavedModeBits() const { return m_savedModeBits; }
    void SetSavedModeBits(uint32_t bits) { m_savedModeBits = bits; }
    void RestoreToolState();
    int GetLastNoteOrRestTool() const { return m_lastNoteOrRest; }
    // The custom values: multi-measure rest count, time numerator and denominator, group divisions
    // and value.
    std::array<int16_t, 5>& GetCustomToolValues() { return m_customValues; }

    // ---- staff lock
    // Ends a Shift-held Nudge whose Shift key is up; true while it holds, else the Caps Lock state.
    bool IsStaffLocked();
    // Stands for the Caps Lock toggle, which Qt does not report.
    void SetStaffLocked(bool locked) { m_capsLock = locked; }
    // Whether Shift is down; the keyboard by default, replaceable for tests.
    using TShiftQuery = bool (*)();
    void SetShiftQuery(TShiftQuery query) { m_shiftQuery = query; }

    // ---- cursor
    // The cursor for the selected tool and the word; the pointer is then moved onto itself so that
    // the window under it asks for the cursor at once.
    void RefreshToolCursor(bool graphMode, bool pencil, bool grabbing);
    // The cursor resource the rule chose (tool cursors have the tool's id plus its modifiers; 0 is
    // the arrow).
    int GetCursorId() const { return m_cursorId; }
    // The rule alone, for a tool and a word.
    int ComputeCursorId(int tool, uint32_t word, bool graphMode, bool pencil, bool grabbing) const;
    bool GetRehearsalLetters() const { return m_rehearsalLetters; }
    void SetRehearsalLetters(bool letters) { m_rehearsalLetters = letters; }
    // The cursor the view shows over the page.
    QCursor GetCurrentCursor() const;

    // Start-up state: no tool selected, Insert, the arrow.
    void Reset();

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
    void UpdateRehearsalMarkButtons() {}
    // The palette that a newly shown one replaces when Recycle is on (0: none).
    int m_paletteToReplace = 0;

private:
    static bool IsNoteOrRest1To128(int id);
    uint8_t& State(int id) { return m_tools[size_t(id - kFirstTool)]; }
    void ToggleToolSelection(int id);
    void UpdateBeamEnabling();
    void OpenCustomValueDialog(int id) {}

    std::array<uint8_t, kToolCount> m_tools{};
    std::array<int16_t, 5> m_customValues{};
    uint32_t m_editMode = EditInsert;
    int m_cursorId = kCursorArrow;
    int m_lastNoteOrRest = kToolNoteQuarter;
    bool m_rehearsalLetters = false;
    bool m_capsLock = false;
    TShiftQuery m_shiftQuery = nullptr;
    uint32_t m_savedModeBits = EditInsert;
    int m_savedTool = 0;
    int m_savedBeam = 0;
    int m_savedDot = 0;
};

extern CPaletteManager g_PaletteManager;
