#pragma once

#include <cstdint>
#include <vector>

#include "platform/qt/Dialog.h"

class QListWidget;
struct TStaffBracketTable;

// Bracketing Options: how the staves of a part are grouped at the left of each system, by a
// bracket, by a brace (grand staff) and by barlines drawn through. It edits the flags of a bracket
// table (not owned); the caller applies the table on OK.
class CBracketDlg : public CDialog {
public:
    static constexpr int kTemplateId = 190;
    static constexpr int kIdcParts = 1120;
    static constexpr int kIdcSetBracket = 1024;
    static constexpr int kIdcSetBrace = 1025;
    static constexpr int kIdcClearParts = 1026;
    static constexpr int kIdcSetBarlines = 1027;
    static constexpr int kIdcClearAllBarlines = 1028;
    static constexpr int kIdcClearBracket = 1029;
    static constexpr int kIdcClearBrace = 1030;
    static constexpr int kIdcCorrection = 1040;
    static constexpr int kIdcBreakByBrackets = 1041;
    static constexpr int kIdcBreakByStaff = 1042;
    static constexpr int kItemHeight = 24;

    explicit CBracketDlg(TStaffBracketTable* table);

    // The selected entries, ascending; and a new selection (tests).
    std::vector<int32_t> GetSelection() const;
    void SetSelection(const std::vector<int32_t>& rows);

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnControlCommand(int id) override;
    void OnDestroy() override;

private:
    void UpdateButtons();
    // After a group changed: corrected when asked, then barlines derived from a break option or,
    // after "| Set Sel |", completed.
    void AfterGroupChange(bool barlinesSet);
    void Redraw();

    TStaffBracketTable* m_table;
    QListWidget* m_list = nullptr;
};
