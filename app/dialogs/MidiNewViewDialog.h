#pragma once

#include "platform/qt/Dialog.h"

class CMidi;
class CMidiTrack;
class QComboBox;
class QListWidget;

// "MIDI Views": the kind of a new MIDI window and the track it shows (for the overview, the part,
// by its first track).
class CMidiNewView : public CDialog {
public:
    static constexpr int kKind = 20889;
    static constexpr int kList = 20890;
    // The kinds, as the combo lists them (the MIDI window kinds).
    static constexpr int kPianoRoll = 0;
    static constexpr int kEventList = 1;
    static constexpr int kOverview = 2;
    static constexpr int kKaraoke = 3;

    explicit CMidiNewView(CMidi& midi, int kind = kOverview);

    // After OK: the kind and the chosen item's track (none without one).
    int GetKind() const { return m_kind; }
    CMidiTrack* GetTrack() const { return m_track; }

    // The items listed, in their order: their texts and tracks.
    int GetListedCount() const;
    CMidiTrack* GetListedTrack(int row) const;

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnDestroy() override;

private:
    void OnKindChanged();

    int m_kind;
    CMidiTrack* m_track = nullptr;
    CMidi& m_midi;
    int m_listIndex = -1;
    QComboBox* m_kindCombo = nullptr;
    QListWidget* m_list = nullptr;
};
