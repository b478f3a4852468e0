#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/qt/Dialog.h"
#include "score/containers/PageTemplates.h"
#include "score/tables/SystemTemplates.h"

class CScore;

// What a new score is made from: the page format, the description, the staff layout, the page
// setup and the chosen template, with the template list it indexes.
struct TNewScoreDescription {
    CPageFormat format;
    CNewScoreInfo info;
    CStaffLayoutList layout;
    CDocPageSetup setup;
    int32_t templateIndex = 0;
    const CSystemTemplateList* templates = nullptr;
};

// The New score dialog (resource 153): title, composer and part name, the kind of system, the
// layout of a custom system, and the tempo. Its template list is read from "SysTempl.dat".
class CNewEmfDlg : public CDialog {
public:
    static constexpr int kTemplateId = 153;
    static constexpr int kIdcTitle = 1162;
    static constexpr int kIdcComposer = 1163;
    static constexpr int kIdcPartName = 1164;
    static constexpr int kIdcShowTitle = 1050;
    static constexpr int kIdcShowComposer = 1051;
    static constexpr int kIdcSystemType = 1136;
    static constexpr int kIdcStaves = 1152;
    static constexpr int kIdcSystems = 1153;
    static constexpr int kIdcMeasures = 1157;
    static constexpr int kIdcStaffSpacing = 1154;
    static constexpr int kIdcSystemSpacing = 1155;
    static constexpr int kIdcLineSpacing = 1156;
    static constexpr int kIdcInsertClefs = 1040;
    static constexpr int kIdcPageSetup = 1024;
    static constexpr int kIdcTempo = 1025;
    static constexpr int kIdcSystemTypeLabel = 1088;
    static constexpr int kSystemTypeCount = 18;
    static constexpr int kCustomType = 17;
    // Internal settings: the last position and the last custom layout.
    static constexpr int32_t kLastPosition = 224;
    static constexpr int32_t kLastStaves = 225, kLastSystems = 226, kLastStaffSpacing = 227,
                             kLastSystemSpacing = 228, kLastLineSpacing = 229, kLastMeasures = 230;
    // Strings of the new-part mode: the system type's label and the caption.
    static constexpr unsigned kIdsPartSystemType = 42;
    static constexpr unsigned kIdsPartCaption = 43;

    // The eighteen system types as the dialog resource lists them: "+" available for a new part,
    // two digits (0 removes the entry), two unused characters, then the text shown.
    static const std::array<const char*, kSystemTypeCount>& SystemTypeStrings();

    CNewEmfDlg();

    const TNewScoreDescription& GetDescription() const { return m_description; }
    TNewScoreDescription& GetDescription() { return m_description; }
    const CSystemTemplateList& GetTemplates() const { return m_templates; }
    // The new-part mode: the settings of a score-part added to the score, whose title and subtitle
    // the title and composer edits show (read-only). Only the system types available for a part
    // are listed.
    int RunForNewPart(const CScore* score);
    bool IsNewPartMode() const { return m_newPart; }
    // The template index of the dialog's system type position: the position itself for a new score;
    // for a new part the position-th type available for parts (the position itself past them, 0
    // when none is available).
    int32_t GetTemplateIndex() const { return TemplateIndexOf(m_position); }
    int32_t TemplateIndexOf(int position) const;
    // Selects a system type as the user would (the list's selection change).
    void SelectPosition(int position);

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void SelectSystemType(int32_t index);
    void LoadCustomFields();
    void ShowFields();
    bool ReadFields();

    CSystemTemplateList m_templates;
    TNewScoreDescription m_description;
    std::array<bool, kSystemTypeCount> m_availableForPart{};
    int m_position = 0;
    bool m_newPart = false;
};
