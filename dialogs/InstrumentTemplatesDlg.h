#pragma once

#include <cstdint>
#include <string>

#include "platform/qt/Dialog.h"
#include "score/tables/InstrumentTemplateTable.h"

class CMidiPortManager;
class CVoiceColorsListBox;
class CVoiceColorsStatic;
class QPoint;
class QRect;

// Instrument Templates: a working copy of a template table, one row per template with its name,
// abbreviation, instrument (the drum key of a drum template) and transposition, edited cell by
// cell in place, and a strip of the templates' voice colours beside the list. OK keeps the working
// table (and saves it as the user's defaults when asked); Cancel leaves it to the caller to drop.
class CInstrumentTemplatesDialog : public CDialog {
public:
    enum {
        kList = 1120,
        kStrip = 1088,
        kHeadingName = 1172,
        kHeadingAbbreviation = 2119,
        kHeadingInstrument = 2120,
        kHeadingTranspose = 2121,
        kCellEdit = 1153,
        kProgramList = 1137,
        kKeyList = 1144,
        kTransposeList = 1142,
        kNameSetList = 1138,
        kDrumSetList = 1143,
        kDrumSetLabel = 1089,
        kAdd = 1025,
        kDefault = 1026,
        kResetDefault = 1027,
        kInstrumentSettings = 1035,
        kSaveAsDefaults = 1168,
    };
    enum { kColumnName, kColumnAbbreviation, kColumnInstrument, kColumnTranspose };
    // Right edges of the first three columns in dialog units, from the list's left edge.
    static constexpr int kColumnEdges[] = {85, 125, 203};
    static constexpr int kMaxTransposition = 24;

    // The port manager, when given, is what "Instrument Settings" edits; without one the button is
    // disabled.
    explicit CInstrumentTemplatesDialog(const CInstrumentTemplateTable& table, CMidiPortManager* ports = nullptr);

    const CInstrumentTemplateTable& GetTable() const { return m_table; }
    // Adds a template and edits its name as soon as the dialog opens.
    void SetAddOnOpening(bool add) { m_addOnOpening = add; }
    void SetInitialRow(int row) { m_initialRow = row; }
    // True when a row was selected at OK; the name receives its template's name.
    bool GetSelectedTemplateName(std::string& name) const;

    // A cell edit as a press on the cell starts it; false when the cell has no editor.
    bool StartCellEdit(int row, int column);
    bool IsEditing() const { return m_editColumn >= 0; }
    int GetEditColumn() const { return m_editColumn; }
    int GetEditRow() const { return m_editRow; }
    // The colour a row shows (the template's at OK), and a new one as the colour dialog gives it.
    uint32_t GetRowColour(int row) const;
    void SetRowColour(int row, uint32_t colour);
    // The transposition list: entry i stands for 24 - i.
    static int TranspositionOfEntry(int entry) { return kMaxTransposition - entry; }
    static int EntryOfTransposition(int transposition) { return kMaxTransposition - transposition; }

    // Stores the running edit; false when none runs.
    bool StoreEdit();
    // The list and the strip report here.
    void OnListPress(const QPoint& inList);
    void OnStripPress(const QPoint& inStrip, bool doubleClick);
    // Text of the row's cells as drawn; empty past the table.
    std::string GetCellText(int row, int column) const;
    bool IsDrumRow(int row) const;
    // The column under x in list pixels (the last when none).
    int ColumnAt(int x) const;
    // A column's span in list pixels: [left, right).
    void ColumnSpan(int column, int& left, int& right) const;

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnControlCommand(int id) override;
    void OnDestroy() override;

private:
    void EndEdit();
    void FillList(int selection);
    void FillNameLists();
    void UpdateAddButton();
    void AddTemplate();
    // Loads a file into the working table (the table as it was when it fails).
    bool LoadInto(bool factory);
    QWidget* EditorOf(int column, int row) const;

    CInstrumentTemplateTable m_table;
    CMidiPortManager* m_ports;
    bool m_addOnOpening = false;
    int m_initialRow = 0;
    int m_editColumn = -1;
    int m_editRow = -1;
    bool m_selected = false;
    std::string m_selectedName;
    CVoiceColorsListBox* m_list = nullptr;
    CVoiceColorsStatic* m_strip = nullptr;
};
