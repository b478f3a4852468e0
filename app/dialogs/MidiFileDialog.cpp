/*
 * Edits the file-wide MIDI settings of a part: ticks per quarter, the instrument naming system,
 * and the signature, key and tempo controls taken over from CMidiSystemDialog. The constructor
 * reads the current values from the part, its root and the score, and OnOK checks the input and
 * keeps it in the dialog. The model is changed afterwards by ApplyFileSettings, which puts
 * everything into one undo step.
 */
#include "app/dialogs/MidiFileDialog.h"

#include <QApplication>
#include <QComboBox>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "edit/UndoTransaction.h"
#include "midi/events/MidiMetaEvents.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "platform/core/MessageBox.h"
#include "platform/qt/QtText.h"
#include "score/containers/Score.h"
#include "score/ops/OpScore.h"
#include "score/ops/StepNames.h"
#include "score/tables/InstrumentTemplateTable.h"

namespace {

constexpr int kTimeBases[] = {48, 72, 96, 120, 144, 168, 192, 216, 240, 360, 384, 480};
// The position in this list is the number stored as the score's instrument name set, so the order
// must stay.
constexpr const char* kInstrumentSystems[] = {"General Midi", "MT - 32", "Numeric", ""};
// Converts both ways between microseconds per quarter and quarters per minute: 60,000,000 /
// 500,000 = 120.
constexpr int kMicrosPerMinute = 60'000'000;

CMidiSystemDialog::TSettings ReadPartSettings(const CMidiPart& part) {
    CMidiSystemDialog::TSettings settings;
    if (part.GetSystemCount() > 0) {
        settings = CMidiSystemDialog::ReadSettings(*part.GetSystem(0));
    } else {
        // Without a column nothing is chosen.
        settings.keyIndex = -1;
        settings.minor = -1;
    }
    const CMidi* root = part.GetRoot();
    const CMidiTempo* tempo = root != nullptr ? root->GetDefaultTempo() : nullptr;
    // The division drops the fraction, so 700,000 microseconds are shown as 85. A missing or zero
    // tempo gives 0 instead of a division by zero.
    settings.tempo = tempo != nullptr && tempo->GetTempo() > 0 ? kMicrosPerMinute / tempo->GetTempo() : 0;
    return settings;
}

}  // namespace

// The settings are read by a free function because the base class needs them before any member
// here exists. Without a root the time base starts at 120.
CMidiFileDialog::CMidiFileDialog(const CMidiPart& part)
    : CMidiSystemDialog("File Settings", 200, 128, ReadPartSettings(part), "key of C"),
      m_timeBase(part.GetRoot() != nullptr ? part.GetRoot()->GetTicksPerQuarter() : 120) {
    const CMidi* root = part.GetRoot();
    const CScore* score = root != nullptr ? root->GetScore() : nullptr;
    m_instrumentSystem = score != nullptr ? score->GetInstrumentTemplates().GetInstrumentNameSet() : 0;
}

