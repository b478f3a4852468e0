#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "midi/views/MidiView.h"
#include "platform/gdi/GdiTypes.h"
#include "tests/midi/MidiTestSupport.h"

namespace qvtest {

// A window for a MIDI view's logic: a client area, a scroll position kept inside the content, and
// a record of what the view asked of it.
class TFakeMidiViewHost : public IMidiViewHost {
public:
    TRect GetClientRect() const override { return client; }
    TPoint GetScrollPosition() const override { return scroll; }
    void SetScrollSizes(int width, int height, int lineX, int lineY, int rulerHeight, int headerWidth) override {
        contentWidth = width;
        contentHeight = height;
        ruler = rulerHeight;
        header = headerWidth;
        ScrollTo(scroll.x, scroll.y);
    }
    void ScrollTo(int x, int y) override {
        scroll.x = std::clamp(x, 0, std::max(0, contentWidth - (client.Width() - header)));
        scroll.y = std::clamp(y, 0, std::max(0, contentHeight - (client.Height() - ruler)));
    }
    void Invalidate(const TRect*) override { ++invalidations; }
    // The document's update reaches the view too, as it does in the program.
    void UpdateAllViews(int32_t code, const CMidiHint* hint) override {
        updates.push_back(code);
        if (view != nullptr) view->OnMidiUpdate(nullptr, code, hint);
    }
    void NotifyMidiViews(int32_t code, const CMidiHint*) override { notified.push_back(code); }
    void SetStatusText(int pane, const std::string& text) override { status = text; }
    void SetTitleSuffix(const std::string& text) override { title = text; }
    void SyncPaneGeometry() override { ++geometrySyncs; }
    void CloseFrame() override { closed = true; }
    void SetCursorShape(EMidiCursor shape) override { cursor = shape; }
    void AuditionNote(int pitch, int32_t, const CMidiInstrument* instrument, bool) override {
        auditioned.push_back(pitch);
        auditionedOn.push_back(instrument);
    }
    bool IsZoomMode() const override { return zoomMode; }
    bool IsShuttleOn() const override { return shuttleOn; }
    bool IsScrubbing() const override { return scrubbing; }
    void StartScrub(int32_t tick) override {
        scrubs.push_back("start " + std::to_string(tick));
        scrubbing = true;
    }
    void ScrubTo(int32_t tick) override { scrubs.push_back("to " + std::to_string(tick)); }
    void EndScrub() override {
        scrubs.push_back("end");
        scrubbing = false;
    }

    CMidiView* view = nullptr;
    TRect client{0, 0, 600, 400};
    TPoint scroll;
    int contentWidth = 0;
    int contentHeight = 0;
    int ruler = 0;
    int header = 0;
    int invalidations = 0;
    int geometrySyncs = 0;
    bool closed = false;
    bool zoomMode = false;
    bool shuttleOn = false;
    bool scrubbing = false;
    std::vector<std::string> scrubs;
    EMidiCursor cursor = EMidiCursor::kArrow;
    std::vector<int32_t> updates;
    std::vector<int32_t> notified;
    std::vector<int> auditioned;
    std::vector<const CMidiInstrument*> auditionedOn;
    std::string status;
    std::string title;
};

// A document whose MIDI edits are undo steps of its history.
class TUndoDocument : public TFakeDocument {
public:
    CUndoTransaction* GetUndoTransaction() override { return &transaction; }
    CUndoHistory history;
    CUndoTransaction transaction{nullptr, &history, &idCounter};
};

// The model's description without its ends of track, which the model places itself after every
// change of its measures, outside the undo steps.
inline std::string WithoutEndsOfTrack(const std::string& text) {
    std::string kept;
    size_t from = 0;
    while (from < text.size()) {
        const size_t end = text.find('\n', from);
        const std::string line = text.substr(from, end == std::string::npos ? std::string::npos : end - from + 1);
        if (line.find(" s255 k47 ") == std::string::npos) kept += line;
        from = end == std::string::npos ? text.size() : end + 1;
    }
    return kept;
}

}  // namespace qvtest
