/*
 * Shows and changes the properties of one stem or rest: its articulation percentages on tabs, and
 * its duration, dots, notehead, half beam and ornament accidentals below them. SetSymbol must
 * succeed before the dialog runs; it copies the symbol's state into members, and OK reads the
 * controls back into them without touching the score. ApplyNoteProperties then checks those
 * members and makes the changes in one transaction, extending some of them to other notes. The
 * tabs share a single set of controls, so a tab's input is saved when another tab is chosen or OK
 * is pressed.
 */
#include "dialogs/NotePropertiesDlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QObject>
#include <QSlider>
#include <QTabBar>

#include <algorithm>
#include <vector>

#include "dialogs/PropertyDlgSupport.h"
#include "dialogs/SignaturePropertyDlgs.h"
#include "edit/UndoTransaction.h"
#include "score/containers/Measure.h"
#include "score/containers/System.h"
#include "score/ops/StepNames.h"
#include "score/settings/PreferenceIds.h"
#include "score/symbols/notes/ArticulationSet.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"

namespace {

// One row for each articulation kind. The table is indexed by the kind's value, so its rows must
// keep the order of those values, which differs from the order of the tabs on screen.
struct TKindInfo {
    const char* tab;
    // The limits apply to the displayed value, after the offset has been added.
    int minimum;
    int maximum;
    int offset;  // added to the stored value for the slider
    int setting;
    // The factory value is in stored form: tenuto's 30 is displayed as 130, inside its limits 105
    // to 150.
    int factory;
    // The fermata's parameter belongs to the duration chunk, so rests have it as well; the other
    // three belong to stems.
    int param;
    const char* description;
    const char* dontUse;
    const char* applyToAll;
};

// By kind: staccato, tenuto, fermata, accent.
constexpr TKindInfo kKinds[4] = {
    {"Staccato", 25, 90, 0, kSettingStaccatoPercent, 50, CStemChunk::kParamStaccatoPercent,
     "Shorten note duration of associated note.", "Do not shorten note duration.",
     "Apply these setting to all staccatos."},
    {"Tenuto", 105, 150, 100, kSettingTenutoPercent, 30, CStemChunk::kParamTenutoPercent,
     "Lengthen note duration of associated note.", "Do not lengthen note duration.",
     "Apply these setting to all tenutos."},
    {"Fermata", 25, 90, 0, kSettingFermataTempo, 50, CDurationChunk::kParamFermataTempo,
     "Reduce tempo for the duration of associated note.", "Do not reduce tempo.",
     "Apply these setting to all fermatas."},
    {"Accents", 110, 200, 100, kSettingAccentPercent, 25, CStemChunk::kParamAccentPercent,
     "Increase velocity of associated note.", "Do not increase velocity.", "Apply these setting to all accents."},
};

// A fermata can stand on a rest, so it is tested before the cast to a stem; for the other kinds a
// rest answers false. The default case is the accent, where either of its two forms counts.
bool Carries(const CDurationChunk& chunk, int kind) {
    if (kind == CStemPropDlg::kFermata) return chunk.GetFermata() != 0;
    const auto* stem = dynamic_cast<const CStemChunk*>(&chunk);
    if (stem == nullptr) return false;
    const CArticulationSet& marks = stem->GetArticulations();
    switch (kind) {
        case CStemPropDlg::kStaccato:
            return marks.Get(CArticulationSet::kStaccato) != 0;
        case CStemPropDlg::kTenuto:
            return marks.Get(CArticulationSet::kTenuto) != 0;
        default:
            return marks.Get(CArticulationSet::kAccent) != 0 || marks.Get(CArticulationSet::kSoftAccent) != 0;
    }
}

QSlider* SliderOf(const CDialog& dialog) { return dynamic_cast<QSlider*>(dialog.GetDlgItem(CStemPropDlg::kSlider)); }

// Every stem and rest held by the columns of the score.
std::vector<CDurationChunk*> DurationChunksOf(CScore& score) {
    std::vector<CDurationChunk*> chunks;
    ForEachMeasureChunk(score, [&](CMeasureChunk* chunk) {
        // Columns are the chunks with the vertical event tag; for other chunks event stays null
        // and the voice loop does not start. Empty voice slots are skipped, so the result holds no
        // null pointers.
        auto* event = chunk->GetTag() == CVerticalEventChunk::kTag ? dynamic_cast<CVerticalEventChunk*>(chunk) : nullptr;
        for (int32_t v = 0; event != nullptr && v < CVerticalEventChunk::kVoices; ++v) {
            if (CDurationChunk* slot = event->GetVoiceSlot(v)) chunks.push_back(slot);
        }
    });
    return chunks;
}

}  // namespace

