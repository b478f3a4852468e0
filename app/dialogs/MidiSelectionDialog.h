#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/GdiTypes.h"
#include "platform/qt/Dialog.h"

class CMidi;
class CMidiTrack;
class CMidiViewBase;
class CColorListBox;
class QListWidget;
class QLineEdit;

// Select: the events of chosen tracks in a time range (or whole) and of chosen voices or channels.
// OK replaces the MIDI root's selection; the opener refreshes the views.
class CMidiSelectionDialog : public CDialog {
public:
    static constexpr int kFrom = 21006;
    static constexpr int kTo = 21007;
    static constexpr int kFromSpin = 21008;
    static constexpr int kToSpin = 21009;
    static constexpr int kTrackList = 21010;
    static constexpr int kFull = 21011;
    static constexpr int kTracksAll = 21012;
    static constexpr int kVoicesAll = 21013;
    static constexpr int kVoiceList = 21014;
    static constexpr int kAll = 20483;

    // The view (may be null) gives the snap grid; one voice or channel item per colour.
    CMidiSelectionDialog(CMidi& midi, const CMidiViewBase* view, std::vector<COLORREF> itemColours);

    int32_t GetFrom() const { return m_from; }
    int32_t GetTo() const { return m_to; }

    // The selection OK makes: every event of the tracks when whole, else their events from..to in
    // the channels of the mask (all bits: every channel); everything else deselected.
    static void Select(CMidi& midi, const std::vector<CMidiTrack*>& tracks, bool whole, int32_t from, int32_t to,
                       uint32_t channelMask);

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;
    void OnOK() override;
    void OnDestroy() override;

private:
    int SelectedTrackCount() const;
    void SelectAllTracks(bool select);
    void OnTrackSelectionChanged();
    void OnVoiceSelectionChanged();
    void ShowVoices(bool all);
    // A new from or to: shown, and the Full check and the track choice follow.
    void SetRange(int32_t from, int32_t to);
    void Step(bool isFrom, int delta);
    // Reads an edit when it is left; false (the value shown again, a beep) when unreadable.
    bool FinishEdit(bool isFrom);
    int32_t SnapTo(int32_t tick, int32_t keep) const;

    CMidi& m_midi;
    const CMidiViewBase* m_view;
    std::vector<COLORREF> m_colours;
    int32_t m_from = -1;
    int32_t m_to = -1;
    int32_t m_minimum = 0;
    int32_t m_maximum = 0;
    bool m_updating = false;
    QListWidget* m_tracks = nullptr;
    CColorListBox* m_voices = nullptr;
    QLineEdit* m_fromEdit = nullptr;
    QLineEdit* m_toEdit = nullptr;
};
