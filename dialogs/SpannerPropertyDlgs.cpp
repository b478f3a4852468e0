/*
 * Fills and applies the property dialogs of hairpins, crescendo words, slurs, tempo lines, trills,
 * arpeggios and tuplets. The first four share CDynaChunkPropDlg: a Setup function loads its
 * labels, limits and values, and after OK the matching Apply function reads it back. Trills,
 * arpeggios and tuplets have dialog classes of their own. Each Apply function checks its values
 * first, then changes one symbol or all matching ones between Begin and Commit, skipping symbols
 * that already hold the values. Defaults for future files go to the settings, not through the
 * transaction.
 */
#include "dialogs/SpannerPropertyDlgs.h"

#include <QComboBox>
#include <QObject>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "dialogs/DynaChunkPropDlg.h"
#include "dialogs/PropertyDlgSupport.h"
#include "dialogs/SignaturePropertyDlgs.h"
#include "edit/UndoTransaction.h"
#include "score/ops/StepNames.h"
#include "score/settings/PreferenceIds.h"
#include "score/symbols/marks/ArpeggioChunk.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/AccelerandoChunkData.h"
#include "score/symbols/spanners/CrescendoChunkData.h"
#include "score/symbols/spanners/DynamicsChunkData.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "score/symbols/spanners/TrillChunkData.h"

namespace {

// Crescendo words keep a pair of velocity defaults separate from the hairpins' pair, so changing
// one family's defaults leaves the other's alone. Both start from the same factory values below.
constexpr int32_t kSettingWordSoftVelocity = 1028;
constexpr int32_t kSettingWordLoudVelocity = 1029;
constexpr int32_t kSettingTrillLevel = 1030;
constexpr int32_t kSettingArpeggioStyle = CArpeggioChunk::kSettingSpread;
constexpr int kSoftFactory = 50;
constexpr int kLoudFactory = 105;
// The kind of a dynamics symbol that gets louder. The setup and default code treats any other kind
// as falling.
constexpr int kRising = 1;

// Climbs from staff to part to score and returns null as soon as a link is missing. Callers then
// change just the symbol they were given.
CScore* ScoreOf(CLongChunkData& data) {
    CStaff* staff = data.GetStaff();
    CPart* part = staff != nullptr ? staff->GetPart() : nullptr;
    return part != nullptr ? part->GetScore() : nullptr;
}

// The limits are inclusive and come from the dialog itself, so the Setup function must have run on
// it before an Apply function is called.
bool InRange(const CDynaChunkPropDlg& dialog, int value) { return value >= dialog.m_minimum && value <= dialog.m_maximum; }

// The velocity range of a rising (soft, loud) or falling (loud, soft) symbol with its two settings.
void SetupVelocityRange(CDynaChunkPropDlg& dialog, const CDynamicsChunkData& data, const IPropertiesOwner* settings,
                        int32_t softId, int32_t loudId) {
    // Settings are stored as soft and loud, the dialog shows start and end, and the direction maps
    // one onto the other. With factory values a rising symbol runs 50 to 105 and a falling one 105
    // to 50.
    const bool rising = data.GetKind() == kRising;
    dialog.m_minimum = 10;
    dialog.m_maximum = 127;
    dialog.m_label1 = "Start:";
    dialog.m_label2 = "Ending:";
    dialog.m_first = data.GetStartVelocity();
    dialog.m_second = data.GetEndVelocity();
    const int soft = InternalIntOr(settings, softId, kSoftFactory);
    const int loud = InternalIntOr(settings, loudId, kLoudFactory);
    dialog.m_factoryFirst = rising ? kSoftFactory : kLoudFactory;
    dialog.m_factorySecond = rising ? kLoudFactory : kSoftFactory;
    dialog.m_backFirst = rising ? soft : loud;
    dialog.m_backSecond = rising ? loud : soft;
    // Exactly one of the two ordering flags is set, matching the direction; both must be assigned
    // in case the dialog held another symbol's setup before.
    dialog.m_secondNotBelowFirst = rising;
    dialog.m_firstNotBelowSecond = !rising;
}

// Reset pressed writes the factory pair, future files the chosen one (the loud end always to the
// loud setting).
void StoreVelocityDefaults(const CDynaChunkPropDlg& dialog, bool rising, IPropertiesOwner* settings, int32_t softId,
                           int32_t loudId) {
    // The reset comes first, so when both are asked for, the chosen pair overwrites the factory
    // pair. For a falling symbol from 100 to 40, the loud setting gets 100 and the soft one 40.
    if (dialog.m_resetPressed) {
        WriteInternalInt(settings, softId, kSoftFactory);
        WriteInternalInt(settings, loudId, kLoudFactory);
    }
    if (dialog.m_future) {
        WriteInternalInt(settings, rising ? softId : loudId, dialog.m_first);
        WriteInternalInt(settings, rising ? loudId : softId, dialog.m_second);
    }
}

// The velocities to the symbol, or to every symbol of the tag and kind in the score.
void SetVelocities(CUndoTransaction* transaction, CDynamicsChunkData& data, const CDynaChunkPropDlg& dialog) {
    // Starts with the one symbol, so the loop below serves both cases. The wider list is fetched
    // only for kinds 1 and 2.
    std::vector<CLongChunkData*> targets{&data};
    CScore* score = ScoreOf(data);
    if (dialog.m_applyToAll && score != nullptr && (data.GetKind() == 1 || data.GetKind() == 2))
        targets = SpannersOf(*score, data.GetTag());
    for (CLongChunkData* target : targets) {
        auto* dynamics = dynamic_cast<CDynamicsChunkData*>(target);
        // The list is gathered by tag, which rising and falling symbols can share. Without the
        // kind test a crescendo's range would also be written to the decrescendos.
        if (dynamics == nullptr || dynamics->GetKind() != data.GetKind()) continue;
        if (dynamics->GetStartVelocity() != dialog.m_first || dynamics->GetEndVelocity() != dialog.m_second)
            dynamics->SetBeginEndVelocityUndoable(transaction, dialog.m_first, dialog.m_second);
    }
}

// What differs between the kinds of tempo line: limits and factory values in percent, the two
// settings that hold the defaults, the direction and the dialog title.
struct TAccelerandoKind {
    int kind;
    int minimum;
    int maximum;
    int factoryFirst;
    int factorySecond;
    int32_t firstId;
    int32_t secondId;
    bool rising;
    const char* caption;
};
// Faster lines may run from 100 to 400 percent and slower ones from 15 to 100. Each factory start
// is 100, which lies inside both ranges.
constexpr TAccelerandoKind kAccelerandoKinds[] = {
    {3, 100, 400, 100, 150, kSettingAccelerandoStart, kSettingAccelerandoEnd, true, "Accelerando Properties"},
    {4, 15, 100, 100, 35, kSettingDecelerandoStart, kSettingDecelerandoEnd, false, "Descelerando Properties"},
    {9, 15, 100, 100, 50, kSettingRitenutoStart, kSettingRitenutoEnd, false, "Ritenuto Properties"},
};

// Null for a kind missing from the table. Both tempo line functions below rely on that to refuse
// such a line.
const TAccelerandoKind* AccelerandoKind(int kind) {
    for (const TAccelerandoKind& entry : kAccelerandoKinds) {
        if (entry.kind == kind) return &entry;
    }
    return nullptr;
}

}  // namespace

