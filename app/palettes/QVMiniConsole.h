#pragma once

#include <cstdint>

#include "app/palettes/QVToolBox.h"

class CDocument;
class CCmdUI;
class CQuavertine4Doc;

// The spring-loaded tempo slider: held away from its centre it speeds playback up (right) or slows
// it down (left) by up to three times, through engine word 157; released it returns to the centre.
class CQVTempoToolBoxSlider : public CQVToolBoxSlider {
public:
    static constexpr int kCentre = 50;
    // Word 157 of a slider position: the faster and slower percentages, 100 to 300.
    static uint32_t TempoWord(int position);
    void SetPos(int position) override;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The mini console: control bar 501 with the transport buttons (1171 to-beginning, 1172 stop, 1173
// play/pause, 1174 record) and the tempo slider. The buttons act on the score document of the
// active view; the play/pause button is checked while it plays.
class CQVMiniConsole : public CQVToolBox {
public:
    static constexpr int kBarId = 501;
    static constexpr int kFirstTransport = 1171;
    static constexpr int kToBeginning = 1171;
    static constexpr int kStop = 1172;
    static constexpr int kPlayPause = 1173;
    static constexpr int kRecord = 1174;
    static constexpr int kLastTransport = 1174;
    static constexpr int kTempoSlider = 1175;

    bool CreateConsole(CMDIFrameWnd* frame);
    void EnableConsole(bool enable);
    bool IsConsoleEnabled() const { return m_enabled; }
    // The document's playback state changed (code 13): the play/pause button is checked while its
    // model plays, the record button while it records.
    void OnPlaybackChange(CDocument* document, int code);
    void OnCommand(int id);
    void UpdateCommand(CCmdUI& ui) const;
    bool IsButtonChecked(int id) const;

private:
    void SetButtonCheck(int id, bool checked);
    CQuavertine4Doc* GetActiveScoreDocument() const;

    bool m_enabled = false;
};
