#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "platform/qt/Dialog.h"
#include "score/tables/ETextStyleMgr.h"

class CETextStyleLib;
class QListWidget;
class QPaintEvent;

// The example of a style: its text (or the style's name when the text is empty) in the style's
// font and colour on white.
class CTextCtrl : public QWidget {
public:
    void SetStyle(const CETextStyleMgr* table, int style, std::string text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const CETextStyleMgr* m_table = nullptr;
    int m_style = 0;
    std::string m_text;
};

// Style name: the name of a new style.
class CTextStylesNewDlg : public CDialog {
public:
    static constexpr int kName = 1152;

    CTextStylesNewDlg();
    const std::string& GetName() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;

private:
    std::string m_name;
};

// Text Style Library: the styles of the library to add to the score, and Remove, which takes styles
// out of the library (Cancel puts them back at its end).
class CTextStylesLibDialog : public CDialog {
public:
    static constexpr int kList = 2034;
    static constexpr int kRemove = 2012;

    explicit CTextStylesLibDialog(CETextStyleLib* library);
    const CETextStyleMgr& GetChosen() const { return m_chosen; }
    bool RemovedAny() const { return m_removedAny; }
    // Selects the items of these names only (the window must exist).
    void SelectNames(const std::vector<std::string>& names);

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override { m_list = nullptr; }

private:
    void Refill();
    bool IsSelected(const std::string& name) const;

    CETextStyleLib* m_library;
    CETextStyleMgr m_chosen;
    CETextStyleMgr m_removed;
    bool m_removedAny = false;
    QListWidget* m_list = nullptr;
};

// Text style: the score's styles in a working copy; OK writes them into the target table. Styles
// deleted here stay in the target at their places: the caller moves their texts to style 0.
class CTextStylesDlg : public CDialog {
public:
    static constexpr int kList = 1120;
    static constexpr int kAdd = 1024;
    static constexpr int kModify = 1025;
    static constexpr int kDelete = 1026;
    static constexpr int kSave = 2012;
    static constexpr int kLoad = 2016;
    static constexpr int kExample = 1076;
    static constexpr unsigned kIdsSample = 45000;
    static constexpr unsigned kIdsStandard = 34000;
    static constexpr unsigned kIdsDeleteAsk = 34001;
    static constexpr unsigned kIdsOverwrite = 63062;
    static constexpr unsigned kIdsAdded = 63063;
    static constexpr unsigned kIdsDamagedLibrary = 63064;

    // Picks a style's font and colour (the name stays); false when the user cancels.
    using TFontChooser = std::function<bool(tagETextStyle& style, QWidget* parent)>;
    // Tests put their own chooser and library in; each returns the one it replaced.
    static TFontChooser SetFontChooser(TFontChooser chooser);
    using TLibraryFactory = std::function<std::unique_ptr<CETextStyleLib>()>;
    static TLibraryFactory SetLibraryFactory(TLibraryFactory factory);

    CTextStylesDlg(CETextStyleMgr* target, std::string sampleText);

    // Before the run: the style shown first (an index of the target) and whether the list is locked.
    void SetCurrentStyle(int style) { m_current = style; }
    void SetLocked(bool locked) { m_locked = locked; }
    // After OK: the chosen style's index in the target.
    int GetCurrentStyle() const { return m_current; }
    bool IsChanged() const { return m_changed; }
    const std::vector<int>& GetDeletedStyles() const { return m_deleted; }
    const CETextStyleMgr& GetWorking() const { return m_working; }
    // Chooses the item of a working style, as a click in the list does.
    void SelectWorkingStyle(int working);
    // Delete style: a standard style is refused with a message.
    void DeleteCurrentStyle();

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;
    void OnOK() override;
    void OnDestroy() override;

private:
    void OnSelectionChanged();
    void OnModify();
    void OnAdd();
    void OnSaveStyle();
    void OnLoadStyles();
    // Lists a working style and answers its row.
    int AddItem(int working);
    int RowOfWorking(int working) const;
    void UpdateExample();
    void ApplyEnabling();
    bool AskName(std::string& name);
    std::unique_ptr<CETextStyleLib> OpenLibrary();

    CETextStyleMgr* m_target;
    CETextStyleMgr m_working;
    std::vector<int> m_targetIndex;
    int m_lastInherited = -1;
    int m_current = 0;
    bool m_locked = false;
    bool m_changed = false;
    std::vector<int> m_deleted;
    std::string m_sample;
    QListWidget* m_list = nullptr;
    CTextCtrl* m_example = nullptr;
};