// ---- hairpins and crescendo words

void SetupHairpinDialog(CDynaChunkPropDlg& dialog, const CDynamicsChunkData& hairpin, const IPropertiesOwner* settings) {
    dialog.m_caption = "Hairpin Properties";
    dialog.m_checkText = "Apply this velocity range to all Hairpins?";
    dialog.m_applyToAll = false;
    SetupVelocityRange(dialog, hairpin, settings, kSettingSoftVelocity, kSettingLoudVelocity);
}

bool ApplyHairpinProperties(CUndoTransaction* transaction, CDynamicsChunkData& hairpin, const CDynaChunkPropDlg& dialog,
                            IPropertiesOwner* settings) {
    // Checked before anything is stored, so a value out of range leaves settings and score alike
    // unchanged.
    if (!InRange(dialog, dialog.m_first) || !InRange(dialog, dialog.m_second)) return false;
    // The settings are written outside the undo step and receive no transaction. Undoing the step
    // therefore concerns the symbols and not the defaults.
    StoreVelocityDefaults(dialog, hairpin.GetKind() == kRising, settings, kSettingSoftVelocity, kSettingLoudVelocity);
    if (transaction != nullptr) transaction->Begin(kStepDynamicsProperties);
    SetVelocities(transaction, hairpin, dialog);
    if (transaction != nullptr) transaction->Commit();
    return true;
}

void SetupCrescendoWordDialog(CDynaChunkPropDlg& dialog, const CDynamicsChunkData& words,
                              const IPropertiesOwner* settings) {
    // The direction also picks the title and the wording of the check box, while the velocity
    // setup is shared with hairpins under different setting numbers.
    const bool rising = words.GetKind() == kRising;
    dialog.m_caption = rising ? "Crescendo Properties" : "Decrescendo Properties";
    dialog.m_checkText =
        rising ? "Apply this velocity range to all crescendos?" : "Apply this velocity range to all decrescendos?";
    dialog.m_applyToAll = false;
    dialog.m_showName = true;
    dialog.m_uncommonName = words.GetUncommonName();
    SetupVelocityRange(dialog, words, settings, kSettingWordSoftVelocity, kSettingWordLoudVelocity);
}

