#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/qt/Dialog.h"
#include "score/containers/DrumKitMaps.h"

class CStaff;
class CMeasure;

// One row of the staff-type list: its line count (-1: the custom tuning's string count), the
// position of its bottom line, its hidden-line mask and its kind.
struct TStaffType {
    enum EKind : int32_t { kMelody = 0, kPercussion = 1, kTablature = 2 };
    const char* name;
    int32_t lines;
    int32_t bottomLine;
    int32_t hiddenLines;
    int32_t kind;
};

// The open strings of a custom tablature: pitches[i] is string i's, string 0 the lowest used slot
// counted from the top (the highest string sits in slot count - 1).
struct TCustomTab {
    static constexpr int kSlots = 20;
    std::array<int32_t, kSlots> pitches{};
    int32_t strings = 6;
    TCustomTab();
    bool operator==(const TCustomTab&) const = default;
};

// Staff properties: visibility, staff space, staff type with its drum map or tuning, and the
// number of measures per line, over a range of staves and columns.
class CStaffPropDlg : public CDialog {
public:
    static constexpr int kTemplateId = 314;
    static constexpr int kIdcVisibility = 1158;
    static constexpr int kIdcHide = 1179;
    static constexpr int kIdcShow = 1180;
    static constexpr int kIdcLineSpacing = 1182;
    static constexpr int kIdcMeasures = 1185;
    static constexpr int kIdcSetMeasures = 2008;
    static constexpr int kIdcApplyType = 2009;
    static constexpr int kIdcPercussionMap = 2012;
    static constexpr int kIdcCustomTab = 2013;
    static constexpr int kIdcStaffType = 2047;
    static constexpr int kIdcApplyTo = 2053;
    static constexpr int kIdcPartName = 2054;
    static constexpr int kIdcConvertFingerings = 2179;
    static constexpr int kMinMeasures = 1, kMaxMeasures = 20;
    static constexpr int kPrefConfirmHide = 1063;

    enum EApplyTo : int32_t { kAllStaves = 0, kEntirePart = 1, kSystemOn = 2, kCurrentLine = 3 };
    static constexpr int kTypeCount = 10;
    static constexpr int kCustomTabRow = 4;
    static const std::array<TStaffType, kTypeCount>& Types();

    struct TValues {
        int32_t applyTo = kEntirePart;
        bool visibility = false;
        bool show = true;
        bool lineSpacing = false;
        bool setMeasures = false;
        int32_t measuresPerLine = 4;
        bool applyType = false;
        int32_t type = 0;
        bool convertFingerings = true;
        bool drumMapChanged = false;
        TDrumKitMaps drumKits;
        TCustomTab customTab;
    };

    CStaffPropDlg();

    // Fills the dialog from the staff: its name, drum kits, staff type and tuning, read from the
    // measure given (the first of the picked line) or else the staff's first. With a layout staff
    // the line spacing can be applied and Show is preselected, without one Hide.
    void InitFromStaff(const CStaff& staff, const CMeasure* measure, bool hasLayoutStaff);
    // The row of the staff-type list the measure's staff shows; 0 when none matches.
    static int32_t TypeOfStaff(const CStaff& staff, const CMeasure* measure, TCustomTab* custom);

    const TValues& GetValues() const { return m_values; }
    const std::string& GetPartName() const { return m_partName; }
    bool WasTablature() const { return m_initialTablature; }

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;
    void OnOK() override;

private:
    void ReadValues();
    void UpdateEnabling();
    void OnPercussionMap();
    void OnCustomTab();

    TValues m_values;
    std::string m_partName;
    bool m_initialTablature = false;
    bool m_applyToChanged = false;
    bool m_lineSpacingEnabled = false;
};
