#pragma once

#include <array>
#include <string>

#include "dialogs/StaffPropDlg.h"
#include "platform/qt/Dialog.h"
#include "score/tables/TabTemplates.h"

// Custom tabulature: the number of strings of a tablature staff and the open pitch of each, from
// the string shown first (the highest) down.
class CCustTabDlg : public CDialog {
public:
    static constexpr int kTemplateId = 366;
    static constexpr int kIdcStrings = 2172;
    static constexpr int kIdcFirstPitch = 12101;
    static constexpr int kIdcFirstNumber = 12201;
    static constexpr int kIdcTemplateName = 1172;
    static constexpr int kIdcLoadTemplate = 2178;
    static constexpr int kIdcSaveTemplate = 2174;
    static constexpr int kMatchTimer = 1;
    static constexpr unsigned kIdsWriteFailed = 61705;

    CCustTabDlg();

    // Copied in and out whole; pitches of strings past the count are carried unchanged.
    void SetTuning(const TCustomTab& tuning) { m_tuning = tuning; }
    const TCustomTab& GetTuning() const { return m_tuning; }

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnControlCommand(int id) override;
    void OnTimer(int id) override;

private:
    void ReadControls();
    void FillControls();
    void ShowRows();
    void Match();
    void LoadTemplate();
    void SaveTemplate();

    TCustomTab m_tuning;
    TTabTemplates m_templates;
    // Changes of the string count count only between opening and closing.
    bool m_initialised = false;
};

// Picks one of the saved tunings by its name.
class CCustTabLoadTemplateDlg : public CDialog {
public:
    static constexpr int kTemplateId = 368;
    static constexpr int kIdcNames = 2177;

    CCustTabLoadTemplateDlg();
    const TTabTemplates& GetTemplates() const { return m_templates; }
    const std::string& GetChosen() const { return m_chosen; }

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;

private:
    TTabTemplates m_templates;
    std::string m_chosen;
};

// Names the tuning to save; a name of white space alone keeps the dialog open.
class CCustTabSaveTemplateDlg : public CDialog {
public:
    static constexpr int kTemplateId = 369;
    static constexpr int kIdcName = 2176;

    CCustTabSaveTemplateDlg();
    const std::string& GetName() const { return m_name; }

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;

private:
    std::string m_name;
};