bool ApplyCrescendoWordProperties(CUndoTransaction* transaction, CDynamicsChunkData& words,
                                  const CDynaChunkPropDlg& dialog, IPropertiesOwner* settings) {
    if (!InRange(dialog, dialog.m_first) || !InRange(dialog, dialog.m_second)) return false;
    StoreVelocityDefaults(dialog, words.GetKind() == kRising, settings, kSettingWordSoftVelocity,
                          kSettingWordLoudVelocity);
    if (transaction != nullptr) transaction->Begin(kStepDynamicsProperties);
    // The name belongs to this one marking, even when the velocities go to all of its kind. It is
    // changed inside the same step, so both are undone together.
    if (dialog.m_uncommonName != words.GetUncommonName()) words.ChangeUncommonName(transaction, dialog.m_uncommonName);
    SetVelocities(transaction, words, dialog);
    if (transaction != nullptr) transaction->Commit();
    return true;
}

// ---- slurs

void SetupSlurDialog(CDynaChunkPropDlg& dialog, const CSlurChunkData& slur, const IPropertiesOwner* settings) {
    dialog.m_caption = "Slur Properties";
    dialog.m_label2 = "Extend duration:\n (in %)";
    dialog.m_checkText = "Apply extended duration (legato) to all slurs?";
    // Unlike the other setups here, a slur's dialog opens with "apply to all" ticked. It also
    // hides the first value, since a slur has a single percentage, and offers the choice of no
    // extension.
    dialog.m_applyToAll = true;
    dialog.m_hideNone = false;
    dialog.m_hideFirst = true;
    dialog.m_minimum = 10;
    dialog.m_maximum = 50;
    dialog.m_factorySecond = CSlurChunkData::kDefaultExtend;
    dialog.m_factoryNone = false;
    const int stored = InternalIntOr(settings, kSettingSlurExtend, CSlurChunkData::kDefaultExtend);
    // One setting holds two things: the low seven bits are the percentage and bit 0x80 means the
    // extension is off. A stored 153 is 128 + 25, so 25 percent and switched off.
    dialog.m_backSecond = stored & 0x7F;
    dialog.m_backNone = (stored & 0x80) != 0;
    dialog.m_second = slur.GetExtendPercent();
    dialog.m_none = slur.IsExtendOff();
}

bool ApplySlurProperties(CUndoTransaction* transaction, CSlurChunkData& slur, const CDynaChunkPropDlg& dialog,
                         IPropertiesOwner* settings) {
    // The sign is dropped before the range test, and the positive number is what gets stored and
    // compared from here on.
    const int percent = std::abs(dialog.m_second);
    // With the extension off the percentage is not used for playing by choice of the user, so it
    // may lie outside the limits without the dialog's values being refused.
    if (!dialog.m_none && !InRange(dialog, percent)) return false;
    if (dialog.m_resetPressed) WriteInternalInt(settings, kSettingSlurExtend, CSlurChunkData::kDefaultExtend);
    // Packs the pair the way SetupSlurDialog unpacks it: 25 with the extension off is written as
    // 25 | 0x80 = 153. It follows the reset, so the chosen value wins if both were asked for.
    if (dialog.m_future) WriteInternalInt(settings, kSettingSlurExtend, percent | (dialog.m_none ? 0x80 : 0));
    if (transaction != nullptr) transaction->Begin(kStepSlurProperties);
    std::vector<CLongChunkData*> targets{&slur};
    CScore* score = ScoreOf(slur);
    if (dialog.m_applyToAll && score != nullptr) targets = SpannersOf(*score, CSlurChunkData::kTag);
    for (CLongChunkData* target : targets) {
        auto* other = dynamic_cast<CSlurChunkData*>(target);
        // Either a different percentage or a different on/off state counts as a change. The setter
        // is given the opposite of m_none, so the flag must be turned round in the call but not in
        // the comparison.
        if (other != nullptr && (other->GetExtendPercent() != percent || other->IsExtendOff() != dialog.m_none))
            other->SetExtendDurationUndoable(transaction, percent, !dialog.m_none);
    }
    if (transaction != nullptr) transaction->Commit();
    return true;
}

// ---- accelerando, decelerando, ritenuto

