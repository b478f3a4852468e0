#pragma once

#include <array>
#include <cstdint>

#include "platform/qt/Dialog.h"
#include "score/ops/SymbolEdits.h"

class CDurationChunk;
class CNoteChunk;
class CStemChunk;
class CUndoTransaction;
class IPropertiesOwner;
class QTabBar;

// The Properties dialog of a note or rest: duration and dots, the notehead type, the half-beam
// direction, the accidentals of a turn or mordent, and one tab per articulation the symbol can carry
// with how it plays (a percentage, "don't use", apply to all, future files).
class CStemPropDlg : public CDialog {
public:
    enum EKind { kStaccato = 0, kTenuto = 1, kFermata = 2, kAccent = 3 };
    static constexpr int kTabs = 2007;
    static constexpr int kDescription = 2017;
    static constexpr int kSlider = 1156;
    static constexpr int kValue = 1185;
    static constexpr int kPercent = 2018;
    static constexpr int kBackToDefault = 2012;
    static constexpr int kDontUse = 2013;
    static constexpr int kApplyToAll = 2014;
    static constexpr int kFuture = 2015;
    static constexpr int kResetDefaults = 2016;
    static constexpr int kHalfBeam = 2037;
    static constexpr int kHalfBeamLabel = 2092;
    static constexpr int kNotehead = 2036;
    static constexpr int kNoteheadLabel = 2091;
    static constexpr int kDuration = 2038;
    static constexpr int kDots = 2039;
    static constexpr int kUpAccidental = 2040;
    static constexpr int kDownAccidental = 2041;
    static constexpr int kUpLabel = 2093;
    static constexpr int kDownLabel = 2094;
    static constexpr int kAccidentalHeading = 2095;
    static constexpr int kSimilar = 1158;
    static constexpr int kSelected = 1182;
    static constexpr int kLargestDuration = 9;
    static constexpr int kLargestDots = 6;

    struct TTab {
        int kind = kStaccato;
        int value = 0;
        int minimum = 0;
        int maximum = 0;
        bool present = false;
        bool dontUse = false;
        bool applyToAll = false;
        bool future = false;
    };

    // Settings: the program's internal settings the defaults buttons read and write (may be null).
    explicit CStemPropDlg(IPropertiesOwner* settings = nullptr);

    // The symbol edited: a note (with its stem), or a rest or stem alone. Anything else opens
    // nothing (false).
    bool SetSymbol(CDurationChunk* rhythmic, CNoteChunk* note);

    // The value of a stored articulation byte as the tab shows it, and back.
    static int TabValueOfStored(int kind, int stored);
    static int StoredOfTab(const TTab& tab);
    // Accidental codes of the turn and mordent accidentals by combo index (0 none, 1 sharp, 2 flat,
    // 3 natural) and back.
    static int AccidentalCode(int index);
    static int AccidentalIndex(int code);

    int GetTabCount() const { return m_tabCount; }
    int GetCurrentTab() const { return m_current; }
    const TTab& GetTab(int t) const { return m_tabs[size_t(t)]; }
    void SelectTab(int t);
    // The slider moved to the position, as the user drags it.
    void MoveSlider(int position);

    CDurationChunk* m_rhythmic = nullptr;
    CStemChunk* m_stem = nullptr;
    CNoteChunk* m_note = nullptr;
    int m_notehead = 0;
    int m_halfBeam = 0;
    int m_durationIndex = 3;
    int m_dotsIndex = 0;
    int m_upAccidental = 0;
    int m_downAccidental = 0;
    bool m_similar = false;
    bool m_selected = false;

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;
    void OnOK() override;
    void OnDestroy() override { m_tabBar = nullptr; }

private:
    void AddTab(int kind, int stored, bool present);
    // Reads the controls into the current tab; false when the typed value is out of its range.
    bool SaveTab();
    void ShowTab();
    void EnableTabControls();

    IPropertiesOwner* m_settings;
    std::array<TTab, 4> m_tabs{};
    int m_tabCount = 0;
    int m_current = -1;
    bool m_halfBeamEnabled = true;
    QTabBar* m_tabBar = nullptr;
    bool m_updating = false;
};

// The dialog's values go to the symbol as one "Properties" step (notehead, half-beam side, duration
// and dots, the articulations' playback and the ornament accidentals), the settings written as the
// tabs ask. A changed duration or dot count is followed, in the same step, by the edit mode's
// Auto-Beaming (the measure beamed again) and Auto-Spacing (its column spaced again). False, with
// nothing recorded, for a value out of range.
bool ApplyNoteProperties(CUndoTransaction* transaction, const CStemPropDlg& dialog, IPropertiesOwner* settings,
                         const SymbolEdits::TFollowUps& followUps = {});
