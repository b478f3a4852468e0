#pragma once

#include <cstdint>
#include <string>

#include "platform/qt/Dialog.h"

class CMidiSystem;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QScrollBar;

// System Settings: the tempo, time signature and key signature of one measure column. The dialog
// only collects the values; ApplySystemSettings puts them into the model.
class CMidiSystemDialog : public CDialog {
public:
    enum : int {
        kDenominator = 20950,
        kKey = 20951,
        kMajor = 20952,
        kMinor = 20953,
        kNumerator = 20949,
        kTempo = 20959,
        kTempoBar = 21013,
    };
    static constexpr int kMinTempoRange = 20;
    static constexpr int kMaxTempoRange = 300;
    static constexpr unsigned kIdsIntegerRange = 61705;

    explicit CMidiSystemDialog(const CMidiSystem& system);
    // The values in force at the column's start: its signatures, else none (key index 7, major);
    // the tempo at its start, else the root's default tempo, else 0.
    struct TSettings {
        int numerator = -1;
        int denominator = -1;
        int keyIndex = 7;
        int minor = 0;
        int tempo = 0;
    };
    static TSettings ReadSettings(const CMidiSystem& system);

    // After OK: the values chosen.
    int GetKey() const { return m_keyIndex - 7; }
    int GetNumerator() const { return m_numerator; }
    int GetDenominator() const { return m_denominator; }
    int GetTempo() const { return m_tempo; }
    // The tempo shown when the dialog opened (whole beats per minute).
    int GetOpenedTempo() const { return m_openedTempo; }
    bool IsMinor() const { return m_minor == 1; }

    // Text typed into the tempo field, as the user types it: false when it is undone.
    bool TypeTempo(const std::string& text);
    // The tempo field loses the focus.
    void LeaveTempo();
    // The scroll bar's action (QAbstractSlider::SliderAction).
    void ScrollTempo(int action);
    int GetTempoRangeMaximum() const;
    int GetTempoRangeMinimum() const;

protected:
    // For dialogs that add rows to these controls: the values shown, and the text of key index 7.
    CMidiSystemDialog(std::string caption, int widthUnits, int heightUnits, const TSettings& settings, std::string noKeyText);
    // The tempo, time and key rows from the top given, in dialog units.
    void CreateSettingControls(int top);
    void OnCreateControls() override;
    bool OnInitDialog() override;
    // Reads the rows; false (with a beep or a message) when a value is refused.
    bool ReadSettingControls();
    void OnOK() override;
    void OnDestroy() override;

private:
    void SetTempo(int tempo);

    std::string m_noKeyText = "No Key Signature";

    int m_denominator = -1;
    int m_numerator = -1;
    int m_keyIndex = 7;
    int m_tempo = 0;
    int m_openedTempo = 0;
    int m_minor = 0;
    QLineEdit* m_tempoEdit = nullptr;
    QScrollBar* m_tempoBar = nullptr;
    QComboBox* m_numeratorCombo = nullptr;
    QComboBox* m_denominatorCombo = nullptr;
    QComboBox* m_keyCombo = nullptr;
    QRadioButton* m_major = nullptr;
    QRadioButton* m_minorRadio = nullptr;
    bool m_updating = false;
};

// One "Change key signature" step: the column's time signature (when it differs or the column has
// none of its own), the key signature and mode, and the tempo; then the part's instruments.
bool ApplySystemSettings(CMidiSystem& system, const CMidiSystemDialog& dialog);
// Runs the dialog on a column and applies it on OK; true when it was applied.
bool OpenSystemDialog(CMidiSystem& system);
