#pragma once

#include <cstdint>

class CLayoutLine;
class CLayoutPage;
class CLayoutStaffEntry;

// What page, line and staff drawing ask of the score editor that shows them. The editor implements
// it; printing and export draw without one (a null pointer).
class IEditorQueries {
public:
    // Bits of the global mode word.
    static constexpr uint32_t kModeText = 1u << 15;
    static constexpr uint32_t kModeSecond = 1u << 16;
    // Bit of the global view option word: hidden voice chunks take part in layout.
    static constexpr uint32_t kViewHiddenVoices = 0x10000;

    virtual ~IEditorQueries() = default;

    // Where the editor stands; each may be null. Stale after a relayout until SyncWithScore.
    virtual const CLayoutPage* GetCurrentPage() const = 0;
    virtual const CLayoutLine* GetCurrentLine() const = 0;
    virtual const CLayoutStaffEntry* GetCurrentStaffEntry() const = 0;
    virtual bool IsStale() const = 0;
    // Reads the current page, line and staff entry again from the score's layout.
    virtual bool SyncWithScore() = 0;

    // Showing the scanned page images.
    virtual bool IsImageMode() const = 0;
    virtual bool IsAllStavesMode() const = 0;
    // The two guides of the current line: its staff tint and its spacing guides.
    virtual bool ShowsStaffTint() const = 0;
    virtual bool ShowsSpacingGuides() const = 0;
    virtual bool ShowsVelocityOverlay() const = 0;
    virtual bool ShowsTempoOverlay() const = 0;
    virtual bool ShowsStaffHandles() const = 0;
    virtual uint32_t GetGlobalMode() const = 0;
    virtual uint32_t GetViewOptions() const = 0;
    // Whether the entry is drawn at full strength: always in image or all-staves mode; never while
    // an overlay is on, nor, in a focused mode, for entries other than the current one.
    virtual bool IsActiveStaff(const CLayoutStaffEntry* entry) const = 0;
};
