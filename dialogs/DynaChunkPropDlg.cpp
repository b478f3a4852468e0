/*
 * Edits one or two numbers that share a range, and puts the dialog to use for the volume of
 * dynamic marks and the tempo of tempo words. A Setup function loads the dialog's public members
 * from a symbol and the settings, the dialog works on those members, and the matching Apply
 * function carries them to the score and the settings. Setup must come before the dialog opens,
 * because captions, range and hidden rows are taken from the members then. Both uses hide the
 * first value and work with the second alone.
 */
#include "dialogs/DynaChunkPropDlg.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QObject>
#include <QSlider>

#include <algorithm>
#include <array>
#include <vector>

#include "dialogs/PropertyDlgSupport.h"
#include "dialogs/SignaturePropertyDlgs.h"
#include "edit/UndoTransaction.h"
#include "score/ops/StepNames.h"
#include "score/settings/PreferenceIds.h"
#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/marks/TempoSymbolChunk.h"

namespace {

// Null when the control is absent or is no slider, so the result has to be tested before use.
QSlider* SliderOf(const CDialog& dialog, int id) { return dynamic_cast<QSlider*>(dialog.GetDlgItem(id)); }

constexpr int kOtherLevelVelocity = 85;
// Also serves as the quarter tempo when a tempo word is set up without a score.
constexpr int kOtherWordTempo = 120;

}  // namespace

CDynaChunkPropDlg::CDynaChunkPropDlg() : CDialog("Properties", 230, 166) {}

