#pragma once

#include <cstdint>

#include "platform/gdi/GdiTypes.h"

class CDC;
class CLayoutStaffEntry;
class CScorePainter;

// The score editor's ghost notehead: a grey notehead with its ledger lines at the staff position
// under the mouse, drawn in exclusive-or mode so that drawing it again takes it away. It keeps the
// position whose ghost is on the screen (the cursor) and the new one (the preview); the editor
// draws both on every mouse move and then makes the preview the cursor.
class CInsertCursorPainter {
public:
    // A mouse position in device units and in layout units.
    struct TPosition {
        TPoint device;
        TPoint layout;
    };

    explicit CInsertCursorPainter(CScorePainter* painter = nullptr) : m_painter(painter) {}

    // The first cursor drawing after a reset draws nothing: no ghost is on the screen yet.
    void Reset();
    // Erases the cursor's ghost and shows the preview's, in one paint pass.
    void DrawBoth(CDC* dc, int32_t lineX, const CLayoutStaffEntry* staff, bool tablature);
    void DrawCursor(CDC* dc, int32_t lineX, const CLayoutStaffEntry* staff, bool tablature);
    void DrawPreview(CDC* dc, int32_t lineX, const CLayoutStaffEntry* staff, bool tablature);

    void SetPainter(CScorePainter* painter) { m_painter = painter; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsEnabled() const { return m_enabled; }
    void SetCursor(const TPosition& position) { m_cursor = position; }
    void SetPreview(const TPosition& position) { m_preview = position; }
    const TPosition& GetCursor() const { return m_cursor; }
    const TPosition& GetPreview() const { return m_preview; }
    // The pitch word under the preview, as the last preview drawing found it.
    int32_t GetPreviewPitch() const { return m_previewPitch; }

private:
    // One ghost at the position, unless the skip counter takes the drawing or the pitch lies too
    // far from the staff; the pitch under the position goes out when asked.
    void DrawGhost(const TPosition& at, int32_t& skip, int32_t lineX, const CLayoutStaffEntry* staff, bool tablature,
                   int32_t* pitchOut);

    int32_t m_previewPitch = 0;
    TPosition m_cursor;
    TPosition m_preview;
    CScorePainter* m_painter = nullptr;
    int32_t m_cursorSkip = 0;
    int32_t m_previewSkip = 0;
    bool m_enabled = false;
};
