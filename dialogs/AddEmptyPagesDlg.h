#pragma once

#include "platform/qt/Dialog.h"

// Add empty pages: how many lines of music to append to the current part and how many empty
// measures each of them gets.
class CAddEmptyPagesDlg : public CDialog {
public:
    static constexpr int kTemplateId = 345;
    static constexpr int kIdcSystems = 1185;
    static constexpr int kIdcMeasures = 1162;
    static constexpr int kMinSystems = 1, kMaxSystems = 100;
    static constexpr int kMinMeasures = 1, kMaxMeasures = 10;

    CAddEmptyPagesDlg();

    // The values shown at opening, held to the spin ranges.
    void SetValues(int systems, int measuresPerSystem);
    int GetSystems() const { return m_systems; }
    int GetMeasuresPerSystem() const { return m_measures; }

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;

private:
    int m_systems = 3;
    int m_measures = 3;
};
