#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/qt/Dialog.h"

class CMidiTrack;
class CUndoTransaction;
class QLineEdit;

// Track Properties: renames and transposes one track, and offers the track commands (new, delete,
// duplicate, open as piano roll or event list). OK applies the name and the transposition, each
// its own undo step; every command button ends with OK.
class CMidiTrackDialog : public CDialog {
public:
    static constexpr int kName = 20928;
    static constexpr int kTransposeLabel = 20934;
    static constexpr int kTranspose = 20935;
    static constexpr int kTransposeSpin = 20942;
    static constexpr int kNewTrack = 20484;
    static constexpr int kDeleteTrack = 20485;
    static constexpr int kPianoRoll = 20486;
    static constexpr int kEventList = 20487;
    static constexpr int kDuplicateTrack = 20488;
    static constexpr int kMaxTransposition = 64;
    static constexpr unsigned kIdsIntegerRange = 61705;

    // The view kinds the view buttons ask for: 0 piano roll, 1 event list.
    using TOpenView = std::function<void(CMidiTrack& track, int kind)>;
    using TRefresh = std::function<void()>;

    // Without a transaction the track's MIDI root's undo manager is used.
    CMidiTrackDialog(CMidiTrack* track, CUndoTransaction* transaction, TOpenView openView, TRefresh refresh);

    CMidiTrack* GetTrack() const { return m_track; }
    // Whether a transposition text stands while typing: an optional minus and digits within
    // -64..64 (a lone minus or nothing stands too).
    static bool IsTypedTransposition(const std::string& text);

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;

private:
    void NewTrack();
    void DeleteTrack();
    void DuplicateTrack();
    void StepTransposition(int delta);

    CMidiTrack* m_track;
    CUndoTransaction* m_transaction;
    TOpenView m_openView;
    TRefresh m_refresh;
    std::string m_name;
    std::string m_openedName;
    int m_transposition = 0;
    // A command added or removed a track: the views are refreshed on closing.
    bool m_structureChanged = false;
    std::string m_lastTransposition = "0";
    QLineEdit* m_transposeEdit = nullptr;
};
