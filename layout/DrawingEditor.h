#pragma once

#include <cstdint>

class CLayoutLine;
class CLayoutPage;
class CLayoutStaffEntry;

// What drawing pages and lines asks of the score editor that shows them. Printing and export draw
// without one.
class IDrawingEditor {
public:
    // Global mode bits: text mode, and the second mode whose records draw marked.
    static constexpr uint32_t kModeText = 1u << 15;
    static constexpr uint32_t kModeSecond = 1u << 16;

    virtual ~IDrawingEditor() = default;

    // The scanned page images are shown in place of the score.
    virtual bool IsImageMode() const = 0;
    // Every staff is shown at full strength, as when printing.
    virtual bool IsAllStavesMode() const = 0;
    // Whether the entry's symbols draw at full strength.
    virtual bool IsActiveStaff(const CLayoutStaffEntry* entry) const = 0;
    virtual uint32_t GetGlobalMode() const = 0;
    virtual bool ShowsStaffTint() const = 0;
    virtual bool ShowsSpacingGuides() const = 0;
    // Where the editor stands; null when nowhere.
    virtual const CLayoutPage* GetCurrentPage() const = 0;
    virtual const CLayoutLine* GetCurrentLine() const = 0;
    virtual const CLayoutStaffEntry* GetCurrentStaffEntry() const = 0;
};
