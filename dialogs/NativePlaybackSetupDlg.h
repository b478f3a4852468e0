#pragma once

#include <string>
#include <vector>

#include "platform/qt/Dialog.h"

class IPropertiesOwner;
class QListWidget;

// VST Playback Setup: the ordered list of the synthesizer's plug-in libraries (internal setting
// 1824, one path per line), edited in a list and written only by Apply or by OK after a change,
// and the "Use Mod Wheel Controller for Velocity" box, which the caller reads and stores. The first
// entry keeps its place: it can be changed but not removed or moved. Applying reloads an open
// synthesizer in place. While it exists the dialog is the process-wide setup dialog, so that the
// synthesizer can refresh its buttons when one of its windows closes.
class CNativePlaybackSetupDialog : public CDialog {
public:
    static constexpr int kTemplateId = 20719;
    enum {
        kList = 2101,
        kAdd = 2012,
        kChange = 2016,
        kMoveUp = 2017,
        kMoveDown = 2018,
        kRemove = 3,
        kDefaultPlugins = 2025,
        kApply = 20900,
        kShowEditor = 2019,
        kShowParameters = 2024,
        kModWheel = 2124,
    };

    // `settings` holds setting 1824; `defaultPlugin` is the default plug-in path (empty: none).
    CNativePlaybackSetupDialog(IPropertiesOwner* settings, std::string defaultPlugin);
    ~CNativePlaybackSetupDialog() override;

    // The registered setup dialog, or null.
    static CNativePlaybackSetupDialog* GetRegistered();

    // The check box: set before the dialog runs, read after it ended.
    void SetModWheel(bool on) { m_modWheel = on; }
    bool GetModWheel() const { return m_modWheel; }

    // The entries as the list shows them, and whether they differ from the setting.
    std::vector<std::string> GetEntries() const;
    bool IsChanged() const { return m_changed; }
    int GetSelection() const;
    void SetSelection(int index);
    // A plug-in window of the synthesizer was closed.
    void OnPluginWindowClosed() { UpdateButtons(); }

    // The setting's text for entries: each followed by a newline, empty ones left out.
    static std::string JoinEntries(const std::vector<std::string>& entries);

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnControlCommand(int id) override;
    void OnDestroy() override;

private:
    void UpdateButtons();
    void FillList(const std::vector<std::string>& entries, int selection);
    // The file dialog for a plug-in library; false when cancelled.
    bool ChooseLibrary(std::string& path) const;
    void Swap(int upper);
    void Apply();

    IPropertiesOwner* m_settings;
    std::string m_defaultPlugin;
    bool m_changed = false;
    bool m_modWheel = false;
    QListWidget* m_list = nullptr;
};
