#pragma once

#include <array>

#include "dialogs/StaffPropDlg.h"
#include "platform/qt/Dialog.h"

// Custom tabulature: the number of strings of a tablature staff and the open pitch of each, from
// the string shown first (the highest) down.
class CCustTabDlg : public CDialog {
public:
    static constexpr int kTemplateId = 366;
    static constexpr int kIdcStrings = 2172;
    static constexpr int kIdcFirstPitch = 12101;
    static constexpr int kIdcFirstNumber = 12201;

    CCustTabDlg();

    // Copied in and out whole; pitches of strings past the count are carried unchanged.
    void SetTuning(const TCustomTab& tuning) { m_tuning = tuning; }
    const TCustomTab& GetTuning() const { return m_tuning; }

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void ReadControls();
    void ShowRows();

    TCustomTab m_tuning;
    // Changes of the string count count only between opening and closing.
    bool m_initialised = false;
};
