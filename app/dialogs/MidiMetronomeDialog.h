#pragma once

#include "platform/qt/Dialog.h"

class IPropertiesOwner;
class QComboBox;

// METRONOME SETTINGS: whether the metronome clicks while recording, its port and channel, the key
// and velocity of the primary and secondary beats, the lead-in measures and the synchro start.
// The values are the application's internal settings, read on construction and written on OK.
class CMidiMetronomeDialog : public CDialog {
public:
    enum : int {
        kMetronomeOn = 21032,
        kStepOn = 21033,
        kPort = 21034,
        kSynchroOn = 21035,
        kLeadIn = 21036,
        kLeadInSpin = 21037,
        kPrimaryOn = 21038,
        kPrimaryPitch = 21039,
        kPrimaryVolume = 21040,
        kPrimaryVolumeSpin = 21041,
        kSecondaryOn = 21042,
        kSecondaryPitch = 21043,
        kSecondaryVolume = 21044,
        kSecondaryVolumeSpin = 21045,
        kChannel = 20905,
    };

    // Settings null: the defaults, nothing stored.
    explicit CMidiMetronomeDialog(IPropertiesOwner* settings);

    bool IsMetronomeOn() const { return m_metronomeOn; }
    bool IsSynchroOn() const { return m_synchroOn; }
    int GetLeadIn() const { return m_leadIn; }
    int GetPrimaryPitch() const { return m_primaryPitch; }
    int GetSecondaryPitch() const { return m_secondaryPitch; }
    int GetPort() const { return m_port; }
    int GetChannel() const { return m_channel; }

    // A spin bar's click (up true: +1) on a numeric edit, within 0..127.
    void Spin(int edit, bool up);

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;
    void OnOK() override;
    void OnDestroy() override;

private:
    void FillPitches();
    bool IsDrumChannel() const;
    int& ValueOf(int edit);

    IPropertiesOwner* m_settings;
    bool m_metronomeOn = true;
    bool m_primaryOn = true;
    bool m_secondaryOn = true;
    bool m_synchroOn = false;
    int m_leadIn = 2;
    int m_primaryVolume = 120;
    int m_secondaryVolume = 90;
    int m_channel = 9;
    bool m_stepOn = false;
    int m_port = 0;
    int m_primaryPitch = 42;
    int m_secondaryPitch = 42;
    QComboBox* m_portCombo = nullptr;
    QComboBox* m_channelCombo = nullptr;
    QComboBox* m_primaryCombo = nullptr;
    QComboBox* m_secondaryCombo = nullptr;
};
