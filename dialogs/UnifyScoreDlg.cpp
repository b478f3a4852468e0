/*
 * Keeps a set of check boxes and the stored choices in step. OnInitDialog sends the choices to the
 * boxes; a click then settles the paired boxes, reads the boxes back through ReadValues and lets
 * UpdateEnabling grey the options whose main box is off. OnOK reads everything once more before
 * closing.
 */
#include "dialogs/UnifyScoreDlg.h"

#include <QAbstractButton>
#include <QObject>

CUnifyScoreDlg::CUnifyScoreDlg() : CDialog("Unify Score", 230, 160) {}

void CUnifyScoreDlg::OnCreateControls() {
    AddCheckBox(kIdcKeys, "Unify Key Signatures", {7, 7, 150, 10});
    AddCheckBox(kIdcKeysTopStaff, "Based on Topmost Staffline", {20, 20, 150, 10});
    AddCheckBox(kIdcKeysFirstMeasure, "Based on First Measure", {20, 32, 150, 10});
    AddCheckBox(kIdcTimes, "Unify Time Signatures", {7, 47, 150, 10});
    AddCheckBox(kIdcClefs, "Unify Clef Signs", {7, 62, 150, 10});
    AddCheckBox(kIdcParseForChanges, "Parse for changes", {20, 75, 150, 10});
    AddCheckBox(kIdcSpacing, "Unify System, Staff and Line Spacing", {7, 90, 180, 10});
    AddCheckBox(kIdcSpacingActive, "Based on active System", {20, 103, 150, 10});
    AddCheckBox(kIdcSpacingFirst, "Based on 1st System", {20, 115, 150, 10});
    AddCheckBox(kIdcNoAutoLaunch, "Do not launch Unify Score after Recognition", {7, 132, 170, 10});
    AddButton(IDOK, "OK", {178, 7, 45, 14}, true);
    AddButton(IDCANCEL, "Cancel", {178, 25, 45, 14});
    // Each box passes on its own id, captured by value because the loop variable is gone by the
    // time a click comes. Qt emits clicked for the user's action but not for setChecked.
    for (const int id : {kIdcKeys, kIdcKeysTopStaff, kIdcKeysFirstMeasure, kIdcTimes, kIdcClefs, kIdcParseForChanges,
                         kIdcSpacing, kIdcSpacingActive, kIdcSpacingFirst, kIdcNoAutoLaunch}) {
        auto* box = dynamic_cast<QAbstractButton*>(GetDlgItem(id));
        if (box != nullptr) QObject::connect(box, &QAbstractButton::clicked, [this, id]() { OnControlCommand(id); });
    }
}

bool CUnifyScoreDlg::OnInitDialog() {
    CheckDlgButton(kIdcKeys, m_choices.keys);
    CheckDlgButton(kIdcTimes, m_choices.times);
    CheckDlgButton(kIdcClefs, m_choices.clefs);
    CheckDlgButton(kIdcSpacing, m_choices.spacing);
    // Both boxes of a pair come from one flag, once negated, so exactly one of them starts
    // checked.
    CheckDlgButton(kIdcKeysTopStaff, !m_choices.keysFromFirstMeasure);
    CheckDlgButton(kIdcKeysFirstMeasure, m_choices.keysFromFirstMeasure);
    CheckDlgButton(kIdcSpacingActive, !m_choices.spacingFromFirst);
    CheckDlgButton(kIdcSpacingFirst, m_choices.spacingFromFirst);
    CheckDlgButton(kIdcParseForChanges, m_choices.parseForChanges);
    CheckDlgButton(kIdcNoAutoLaunch, m_noAutoLaunch);
    UpdateEnabling();
    return true;
}

void CUnifyScoreDlg::ReadValues() {
    m_choices.keys = IsDlgButtonChecked(kIdcKeys);
    m_choices.times = IsDlgButtonChecked(kIdcTimes);
    m_choices.clefs = IsDlgButtonChecked(kIdcClefs);
    m_choices.spacing = IsDlgButtonChecked(kIdcSpacing);
    // One box of each pair is enough, as the other is its opposite: with the topmost staff line
    // picked this box is off and the flag becomes false.
    m_choices.keysFromFirstMeasure = IsDlgButtonChecked(kIdcKeysFirstMeasure);
    m_choices.spacingFromFirst = IsDlgButtonChecked(kIdcSpacingFirst);
    m_choices.parseForChanges = IsDlgButtonChecked(kIdcParseForChanges);
    m_noAutoLaunch = IsDlgButtonChecked(kIdcNoAutoLaunch);
}

// Works from m_choices, not from the boxes, so ReadValues has to run first after a click. A greyed
// option is not cleared here.
void CUnifyScoreDlg::UpdateEnabling() {
    EnableDlgItem(kIdcKeysTopStaff, m_choices.keys);
    EnableDlgItem(kIdcKeysFirstMeasure, m_choices.keys);
    EnableDlgItem(kIdcParseForChanges, m_choices.clefs);
    EnableDlgItem(kIdcSpacingActive, m_choices.spacing);
    EnableDlgItem(kIdcSpacingFirst, m_choices.spacing);
}

void CUnifyScoreDlg::OnControlCommand(int id) {
    // The two pairs of choices are radio groups.
    const auto pick = [this](int on, int off) {
        // A click on a check box toggles it, so clicking the one already chosen would leave
        // neither on; setting it again prevents that.
        CheckDlgButton(on, true);
        CheckDlgButton(off, false);
    };
    switch (id) {
        case kIdcKeysTopStaff: pick(kIdcKeysTopStaff, kIdcKeysFirstMeasure); break;
        case kIdcKeysFirstMeasure: pick(kIdcKeysFirstMeasure, kIdcKeysTopStaff); break;
        case kIdcSpacingActive: pick(kIdcSpacingActive, kIdcSpacingFirst); break;
        case kIdcSpacingFirst: pick(kIdcSpacingFirst, kIdcSpacingActive); break;
        case kIdcKeys:
        case kIdcClefs:
        case kIdcSpacing:
        case kIdcNoAutoLaunch: break;
        // The time signature and parse boxes end up here without a read; nothing is greyed by
        // them, and the next ReadValues, at the latest the one in OnOK, picks them up.
        default: CDialog::OnControlCommand(id); return;
    }
    ReadValues();
    UpdateEnabling();
}

void CUnifyScoreDlg::OnOK() {
    ReadValues();
    EndDialog(IDOK);
}