bool SetupAccelerandoDialog(CDynaChunkPropDlg& dialog, const CAccelerandoChunkData& line, const IPropertiesOwner* settings) {
    const TAccelerandoKind* kind = AccelerandoKind(line.GetKind());
    // A kind without a table entry leaves the dialog untouched, and the caller must heed the false
    // result before opening it.
    if (kind == nullptr) return false;
    dialog.m_caption = kind->caption;
    dialog.m_label1 = "Start (in %):";
    dialog.m_label2 = "Ending (in %):";
    dialog.m_checkText = "Apply this tempo range to all tempo markings of this type? ";
    dialog.m_applyToAll = false;
    dialog.m_showName = true;
    dialog.m_uncommonName = line.GetUncommonName();
    dialog.m_minimum = kind->minimum;
    dialog.m_maximum = kind->maximum;
    dialog.m_first = line.GetStartValue();
    dialog.m_second = line.GetEndValue();
    dialog.m_factoryFirst = kind->factoryFirst;
    dialog.m_factorySecond = kind->factorySecond;
    // The values for "back" come from the settings and may differ from the factory pair set just
    // above.
    dialog.m_backFirst = InternalIntOr(settings, kind->firstId, kind->factoryFirst);
    dialog.m_backSecond = InternalIntOr(settings, kind->secondId, kind->factorySecond);
    dialog.m_secondNotBelowFirst = kind->rising;
    dialog.m_firstNotBelowSecond = !kind->rising;
    return true;
}

bool ApplyAccelerandoProperties(CUndoTransaction* transaction, CAccelerandoChunkData& line,
                                const CDynaChunkPropDlg& dialog, IPropertiesOwner* settings) {
    const TAccelerandoKind* kind = AccelerandoKind(line.GetKind());
    // The table is looked up again because it names the settings to write; the range test uses the
    // limits that the setup put into the dialog.
    if (kind == nullptr || !InRange(dialog, dialog.m_first) || !InRange(dialog, dialog.m_second)) return false;
    // As with velocities, the reset is written before the chosen values so that the latter
    // prevail. Each kind has its own two settings, so ritenuto defaults do not disturb those for
    // decelerando.
    if (dialog.m_resetPressed) {
        WriteInternalInt(settings, kind->firstId, kind->factoryFirst);
        WriteInternalInt(settings, kind->secondId, kind->factorySecond);
    }
    if (dialog.m_future) {
        WriteInternalInt(settings, kind->firstId, dialog.m_first);
        WriteInternalInt(settings, kind->secondId, dialog.m_second);
    }
    if (transaction != nullptr) transaction->Begin(kStepAccelerandoProperties);
    // Just this line gets the new name; the loop below spreads the percentages and nothing else.
    if (dialog.m_uncommonName != line.GetUncommonName()) line.ChangeUncommonName(transaction, dialog.m_uncommonName);
    std::vector<CLongChunkData*> targets{&line};
    CScore* score = ScoreOf(line);
    if (dialog.m_applyToAll && score != nullptr) targets = SpannersOf(*score, CAccelerandoChunkData::kTag);
    for (CLongChunkData* target : targets) {
        auto* other = dynamic_cast<CAccelerandoChunkData*>(target);
        // The three kinds share one tag. Skipping the others keeps, for example, a ritenuto's
        // range off an accelerando, whose limits do not fit it.
        if (other == nullptr || other->GetKind() != line.GetKind()) continue;
        if (other->GetStartValue() != dialog.m_first || other->GetEndValue() != dialog.m_second)
            other->SetBeginEndValuesUndoable(transaction, dialog.m_first, dialog.m_second);
    }
    if (transaction != nullptr) transaction->Commit();
    return true;
}

// ---- trills

CTrillPropDlg::CTrillPropDlg(IPropertiesOwner* settings) : CDialog("Trill Properties", 230, 150), m_settings(settings) {}

// The sample counts shown next to the five note values. Level 5 gives 20 for a whole note, 10 for
// a half, then 2 * ceil(5/2) = 6, 2 * ceil(5/4) = 4 and 2 * ceil(5/8) = 2.
int CTrillPropDlg::Subnotes(int level, int example) {
    switch (example) {
        case 0:
            return 4 * level;
        case 1:
            return 2 * level;
        default: {
            const int divisor = 1 << (example - 1);  // quarter 2, eighth 4, 16th 8
            // Adding divisor - 1 rounds the division up, so a level of 1 or more never yields 0
            // for the short notes.
            return 2 * ((level + divisor - 1) / divisor);
        }
    }
}

