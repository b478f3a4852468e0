#pragma once

#include <string>

#include "platform/qt/Dialog.h"

class CMidi;
class CMidiTrack;
class CUndoTransaction;
class QListWidget;

// "Choose track to record": the track a recording goes into or, with two hands offered and
// "Two hands notation" checked, a left-hand and a right-hand track and the pitch that splits them.
// "Add Track" adds a track of the name typed after the left-hand track and chooses it.
class CMidiNewTrackDialog : public CDialog {
public:
    static constexpr int kTrackLabel = 2086;
    static constexpr int kLeftLabel = 2087;
    static constexpr int kRightLabel = 2088;
    static constexpr int kTrackList = 2089;
    static constexpr int kRightList = 20891;
    static constexpr int kSplitLabel = 2090;
    static constexpr int kSplit = 2036;
    static constexpr int kNewTrackName = 1185;
    static constexpr int kAddTrack = 3;
    static constexpr int kTwoHands = 1158;

    CMidiNewTrackDialog(CMidi& midi, CUndoTransaction& transaction, bool twoHandsOffered);

    CMidiTrack* GetLeftTrack() const { return m_left; }
    CMidiTrack* GetRightTrack() const { return m_right; }
    int GetSplitPitch() const { return m_split; }
    bool IsTwoHands() const { return m_twoHands; }
    void SetSplitPitch(int pitch) { m_split = pitch; }

    // The tracks the lists offer, in their order.
    int GetListedCount() const;
    CMidiTrack* GetListedTrack(int row) const;
    // As the user's choices in the window.
    void SelectTrack(int row);
    void SelectRightTrack(int row);
    void SelectSplitPitch(int pitch);

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;
    void OnOK() override;

private:
    void FillLists();
    void EnableTwoHands();
    bool IsListed(const CMidiTrack* track) const;

    CMidi& m_midi;
    CUndoTransaction& m_transaction;
    bool m_twoHandsOffered;
    bool m_twoHands = false;
    CMidiTrack* m_left = nullptr;
    CMidiTrack* m_right = nullptr;
    int m_split = 60;
    QListWidget* m_trackList = nullptr;
    QListWidget* m_rightList = nullptr;
};