void CDynaChunkPropDlg::OnCreateControls() {
    SetCaption(m_caption);
    AddStatic(kFirstLabel, m_label1, {7, 7, 80, 20});
    AddStatic(kSecondLabel, m_label2, {7, 31, 80, 20});
    for (const int id : {kFirstSlider, kSecondSlider}) {
        auto* slider = new QSlider(Qt::Horizontal);
        // The range has to be in place before ShowValues sets a value, since Qt bounds a slider's
        // value to its current range.
        slider->setRange(m_minimum, m_maximum);
        AddControl(id, slider, {90, id == kFirstSlider ? 7 : 31, 90, 14});
        // Qt's sliderMoved reports the drag of a handle, while valueChanged would also report each
        // change that ShowValues makes.
        QObject::connect(slider, &QSlider::sliderMoved, [this, id](int value) { MoveSlider(id, value); });
    }
    AddEdit(kFirstValue, {186, 7, 36, 13});
    AddEdit(kSecondValue, {186, 31, 36, 13});
    // Qt emits clicked for a press but not for setChecked, so code that sets this box itself calls
    // EnableSecond afterwards.
    QObject::connect(AddCheckBox(kNone, m_noneText, {90, 50, 100, 10}), &QAbstractButton::clicked,
                     [this]() { OnControlCommand(kNone); });
    AddButton(kBackToDefault, "Back to default", {7, 64, 80, 14});
    AddCheckBox(kApplyToAll, m_checkText, {7, 84, 216, 10});
    AddCheckBox(kFuture, "Apply these settings in for all future files?", {7, 98, 216, 10});
    AddButton(kResetDefaults, "Reset Defaults", {92, 64, 80, 14});
    AddStatic(kNameLabel, "Uncommon name:\n (leave empty for default)", {7, 112, 110, 20});
    AddEdit(kName, {120, 114, 103, 13});
    AddButton(IDOK, "OK", {118, 145, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {173, 145, 50, 14});
}

bool CDynaChunkPropDlg::OnInitDialog() {
    for (const int id : {kFirstLabel, kFirstSlider, kFirstValue}) ShowDlgItem(*this, id, !m_hideFirst);
    for (const int id : {kSecondLabel, kSecondSlider, kSecondValue}) ShowDlgItem(*this, id, !m_hideSecond);
    ShowDlgItem(*this, kNone, !m_hideNone);
    ShowDlgItem(*this, kName, m_showName);
    ShowDlgItem(*this, kNameLabel, m_showName);
    // Without the clamp a slider and its edit could disagree: in a range of 20 to 400, a value of
    // 10 would put the slider at 20 while the edit reads 10, which OnOK then refuses.
    m_first = std::clamp(m_first, m_minimum, m_maximum);
    m_second = std::clamp(m_second, m_minimum, m_maximum);
    CheckDlgButton(kNone, m_none);
    CheckDlgButton(kApplyToAll, m_applyToAll);
    CheckDlgButton(kFuture, m_future);
    SetDlgItemText(kName, m_uncommonName);
    ShowValues();
    // Comes after the None box is set, because the state of the second row is read from that box.
    EnableSecond();
    return true;
}

// Copies both members to the sliders and edits. Setting a slider that is held down can make Qt
// emit sliderMoved again, so m_updating makes MoveSlider ignore whatever arrives during the copy.
void CDynaChunkPropDlg::ShowValues() {
    m_updating = true;
    if (QSlider* slider = SliderOf(*this, kFirstSlider)) slider->setValue(m_first);
    if (QSlider* slider = SliderOf(*this, kSecondSlider)) slider->setValue(m_second);
    SetDlgItemInt(kFirstValue, m_first);
    SetDlgItemInt(kSecondValue, m_second);
    m_updating = false;
}

void CDynaChunkPropDlg::EnableSecond() {
    // A hidden None box has no say: the second value then stays editable whatever the box holds.
    const bool enable = m_hideNone || !IsDlgButtonChecked(kNone);
    for (const int id : {kSecondSlider, kSecondValue}) EnableDlgItem(id, enable);
}

void CDynaChunkPropDlg::MoveSlider(int id, int value) {
    if (m_updating) return;
    value = std::clamp(value, m_minimum, m_maximum);
    if (id == kFirstSlider) {
        // The slider being moved wins and the other follows just far enough to restore the order.
        // With m_secondNotBelowFirst and the values 60 and 70, dragging the first to 90 gives 90
        // and 90, while dragging it to 65 leaves the second at 70.
        m_first = value;
        if (m_secondNotBelowFirst && m_second < m_first) m_second = m_first;
        if (m_firstNotBelowSecond && m_second > m_first) m_second = m_first;
    } else {
        m_second = value;
        if (m_secondNotBelowFirst && m_first > m_second) m_first = m_second;
        if (m_firstNotBelowSecond && m_first < m_second) m_first = m_second;
    }
    // Both rows are rewritten, as the rule may have changed the value that was not dragged. This
    // also replaces text typed in either edit.
    ShowValues();
}

void CDynaChunkPropDlg::OnControlCommand(int id) {
    switch (id) {
        case kNone:
            EnableSecond();
            return;
        case kBackToDefault:
            // The stored default may lie outside the range. A dynamic level with a factory
            // velocity of 0, for instance, comes up as 10, the minimum for dynamic marks.
            m_first = std::clamp(m_backFirst, m_minimum, m_maximum);
            m_second = std::clamp(m_backSecond, m_minimum, m_maximum);
            if (!m_hideNone) CheckDlgButton(kNone, m_backNone);
            ShowValues();
            EnableSecond();
            return;
        case kResetDefaults:
            // Changes only what "Back to default" will bring; the values on show stay as they are.
            // The flag tells the Apply functions to write the restored default to the settings.
            m_resetPressed = true;
            m_backFirst = m_factoryFirst;
            m_backSecond = m_factorySecond;
            if (!m_hideNone) m_backNone = m_factoryNone;
            return;
        default:
            CDialog::OnControlCommand(id);
    }
}

// Checks everything before storing anything, so a refused entry leaves the members as they were
// and the dialog open.
void CDynaChunkPropDlg::OnOK() {
    // The edits are what the user sees last: a typed value counts, and one out of range is refused.
    int values[2] = {m_first, m_second};
    const int edits[2] = {kFirstValue, kSecondValue};
    // A hidden or disabled edit is not read and its member keeps its value, so unusable text in
    // the second edit cannot block OK while None is checked.
    const bool shown[2] = {!m_hideFirst, !m_hideSecond && IsDlgItemEnabled(kSecondValue)};
    for (int i = 0; i < 2; ++i) {
        if (!shown[i]) continue;
        int typed = 0;
        if (!GetDlgItemInt(edits[i], typed) || typed < m_minimum || typed > m_maximum) {
            if (auto* edit = dynamic_cast<QLineEdit*>(GetDlgItem(edits[i]))) {
                edit->setFocus();
                edit->selectAll();
            }
            return;
        }
        values[i] = typed;
    }
    // Typed values are not pulled into order as dragged ones are: a pair that breaks the rule is
    // refused with the second edit selected. The rule is skipped unless both values were read.
    if (shown[0] && shown[1] && ((m_secondNotBelowFirst && values[1] < values[0]) ||
                                 (m_firstNotBelowSecond && values[0] < values[1]))) {
        if (auto* edit = dynamic_cast<QLineEdit*>(GetDlgItem(kSecondValue))) {
            edit->setFocus();
            edit->selectAll();
        }
        return;
    }
    m_first = values[0];
    m_second = values[1];
    m_none = !m_hideNone && IsDlgButtonChecked(kNone);
    m_applyToAll = IsDlgButtonChecked(kApplyToAll);
    m_future = IsDlgButtonChecked(kFuture);
    if (m_showName) {
        std::string name = GetDlgItemText(kName);
        // Spaces and tabs around the name are dropped. A name of blanks alone finds no first
        // character and becomes empty, which the label describes as the default.
        const size_t first = name.find_first_not_of(" \t");
        const size_t last = name.find_last_not_of(" \t");
        m_uncommonName = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
    }
    EndDialog(IDOK);
}

// ---- dynamic marks

int DynamicLevelVelocity(int level) {
    // Indexed by level, so level 3 gives 45 and level 7 gives 85. The order is not by loudness
    // throughout: level 13 gives 35.
    static constexpr std::array<int, 16> kVelocities = {0, 0, 0, 45, 55, 65, 75, 85, 95, 105, 115, 110, 110, 35, 125, 80};
    return level >= 0 && level < 16 ? kVelocities[size_t(level)] : kOtherLevelVelocity;
}

// The None box stays hidden by the dialog's own default, which keeps the volume row enabled.
void SetupDynamicMarkDialog(CDynaChunkPropDlg& dialog, const CDynaSymbolChunk& mark, const IPropertiesOwner* settings) {
    const int level = mark.GetKind();
    dialog.m_caption = "Dynamic Marking Properties";
    dialog.m_label2 = "Volume";
    dialog.m_checkText = "Apply this volume to all dynamic markings of this type?";
    dialog.m_applyToAll = true;
    dialog.m_hideFirst = true;
    dialog.m_minimum = 10;
    dialog.m_maximum = 127;
    dialog.m_showName = true;
    dialog.m_uncommonName = mark.GetUncommonName();
    dialog.m_second = mark.GetVolume();
    dialog.m_factorySecond = DynamicLevelVelocity(level);
    // Each level from 0 to 15 has its own setting, with the factory velocity as the fallback.
    // Other levels have no setting, so their default is fixed.
    dialog.m_backSecond = level >= 0 && level <= 15
                              ? InternalIntOr(settings, kSettingVolumeBase + level, dialog.m_factorySecond)
                              : kOtherLevelVelocity;
}

bool ApplyDynamicMarkProperties(CUndoTransaction* transaction, CDynaSymbolChunk& mark, const CDynaChunkPropDlg& dialog,
                                IPropertiesOwner* settings) {
    const int velocity = dialog.m_second;
    // Tested before Begin, so a refusal leaves neither an open step nor a partial change.
    if (velocity < dialog.m_minimum || velocity > dialog.m_maximum) return false;
    const int level = mark.GetKind();
    if (transaction != nullptr) transaction->Begin(kStepDynamicSymbolProperties);
    // The name belongs to this mark alone, even when the volume goes to all marks of the level.
    if (dialog.m_uncommonName != mark.GetUncommonName()) mark.ChangeUncommonName(transaction, dialog.m_uncommonName);
    if (level >= 0 && level <= 15) {
        // A new default for future files takes precedence over a reset, since both would write the
        // same setting. The transaction is not passed along with either write.
        if (dialog.m_future) WriteInternalInt(settings, kSettingVolumeBase + level, velocity);
        else if (dialog.m_resetPressed) WriteInternalInt(settings, kSettingVolumeBase + level, dialog.m_backSecond);
    }
    std::vector<CDynaSymbolChunk*> marks;
    CScore* score = mark.GetMeasure() != nullptr ? mark.GetMeasure()->GetScore() : nullptr;
    // Without a measure or a score there is nothing to search, so the volume goes to the given
    // mark alone.
    if (dialog.m_applyToAll && score != nullptr) {
        ForEachMeasureChunk(*score, [&](CMeasureChunk* chunk) {
            auto* other = chunk->GetTag() == CDynaSymbolChunk::kTag ? dynamic_cast<CDynaSymbolChunk*>(chunk) : nullptr;
            if (other != nullptr && other->GetKind() == level) marks.push_back(other);
        });
    } else {
        marks.push_back(&mark);
    }
    // The targets are gathered first, so the walk over the score is finished before any of them
    // changes. Marks that already have the velocity add nothing to the step.
    for (CDynaSymbolChunk* target : marks) {
        if (target->GetVolume() != velocity) target->SetVolumeUndoable(transaction, velocity);
    }
    if (transaction != nullptr) transaction->Commit();
    return true;
}

// ---- tempo words

int GetTempoWordDefault(const IPropertiesOwner* settings, int kind) {
    // The factory tempo rises by 30 with each kind, so kind 4 falls back to 120 and kind 8 to 240.
    // For "a tempo" the fallback is 0, which means following the score.
    if (kind >= 1 && kind <= 8) return InternalIntOr(settings, kSettingKindTempoBase + kind, 30 * kind);
    if (kind == CTempoSymbolChunk::kATempo) return InternalIntOr(settings, kSettingATempo, 0);
    return kOtherWordTempo;
}

// Kinds without a setting of their own are passed over silently, matching the fixed 120 that
// GetTempoWordDefault gives them.
void SetTempoWordDefault(IPropertiesOwner* settings, int kind, int tempo) {
    if (kind >= 1 && kind <= 8) WriteInternalInt(settings, kSettingKindTempoBase + kind, tempo);
    else if (kind == CTempoSymbolChunk::kATempo) WriteInternalInt(settings, kSettingATempo, tempo);
}

void SetupTempoWordDialog(CDynaChunkPropDlg& dialog, const CTempoSymbolChunk& word, const CScore* score,
                          const IPropertiesOwner* settings) {
    const int kind = word.GetKind();
    const int quarter = score != nullptr ? score->GetQuarterTempo() : kOtherWordTempo;
    dialog.m_caption = "Tempo Marking Properties";
    dialog.m_label2 = "Tempo:";
    dialog.m_checkText = "Apply this tempo setting to all tempo markings of this type? ";
    dialog.m_noneText = "Back to default";
    dialog.m_hideNone = false;
    dialog.m_applyToAll = true;
    dialog.m_hideFirst = true;
    dialog.m_minimum = 20;
    dialog.m_maximum = 400;
    dialog.m_showName = true;
    dialog.m_uncommonName = word.GetUncommonName();
    // A tempo of 0 follows the score's tempo: shown as that tempo with None checked.
    const auto place = [quarter](int tempo, int& value, bool& none) {
        // With a score tempo of 96, a stored 0 becomes 96 with None set, and a stored 132 stays
        // 132 with None clear.
        none = tempo == 0;
        value = none ? quarter : tempo;
    };
    // The current, default and factory tempos are all split in the same way, so the buttons can
    // copy value and None check together.
    place(word.GetTempo(), dialog.m_second, dialog.m_none);
    place(GetTempoWordDefault(settings, kind), dialog.m_backSecond, dialog.m_backNone);
    // Has to match the fallbacks in GetTempoWordDefault, or a reset would bring back a different
    // tempo than an unset setting does.
    const int factory = kind >= 1 && kind <= 8 ? 30 * kind : kind == CTempoSymbolChunk::kATempo ? 0 : kOtherWordTempo;
    place(factory, dialog.m_factorySecond, dialog.m_factoryNone);
}

bool ApplyTempoWordProperties(CUndoTransaction* transaction, CTempoSymbolChunk& word, const CDynaChunkPropDlg& dialog,
                              IPropertiesOwner* settings) {
    // With None checked the number is only the score's tempo on display, so its range does not
    // matter.
    if (!dialog.m_none && (dialog.m_second < dialog.m_minimum || dialog.m_second > dialog.m_maximum)) return false;
    // Turns the pair of value and None check back into the stored form, where 0 follows the score.
    const int tempo = dialog.m_none ? 0 : dialog.m_second;
    const int kind = word.GetKind();
    if (transaction != nullptr) transaction->Begin(kStepTempoProperties);
    if (dialog.m_uncommonName != word.GetUncommonName()) word.ChangeUncommonName(transaction, dialog.m_uncommonName);
    // The default needs the same conversion: when its None flag is set, 0 is written rather than
    // the score tempo held in m_backSecond, which would fix the default at that tempo.
    if (dialog.m_future) SetTempoWordDefault(settings, kind, tempo);
    else if (dialog.m_resetPressed) SetTempoWordDefault(settings, kind, dialog.m_backNone ? 0 : dialog.m_backSecond);
    std::vector<CTempoSymbolChunk*> words;
    CScore* score = word.GetMeasure() != nullptr ? word.GetMeasure()->GetScore() : nullptr;
    if (dialog.m_applyToAll && score != nullptr) {
        ForEachMeasureChunk(*score, [&](CMeasureChunk* chunk) {
            auto* other = chunk->GetTag() == CTempoSymbolChunk::kTag ? dynamic_cast<CTempoSymbolChunk*>(chunk) : nullptr;
            if (other != nullptr && other->GetKind() == kind) words.push_back(other);
        });
    } else {
        words.push_back(&word);
    }
    for (CTempoSymbolChunk* target : words) {
        // Words already at this tempo are left alone, so the step holds real changes only.
        if (target->GetTempo() != tempo) target->ChangeTempoUndoable(transaction, tempo);
    }
    if (transaction != nullptr) transaction->Commit();
    return true;
}