void CMidiFileDialog::OnCreateControls() {
    AddStatic(0xFFFF, "Time Base:", {7, 9, 40, 9});
    m_timeBaseCombo = AddDropList(kTimeBase, {50, 7, 36, 12});
    m_timeBaseCombo->setEditable(true);
    AddStatic(0xFFFF, "ticks / quater note", {90, 9, 100, 9});
    CreateSettingControls(18);
    AddStatic(0xFFFF, "&Instruments identification system:", {7, 88, 120, 9});
    m_systemCombo = AddDropList(kInstrumentSystem, {128, 86, 62, 12});
    AddButton(IDOK, "OK", {84, 107, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {140, 107, 50, 14});
}

bool CMidiFileDialog::OnInitDialog() {
    CMidiSystemDialog::OnInitDialog();
    for (const int ticks : kTimeBases) m_timeBaseCombo->addItem(QString::number(ticks));
    // Adding the first item to an empty combo box makes it current. That choice is cleared before
    // the real value is written, which need not be one of the presets.
    m_timeBaseCombo->setCurrentIndex(-1);
    m_timeBaseCombo->setEditText(QString::number(m_timeBase));
    for (const char* name : kInstrumentSystems) m_systemCombo->addItem(QvText(name));
    // A number outside the list leaves the box without a choice, and OnOK then stores -1.
    m_systemCombo->setCurrentIndex(m_instrumentSystem >= 0 && m_instrumentSystem < kInstrumentSystemCount ? m_instrumentSystem : -1);
    return true;
}

void CMidiFileDialog::OnOK() {
    // The time base is a whole number of ticks the model can hold.
    const std::string text = QvFromQt(m_timeBaseCombo->currentText().trimmed());
    char* end = nullptr;
    const long ticks = std::strtol(text.c_str(), &end, 10);
    // The whole text must be a number: "120x" stops at the "x" and is refused. Input too long for
    // a long is clamped by strtol to its limits and so fails the range test.
    if (text.empty() || *end != '\0' || ticks < 1 || ticks > CMidi::kMaxTicksPerQuarter) {
        QvMessageBox(kIdsIntegerRange, "Please enter an integer between 1 and 32767.", qvmb::kOk | qvmb::kIconWarning);
        m_timeBaseCombo->setFocus();
        return;
    }
    // The members are set only after both checks pass, so a refused value leaves the dialog open
    // with its old settings.
    if (!ReadSettingControls()) return;
    m_timeBase = static_cast<int>(ticks);
    m_instrumentSystem = m_systemCombo->currentIndex();
    EndDialog(IDOK);
}

void CMidiFileDialog::OnDestroy() {
    CMidiSystemDialog::OnDestroy();
    m_timeBaseCombo = nullptr;
    m_systemCombo = nullptr;
}

bool ApplyFileSettings(CMidiPart& part, const CMidiFileDialog& dialog) {
    CMidi* root = part.GetRoot();
    CUndoTransaction* transaction = root != nullptr ? root->GetUndoManager() : nullptr;
    if (transaction == nullptr) return false;
    transaction->Begin(kStepChangeFileSettings);
    // A part without a system has nowhere to put signature, key or tempo; the time base and
    // instruments below are still handled.
    if (CMidiSystem* system = part.GetSystemCount() > 0 ? part.GetSystem(0) : nullptr) {
        // An unchanged signature is left alone, but one is written if the system has no event for
        // it yet.
        if (system->GetTimeSignatureEvent() == nullptr || system->GetNumerator() != dialog.GetNumerator() ||
            system->GetDenominator() != dialog.GetDenominator()) {
            system->SetTimeSignature(*transaction, dialog.GetNumerator(), dialog.GetDenominator());
        }
        system->SetKeySignatureAll(*transaction, dialog.GetKey(), dialog.IsMinor() ? 1 : 0);
        // Writing back an untouched tempo would shift it through rounding: 700,000 is shown as 85,
        // and 85 would come back as 705,882. The lower bound of 1 prevents a division by zero.
        if (dialog.GetTempo() != dialog.GetOpenedTempo())
            system->SetTempo(*transaction, kMicrosPerMinute / std::max(dialog.GetTempo(), 1));
    }
    root->SetDivision(*transaction, dialog.GetTimeBase());
    part.ReassignInstruments(*transaction);
    CScore* score = root->GetScore();
    if (score != nullptr && dialog.GetInstrumentSystem() >= 0 &&
        dialog.GetInstrumentSystem() != score->GetInstrumentTemplates().GetInstrumentNameSet()) {
        // The score's own table is not edited here. A changed copy goes into the transaction as an
        // operation, so the switch belongs to the same undo step; -1 skips it.
        CInstrumentTemplateTable table = score->GetInstrumentTemplates();
        table.SetInstrumentNameSet(dialog.GetInstrumentSystem());
        transaction->Add(std::make_unique<COpScoreVoicesChange>(score, table));
    }
    transaction->Commit();
    root->NotifyViews(0, nullptr);
    return true;
}

bool OpenFileSettings(CMidiPart& part) {
    CMidiFileDialog dialog(part);
    // The dialog object outlives its window, so the accepted values can still be read from it
    // here.
    return dialog.DoModal() == IDOK && ApplyFileSettings(part, dialog);
}
