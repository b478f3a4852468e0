#pragma once

#include <QPoint>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/EMFPrevNextDialog.h"
#include "layout/LayoutEditTypes.h"
#include "score/containers/Part.h"

class CLayoutLine;
class CScrollListBox;
class CStaff;
class CUndoTransaction;

// One regular staff as the System Manager shows and edits it.
struct TSystemStaffEntry {
    CStaff* staff = nullptr;
    std::string name;
    std::string abbreviation;
    int32_t instrumentTemplate = 0;
    std::array<int32_t, 4> programs{};
    bool onLine = false;
};

// System Manager: the regular staves of every part, and for the current part which of them the
// current line (or the part) shows, which voices show, their names, abbreviations and voice
// programs, staves inserted and removed; applied to the line, the following lines, the part or
// the names alone, as one step each time.
class CEMFSystemDlg : public CEMFPrevNextDialog {
public:
    static constexpr int kTemplateId = 141;
    static constexpr int kIdcList = 1120;
    static constexpr int kIdcControlling = 1136;
    static constexpr int kIdcApplyTo = 1138;
    static constexpr int kIdcNameEditor = 1139;
    static constexpr int kIdcProgramEditor = 1140;
    static constexpr int kIdcAbbreviationEditor = 1153;
    static constexpr int kIdcStaffBox = 1040;  // to 1047
    static constexpr int kIdcVoiceBox = 1048;  // to 1051
    static constexpr int kIdcApplyVisibility = 1052;
    static constexpr int kIdcApplyNames = 1053;
    static constexpr int kIdcApplyVoices = 1054;
    static constexpr int kIdcInsertAbove = 1024;
    static constexpr int kIdcInsertBelow = 1025;
    static constexpr int kIdcRemove = 1026;
    static constexpr int kIdcApplyToNew = 1027;
    static constexpr int kIdcApply = 1028;
    // The dialog's end when the changes go to a new document made from the part.
    static constexpr int kResultApplyToNew = 6;
    static constexpr unsigned kStrOkNew = 24608;
    static constexpr int kIdcBelowBoxes = 1088;
    static constexpr int kIdcTemplates = 2012;
    static constexpr unsigned kStrAddNewPart = 24607;
    // Controlling System and Apply To, by their codes.
    static constexpr int kActive = 128;
    static constexpr int kSuper = 8;
    static constexpr int kApplySystem = 128;
    static constexpr int kApplySystemOn = 4;
    static constexpr int kApplyPart = 32;
    static constexpr int kApplySuperSystem = 8;
    static constexpr int kApplyAll = 16;
    static constexpr int kCodes[7] = {kActive, kSuper, kApplySystem, kApplySystemOn, kApplyPart, kApplySuperSystem, kApplyAll};
    // Row flags.
    static constexpr uint8_t kRowChecked = 0x01;
    static constexpr uint8_t kRowOtherPart = 0x10;
    static constexpr uint8_t kRowFixed = 0x20;
    static constexpr int kMaxRows = 3200;
    static constexpr unsigned kMsgNoStaffChecked = 167;
    static constexpr unsigned kMsgMayLoseNotes = 47;
    static constexpr int32_t kPrefAskBeforeHiding = 770;

    // What the dialog needs of the score editor besides its moves.
    class IEditor : public INavigator {
    public:
        // Brings the editor up to date with the score.
        virtual void Sync() = 0;
        virtual CPart* GetPart() = 0;
        virtual const CLayoutLine* GetLine() = 0;
        virtual CUndoTransaction* GetTransaction() = 0;
        // 1 where a staff of the part (one row per staff index), or of the line, holds the voice.
        virtual void GetPartVoices(TVoiceUsage& table) = 0;
        virtual void GetLineVoices(TVoiceUsage& table) = 0;
    };

    // Opens in "Super" mode when asked since the last dialog was made (the recognition report).
    explicit CEMFSystemDlg(IEditor& editor);
    static void StartNextInSuper();

