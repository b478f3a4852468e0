#pragma once

#include <QCursor>

#include <QPoint>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/palettes/PaletteState.h"

class CMDIFrameWnd;
class CPaletteBar;
class CQVToolBox;
class CQVToolBoxBtn;
class QMenu;
class QWidget;

// The palette manager: the tool state table of the palette tools, the custom tool values, the
// edit-mode word, the mouse cursor for the tool and mode, and the staff lock that the score view
// and its editor read; the seven palette windows, their places (kept across runs) and the
// palette state each score document carries.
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

    static constexpr int kPaletteCount = 7;
    static constexpr int kPopupCount = 18;
    // The program preferences the palettes follow.
    static constexpr int kPrefRecycle = 64;
    static constexpr int kPrefSmartPalettes = 68;
    // The stored places in the settings, and the message when the palette menu is missing.
    static constexpr unsigned kIdsPalettesProfile = 63513;
    static constexpr unsigned kIdsNoMenu = 114;
    static constexpr int kScoreMenu = 129;
    // A packed place: left in bits 0-11, top in bits 12-23, visible in bit 31.
    static constexpr uint32_t kVisibleBit = 0x80000000u;
    static uint32_t PackPosition(int left, int top, bool visible);
    static int PositionLeft(uint32_t word) { return int(word & 0xFFF); }
    static int PositionTop(uint32_t word) { return int((word >> 12) & 0xFFF); }
    // The places built into the program, from the work area's top-left corner.
    static const std::array<uint32_t, kPaletteCount>& DefaultPositions();

    CPaletteManager();
    ~CPaletteManager();
    CPaletteManager(const CPaletteManager&) = delete;
    CPaletteManager& operator=(const CPaletteManager&) = delete;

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

    // ---- palette windows
    // Creates the seven palettes with their buttons and pop-up bars, hidden; false when a window
    // cannot be made (the later ones are then not made). The palettes go when the frame goes.
    bool CreatePalettes(CMDIFrameWnd& frame);
    void DestroyPalettes();
    // The palette of the id (16384 to 16390), the pop-up bar of the id (16366 to 16383); null
    // outside them or before the palettes are created.
    CPaletteBar* GetPalette(int id) const;
    CQVToolBox* GetPopupBar(int id) const;
    bool IsPaletteWindow(const QWidget* window) const;
    bool IsPaletteVisible(int id) const;
    // Toggles the palette: hides a visible one, else shows it in a recycled or cascaded place.
    bool ShowPalette(int paletteId, int toolId);
    void ShowAllPalettes(bool show);
    void ClosePopups();
    void ResetPalettePositions();
    // Records where the palettes are, or moves them to the stored places; false when nothing was
    // done (recording while not active, the main window minimised).
    bool PlacePalettes(bool record);
    void HidePalettes();
    void PersistPositions(bool save);
    const std::array<uint32_t, kPaletteCount>& GetStoredPositions() const { return m_positions; }
    void SetStoredPositions(const std::array<uint32_t, kPaletteCount>& words) { m_positions = words; }
    bool ArePalettesActive() const { return m_active; }
    void UpdateRehearsalMarkButtons();
    // The palette's context menu at the screen point; the menu is shown only when none is open.
    void OnPaletteContextMenu(QWidget* window, QPoint screenPoint);
    // Tests take the menu in place of the user; the menu is deleted after the call.
    using TMenuHook = std::function<void(QMenu& menu)>;
    static void SetMenuHook(TMenuHook hook);
    // Whether Shift and Ctrl are both held; the keyboard by default, replaceable for tests.
    using TModifierQuery = bool (*)();
    void SetShiftCtrlQuery(TModifierQuery query) { m_shiftCtrlQuery = query; }
    // The program preferences (Recycle, Smart Palettes); the application's by default.
    using TPreferenceQuery = bool (*)(int id);
    void SetPreferenceQuery(TPreferenceQuery query) { m_preferenceQuery = query; }

    // ---- per-document palette state
    void StorePaletteState(TPaletteState& state);
    void LoadPaletteState(const TPaletteState& state);
    void SaveCurrentPaletteState();
    void AttachPaletteState(TPaletteState* state);
    void DetachPaletteState(TPaletteState* state);
    TPaletteState* GetCurrentPaletteState() const { return m_current; }

    // The palette that a newly shown one replaces when Recycle is on (0: none).
    int m_paletteToReplace = 0;

private:
    static bool IsNoteOrRest1To128(int id);
    uint8_t& State(int id) { return m_tools[size_t(id - kFirstTool)]; }
    void ToggleToolSelection(int id);
    void UpdateBeamEnabling();
    void OpenCustomValueDialog(int id);
    // The palette of a tool makes its buttons for the tool show it; then every tool's first button
    // takes its check and enabling.
    void ShowToolInPalette(int id);
    void UpdateToolButtons();
    void FloatAt(QWidget* bar, QPoint topLeft);
    bool IsMainWindowMinimised() const;
    void RecordPositions();
    bool PreferenceOn(int id) const;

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

    std::array<std::unique_ptr<CPaletteBar>, kPaletteCount> m_palettes;
    std::array<CQVToolBox*, kPopupCount> m_popups{};
    std::array<CQVToolBoxBtn*, 11> m_rehearsalButtons{};
    std::array<uint32_t, kPaletteCount> m_positions{};
    CMDIFrameWnd* m_frame = nullptr;
    bool m_active = false;
    TPaletteState* m_current = nullptr;
    int m_menuCounter = 0;
    TModifierQuery m_shiftCtrlQuery = nullptr;
    TPreferenceQuery m_preferenceQuery = nullptr;
};

extern CPaletteManager g_PaletteManager;
