#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "midi/views/MidiEditCommands.h"
#include "midi/views/MidiViewBase.h"

class CMidiControlEvent;
class CMidiTempo;
class CMidiTrack;

// One drawn element of a lane: a velocity bar, or a level step of the tempo or a controller from
// the previous event to this one. Painted by its view, not by itself.
class CMidiControllerRect : public CMidiRect {
public:
    using CMidiRect::CMidiRect;
    void Draw(CDC&, double, double, bool) const override {}
};

// One lane of continuous data of a track along the time axis, drawn with the mouse: the note
// velocities, the tempo, or the values of one controller. Value space runs across in ticks of the
// measure rectangle and down from 0 to 128; the lower pane of a piano-roll window.
class CMidiControllers : public CMidiViewBase, public CMidiPerTrackView {
public:
    static constexpr int kLaneUnits = 128;
    static constexpr int kLaneVelocity = 0;
    static constexpr int kLaneTempo = 1;
    // Item data of the lane chooser's first two entries.
    static constexpr int kVelocityData = 255;
    static constexpr int kTempoData = 254;
    static constexpr int kLaneCount = 129;
    // Carry values of a lane before any event.
    static constexpr int kDefaultTempo = 120;
    static constexpr int kDefaultLevel = 85;
    static constexpr COLORREF kVelocityColour = 0x00AA00;
    static constexpr COLORREF kLevelColour = 0x0080FF;
    static constexpr int kMinTempo = 20;
    static constexpr int kMaxTempo = 300;

    CMidiControllers(IMidiViewHost& host, CMidi* midi);
    ~CMidiControllers() override;

    // Value space of the tempo: 20 beats per minute at 127, 300 at 0.
    static int TempoToY(int beatsPerMinute) { return (kMinTempo - beatsPerMinute) * 127 / 280 + 127; }
    static int YToTempo(int y) { return (127 - y) * 280 / 127 + kMinTempo; }
    // The labels' step of a scale from min to max over a height: labels at least 15 pixels apart.
    static int ScaleStep(int min, int max, int height);
    // The chooser's entries: item data and text of a lane.
    static int LaneData(int lane);
    static std::string LaneName(int lane);

    // CMidiPerTrackView.
    CMidiTrack* GetTrack() const override { return m_track; }
    void SetTrack(CMidiTrack* track) override;
    int GetChannel() const override { return 0; }
    void SetPart(CMidiPart* part) override;

    int GetLane() const { return m_lane; }
    // A new lane: the carry values start again, the lane is laid out and drawn.
    void SetLane(int lane);
    const std::vector<int>& GetCarries() const { return m_carries; }

    int GetRowEnd() const override { return 1; }
    int GetLabelHeight() const override { return kLaneUnits; }
    int GetRowHeight(int) const override { return kLaneUnits; }
    const CMidiMeasure* GetRowMeasure(const CMidiSystem* system, int row) const override;
    void Layout() override;
    void DrawRowHeader(CDC& dc, int top, int bottom, int row) override;
    void DrawSelectedRanges(CDC&) override {}
    void Paint(CDC& dc) override;
    void UpdateTitle() override;
    void UpdateExtent() override;
    void OnUpdate(int32_t code, const CMidiHint* hint) override;
    bool IsTracking() const override { return CMidiViewBase::IsTracking() || m_dragging; }

    // Mouse.
    void OnSetCursor(int x, int y) override;
    void TrackMouse(unsigned flags, int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void AbandonDrag() override;
    bool IsDragging() const { return m_dragging; }
    // The lane may be drawn: written values and an editable track that is no staff's (a staff's
    // track is made again from its score).
    bool LaneEditable() const;

    bool CanGoToNextTrack() const;
    bool CanGoToPreviousTrack() const;
    void GoToNextTrack();
    void GoToPreviousTrack();

private:
    // Value-space point of a client pixel, y clamped to the lane.
    TPoint ToValue(int x, int y) const;
    void ResetCarries();
    void BuildLane(CMidiMeasureRect& rect, const CMidiMeasure* measure, size_t column);
    void BuildVelocities(CMidiMeasureRect& rect, const CMidiMeasure& measure);
    // The measure rectangle of the first row holding value-space x, and its index.
    CMidiMeasureRect* RectAt(int x, size_t* index = nullptr) const;
    // The tick in its measure of value-space x in a rectangle.
    static int TickIn(const CMidiMeasureRect& rect, int x);
    // The measure whose events the lane shows in a column: the part's first track for the tempo.
    CMidiMeasure* LaneMeasure(const CMidiMeasureRect& rect) const;
    void DragStep(TPoint from, TPoint to);
    void DrawVelocities(TPoint from, TPoint to);
    // Answer whether the views were updated.
    bool SetTempoAt(TPoint at);
    bool SetControllerAt(TPoint at);
    // Deletes the lane's events from p to q (value space); true when one went.
    bool DeleteRange(TPoint p, TPoint q);
    void FinishDrag();
    CUndoTransaction* Transaction() const;

    CMidiTrack* m_track = nullptr;
    bool m_dragging = false;
    // A velocity stroke over a score-made track, written back when it ends.
    CScoreTrackDrag m_scoreDrag;
    TPoint m_lastMouse;
    std::vector<int> m_carries;
    int m_lane = kLaneVelocity;
    int m_dragLevel = 0;
};
