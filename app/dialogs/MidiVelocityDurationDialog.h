#pragma once

#include <optional>
#include <string>

#include "platform/qt/Dialog.h"

class QLineEdit;
class QScrollBar;

// Velocity and Duration: the percentages the selected notes' velocities and durations are scaled
// by. Each has an edit and a bar of 0..200; a typed percentage above the bar's end widens it, and
// none is below 1.
class CMidiVelocityDurationDialog : public CDialog {
public:
    static constexpr int kVelocityEdit = 21017;
    static constexpr int kVelocityBar = 21018;
    static constexpr int kDurationEdit = 20903;
    static constexpr int kDurationBar = 21020;
    static constexpr int kBarMaximum = 200;

    CMidiVelocityDurationDialog();

    int GetVelocityPercent() const { return m_velocity; }
    int GetDurationPercent() const { return m_duration; }
    // Whether a text typed into a percentage edit stands: digits only, and not only zeros (an
    // empty text stands while typing).
    static bool IsTypedPercent(const std::string& text);
    // The percentage a finished edit gives: a text starting with a digit, at least 1; else none.
    static std::optional<int> FinishedPercent(const std::string& text);

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnDestroy() override;

private:
    struct TPercent {
        int editId;
        int barId;
        int* value;
        QLineEdit* edit = nullptr;
        QScrollBar* bar = nullptr;
        std::string lastText;
    };
    void Connect(TPercent& percent);
    // A new value (at least 1): the bar widens to hold it and shows it, the edit its number.
    void SetPercent(TPercent& percent, int value);
    void FinishEdit(TPercent& percent);

    int m_velocity = 100;
    int m_duration = 100;
    TPercent m_velocityControls{kVelocityEdit, kVelocityBar, &m_velocity, nullptr, nullptr, {}};
    TPercent m_durationControls{kDurationEdit, kDurationBar, &m_duration, nullptr, nullptr, {}};
};
