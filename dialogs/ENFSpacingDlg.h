#pragma once

#include <QPoint>

#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/EMFPrevNextDialog.h"

class CScrollListBox;

// Spacing: the distances over and under each staff of the shown line of music and between its
// staff lines, the line's spacing to the next system and its top offset. Every edit is shown at
// once through the target, which keeps one open step: OK, Copy and a move to another line commit
// it, Cancel rolls it back. A staff's distances are edited in place over the clicked cell.
class CENFSpacingDlg : public CEMFPrevNextDialog {
public:
    static constexpr int kTemplateId = 312;
    static constexpr int kIdcList = 1120;
    static constexpr int kIdcTop = 1152;
    static constexpr int kIdcBottom = 1153;
    static constexpr int kIdcLine = 1154;
    static constexpr int kIdcSystemSpacing = 1155;
    static constexpr int kIdcTopOffset = 1156;
    static constexpr int kIdcCopyTarget = 1138;
    static constexpr int kIdcCopy = 1028;
    // The spins of the five edits (top, bottom, line, system spacing, top offset).
    static constexpr int kIdcSpinTop = 2061;
    enum ECopyTarget : int { kNextSystems = 0, kAllSystems = 1 };

    // One staff of the line, its lengths in model units (1/9144 inch).
    struct TRow {
        int32_t number = 0;
        std::string name;
        std::string abbreviation;
        int32_t top = 0;
        int32_t bottom = 0;
        int32_t line = 0;
        bool operator==(const TRow&) const = default;
    };
    struct TLine {
        std::vector<TRow> rows;
        int32_t systemSpacing = 0;
        int32_t topOffset = 0;
        bool operator==(const TLine&) const = default;
    };
    // Where the values go: the line's values as they stand, and the changes applied inside the
    // target's open step (all: every line of the part; toEnd: from this line to the part's end).
    class ITarget {
    public:
        virtual ~ITarget() = default;
        virtual TLine Read() = 0;
        // Rolls the open step back and begins it again.
        virtual void Restart() = 0;
        virtual void Apply(const TLine& values, const TLine& original, bool toEnd, bool all) = 0;
        virtual void Commit() = 0;
        virtual void Rollback() = 0;
    };

    // The target begins its step before the dialog runs; the navigator moves the editor's line.
    CENFSpacingDlg(ITarget& target, bool metric, INavigator* navigator = nullptr);

    // Model length to the shown unit and back (millimetres, or tenths of an inch).
    double ToDisplay(int32_t length) const;
    int32_t FromDisplay(double value) const;
    int GetSelectedRow() const { return m_selected; }
    void SelectRow(int row);
    const TLine& GetValues() const { return m_values; }
    // A click at a point of the dialog on the list: the row is chosen and a distance cell opens
    // its editor.
    void ClickList(QPoint dialogPoint);
    // The id of the open cell editor, 0 when none.
    int GetOpenEditor() const { return m_openEdit; }
    CScrollListBox* GetList() const { return m_list; }
    // One step of an edit's spin: its position moves by delta, held to the spin's range, and the
    // edit shows it (which previews it).
    void StepSpin(int editId, int delta);
    int GetSpinPosition(int editId) const;

    // Leaving the line keeps its changes as one step; a new one begins on the next line.
    bool CanLeave() override;
    bool QueryApplyChanges() override { return CanLeave(); }
    void Refill() override;
    std::string GetRowText(int row) override;

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;

private:
    void Reload();
    void EndCellEdit();
    void FillRows();
    void ReadEdits();
    void Preview(bool toEnd, bool all);
    void OnEdited(int id);
    void SetNumber(int id, double value, int decimals);
    void SetSpinPositions();

    ITarget& m_target;
    bool m_metric = false;
    TLine m_original;
    TLine m_values;
    int m_selected = -1;
    bool m_initialized = false;
    int m_openEdit = 0;
    int m_spin[5] = {};
    CScrollListBox* m_list = nullptr;
};
