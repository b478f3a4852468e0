#pragma once

#include "app/palettes/QVToolBox.h"

class CDocument;
class CCmdUI;

// The mini console: control bar 501 with the transport buttons (1171 to 1174) and the tempo slider.
// Playback is not built yet: the console keeps its enabled state and answers the transport
// commands' updates from it.
class CQVMiniConsole : public CQVToolBox {
public:
    static constexpr int kBarId = 501;
    static constexpr int kFirstTransport = 1171;
    static constexpr int kLastTransport = 1174;
    static constexpr int kTempoSlider = 1175;

    bool CreateConsole(CMDIFrameWnd* frame);
    void EnableConsole(bool enable);
    bool IsConsoleEnabled() const { return m_enabled; }
    // The active score document's playback state changed (code 13: a new document is active).
    void OnPlaybackChange(CDocument* document, int code) {}
    // Transport commands: nothing plays yet.
    void OnCommand(int id) {}
    void UpdateCommand(CCmdUI& ui) const;

private:
    bool m_enabled = false;
};