CStemPropDlg::CStemPropDlg(IPropertiesOwner* settings) : CDialog("Properties", 290, 214), m_settings(settings) {}

// Accepts a stem or a rest and returns false for anything else, leaving the earlier state alone.
// The pointers are borrowed, so the symbol must exist until ApplyNoteProperties has run.
bool CStemPropDlg::SetSymbol(CDurationChunk* rhythmic, CNoteChunk* note) {
    if (rhythmic == nullptr) return false;
    auto* stem = dynamic_cast<CStemChunk*>(rhythmic);
    if (stem == nullptr && rhythmic->GetTag() != CRestChunk::kTag) return false;
    m_rhythmic = rhythmic;
    m_stem = stem;
    // Whole and double whole notes keep their notehead.
    m_note = stem != nullptr && stem->GetDurationCode() >= 3 ? note : nullptr;
    // An unexpected stored value is brought into the range of the list, so the combo has an entry
    // to show.
    if (m_note != nullptr) m_notehead = std::clamp(m_note->GetParam(CNoteChunk::kParamHeadKind), 0, CNoteChunk::kHeadKinds - 1);
    if (stem != nullptr) m_halfBeam = stem->GetParam(CStemChunk::kParamPartialBeamSide) != 0 ? 1 : 0;
    // The list starts at the double whole note, whose code is 1, so the index is the code less
    // one: a quarter note has code 4 and index 3.
    m_durationIndex = std::clamp(rhythmic->GetDurationCode() - 1, 0, kLargestDuration - 1);
    m_dotsIndex = std::clamp(rhythmic->GetDots(), 0, kLargestDots);
    if (stem != nullptr) {
        m_upAccidental = AccidentalIndex(stem->GetArticulations().GetByte(CArticulationSet::kOrnamentUpper));
        m_downAccidental = AccidentalIndex(stem->GetArticulations().GetByte(CArticulationSet::kOrnamentLower));
    }
    return true;
}

// The stored byte holds the percentage in its low seven bits and "don't use" in bit 0x80. For a
// tenuto, 158 is 128 + 30: the tab shows 130 with the box checked.
int CStemPropDlg::TabValueOfStored(int kind, int stored) { return (stored & 0x7F) + kKinds[kind].offset; }

// The inverse of TabValueOfStored: a tenuto of 130 that is not used becomes 30 | 128 = 158. With
// values inside the table's limits the difference is at most 100, so it cannot reach bit 0x80.
int CStemPropDlg::StoredOfTab(const TTab& tab) {
    return (tab.value - kKinds[tab.kind].offset) | (tab.dontUse ? 0x80 : 0);
}

// The index is the place in the combos' list None, Sharp, Flat, Natural, so the two tables and
// that list must change together.
int CStemPropDlg::AccidentalCode(int index) {
    switch (index) {
        case 1:
            return 128;
        case 2:
            return 32;
        case 3:
            return 8;
        default:
            return 0;
    }
}

// A code other than 128, 32 or 8 is shown as None.
int CStemPropDlg::AccidentalIndex(int code) {
    switch (code) {
        case 128:
            return 1;
        case 32:
            return 2;
        case 8:
            return 3;
        default:
            return 0;
    }
}