    // ---- the state, for the opener and tests
    const std::vector<TSystemStaffEntry>& GetEntries() const { return m_entries; }
    int GetControllingCode() const;
    int GetApplyToCode() const;
    void SetControlling(int code);
    void SetApplyTo(int code);
    bool NamesEditable() const { return m_caps.names; }
    bool VisibilityEditable() const { return m_caps.visibility; }
    int GetFirstRow() const { return m_firstRow; }
    int GetTotalRows() const { return m_totalRows; }
    uint8_t GetRowFlags(int row) const { return row >= 0 && row < int(m_rowFlags.size()) ? m_rowFlags[size_t(row)] : 0; }
    CScrollListBox* GetList() const { return m_list; }
    // The open cell editor's id, 0 when none.
    int GetOpenEditor() const { return m_openEditor; }
    // A click at a point of the dialog on the list (opens a cell editor where one applies).
    void ClickList(QPoint dialogPoint);
    // Opens the cell editor of a column (1 name, 2 abbreviation, 3 to 6 voice programs) on the
    // entry; false where that cell cannot be edited now.
    bool EditCell(int entry, int column);
    // Ends the open cell editor, storing its value.
    void CommitCellEditor();
    // The name typed for entry e, resolved against the other staves and the templates.
    void ResolveName(int entry, const std::string& typed);
    // A name's own abbreviation: itself below 16 characters, else 14 and ".".
    static std::string DerivedAbbreviation(const std::string& name);
    // Applies what the dialog holds; false when it stopped (nothing applied) or ended to apply to
    // a new document.
    bool Apply(bool fromOk);
    // Apply to New is offered for the whole part in Active mode once there is something to apply.
    bool CanApplyToNew() const;
    // After the dialog ended with kResultApplyToNew: its changes, names included, go as one step to
    // the copy of the part in the new document; the staves correspond by index.
    void ApplyToNewPart(CUndoTransaction* transaction, CPart& newPart);

    bool CanLeave() override;
    void Refill() override;
    void ApplyChanges() override { Apply(false); }
    std::string GetRowText(int row) override;

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;

private:
    struct TCaps {
        bool visibility = false, voiceBoxes = false, names = false, voices = false;
        bool insertAbove = false, insertBelow = false, remove = false;
        bool visibilityBox = false, namesBox = false, voicesBox = false;
    };
    void Reload();
    void ApplyToNew();
    // The names, instruments and voice programs of the entries, each to the staff the function gives.
    void ApplyNamesAndPrograms(CUndoTransaction* transaction, const std::function<CStaff*(const TSystemStaffEntry&)>& staffOf);
    void ComputeRowFlags();
    void FillAllRows();
    void RefreshMode();
    void ComputeCaps();
    void UpdateButtons();
    void UpdateStaffBoxes();
    void UpdateApplyBoxes();
    void OnStaffBox(int k);
    void OnVoiceBox(int v);
    void InsertStaff(bool below);
    void RemoveStaff();
    int SelectedEntry() const;
    bool VoicePresent(int entry, int voice) const;
    std::string EntryRowText(const TSystemStaffEntry& entry, bool voiceTexts, int index) const;
    bool AnyRowChecked() const;
    // Instrument Templates on a copy of the score's table (adding a template when asked); a
    // changed table replaces the score's as one step. False on Cancel; chosen gets the name of
    // the template selected at OK.
    bool RunTemplates(bool adding, std::string* chosen);
    void OnNameChosen(int index);

    IEditor& m_editor;
    bool m_startInSuper = false;
    CScrollListBox* m_list = nullptr;
    std::vector<TSystemStaffEntry> m_entries;
    std::array<bool, CPart::kMaxStaves> m_shown{};
    std::array<bool, CPart::kMaxStaves> m_initialShown{};
    std::array<int, CPart::kMaxStaves> m_loadPosition{};
    std::array<std::array<int, 4>, CPart::kMaxStaves> m_voiceFlags{};
    TVoiceUsage m_partVoices{};
    TVoiceUsage m_lineVoices{};
    std::vector<uint8_t> m_rowFlags;
    int m_firstRow = 0;
    int m_totalRows = 0;
    bool m_superMode = false;
    bool m_hidden = false;
    bool m_applyVisibility = false;
    bool m_applyNames = false;
    bool m_applyVoices = false;
    TCaps m_caps;
    int m_openEditor = 0;
    int m_editEntry = -1;
    int m_editVoice = -1;
    std::vector<std::string> m_programNames;
};
