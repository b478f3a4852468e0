#pragma once

#include <memory>
#include <string>
#include <vector>

#include "midi/views/MidiEditCommands.h"
#include "midi/views/MidiViewBase.h"

class CMidiInstrument;
class CMidiNote;
class CMidiTrack;
class CMidiTrackEvent;

// One track as note bars on a keyboard grid: a row per pitch (127 at the top), the keyboard in the
// header column, the track's program changes as triangles in the ruler. Notes are moved,
// lengthened, re-timed, re-pitched and changed in velocity with the left button, drawn with the
// right one, and the keys sound when clicked; each edit is one undo step of the document.
class CMidiPianoRoll : public CMidiViewBase, public CMidiPerTrackView {
public:
    static constexpr int kRowUnits = 256;
    static constexpr int kPitchCount = 128;
    // Velocity of a drawn note.
    static constexpr int kDrawnVelocity = 85;

    CMidiPianoRoll(IMidiViewHost& host, CMidi* midi);
    ~CMidiPianoRoll() override;

    // CMidiPerTrackView.
    CMidiTrack* GetTrack() const override { return m_track; }
    void SetTrack(CMidiTrack* track) override;
    int GetChannel() const override { return m_channel; }
    void SetChannel(int channel) { m_channel = channel; }
    // A default track of the part: track 1 of a multi-track file, track 0 of a format-0 file.
    void SetPart(CMidiPart* part) override;

    int GetRowEnd() const override { return m_track != nullptr ? kPitchCount : 0; }
    int GetLabelHeight() const override { return kRowUnits; }
    int GetRowHeight(int) const override { return kRowUnits; }
    const CMidiMeasure* GetRowMeasure(const CMidiSystem* system, int row) const override;
    std::string GetToolTipText(const CMidiRect* rect) const override;
    void Layout() override;
    void DrawRowHeader(CDC& dc, int top, int bottom, int row) override;
    void DrawRowHeaders(CDC& dc) override;
    void DrawSelectedRanges(CDC& dc) override;
    void DrawEvents(CDC& dc) override;
    void Paint(CDC& dc) override;
    void UpdateTitle() override;
    void SelectInRect(const TRect& clientRect) override;
    void OnUpdate(int32_t code, const CMidiHint* hint) override;
    bool IsTracking() const override { return CMidiViewBase::IsTracking() || m_operation != 0; }
    void DrawProgramChanges(CDC& dc);
    const std::vector<std::unique_ptr<CMidiMeasureRect>>& GetProgramStrip() const { return m_strip; }

    // Mouse.
    void OnSetCursor(int x, int y) override;
    void TrackMouse(unsigned flags, int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void AbandonDrag() override;
    void OnRButtonDown(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    int GetOperation() const { return m_operation; }
    // The track's notes may be edited here: an editable track that is no staff's.
    bool TrackEditable() const;
    int GetAuditionedPitch() const { return m_auditionPitch; }

    // Commands.
    bool CanGoToNextTrack() const;
    bool CanGoToPreviousTrack() const;
    void GoToNextTrack();
    void GoToPreviousTrack();
    void SelectAll();

    // The pitch of a model unit (rows from the top), clamped.
    static int PitchAtUnit(int unit);
    static bool IsBlackKey(int pitch);
    // The bar of a note of the pitch and velocity in its measure's units.
    static TRect NoteRect(int left, int duration, int pitch, int velocity);

private:
    void BuildNoteRects(CMidiMeasureRect& notes, CMidiMeasureRect& marks, const CMidiMeasure& measure);
    void FitPitchRange();
    // The client rectangle of the dragged note's bounds with the times given (-1 keeps a side).
    TRect NoteOutline(int left, int right) const;
    void Audition(int x, int y);
    void EndDrag();
    CUndoTransaction* Transaction() const;

    CMidiTrack* m_track = nullptr;
    int m_channel = 0;
    int m_operation = 0;
    // The drag's own changes of a score-made track, written back when it ends.
    CScoreTrackDrag m_scoreDrag;
    CMidiNote* m_dragNote = nullptr;
    CMidiTrackEvent* m_dragEvent = nullptr;
    int m_drawPitch = 0;
    int m_initial = 0;
    int m_current = 0;
    int m_otherEnd = 0;
    TPoint m_grab;
    TRect m_outlineBase;
    bool m_audition = false;
    int m_auditionPitch = -1;
    std::vector<std::unique_ptr<CMidiMeasureRect>> m_strip;
};