void CTrillPropDlg::OnCreateControls() {
    AddStatic(0xFFFF, "Permutation Level", {7, 7, 100, 10});
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(kMinimum, kMaximum);
    AddControl(kSlider, slider, {7, 19, 170, 14});
    // Qt emits sliderMoved while the user drags the handle, so setting the value from a button
    // does not call back into MoveSlider.
    QObject::connect(slider, &QSlider::sliderMoved, [this](int level) { MoveSlider(level); });
    const char* ticks[] = {"4th", "8th", "16th", "32nd", "64th", "128th"};
    for (int i = 0; i < 6; ++i) AddStatic(0xFFFF, ticks[i], {7 + i * 30, 35, 28, 10});
    AddEdit(kValue, {185, 19, 36, 13});
    AddStatic(0xFFFF, "Examples:", {7, 50, 100, 10});
    const char* notes[] = {"Whole note:", "Half note:", "Quarter note:", "Eighth note:", "16th note:"};
    // Row i gets the id kFirstExample + i, and ShowLevel passes the same i to Subnotes. The note
    // names must therefore stay in the order that Subnotes expects.
    for (int i = 0; i < 5; ++i) {
        AddStatic(0xFFFF, notes[i], {15, 62 + i * 10, 60, 10});
        AddStatic(kFirstExample + i, "", {80, 62 + i * 10, 40, 10});
    }
    AddCheckBox(kApplyToAll, "Apply this settings to all trills", {125, 62, 100, 10});
    AddCheckBox(kFuture, "Apply these settings in for all future files?", {125, 74, 100, 20});
    AddButton(kBackToDefault, "Back to default", {125, 98, 70, 14});
    AddButton(kResetDefaults, "Reset Defaults", {125, 114, 70, 14});
    AddButton(IDOK, "OK", {118, 131, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {173, 131, 50, 14});
}

// Keeps slider, number field and the five examples in step; change the level through here or
// MoveSlider, not by setting one control alone.
void CTrillPropDlg::ShowLevel(int level) {
    if (auto* slider = dynamic_cast<QSlider*>(GetDlgItem(kSlider))) slider->setValue(level);
    SetDlgItemInt(kValue, level);
    for (int i = 0; i < 5; ++i) SetDlgItemInt(kFirstExample + i, Subnotes(level, i));
}

bool CTrillPropDlg::OnInitDialog() {
    // The level occupies the low six bits, so higher bits are masked off before the clamp.
    // Otherwise 64 + 5 would be taken as 69 and not as 5.
    m_level = std::clamp(m_level & 0x3F, kMinimum, kMaximum);
    ShowLevel(m_level);
    CheckDlgButton(kApplyToAll, m_applyToAll);
    CheckDlgButton(kFuture, m_future);
    return true;
}

void CTrillPropDlg::MoveSlider(int level) {
    m_level = std::clamp(level, kMinimum, kMaximum);
    ShowLevel(m_level);
}

void CTrillPropDlg::OnControlCommand(int id) {
    if (id == kBackToDefault) {
        // Loads the stored default into the controls. MoveSlider clamps it, so a setting outside
        // the limits still gives a usable level.
        MoveSlider(InternalIntOr(m_settings, kSettingTrillLevel, 5) & 0x3F);
        return;
    }
    if (id == kResetDefaults) {
        // Writes the setting at once and leaves the level on display alone. Cancelling the dialog
        // afterwards does not take this back.
        WriteInternalInt(m_settings, kSettingTrillLevel, 5);
        return;
    }
    CDialog::OnControlCommand(id);
}

void CTrillPropDlg::OnOK() {
    int typed = 0;
    // The number field decides, not the slider, because a level can be typed without moving the
    // handle. Text that is no number or is out of range keeps the dialog open with the field
    // focused.
    if (!GetDlgItemInt(kValue, typed) || typed < kMinimum || typed > kMaximum) {
        if (QWidget* edit = GetDlgItem(kValue)) edit->setFocus();
        return;
    }
    m_level = typed;
    m_applyToAll = IsDlgButtonChecked(kApplyToAll);
    m_future = IsDlgButtonChecked(kFuture);
    // The default for future files is written here on OK, which is why ApplyTrillProperties takes
    // no settings.
    if (m_future) WriteInternalInt(m_settings, kSettingTrillLevel, m_level & 0x3F);
    EndDialog(IDOK);
}

bool ApplyTrillProperties(CUndoTransaction* transaction, CTrillChunkData& trill, const CTrillPropDlg& dialog) {
    // Repeats the range test of OnOK, since the public field can also be filled without opening
    // the dialog.
    if (dialog.m_level < CTrillPropDlg::kMinimum || dialog.m_level > CTrillPropDlg::kMaximum) return false;
    const int level = dialog.m_level & 0x3F;
    if (transaction != nullptr) transaction->Begin(kStepTrillProperties);
    std::vector<CLongChunkData*> targets{&trill};
    CScore* score = ScoreOf(trill);
    if (dialog.m_applyToAll && score != nullptr) targets = SpannersOf(*score, CTrillChunkData::kTag);
    for (CLongChunkData* target : targets) {
        auto* other = dynamic_cast<CTrillChunkData*>(target);
        // Trills that already have this level are left out of the undo step.
        if (other != nullptr && other->GetPermutationLevel() != level) other->ChangeValueUndoable(transaction, level);
    }
    if (transaction != nullptr) transaction->Commit();
    return true;
}

// ---- arpeggios

CArpeggioPropDlg::CArpeggioPropDlg(IPropertiesOwner* settings)
    : CDialog("Arpeggio properties", 230, 110), m_settings(settings) {}

// Maps the stored style, in steps of 32, to the five slider positions. Style 64 falls under the
// default and gives the middle position, as does any value that is no exact step.
int CArpeggioPropDlg::PositionOfStyle(int style) {
    switch (style) {
        case 0:
            return 0;
        case 32:
            return 1;
        case 96:
            return 3;
        case 128:
            return 4;
        default:
            return 2;
    }
}

// The reverse mapping: position 1 gives 32 and position 4 gives 128. Positions outside 0 to 4 are
// clamped to the nearest end.
int CArpeggioPropDlg::StyleOfPosition(int position) { return std::clamp(position, 0, 4) * 32; }

void CArpeggioPropDlg::OnCreateControls() {
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 4);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setPageStep(1);
    AddControl(kSlider, slider, {7, 7, 216, 14});
    // The three captions sit under the left end, the middle and the right end of the slider, that
    // is styles 0, 64 and 128. Positions 1 and 3 have no caption.
    AddStatic(0xFFFF, "Don't play arpeggio", {7, 24, 70, 20});
    AddStatic(0xFFFF, "Half duration arpeggio", {80, 24, 70, 20}, Qt::AlignHCenter | Qt::AlignTop);
    AddStatic(0xFFFF, "Full duration arpeggio", {153, 24, 70, 20}, Qt::AlignRight | Qt::AlignTop);
    AddCheckBox(kApplyToAll, "Apply these settings to all arpeggios", {7, 48, 216, 10});
    AddCheckBox(kFuture, "Apply these settings in for all future files?", {7, 60, 216, 10});
    AddButton(kBackToDefault, "Back to default", {7, 74, 70, 14});
    AddButton(kResetDefaults, "Reset Defaults", {82, 74, 70, 14});
    AddButton(IDOK, "OK", {118, 91, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {173, 91, 50, 14});
}

bool CArpeggioPropDlg::OnInitDialog() {
    if (auto* slider = dynamic_cast<QSlider*>(GetDlgItem(kSlider))) slider->setValue(std::clamp(m_position, 0, 4));
    CheckDlgButton(kApplyToAll, m_applyToAll);
    CheckDlgButton(kFuture, m_future);
    return true;
}

void CArpeggioPropDlg::OnControlCommand(int id) {
    if (id == kBackToDefault) {
        // Only the slider moves; m_position is read from it in OnOK, so cancelling drops the
        // change.
        if (auto* slider = dynamic_cast<QSlider*>(GetDlgItem(kSlider)))
            slider->setValue(PositionOfStyle(InternalIntOr(m_settings, kSettingArpeggioStyle, 32)));
        return;
    }
    if (id == kResetDefaults) {
        // Takes effect in the settings immediately, without moving the slider and without waiting
        // for OK. Style 32 is also the fallback used by "Back to default".
        WriteInternalInt(m_settings, kSettingArpeggioStyle, 32);
        return;
    }
    CDialog::OnControlCommand(id);
}

void CArpeggioPropDlg::OnOK() {
    // If the slider cannot be found, m_position keeps the value it had.
    if (auto* slider = dynamic_cast<QSlider*>(GetDlgItem(kSlider))) m_position = slider->value();
    m_applyToAll = IsDlgButtonChecked(kApplyToAll);
    m_future = IsDlgButtonChecked(kFuture);
    EndDialog(IDOK);
}

bool ApplyArpeggioProperties(CUndoTransaction* transaction, CArpeggioChunk& arpeggio, const CArpeggioPropDlg& dialog,
                             IPropertiesOwner* settings) {
    // StyleOfPosition would clamp a bad position silently, so it is refused here before the
    // conversion.
    if (dialog.m_position < 0 || dialog.m_position > 4) return false;
    const int style = CArpeggioPropDlg::StyleOfPosition(dialog.m_position);
    if (transaction != nullptr) transaction->Begin(kStepArpeggioProperties);
    std::vector<CArpeggioChunk*> targets{&arpeggio};
    CScore* score = nullptr;
    // An arpeggio hangs on a vertical event in a measure and is no spanner, so ScoreOf does not
    // apply and the score is reached through the measure. Either link may be missing.
    if (CVerticalEventChunk* event = arpeggio.GetVerticalEvent()) {
        if (CMeasure* measure = event->GetMeasure()) score = measure->GetScore();
    }
    if (dialog.m_applyToAll && score != nullptr) {
        // The list is emptied first because the walk over the score gathers the arpeggios afresh;
        // keeping the initial entry could list the same one twice.
        targets.clear();
        ForEachMeasureChunk(*score, [&](CMeasureChunk* chunk) {
            // The tag is compared before the cast, so other chunks are passed over without a
            // dynamic_cast.
            auto* event = chunk->GetTag() == CVerticalEventChunk::kTag ? dynamic_cast<CVerticalEventChunk*>(chunk) : nullptr;
            if (event == nullptr) return;
            if (CArpeggioChunk* other = event->GetArpeggio()) targets.push_back(other);
        });
    }
    for (CArpeggioChunk* target : targets) {
        if (target->GetSpread() != style) target->SetStyleUndoable(transaction, style);
    }
    // Unlike the trill dialog, this one leaves the default for future files to the Apply function.
    if (dialog.m_future) WriteInternalInt(settings, kSettingArpeggioStyle, style);
    if (transaction != nullptr) transaction->Commit();
    return true;
}

// ---- tuplets

CTupletPropertiesDlg::CTupletPropertiesDlg() : CDialog("Tuplet Properties:", 220, 120) {}

void CTupletPropertiesDlg::SetFromTuplet(const CTupletChunkData& tuplet) {
    m_division = tuplet.GetActualCount();
    m_value = tuplet.GetNormalCount();
    // Whether the second number shows is read from the text itself: "3:2" contains a colon and
    // shows it, "3" does not.
    m_hideValue = tuplet.GetText().find(':') == std::string::npos;
    m_hideSymbol = tuplet.IsHidden();
}

void CTupletPropertiesDlg::OnCreateControls() {
    AddStatic(0xFFFF, "Division", {7, 9, 40, 10});
    AddSpinEdit(kDivision, {50, 7, 40, 13}, kMinimum, kMaximum);
    AddStatic(0xFFFF, "Value", {7, 27, 40, 10});
    AddSpinEdit(kValue, {50, 25, 40, 13}, kMinimum, kMaximum);
    AddStatic(0xFFFF, "Hide", {105, 7, 100, 10});
    AddCheckBox(kHideValue, "Value Number", {110, 19, 100, 10});
    AddCheckBox(kHideSymbol, "Symbol", {110, 31, 100, 10});
    AddStatic(0xFFFF, "Apply to:", {7, 50, 100, 10});
    auto* number = AddDropList(kNumberScope, {7, 62, 100, 13});
    // Entry 1 is the wide scope in both lists, but it reaches differently far: numbers go to alike
    // tuplets throughout the score, visibility to later ones in the same staff.
    number->addItems({QStringLiteral("Only this symbol"), QStringLiteral("All symbols")});
    auto* symbol = AddDropList(kSymbolScope, {110, 62, 103, 13});
    symbol->addItems({QStringLiteral("Only this symbol"), QStringLiteral("All subsequent symbols")});
    AddButton(IDOK, "OK", {108, 99, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {163, 99, 50, 14});
}

bool CTupletPropertiesDlg::OnInitDialog() {
    SetDlgItemInt(kDivision, std::clamp(m_division, kMinimum, kMaximum));
    SetDlgItemInt(kValue, std::clamp(m_value, kMinimum, kMaximum));
    CheckDlgButton(kHideValue, m_hideValue);
    CheckDlgButton(kHideSymbol, m_hideSymbol);
    SetComboIndex(*this, kNumberScope, m_numberScope);
    SetComboIndex(*this, kSymbolScope, m_symbolScope);
    return true;
}

void CTupletPropertiesDlg::OnOK() {
    int division = 0;
    int value = 0;
    // A field that holds no number keeps the dialog open with no field changed. Numbers outside
    // the limits are not refused but pulled to the nearest limit.
    if (!GetDlgItemInt(kDivision, division) || !GetDlgItemInt(kValue, value)) return;
    m_division = std::clamp(division, kMinimum, kMaximum);
    m_value = std::clamp(value, kMinimum, kMaximum);
    m_hideValue = IsDlgButtonChecked(kHideValue);
    m_hideSymbol = IsDlgButtonChecked(kHideSymbol);
    m_numberScope = GetComboIndex(*this, kNumberScope);
    m_symbolScope = GetComboIndex(*this, kSymbolScope);
    EndDialog(IDOK);
}

namespace {

// Where a tuplet starts in its staff: the measure's index and the first member's position.
std::pair<int64_t, int32_t> TupletStart(const CTupletChunkData& tuplet) {
    const CDurationChunk* first = tuplet.GetFirstMemberChunk();
    const CStaff* staff = tuplet.GetStaff();
    // A tuplet without a first member or staff gets index -1, which sorts ahead of every real
    // measure.
    if (first == nullptr || staff == nullptr) return {-1, 0};
    const CMeasure* measure = first->GetMeasure();
    const auto measures = staff->GetMeasures();
    const auto at = std::find(measures.begin(), measures.end(), measure);
    // Pairs compare by the measure index first and by position only within the same measure, so a
    // tuplet at {3, 0} comes after one at {2, 480}.
    return {at == measures.end() ? -1 : int64_t(at - measures.begin()), first->GetPosition()};
}

}  // namespace

bool ApplyTupletProperties(CUndoTransaction* transaction, CTupletChunkData& tuplet, const CTupletPropertiesDlg& dialog) {
    if (dialog.m_division < CTupletPropertiesDlg::kMinimum || dialog.m_division > CTupletPropertiesDlg::kMaximum ||
        dialog.m_value < CTupletPropertiesDlg::kMinimum || dialog.m_value > CTupletPropertiesDlg::kMaximum)
        return false;
    // The old numbers are copied before anything changes, because the comparison below must still
    // find the alike tuplets by them. Turning 3:2 into 5:4 for all symbols means looking for 3:2.
    const int oldDivision = tuplet.GetActualCount();
    const int oldValue = tuplet.GetNormalCount();
    char text[32];
    // The text decides what is drawn: "3" with the value hidden, "3:2" without. The buffer has
    // room for any two ints and the colon.
    if (dialog.m_hideValue) std::snprintf(text, sizeof text, "%i", dialog.m_division);
    else std::snprintf(text, sizeof text, "%i:%i", dialog.m_division, dialog.m_value);
    const auto same = [&](const CTupletChunkData& other) {
        return other.GetActualCount() == oldDivision && other.GetNormalCount() == oldValue;
    };
    if (transaction != nullptr) transaction->Begin(kStepProperties);
    // Gathered once and used for both scopes. Without a score the list stays empty, and the
    // changes go to the given tuplet alone.
    std::vector<CTupletChunkData*> tuplets;
    CScore* score = ScoreOf(tuplet);
    if (score != nullptr) {
        for (CLongChunkData* data : SpannersOf(*score, CTupletChunkData::kTag)) {
            if (auto* other = dynamic_cast<CTupletChunkData*>(data)) tuplets.push_back(other);
        }
    }
    // The hidden flag first, while the numbers still tell which tuplets are alike.
    std::vector<CTupletChunkData*> hide{&tuplet};
    if (dialog.m_symbolScope == 1) {
        const auto start = TupletStart(tuplet);
        for (CTupletChunkData* other : tuplets) {
            // The comparison is strict, so a tuplet starting at the same place is not included.
            // The given one is skipped here because it already heads the list.
            if (other != &tuplet && other->GetStaff() == tuplet.GetStaff() && same(*other) && TupletStart(*other) > start)
                hide.push_back(other);
        }
    }
    for (CTupletChunkData* target : hide) {
        if (target->IsHidden() != dialog.m_hideSymbol) target->SetHidden(transaction, dialog.m_hideSymbol);
    }
    std::vector<CTupletChunkData*> numbers{&tuplet};
    // No test for staff or position here, so earlier tuplets and those in other staves are changed
    // too, provided their old numbers match.
    if (dialog.m_numberScope == 1) {
        for (CTupletChunkData* other : tuplets) {
            if (other != &tuplet && same(*other)) numbers.push_back(other);
        }
    }
    for (CTupletChunkData* target : numbers) {
        // The text is compared as well as the numbers, so merely showing or hiding the value
        // number counts as a change.
        if (target->GetActualCount() != dialog.m_division || target->GetNormalCount() != dialog.m_value ||
            target->GetText() != text)
            target->SetDataUndoable(transaction, dialog.m_division, dialog.m_value, text);
    }
    if (transaction != nullptr) transaction->Commit();
    return true;
}
