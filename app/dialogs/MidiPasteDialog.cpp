/*
 * Builds the Paste Special form, checks what is typed into it and keeps the result in plain
 * members that outlive the controls. The opener hands over the proposed start, the track and the
 * track mode first; OnInitDialog fills the controls from them, and OnOK reads the controls back.
 * Typed and stepped start times pass through SnapStart and are then rewritten by ShowStart, so the
 * edit shows the tick that is stored. The start member changes while the dialog is open, even if
 * it is cancelled later, so the values count only when WasAccepted says so.
 */
#include "app/dialogs/MidiPasteDialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVariant>
#include <algorithm>
#include <cctype>

#include "app/dialogs/SpinBar.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "midi/views/MidiViewBase.h"
#include "platform/core/MessageBox.h"
#include "platform/qt/QtText.h"

CMidiPasteDialog::CMidiPasteDialog(CMidiPart& part, const CMidiViewBase* view)
    : CDialog("Paste Special", 236, 128), m_part(part), m_view(view) {}

EMidiPasteMode CMidiPasteDialog::ClipboardMode(int pasteMode) {
    switch (pasteMode) {
        case kPasteReplace:
            return EMidiPasteMode::kReplace;
        case kPasteMakeRoom:
            return EMidiPasteMode::kMakeRoom;
        default:
            return EMidiPasteMode::kAdd;
    }
}

// Looks at the digits only, not at the size: "05" and "500" both stand while typing, "0" and "" do
// not. The upper limit is left to OnOK.
bool CMidiPasteDialog::IsTypedRepetitions(const std::string& text) {
    bool nonZero = false;
    for (const char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
        nonZero |= c != '0';
    }
    return nonZero;
}

void CMidiPasteDialog::OnCreateControls() {
    m_modes = new QButtonGroup(GetWindow());
    int top = 7;
    const std::pair<int, const char*> modes[] = {{kModeNewTrack, "Create New Track and Paste"},
                                                 {kModeAdd, "Add to existing events"},
                                                 {kModeReplace, "Replace existing events"},
                                                 {kModeMakeRoom, "Move to make room"}};
    // The group id is the loop index, not the control id, so the order of the table must match the
    // kPaste... values: checkedId() is stored as the paste mode directly.
    for (int i = 0; i < 4; ++i) {
        auto* radio = new QRadioButton(QvText(modes[i].second));
        AddControl(modes[i].first, radio, {7, top, 120, 10});
        m_modes->addButton(radio, i);
        top += 13;
    }
    m_trackModes = new QButtonGroup(GetWindow());
    auto* startFrom = new QRadioButton(QvText("Start fromtrack:"));
    AddControl(kTrackStartFrom, startFrom, {7, 66, 80, 10});
    m_trackModes->addButton(startFrom, 0);
    auto* allTo = new QRadioButton(QvText("All to track:"));
    AddControl(kTrackAllTo, allTo, {7, 79, 80, 10});
    m_trackModes->addButton(allTo, 1);
    m_tracks = AddDropList(kTrackCombo, {90, 71, 138, 13});
    AddStatic(0xFFFF, "Repetitions:", {134, 9, 56, 10});
    m_repetitionsEdit = AddEdit(kRepetitions, {190, 7, 28, 12});
    AddControl(kRepetitionsSpin, MakeSpinBar([this](int delta) { StepRepetitions(delta); }), {218, 7, 10, 12});
    AddStatic(0xFFFF, "Start from time:", {134, 27, 56, 10});
    m_startEdit = AddEdit(kStart, {134, 38, 84, 12});
    AddControl(kStartSpin, MakeSpinBar([this](int delta) { StepStart(delta); }), {218, 38, 10, 12});
    AddButton(IDOK, "OK", {124, 108, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {178, 108, 50, 14});
}

bool CMidiPasteDialog::OnInitDialog() {
    m_start = std::max(0, m_proposedStart);
    ShowStart();
    m_lastRepetitions = std::to_string(m_repetitions);
    m_repetitionsEdit->setText(QString::fromStdString(m_lastRepetitions));
    for (int i = 0; i < m_part.GetTrackCount(); ++i) {
        CMidiTrack* track = m_part.GetTrack(i);
        // Skipped tracks make combo rows differ from track indexes, so each entry carries its
        // track pointer as data and OnOK reads that instead of the row.
        if (track == nullptr) continue;
        m_tracks->addItem(QvText(track->GetDisplayName(false)), QVariant::fromValue(static_cast<void*>(track)));
        if (track == m_track) m_tracks->setCurrentIndex(m_tracks->count() - 1);
    }
    // A combo box selects its first entry by itself when it is filled. Without this reset a
    // missing or foreign track would look like a choice of the first one.
    if (m_track == nullptr || m_tracks->findData(QVariant::fromValue(static_cast<void*>(m_track))) < 0) m_tracks->setCurrentIndex(-1);
    m_modes->button(std::clamp(m_pasteMode, 0, 3))->setChecked(true);
    m_trackModes->button(std::clamp(m_trackMode, 0, 1))->setChecked(true);
    // With the track choice off, the combo and the "start from" radio are disabled, but their
    // values are still read by OnOK.
    EnableDlgItem(kTrackCombo, m_trackChoice);
    EnableDlgItem(kTrackStartFrom, m_trackChoice);

    QObject::connect(m_repetitionsEdit, &QLineEdit::textEdited, m_repetitionsEdit, [this](const QString& text) {
        const std::string typed = text.toStdString();
        if (IsTypedRepetitions(typed)) {
            m_lastRepetitions = typed;
            return;
        }
        QApplication::beep();
        const QSignalBlocker block(m_repetitionsEdit);
        m_repetitionsEdit->setText(QString::fromStdString(m_lastRepetitions));
        m_repetitionsEdit->selectAll();
    });
    // Positions are typed in whole; a character no position holds is undone at once.
    QObject::connect(m_startEdit, &QLineEdit::textEdited, m_startEdit, [this](const QString& text) {
        const std::string typed = text.toStdString();
        // An empty text passes here, so the field can be cleared and retyped; whether the whole
        // text is a position is decided in FinishStart.
        if (std::all_of(typed.begin(), typed.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0 || c == ':' || c == ' '; }))
            return;
        QApplication::beep();
        ShowStart();
        m_startEdit->selectAll();
    });
    QObject::connect(m_startEdit, &QLineEdit::editingFinished, m_startEdit, [this]() { FinishStart(); });
    return true;
}

