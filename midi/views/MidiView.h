#pragma once

#include <cstdint>
#include <string>

#include "midi/model/MidiHints.h"
#include "platform/gdi/GdiTypes.h"

class CMidiInstrument;

class CMidi;
class CMidiPart;
class CMidiTrack;

// View-update codes of the MIDI views beyond the model's own hints (MidiHints.h).
namespace qvmidiview {
constexpr int32_t kUpdateAll = 0;
constexpr int32_t kUpdateSelection = 10;
constexpr int32_t kUpdateSynchronize = 11;
constexpr int32_t kUpdatePlayStart = 12;
constexpr int32_t kUpdatePlaybackEnded = 13;
// Value modes: the written (notated) values, which the views edit, or the performed ones.
constexpr int kPerformedValues = 0;
constexpr int kWrittenValues = 1;
}  // namespace qvmidiview

// A view scrolled with Synchronize on tells the others the tick at its left edge (code 11).
class CSynchronizeHint : public CMidiHint {
public:
    CSynchronizeHint(int32_t partIndex, int32_t tick)
        : CMidiHint(qvmidiview::kUpdateSynchronize, nullptr), m_partIndex(partIndex), m_tick(tick) {}
    int32_t GetPartIndex() const { return m_partIndex; }
    int32_t GetTick() const { return m_tick; }

private:
    int32_t m_partIndex;
    int32_t m_tick;
};

// Every view of a document's MIDI model: its model, the update handler and the value mode.
class CMidiView {
public:
    virtual ~CMidiView() = default;
    virtual CMidi* GetMidi() const = 0;
    // The document's update reaches every MIDI view but the sender.
    virtual void OnMidiUpdate(CMidiView* sender, int32_t code, const CMidiHint* hint) = 0;
    virtual void SetValueMode(int mode) { m_valueMode = mode; }
    int GetValueMode() const { return m_valueMode; }
    bool IsWrittenMode() const { return m_valueMode == qvmidiview::kWrittenValues; }

protected:
    int m_valueMode = qvmidiview::kWrittenValues;
};

// A view bound to one part.
class CMidiPerPartView {
public:
    virtual ~CMidiPerPartView() = default;
    virtual CMidiPart* GetPart() const = 0;
    virtual void SetPart(CMidiPart* part) = 0;
};

// A view bound to one track.
class CMidiPerTrackView {
public:
    virtual ~CMidiPerTrackView() = default;
    virtual CMidiTrack* GetTrack() const = 0;
    virtual void SetTrack(CMidiTrack* track) = 0;
    // The channel (the voice for a score-linked track) that new events of the view get.
    virtual int GetChannel() const { return 0; }
};

// The fill of an event without a colour of its own.
constexpr COLORREF CMidiRect_DefaultFill = 0x0000FF;

// Cursors a MIDI view asks its window for.
enum class EMidiCursor { kArrow, kSizeWE, kSizeNS, kSizeNWSE, kSizeNESW, kSizeAll, kZoom };

// What the view's logic asks of its window and document. Pixels are client pixels of the window;
// the scroll position is the content's pixel at the data area's top-left corner.
class IMidiViewHost {
public:
    virtual ~IMidiViewHost() = default;
    // The client area from (0, 0), ruler and header included.
    virtual TRect GetClientRect() const = 0;
    virtual TPoint GetScrollPosition() const = 0;
    // Content size and line steps in pixels; the ruler and header are margins of the scrolling.
    virtual void SetScrollSizes(int width, int height, int lineX, int lineY, int rulerHeight, int headerWidth) = 0;
    // Scrolls to the content pixel (clamped by the window).
    virtual void ScrollTo(int x, int y) = 0;
    // Null repaints all.
    virtual void Invalidate(const TRect* rect) = 0;
    // Every view of the document, this one too.
    virtual void UpdateAllViews(int32_t code, const CMidiHint* hint) = 0;
    // Every MIDI view of the document but this one.
    virtual void NotifyMidiViews(int32_t code, const CMidiHint* hint) = 0;
    virtual void SetStatusText(int pane, const std::string& text) {}
    virtual void SetTitleSuffix(const std::string& text) {}
    // The other pane of a MIDI frame follows this view.
    virtual void SyncPaneGeometry() {}
    virtual void SyncPaneTrack() {}
    virtual void SyncShowActualPlayback() {}
    virtual void CloseFrame() {}
    virtual void SetCursorShape(EMidiCursor cursor) {}
    virtual void SetToolTip(const std::string& text) {}
    virtual void SetCapture(bool capture) {}
    // Timer 2: the drag's auto-scroll.
    virtual void SetAutoScrollTimer(bool on) {}
    // Sounds a note on the instrument's device and channel (none: the first device, channel 1; hold:
    // until the next one or the stop).
    virtual void AuditionNote(int pitch, int32_t duration, const CMidiInstrument* instrument, bool hold) {}
    virtual void StopAuditionNote() {}
    // The shuttle: the process-wide switch (View > Shuttle on), and the root's playback scrubbing
    // under the mouse: started at a tick (playback stopped and restarted in scrub mode, unless it
    // scrubs already), moved, and ended where it stands.
    virtual bool IsShuttleOn() const { return false; }
    virtual bool IsScrubbing() const { return false; }
    virtual void StartScrub(int32_t tick) {}
    virtual void ScrubTo(int32_t tick) {}
    virtual void EndScrub() {}
    // The program's colour of a MIDI channel (preferences 1284 to 1299).
    virtual COLORREF GetChannelColour(int channel) const { return CMidiRect_DefaultFill; }
    // The program's zoom mode (Edit > Edit Mode > Zoom): clicks zoom the view.
    virtual bool IsZoomMode() const { return false; }
    // Application setting 1444 ("Synchronize").
    virtual bool IsSynchronizeOn() const { return false; }
};
