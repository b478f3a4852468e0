#pragma once

#include "platform/qt/Dialog.h"

// Unify Score: which key signatures, time signatures, clefs and spacings of the current part are
// evened out, and whether the command runs by itself after a recognition.
class CUnifyScoreDlg : public CDialog {
public:
    static constexpr int kTemplateId = 157;
    static constexpr int kIdcKeys = 1040;
    static constexpr int kIdcTimes = 1041;
    static constexpr int kIdcClefs = 1042;
    static constexpr int kIdcSpacing = 1043;
    static constexpr int kIdcKeysTopStaff = 1056;
    static constexpr int kIdcKeysFirstMeasure = 1057;
    static constexpr int kIdcSpacingActive = 1058;
    static constexpr int kIdcSpacingFirst = 1059;
    static constexpr int kIdcParseForChanges = 1158;
    static constexpr int kIdcNoAutoLaunch = 1182;

    struct TChoices {
        bool keys = true;
        bool times = false;
        bool clefs = false;
        bool spacing = false;
        // Key basis: true for "Based on First Measure", false for the topmost staff line.
        bool keysFromFirstMeasure = true;
        // Spacing basis: true for the part's first system, false for the active one.
        bool spacingFromFirst = false;
        bool parseForChanges = false;
    };

    CUnifyScoreDlg();

    const TChoices& GetChoices() const { return m_choices; }
    // "Do not launch Unify Score after Recognition".
    void SetNoAutoLaunch(bool on) { m_noAutoLaunch = on; }
    bool GetNoAutoLaunch() const { return m_noAutoLaunch; }

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;
    void OnOK() override;

private:
    void ReadValues();
    void UpdateEnabling();

    TChoices m_choices;
    bool m_noAutoLaunch = false;
};