void CStemPropDlg::OnCreateControls() {
    m_tabBar = new QTabBar;
    AddControl(kTabs, m_tabBar, {7, 7, 276, 14});
    AddStatic(kDescription, "", {14, 26, 262, 10});
    auto* slider = new QSlider(Qt::Horizontal);
    AddControl(kSlider, slider, {14, 40, 180, 14});
    // sliderMoved is sent when the user drags, not for setValue, so ShowTab can place the slider
    // without MoveSlider overwriting the value field.
    QObject::connect(slider, &QSlider::sliderMoved, [this](int position) { MoveSlider(position); });
    AddEdit(kValue, {200, 40, 30, 13});
    AddStatic(kPercent, "%", {233, 42, 12, 10});
    QObject::connect(AddCheckBox(kDontUse, "", {14, 58, 262, 10}), &QAbstractButton::clicked,
                     [this]() { OnControlCommand(kDontUse); });
    AddCheckBox(kApplyToAll, "", {14, 70, 262, 10});
    AddCheckBox(kFuture, "Apply these settings for all future files.", {14, 82, 262, 10});
    AddButton(kBackToDefault, "Back to default", {14, 96, 70, 14});
    AddButton(kResetDefaults, "Reset defaults", {90, 96, 70, 14});

    AddStatic(0xFFFF, "Duration:", {7, 120, 50, 10});
    // The order of the entries is the duration code less one; SetSymbol and ApplyNoteProperties
    // rely on it.
    auto* duration = AddDropList(kDuration, {60, 118, 60, 13});
    for (const char* text : {"Double", "Whole", "1/2", "1/4", "1/8", "1/16", "1/32", "1/64", "1/128"})
        duration->addItem(QString::fromUtf8(text));
    AddStatic(0xFFFF, "Dots:", {130, 120, 30, 10});
    auto* dots = AddDropList(kDots, {162, 118, 40, 13});
    for (const char* text : {"None", "1", "2", "3", "4", "5", "6"}) dots->addItem(QString::fromUtf8(text));
    AddStatic(kNoteheadLabel, "Notehead:", {7, 138, 50, 10});
    auto* head = AddDropList(kNotehead, {60, 136, 80, 13});
    for (const char* text : {"Default", "Full triangle", "Empty Triangle", "FullDiamond", "EmptyDiamond", "X"})
        head->addItem(QString::fromUtf8(text));
    AddStatic(kHalfBeamLabel, "Half beam:", {150, 138, 50, 10});
    auto* halfBeam = AddDropList(kHalfBeam, {202, 136, 80, 13});
    for (const char* text : {"Left beam", "Right Beam"}) halfBeam->addItem(QString::fromUtf8(text));
    AddStatic(kAccidentalHeading, "", {7, 156, 80, 10});
    AddStatic(kUpLabel, "Up:", {90, 156, 20, 10});
    AddStatic(kDownLabel, "Down:", {170, 156, 25, 10});
    for (const int id : {kUpAccidental, kDownAccidental}) {
        auto* combo = AddDropList(id, {id == kUpAccidental ? 112 : 198, 154, 50, 13});
        for (const char* text : {"None", "Sharp", "Flat", "Natural"}) combo->addItem(QString::fromUtf8(text));
    }
    AddCheckBox(kSimilar, "Apply to all similar note values", {7, 172, 140, 10});
    AddCheckBox(kSelected, "Apply to selected notes", {150, 172, 130, 10});
    AddButton(IDOK, "OK", {178, 193, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {233, 193, 50, 14});
    // Tab changes made by the code itself also send this signal; m_updating keeps them from saving
    // and reloading a tab halfway through.
    QObject::connect(m_tabBar, &QTabBar::currentChanged, [this](int t) {
        if (!m_updating) SelectTab(t);
    });
}

// A tab is added even when the symbol lacks the mark; present then keeps its controls disabled and
// its value out of the score.
void CStemPropDlg::AddTab(int kind, int stored, bool present) {
    TTab& tab = m_tabs[size_t(m_tabCount++)];
    tab.kind = kind;
    tab.value = TabValueOfStored(kind, stored);
    tab.minimum = kKinds[kind].minimum;
    tab.maximum = kKinds[kind].maximum;
    tab.present = present;
    tab.dontUse = (stored & 0x80) != 0;
    tab.applyToAll = false;
    tab.future = false;
    if (m_tabBar != nullptr) {
        // The first tab added becomes current and sends currentChanged, before the remaining tabs
        // exist.
        m_updating = true;
        m_tabBar->addTab(QString::fromUtf8(kKinds[kind].tab));
        m_updating = false;
    }
}

bool CStemPropDlg::OnInitDialog() {
    m_tabCount = 0;
    // With no current tab, the first SelectTab saves nothing; otherwise SaveTab would read
    // controls that have not been filled yet.
    m_current = -1;
    for (const int id : {kNotehead, kNoteheadLabel, kSimilar, kSelected}) ShowDlgItem(*this, id, m_note != nullptr);
    if (m_note != nullptr) {
        SetComboIndex(*this, kNotehead, m_notehead);
        // The box for selected notes is offered only when the note itself is part of the
        // selection.
        if (m_note->IsPreselected()) CheckDlgButton(kSelected, true);
        else EnableDlgItem(kSelected, false);
    }
    // Code 5 is an eighth note, the longest value that can have a beam. The side can be chosen
    // only while the stem is beamed, and OnOK uses the remembered m_halfBeamEnabled to decide
    // whether to read the combo.
    const bool halfBeamShown = m_stem != nullptr && m_stem->GetDurationCode() >= 5;
    ShowDlgItem(*this, kHalfBeam, halfBeamShown);
    ShowDlgItem(*this, kHalfBeamLabel, halfBeamShown);
    if (halfBeamShown) {
        m_halfBeamEnabled = m_stem->IsBeamed();
        EnableDlgItem(kHalfBeam, m_halfBeamEnabled);
        SetComboIndex(*this, kHalfBeam, m_halfBeam);
    }
    // The accidental heading follows the ornament the stem carries.
    bool up = false;
    bool down = false;
    std::string heading;
    if (m_stem != nullptr) {
        const CArticulationSet& marks = m_stem->GetArticulations();
        // The first match wins. A turn has an accidental above and below, a mordent only above and
        // an inverted mordent only below.
        if (marks.Get(CArticulationSet::kTurn) != 0) {
            heading = "Turn accidentals:";
            up = down = true;
        } else if (marks.Get(CArticulationSet::kMordent) != 0) {
            heading = "Mordent accidental:";
            up = true;
        } else if (marks.Get(CArticulationSet::kInvertedMordent) != 0) {
            heading = "Mordent accidental:";
            down = true;
        }
    }
    SetDlgItemText(kAccidentalHeading, heading);
    ShowDlgItem(*this, kAccidentalHeading, up || down);
    ShowDlgItem(*this, kUpLabel, up);
    ShowDlgItem(*this, kUpAccidental, up);
    ShowDlgItem(*this, kDownLabel, down);
    ShowDlgItem(*this, kDownAccidental, down);
    SetComboIndex(*this, kUpAccidental, m_upAccidental);
    SetComboIndex(*this, kDownAccidental, m_downAccidental);

    if (m_stem != nullptr) {
        const CArticulationSet& marks = m_stem->GetArticulations();
        // A stem gets its tabs in the order staccato, tenuto, accent, fermata, while a rest gets
        // only the fermata as tab 0. A tab's index is therefore not its kind, and each tab records
        // its own.
        AddTab(kStaccato, marks.GetByte(CArticulationSet::kStaccatoPercent), Carries(*m_stem, kStaccato));
        AddTab(kTenuto, marks.GetByte(CArticulationSet::kTenutoPercent), Carries(*m_stem, kTenuto));
        AddTab(kAccent, marks.GetByte(CArticulationSet::kAccentPercent), Carries(*m_stem, kAccent));
    }
    if (m_rhythmic != nullptr) {
        AddTab(kFermata, m_rhythmic->GetFermataTempoPercent(), Carries(*m_rhythmic, kFermata));
        SetComboIndex(*this, kDuration, m_durationIndex);
        SetComboIndex(*this, kDots, m_dotsIndex);
    }
    int first = 0;
    // Counting down leaves the lowest present tab: with tenuto (1) and fermata (3) present, first
    // becomes 3 and then 1. With none present, tab 0 is shown disabled.
    for (int t = m_tabCount - 1; t >= 0; --t) {
        if (m_tabs[size_t(t)].present) first = t;
    }
    if (m_tabCount > 0) SelectTab(first);
    return true;
}

// Copies the shared controls into the current tab. A value that cannot be read or is out of range,
// such as 95 for a staccato, returns false before anything is stored. A disabled value field is
// not checked and the tab keeps its earlier value, so "don't use" does not lose the percentage.
bool CStemPropDlg::SaveTab() {
    if (m_current < 0 || m_current >= m_tabCount) return true;
    TTab& tab = m_tabs[size_t(m_current)];
    int typed = 0;
    if (IsDlgItemEnabled(kValue) && (!GetDlgItemInt(kValue, typed) || typed < tab.minimum || typed > tab.maximum))
        return false;
    if (IsDlgItemEnabled(kValue)) tab.value = typed;
    tab.dontUse = IsDlgButtonChecked(kDontUse);
    tab.applyToAll = IsDlgButtonChecked(kApplyToAll);
    tab.future = IsDlgButtonChecked(kFuture);
    return true;
}

void CStemPropDlg::SelectTab(int t) {
    if (t < 0 || t >= m_tabCount) return;
    if (!SaveTab()) {
        // The value typed is out of range: the tab stays.
        if (m_tabBar != nullptr && m_tabBar->currentIndex() != m_current) {
            // The tab bar has already moved when its signal arrives, so it is set back to the tab
            // whose value must be corrected.
            m_updating = true;
            m_tabBar->setCurrentIndex(m_current);
            m_updating = false;
        }
        if (auto* edit = dynamic_cast<QLineEdit*>(GetDlgItem(kValue))) edit->selectAll();
        return;
    }
    // The old tab has to be saved before m_current moves, because SaveTab writes to the tab that
    // m_current names.
    m_current = t;
    if (m_tabBar != nullptr && m_tabBar->currentIndex() != t) {
        m_updating = true;
        m_tabBar->setCurrentIndex(t);
        m_updating = false;
    }
    ShowTab();
}

void CStemPropDlg::ShowTab() {
    const TTab& tab = m_tabs[size_t(m_current)];
    const TKindInfo& info = kKinds[tab.kind];
    SetDlgItemText(kDescription, info.description);
    SetDlgItemText(kDontUse, info.dontUse);
    SetDlgItemText(kApplyToAll, info.applyToAll);
    if (QSlider* slider = SliderOf(*this)) {
        // The range must come before the value: a tenuto of 130 set while a staccato's range of 25
        // to 90 still applied would be cut to 90. For the fermata, 50 is placed at 25 + 90 - 50 =
        // 65.
        slider->setRange(tab.minimum, tab.maximum);
        // The fermata's slider runs the other way.
        slider->setValue(tab.kind == kFermata ? tab.minimum + tab.maximum - tab.value : tab.value);
    }
    SetDlgItemInt(kValue, tab.value);
    CheckDlgButton(kDontUse, tab.dontUse);
    CheckDlgButton(kApplyToAll, tab.applyToAll);
    CheckDlgButton(kFuture, tab.future);
    // Must follow the check boxes, since the enabled state depends on whether "don't use" is
    // checked.
    EnableTabControls();
}

// A missing articulation disables everything on the tab. With "don't use" only the percentage
// controls are disabled, so the box can still be cleared; SaveTab takes the state of the value
// field from here.
void CStemPropDlg::EnableTabControls() {
    if (m_current < 0) return;
    const bool present = m_tabs[size_t(m_current)].present;
    for (const int id : {kSlider, kValue, kPercent, kDescription, kDontUse, kBackToDefault, kApplyToAll, kFuture,
                         kResetDefaults})
        EnableDlgItem(id, present);
    if (present && IsDlgButtonChecked(kDontUse)) {
        for (const int id : {kSlider, kValue, kPercent}) EnableDlgItem(id, false);
    }
}

void CStemPropDlg::MoveSlider(int position) {
    if (m_current < 0) return;
    const TTab& tab = m_tabs[size_t(m_current)];
    // Undoes the mirroring of ShowTab: a fermata slider at 65 gives 115 - 65 = 50. Only the field
    // changes; the tab gets the number from SaveTab.
    SetDlgItemInt(kValue, tab.kind == kFermata ? tab.minimum + tab.maximum - position : position);
}

void CStemPropDlg::OnControlCommand(int id) {
    if (m_current < 0) {
        CDialog::OnControlCommand(id);
        return;
    }
    TTab& tab = m_tabs[size_t(m_current)];
    const TKindInfo& info = kKinds[tab.kind];
    switch (id) {
        case kDontUse:
            EnableTabControls();
            return;
        case kBackToDefault: {
            // ShowTab rewrites both boxes from the tab, so their present state is saved first and
            // survives the reset.
            tab.applyToAll = IsDlgButtonChecked(kApplyToAll);
            tab.future = IsDlgButtonChecked(kFuture);
            const int stored = InternalIntOr(m_settings, info.setting, info.factory);
            // The setting is in stored form and may lie outside the limits: an accent stored as 5
            // reads as 105 and is raised to 110.
            tab.value = std::clamp(TabValueOfStored(tab.kind, stored), tab.minimum, tab.maximum);
            tab.dontUse = (stored & 0x80) != 0;
            ShowTab();
            return;
        }
        case kResetDefaults:
            // Writes the factory value to the setting at once, without waiting for OK. The tab
            // shown does not change until "Back to default" reads the setting again.
            WriteInternalInt(m_settings, info.setting, info.factory);
            return;
        default:
            CDialog::OnControlCommand(id);
    }
}

void CStemPropDlg::OnOK() {
    // Only the current tab still needs saving, as the others were saved when they were left. An
    // invalid value keeps the dialog open with the number selected for retyping.
    if (!SaveTab()) {
        if (auto* edit = dynamic_cast<QLineEdit*>(GetDlgItem(kValue))) {
            edit->setFocus();
            edit->selectAll();
        }
        return;
    }
    for (int t = 0; t < m_tabCount; ++t) {
        const TTab& tab = m_tabs[size_t(t)];
        if (tab.future) WriteInternalInt(m_settings, kKinds[tab.kind].setting, StoredOfTab(tab));
    }
    if (m_note != nullptr) {
        m_notehead = GetComboIndex(*this, kNotehead);
        m_similar = IsDlgButtonChecked(kSimilar);
        // A disabled box counts as off, whatever its check mark.
        m_selected = IsDlgItemEnabled(kSelected) && IsDlgButtonChecked(kSelected);
    }
    if (m_stem != nullptr && m_stem->GetDurationCode() >= 5 && m_halfBeamEnabled) m_halfBeam = GetComboIndex(*this, kHalfBeam);
    m_durationIndex = GetComboIndex(*this, kDuration);
    m_dotsIndex = GetComboIndex(*this, kDots);
    m_upAccidental = GetComboIndex(*this, kUpAccidental);
    m_downAccidental = GetComboIndex(*this, kDownAccidental);
    EndDialog(IDOK);
}

// Applies the dialog's members after it ended with OK. Everything is checked before the
// transaction begins, so a false return leaves the score and the undo history as they were. A null
// transaction skips Begin and Commit, but the changes are still made.
bool ApplyNoteProperties(CUndoTransaction* transaction, const CStemPropDlg& dialog, IPropertiesOwner* settings,
                         const SymbolEdits::TFollowUps& followUps) {
    CDurationChunk* rhythmic = dialog.m_rhythmic;
    if (rhythmic == nullptr) return false;
    if (dialog.m_durationIndex < 0 || dialog.m_durationIndex >= CStemPropDlg::kLargestDuration) return false;
    if (dialog.m_dotsIndex < 0 || dialog.m_dotsIndex > CStemPropDlg::kLargestDots) return false;
    if (dialog.m_note != nullptr && !CNoteChunk::IsHeadKind(dialog.m_notehead)) return false;
    for (int t = 0; t < dialog.GetTabCount(); ++t) {
        const CStemPropDlg::TTab& tab = dialog.GetTab(t);
        if (tab.value < tab.minimum || tab.value > tab.maximum) return false;
    }
    CStemChunk* stem = dialog.m_stem;
    CMeasure* measure = rhythmic->GetMeasure();
    // A symbol outside a measure has no score; the changes are then confined to the symbol itself.
    CScore* score = measure != nullptr ? measure->GetScore() : nullptr;
    if (transaction != nullptr) transaction->Begin(kStepProperties);

    // 1. The notehead: this note, the similar notes of the staff, the notes of the selected stems.
    if (CNoteChunk* note = dialog.m_note) {
        std::vector<CNoteChunk*> notes{note};
        // This step has to come before the duration step: similar notes are found by comparing
        // with the stem's duration, dots and beaming, which must still be the old ones.
        if (score != nullptr && (dialog.m_similar || dialog.m_selected)) {
            const CStaff* staff = measure->GetStaff();
            const CPart* part = staff != nullptr ? staff->GetPart() : nullptr;
            for (CDurationChunk* chunk : DurationChunksOf(*score)) {
                auto* other = dynamic_cast<CStemChunk*>(chunk);
                // The dialog's own stem is left out, so the other notes of its chord keep their
                // heads; its edited note is already in the list.
                if (other == nullptr || other == stem || other->GetMeasure() == nullptr) continue;
                const CStaff* otherStaff = other->GetMeasure()->GetStaff();
                const bool similar = dialog.m_similar && otherStaff == staff &&
                                     other->GetDurationCode() == stem->GetDurationCode() &&
                                     other->GetDots() == stem->GetDots() && other->IsBeamed() == stem->IsBeamed();
                // Selected stems may be on any staff of the same part, while similar ones must be
                // on the same staff.
                const bool selected = dialog.m_selected && otherStaff != nullptr && otherStaff->GetPart() == part &&
                                      other->IsPreselected();
                if (!similar && !selected) continue;
                // A matching stem contributes its whole chord.
                for (int32_t i = 0; i < other->GetNoteCount(); ++i) notes.push_back(other->GetNoteAt(i));
            }
        }
        for (CNoteChunk* target : notes) {
            if (target != nullptr && target->GetParam(CNoteChunk::kParamHeadKind) != dialog.m_notehead)
                target->SetParam4Undoable(transaction, dialog.m_notehead);
        }
    }
    // 2. The half-beam side.
    if (stem != nullptr && stem->GetParam(CStemChunk::kParamPartialBeamSide) != dialog.m_halfBeam)
        stem->SetParamUndoable(transaction, CStemChunk::kParamPartialBeamSide, dialog.m_halfBeam);
    // 3. Duration and dots.
    const bool rhythm = rhythmic->GetDurationCode() != dialog.m_durationIndex + 1 || rhythmic->GetDots() != dialog.m_dotsIndex;
    if (rhythmic->GetDurationCode() != dialog.m_durationIndex + 1)
        rhythmic->SetDurationCodeUndoable(transaction, dialog.m_durationIndex + 1);
    if (rhythmic->GetDots() != dialog.m_dotsIndex) rhythmic->SetDotsUndoable(transaction, dialog.m_dotsIndex, false);
    // The comparison was made before the two setters, because afterwards the old and new values
    // would be equal and the follow-ups would be skipped. Beaming comes before the layout, so the
    // system is laid out with the final beams.
    if (rhythm && measure != nullptr) {
        if (followUps.autoBeam) {
            // The beats are counted from the new lengths.
            measure->ComputeVoiceTimes();
            measure->AutoBeam(transaction);
        }
        if (followUps.autoSpace && measure->GetSystem() != nullptr) measure->GetSystem()->RelayoutFrom(transaction);
    }
    // 4. The articulations present, the fermata first, then accent, staccato and tenuto.
    for (const int kind : {CStemPropDlg::kFermata, CStemPropDlg::kAccent, CStemPropDlg::kStaccato, CStemPropDlg::kTenuto}) {
        for (int t = 0; t < dialog.GetTabCount(); ++t) {
            const CStemPropDlg::TTab& tab = dialog.GetTab(t);
            // A tab whose articulation is missing changes nothing, even though its value was
            // checked with the rest.
            if (tab.kind != kind || !tab.present) continue;
            const int stored = CStemPropDlg::StoredOfTab(tab);
            const int param = kKinds[kind].param;
            std::vector<CDurationChunk*> targets{rhythmic};
            if (tab.applyToAll && score != nullptr) {
                // The list is rebuilt from the chunks that carry the mark. The edited symbol is
                // among them through its own mark, so it is not added separately; for a fermata
                // this also reaches rests.
                targets.clear();
                for (CDurationChunk* chunk : DurationChunksOf(*score)) {
                    if (Carries(*chunk, kind)) targets.push_back(chunk);
                }
            }
            for (CDurationChunk* target : targets) {
                // Chunks that already hold the value are passed over, so no undoable change is
                // made for them.
                if (target->GetParam(param) != stored) target->SetParamUndoable(transaction, param, stored);
            }
            if (tab.future) WriteInternalInt(settings, kKinds[kind].setting, stored);
        }
    }
    // 5. The ornament accidentals.
    if (stem != nullptr) {
        // Both accidentals are set in a copy of the articulations and handed over together, so
        // they form one change; if neither differs, the stem is left alone.
        CArticulationSet marks = stem->GetArticulations();
        const int up = CStemPropDlg::AccidentalCode(dialog.m_upAccidental);
        const int down = CStemPropDlg::AccidentalCode(dialog.m_downAccidental);
        if (marks.GetByte(CArticulationSet::kOrnamentUpper) != up || marks.GetByte(CArticulationSet::kOrnamentLower) != down) {
            marks.Set(CArticulationSet::kOrnamentUpper, up);
            marks.Set(CArticulationSet::kOrnamentLower, down);
            stem->ChangeArticulationUndoable(transaction, marks);
        }
    }
    if (transaction != nullptr) transaction->Commit();
    return true;
}
