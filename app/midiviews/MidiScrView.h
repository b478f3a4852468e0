#pragma once

#include <QEvent>
#include <QFocusEvent>
#include <QImage>
#include <QTimer>
#include <array>
#include <memory>
#include <string>

#include "app/view/ScrView.h"
#include "midi/views/MidiView.h"

class CMidi;
class CMidiViewBase;
class CQuavertine4Doc;

// The window of a graphical MIDI view: the view's logic (CMidiViewBase and its kinds) drawn into a
// buffer of the client size, fed with the mouse, the scroll bars and the document's updates, and
// served as its host. The logic is made at the first update, when the document's model exists.
class CMidiScrView : public CScrView, public IMidiViewHost {
public:
    // Commands of every graphical MIDI view.
    static constexpr int kCmdShowActualPlayback = 33216;
    static constexpr int kCmdSynchronize = 22400;
    static constexpr int kCmdSnapFirst = 22401;
    static constexpr int kCmdSnapLast = 22410;
    static constexpr int kCmdUndo = 57643;
    static constexpr int kCmdRedo = 57644;
    static constexpr int kSettingSynchronize = 1444;
    static constexpr int kCmdZoomMode = 375;
    static constexpr int kCmdShuttle = 32924;
    static constexpr int kCmdSelectDialog = 22458;
    static constexpr int kCmdFileSettings = 22418;
    static constexpr int kPrefVoiceColourFirst = 1554;

    CMidiScrView();
    ~CMidiScrView() override;

    CMidiViewBase* GetLogic() const { return m_logic.get(); }
    CQuavertine4Doc* GetMidiDocument() const;
    CMidi* GetMidi() const;

    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, long hint, void* object) override;
    void ZoomIn() override;
    void ZoomOut() override;
    void TrackMouse(unsigned flags, int x, int y) override;
    bool OnScrollBy(int dx, int dy, bool doScroll) override;
    // The client area as the logic draws it.
    QImage RenderClient();
    const std::string& GetStatusText(int pane) const;

    // IMidiViewHost.
    TRect GetClientRect() const override { return CScrView::GetClientRect(); }
    TPoint GetScrollPosition() const override { return CScrView::GetScrollPosition(); }
    void SetScrollSizes(int width, int height, int lineX, int lineY, int rulerHeight, int headerWidth) override;
    void ScrollTo(int x, int y) override { CScrView::ScrollTo(x, y); }
    void Invalidate(const TRect* rect) override;
    void UpdateAllViews(int32_t code, const CMidiHint* hint) override;
    void NotifyMidiViews(int32_t code, const CMidiHint* hint) override;
    void SetStatusText(int pane, const std::string& text) override;
    void SetTitleSuffix(const std::string& text) override;
    void SyncPaneGeometry() override;
    void SyncPaneTrack() override;
    void SyncShowActualPlayback() override;
    void CloseFrame() override;
    void SetCursorShape(EMidiCursor cursor) override;
    void SetToolTip(const std::string& text) override;
    void SetAutoScrollTimer(bool on) override;
    void AuditionNote(int pitch, int32_t duration, const CMidiInstrument* instrument, bool hold) override;
    void StopAuditionNote() override;
    bool IsShuttleOn() const override;
    bool IsScrubbing() const override;
    void StartScrub(int32_t tick) override;
    void ScrubTo(int32_t tick) override;
    void EndScrub() override;
    // Options > Shuttle on: one switch for every MIDI view, off at start.
    static bool IsShuttleSwitchOn();
    static void ToggleShuttle();
    bool IsSynchronizeOn() const override;
    COLORREF GetChannelColour(int channel) const override;
    bool IsZoomMode() const override;
    // Edit > Edit Mode > Zoom: entering keeps the edit-mode bits it replaces, leaving gives them back.
    static void ToggleZoomMode();

protected:
    virtual std::unique_ptr<CMidiViewBase> CreateLogic(CMidi* midi) = 0;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // On an event of an editable track, in written values: the event dialog.
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void RegisterCommands();
    void OnUndoRedo(bool undo);
    // Select...: the selection dialog over the view's MIDI root, then the views refreshed.
    void OpenSelectionDialog();

    std::unique_ptr<CMidiViewBase> m_logic;
    QImage m_buffer;
    QTimer m_autoScroll;
    std::array<std::string, 12> m_status;
    bool m_closing = false;
};
