#pragma once

#include "app/dialogs/MidiSystemDialog.h"

class CMidiPart;
class CMidiTrack;
class QComboBox;

// File Settings: the MIDI part's time base, the default tempo, the first column's time and key
// signature and the instrument identification system. The dialog only collects the values;
// ApplyFileSettings puts them into the model.
class CMidiFileDialog : public CMidiSystemDialog {
public:
    enum : int {
        kTimeBase = 20948,
        kInstrumentSystem = 20981,
    };
    static constexpr int kInstrumentSystemCount = 4;

    explicit CMidiFileDialog(const CMidiPart& part);

    // After OK: ticks per quarter and the instrument system (-1: none chosen).
    int GetTimeBase() const { return m_timeBase; }
    int GetInstrumentSystem() const { return m_instrumentSystem; }

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnDestroy() override;

private:
    int m_timeBase;
    int m_instrumentSystem;
    QComboBox* m_timeBaseCombo = nullptr;
    QComboBox* m_systemCombo = nullptr;
};

// One "Chagne file settings" step: the first column's time signature (when it differs or the
// column has none of its own), key signature and tempo, the root's ticks per quarter, the part's
// instruments and the score's instrument names.
bool ApplyFileSettings(CMidiPart& part, const CMidiFileDialog& dialog);
// Runs the dialog on the part and applies it on OK; true when it was applied.
bool OpenFileSettings(CMidiPart& part);