// Without a view there is no grid and the tick is only kept from going below zero. With one, the
// proposed start is handed to the snap as its second argument.
int32_t CMidiPasteDialog::SnapStart(int32_t tick) const {
    return m_view != nullptr ? std::max(0, m_view->Snap(tick, m_proposedStart)) : std::max(0, tick);
}

void CMidiPasteDialog::ShowStart() {
    if (m_startEdit == nullptr) return;
    const QSignalBlocker block(m_startEdit);
    m_startEdit->setText(QvText(m_part.FormatPosition(m_start)));
}

// A negative tick from ParsePosition means the text was not readable; m_start is then untouched
// and shown again. On success the edit is rewritten too, since snapping may have moved the tick.
bool CMidiPasteDialog::FinishStart() {
    const int32_t tick = m_part.ParsePosition(m_startEdit->text().toStdString());
    if (tick < 0) {
        QApplication::beep();
        ShowStart();
        m_startEdit->selectAll();
        return false;
    }
    m_start = SnapStart(tick);
    ShowStart();
    return true;
}

// Steps from what the edit shows, falling back to the stored count when that is no number. The
// clamp applies after the step, so 1 stepped down stays 1. m_lastRepetitions must follow, as it is
// the text a refused keystroke returns to.
void CMidiPasteDialog::StepRepetitions(int delta) {
    int value = 0;
    if (!GetDlgItemInt(kRepetitions, value)) value = m_repetitions;
    value = std::clamp(value + delta, 1, CMidiClipboard::kMaxRepetitions);
    m_lastRepetitions = std::to_string(value);
    m_repetitionsEdit->setText(QString::fromStdString(m_lastRepetitions));
}

void CMidiPasteDialog::StepStart(int delta) {
    int step = m_view != nullptr ? m_view->GetSnapTicks() : 0;
    // The step is the view's grid, else one quarter note, else a single tick when the part has no
    // root, so the arrows move the start even without a grid.
    if (step < 1) step = m_part.GetRoot() != nullptr ? std::max(1, m_part.GetRoot()->GetTicksPerQuarter()) : 1;
    m_start = SnapStart(std::max(0, m_start + delta * step));
    ShowStart();
}

void CMidiPasteDialog::OnOK() {
    // The start is read again here because it may have been edited without the field having been
    // left. A failure has already beeped and marked the text, so no message follows.
    if (!FinishStart()) return;
    int repetitions = 0;
    if (!GetDlgItemInt(kRepetitions, repetitions) || repetitions < 1 || repetitions > CMidiClipboard::kMaxRepetitions) {
        QvMessageBox(kIdsIntegerRange,
                     "Please enter an integer between 1 and " + std::to_string(CMidiClipboard::kMaxRepetitions) + ".",
                     qvmb::kOk | qvmb::kIconWarning);
        return;
    }
    m_repetitions = repetitions;
    m_track = m_tracks->currentIndex() >= 0 ? static_cast<CMidiTrack*>(m_tracks->currentData().value<void*>()) : nullptr;
    // checkedId() is -1 when no radio is checked; the maximum turns that into mode 0.
    m_pasteMode = std::max(0, m_modes->checkedId());
    m_trackMode = std::max(0, m_trackModes->checkedId());
    m_accepted = true;
    EndDialog(IDOK);
}

// Only the control pointers are dropped. ShowStart tests its edit for null, and the getters read
// plain members, so the opener can still ask for the results.
void CMidiPasteDialog::OnDestroy() {
    m_modes = nullptr;
    m_trackModes = nullptr;
    m_tracks = nullptr;
    m_repetitionsEdit = nullptr;
    m_startEdit = nullptr;
}
