#pragma once

#include <string>
#include <vector>

#include "midi/views/MidiEditCommands.h"
#include "midi/views/MidiViewBase.h"

class CMidiNote;
class CMidiTrack;
class CMidiTrackEvent;

// Every track of one part at once: a row per track, each measure of a track a cell, its notes small
// bars scaled to the track's pitch range. Notes are moved, re-timed and lengthened with the left
// button; a click on a track's header selects the track, a double click asks for its piano roll.
class CMidiOverView : public CMidiViewBase {
public:
    static constexpr int kRowUnits = 256;
    static constexpr int kLabelUnits = 128;
    // A bar is never thinner than 2 x 3 units.
    static constexpr int kMinHalfHeight = 3;

    // The pitch scale of a row: units per semitone and the bounds of the pitches shown.
    struct TPitchScale {
        double scale = 16.0;
        int low = -2;
        int high = 14;
    };
    // From the track's lowest and highest pitch (-1 without notes): whole octaves with two
    // semitones below and fourteen above, at least 16 semitones.
    static TPitchScale ScaleOf(int lowest, int highest);
    // The bar of a note in its row's units: two semitones tall about its pitch line.
    static TRect NoteBar(int left, int duration, int pitch, const TPitchScale& scale);

    CMidiOverView(IMidiViewHost& host, CMidi* midi);
    ~CMidiOverView() override;

    // A format-0 file shows its one track, track 0, at once.
    void SetPart(CMidiPart* part) override;
    bool IsTrack0Shown() const { return m_showTrack0; }
    bool CanToggleTrack0() const;
    void ToggleTrack0();
    bool CanGoToNextPart() const;
    bool CanGoToPreviousPart() const;
    void GoToNextPart();
    void GoToPreviousPart();
    void SelectAll();
    // The one selected shown track that may be deleted, else null.
    CMidiTrack* GetTrackToDelete() const;

    int GetFirstRow() const override { return m_showTrack0 ? 0 : 1; }
    int GetRowEnd() const override;
    int GetLabelHeight() const override { return kLabelUnits; }
    int GetRowHeight(int) const override { return kRowUnits; }
    const CMidiMeasure* GetRowMeasure(const CMidiSystem* system, int row) const override;
    std::string GetToolTipText(const CMidiRect* rect) const override;
    void BuildMeasureRects(CMidiMeasureRect& measureRect, const CMidiMeasure& measure, int row) override;
    void Layout() override;
    void DrawRowHeader(CDC& dc, int top, int bottom, int row) override;
    void SelectInRect(const TRect& clientRect) override;
    bool IsTracking() const override { return CMidiViewBase::IsTracking() || m_operation != 0; }
    void OnUpdate(int32_t code, const CMidiHint* hint) override;
    const TPitchScale& GetRowScale(int row) const;
    // The pitch at a model y of a row, and the client y of a pitch's line in the row.
    int PitchAtY(int modelY, int row) const;
    int YOfPitch(int pitch, int row) const;

    // Mouse.
    void OnSetCursor(int x, int y) override;
    void TrackMouse(unsigned flags, int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void AbandonDrag() override;
    // A double click on a track's header: the track whose piano roll opens, else null.
    CMidiTrack* OnLButtonDblClk(int x, int y);
    int GetOperation() const { return m_operation; }
    // The track of the header row at a client point, else null.
    CMidiTrack* HeaderTrackAt(int x, int y) const;

private:
    int RowBottom(int row) const;
    TRect NoteOutline(int left, int right) const;
    void EndDrag();
    // Whether the dragged note is still one of its track's events (an undo or another window may
    // have deleted it); only its address is compared.
    bool DragNoteIsInItsTrack() const;
    CUndoTransaction* Transaction() const;

    std::vector<TPitchScale> m_scales;
    int m_operation = 0;
    // The drag's own changes of a score-made track, written back when it ends.
    CScoreTrackDrag m_scoreDrag;
    CMidiNote* m_dragNote = nullptr;
    CMidiTrack* m_dragTrack = nullptr;
    int m_dragRow = 0;
    int m_initial = 0;
    int m_current = 0;
    int m_otherEnd = 0;
    TPoint m_grab;
    TRect m_outlineBase;
    bool m_showTrack0 = false;
};
