/*
 * Edits tempo, time signature and key of a MIDI system and writes them back as one undo step.
 * ReadSettings turns the model into plain settings, the dialog works on copies of them, and
 * ApplySystemSettings stores the result after OK, so cancelling leaves the model as it was. The
 * tempo lives in m_tempo, the edit and the scroll bar at once; SetTempo, TypeTempo and ScrollTempo
 * keep the three equal, with m_updating marking changes made by the code. The setting controls and
 * their reading are separate methods from the OK and Cancel part, and the second constructor takes
 * caption, size and settings freely.
 */
#include "app/dialogs/MidiSystemDialog.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>

#include <algorithm>
#include <string>
#include <utility>

#include "edit/UndoTransaction.h"
#include "midi/events/MidiMetaEvents.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "platform/core/MessageBox.h"
#include "platform/qt/QtText.h"
#include "score/ops/StepNames.h"

namespace {

// The rows of the denominator combo follow this table, so a row number is also an index into it.
constexpr int kDenominators[] = {1, 2, 4, 8, 16, 32, 64};
constexpr int kMicrosPerMinute = 60'000'000;

// The division drops the fraction: 500000 microseconds per beat give 120, but 700000 give 85.
// Turning 85 back would yield 705882, which is why an unchanged tempo must not be written again.
// Zero stands for no usable tempo.
int BeatsPerMinute(const CMidiTempo* tempo) {
    if (tempo == nullptr || tempo->GetTempo() <= 0) return 0;
    return kMicrosPerMinute / tempo->GetTempo();
}

// True for an empty text; callers that need a number test for that themselves.
bool AllDigits(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

CMidiSystemDialog::TSettings CMidiSystemDialog::ReadSettings(const CMidiSystem& system) {
    TSettings settings;
    settings.numerator = system.GetNumerator();
    settings.denominator = system.GetDenominator();
    const CMidiPart* part = system.GetPart();
    const CMidi* root = part != nullptr ? part->GetRoot() : nullptr;
    if (root != nullptr) {
        const CMidiTempo* tempo = root->GetTempoEventAt(system.GetStartTick() + 1);
        settings.tempo = BeatsPerMinute(tempo != nullptr ? tempo : root->GetDefaultTempo());
    }
    if (const CMidiMetaKeySignature* key = system.GetAnyKeySignature()) {
        // Moves the key from -7..7, flats negative, to combo rows 0..14. Three flats, -3, become
        // row 4, and no signature is row 7.
        settings.keyIndex = std::clamp(key->GetKey() + 7, 0, 14);
        settings.minor = key->GetMode() != 0 ? 1 : 0;
    }
    return settings;
}

CMidiSystemDialog::CMidiSystemDialog(const CMidiSystem& system)
    : CMidiSystemDialog("System Settings", 200, 96, ReadSettings(system), "No Key Signature") {}

CMidiSystemDialog::CMidiSystemDialog(std::string caption, int widthUnits, int heightUnits, const TSettings& settings,
                                     std::string noKeyText)
    : CDialog(std::move(caption), widthUnits, heightUnits), m_noKeyText(std::move(noKeyText)),
      m_denominator(settings.denominator), m_numerator(settings.numerator), m_keyIndex(settings.keyIndex),
      m_tempo(settings.tempo), m_openedTempo(settings.tempo), m_minor(settings.minor) {}

// The argument shifts all rows down together, so the block can be placed below other controls.
// Major and Minor are the two radios that ReadSettingControls turns into m_minor.
void CMidiSystemDialog::CreateSettingControls(int top) {
    AddStatic(0xFFFF, "Tempo:", {7, top + 9, 40, 9});
    m_tempoEdit = AddEdit(kTempo, {50, top + 7, 36, 12});
    m_tempoBar = new QScrollBar(Qt::Horizontal);
    AddControl(kTempoBar, m_tempoBar, {90, top + 8, 100, 10});
    AddStatic(0xFFFF, "Time Sign.", {7, top + 27, 40, 9});
    m_numeratorCombo = AddDropList(kNumerator, {50, top + 25, 36, 12});
    AddStatic(0xFFFF, ":", {89, top + 27, 4, 9});
    m_denominatorCombo = AddDropList(kDenominator, {95, top + 25, 36, 12});
    AddStatic(0xFFFF, "Key Sign:", {7, top + 45, 40, 9});
    m_keyCombo = AddDropList(kKey, {50, top + 43, 81, 12});
    m_major = new QRadioButton(QStringLiteral("Major"));
    AddControl(kMajor, m_major, {140, top + 37, 50, 10});
    m_minorRadio = new QRadioButton(QStringLiteral("Minor"));
    AddControl(kMinor, m_minorRadio, {140, top + 50, 50, 10});
}

void CMidiSystemDialog::OnCreateControls() {
    CreateSettingControls(0);
    AddButton(IDOK, "OK", {84, 75, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {140, 75, 50, 14});
}

bool CMidiSystemDialog::OnInitDialog() {
    for (int n = 1; n <= 32; ++n) m_numeratorCombo->addItem(QString::number(n));
    // A numerator outside 1..32 leaves the combo without a choice. Reading it back then gives -1 +
    // 1 = 0, which ReadSettingControls refuses, so the user has to choose one.
    m_numeratorCombo->setCurrentIndex(m_numerator >= 1 && m_numerator <= 32 ? m_numerator - 1 : -1);
    int denominatorIndex = -1;
    for (int i = 0; i < int(std::size(kDenominators)); ++i) {
        m_denominatorCombo->addItem(QString::number(kDenominators[i]));
        if (kDenominators[i] == m_denominator) denominatorIndex = i;
    }
    // A denominator missing from the table shows no choice either, but here ReadSettingControls
    // keeps the former value.
    m_denominatorCombo->setCurrentIndex(denominatorIndex);
    for (int i = 0; i < 15; ++i) {
        // Row 4 is key -3 and reads "3 flats", row 8 is key 1 and reads "1 sharp"; row 7 takes the
        // text given to the constructor.
        const int key = i - 7;
        std::string text = key == 0 ? m_noKeyText
                                    : std::to_string(std::abs(key)) + (key < 0 ? " flat" : " sharp") + (std::abs(key) > 1 ? "s" : "");
        m_keyCombo->addItem(QvText(text));
    }
    m_keyCombo->setCurrentIndex(m_keyIndex >= 0 && m_keyIndex <= 14 ? m_keyIndex : -1);
    // No mode known (a part without columns) leaves both radios clear.
    if (m_minor == 0 || m_minor == 1) (m_minor == 1 ? m_minorRadio : m_major)->setChecked(true);
    // The normal range has to be set before SetTempo, which only ever widens what it finds.
    m_tempoBar->setRange(kMinTempoRange, kMaxTempoRange);
    m_tempoBar->setPageStep(10);
    SetTempo(m_tempo);
    QObject::connect(m_tempoEdit, &QLineEdit::textEdited, m_tempoEdit, [this](const QString& text) {
        TypeTempo(QvFromQt(text));
    });
    QObject::connect(m_tempoEdit, &QLineEdit::editingFinished, m_tempoEdit, [this]() { LeaveTempo(); });
    QObject::connect(m_tempoBar, &QAbstractSlider::actionTriggered, m_tempoBar, [this](int action) {
        if (m_updating) return;
        ScrollTempo(action);
    });
    return true;
}

// Stores a tempo of at least 1 and shows it in both controls. The range is widened before the
// value is set, because the bar would otherwise cut the value to its old range.
void CMidiSystemDialog::SetTempo(int tempo) {
    m_tempo = std::max(tempo, 1);
    m_updating = true;
    // A tempo outside the bar's range widens it.
    m_tempoBar->setRange(std::min(m_tempoBar->minimum(), m_tempo), std::max(m_tempoBar->maximum(), m_tempo));
    m_tempoBar->setValue(m_tempo);
    m_tempoEdit->setText(QString::number(m_tempo));
    m_updating = false;
}

// Takes over each keystroke. Unlike SetTempo it leaves an accepted text alone, so the cursor stays
// put while typing. An empty text is accepted without changing m_tempo, which then serves as the
// value to return to.
bool CMidiSystemDialog::TypeTempo(const std::string& text) {
    // A non-digit, or zeros only, are undone.
    const bool zeros = !text.empty() && text.find_first_not_of('0') == std::string::npos;
    if (!AllDigits(text) || zeros) {
        QApplication::beep();
        m_updating = true;
        m_tempoEdit->setText(QString::number(m_tempo));
        m_tempoEdit->selectAll();
        m_updating = false;
        return false;
    }
    if (!text.empty()) {
        // Only the first six digits are converted, which keeps std::stoi from overflowing on a
        // long text: "1234567" counts as 123456 here.
        const int typed = std::min(std::stoi(text.substr(0, 6)), 999999);
        m_tempo = std::max(typed, 1);
        m_updating = true;
        m_tempoBar->setRange(std::min(m_tempoBar->minimum(), m_tempo), std::max(m_tempoBar->maximum(), m_tempo));
        m_tempoBar->setValue(m_tempo);
        m_updating = false;
    }
    return true;
}

void CMidiSystemDialog::LeaveTempo() {
    const std::string text = QvFromQt(m_tempoEdit->text());
    if (text.empty() || text[0] < '0' || text[0] > '9') {
        QApplication::beep();
        m_tempoEdit->setText(QString::number(m_tempo));
        m_tempoEdit->selectAll();
        return;
    }
    // Going through SetTempo also tidies the text: "0120" becomes 120.
    SetTempo(std::atoi(text.c_str()));
}

void CMidiSystemDialog::ScrollTempo(int action) {
    int tempo = m_tempo;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: tempo -= 1; break;
    case QAbstractSlider::SliderSingleStepAdd: tempo += 1; break;
    case QAbstractSlider::SliderPageStepSub: tempo -= 10; break;
    case QAbstractSlider::SliderPageStepAdd: tempo += 10; break;
    case QAbstractSlider::SliderToMinimum: tempo = m_tempoBar->minimum(); break;
    case QAbstractSlider::SliderToMaximum: tempo = m_tempoBar->maximum(); break;
    // While dragging, the bar has already moved its slider position when the action arrives, but
    // its value has not followed yet; hence sliderPosition() and not value().
    default: tempo = m_tempoBar->sliderPosition(); break;
    }
    // The limits are those the bar has now, so scrolling can reach a tempo that widened the range
    // but cannot widen it further.
    SetTempo(std::clamp(tempo, m_tempoBar->minimum(), m_tempoBar->maximum()));
}

// Once OnDestroy has cleared the bar, the range getters answer with the normal limits.
int CMidiSystemDialog::GetTempoRangeMaximum() const { return m_tempoBar != nullptr ? m_tempoBar->maximum() : kMaxTempoRange; }
int CMidiSystemDialog::GetTempoRangeMinimum() const { return m_tempoBar != nullptr ? m_tempoBar->minimum() : kMinTempoRange; }

// Copies the controls into the members and answers whether they form valid settings. The members
// are overwritten even when it answers false, which does no harm while the dialog stays open, as
// the next OK reads everything again.
bool CMidiSystemDialog::ReadSettingControls() {
    int tempo = 0;
    if (!GetDlgItemInt(kTempo, tempo) || tempo < 1) {
        QvMessageBox(kIdsIntegerRange, "Please enter an integer between 1 and 999999.", qvmb::kOk | qvmb::kIconWarning);
        m_tempoEdit->setFocus();
        return false;
    }
    m_tempo = tempo;
    m_numerator = m_numeratorCombo->currentIndex() + 1;
    const int denominator = m_denominatorCombo->currentIndex();
    m_denominator = denominator >= 0 ? kDenominators[denominator] : m_denominator;
    m_keyIndex = m_keyCombo->currentIndex();
    // With neither radio checked the result is major.
    m_minor = m_minorRadio->isChecked() ? 1 : 0;
    // The choices are tested before the pair of numbers goes to IsValidSignature, so a missing
    // numerator or key is refused without asking it.
    if (m_keyIndex < 0 || m_numerator < 1 || m_denominator < 1 || !CMidiSystem::IsValidSignature(m_numerator, m_denominator)) {
        QApplication::beep();
        return false;
    }
    return true;
}

void CMidiSystemDialog::OnOK() {
    if (ReadSettingControls()) EndDialog(IDOK);
}

void CMidiSystemDialog::OnDestroy() {
    m_tempoEdit = nullptr;
    m_tempoBar = nullptr;
    m_numeratorCombo = nullptr;
    m_denominatorCombo = nullptr;
    m_keyCombo = nullptr;
    m_major = nullptr;
    m_minorRadio = nullptr;
}

bool ApplySystemSettings(CMidiSystem& system, const CMidiSystemDialog& dialog) {
    CMidiPart* part = system.GetPart();
    CMidi* root = part != nullptr ? part->GetRoot() : nullptr;
    CUndoTransaction* transaction = root != nullptr ? root->GetUndoManager() : nullptr;
    // Without a root or an undo manager nothing has been touched yet, and false tells the caller
    // so.
    if (transaction == nullptr) return false;
    transaction->Begin(kStepChangeKey);
    // The signature is also written when the numbers match but the system has no event of its own,
    // so the shown signature becomes a real event after OK.
    if (system.GetTimeSignatureEvent() == nullptr || system.GetNumerator() != dialog.GetNumerator() ||
        system.GetDenominator() != dialog.GetDenominator()) {
        system.SetTimeSignature(*transaction, dialog.GetNumerator(), dialog.GetDenominator());
    }
    system.SetKeySignatureAll(*transaction, dialog.GetKey(), dialog.IsMinor() ? 1 : 0);
    // The tempo shows in whole beats per minute: one left as it was keeps its exact value.
    if (dialog.GetTempo() != dialog.GetOpenedTempo())
        system.SetTempo(*transaction, kMicrosPerMinute / std::max(dialog.GetTempo(), 1));
    // Done before Commit so that the reassigned instruments belong to the same undo step. The
    // views are told afterwards, when the change is complete.
    part->ReassignInstruments(*transaction);
    transaction->Commit();
    root->NotifyViews(0, nullptr);
    return true;
}

bool OpenSystemDialog(CMidiSystem& system) {
    CMidiSystemDialog dialog(system);
    // The dialog object outlives its window, so its getters still hold the accepted values here.
    // On Cancel the second half is not run.
    return dialog.DoModal() == IDOK && ApplySystemSettings(system, dialog);
}
